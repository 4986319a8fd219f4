// The entry and registration options where an operator found them wanting: the days
// field keeps both its digit rule and its two-byte cut, digit counts outside what the
// label "(2～8桁)" allows are refused, and the standard edition stores the farm row as
// 0 and 0.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "WindowTestSupport.h"
#include "management/Outcome.h"
#include "management/ui/EntryOptionsDialog.h"

namespace krt {
namespace {

using test::Click;
using test::Control;
using test::ReadFileBytes;

// Each test registers through the dialog and then reads the stored bytes back from the file.
// Record numbers count from 1, so byte 58 of the options is at 23 * 256 + 140 + 58 = 6086 in the
// file.
class EntryOptionsDialogTest : public test::WindowTest {
 protected:
  // Byte f(i) of record 24 as stored.
  int F(int i) { return test::ByteAt(ReadFileBytes(kanri()), 24, 140 + i); }
};

// Typing and insert() are both tried, since a rule that watched only key presses would let pasted
// text through.
TEST_F(EntryOptionsDialogTest, TheDaysFieldKeepsItsDigitRuleAndItsTwoByteCut) {
  MakeData(0);
  ui::EntryOptionsDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  auto* preset = Control<QCheckBox>(&d, "Check4");
  // Choosing a box that is already checked would clear it and disable the days field, so it is
  // done only when needed.
  if (!preset->isChecked()) test::Choose(preset);
  auto* days = Control<QLineEdit>(&d, "Text2");
  ASSERT_TRUE(days->isEnabled());
  days->clear();
  QTest::keyClicks(days, QStringLiteral("123"));
  EXPECT_EQ(days->text().toStdString(), "12") << "a third digit cannot be kept";
  days->insert(QStringLiteral("4a"));
  EXPECT_EQ(days->text().toStdString(), "12") << "a paste with other characters is not taken";
  days->clear();
  // A full-width digit takes two bytes in code page 932, so the two-byte cut alone would let it
  // through. Only the digit rule keeps it out.
  days->insert(QStringLiteral("７"));
  EXPECT_EQ(days->text().toStdString(), "") << "no full-width digits";
  QTest::keyClicks(days, QStringLiteral("45"));
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command2(0)");
  ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegistered}));
  // The count is stored as the number 45 in one byte, not as two digit characters. Byte 57 is the
  // flag of the box.
  EXPECT_EQ(F(58), 45);
  EXPECT_EQ(F(57), 1);
}

// Each case starts from new data and a new dialog, so a count stored by one case cannot reach the
// next.
TEST_F(EntryOptionsDialogTest, DigitCountsOutsideTwoToEightAreRefusedAndNothingIsWritten) {
  struct Case {
    int edition;
    int row;
    bool box;
    const char* typed;
    std::string said;  // empty: registered
    // Offsets for F() and the expected count; stored is not looked at when a refusal is expected.
    // The pairs do not follow the row order: row 1 uses 64 and 65, row 2 uses 62 and 63.
    int flagByte, countByte, stored;
  } cases[] = {
      {0, 0, true, "1", "顧客№の桁数は2～8桁で入力してください。", 60, 61, 0},
      {0, 0, true, "9", "顧客№の桁数は2～8桁で入力してください。", 60, 61, 0},
      {0, 1, true, "0", "依頼主№の桁数は2～8桁で入力してください。", 64, 65, 0},
      {0, 2, true, "", "商品№の桁数は2～8桁で入力してください。", 62, 63, 0},
      {0, 2, false, "9", "商品№の桁数は2～8桁で入力してください。", 62, 63, 0},
      {1, 3, true, "9", "農園№の桁数は2～8桁で入力してください。", 66, 67, 0},
      {0, 0, true, "2", "", 60, 61, 2},
      {0, 1, true, "8", "", 64, 65, 8},
      {0, 2, false, "", "", 62, 63, 0},  // an unused, empty count stores 0
      {0, 2, false, "0", "", 62, 63, 0},
      {0, 0, true, "0", "顧客№の桁数は2～8桁で入力してください。", 60, 61, 0},
      {1, 3, true, "6", "", 66, 67, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " '" + c.typed + "'");
    op.Clear();
    MakeData(c.edition);
    ui::EntryOptionsDialog d(s, kanri(), nullptr);
    ASSERT_TRUE(test::Shown(d));
    auto* box = Control<QCheckBox>(&d, ("Check6(" + std::to_string(c.row) + ")").c_str());
    if (box->isChecked() != c.box) test::Choose(box);
    auto* count = Control<QLineEdit>(&d, ("Text3(" + std::to_string(c.row) + ")").c_str());
    count->setEnabled(true);  // a disabled field still gives its shown value
    count->clear();
    QTest::keyClicks(count, QString::fromLatin1(c.typed));
    // The field goes back to the state that matches its box. For row 2 with "9" and no check, this
    // leaves a 9 in a disabled field, which must still be refused.
    count->setEnabled(c.box);
    // Taken after the dialog has opened, so the comparison covers only what the register button
    // does.
    const std::string before = ReadFileBytes(kanri());
    op.Script(MsgAnswer::kYes);
    Click(&d, "Command2(0)");
    if (!c.said.empty()) {
      ASSERT_EQ(op.Texts(), std::vector<std::string>{c.said}) << "refused before the question";
      EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kWarning);
      EXPECT_EQ(ReadFileBytes(kanri()), before);
      // A disabled field cannot take the focus, so with the box unchecked the focus has to land on
      // the box instead.
      EXPECT_EQ(QApplication::focusWidget(), c.box ? static_cast<QWidget*>(count) : box);
    } else {
      ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegistered}));
      EXPECT_EQ(F(c.flagByte), c.box ? 1 : 0);
      EXPECT_EQ(F(c.countByte), c.stored);
    }
  }
}

// The row is hidden in this edition, so the operator could not clear a value left in it;
// registering has to do that.
TEST_F(EntryOptionsDialogTest, TheStandardEditionStoresTheFarmRowAsZero) {
  MakeData(0);
  // A flag of 1 and a count of 5 are put in first. Without them the zeros at the end could simply
  // be what the new file held.
  OtherProgramWrites(24, 140 + 66, 1);
  OtherProgramWrites(24, 140 + 67, 5);
  ui::EntryOptionsDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  EXPECT_FALSE(Control<QCheckBox>(&d, "Check6(3)")->isVisibleTo(&d));
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command2(0)");
  ASSERT_EQ(op.Texts().back(), msg::kRegistered);
  EXPECT_EQ(F(66), 0);
  EXPECT_EQ(F(67), 0);
}

}  // namespace
}  // namespace krt
