// The window layer's lists keep to whole rows whatever window places them: the height
// they were placed with becomes the nearest whole number of rows (a row of which more
// than a quarter fits is made whole), and a control right under a list that grows
// moves clear of it.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "common/ui/Twips.h"

namespace krt::ui {
namespace {

TEST(WholeRowsTest, APlacedListShowsTheNearestWholeNumberOfRows) {
  struct Case {
    double rowsPlaced;
    int rowsShown;
  } cases[] = {{9.43, 10}, {6.6, 7}, {6.2, 6}, {3.0, 3}, {0.3, 1}, {0.1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowsPlaced);
    QWidget form;
    form.resize(400, 600);
    QListWidget probe;
    probe.addItem(QStringLiteral("行"));
    const int row = probe.sizeHintForRow(0);
    const int placed = int(c.rowsPlaced * row) + 2 * probe.frameWidth();
    auto* list = Place<QListWidget>(&form, QStringLiteral("List1"), 150, 150, 3000, placed * kTwipsPerPixel);
    for (int i = 0; i < 12; ++i) list->addItem(QStringLiteral("項目 %1").arg(i));
    auto* button = Place<QPushButton>(&form, QStringLiteral("Command1"), 150, 150 + placed * kTwipsPerPixel + 60, 1200,
                                      315, QStringLiteral("登録"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(list->viewport()->height(), c.rowsShown * list->sizeHintForRow(0));
    EXPECT_GT(button->y(), list->y() + list->height() - 1) << "the button under it stays clear";
  }
}

TEST(WholeRowsTest, AListNeverGrowsOutOfTheFrameThatHoldsIt) {
  QWidget form;
  form.resize(400, 600);
  QListWidget probe;
  probe.addItem(QStringLiteral("行"));
  const int row = probe.sizeHintForRow(0);
  const int placed = int(6.6 * row) + 2 * probe.frameWidth();
  auto* frame = Place<QWidget>(&form, QStringLiteral("Frame1"), 0, 0, 3000, (10 + placed + 1) * kTwipsPerPixel);
  auto* list = Place<QListWidget>(frame, QStringLiteral("List1"), 150, 150, 2000, placed * kTwipsPerPixel);
  for (int i = 0; i < 12; ++i) list->addItem(QStringLiteral("項目 %1").arg(i));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(list->viewport()->height(), 6 * list->sizeHintForRow(0)) << "the seventh row would reach past the frame";
  EXPECT_LE(list->y() + list->height(), frame->height());
}

}  // namespace
}  // namespace krt::ui
