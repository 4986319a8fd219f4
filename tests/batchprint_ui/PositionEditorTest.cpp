// The print-position editor on the offscreen platform: what it shows of the stored
// records, what it stores, the range rule, a write that fails, the reset, and the
// picture of the form following the values typed.

#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "batchprint/BatchFixture.h"
#include "batchprint/ui/PositionEditorDialog.h"
#include "common/KanriFiles.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using ui::PositionEditorDialog;

struct EditorTest : ::testing::Test {
  void SetUp() override {
    fx.s.SetOperator(&op);
    fx.s.files.SetPauseFunction([](int) {});
  }
  KanriByteRecord Bytes(int32_t rec) {
    KanriByteRecord b;
    EXPECT_TRUE(ReadKanriByteRecord(fx.s, rec, b, kKanri2File));
    return b;
  }
  KanriMgmtRecord Margins(int32_t rec) {
    KanriMgmtRecord m;
    EXPECT_TRUE(ReadKanriMgmtRecord(fx.s, rec, m, kKanri2File));
    return m;
  }
  void Type(QLineEdit* box, const char* text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::fromUtf8(text));
  }
  BatchFolder fx;
  ScriptedOperator op;
};

TEST_F(EditorTest, ShowsTheStoredValuesAndStoresWhatItShows) {
  fx.SetMargins(0, -150, 250);
  fx.SetAdjustment(0, 12, 3, -2);
  PositionEditorDialog d(fx.s, 0);
  d.show();
  QApplication::setActiveWindow(&d);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("レイアウト設定 - 通常便"));
  // A negative margin is shown whole.
  EXPECT_EQ(d.MarginBox(0)->text(), QStringLiteral("-1.50"));
  EXPECT_EQ(d.MarginBox(1)->text(), QStringLiteral("2.50"));
  EXPECT_EQ(d.List()->count(), 50);
  EXPECT_TRUE(d.ItemBox(0)->text().isEmpty());  // the "日付" heading
  const int row = d.RowOfItem(12);
  d.List()->setCurrentRow(row);
  EXPECT_EQ(d.ItemBox(0)->text(), QStringLiteral("3"));
  EXPECT_EQ(d.ItemBox(1)->text(), QStringLiteral("-2"));
  EXPECT_TRUE(d.List()->item(row)->text().endsWith(QStringLiteral("   3   -2")));

  Type(d.ItemBox(0), "5");
  Type(d.ItemBox(1), "-127");
  // Down in a box takes the next row.
  QTest::keyClick(d.ItemBox(1), Qt::Key_Down);
  EXPECT_EQ(d.List()->currentRow(), row + 1);
  // "ご依頼主" is a heading: no values, and what is typed there is never stored.
  EXPECT_TRUE(d.ItemBox(1)->text().isEmpty());
  Type(d.ItemBox(0), "9");
  QTest::keyClick(d.ItemBox(0), Qt::Key_Down);
  Type(d.ItemBox(0), "128");
  Type(d.MarginBox(0), "2.5");
  d.ItemBox(1)->setFocus();
  EXPECT_EQ(d.MarginBox(0)->text(), QStringLiteral("2.50"));
  ASSERT_TRUE(d.Fnc_DataSave());
  EXPECT_EQ(Bytes(30).Get(KanriByteRecord::v[12]), 132);
  EXPECT_EQ(Bytes(33).Get(KanriByteRecord::v[12]), 0);
  EXPECT_EQ(Bytes(30).Get(KanriByteRecord::v[13]), 127);
  EXPECT_EQ(Bytes(30).Get(KanriByteRecord::v[14]), 255);
  EXPECT_EQ(Bytes(30).Get(KanriByteRecord::v[50]), 127);  // not listed for kind 0: kept
  EXPECT_EQ(Margins(4).Get(KanriMgmtRecord::a[0]), 250);
  EXPECT_EQ(Margins(4).Get(KanriMgmtRecord::a[1]), 250);
}

TEST_F(EditorTest, OutOfRangeValuesAreRefusedAndNothingIsWritten) {
  PositionEditorDialog d(fx.s, 1);
  d.show();
  QApplication::setActiveWindow(&d);
  EXPECT_EQ(d.List()->count(), 43);
  d.List()->setCurrentRow(d.RowOfItem(8));
  // Leaving a box with 129.
  Type(d.ItemBox(0), "129");
  d.ItemBox(1)->setFocus();
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{"入力可能な数値範囲は -127～128です。"}));
  EXPECT_EQ(d.ItemBox(0)->text(), QStringLiteral("0"));
  // A row left behind with -128 by stepping through the rows: the store names it.
  op.Clear();
  d.ItemBox(0)->setText(QStringLiteral("-128"));
  d.List()->setCurrentRow(d.RowOfItem(9));
  const std::string before = ReadFileBytes(fx.dir / "Data/KANRI2.KRT");
  EXPECT_FALSE(d.Fnc_DataSave());
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{"入力可能な数値範囲は -127～128です。"}));
  EXPECT_EQ(d.List()->currentRow(), d.RowOfItem(8));
  EXPECT_EQ(ReadFileBytes(fx.dir / "Data/KANRI2.KRT"), before);
}

TEST_F(EditorTest, FailedWriteIsToldAndTheWindowKeepsItsValues) {
  PositionEditorDialog d(fx.s, 0);
  d.show();
  d.List()->setCurrentRow(d.RowOfItem(7));
  d.ItemBox(0)->setText(QStringLiteral("4"));
  {
    LockHolder other(fx.dir / "Data/KANRI2.KRT", 29 * 256, 256);  // record 30
    d.Register();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(op.Texts(), (std::vector<std::string>{ui::kPositionSaveFailed}));
    EXPECT_EQ(d.ItemBox(0)->text(), QStringLiteral("4"));
  }
  // Stored once the lock is gone, and the window closes.
  op.Clear();
  d.Register();
  EXPECT_TRUE(op.Texts().empty());
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(Bytes(30).Get(KanriByteRecord::v[7]), 131);
}

TEST_F(EditorTest, RecordsThatCannotBeReadAreToldAndNeverOverwritten) {
  fx.SetAdjustment(0, 7, 9, 9);
  const std::string before = ReadFileBytes(fx.dir / "Data/KANRI2.KRT");
  std::optional<PositionEditorDialog> d;
  {
    LockHolder other(fx.dir / "Data/KANRI2.KRT", 32 * 256, 256);  // record 33, the vertical shifts
    d.emplace(fx.s, 0);
  }
  EXPECT_FALSE(d->Loaded());
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{ui::kPositionLoadFailed}));
  // Once the lock is gone a store would write the blank values it showed: it is refused.
  op.Clear();
  d->Register();
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{ui::kPositionLoadFailed}));
  EXPECT_EQ(ReadFileBytes(fx.dir / "Data/KANRI2.KRT"), before);
}

TEST_F(EditorTest, CheckWhoseStoreFailsSaysSo) {
  PositionEditorDialog d(fx.s, 0);
  d.show();
  LockHolder other(fx.dir / "Data/KANRI2.KRT", 3 * 256, 256);  // record 4, the margins
  op.Script(MsgAnswer::kYes);
  d.CheckSettings();
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{ui::kCheckStoreQuestion, ui::kPositionSaveFailed,
                                                  ui::kCheckStoreFailed}));
}

TEST_F(EditorTest, ResetThenBackChangesNothing) {
  fx.SetAdjustment(0, 7, 9, 9);
  const std::string before = ReadFileBytes(fx.dir / "Data/KANRI2.KRT");
  PositionEditorDialog d(fx.s, 0);
  d.show();
  d.ResetToStandard();
  EXPECT_EQ(d.MarginBox(1)->text(), QStringLiteral("0"));
  d.List()->setCurrentRow(d.RowOfItem(7));
  EXPECT_EQ(d.ItemBox(0)->text(), QStringLiteral("0"));
  d.reject();
  EXPECT_EQ(ReadFileBytes(fx.dir / "Data/KANRI2.KRT"), before);
}

TEST_F(EditorTest, PictureFollowsTheTypedValues) {
  PositionEditorDialog d(fx.s, 0);
  d.show();
  auto item12 = [&] {
    for (const auto& p : d.Preview()->Items())
      if (p.item == 12) return p;
    return print::PlacedItem{};
  };
  EXPECT_DOUBLE_EQ(item12().ox, 0);
  d.List()->setCurrentRow(d.RowOfItem(12));
  d.ItemBox(0)->setText(QStringLiteral("6"));
  d.MarginBox(1)->setText(QStringLiteral("1"));
  emit d.MarginBox(1)->textEdited(QStringLiteral("1"));
  EXPECT_DOUBLE_EQ(item12().ox, 6);
  EXPECT_DOUBLE_EQ(item12().oy, 1);
  EXPECT_FALSE(d.Preview()->grab().isNull());
}

TEST(EditorFarmTest, FarmLabelsInTheList) {
  BatchFolder fx(1);
  PositionEditorDialog d(fx.s, 2);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("レイアウト設定"));
  EXPECT_EQ(d.List()->count(), 44);
  EXPECT_TRUE(d.List()->item(34)->text().startsWith(QStringLiteral("農園")));
  EXPECT_TRUE(d.List()->item(37)->text().startsWith(QStringLiteral("　農園名")));
}

}  // namespace
}  // namespace krt::test
