// The administration main window where an operator tried it and found it wanting: the
// shop names and the farm's phone prefix hold no more than their record fields, Enter
// reaches the farm's prefix box, a refused folder says why, the start on a folder
// without a management file says nothing, a start that cannot read one says so over
// the window, and this PC's file is there for the settings windows from the start.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "WindowTestSupport.h"
#include "common/Cp932.h"
#include "common/IniFile.h"
#include "management/Outcome.h"
#include "management/ui/AdminMainWindow.h"
#include "support/LockHolder.h"

namespace krt {
namespace {

using test::Click;
using test::Control;
using test::ReadFileBytes;

class AdminStartAndFieldsTest : public test::WindowTest {
 protected:
  QPlainTextEdit* Folder(QWidget* w) { return Control<QPlainTextEdit>(w, "Text1(12)"); }
  QLineEdit* Text(QWidget* w, int i) { return Control<QLineEdit>(w, ("Text1(" + std::to_string(i) + ")").c_str()); }
  QCheckBox* Check(QWidget* w, int i) { return Control<QCheckBox>(w, ("Check1(" + std::to_string(i) + ")").c_str()); }
  // A registered data folder of the edition, as the window's start-up will read it.
  void Registered(int edition) {
    MakeData(edition);
    if (edition) {
      WriteIniString(prog() + "/SysCommon.INI", "商品情報", "種類", "1");
      WriteIniString(prog() + "/SysCommon.INI", "商品情報", "名称", "農園");
    }
    WriteIniString(commonIni(), "FILE", "FOLDER", data());
  }
};

TEST_F(AdminStartAndFieldsTest, ShopNamesAndThePhonePrefixHoldNoMoreThanTheirRecordFields) {
  Registered(1);
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  test::Choose(Check(&w, 3));
  test::Choose(Check(&w, 6));
  ASSERT_TRUE(Text(&w, 8)->isEnabled());
  ASSERT_TRUE(Text(&w, 11)->isEnabled());
  struct Case {
    int field;
    QString typed;
    std::string kept;
  } cases[] = {
      {8, QStringLiteral("あいうえおかきくけこさし"), "あいうえおかきくけこ"},  // 20 bytes
      {9, QStringLiteral("ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNO"},           // 15 characters
      {10, QStringLiteral("ｱ取扱店本店ｲ東京都港区"), "ｱ取扱店本店ｲ東京都港"},   // 20 bytes
      {11, QStringLiteral("ＴＥＬ：ｱｲｳ"), "ＴＥＬ：ｱｲ"},                         // 10 bytes
  };
  for (const Case& c : cases) {
    Text(&w, c.field)->clear();
    test::TypeText(Text(&w, c.field), c.typed);
    EXPECT_EQ(Text(&w, c.field)->text().toStdString(), c.kept) << c.field;
  }
  op.Script(MsgAnswer::kYes);
  Click(&w, "Command1(0)");
  ASSERT_EQ(op.Texts(), std::vector<std::string>{msg::kRegisterQuestion});
  // Record 41 holds each text whole, as the waybill will print it.
  const std::string bytes = ReadFileBytes(kanri());
  const std::size_t shops = 40 * 256;
  EXPECT_EQ(bytes.substr(shops + 6, 20), ToCp932("あいうえおかきくけこ"));
  EXPECT_EQ(bytes.substr(shops + 26, 20), ToCp932("ABCDEFGHIJKLMNO") + "     ");
  EXPECT_EQ(bytes.substr(shops + 46, 20), ToCp932("ｱ取扱店本店ｲ東京都港"));
  EXPECT_EQ(bytes.substr(shops + 68, 10), ToCp932("ＴＥＬ：ｱｲ"));
}

TEST_F(AdminStartAndFieldsTest, InTheFarmEditionEnterGoesFromTheDeliveryDateBoxToThePrefixBox) {
  Registered(1);
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  ASSERT_FALSE(Check(&w, 6)->isChecked());
  Check(&w, 4)->setFocus();
  QTest::keyClick(Check(&w, 4), Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), Check(&w, 5));
  QTest::keyClick(Check(&w, 5), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Check(&w, 6));
  QTest::keyClick(Check(&w, 6), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Folder(&w)) << "past the disabled prefix field";
  test::Choose(Check(&w, 6));
  Check(&w, 6)->setFocus();
  QTest::keyClick(Check(&w, 6), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Text(&w, 11));
  QTest::keyClick(Text(&w, 11), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), Check(&w, 6));
}

TEST_F(AdminStartAndFieldsTest, AFolderRefusedForWhatTheOperatorCannotSeeSaysWhy) {
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  const std::string bad = msg::kFolderCharacterHead;
  struct Case {
    QString folder;
    std::string said;
  } cases[] = {
      {QStringLiteral("   "), msg::kNoDataFolder},
      {QStringLiteral("data/place"), msg::kFolderNotAbsolute},
      {QStringLiteral("~/data"), msg::kFolderNotAbsolute},
      {QString::fromStdString(data() + "/😀"), bad + "😀" + msg::kFolderCharacterTail},
      {QString::fromStdString(data() + "/a〜b〜"), bad + "〜" + msg::kFolderCharacterTail},
      {QString::fromStdString(data() + "/a\nb"), msg::kFolderHasControl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    op.Clear();
    Folder(&w)->setPlainText(c.folder);
    op.Script(MsgAnswer::kYes);
    Click(&w, "Command1(0)");
    ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, c.said}));
    EXPECT_EQ(op.Shown()[1].icon, MsgIcon::kWarning);
    EXPECT_FALSE(std::filesystem::exists(commonIni()));
    EXPECT_FALSE(std::filesystem::exists(data()));
  }
}

TEST_F(AdminStartAndFieldsTest, AStartOnAFolderWithoutAManagementFileSaysNothing) {
  WriteIniString(commonIni(), "FILE", "FOLDER", data() + "/not-yet");
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  QTest::qWait(20);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{});
  EXPECT_EQ(Folder(&w)->toPlainText().toStdString(), data() + "/not-yet");
}

TEST_F(AdminStartAndFieldsTest, AStartThatCannotReadTheSenderDataSaysSoOverTheWindow) {
  Registered(0);
  test::LockHolder other(kanri(), 39 * 256, 256);
  ASSERT_TRUE(other.Locked());
  ui::AdminMainWindow w(s);
  EXPECT_TRUE(op.Shown().empty()) << "nothing before the window stands";
  ASSERT_TRUE(test::Shown(w));
  QTRY_COMPARE_WITH_TIMEOUT(op.Shown().size(), std::size_t{1}, 5000);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{msg::kReadFailed});
  EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kCritical);
}

TEST_F(AdminStartAndFieldsTest, ThisPcsFileIsMadeAtTheFirstStartSoTheEntryOptionsOpen) {
  // Another PC registered the data folder; this PC starts AdminSetup for the first time.
  Registered(0);
  std::filesystem::remove_all(prog() + "/Data");
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  ASSERT_TRUE(std::filesystem::exists(kanri2()));
  const std::string perPc = ReadFileBytes(kanri2());
  ASSERT_GE(perPc.size(), 40u * 256);
  EXPECT_EQ(perPc.substr(2 * 256, 9), ToCp932("ＭＳ 明朝")) << "its first-start defaults";
  bool opened = false;
  test::WhenModal(QStringLiteral("SFrm_Sub09"), [&](QWidget* d) {
    opened = true;
    Click(d, "Command2(1)");
  });
  Control<QAction>(&w, "WriteInfo")->trigger();
  EXPECT_TRUE(opened);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace krt
