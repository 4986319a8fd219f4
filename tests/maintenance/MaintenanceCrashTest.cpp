// Maintenance runs killed at every one of their file writes: afterwards the next
// writer (or the next run) finds the data folder as before the run or as after it,
// byte for byte, and every table whole.

#include <gtest/gtest.h>

#include "KillSweep.h"
#include "MaintenanceFixture.h"
#include "common/Journal.h"
#include "maintenance/KeyRebuild.h"

namespace krt::test {
namespace {

void MakeLedgerOf(DataFolder& f, DataKind kind, int count, uint32_t seed) {
  LedgerMaker m(seed);
  switch (kind) {
    case DataKind::kGoods: m.Goods(f, count, 5); break;
    case DataKind::kCustomer: m.Customers(f, count, 4); break;
    case DataKind::kRequester: m.Requesters(f, count, 4); break;
    case DataKind::kFarm: m.Farms(f, count, 3); break;
    case DataKind::kWaybill: m.Waybills(f, count, 2); break;
  }
}

// The next writer of the ledger: takes its lock and settles its journal.
void NextWriter(DataFolder& f, DataKind kind) {
  const JournalLedger ledger = static_cast<JournalLedger>(static_cast<int>(kind));
  int err = 0;
  ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(slot::kKanri), JournalLockRecord(ledger), err));
  EXPECT_TRUE(SettleJournal(f.s, ledger));
  ASSERT_TRUE(f.s.files.UnlockRecord(f.s.Handle(slot::kKanri), JournalLockRecord(ledger), err));
  CloseJournals(f.s);
}

struct RebuildSweep {
  const char* name;
  DataKind kind;
  int tablesOf, ledger;  // records the old tables hold, records of the ledger
};

// The old tables hold fewer records than the ledger, or more (the new files are then
// shorter and cut); the run is killed at each write.
TEST(MaintenanceCrash, AKilledRebuildLeavesTheOldTablesOrTheNewOnes) {
  const RebuildSweep cases[] = {
      {"waybills, more records", DataKind::kWaybill, 250, 420},
      {"customers, fewer records", DataKind::kCustomer, 500, 300},
  };
  for (const RebuildSweep& c : cases) {
    SCOPED_TRACE(c.name);
    const DataKindInfo info = KindInfo(DataFolder().s, c.kind);
    DataFolder prepared;
    MakeLedgerOf(prepared, c.kind, std::max(c.tablesOf, c.ledger), 91);
    prepared.SetCounter(info.counterRecord, 0, c.tablesOf);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(prepared.s, c.kind, quiet), RebuildStatus::kDone);
    prepared.SetCounter(info.counterRecord, 0, c.ledger);
    const Snapshot before = TakeDataFiles(prepared.dir.Path());

    auto rebuild = [&](const std::string& folder) {
      return [folder, kind = c.kind](KillEnv& env) {
        Session s(folder, env);
        SetDataFolderPaths(s, folder);
        s.FarmLabel = "農園";
        NoProgress none;
        RebuildSearchKeys(s, kind, none);
      };
    };
    DataFolder reference;
    PutDataFiles(reference.dir.Path(), before);
    const int writes = CountWrites(rebuild(reference.dir.Path()));
    const Snapshot after = TakeDataFiles(reference.dir.Path());
    ASSERT_NE(FirstDifference(before, after), "");
    std::string problem;
    ASSERT_TRUE(reference.Check(c.kind, problem)) << problem;
    ASSERT_GT(writes, 10);

    int old = 0, rebuilt = 0;
    for (int n = 0; n < writes; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      DataFolder f;
      PutDataFiles(f.dir.Path(), before);
      ASSERT_TRUE(RunKilledAt(n, rebuild(f.dir.Path())));
      ASSERT_NO_FATAL_FAILURE(NextWriter(f, c.kind));
      const Snapshot now = TakeDataFiles(f.dir.Path());
      if (FirstDifference(now, before).empty()) {
        ++old;
        // The run again gives the new tables.
        ASSERT_EQ(RebuildSearchKeys(f.s, c.kind, quiet), RebuildStatus::kDone);
      } else {
        ASSERT_EQ(FirstDifference(now, after), "") << "neither the old tables nor the new ones";
        ++rebuilt;
      }
      EXPECT_EQ(FirstDifference(TakeDataFiles(f.dir.Path()), after), "");
      EXPECT_TRUE(f.Check(c.kind, problem)) << problem;
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(rebuilt, 0);
  }
}

}  // namespace
}  // namespace krt::test
