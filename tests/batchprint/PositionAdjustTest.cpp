// The print-position editor's model: the rows each kind lists, the texts of its boxes,
// the records it reads and writes, and the preview's placed items.

#include <gtest/gtest.h>

#include <algorithm>

#include "batchprint/BatchFixture.h"
#include "batchprint/PositionAdjust.h"
#include "common/KanriFiles.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using namespace krt::batch;

// Checks the position editor without its window: which rows a kind lists, how typed margins and
// shifts become box text and numbers, and where the preview places the items. The settings tests
// load a PositionSettings from a fresh data folder, change it, then save it or hand it to the
// preview. Saved values are read back as raw records, so an encoding error cannot cancel itself
// out in Load.
bool Lists(const std::vector<PositionRow>& rows, int item) {
  return std::any_of(rows.begin(), rows.end(), [&](const PositionRow& r) { return r.item == item; });
}

TEST(PositionRowsTest, EachKindListsItsItems) {
  const auto normal = PositionRows(0, 0, "", ""), collect = PositionRows(0, 1, "", "");
  const auto farm = PositionRows(1, 2, "農園", "農園名");
  EXPECT_EQ(normal.size(), 50u);
  EXPECT_EQ(collect.size(), 43u);
  EXPECT_EQ(farm.size(), 44u);
  // Of these two forms the normal one alone has this group, and the collect one alone has the
  // next. The streamed item number names the culprit when a check fails.
  for (int item : {22, 23, 24, 41, 42, 43, 44, 45, 46}) {
    EXPECT_TRUE(Lists(normal, item)) << item;
    EXPECT_FALSE(Lists(collect, item)) << item;
  }
  for (int item : {50, 51}) {
    EXPECT_FALSE(Lists(normal, item)) << item;
    EXPECT_TRUE(Lists(collect, item)) << item;
  }
  // The two names passed in come back as rows: the first as a heading, the second as an entry
  // indented by a full-width blank.
  EXPECT_EQ(farm[34].name, "農園");
  EXPECT_TRUE(farm[34].heading);
  EXPECT_EQ(farm[37].name, "　農園名");
  EXPECT_FALSE(farm[37].heading);
  EXPECT_EQ(farm[25].name, "希望日");
  EXPECT_TRUE(farm[39].heading);  // 品名欄
  const int headings = static_cast<int>(std::count_if(normal.begin(), normal.end(), [](auto& r) { return r.heading; }));
  EXPECT_EQ(headings, 6);  // 日付, お届け先, ご依頼主, お届け日, 品名欄, クール欄; no 金額欄
  EXPECT_TRUE(normal[0].heading);
  EXPECT_EQ(PositionEditorCaption(0), "レイアウト設定 - 通常便");
  EXPECT_EQ(PositionEditorCaption(2), "レイアウト設定");
}

TEST(PositionTextsTest, MarginsAndShifts) {
  struct Margin {
    const char* typed;
    const char* shown;
    int32_t stored;
  } margins[] = {
      {"2.5", "2.50", 250},   {"-1.5", "-1.50", -150}, {"-", "0", 0},         {"", "0", 0},
      {"abc", "0", 0},        {"1.50", "1.50", 150},   {"2.675", "2.68", 268}, {"2.665", "2.66", 266},
      {"-123.4", "-123.40", -12340},
  };
  // The two ties go to the even hundredth: 2.675 gives 268, 2.665 gives 266. Text without a number
  // counts as 0.
  for (const auto& m : margins) {
    EXPECT_EQ(NormalizeMarginText(m.typed), m.shown) << m.typed;
    EXPECT_EQ(MarginHundredths(m.typed), m.stored) << m.typed;
  }
  EXPECT_EQ(FormatMargin(150), "1.50");
  EXPECT_EQ(FormatMargin(200), "2.00");
  // Negative margins are shown whole, sign included.
  EXPECT_EQ(FormatMargin(-12345), "-123.45");
  // Integer division of -5 by 100 gives 0 and loses the sign, so the minus has to be written
  // separately.
  EXPECT_EQ(FormatMargin(-5), "-0.05");

  struct Shift {
    const char* typed;
    const char* shown;
    std::optional<int> stored;
  } shifts[] = {
      {"5", "5", 5},     {"-127", "-127", -127}, {"128", "128", 128},         {"129", "129", std::nullopt},
      {"-128", "-128", std::nullopt}, {"", "0", std::nullopt}, {"-", "0", std::nullopt}, {"0", "0", 0},
  };
  // Shown text and value can disagree: 129 stays in the box but has no value, and an empty box
  // shows 0 yet gives nullopt, unlike a typed 0.
  for (const auto& sh : shifts) {
    EXPECT_EQ(NormalizeShiftText(sh.typed), sh.shown) << sh.typed;
    EXPECT_EQ(ShiftValue(sh.typed), sh.stored) << sh.typed;
  }
  EXPECT_EQ(ShiftRangeMessage(), "入力可能な数値範囲は -127～128です。");
}

TEST(PositionSettingsTest, StoresBytesAndKeepsTheRest) {
  BatchFolder f;
  PositionSettings p;
  ASSERT_TRUE(p.Load(f.s, 0));
  EXPECT_EQ(p.LeftMargin(), 0);
  EXPECT_EQ(p.TopMargin(), 200);
  EXPECT_EQ(p.ShiftX(7), 0);
  p.SetMargins(-150, 250);
  p.SetShift(7, 5, -127);
  p.SetShift(8, 128, 0);
  ASSERT_TRUE(p.Save(f.s));
  KanriByteRecord x, y;
  KanriMgmtRecord m;
  ASSERT_TRUE(ReadKanriByteRecord(f.s, 30, x, kKanri2File));
  ASSERT_TRUE(ReadKanriByteRecord(f.s, 33, y, kKanri2File));
  ASSERT_TRUE(ReadKanriMgmtRecord(f.s, 4, m, kKanri2File));
  // A shift is stored as one byte with 127 added: 5 becomes 132, -127 becomes 0, 128 becomes 255,
  // hence the lopsided range. Item 200 was not touched and holds 127, which is no shift.
  EXPECT_EQ(x.Get(KanriByteRecord::v[7]), 132);
  EXPECT_EQ(y.Get(KanriByteRecord::v[7]), 0);
  EXPECT_EQ(x.Get(KanriByteRecord::v[8]), 255);
  EXPECT_EQ(x.Get(KanriByteRecord::v[200]), 127);
  EXPECT_EQ(m.Get(KanriMgmtRecord::a[0]), -150);
  EXPECT_EQ(m.Get(KanriMgmtRecord::a[1]), 250);
  // The collect kind's records are its own.
  PositionSettings c;
  ASSERT_TRUE(c.Load(f.s, 1));
  EXPECT_EQ(c.ShiftX(7), 0);
  EXPECT_EQ(c.LeftMargin(), 0);
}

TEST(PositionSettingsTest, WriteRefusedByALockIsAFailure) {
  BatchFolder f;
  f.s.files.SetPauseFunction([](int) {});
  PositionSettings p;
  ASSERT_TRUE(p.Load(f.s, 0));
  p.SetShift(7, 5, 5);
  // Taken after Load, so that it is the write that meets the lock. Records count from 1, so record
  // 30 starts at byte 29 * 256 = 7424.
  LockHolder other(f.dir / "Data/KANRI2.KRT", 29 * 256, 256);  // record 30
  EXPECT_FALSE(p.Save(f.s));
}

TEST(PositionPreviewTest, ItemsMoveByTheirShiftsAndTheMargins) {
  BatchFolder f;
  PositionSettings p;
  ASSERT_TRUE(p.Load(f.s, 0));
  auto find = [](const print::PlacedItems& items, int item) {
    return *std::find_if(items.begin(), items.end(), [&](const print::PlacedItem& i) { return i.item == item; });
  };
  const auto before = PreviewItems(f.s, p);
  // Every item of the normal form, the sender block and the shops included.
  for (int item : {1, 7, 12, 14, 18, 19, 21, 22, 28, 37, 41, 48}) {
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](auto& i) { return i.item == item; })) << item;
  }
  p.SetShift(12, 3, -2);
  p.SetMargins(100, 0);
  const auto after = PreviewItems(f.s, p);
  EXPECT_DOUBLE_EQ(find(before, 12).ox, 0);
  EXPECT_DOUBLE_EQ(find(before, 12).oy, 2);
  // The left margin of 1.00 plus the shift of 3 makes 4. Downwards the first-start margin of 2.00
  // is replaced by 0, which leaves the shift of -2. Item 8 has no shift and moves by the margin
  // alone.
  EXPECT_DOUBLE_EQ(find(after, 12).ox, 4);
  EXPECT_DOUBLE_EQ(find(after, 12).oy, -2);
  EXPECT_DOUBLE_EQ(find(after, 8).ox, 1);
  EXPECT_EQ(find(after, 12).column, find(before, 12).column);
}

}  // namespace
}  // namespace krt::test
