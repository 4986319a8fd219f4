// Marking a waybill printed: its head and its five entries, under the lock on
// management record 4, and every failure reported.

#include <gtest/gtest.h>

#include "IndexFixture.h"
#include "common/Journal.h"
#include "common/RecordReaders.h"
#include "index/MarkPrinted.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

void SaveTwo(Session& s) {
  KanriMgmtRecord counter;
  counter.Set(KanriMgmtRecord::a[0], 2);  // the waybill counter: the last head in use
  ASSERT_EQ(PutSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter.Bytes()), 0);
  for (int32_t r = 1; r <= 2; ++r) {
    WaybillHeadRecord h = MakeHead(r, "", "20240110", "20240111", "", 1);
    ASSERT_EQ(ExtendSlotFile(s, slot::kWaybillHead, r), true);
    ASSERT_EQ(PutSlotRecord(s, slot::kWaybillHead, r, h.Bytes()), 0);
    ASSERT_TRUE(UpdateWaybillKeys(s, {}, h, r, false, 1));
  }
}

uint8_t PrintedInTable(Session& s, int k, int32_t r) {
  SearchMirrorEntry m;
  ReadSlotRecord(s, 53 + k, r, m);
  SearchKeyEntry e;
  ReadSlotRecord(s, 48 + k, m.Get(SearchMirrorEntry::slot), e);
  return e.Get(WaybillKeyFields::printed);
}

TEST(MarkPrinted, HeadAndAllFiveEntriesTwiceLikeOnce) {
  IndexFixture fx;
  SaveTwo(fx.s);
  ASSERT_TRUE(MarkWaybillPrinted(fx.s, 2));
  std::string once = fx.File("DHEAD") + fx.File("DHEADS1") + fx.File("DHEADS5");
  ASSERT_TRUE(MarkWaybillPrinted(fx.s, 2));
  EXPECT_TRUE(SameBytes(fx.File("DHEAD") + fx.File("DHEADS1") + fx.File("DHEADS5"), once));
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(fx.s, 2, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(PrintedInTable(fx.s, k, 2), 1) << k;
    EXPECT_EQ(PrintedInTable(fx.s, k, 1), 0) << k;
  }
  // The lock is free again.
  int err = 0;
  EXPECT_TRUE(fx.s.files.LockRecordRetry(fx.s.Handle(0), 4, err));
}

TEST(MarkPrinted, LockHeldElsewhereWritesNothing) {
  IndexFixture fx;
  SaveTwo(fx.s);
  std::string before = fx.File("DHEAD") + fx.File("DHEADS1");
  LockHolder other(fx.dir / "KANRI.KRT", 3 * 256, 256);
  ASSERT_TRUE(other.Locked());
  EXPECT_FALSE(MarkWaybillPrinted(fx.s, 1));
  EXPECT_TRUE(SameBytes(fx.File("DHEAD") + fx.File("DHEADS1"), before));
}

TEST(MarkPrinted, AFailedWriteOrAMissingEntryIsReported) {
  FaultEnv env;
  TempDir dir;
  std::filesystem::create_directories(dir / "Data");
  MakeDataSet(dir.Path(), kManyLedgerRecords);
  Session s(dir.Path(), env);
  SetDataFolderPaths(s, dir.Path());
  OpenKanriFiles(s);
  OpenWaybillFileSet(s);
  OpenKanriFile2(s);
  OpenWaybillFileSet2(s);
  SaveTwo(s);
  // The disk fails at the mark's journal: nothing is written, now or later.
  auto printed = [&](int32_t r) {
    WaybillHeadRecord h;
    EXPECT_TRUE(ReadWaybillHead(s, r, h));
    std::string marks = std::to_string(h.Get(WaybillHeadRecord::printed));
    for (int k = 0; k < 5; ++k) marks += std::to_string(PrintedInTable(s, k, r));
    return marks;
  };
  auto nextWriter = [&] {
    int err = 0;
    ASSERT_TRUE(s.files.LockRecordRetry(s.Handle(0), 4, err)) << "released after the failure";
    EXPECT_TRUE(SettleJournal(s, JournalLedger::kWaybill));
    s.files.UnlockRecord(s.Handle(0), 4, err);
  };
  env.FailWritesAfter(0);
  EXPECT_FALSE(MarkWaybillPrinted(s, 1));
  env.FailWritesAfter(-1);
  nextWriter();
  EXPECT_EQ(printed(1), "000000");
  // The journal is written and the head, then the disk fails: the failure is reported,
  // and the next writer of the waybills marks the five entries as well.
  env.FailWritesAfter(2);
  EXPECT_FALSE(MarkWaybillPrinted(s, 1));
  env.FailWritesAfter(-1);
  EXPECT_EQ(printed(1).substr(0, 2), "10");
  nextWriter();
  EXPECT_EQ(printed(1), "111111");
  EXPECT_EQ(printed(2), "000000") << "the other waybill";

  // A head within the counter that has no entries: the head is marked, no entry of
  // another waybill is touched.
  std::string tables;
  for (int k = 1; k <= 5; ++k) tables += test::ReadFileBytes(dir / ("DHEADS" + std::to_string(k) + ".KRT"));
  KanriMgmtRecord counter;
  counter.Set(KanriMgmtRecord::a[0], 3);
  ASSERT_EQ(PutSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter.Bytes()), 0);
  ASSERT_TRUE(ExtendSlotFile(s, slot::kWaybillHead, 3));
  ASSERT_EQ(PutSlotRecord(s, slot::kWaybillHead, 3, MakeHead(3, "", "20240110", "", "", 1).Bytes()), 0);
  EXPECT_FALSE(MarkWaybillPrinted(s, 3)) << "a waybill without entries";
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(s, 3, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);
  std::string after;
  for (int k = 1; k <= 5; ++k) after += test::ReadFileBytes(dir / ("DHEADS" + std::to_string(k) + ".KRT"));
  EXPECT_TRUE(SameBytes(after, tables));
}

TEST(MarkPrinted, ARecordPastTheWaybillCounterWritesNothing) {
  IndexFixture fx;
  SaveTwo(fx.s);
  const std::string before = fx.File("DHEAD") + fx.File("DHEADS1") + fx.File("DHEADS1M") + fx.File("DHEADS4");
  for (int32_t r : {3, 7, 1000000}) {
    EXPECT_FALSE(MarkWaybillPrinted(fx.s, r)) << r;
    EXPECT_TRUE(SameBytes(fx.File("DHEAD") + fx.File("DHEADS1") + fx.File("DHEADS1M") + fx.File("DHEADS4"), before))
        << r;
  }
  int err = 0;
  EXPECT_TRUE(fx.s.files.LockRecordRetry(fx.s.Handle(0), 4, err)) << "the lock is released";
}

}  // namespace
}  // namespace krt::test
