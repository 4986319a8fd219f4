// Backup and restore beside programs that write the ledgers, on this PC or another: a
// run does not start while a writer holds a ledger's lock, no writer can take one while
// a set is copied or put in place, and a restore left behind by a killed run is
// finished by the next program only while no writer saves.

#include <gtest/gtest.h>

#include <algorithm>

#include "HookEnv.h"
#include "MaintenanceFixture.h"
#include "common/FolderSwitch.h"
#include "common/KanriFiles.h"
#include "maintenance/Backup.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"
#include "support/Planted.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// The counter records every writer of a ledger locks, in KANRI.
const int32_t kCounters[] = {kanri::kGoodsCounter, kanri::kCustomerCounter, kanri::kRequesterCounter,
                             kanri::kFarmCounter, kanri::kWaybillCounter};

uint64_t OffsetOf(int32_t record) { return static_cast<uint64_t>(record - 1) * 256; }

// The files of a folder, name to bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

TEST(BesideWriters, ABackupOrRestoreDoesNotStartWhileAWriterHoldsALedgersLock) {
  for (int32_t counter : kCounters) {
    for (bool restore : {false, true}) {
      SCOPED_TRACE("counter record " + std::to_string(counter) + (restore ? ", restore" : ", backup"));
      DataFolder f;
      ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
      TempDir backup;
      Yes op;
      NoProgress bar;
      ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
      WriteFileBytes(f.dir / "TOKUI.KRT", std::string(512, 'n'));
      const auto data = FilesOf(f.dir.Path()), set = FilesOf(backup.Path());
      // Another program in the middle of a save.
      LockHolder writer(f.dir / "KANRI.KRT", OffsetOf(counter), 256);
      ASSERT_TRUE(writer.Locked());
      const Outcome out = restore ? RestoreDataFolder(f.s, op, backup.Path(), bar)
                                  : BackUpDataFolder(f.s, op, backup.Path(), bar);
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.message.text, restore ? msg::kRestoreFailed : msg::kBackupFailed);
      EXPECT_EQ(FilesOf(f.dir.Path()), data);
      EXPECT_EQ(FilesOf(backup.Path()), set);
    }
  }
}

TEST(BesideWriters, NoWriterTakesALedgersLockWhileASetIsCopiedOrPutInPlace) {
  const struct {
    const char* what;
    bool restore;
    const char* folderEnd;
    const char* name;
  } moments[] = {
      {"backup, copying", false, ".KRTBACKUP-new/", "DHEAD.BAK"},
      {"restore, copying into the staging folder", true, ".KRTRESTORE-new/", "DHEAD.KRT"},
      {"restore, putting the set in place", true, "/", "DHEAD.KRT"},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.what);
    std::string kanri;
    std::vector<int32_t> taken;
    bool asked = false;
    HookEnv env(m.folderEnd, m.name, [&] {
      asked = true;
      for (int32_t counter : kCounters) {
        LockHolder writer(kanri, OffsetOf(counter), 256);
        if (writer.Locked()) taken.push_back(counter);
      }
    });
    DataFolder f(env);
    kanri = f.dir / "KANRI.KRT";
    ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
    TempDir backup;
    Yes op;
    NoProgress bar;
    if (m.restore) {
      DataFolder plain;
      ASSERT_NO_FATAL_FAILURE(MakeSetFiles(plain));
      ASSERT_TRUE(BackUpDataFolder(plain.s, op, backup.Path(), bar).ok);
    }
    const Outcome out = m.restore ? RestoreDataFolder(f.s, op, backup.Path(), bar)
                                  : BackUpDataFolder(f.s, op, backup.Path(), bar);
    EXPECT_TRUE(out.ok) << out.message.text;
    EXPECT_TRUE(asked);
    EXPECT_EQ(taken, std::vector<int32_t>{}) << "a writer could save during the run";
    // Free again at the end.
    for (int32_t counter : kCounters) {
      LockHolder writer(kanri, OffsetOf(counter), 256);
      EXPECT_TRUE(writer.Locked()) << counter;
    }
  }
}

// A restore whose set was committed but not wholly put in place (a full disk): the
// next program finishes it only while no writer saves, and says what keeps it.
TEST(BesideWriters, ARestoreLeftBehindIsFinishedByTheNextProgramOnlyWhileNoWriterSaves) {
  DataFolder f;
  ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
  TempDir backup;
  Yes op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  WriteFileBytes(f.dir / "TOKUI.KRT", std::string(512, 'n'));
  CloseAllSlots(f.s);
  // A disk that fills part way through putting the set in place.
  bool pending = false;
  for (int allowed = 0; allowed < 400 && !pending; allowed += 3) {
    FaultEnv env;
    Session s(f.dir.Path(), env);
    SetDataFolderPaths(s, f.dir.Path());
    env.FailWritesAfter(allowed);
    const Outcome out = RestoreDataFolder(s, op, backup.Path(), bar);
    CloseAllSlots(s);
    pending = out.message.text == msg::kRestorePending;
  }
  ASSERT_TRUE(pending) << "no point left the set committed";
  {
    LockHolder writer(f.dir / "KANRI.KRT", OffsetOf(kanri::kWaybillCounter), 256);
    ASSERT_TRUE(writer.Locked());
    Session next(f.dir.Path());
    SetDataFolderPaths(next, f.dir.Path());
    RefusalLog log;
    EXPECT_FALSE(OpenKanriFiles(next));
    EXPECT_FALSE(log.told.empty());
    CloseAllSlots(next);
  }
  Session next(f.dir.Path());
  SetDataFolderPaths(next, f.dir.Path());
  EXPECT_TRUE(OpenKanriFiles(next));
  CloseAllSlots(next);
  EXPECT_EQ(ReadFileBytes(f.dir / "TOKUI.KRT"), std::string(512, 't'));
  EXPECT_FALSE(fs::exists(f.dir / ".KRTRESTORE-ready"));
}

// Each copy of a backup set is on the disk before the set is committed: a power cut
// after the commit must find every file of the set whole.
TEST(BackupOrder, EveryCopyIsSyncedBeforeTheSetIsCommitted) {
  OrderEnv env;
  DataFolder f(env);
  ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
  TempDir backup;
  Yes op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  const std::string staging = backup.Path() + "/.KRTBACKUP-new/", ready = backup.Path() + "/.KRTBACKUP-ready";
  const auto commit = std::find(env.events.begin(), env.events.end(), "rename " + staging.substr(0, staging.size() - 1) +
                                                                          " " + ready);
  ASSERT_NE(commit, env.events.end()) << "no commit seen";
  int copies = 0;
  for (auto e = env.events.begin(); e != commit; ++e) {
    // The marks of removals hold no bytes: the staging folder's own sync keeps their names.
    // The marks of removals hold no bytes: the staging folder's own sync keeps their names.
    if (e->rfind("open " + staging, 0) != 0 || e->ends_with("/LOCK") || e->ends_with(".none")) continue;
    ++copies;
    const std::string path = e->substr(5);
    EXPECT_NE(std::find(e, commit, "sync " + path), commit) << path << " not synced before the commit";
  }
  EXPECT_GT(copies, 40);
}

// The mark of a ledger whose keys an import or a rebuild left half made travels with the
// set: restored, every program still refuses to write the ledger until its keys are
// rebuilt; a set without it clears a stale one.
TEST(BackupOrder, TheMarkOfKeysBeingRebuiltTravelsWithTheSet) {
  DataFolder f;
  ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
  TempDir marked, clean;
  Yes op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, clean.Path(), bar).ok);
  ASSERT_TRUE(PlaceKeysMark(f.s, kCustomerFamily));
  ASSERT_TRUE(BackUpDataFolder(f.s, op, marked.Path(), bar).ok);
  EXPECT_TRUE(fs::exists(marked / ".KRTKEYS-TOKUI.BAK"));
  EXPECT_FALSE(fs::exists(marked / ".KRTKEYS-DHEAD.BAK"));
  // A set without it clears the folder's mark.
  ASSERT_TRUE(RestoreDataFolder(f.s, op, clean.Path(), bar).ok);
  EXPECT_FALSE(fs::exists(f.dir / ".KRTKEYS-TOKUI"));
  // The marked set brings it back, and the customers' write set stays shut.
  ASSERT_TRUE(RestoreDataFolder(f.s, op, marked.Path(), bar).ok);
  EXPECT_TRUE(fs::exists(f.dir / ".KRTKEYS-TOKUI"));
  Session next(f.dir.Path());
  SetDataFolderPaths(next, f.dir.Path());
  RefusalLog log;
  EXPECT_FALSE(OpenCustomerFileSet2(next));
  CloseAllSlots(next);
}

}  // namespace
}  // namespace krt::test
