// The administration main window as a newcomer meets it: the first start without
// "Common.INI", the folder typed and registered (numbering kind, questions, the folder
// made), the management file and "Common.INI" written; what the next start shows; the
// settings menus before and after; the field moves; the close question.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QUrl>

#include "WindowTestSupport.h"
#include "common/Cp932.h"
#include "common/IniFile.h"
#include "management/NumberingKind.h"
#include "management/Outcome.h"
#include "management/ui/AdminMainWindow.h"
#include "management/ui/NumberingKindDialog.h"

namespace krt {
namespace {

using test::Click;
using test::Control;
using test::ReadFileBytes;

// Drives the real window through its controls, with the operator's answers scripted beforehand,
// then checks the messages shown and the files written. Control names carry an index, so Text1(0)
// and Text1(12) are different fields.
class MainWindowTest : public test::WindowTest {
 protected:
  QPlainTextEdit* Folder(QWidget* w) { return Control<QPlainTextEdit>(w, "Text1(12)"); }
  QLineEdit* Text(QWidget* w, int i) {
    return Control<QLineEdit>(w, ("Text1(" + std::to_string(i) + ")").c_str());
  }
  QCheckBox* Check(QWidget* w, int i) {
    return Control<QCheckBox>(w, ("Check1(" + std::to_string(i) + ")").c_str());
  }
  // Registers the typed folder on a new data folder: the numbering kind dialog is
  // answered with kind 2 and start 500, every question with Yes.
  void RegisterNewFolder(ui::AdminMainWindow& w) {
    // The handler has to be in place before the click at the end, because the modal dialog runs
    // inside that click and nothing after it executes until the dialog is closed.
    test::WhenModal(QStringLiteral("SFrm_Sub11"), [](QWidget* d) {
      test::Choose(Control<QRadioButton>(d, "Option1(2)"));
      auto* start = Control<QLineEdit>(d, "Text1");
      start->clear();
      QTest::keyClicks(start, QStringLiteral("500"));
      Click(d, "Command2");
    });
    // The answers are queued in the order the questions come. If a question is added or moved in
    // the registration, this order must follow.
    op.Script(MsgAnswer::kYes);  // the numbering kind
    op.Script(MsgAnswer::kYes);  // 登録します。
    op.Script(MsgAnswer::kYes);  // the folder is made
    Click(&w, "Command1(0)");
  }
};

// The folder typed here lies two levels below anything that exists, so registering has to make the
// missing parents as well.
TEST_F(MainWindowTest, FirstStartRegistersTheTypedFolderAndMakesItsManagementFile) {
  const std::string folder = data() + "/new/place";
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  EXPECT_TRUE(op.Shown().empty());
  EXPECT_EQ(Folder(&w)->toPlainText().toStdString(), prog() + "/Data") << "the default place is offered";
  EXPECT_FALSE(Text(&w, 5)->isEnabled()) << "the branch code waits for its box";
  EXPECT_FALSE(Text(&w, 11)->isVisibleTo(&w)) << "no phone prefix in the standard edition";

  // Typed before registering so that one field of the window can be followed into the management
  // file and back into the next window.
  test::TypeText(Text(&w, 0), QStringLiteral("山田商店"));
  Folder(&w)->clear();  // another place than the one offered
  test::TypeText(Folder(&w), QString::fromStdString(folder));
  RegisterNewFolder(w);

  EXPECT_EQ(op.Texts(), (std::vector<std::string>{NumberingKindQuestion(2), msg::kRegisterQuestion,
                                                   msg::kCreateFolderQuestion}))
      << "a successful registration shows nothing more";
  // The file is 57 records of 256 bytes. The sender name is in record 40, which starts at 39 *
  // 256; its four characters take 8 bytes in code page 932, and the checked 10 bytes end in two
  // spaces.
  const std::string bytes = ReadFileBytes(folder + "/KANRI.KRT");
  ASSERT_EQ(bytes.size(), 57u * 256);
  // The file keeps the last number used, not the next one, so a start of 500 is stored as 499.
  EXPECT_EQ(test::Int32At(bytes, 4, 64), 499) << "the number before the first";
  EXPECT_EQ(test::Int32At(bytes, 4, 72), 2) << "the numbering kind";
  EXPECT_EQ(bytes.substr(39 * 256 + 30, 10), ToCp932("山田商店") + "  ");
  std::string recorded;
  ASSERT_TRUE(ReadIniString(commonIni(), "FILE", "FOLDER", recorded));
  EXPECT_EQ(recorded, folder);
  EXPECT_TRUE(std::filesystem::exists(kanri2())) << "this PC's management file";

  // The next start shows what was registered, and asks for no numbering kind again.
  op.Clear();
  // A second window on the same session stands for the next start: its fields are filled by the
  // constructor, so it need not be shown.
  ui::AdminMainWindow again(s);
  EXPECT_EQ(Text(&again, 0)->text().toStdString(), "山田商店");
  EXPECT_EQ(Folder(&again)->toPlainText().toStdString(), folder);
  // One answer is enough now. The folder and its management file exist, so neither the numbering
  // kind nor the making of the folder is asked about.
  op.Script(MsgAnswer::kYes);
  Click(&again, "Command1(0)");
  EXPECT_EQ(op.Texts(), std::vector<std::string>{msg::kRegisterQuestion});
}

// The newcomer who takes the offered place: 登録 asks for the numbering and makes the
// management file in the program folder's "Data", recorded in "Common.INI".
TEST_F(MainWindowTest, FirstStartRegistersTheOfferedDefaultFolder) {
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  const std::string folder = prog() + "/Data";
  ASSERT_EQ(Folder(&w)->toPlainText().toStdString(), folder);
  RegisterNewFolder(w);
  // Stops the test when no question was asked, since front() on an empty vector is undefined.
  ASSERT_FALSE(op.Texts().empty());
  EXPECT_EQ(op.Texts().front(), NumberingKindQuestion(2));
  EXPECT_EQ(ReadFileBytes(folder + "/KANRI.KRT").size(), 57u * 256);
  std::string recorded;
  ASSERT_TRUE(ReadIniString(commonIni(), "FILE", "FOLDER", recorded));
  EXPECT_EQ(recorded, folder);
  // The next start shows the registered folder, not the offer.
  ui::AdminMainWindow again(s);
  EXPECT_EQ(Folder(&again)->toPlainText().toStdString(), folder);
}

// The order matters: the first window is built before the edition is written to the settings file
// and the second after it. Each takes its edition when constructed, so both can be compared side
// by side.
TEST_F(MainWindowTest, TheFarmEditionShowsThePhonePrefixRowAndIsTallerByIt) {
  ui::AdminMainWindow standard(s);
  WriteIniString(prog() + "/SysCommon.INI", "商品情報", "種類", "1");
  WriteIniString(prog() + "/SysCommon.INI", "商品情報", "名称", "農園");
  ui::AdminMainWindow farm(s);
  QCheckBox* prefix = Check(&farm, 6);
  EXPECT_EQ(prefix->text().toStdString(), "農園の電話番号の前に文字を追加して印刷する(&Y)");
  EXPECT_TRUE(prefix->isChecked()) << "first start";
  EXPECT_TRUE(Text(&farm, 11)->isVisibleTo(&farm));
  EXPECT_EQ(Text(&farm, 11)->text().toStdString(), "℡:");
  // The window grows by 45 pixels and the folder field moves down by the same 45, so the extra row
  // pushes the lower controls down without squeezing them.
  EXPECT_EQ(farm.centralWidget()->height() - standard.centralWidget()->height(), 45);
  EXPECT_EQ(Folder(&farm)->y() - Folder(&standard)->y(), 45);
}

// Changing the kind also changes the range shown, the length the start field accepts and, when it
// no longer fits, the start itself.
TEST_F(MainWindowTest, TheNumberingKindDialogSetsKindAndStartTogether) {
  ui::NumberingKindDialog d(s, 2, nullptr);
  ASSERT_TRUE(test::Shown(d));
  auto* start = Control<QLineEdit>(&d, "Text1");
  auto* range = Control<QLabel>(&d, "Label3");
  EXPECT_TRUE(Control<QRadioButton>(&d, "Option1(2)")->isChecked());
  EXPECT_EQ(start->text().toStdString(), "1");
  EXPECT_EQ(range->text().toStdString(), "(1～9999)");

  test::Choose(Control<QRadioButton>(&d, "Option1(0)"));
  EXPECT_EQ(range->text().toStdString(), "(1～99999999)");
  // The largest start for this kind, 99999999, has eight digits.
  EXPECT_EQ(start->maxLength(), 8);
  start->clear();
  // Five digits are valid for kind 0 but not for kind 1, whose start has at most four. Switching
  // therefore puts the start back to 1 and does not cut it to 1234.
  QTest::keyClicks(start, QStringLiteral("12345"));
  test::Choose(Control<QRadioButton>(&d, "Option1(1)"));
  EXPECT_EQ(start->text().toStdString(), "1") << "five digits do not fit the running part";
  EXPECT_EQ(start->maxLength(), 4);
  start->clear();
  QTest::keyClicks(start, QStringLiteral("0"));
  Click(&d, "Command2");
  // Checked before it is dereferenced below; it holds a value only if the button accepted the
  // input.
  ASSERT_TRUE(d.Choice());
  EXPECT_EQ(d.Choice()->kind, 1);
  // A start is stored as the number before it, so start 1 gives 0. A typed 0 gives the same 0 and
  // not -1.
  EXPECT_EQ(d.Choice()->numberingLastNo, 0) << "0 registers start 1";
  EXPECT_FALSE(d.isVisible());
}

// The same window is used before and after the folder is registered, so the menus have to look the
// folder up when they are triggered and not rely on what the constructor found.
TEST_F(MainWindowTest, SettingsMenusWaitForARegisteredFolderAndThenOpenTheirDialogs) {
  ui::AdminMainWindow w(s);
  QAction* ime = Control<QAction>(&w, "MENU_IME");
  ime->trigger();
  ASSERT_EQ(op.Texts(), std::vector<std::string>{msg::kRegisterFirst});
  EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kWarning);

  MakeData(0);
  WriteIniString(commonIni(), "FILE", "FOLDER", data());
  struct Item {
    const char* action;
    const char* dialog;
    const char* back;
  } const items[] = {{"MENU_DenpyoInput", "SFrm_Sub02", "Command2(1)"}, {"MENU_ItemMove", "SFrm_Sub03", "Command1(1)"},
                     {"MENU_IME", "SFrm_Sub05", "Command1(1)"},         {"MENU_InputKind", "SFrm_Sub06", "Command1(1)"},
                     {"WriteInfo", "SFrm_Sub09", "Command2(1)"},        {"MENU_SETKEY", "SFrm_Sub07", "Command2(1)"}};
  for (const Item& i : items) {
    SCOPED_TRACE(i.action);
    op.Clear();
    bool opened = false;
    // Set up before the trigger, which does not return until the dialog is closed. The handler
    // presses the dialog's own back button, and the flag shows that the expected dialog did
    // appear.
    test::WhenModal(QString::fromUtf8(i.dialog), [&](QWidget* d) {
      opened = true;
      Click(d, i.back);
    });
    Control<QAction>(&w, i.action)->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(op.Shown().empty()) << "loaded without a message";
  }
  // Amounts and export columns keep their values at creation: their items never show.
  for (const char* hidden : {"MENU_Money", "MENU_Excel"}) EXPECT_FALSE(Control<QAction>(&w, hidden)->isVisible());
}

// Enter and Up move between the fields, and disabled or absent ones are skipped. The tests change
// a box in between to show that the path follows its current state.
TEST_F(MainWindowTest, EnterAndTheArrowsFollowTheBoxesThatGovernTheFields) {
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  Text(&w, 4)->setFocus();
  QTest::keyClick(Text(&w, 4), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Check(&w, 1));
  QTest::keyClick(Check(&w, 1), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Check(&w, 2)) << "past the disabled branch codes";

  // Checking the box enables its code field, so Enter from the same box now stops at Text1(7),
  // which it would otherwise pass.
  test::Choose(Check(&w, 2));
  EXPECT_TRUE(Text(&w, 7)->isEnabled());
  Check(&w, 2)->setFocus();
  QTest::keyClick(Check(&w, 2), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Text(&w, 7));

  Check(&w, 5)->setFocus();
  QTest::keyClick(Check(&w, 5), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Folder(&w)) << "the standard edition has no prefix field";
  // The folder field is a multi-line edit, where Enter would normally insert a line break; the
  // text has to stay as it was.
  QTest::keyClick(Folder(&w), Qt::Key_Return);
  EXPECT_EQ(Folder(&w)->toPlainText().toStdString(), prog() + "/Data") << "Enter is no line break";
  QTest::keyClick(Folder(&w), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), Check(&w, 5));

  Text(&w, 0)->setFocus();
  QTest::keyClick(Text(&w, 0), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), Control<QComboBox>(&w, "Cmb_Irainushi"));

  // A 30-byte name keeps its first 25 bytes.
  Text(&w, 0)->clear();
  // Fifteen full-width characters take 30 bytes. Byte 25 is the first half of the thirteenth
  // character, so that one is dropped whole and twelve characters, 24 bytes, remain.
  test::TypeText(Text(&w, 0), QStringLiteral("あいうえおかきくけこさしすせそ"));
  EXPECT_EQ(Text(&w, 0)->text().toStdString(), "あいうえおかきくけこさし");
}

TEST_F(MainWindowTest, ADroppedFolderBecomesTheDataFolder) {
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  QMimeData dropped;
  // Two folders are dropped together, and only the first becomes the data folder.
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(data())), QUrl::fromLocalFile(QStringLiteral("/tmp"))});
  // A scrolling edit receives its drag events through the viewport, so they are sent there and not
  // to the edit itself.
  QWidget* target = Folder(&w)->viewport();
  const QPoint at = target->rect().center();
  // The enter event goes first, as in a real drag, where a widget has to accept it before it is
  // given the drop.
  QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_EQ(Folder(&w)->toPlainText().toStdString(), data());
}

TEST_F(MainWindowTest, ClosingAsksFirst) {
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  // No keeps the window open and Yes closes it. The button and the close key are each used once,
  // so both ways of closing are covered.
  op.Script(MsgAnswer::kNo);
  Click(&w, "Command1(1)");
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(op.Texts(), std::vector<std::string>{msg::kCloseQuestion});
  op.Script(MsgAnswer::kYes);
  QTest::keyClick(Text(&w, 0), Qt::Key_Escape);  // the close key
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace krt
