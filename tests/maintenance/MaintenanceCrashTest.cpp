// Maintenance runs killed at every one of their file writes: afterwards the next
// writer (or the next run) finds the data folder as before the run or as after it,
// byte for byte, and every table whole.

#include <gtest/gtest.h>

#include <cstdlib>

#include "KillSweep.h"
#include "MaintenanceFixture.h"
#include "common/FolderSwitch.h"
#include "common/Journal.h"
#include "maintenance/Backup.h"
#include "maintenance/KeyRebuild.h"
#include "support/FaultEnv.h"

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
  bool absent = false;   // no table files before the run
};

// A snapshot without the empty files of the kind's tables that `before` does not hold:
// a missing table file is made empty by every program's opening of its file set, the
// rebuild's as well, so an empty one is the missing one.
Snapshot MissingAsEmpty(Snapshot now, const Snapshot& before, DataKind kind) {
  for (const std::string& base : TableFileBases(kind)) {
    const std::string name = base + ".KRT";
    auto it = now.find(name);
    if (it != now.end() && it->second.empty() && !before.count(name)) now.erase(it);
  }
  return now;
}

// The old tables hold fewer records than the ledger, or more (the new files are then
// shorter and cut), or are missing; the run is killed at each write.
TEST(MaintenanceCrash, AKilledRebuildLeavesTheOldTablesOrTheNewOnes) {
  const RebuildSweep cases[] = {
      {"waybills, more records", DataKind::kWaybill, 250, 420},
      {"customers, fewer records", DataKind::kCustomer, 500, 300},
      {"goods, no tables", DataKind::kGoods, 0, 300, true},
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
    if (c.absent) {
      CloseAllSlots(prepared.s);
      for (const std::string& base : TableFileBases(c.kind)) std::filesystem::remove(prepared.dir / (base + ".KRT"));
    }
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
      const Snapshot now = MissingAsEmpty(TakeDataFiles(f.dir.Path()), before, c.kind);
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


// ---- backup and restore ----

// CI kills the backup and the restore at every third point; KRT_CRASH_SWEEP=all at every one.
int SweepStep() {
  const char* mode = std::getenv("KRT_CRASH_SWEEP");
  return mode && std::string(mode) == "all" ? 1 : 3;
}

namespace fs = std::filesystem;

// A farm-edition folder with every ledger and its tables; `seed` varies the records.
void FillAll(DataFolder& f, uint32_t seed, int scale) {
  f.s.Edition = 1;
  LedgerMaker m(seed);
  m.Goods(f, 10 * scale, 4);
  m.Customers(f, 15 * scale, 4);
  m.Requesters(f, 8 * scale, 4);
  m.Farms(f, 6 * scale, 3);
  m.Waybills(f, 20 * scale, 0);
  NoProgress quiet;
  for (int k = 0; k < kDataKinds; ++k)
    ASSERT_EQ(RebuildSearchKeys(f.s, static_cast<DataKind>(k), quiet), RebuildStatus::kDone);
  CloseSlot(f.s, slot::kKanri);
}

// Every regular file of a folder by name (the switch's own folders are not files).
Snapshot AllFiles(const std::string& folder) {
  Snapshot out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() != ".INI")
      out[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return out;
}

// Names in a folder a run may leave only while its set is not yet in place.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(".copy-", 0) == 0 || n.rfind(".KRT", 0) == 0) names.push_back(n);
  }
  return names;
}

struct Agreeing : Operator {
  MsgAnswer Ask(const OperatorMessage& m) override {
    return m.buttons == MsgButtons::kOk ? MsgAnswer::kOk : MsgAnswer::kYes;
  }
};

// A program of the suite on the folder: it runs `what` on a session of its own.
void AsProgram(const std::string& folder, FileEnv& env, const std::function<void(Session&)>& what) {
  Session s(folder, env);
  SetDataFolderPaths(s, folder);
  s.Edition = 1;
  s.FarmLabel = "農園";
  what(s);
}

bool EveryTableWhole(const std::string& folder, std::string& problem) {
  DataFolder f;
  PutDataFiles(f.dir.Path(), TakeDataFiles(folder));
  for (int k = 0; k < kDataKinds; ++k)
    if (!f.Check(static_cast<DataKind>(k), problem)) return false;
  return true;
}

class BackupCrash : public ::testing::Test {
 protected:
  // Two states of a data folder, `older` and `newer`, and a backup set of the older.
  static void SetUpTestSuite() {
    older_ = new Snapshot;
    newer_ = new Snapshot;
    olderSet_ = new Snapshot;
    DataFolder a, b;
    FillAll(a, 5, 3);
    FillAll(b, 6, 4);
    *older_ = TakeDataFiles(a.dir.Path());
    *newer_ = TakeDataFiles(b.dir.Path());
    TempDir set;
    Agreeing op;
    NoProgress bar;
    ASSERT_TRUE(BackUpDataFolder(a.s, op, set.Path(), bar).ok);
    *olderSet_ = AllFiles(set.Path());
  }
  static void TearDownTestSuite() {
    delete older_;
    delete newer_;
    delete olderSet_;
  }
  static Snapshot* older_;
  static Snapshot* newer_;
  static Snapshot* olderSet_;
};
Snapshot* BackupCrash::older_ = nullptr;
Snapshot* BackupCrash::newer_ = nullptr;
Snapshot* BackupCrash::olderSet_ = nullptr;

// The backup of the newer folder over the set of the older one, killed at each write:
// the next backup or restore finds the older set whole or the newer one, never a mix,
// and a restore of it gives whole tables.
TEST_F(BackupCrash, AKilledBackupLeavesTheOldSetOrTheNewOne) {
  auto backUp = [](const std::string& data, const std::string& set) {
    return [data, set](KillEnv& env) {
      AsProgram(data, env, [&](Session& s) {
        Agreeing op;
        NoProgress bar;
        BackUpDataFolder(s, op, set, bar);
      });
    };
  };
  Snapshot newerSet;
  int writes = 0;
  {
    DataFolder data;
    CloseSlot(data.s, slot::kKanri);
    PutDataFiles(data.dir.Path(), *newer_);
    TempDir set;
    PutDataFiles(set.Path(), *olderSet_);
    writes = CountWrites(backUp(data.dir.Path(), set.Path()));
    newerSet = AllFiles(set.Path());
    ASSERT_NE(FirstDifference(newerSet, *olderSet_), "");
  }
  ASSERT_GT(writes, 50);
  QuietEnv quiet;
  int old = 0, complete = 0;
  for (int n = 0; n < writes; n += SweepStep()) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    DataFolder data;
    CloseSlot(data.s, slot::kKanri);
    PutDataFiles(data.dir.Path(), *newer_);
    TempDir set;
    PutDataFiles(set.Path(), *olderSet_);
    ASSERT_TRUE(RunKilledAt(n, backUp(data.dir.Path(), set.Path())));
    // The next restore from the folder: it takes the set as it finds it once the
    // killed backup is settled.
    AsProgram(data.dir.Path(), quiet.env, [&](Session& s) {
      Agreeing op;
      NoProgress bar;
      ASSERT_TRUE(RestoreDataFolder(s, op, set.Path(), bar).ok);
    });
    const Snapshot nowSet = AllFiles(set.Path());
    const Snapshot now = TakeDataFiles(data.dir.Path());
    if (FirstDifference(nowSet, *olderSet_).empty()) {
      ++old;
      EXPECT_EQ(FirstDifference(now, *older_), "");
    } else {
      ASSERT_EQ(FirstDifference(nowSet, newerSet), "") << "a mix of the two sets";
      ++complete;
      EXPECT_EQ(FirstDifference(now, *newer_), "");
    }
    // The next backup leaves nothing of the killed one behind.
    AsProgram(data.dir.Path(), quiet.env, [&](Session& s) {
      Agreeing op;
      NoProgress bar;
      EXPECT_TRUE(BackUpDataFolder(s, op, set.Path(), bar).ok);
    });
    EXPECT_EQ(Leftovers(set.Path()), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(data.dir.Path()), std::vector<std::string>{});
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(complete, 0);
}

// The restore of the older set over the newer folder, killed at each write: the next
// program that opens the folder finds it as it was or restored, with whole tables.
TEST_F(BackupCrash, AKilledRestoreLeavesTheFolderAsItWasOrRestored) {
  TempDir set;
  PutDataFiles(set.Path(), *olderSet_);
  auto restore = [&set](const std::string& data) {
    return [data, &set](KillEnv& env) {
      AsProgram(data, env, [&](Session& s) {
        Agreeing op;
        NoProgress bar;
        RestoreDataFolder(s, op, set.Path(), bar);
      });
    };
  };
  int writes = 0;
  {
    DataFolder data;
    CloseSlot(data.s, slot::kKanri);
    PutDataFiles(data.dir.Path(), *newer_);
    writes = CountWrites(restore(data.dir.Path()));
    ASSERT_EQ(FirstDifference(TakeDataFiles(data.dir.Path()), *older_), "");
  }
  ASSERT_GT(writes, 100);
  QuietEnv quiet;
  int old = 0, restored = 0;
  for (int n = 0; n < writes; n += SweepStep()) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    DataFolder data;
    CloseSlot(data.s, slot::kKanri);
    PutDataFiles(data.dir.Path(), *newer_);
    ASSERT_TRUE(RunKilledAt(n, restore(data.dir.Path())));
    AsProgram(data.dir.Path(), quiet.env, [](Session& s) { EXPECT_TRUE(OpenKanriFiles(s)); });
    const Snapshot now = TakeDataFiles(data.dir.Path());
    if (FirstDifference(now, *newer_).empty()) {
      ++old;
    } else {
      ASSERT_EQ(FirstDifference(now, *older_), "") << "neither the folder as it was nor the set";
      ++restored;
    }
    std::string problem;
    EXPECT_TRUE(EveryTableWhole(data.dir.Path(), problem)) << problem;
    // The next restore leaves nothing of the killed one behind.
    AsProgram(data.dir.Path(), quiet.env, [&](Session& s) {
      Agreeing op;
      NoProgress bar;
      EXPECT_TRUE(RestoreDataFolder(s, op, set.Path(), bar).ok);
    });
    EXPECT_EQ(Leftovers(data.dir.Path()), std::vector<std::string>{});
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(restored, 0);
}

// A disk that fills at any write of a backup or a restore: the run says it failed, the
// old set or the folder is as it was (or, where the set was already complete, put in
// place by the next program), and nothing half is accepted.
TEST_F(BackupCrash, AFullDiskLeavesTheOldSetAndTheFolderAsTheyWere) {
  QuietEnv quiet;
  for (int allowed : {0, 1, 20, 60, 83, 100, 130}) {
    SCOPED_TRACE("writes allowed: " + std::to_string(allowed));
    FaultEnv env;
    {
      DataFolder data;
      CloseSlot(data.s, slot::kKanri);
      PutDataFiles(data.dir.Path(), *newer_);
      TempDir set;
      PutDataFiles(set.Path(), *olderSet_);
      env.FailWritesAfter(allowed);
      bool ok = true;
      AsProgram(data.dir.Path(), env, [&](Session& s) {
        Agreeing op;
        NoProgress bar;
        Outcome out = BackUpDataFolder(s, op, set.Path(), bar);
        ok = out.ok;
        if (!ok) {
          EXPECT_EQ(out.message.text, msg::kBackupFailed);
        }
      });
      if (!ok) {
        AsProgram(data.dir.Path(), quiet.env, [&](Session& s) {
          EXPECT_TRUE(BackupSwitch(s.files.Env(), set.Path() + "/").Finish());
        });
        // The set takes its place by renames alone: a failed write always came before.
        EXPECT_EQ(FirstDifference(AllFiles(set.Path()), *olderSet_), "");
        EXPECT_EQ(Leftovers(set.Path()), std::vector<std::string>{});
      }
    }
    {
      DataFolder data;
      CloseSlot(data.s, slot::kKanri);
      PutDataFiles(data.dir.Path(), *newer_);
      TempDir set;
      PutDataFiles(set.Path(), *olderSet_);
      env.FailWritesAfter(allowed);
      bool ok = true;
      std::string said;
      AsProgram(data.dir.Path(), env, [&](Session& s) {
        Agreeing op;
        NoProgress bar;
        Outcome out = RestoreDataFolder(s, op, set.Path(), bar);
        ok = out.ok;
        said = out.message.text;
      });
      EXPECT_FALSE(ok);
      AsProgram(data.dir.Path(), quiet.env, [](Session& s) { EXPECT_TRUE(OpenKanriFiles(s)); });
      // Failed: the folder as it was. Recorded: the next program put the set in place.
      const Snapshot now = TakeDataFiles(data.dir.Path());
      if (said == msg::kRestorePending) {
        EXPECT_EQ(FirstDifference(now, *older_), "");
      } else {
        EXPECT_EQ(said, msg::kRestoreFailed);
        EXPECT_EQ(FirstDifference(now, *newer_), "");
      }
      std::string problem;
      EXPECT_TRUE(EveryTableWhole(data.dir.Path(), problem)) << problem;
    }
  }
}

}  // namespace
}  // namespace krt::test
