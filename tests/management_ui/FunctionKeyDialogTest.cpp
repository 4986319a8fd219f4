// The key dialog gives Esc to another slot: key number 16 and code 27, and the keys in
// force change at once, in the dialog itself too.

#include <gtest/gtest.h>

#include <QListWidget>

#include "WindowTestSupport.h"
#include "management/Outcome.h"
#include "management/ui/FunctionKeyDialog.h"

namespace krt {
namespace {

using test::Control;

class FunctionKeyDialogTest : public test::WindowTest {};

TEST_F(FunctionKeyDialogTest, EscGivenToDeleteIsStoredAsKeyNumber16AndCode27) {
  MakeData(0);
  ui::FunctionKeyDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  auto* assigned = Control<QListWidget>(&d, "List1");
  auto* free = Control<QListWidget>(&d, "List2");
  ASSERT_EQ(assigned->count(), 10);
  EXPECT_EQ(assigned->item(9)->text().toStdString(), "[閉じる] & [戻る]\t<ESC>");

  // Close takes F1, which frees Esc for delete.
  assigned->setCurrentRow(9);
  test::DoubleClickRow(free, 0);
  EXPECT_EQ(assigned->item(9)->text().toStdString(), "[閉じる] & [戻る]\t<F1>");
  ASSERT_EQ(free->item(free->count() - 1)->text().toStdString(), "<ESC>");
  assigned->setCurrentRow(0);
  test::DoubleClickRow(free, free->count() - 1);
  EXPECT_EQ(assigned->item(0)->text().toStdString(), "[削除]\t<ESC>");
  EXPECT_EQ(free->item(0)->text().toStdString(), "<F2>") << "delete's old key is free again";

  op.Script(MsgAnswer::kYes);
  test::Click(&d, "Command2(0)");
  ASSERT_EQ(op.Texts().back(), msg::kRegistered);
  const std::string bytes = test::ReadFileBytes(kanri());
  auto k = [&](int i) { return int16_t(test::ByteAt(bytes, 23, 2 * i) | test::ByteAt(bytes, 23, 2 * i + 1) << 8); };
  EXPECT_EQ(k(0), 16);
  EXPECT_EQ(k(20), 27);
  EXPECT_EQ(k(9), 0);
  EXPECT_EQ(k(29), 112);
  EXPECT_EQ(s.FunctionKeyTable.Get(FunctionKeyRecord::KeyCode(kFnDelete)), 27) << "in force at once";

  // Esc is no longer the close key here; F1 is.
  QTest::keyClick(assigned, Qt::Key_Escape);
  EXPECT_TRUE(d.isVisible());
  QTest::keyClick(assigned, Qt::Key_F1);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(FunctionKeyDialogTest, TheFarmEditionListsNineSlotsAndKeepsInsertLine) {
  MakeData(1);
  ui::FunctionKeyDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  auto* assigned = Control<QListWidget>(&d, "List1");
  ASSERT_EQ(assigned->count(), 9);
  EXPECT_EQ(assigned->item(8)->text().toStdString(), "[閉じる] & [戻る]\t<ESC>");
  auto* free = Control<QListWidget>(&d, "List2");
  EXPECT_FALSE(free->findItems(QStringLiteral("<F12>"), Qt::MatchExactly).isEmpty());
}

}  // namespace
}  // namespace krt
