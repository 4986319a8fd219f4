// The paper prompt: the kind word in red before its title, the pair centred; without a
// kind word a narrower dialog with its title alone; OK answers 1, everything else 2.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "batchprint/ui/PrintMessageDialog.h"
#include "common/ui/Twips.h"

namespace krt::test {
namespace {

using ui::PrintMessageDialog;

// Neither dialog is shown, so every position read here has to be set by the constructor already.
TEST(PrintMessageDialogTest, LayoutWithAndWithoutAKindWord) {
  PrintMessageDialog with("通常便", "送り状が 5 件検索されました。", nullptr);
  PrintMessageDialog without("", "送り状が 2 件検索されました。", nullptr);
  EXPECT_EQ(with.windowTitle(), QStringLiteral("WaybillPrint"));
  auto* type = with.findChild<QLabel*>(QStringLiteral("Lbl_Type"));
  auto* title = with.findChild<QLabel*>(QStringLiteral("Lbl_Title"));
  ASSERT_TRUE(type && title);
  EXPECT_EQ(title->text(), QStringLiteral("の送り状を印刷します。"));
  EXPECT_EQ(title->x(), type->x() + type->width() + ui::Px(30));
  const int left = type->x(), right = with.width() - (title->x() + title->width());
  // The space left of the pair and the space right of it may differ by the gap between the labels
  // plus one pixel, while the lone title further down must be centred to within one.
  EXPECT_LE(std::abs(left - right), ui::Px(30) + 1);
  auto* title2 = without.findChild<QLabel*>(QStringLiteral("Lbl_Title"));
  EXPECT_EQ(title2->text(), QStringLiteral("送り状を印刷します。"));
  EXPECT_LE(std::abs(title2->x() - (without.width() - title2->x() - title2->width())), 1);
  EXPECT_EQ(with.width() - without.width(), ui::Px(1080));
  // Both positions are converted before subtracting. Converting the difference, 540, instead could
  // land on another pixel wherever Px rounds.
  EXPECT_EQ(with.findChild<QPushButton*>(QStringLiteral("Cmd_OK"))->x() -
                without.findChild<QPushButton*>(QStringLiteral("Cmd_OK"))->x(),
            ui::Px(1680) - ui::Px(1140));
}

// Each way of leaving gets a dialog of its own, so no answer can carry over from the one before.
TEST(PrintMessageDialogTest, AnswersOkOnlyForOk) {
  {
    PrintMessageDialog d("コレクト便", "", nullptr);
    d.show();
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("Cmd_OK")), Qt::LeftButton);
    EXPECT_EQ(d.Answer(), 1);
  }
  {
    PrintMessageDialog d("コレクト便", "", nullptr);
    d.show();
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("Cmd_Cancel")), Qt::LeftButton);
    EXPECT_EQ(d.Answer(), 2);
  }
  {
    // Closing the window with neither button clicked has to give the same 2 as Cmd_Cancel, so a
    // caller may take anything but 1 as a refusal to print.
    PrintMessageDialog d("コレクト便", "", nullptr);
    d.show();
    d.close();
    EXPECT_EQ(d.Answer(), 2);
  }
}

}  // namespace
}  // namespace krt::test
