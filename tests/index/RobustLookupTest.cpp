// Lookups read tables that another program may be changing: whatever a half-done
// change or a damaged file leaves (counts beyond the files, blocks running backwards
// or past 200 entries, slots past the end, random bytes), they finish without a crash
// and without walking more than the files hold.

#include <gtest/gtest.h>

#include <random>

#include "IndexFixture.h"
#include "index/LedgerLookups.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"

namespace krt::test {
namespace {

void RunEveryLookup(Session& s) {
  std::vector<WaybillRow> rows;
  int32_t n = 0, r = 0, pos = 0;
  std::string last;
  for (int16_t kind = 0; kind < 5; ++kind)
    for (int32_t mode = 0; mode < 3; ++mode) {
      SearchWaybills(s, kind, 200, mode, "2024011", rows, n, 1);
      EXPECT_LE(n, 200);
      SearchWaybills(s, kind, 0, mode, "", rows, n, 0);
    }
  WaybillFirstLastRec(s, 1, r);
  WaybillFirstLastRec(s, 0, r);
  FindLastWaybillNumber(s, "2401", last);
  WaybillDirFind(s, 1, "20240112", pos);
}

TEST(RobustLookup, DamagedDirectoriesAndCountsAreReadSafely) {
  IndexFixture fx(1);
  for (int32_t r = 1; r <= 350; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "2401" + std::to_string(1000 + r),
                                                     "2024011" + std::to_string(r % 7), "", "", r % 9),
                                  r, false, 1));
  std::string dir1 = fx.File("DHEADS2S"), keys1 = fx.File("DHEADS2");
  // A count far beyond the directory file.
  fx.SetCounter(34, 1000000, 1000000);
  RunEveryLookup(fx.s);
  // A block that runs backwards, one of a million entries, one past the key file.
  SearchDirEntry rec;
  rec.Set(WaybillDirFields::firstSlot, 301);
  rec.Set(WaybillDirFields::lastSlot, 250);
  PutSlotRecord(fx.s, 59, 1, rec.Bytes());
  rec.Set(WaybillDirFields::lastSlot, 1000000);
  PutSlotRecord(fx.s, 59, 2, rec.Bytes());
  rec.Set(WaybillDirFields::firstSlot, 900001);
  rec.Set(WaybillDirFields::lastSlot, 900100);
  PutSlotRecord(fx.s, 59, 3, rec.Bytes());
  RunEveryLookup(fx.s);

  // Random bytes over the directory and the key table, many times over.
  std::mt19937 rng(5);
  for (int round = 0; round < 150; ++round) {
    std::string d = dir1, k = keys1;
    for (int i = 0; i < 40; ++i) d[rng() % d.size()] = static_cast<char>(rng());
    for (int i = 0; i < 200; ++i) k[rng() % k.size()] = static_cast<char>(rng());
    WriteFileBytes(fx.dir / "DHEADS2S.KRT", d);
    WriteFileBytes(fx.dir / "DHEADS2.KRT", k);
    fx.SetCounter(34, static_cast<int32_t>(rng() % 12), 12);
    RunEveryLookup(fx.s);
  }
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// Slots whose block region would run past the 32-bit slot numbers: no block owns them.
// A view refuses them (its end of region cannot be counted), the last region's slots
// stay readable, and the lookups over a directory that names such slots finish.
TEST(RobustLookup, SlotsPastTheLastBlockRegionAreRefused) {
  IndexFixture fx(1);
  for (int32_t r = 1; r <= 50; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "2401" + std::to_string(1000 + r), "20240111", "", "", 1), r,
                                  false, 1));
  const int32_t lastRegionEnd = BlockFirstSlot(kMaxBlocks) + kBlockSlots - 1;
  ASSERT_LE(lastRegionEnd, INT32_MAX);
  const struct {
    int32_t slot;
    bool readable;
  } cases[] = {
      {BlockFirstSlot(kMaxBlocks), true},
      {lastRegionEnd, true},
      {lastRegionEnd + 1, false},
      {2147483600, false},
      {INT32_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    RetryRule retry(fx.s.files);
    TableView v(fx.s, WaybillTableDesc(1, 1), false, retry);
    SearchKeyEntry e;
    EXPECT_EQ(v.GetEntry(c.slot, e), c.readable);
    if (c.readable) EXPECT_EQ(e.Get(WaybillKeyFields::recordNo), 0) << "past the file: blank";
    EXPECT_EQ(v.LoadEntries(c.slot, c.slot), c.readable);
    if (!c.readable) EXPECT_FALSE(v.MoveEntries(c.slot, c.slot, 0));
  }
  // Directory records naming them, in the reception table and the own-number table.
  for (int table : {0, 1}) {
    const int sl = WaybillTableDesc(table, 1).DirSlot(false);
    SearchDirEntry rec;
    rec.Set(WaybillDirFields::firstSlot, 2147483501);
    rec.Set(WaybillDirFields::lastSlot, 2147483640);
    PutSlotRecord(fx.s, sl, 1, rec.Bytes());
    rec.Set(WaybillDirFields::firstSlot, 2147483600);
    rec.Set(WaybillDirFields::lastSlot, INT32_MAX);
    PutSlotRecord(fx.s, sl, 2, rec.Bytes());
  }
  RunEveryLookup(fx.s);
}

}  // namespace
}  // namespace krt::test
