// The entry window's commands over a data folder: register, delete, print and new, and
// that nothing reaches the window while a save runs.
#include <QApplication>
#include <QTimer>
#include <QDialog>
#include <QAction>
#include <QPushButton>
#include <QStatusBar>
#include "common/ui/StandardColours.h"
#include <QTest>
#include <filesystem>

#include "../entry/EntryFixture.h"
#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/ui/Twips.h"
#include "entry/ui/WaybillEntryWindow.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::test {
namespace {

using namespace krt::ui;
using H = WaybillHeadRecord;

// Answers by script; while a question is open it can act on the window as an
// impatient operator would.
class PokingOperator final : public Operator {
 public:
  // The text is recorded before poke runs, so a question raised from inside poke is listed after
  // the one that caused it. Scripted answers are used up from the front, and once none are left
  // the message's own default is given.
  MsgAnswer Ask(const OperatorMessage& m) override {
    shown.push_back(m.text);
    if (poke) poke(m);
    if (!answers.empty()) {
      MsgAnswer a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
    return m.defaultAnswer;
  }
  // Grows over the whole test; a case that looks at positions from the front has to clear it
  // first.
  std::vector<std::string> shown;
  std::vector<MsgAnswer> answers;
  // Runs for every question, so a test that wants one particular moment must pick it by the
  // message text.
  std::function<void(const OperatorMessage&)> poke;
};

// Each test sets options and stores waybills in the harness, then calls Open, then works the
// widgets by name. Results are checked in three places: the messages, the records on file and the
// window's core.
class EntryCommands : public ::testing::Test {
 protected:
  EntryCommands() {
    // This replaces the harness's scripted operator, so answers set on h.folder.op have no effect
    // in these tests.
    h.folder.s.SetOperator(&op);
    // Any wait the file layer asks for takes no time.
    h.folder.s.files.SetPauseFunction([](int) {});
  }
  // The counter of the stored waybills, the write sets closed (the save opens its own).
  WaybillEntryWindow& Open() {
    Session& s = h.folder.s;
    KanriMgmtRecord c;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, c));
    // The counter is written from the harness's own tallies, since the save takes its next record
    // number from it. With one stored waybill a[0] becomes 1.
    c.Set(KanriMgmtRecord::a[0], h.folder.waybills);
    c.Set(KanriMgmtRecord::a[1], h.folder.waybills);
    c.Set(KanriMgmtRecord::a[2], h.folder.waybills);
    c.Set(KanriMgmtRecord::a[5], h.folder.waybillLines);
    h.folder.Put(slot::kKanri, kanri::kWaybillCounter, c);
    // Closed only after the counter has been written through the open slot above.
    CloseKanriFile2(s);
    CloseGoodsFileSet2(s);
    CloseCustomerFileSet2(s);
    CloseRequesterFileSet2(s);
    CloseWaybillFileSet2(s);
    // The new window is built before the assignment destroys an old one. Tests that open several
    // therefore reset the pointer themselves, so that two windows never share the session.
    window = std::make_unique<WaybillEntryWindow>(s, h.settings, h.readings, &h.dialogs);
    window->show();
    // Keyboard focus and shortcuts work only in an active window, so nothing is typed before the
    // wait has succeeded.
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }
  template <class W = QWidget>
  W* Find(const QString& name) {
    W* w = window->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Fields are named by base name and index, so index 1 of Txt_Kokyaku is the widget
  // "Txt_Kokyaku(1)".
  QLineEdit* Edit(const char* name, int i) { return Find<QLineEdit>(IndexedName(QString::fromUtf8(name), i)); }
  // Selecting everything first makes the typed text replace the old one. The focus stays in the
  // field, so its edit has not yet been taken by leaving it.
  void Type(QLineEdit* e, const QString& text) {
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // Taken from the file and not from the window's buffers, so it shows what a save really wrote.
  H Head(int32_t r) {
    H head;
    EXPECT_TRUE(ReadSlotRecord(h.folder.s, slot::kWaybillHead, r, head));
    return head;
  }
  // Waybills are marked when deleted and keep their record, so this count is also the record
  // number of the newest one.
  int32_t Stored() {
    KanriMgmtRecord c;
    EXPECT_TRUE(ReadSlotRecord(h.folder.s, slot::kKanri, kanri::kWaybillCounter, c));
    return c.Get(KanriMgmtRecord::a[0]);
  }

  EntryHarness h;
  PokingOperator op;
  // Declared last and so destroyed first, while the operator and the session it uses still exist.
  std::unique_ptr<WaybillEntryWindow> window;
};

// Option 0 set to 0 keeps the waybill on the screen after the save, and option 55 set to 0 leaves
// out the print that would otherwise follow.
TEST_F(EntryCommands, RegisterSavesAndTellsTheNumber) {
  h.SetOption(0, 0);
  h.SetOption(55, 0);
  auto& w = Open();
  Type(Edit("Txt_Kokyaku", 1), QStringLiteral("abc"));
  Type(Edit("MText01", 1), QStringLiteral("goods"));
  Find<QPushButton>("Cmd_Action(0)")->click();
  ASSERT_GE(op.shown.size(), 2u);
  // The last two messages are the question, taken with its default answer, and then the result
  // with the new own number.
  EXPECT_EQ(op.shown[op.shown.size() - 2], "登録します。\r\nよろしいですか？");
  EXPECT_EQ(op.shown.back(), "登録しました。\r\n自社送り状№：1");
  EXPECT_EQ(w.Core().CurrentRecordNo(), 1);
  EXPECT_EQ(Head(1).Trimmed(H::consigneeName), "abc");
  EXPECT_FALSE(w.Core().HasEdits()) << "the stored copy follows the save";
  EXPECT_FALSE(Find<QWidget>("Text2")->isVisible());
  EXPECT_FALSE(w.IsRegistering());
  // Register answered No writes nothing.
  op.answers = {MsgAnswer::kNo};
  Type(Edit("Txt_Kokyaku", 1), QStringLiteral("xyz"));
  Find<QPushButton>("Cmd_Action(0)")->click();
  EXPECT_EQ(Head(1).Trimmed(H::consigneeName), "abc");
}

// While the save runs (here: inside its zero-amount question) commands, keys and menus
// reach nothing: one waybill is saved, once.
TEST_F(EntryCommands, NothingReachesTheWindowWhileASaveRuns) {
  h.SetOption(0, 0);
  h.SetOption(55, 0);
  auto& w = Open();
  Type(Edit("Txt_Kokyaku", 1), QStringLiteral("abc"));
  Type(Edit("MText01", 1), QStringLiteral("goods"));
  // This 1 with no amount entered leads to the zero-amount question, which the poke below waits
  // for.
  Type(Edit("RText02", 0), QStringLiteral("1"));
  int pokes = 0;
  op.poke = [&](const OperatorMessage& m) {
    // The first question comes before the save has begun, when the window may still react, so only
    // the zero-amount question is used.
    if (m.text.find("集金額が0円") == std::string::npos) return;
    ++pokes;
    EXPECT_TRUE(w.IsRegistering());
    EXPECT_TRUE(Find<QWidget>("Text2")->isVisible());
    // None of these may start a second save, empty the screen or change the name. A nested
    // register that got through would show up as a second stored waybill, and the typed zz as a
    // changed name.
    w.RunCommand(WaybillEntryWindow::kRegister);
    w.RunCommand(WaybillEntryWindow::kNew);
    QTest::keyClick(Edit("Txt_Kokyaku", 1), Qt::Key_F6);
    QTest::keyClicks(Edit("Txt_Kokyaku", 1), QStringLiteral("zz"));
    EXPECT_FALSE(w.close()) << "the window closed during a save";
  };
  // One Yes for the question to register, one for the zero-amount question inside the save.
  op.answers = {MsgAnswer::kYes, MsgAnswer::kYes};
  Find<QPushButton>("Cmd_Action(0)")->click();
  EXPECT_EQ(pokes, 1);
  EXPECT_EQ(Stored(), 1);
  EXPECT_EQ(Head(1).Trimmed(H::consigneeName), "abc");
  EXPECT_EQ(w.Core().CurrentRecordNo(), 1);
}

TEST_F(EntryCommands, DeleteAsksWithTheNumberAndEmptiesTheScreen) {
  WaybillHeadRecord a;
  a.Set(H::consigneeName, "一番");
  // The own number is 7 but the record number is 1, so messages must show 7 while the file is read
  // at 1.
  h.folder.AddWaybill(7, a, {WaybillLineRecord{}});
  auto& w = Open();
  // With no waybill called up the command only tells the operator to call one up.
  Find<QPushButton>("Cmd_Action(2)")->click();
  EXPECT_EQ(op.shown.back(), "削除する送り状を呼び出して下さい。");
  ASSERT_TRUE(w.Core().ReadWaybill(1));
  w.Core().ShowWaybill();
  // The core was driven directly here, so the widgets have to be brought in line with it before a
  // button is pressed.
  w.Sync();
  op.answers = {MsgAnswer::kNo};
  Find<QPushButton>("Cmd_Action(2)")->click();
  EXPECT_EQ(op.shown.back(), "送り状を削除します。\r\n削除する自社送り状№：7\r\nよろしいですか？");
  EXPECT_EQ(Head(1).Get(H::deleted), 0);
  EXPECT_FALSE(Find<QWidget>("Frm_Date")->autoFillBackground()) << "the frames' colours are back";
  op.answers = {MsgAnswer::kYes};
  Find<QPushButton>("Cmd_Action(2)")->click();
  EXPECT_EQ(op.shown.back(), "削除しました。");
  // Deleting sets a mark: the head record is still there to be read, while the screen goes back to
  // a new waybill.
  EXPECT_EQ(Head(1).Get(H::deleted), 1);
  EXPECT_EQ(w.Core().CurrentRecordNo(), 0);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral(""));
}

// Where the delete key deletes the called-up waybill, as the help page says: in the
// first field of the consignee or requester block only; the menu's Ctrl+D from any
// field. Each question is answered No.
TEST_F(EntryCommands, TheDeleteKeyActsInThePartySearchFieldsAndCtrlDEverywhere) {
  WaybillHeadRecord a;
  a.Set(H::consigneeName, "一番");
  h.folder.AddWaybill(7, a, {WaybillLineRecord{}});
  auto& w = Open();
  ASSERT_TRUE(w.Core().ReadWaybill(1));
  w.Core().ShowWaybill();
  w.Sync();
  const std::string ask = "送り状を削除します。\r\n削除する自社送り状№：7\r\nよろしいですか？";
  // The last two rows repeat fields in which F2 must not ask and show that Ctrl+D does ask there.
  const struct {
    const char* field;
    int index;
    bool ctrlD;
    bool asks;
  } cases[] = {
      {"Txt_Kokyaku", 0, false, true},   {"Txt_Irainushi", 0, false, true}, {"Txt_Kokyaku", 1, false, false},
      {"Txt_Irainushi", 2, false, false}, {"RText01", 0, false, false},     {"RText02", 14, false, false},
      {"Txt_Kokyaku", 1, true, true},    {"RText01", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "(" + std::to_string(c.index) + ")" + (c.ctrlD ? " Ctrl+D" : " F2"));
    // Emptied for each case, so that a question left from the case before cannot count as this
    // one's.
    op.shown.clear();
    op.answers = {MsgAnswer::kNo};
    QLineEdit* field = Edit(c.field, c.index);
    field->setFocus(Qt::TabFocusReason);
    if (c.ctrlD) {
      QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
    } else {
      QTest::keyClick(field, Qt::Key_F2);
    }
    // Passes for a case that should not ask both when nothing was shown and when the key brought
    // up some other message.
    EXPECT_EQ(!op.shown.empty() && op.shown.back() == ask, c.asks);
    EXPECT_EQ(Head(1).Get(H::deleted), 0);
    EXPECT_EQ(w.Core().CurrentRecordNo(), 1);
  }
}

TEST_F(EntryCommands, PrintMarksOnlyAfterThePrintAndNewKeepsTheContent) {
  WaybillHeadRecord a;
  a.Set(H::consigneeName, "一番");
  a.Set(H::receptionDate, "20241201");
  a.Set(H::deliveryDate, "20241202");
  WaybillLineRecord l;
  l.Set(WaybillLineRecord::goodsName, "りんご");
  h.folder.AddWaybill(7, a, {l});
  auto& w = Open();
  const std::string pdf = h.folder.dir / "out.pdf";
  // The print goes into this file, so its existence shows that a print was made.
  w.SetPrintTarget(pdf);
  ASSERT_TRUE(w.Core().ReadWaybill(1));
  w.Core().ShowWaybill();
  w.Sync();
  EXPECT_FALSE(w.Core().HasEdits()) << "after the call-up";
  // The check before a save must not alter the buffers. An edit found there would make the print
  // command ask to register first, and the messages below would differ.
  w.CheckBeforeSave();
  EXPECT_FALSE(w.Core().HasEdits()) << "after the check";
  // Only the first press is answered No. The second finds no scripted answer left, takes the
  // default and prints.
  op.answers = {MsgAnswer::kNo};
  Find<QPushButton>("Cmd_Action(3)")->click();
  EXPECT_EQ(op.shown.back(), "送り状種類： 通常便\r\n\r\n送り状を印刷します。\r\nよろしいですか?");
  EXPECT_EQ(Head(1).Get(H::printed), 0);
  Find<QPushButton>("Cmd_Action(3)")->click();
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(Head(1).Get(H::printed), 1);
  // The mark has to reach the stored copy in the buffers as well as the file.
  EXPECT_EQ(w.Core().Buffers().Head(1).Get(H::printed), 1) << "the screen shows the mark";
  // New over the stored waybill, Yes: the content stays as a new waybill.
  Find<QPushButton>("Cmd_Action(4)")->click();
  EXPECT_EQ(op.shown.back(), "読込伝票の内容を新規データにしますか？");
  // Record number 0 means the next register adds a waybill instead of overwriting record 1,
  // although the old content is still shown.
  EXPECT_EQ(w.Core().CurrentRecordNo(), 0);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("一番"));
}

// With the option to register after the last item, Enter on the last field registers
// through the command: the question comes, the field's value is in the saved waybill,
// and Enter is never typed into it.
TEST_F(EntryCommands, EnterOnTheLastFieldRegisters) {
  h.SetOption(0, 0);
  // Option 1 turns on registering from the last field.
  h.SetOption(1, 1);
  h.SetOption(55, 0);
  WriteIniString(h.folder.dir / "WaybillEntry.INI", "State", "InputState", "120");  // the customer block last
  auto& w = Open();
  Type(Edit("Txt_Kokyaku", 1), QStringLiteral("abc"));
  Type(Edit("MText01", 1), QStringLiteral("goods"));
  // Index 6 is the last field of the customer block, and that block is last in the input order
  // written above.
  auto* email = Edit("Txt_Kokyaku", 6);
  Type(email, QStringLiteral("a@b.jp"));
  QTest::keyClick(email, Qt::Key_Return);
  ASSERT_GE(op.shown.size(), 2u);
  EXPECT_EQ(op.shown[op.shown.size() - 2], "登録します。\r\nよろしいですか？");
  EXPECT_EQ(w.Core().CurrentRecordNo(), 1);
  EXPECT_EQ(Head(1).Trimmed(H::consigneeEmail), "a@b.jp");
  EXPECT_EQ(email->text(), QStringLiteral("a@b.jp"));
}

// The own-number change over the waybill on the screen: the dialog shows the stored
// number, and after the change the screen shows the renumbered waybill.
TEST_F(EntryCommands, OwnNumberChangeRenumbersTheWaybillOnTheScreen) {
  WaybillHeadRecord a;
  a.Set(H::consigneeName, "一番");
  h.folder.AddWaybill(7, a);
  auto& w = Open();
  // With nothing on the screen this button calls up the only stored waybill, record 1.
  Find<QPushButton>("Cmd_UpDown(0)")->click();
  ASSERT_EQ(w.Core().CurrentRecordNo(), 1);
  std::string shownOld;
  // The trigger below does not return while the modal dialog is open, so the work on the dialog is
  // queued beforehand and runs inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    shownOld = d->findChild<QLineEdit*>(QStringLiteral("Text1(0)"))->text().toStdString();
    d->findChild<QLineEdit*>(QStringLiteral("Text1(1)"))->setText(QStringLiteral("55"));
    d->findChild<QPushButton*>(QStringLiteral("Command1(0)"))->click();
    // A dialog that stayed open would keep the trigger from ever returning, so it is closed here
    // and the expectations after it report the failure.
    if (d->isVisible()) d->reject();
  });
  Find<QAction>("MENU_ChangeCode")->trigger();
  EXPECT_EQ(shownOld, "7");
  EXPECT_EQ(Head(1).Get(H::ownNo), CurrencyFromWhole(55));
  EXPECT_EQ(Find<QLineEdit>("Text1")->text(), QStringLiteral("55"));
  // The same record now carries 55; no new waybill was made.
  EXPECT_EQ(w.Core().CurrentRecordNo(), 1);
  EXPECT_FALSE(w.Core().HasEdits());
}

// Register with print after registering: the save, the waybill read back and printed
// while the banner stays up, then (by the option) the screen cleared. The printed mark
// comes only after the print went through; a print that fails leaves the waybill saved,
// unmarked, with its message.
TEST_F(EntryCommands, RegisterThenPrintMarksOnlyAPrintThatWentThrough) {
  struct Case {
    const char* name;
    bool printable;
    uint8_t clearAfter;
  };
  // Printing succeeds or fails, and the screen is kept or cleared, in all four combinations, since
  // the mark and the clearing must not depend on each other.
  for (const Case& c : {Case{"printed, kept on the screen", true, 0}, Case{"printed, cleared", true, 1},
                        Case{"print failed, kept", false, 0}, Case{"print failed, cleared", false, 1}}) {
    SCOPED_TRACE(c.name);
    // Option 55 asks for the print after the save; option 0 decides whether the screen is cleared
    // at the end.
    h.SetOption(55, 1);
    h.SetOption(0, c.clearAfter);
    auto& w = Open();
    const std::filesystem::path pdf =
        std::filesystem::path(h.folder.dir.Path()) / (c.printable ? "out.pdf" : "missing/out.pdf");
    // A file from an earlier case would make a print that never happened look like a success.
    std::filesystem::remove(pdf);
    w.SetPrintTarget(pdf);
    Type(Edit("Txt_Kokyaku", 1), QStringLiteral("abc"));
    Type(Edit("MText01", 1), QStringLiteral("goods"));
    op.shown.clear();
    bool bannerAtPrintQuestion = false, savedAtPrintQuestion = false;
    int32_t record = 0;
    // The state is caught at the moment the print is asked, because the banner is hidden and the
    // mark may be set by the time the click returns. The record number is also taken here, as the
    // save has just given it out.
    op.poke = [&](const OperatorMessage& m) {
      if (m.text.find("送り状を印刷します。") == std::string::npos) return;
      bannerAtPrintQuestion = Find<QWidget>("Text2")->isVisible();
      record = Stored();
      savedAtPrintQuestion = record > 0 && Head(record).Get(H::printed) == 0;
    };
    Find<QPushButton>("Cmd_Action(0)")->click();
    // The function refers to variables of this round of the loop and must not outlive them.
    op.poke = nullptr;
    ASSERT_GE(op.shown.size(), 3u);
    EXPECT_EQ(op.shown[0], "登録します。\r\nよろしいですか？");
    EXPECT_EQ(op.shown[1].substr(0, std::string("登録しました。").size()), "登録しました。");
    EXPECT_EQ(op.shown[2], "送り状種類： 通常便\r\n\r\n送り状を印刷します。\r\nよろしいですか?");
    EXPECT_TRUE(bannerAtPrintQuestion) << "the banner stays up through the print";
    EXPECT_TRUE(savedAtPrintQuestion) << "saved, not yet marked, when the print is asked";
    ASSERT_GT(record, 0);
    EXPECT_EQ(Head(record).Trimmed(H::consigneeName), "abc");
    EXPECT_EQ(std::filesystem::exists(pdf), c.printable);
    EXPECT_EQ(Head(record).Get(H::printed), c.printable ? 1 : 0);
    if (!c.printable) {
      // A failed print adds its message at the end; a successful one adds none, so exactly three
      // messages are expected then.
      EXPECT_EQ(op.shown.back(), kWaybillNotPrinted);
    } else {
      EXPECT_EQ(op.shown.size(), 3u) << op.shown.back();
    }
    if (c.clearAfter == 1) {
      EXPECT_EQ(w.Core().CurrentRecordNo(), 0);
      EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral(""));
    } else {
      EXPECT_EQ(w.Core().CurrentRecordNo(), record);
      EXPECT_EQ(w.Core().Buffers().Head(1).Get(H::printed), c.printable ? 1 : 0) << "the screen shows the mark";
      EXPECT_FALSE(w.Core().HasEdits());
    }
    // Kept or cleared, printed or not, the command ends in the own-number field, with that field's
    // tip and focus colour.
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("Text1"));
    EXPECT_EQ(window->findChild<QStatusBar*>()->currentMessage().toStdString(), "自社送り状№を入力してください。");
    EXPECT_EQ(Find<QWidget>("Text1")->palette().color(QPalette::Base), FocusBackColour());
    EXPECT_FALSE(Find<QWidget>("Text2")->isVisible());
    EXPECT_FALSE(w.IsRegistering());
    window.reset();
    // The next case opens over this one's waybill.
    KanriMgmtRecord counter;
    ASSERT_TRUE(ReadSlotRecord(h.folder.s, slot::kKanri, kanri::kWaybillCounter, counter));
    // Open writes the counter from these tallies. Left at their old values they would set the
    // count back, and the next save would go over this case's record.
    h.folder.waybills = counter.Get(KanriMgmtRecord::a[0]);
    h.folder.waybillLines = counter.Get(KanriMgmtRecord::a[5]);
  }
}

// A goods line with nothing but a name is enough for the waybills below to be registered again.
WaybillLineRecord GoodsOf(const char* name) {
  WaybillLineRecord l;
  l.Set(WaybillLineRecord::goodsName, name);
  return l;
}

// A question as the operator meets it: a window of its own takes the focus from the
// field, and once it closes the focus comes back only when the entry window is active
// again, after the command has gone on.
class WindowedOperator final : public Operator {
 public:
  // Every question gets its default answer, so no script is needed.
  MsgAnswer Ask(const OperatorMessage& m) override {
    shown.push_back(m.text);
    {
      QDialog box;
      auto* ok = new QPushButton(QStringLiteral("OK"), &box);
      ok->setFocus();
      box.show();
      box.activateWindow();
      // Waiting until the box is really active makes sure that the entry field has lost the focus,
      // as it would on a desktop.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
      // There is no wait after hiding, so the answer goes back before the entry window is active
      // again.
      box.hide();
    }
    return m.defaultAnswer;
  }
  std::vector<std::string> shown;
};

// Every way into the register and print commands takes the focused field's edit first:
// the value typed without leaving the field is the one saved, and the one shown after.
TEST_F(EntryCommands, EveryWayIntoRegisterAndPrintTakesTheFocusedFieldsEdit) {
  enum Way { kClick, kMenu, kMenuKey, kFunctionKey, kEnter };
  // Typed and expected are separate because a date is stored without its slashes: 2024/12/24 is
  // saved as 20241224.
  struct Case {
    const char* name;
    int command;
    Way way;
    const char* field;
    int index;
    const char* typed;
    TextField stored;
    const char* expected;
  };
  const Case cases[] = {
      {"register button", WaybillEntryWindow::kRegister, kClick, "Txt_Kokyaku", 4, "03-1111-0001", H::consigneePhone,
       "03-1111-0001"},
      {"register menu", WaybillEntryWindow::kRegister, kMenu, "Txt_Kokyaku", 4, "03-1111-0002", H::consigneePhone,
       "03-1111-0002"},
      {"register menu key", WaybillEntryWindow::kRegister, kMenuKey, "RText02", 1, "2024/12/24", H::desiredDate,
       "20241224"},
      {"register function key", WaybillEntryWindow::kRegister, kFunctionKey, "RText02", 1, "2024/12/25",
       H::desiredDate, "20241225"},
      {"register function key, phone", WaybillEntryWindow::kRegister, kFunctionKey, "Txt_Kokyaku", 4, "03-1111-0003",
       H::consigneePhone, "03-1111-0003"},
      {"Enter on the last field", WaybillEntryWindow::kRegister, kEnter, "Txt_Kokyaku", 6, "last@example.jp",
       H::consigneeEmail, "last@example.jp"},
      {"print button, then the question to register", WaybillEntryWindow::kPrint, kClick, "Txt_Kokyaku", 4,
       "03-1111-0004", H::consigneePhone, "03-1111-0004"},
      {"print menu", WaybillEntryWindow::kPrint, kMenu, "RText02", 1, "2024/12/26", H::desiredDate, "20241226"},
      {"print menu key", WaybillEntryWindow::kPrint, kMenuKey, "Txt_Kokyaku", 4, "03-1111-0005", H::consigneePhone,
       "03-1111-0005"},
      {"print function key", WaybillEntryWindow::kPrint, kFunctionKey, "RText02", 1, "2024/12/27", H::desiredDate,
       "20241227"},
  };
  WindowedOperator asked;
  // The session outlives this local operator, so the fixture's own is put back at the end of the
  // test.
  h.folder.s.SetOperator(&asked);
  h.SetOption(0, 0);
  h.SetOption(1, 1);
  h.SetOption(55, 0);
  WriteIniString(h.folder.dir / "WaybillEntry.INI", "State", "InputState", "120");  // the customer block last
  WaybillHeadRecord a;
  a.Set(H::consigneeName, "一番");
  a.Set(H::receptionDate, "20241201");
  // All cases save into this one record. Each types a value no other case uses, so a value left
  // from an earlier case cannot pass.
  h.folder.AddWaybill(7, a, {GoodsOf("りんご")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& w = Open();
    const std::filesystem::path pdf = std::filesystem::path(h.folder.dir.Path()) / "out.pdf";
    std::filesystem::remove(pdf);
    w.SetPrintTarget(pdf);
    ASSERT_TRUE(w.Core().ReadWaybill(1));
    w.Core().ShowWaybill();
    w.Sync();
    asked.shown.clear();
    QLineEdit* field = Edit(c.field, c.index);
    Type(field, QString::fromUtf8(c.typed));
    // The edit must still be open when the command starts; had the focus moved on already, the
    // case would test nothing.
    ASSERT_EQ(QApplication::focusWidget(), field);
    const bool print = c.command == WaybillEntryWindow::kPrint;
    switch (c.way) {
      case kClick:
        // Real mouse events are sent here, where other tests call click() on the button.
        QTest::mouseClick(Find<QPushButton>(print ? "Cmd_Action(3)" : "Cmd_Action(0)"), Qt::LeftButton);
        break;
      case kMenu: Find<QAction>(print ? "MENU_PRINT" : "MENU_WRITE")->trigger(); break;
      case kMenuKey: QTest::keyClick(field, print ? Qt::Key_P : Qt::Key_W, Qt::ControlModifier); break;
      case kFunctionKey: QTest::keyClick(field, print ? Qt::Key_F4 : Qt::Key_F7); break;
      case kEnter: QTest::keyClick(field, Qt::Key_Return); break;
    }
    ASSERT_GE(asked.shown.size(), 2u);
    // The typed edit makes the waybill unsaved, so print must first ask to register. If the
    // command had missed the open field, this question would not come.
    EXPECT_EQ(asked.shown[0], print ? "入力内容が変更されています。\r\n登録します。\r\nよろしいですか？"
                                    : "登録します。\r\nよろしいですか？");
    EXPECT_EQ(asked.shown[1].substr(0, std::string("登録しました。").size()), "登録しました。");
    EXPECT_EQ(Head(1).Trimmed(c.stored), c.expected);
    EXPECT_EQ(w.Core().Buffers().Head(1).Trimmed(c.stored), c.expected) << "the screen shows what was saved";
    // The offset identifies the date field. It is shown with slashes although the file holds only
    // digits, so the screen is compared with what was typed.
    if (c.stored.offset == H::desiredDate.offset) {
      EXPECT_EQ(field->text().toStdString(), std::string(c.typed));
    } else {
      EXPECT_EQ(field->text().toStdString(), c.expected);
    }
    // Option 55 is off, so in the print cases the file and the mark come from the print command
    // going on after the save.
    if (print) {
      EXPECT_TRUE(std::filesystem::exists(pdf));
      EXPECT_EQ(Head(1).Get(H::printed), 1);
    }
    window.reset();
  }
  h.folder.s.SetOperator(&op);
}

// Enter on a search field left empty over a party linked to the waybill (the party has
// nothing under that search kind) is a key never typed: the link stays, and the save
// adds no copy of the party to its ledger.
TEST_F(EntryCommands, EnterOnAnEmptySearchFieldKeepsTheLinkedParty) {
  struct Case {
    const char* name;
    bool requester;
    int kind;
  };
  h.SetOption(0, 0);
  h.SetOption(55, 0);
  // The customer has neither phone, e-mail nor reading, so under each of those search kinds the
  // first box is empty although the link exists.
  const int32_t customer = h.folder.AddCustomer("A0000012", "鈴木", "", "", "", false);
  const int32_t requester = h.folder.AddRequester("00007", "佐藤農園", "0120-11-2222");
  WaybillHeadRecord a;
  a.Set(H::customerRecNo, customer);
  a.Set(H::consigneeName, "鈴木");
  a.Set(H::requesterRecNo, requester);
  a.Set(H::requesterName, "佐藤農園");
  a.Set(H::requesterPhone, "0120-11-2222");
  h.folder.AddWaybill(7, a, {GoodsOf("りんご")});
  for (const Case& c : {Case{"customer without a phone", false, kSearchPhone},
                        Case{"customer without an e-mail", false, kSearchEmail},
                        Case{"customer without a reading", false, kSearchReading},
                        Case{"requester without an e-mail", true, kSearchEmail},
                        Case{"requester without a reading", true, kSearchReading}}) {
    SCOPED_TRACE(c.name);
    auto& w = Open();
    w.Core().SetSearchKind(c.requester ? Party::kRequester : Party::kCustomer, c.kind);
    ASSERT_TRUE(w.Core().ReadWaybill(1));
    w.Core().ShowWaybill();
    w.Sync();
    QLineEdit* key = Edit(c.requester ? "Txt_Irainushi" : "Txt_Kokyaku", 0);
    // Only an empty box makes the case meaningful; with text in it Enter would be an ordinary
    // search.
    ASSERT_EQ(key->text(), QStringLiteral(""));
    key->setFocus(Qt::TabFocusReason);
    QTest::keyClick(key, Qt::Key_Return);
    // Enter must not drop the link. A cleared record number would leave only the copied name,
    // which the save could add to the ledger as another party.
    EXPECT_EQ(w.Core().Buffers().Edited().Get(H::customerRecNo), customer);
    EXPECT_EQ(w.Core().Buffers().Edited().Get(H::requesterRecNo), requester);
    EXPECT_EQ(Edit(c.requester ? "Txt_Irainushi" : "Txt_Kokyaku", 1)->text(),
              QString::fromUtf8(c.requester ? "佐藤農園" : "鈴木"));
    Find<QPushButton>("Cmd_Action(0)")->click();
    EXPECT_EQ(op.shown.back().substr(0, std::string("登録しました。").size()), "登録しました。");
    EXPECT_EQ(Head(1).Get(H::customerRecNo), customer);
    EXPECT_EQ(Head(1).Get(H::requesterRecNo), requester);
    KanriMgmtRecord counter;
    ASSERT_TRUE(ReadSlotRecord(h.folder.s, slot::kKanri, kanri::kCustomerCounter, counter));
    // The customer is the newest in its ledger, so its record number equals the count; one more
    // customer would make the count larger. The requester check works the same way.
    EXPECT_EQ(counter.Get(KanriMgmtRecord::a[0]), customer) << "no customer added";
    ASSERT_TRUE(ReadSlotRecord(h.folder.s, slot::kKanri, kanri::kRequesterCounter, counter));
    EXPECT_EQ(counter.Get(KanriMgmtRecord::a[0]), requester) << "no requester added";
    window.reset();
  }
}

// The mandatory-item check says its one line; the field's tip stands in the status bar,
// also when that field cannot take the focus.
TEST_F(EntryCommands, TheMandatoryItemMessageIsOneLineAndTheTipGoesToTheStatusBar) {
  struct Case {
    const char* name;
    int item;
    const char* tip;
    const char* focused;  // empty: the field cannot take the focus
  };
  for (const Case& c : {Case{"consignee name", 3, "顧客名を入力して下さい。", "Txt_Kokyaku(1)"},
                        Case{"the total of a normal waybill, disabled", 46, "合計を入力して下さい。", ""}}) {
    SCOPED_TRACE(c.name);
    h.SetOption(55, 0);
    // Every item is switched off first, including the one set by the case before, so exactly one
    // mandatory item is left to be found.
    for (int i = 0; i < 47; ++i) h.SetItem(i, 0);
    h.SetItem(c.item, 1);
    auto& w = Open();
    // Goods are entered so that the check has a waybill with content in front of it, lacking only
    // the item of this case.
    Type(Edit("MText01", 1), QStringLiteral("goods"));
    op.shown.clear();
    Find<QPushButton>("Cmd_Action(0)")->click();
    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown.back(), "必須入力項目が入力されていません。");
    EXPECT_EQ(window->findChild<QStatusBar*>()->currentMessage().toStdString(), c.tip);
    // For the disabled total the focus is not compared; the tip in the status bar is then the only
    // sign of which item is missing.
    if (*c.focused) {
      EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(QString::fromUtf8(c.focused)));
    }
    EXPECT_EQ(w.Core().CurrentRecordNo(), 0) << "nothing saved";
    // The message alone does not prove that the save was stopped, so the counter on file must
    // still be 0.
    EXPECT_EQ(Stored(), 0);
    window.reset();
  }
}

}  // namespace
}  // namespace krt::test
