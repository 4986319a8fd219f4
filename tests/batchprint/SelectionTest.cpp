// The selection by key range over a table of three blocks and more, with deleted and
// printed waybills, runs of equal keys across block boundaries and empty desired dates.

#include <gtest/gtest.h>

#include "batchprint/BatchFixture.h"
#include "batchprint/WaybillSelection.h"
#include "common/KanriFiles.h"
#include "index/KeyOrder.h"
#include "index/TableView.h"

namespace krt::test {
namespace {

constexpr int kWaybills = 430;

class SelectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new BatchFolder;
    for (int r = 1; r <= kWaybills; ++r) {
      StoredWaybill w;
      w.record = r;
      // Seven waybills a day, so runs of equal dates cross the block boundaries.
      w.keys[1] = Day((r - 1) / 7);
      w.keys[2] = Day((r - 1) / 7 + 1 + r % 2);
      w.keys[3] = r % 3 == 0 ? "" : Day(40 + r % 20);
      w.kind = r % 4 == 0 ? 1 : 0;
      w.deleted = r % 10 == 3;
      w.printed = r % 6 == 1;
      w.lines = r % 3 + (r % 50 == 0 ? 17 : 0);
      folder->Add(w);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  std::vector<int32_t> Select(int kind, const std::string& from, const std::string& to, int issue,
                              int64_t* lines = nullptr, bool* ok = nullptr) {
    std::vector<int32_t> list;
    int32_t count = -1;
    int64_t total = -1;
    const bool done = SearchWaybillsForPrint(folder->s, static_cast<int16_t>(kind), from, to, list, count,
                                             static_cast<int16_t>(issue), total);
    EXPECT_EQ(count, static_cast<int32_t>(list.size()));
    if (lines) *lines = total;
    if (ok) *ok = done;
    return list;
  }

  static BatchFolder* folder;
};
BatchFolder* SelectionTest::folder = nullptr;

TEST_F(SelectionTest, FixtureSpansMoreThanThreeBlocksInEveryTable) {
  for (int32_t rec = 33; rec <= 36; ++rec) {
    KanriMgmtRecord counter;
    ASSERT_TRUE(ReadKanriMgmtRecord(folder->s, rec, counter, kKanriFile));
    EXPECT_GE(counter.Get(KanriMgmtRecord::a[0]), 3) << "counter record " << rec;
  }
}

struct RangeCase {
  const char* name;
  int kind;
  const char* from;
  const char* to;
  int issue;
  // The model's bounds, where the typed ones differ (dates typed with marks).
  const char* modelFrom = nullptr;
  const char* modelTo = nullptr;
};

TEST_F(SelectionTest, RangesGiveTheModelsWaybillsInKeyOrder) {
  const RangeCase cases[] = {
      {"own numbers, all", 0, "1", "430", 2},
      {"own numbers 9 and 10 by value", 0, "9", "10", 2},
      {"own numbers, new issue", 0, "95", "305", 0},
      {"own numbers, reissue", 0, "95", "305", 1},
      {"own numbers, empty from starts at the first", 0, "", "120", 2},
      {"own numbers past the last", 0, "400", "9999", 2},
      {"own numbers, from above to", 0, "200", "100", 2},
      {"reception, one month with slashes", 1, "2024/02/01", "2024/02/29", 2, "20240201", "20240229"},
      {"reception, one month with hyphens", 1, "2024-02-01", "2024-02-29", 2, "20240201", "20240229"},
      {"reception, a day whose run crosses a block", 1, "2024/01/15", "2024/01/15", 2, "20240115", "20240115"},
      {"reception, new issue", 1, "20240110", "20240305", 0},
      {"reception, reissue", 1, "20240110", "20240305", 1},
      {"reception, empty from", 1, "", "20240120", 2},
      {"reception, open end", 1, "20240301", "99999999", 2},
      {"reception, from above to", 1, "20240301", "20240201", 2},
      {"reception, before every key", 1, "20230101", "20231231", 2},
      {"planned delivery", 2, "2024/01/20", "2024/02/10", 2, "20240120", "20240210"},
      {"desired date", 3, "20240215", "20240301", 2},
      {"desired date, empty from and to: the waybills with none", 3, "", "", 2},
      {"desired date, empty to: nothing", 3, "20240215", "", 2},
      {"desired date, empty from and to, new issue", 3, "", "", 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t lines = -1, expectedLines = -2;
    bool ok = false;
    const auto got = Select(c.kind, c.from, c.to, c.issue, &lines, &ok);
    const std::string from = c.modelFrom ? c.modelFrom : c.from, to = c.modelTo ? c.modelTo : c.to;
    auto want = folder->Expected(c.kind, from, to, c.issue, &expectedLines);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, folder->ExpectedInTableOrder(c.kind, from, to, c.issue));
    auto sorted = got;
    std::sort(sorted.begin(), sorted.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
    EXPECT_EQ(lines, expectedLines);
  }
}

TEST_F(SelectionTest, RunOfEqualDatesThatBeginsInTheBlockBefore) {
  // A reception date whose entries end one block and begin the next.
  RetryRule retry(folder->s.files);
  TableView v(folder->s, WaybillTableDesc(1, 0), false, retry);
  ASSERT_TRUE(v.LoadCounter());
  std::string crossing;
  for (int32_t d = 1; d < v.A0() && crossing.empty(); ++d) {
    SearchDirEntry a, b;
    ASSERT_TRUE(v.GetDir(d, a));
    ASSERT_TRUE(v.GetDir(d + 1, b));
    const std::string last = StoredText(a.Bytes(), WaybillDirFields::lastKey);
    if (last == StoredText(b.Bytes(), WaybillDirFields::firstKey)) crossing = last;
  }
  ASSERT_FALSE(crossing.empty()) << "the fixture has no run across a block boundary";
  const auto got = Select(1, crossing, crossing, 2);
  EXPECT_EQ(got, folder->ExpectedInTableOrder(1, crossing, crossing, 2));
  EXPECT_EQ(got.size(), folder->Expected(1, crossing, crossing, 2).size());
  EXPECT_GE(got.size(), 5u);
}

TEST_F(SelectionTest, EdgesTheOperatorMeets) {
  // A month with both end days: 29 days of seven waybills, less the deleted ones.
  const auto feb = Select(1, "2024/02/01", "2024/02/29", 2);
  EXPECT_EQ(feb.size(), 29u * 7 - 20u);
  // An empty "to" with own numbers: no number is at most 0.
  EXPECT_TRUE(Select(0, "", "", 2).empty());
  EXPECT_TRUE(Select(0, "1", "", 2).empty());
  // 9 and 10 in numeric order: both, 9 first.
  EXPECT_EQ(Select(0, "9", "10", 2), (std::vector<int32_t>{9, 10}));
  // Record 13 is deleted, 19 printed: neither ends the walk of a new issue.
  EXPECT_EQ(Select(0, "12", "20", 0), (std::vector<int32_t>{12, 14, 15, 16, 17, 18, 20}));
  EXPECT_EQ(Select(0, "12", "20", 1), (std::vector<int32_t>{19}));
  // Line totals: waybills 49, 50 and 51 have 1, 19 and 0 goods lines.
  int64_t lines = 0;
  Select(0, "49", "51", 2, &lines);
  EXPECT_EQ(lines, 20);
  // Issue states other than 0 and 1 take all.
  EXPECT_EQ(Select(0, "1", "430", 7), Select(0, "1", "430", 2));
}

TEST(SelectionEmpty, TableWithoutBlocksAndUnknownKind) {
  BatchFolder f;
  std::vector<int32_t> list;
  int32_t count = 5;
  int64_t lines = 5;
  EXPECT_TRUE(SearchWaybillsForPrint(f.s, 1, "", "99999999", list, count, 2, lines));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(SearchWaybillsForPrint(f.s, 4, "", "", list, count, 2, lines));
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// Key entries that name no stored waybill (a damaged or half-restored table): the
// selection says it failed instead of handing the run records that are not the
// waybills in the range.
TEST(SelectionDamaged, AnEntryNamingNoStoredWaybillFailsTheSelection) {
  struct Case {
    const char* name;
    int32_t recordNo;  // put into the entry of waybill 5 in the reception table
    bool deleted;
    bool ok;
  };
  const Case cases[] = {
      {"record 0", 0, false, false},
      {"one past the waybill counter", 21, false, false},
      {"far past the counter", 2000000000, false, false},
      {"negative", -7, false, false},
      {"a deleted entry is passed over as before", 0, true, true},
      {"the last stored waybill", 20, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchFolder f;
    for (int r = 1; r <= 20; ++r) {
      StoredWaybill w;
      w.record = r;
      w.keys[1] = "202401" + std::to_string(10 + r);
      w.keys[2] = w.keys[1];
      w.lines = 1;
      f.Add(w);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    const TableDesc desc = WaybillTableDesc(1, 0);
    SearchMirrorEntry m;
    ASSERT_TRUE(ReadSlotRecord(f.s, desc.MirrorSlot(false), 5, m));
    SearchKeyEntry e;
    const int32_t at = m.Get(SearchMirrorEntry::slot);
    ASSERT_TRUE(ReadSlotRecord(f.s, desc.KeySlot(false), at, e));
    e.Set(desc.recordNo, c.recordNo);
    if (c.deleted) e.Set(desc.deleted, uint8_t{1});
    ASSERT_EQ(PutSlotRecord(f.s, desc.KeySlot(false), at, e.Bytes()), kErrNone);

    std::vector<int32_t> list;
    int32_t count = 0;
    int64_t lines = 0;
    EXPECT_EQ(SearchWaybillsForPrint(f.s, 1, "20240101", "20240131", list, count, 2, lines), c.ok);
    for (int32_t r : list) {
      EXPECT_GE(r, 1);
      EXPECT_LE(r, 20);
    }
    if (c.ok) EXPECT_EQ(count, c.deleted ? 19 : 20);
  }
}

}  // namespace
}  // namespace krt::test
