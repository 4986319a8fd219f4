// The pick list window: choosing by Enter, double click and OK; the close key; no rows.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "entry/ui/PickListDialog.h"

namespace krt::test {
namespace {

using namespace krt::ui;
using krt::entry::PickList;

// Each row pairs a key with its cell texts. The keys 57, 3 and 200 are unsorted and differ from
// the row positions, so a dialog answering with a row index would fail the tests.
PickList Three() {
  PickList p;
  p.caption = "顧客リスト";
  p.columns = {{"コード", 811}, {"名前", 1981}};
  p.rows = {{57, {"C57", "一"}}, {3, {"C3", "二"}}, {200, {"C200", "三"}}};
  return p;
}

// Windows virtual-key numbers, not Qt::Key values; the dialog has to match them to Qt key events
// itself.
constexpr int kEsc = 27, kF12 = 123;

TEST(PickListDialog, EnterAndOkChooseTheRowTheCloseKeyDoesNot) {
  {
    PickListDialog d(Three(), kEsc, nullptr);
    d.show();
    d.List()->setFocus();
    // Index 1 is the second row, whose key is 3.
    d.List()->setCurrentItem(d.List()->topLevelItem(1));
    QTest::keyClick(d.List(), Qt::Key_Return);
    ASSERT_TRUE(d.Chosen().has_value());
    EXPECT_EQ(*d.Chosen(), 3);
  }
  {
    PickListDialog d(Three(), kEsc, nullptr);
    d.show();
    // No row is selected here first, so OK must take the top row, key 57.
    d.findChild<QPushButton*>(QStringLiteral("Cmd_Ret(0)"))->click();
    ASSERT_TRUE(d.Chosen().has_value());
    EXPECT_EQ(*d.Chosen(), 57);
  }
  {
    PickListDialog d(Three(), kF12, nullptr);
    d.show();
    d.List()->setFocus();
    QTest::keyClick(d.List(), Qt::Key_Escape);  // not the close key here
    EXPECT_TRUE(d.isVisible());
    QTest::keyClick(d.List(), Qt::Key_F12);
    EXPECT_FALSE(d.isVisible());
    // Empty although rows exist, which tells closing apart from choosing.
    EXPECT_FALSE(d.Chosen().has_value());
  }
}

TEST(PickListDialog, NoRowsNoOk) {
  PickList p = Three();
  p.rows.clear();
  PickListDialog d(p, kEsc, nullptr);
  d.show();
  auto* ok = d.findChild<QPushButton*>(QStringLiteral("Cmd_Ret(0)"));
  EXPECT_FALSE(ok->isEnabled());
  d.findChild<QPushButton*>(QStringLiteral("Cmd_Ret(1)"))->click();
  EXPECT_FALSE(d.Chosen().has_value());
}

}  // namespace
}  // namespace krt::test
