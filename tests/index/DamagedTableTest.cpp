// Tables whose counters or directory were damaged (a restored older or truncated
// management file, bad bytes) are refused by every writer before anything is written;
// a mirror value lost while its entry stayed is found again instead of doubled.

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "IndexFixture.h"
#include "index/TableCheck.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"

namespace krt::test {
namespace {

constexpr int kReception = 1;  // the table every case damages
constexpr int32_t kStored = 400;

// 400 waybills over ten reception days: the reception table holds several blocks.
void Fill(IndexFixture& fx) {
  for (int32_t r = 1; r <= kStored; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r % 10), "20240120", "", 1), r,
                                  false, 1));
  ASSERT_GE(fx.Counter(33 + kReception, 0), 3);
}

// The damaged table's three files and its counters.
std::string Table(IndexFixture& fx) {
  std::string all;
  for (const char* suffix : {"", "M", "S"}) all += fx.File("DHEADS" + std::to_string(kReception + 1) + suffix) + "|";
  return all + std::to_string(fx.Counter(33 + kReception, 0)) + "/" + std::to_string(fx.Counter(33 + kReception, 1));
}

void PutDir(IndexFixture& fx, int32_t d, const std::function<void(SearchDirEntry&)>& change) {
  TableDesc desc = WaybillTableDesc(kReception, 0);
  SearchDirEntry rec;
  ASSERT_TRUE(ReadSlotRecord(fx.s, desc.DirSlot(false), d, rec));
  change(rec);
  ASSERT_EQ(PutSlotRecord(fx.s, desc.DirSlot(false), d, rec.Bytes()), kErrNone);
}

// The entry at a slot of the reception table, changed.
void PutEntryAt(IndexFixture& fx, int32_t slot, const std::function<void(SearchKeyEntry&)>& change) {
  TableDesc desc = WaybillTableDesc(kReception, 0);
  SearchKeyEntry e;
  ASSERT_TRUE(ReadSlotRecord(fx.s, desc.KeySlot(false), slot, e));
  change(e);
  ASSERT_EQ(PutSlotRecord(fx.s, desc.KeySlot(false), slot, e.Bytes()), kErrNone);
}

struct DamageCase {
  const char* name;
  std::function<void(IndexFixture&)> damage;
};

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, EveryWriterRefusesAndWritesNothing) {
  IndexFixture fx(0);
  Fill(fx);
  GetParam().damage(fx);
  const std::string before = Table(fx);
  // A new waybill, a changed one and an own-number move: each touches the table.
  EXPECT_FALSE(UpdateWaybillKeys(fx.s, {}, MakeHead(kStored + 1, "", "20240113", "20240120", "", 1), kStored + 1,
                                 false, 1));
  WaybillHeadRecord stored = MakeHead(5, "", "20240115", "20240120", "", 1);
  EXPECT_FALSE(UpdateWaybillKeys(fx.s, stored, MakeHead(5, "", "20240112", "20240120", "", 1), 5, true, 1));
  SearchMirrorEntry m;
  ASSERT_TRUE(ReadSlotRecord(fx.s, WaybillTableDesc(kReception, 0).MirrorSlot(false), 7, m));
  EXPECT_FALSE(WaybillKeyMove(fx.s, kReception, m.Get(SearchMirrorEntry::slot),
                              BuildWaybillKeyEntry(kReception, MakeHead(7, "", "20240111", "", "", 1), 7, 1, 0)));
  EXPECT_FALSE(InsertWaybillKey(fx.s, kReception, BuildWaybillKeyEntry(kReception, stored, kStored + 1, 1, 0),
                                kStored + 1));
  // The tables before the damaged one may take the new waybill; the damaged table is
  // as it was.
  EXPECT_TRUE(SameBytes(Table(fx), before));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTable,
    ::testing::Values(
        DamageCase{"BlockCounterBeyondTheSlotNumbers",
                   [](IndexFixture& fx) { fx.SetCounter(34, fx.Counter(34, 0), 10737418); }},
        DamageCase{"DirectoryCountOfIntMax", [](IndexFixture& fx) { fx.SetCounter(34, INT_MAX, INT_MAX); }},
        DamageCase{"DirectoryCountBeyondTheDirectoryFile", [](IndexFixture& fx) { fx.SetCounter(34, 4000000, 4000000); }},
        DamageCase{"BlocksAllocatedBelowBlocksListed",
                   [](IndexFixture& fx) { fx.SetCounter(34, fx.Counter(34, 0), fx.Counter(34, 0) - 1); }},
        DamageCase{"NegativeCounters", [](IndexFixture& fx) { fx.SetCounter(34, -1, fx.Counter(34, 1)); }},
        DamageCase{"CountedEmptyWhileTheDirectoryHoldsBlocks", [](IndexFixture& fx) { fx.SetCounter(34, 0, 0); }},
        DamageCase{"TwoDirectoryRecordsShareOneRegion",
                   [](IndexFixture& fx) {
                     TableDesc desc = WaybillTableDesc(kReception, 0);
                     SearchDirEntry first;
                     ASSERT_TRUE(ReadSlotRecord(fx.s, desc.DirSlot(false), 1, first));
                     PutDir(fx, 3, [&](SearchDirEntry& rec) {
                       rec.Set(desc.firstSlot, first.Get(desc.firstSlot));
                       rec.Set(desc.lastSlot, first.Get(desc.firstSlot) + 5);
                     });
                   }},
        DamageCase{"ABlockOfMoreEntriesThanARegionHolds",
                   [](IndexFixture& fx) {
                     TableDesc desc = WaybillTableDesc(kReception, 0);
                     PutDir(fx, 2, [&](SearchDirEntry& rec) {
                       rec.Set(desc.lastSlot, rec.Get(desc.firstSlot) + kBlockSlots);
                     });
                   }},
        DamageCase{"AFirstSlotInsideARegion",
                   [](IndexFixture& fx) {
                     TableDesc desc = WaybillTableDesc(kReception, 0);
                     PutDir(fx, 2, [&](SearchDirEntry& rec) { rec.Set(desc.firstSlot, rec.Get(desc.firstSlot) + 1); });
                   }},
        DamageCase{"AHalfBlankRecord",
                   [](IndexFixture& fx) {
                     TableDesc desc = WaybillTableDesc(kReception, 0);
                     PutDir(fx, 2, [&](SearchDirEntry& rec) { rec.Set(desc.firstSlot, 0); });
                   }},
        DamageCase{"ABlockPastTheBlocksAllocated",
                   [](IndexFixture& fx) {
                     TableDesc desc = WaybillTableDesc(kReception, 0);
                     PutDir(fx, 3, [&](SearchDirEntry& rec) {
                       rec.Set(desc.firstSlot, BlockFirstSlot(9));
                       rec.Set(desc.lastSlot, BlockFirstSlot(9) + 3);
                     });
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Entries naming a record far past the ledger's counter: a save whose insertion moves
// them would renumber their mirror records and grow the mirror toward them.
TEST(DamagedTableEntries, AnEntryNamingARecordPastTheLedgerIsNeverRenumbered) {
  IndexFixture fx(0);
  Fill(fx);
  KanriMgmtRecord counter;
  counter.Set(KanriMgmtRecord::a[0], kStored + 1);  // the waybill counter, with the new waybill
  ASSERT_EQ(PutSlotRecord(fx.s, 0, kanri::kWaybillCounter, counter.Bytes()), kErrNone);
  TableDesc desc = WaybillTableDesc(kReception, 0);
  SearchDirEntry rec;
  ASSERT_TRUE(ReadSlotRecord(fx.s, desc.DirSlot(false), 1, rec));
  for (int32_t sl = rec.Get(desc.firstSlot); sl <= rec.Get(desc.lastSlot); ++sl)
    PutEntryAt(fx, sl, [&](SearchKeyEntry& e) { e.Set(desc.recordNo, 30000000); });
  const std::string before = Table(fx);
  // A reception date before every other: its place is block 1's first slot.
  EXPECT_FALSE(UpdateWaybillKeys(fx.s, {}, MakeHead(kStored + 1, "", "20240109", "20240120", "", 1), kStored + 1,
                                 false, 1));
  EXPECT_TRUE(SameBytes(Table(fx), before));
  EXPECT_LE(fx.File("DHEADS2M").size(), 4u * (kStored + 1));
}

// The location operations read what the counter says is there: a count far past the
// directory file must not make them allocate for records that do not exist.
TEST(DamagedTableLocation, ACountPastTheDirectoryFileIsSearchedAsFarAsTheFileGoes) {
  IndexFixture fx(0);
  Fill(fx);
  int32_t d = -1, pos = -1, block = -1;
  SearchDirEntry rec;
  ASSERT_TRUE(WaybillKeyFindBlock(fx.s, kReception, "20240113", block, rec, false));
  const int32_t slot = rec.Get(WaybillTableDesc(kReception, 0).firstSlot);
  for (int32_t count : {INT_MAX, 5000000}) {
    SCOPED_TRACE(count);
    fx.SetCounter(34, count, count);
    EXPECT_TRUE(WaybillKeyFindBlock(fx.s, kReception, "20240113", d, rec, false));
    EXPECT_TRUE(WaybillKeyFindPos(fx.s, kReception, "20240113", pos, false));
    EXPECT_TRUE(WaybillKeyLocate(fx.s, kReception, slot, d, false));
    EXPECT_EQ(d, block) << "the block is found among the records the file holds";
  }
}

// Damage that only a split meets: a counter of blocks allocated that the key table
// never reached. The split would extend the key table to the next region.
TEST(DamagedTableSplit, ABlockCounterTheKeyTableNeverReachedIsRefusedAtTheSplit) {
  IndexFixture fx(0);
  for (int32_t r = 1; r <= 100; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "20240110", "20240120", "", 1), r, false, 1));
  fx.SetCounter(34, 1, 400000);  // block 1 only, but 400,000 blocks allocated
  const std::string keys = fx.File("DHEADS2");
  EXPECT_FALSE(UpdateWaybillKeys(fx.s, {}, MakeHead(101, "", "20240110", "20240120", "", 1), 101, false, 1));
  EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), keys));
}

// The mirror lost record 4's value while its entry stayed in place: the next save
// finds the entry in the run of its key and points the mirror at it again.
TEST(LostMirrorValue, TheEntryInTheRunOfItsKeyIsFoundInsteadOfDoubled) {
  for (int k = 0; k < kWaybillTables; ++k) {
    SCOPED_TRACE(k);
    IndexFixture fx(0);
    for (int32_t r = 1; r <= 240; ++r)
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r % 3), "20240120", "", 1),
                                    r, false, 1));
    const TableDesc desc = WaybillTableDesc(k, 0);
    SearchMirrorEntry was, zero;
    ASSERT_TRUE(ReadSlotRecord(fx.s, desc.MirrorSlot(false), 4, was));
    ASSERT_EQ(PutSlotRecord(fx.s, desc.MirrorSlot(false), 4, zero.Bytes()), kErrNone);
    WaybillHeadRecord h = MakeHead(4, "", "20240111", "20240120", "", 1, "新しい名前");
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, h, h, 4, true, 2));
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(fx.s, desc, 240, problems)) << (problems.empty() ? "" : problems.front());
    SearchMirrorEntry now;
    ASSERT_TRUE(ReadSlotRecord(fx.s, desc.MirrorSlot(false), 4, now));
    EXPECT_EQ(now.Get(SearchMirrorEntry::slot), was.Get(SearchMirrorEntry::slot)) << "the entry kept its place";
    SearchKeyEntry e;
    ASSERT_TRUE(ReadSlotRecord(fx.s, desc.KeySlot(false), now.Get(SearchMirrorEntry::slot), e));
    EXPECT_EQ(e.Trimmed(WaybillKeyFields::consigneeHead), "新しい名前");
  }
}

}  // namespace
}  // namespace krt::test
