// Backup and restore of the data folder and of the layout file: a round trip gives
// every file back byte for byte with its times and read-only state, data of the older
// layout is converted without losing a list however far the conversion got, and
// nothing is copied while another program has a file open or when a copy stops half
// way.

#include <gtest/gtest.h>

#include <random>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "MaintenanceFixture.h"
#include "maintenance/Backup.h"
#include "maintenance/FileCopy.h"
#include "maintenance/KeyRebuild.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// Every data file of the folder by name.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() != ".INI")
      all[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return all;
}

// The names whose bytes differ between two folders' files (or that only one has).
std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> d;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) d.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) d.push_back(name);
  return d;
}

// A farm-edition folder with every ledger and its tables.
void Fill(DataFolder& f) {
  f.s.Edition = 1;
  LedgerMaker m(3);
  m.Goods(f, 40, 4);
  m.Customers(f, 50, 4);
  m.Requesters(f, 30, 4);
  m.Farms(f, 20, 3);
  m.Waybills(f, 60, 0);
  NoProgress quiet;
  for (int k = 0; k < kDataKinds; ++k) ASSERT_EQ(RebuildSearchKeys(f.s, static_cast<DataKind>(k), quiet), RebuildStatus::kDone);
  RequesterRecord1 list;
  list.Set(RequesterRecord1::customerList[0], 7);
  f.PutLedger(slot::kRequester1, 3, list);
  FarmRecord1 goods;
  goods.Set(FarmRecord1::goodsList[0], 2);
  f.PutLedger(slot::kFarm1, 1, goods);
  CloseSlot(f.s, slot::kKanri);
}

// An operator who answers Yes to every question.
struct Agreeing : Operator {
  std::vector<std::string> shown;
  MsgAnswer Ask(const OperatorMessage& m) override {
    shown.push_back(m.text);
    return m.buttons == MsgButtons::kOk ? MsgAnswer::kOk : MsgAnswer::kYes;
  }
};

struct Bar : RunProgress {
  int maximum = -1, last = 0;
  void SetRange(int, int hi) override { maximum = hi; }
  void SetValue(int v) override { last = v; }
};

TEST(DataBackup, RoundTripGivesBackEveryFileWithItsTimesAndReadOnlyState) {
  DataFolder f;
  Fill(f);
  TempDir backup;
  const auto before = Files(f.dir.Path());
  // Set after the reads above, which move the last-access time.
  ::chmod((f.dir / "GOODS.KRT").c_str(), 0444);
  struct timespec old[2] = {{1600000000, 123456789}, {1600000100, 987654321}};
  ::utimensat(AT_FDCWD, (f.dir / "TOKUI.KRT").c_str(), old, 0);
  Agreeing op;
  Bar bar;
  Outcome out = BackUpDataFolder(f.s, op, "  " + backup.Path() + "  ", bar);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.message.text, msg::kBackupDone);
  EXPECT_EQ(bar.maximum, BackupPositions());
  EXPECT_EQ(bar.last, BackupPositions());
  EXPECT_EQ(BackupPositions(), 79 + 5 + 5);  // the files, the journals, the keys marks
  struct stat st;
  ASSERT_EQ(::stat((backup / "TOKUI.BAK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000100);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(st.st_atim.tv_sec, 1600000000);
  ASSERT_EQ(::stat((backup / "GOODS.BAK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // Reads move the last-access times: last. The rebuild left an empty journal per ledger.
  EXPECT_EQ(Files(backup.Path()).size(), 79u + 5u);

  // The data changes, then the set comes back.
  ::chmod((f.dir / "GOODS.KRT").c_str(), 0644);
  WriteFileBytes(f.dir / "TOKUI.KRT", "changed");
  fs::remove(f.dir / "DHEADS3S.KRT");
  op.shown.clear();
  out = RestoreDataFolder(f.s, op, backup.Path(), bar);
  EXPECT_TRUE(out.ok) << out.message.text;
  EXPECT_EQ(out.message.text, msg::kRestoreDone);
  EXPECT_EQ(op.shown, (std::vector<std::string>{msg::kRestoreQuestion}));
  EXPECT_EQ(Differences(Files(f.dir.Path()), before), std::vector<std::string>{});
  ASSERT_EQ(::stat((f.dir / "TOKUI.KRT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000100);
  // No temporary copy is left behind.
  for (const auto& e : fs::directory_iterator(f.dir.Path()))
    EXPECT_EQ(e.path().filename().string().rfind(".copy-", 0), std::string::npos) << e.path();
}

TEST(DataBackup, AJournalTravelsWithItsLedgerAndNoneIsLeftOfReplacedFiles) {
  DataFolder f;
  Fill(f);
  WriteFileBytes(f.dir / "TOKUIJ.KRT", "journal of the customers");
  fs::remove(f.dir / "DHEADJ.KRT");
  TempDir backup;
  Agreeing op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  EXPECT_EQ(ReadFileBytes(backup / "TOKUIJ.BAK"), "journal of the customers");
  EXPECT_FALSE(fs::exists(backup / "DHEADJ.BAK"));
  // A journal left in the folder of files the set replaces goes; one in the set comes.
  WriteFileBytes(f.dir / "DHEADJ.KRT", "journal of other waybills");
  fs::remove(f.dir / "TOKUIJ.KRT");
  ASSERT_TRUE(RestoreDataFolder(f.s, op, backup.Path(), bar).ok);
  EXPECT_FALSE(fs::exists(f.dir / "DHEADJ.KRT"));
  EXPECT_EQ(f.File("TOKUIJ"), "journal of the customers");
}

// The restore copies the set's bytes into the data files: each stays the same file
// (a program that opens it later, or keeps a file of a release, finds the restored
// bytes in it), and no staging folder or temporary copy is left in the data folder.
TEST(DataBackup, ARestoreWritesIntoTheDataFilesThemselves) {
  DataFolder f;
  Fill(f);
  TempDir backup;
  Agreeing op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  WriteFileBytes(f.dir / "TOKUI.KRT", "changed");
  WriteFileBytes(f.dir / ".copy-Ab12Cd", "a copy a killed run of an older build left");
  std::map<std::string, ino_t> inodes;
  for (const auto& [name, bytes] : Files(f.dir.Path())) {
    struct stat st;
    ASSERT_EQ(::stat((f.dir / name).c_str(), &st), 0);
    inodes[name] = st.st_ino;
  }
  ASSERT_TRUE(RestoreDataFolder(f.s, op, backup.Path(), bar).ok);
  EXPECT_EQ(ReadFileBytes(f.dir / "TOKUI.KRT"), ReadFileBytes(backup / "TOKUI.BAK"));
  for (const auto& [name, inode] : inodes) {
    struct stat st;
    if (name.rfind(".copy-", 0) == 0) {
      EXPECT_NE(::stat((f.dir / name).c_str(), &st), 0) << name << " is left";
      continue;
    }
    ASSERT_EQ(::stat((f.dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_ino, inode) << name << " was replaced by another file";
  }
  for (const auto& e : fs::directory_iterator(f.dir.Path()))
    EXPECT_FALSE(e.is_directory() && e.path().filename().string()[0] == '.') << e.path();
}

TEST(DataBackup, TheStandardEditionLeavesTheFarmFilesOut) {
  DataFolder f;
  Fill(f);
  f.s.Edition = 0;
  TempDir backup;
  Agreeing op;
  NoProgress bar;
  EXPECT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  const auto set = Files(backup.Path());
  EXPECT_EQ(set.size(), 62u + 4u);  // and the journals but the farms'
  EXPECT_FALSE(set.count("PLACE.BAK"));
  // A restore needs no farm file and leaves the folder's own alone.
  WriteFileBytes(f.dir / "PLACE.KRT", "farm data of this folder");
  EXPECT_TRUE(RestoreDataFolder(f.s, op, backup.Path(), bar).ok);
  EXPECT_EQ(f.File("PLACE"), "farm data of this folder");
}

TEST(DataBackup, QuestionsAndRefusalsBeforeAnythingIsCopied) {
  DataFolder f;
  Fill(f);
  struct Case {
    const char* name;
    std::vector<std::string> present;  // names in the backup folder beforehand
    bool folderMissing;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"no folder", {}, true, {msg::kBackupFolder}},
      {"an older set", {"GOODS.BAK"}, false, {msg::kOverwriteQuestion}},
      {"only the optional list", {"IRAINUSHI1.BAK"}, false, {msg::kBackupQuestion}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir backup;
    for (const std::string& n : c.present) WriteFileBytes(backup / n, "old");
    ScriptedOperator op;
    op.Script(MsgAnswer::kNo);
    NoProgress bar;
    Outcome out = BackUpDataFolder(f.s, op, c.folderMissing ? backup / "missing" : backup.Path(), bar);
    EXPECT_FALSE(out.ok);
    std::vector<std::string> shown = op.Texts();
    if (out.HasMessage()) shown.push_back(out.message.text);
    EXPECT_EQ(shown, c.shown);
    for (const std::string& n : c.present) EXPECT_EQ(ReadFileBytes(backup / n), "old");
    EXPECT_EQ(Files(backup.Path()).size(), c.present.size());
  }
}

TEST(DataBackup, ARelativeDataFolderIsRefusedAndNothingLandsInTheWorkingFolder) {
  DataFolder f;
  Fill(f);
  TempDir backup, cwd;
  Agreeing op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  WriteFileBytes(f.dir / kCommonIni, "[FILE]\r\nFOLDER=Data\r\n");
  const fs::path started = fs::current_path();
  fs::current_path(cwd.Path());
  Outcome restored = RestoreDataFolder(f.s, op, backup.Path(), bar);
  Outcome backedUp = BackUpDataFolder(f.s, op, backup.Path(), bar);
  fs::current_path(started);
  for (const Outcome& out : {restored, backedUp}) {
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message.text, msg::kRegisterFirst);
  }
  EXPECT_TRUE(fs::is_empty(cwd.Path())) << "a restore wrote the set where the program was started";
}

TEST(DataBackup, NothingIsCopiedWhileAnotherProgramHasAFileOpen) {
  DataFolder f;
  Fill(f);
  TempDir backup;
  Agreeing op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  WriteFileBytes(f.dir / "TOKUI.KRT", "newer");
  const auto before = Files(f.dir.Path());
  const auto set = Files(backup.Path());
  {
    LockHolder other(f.dir / "DHEADS2.KRT", kInUseSentinelOffset, kInUseSentinelLength);
    Outcome out = RestoreDataFolder(f.s, op, backup.Path(), bar);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message.text, msg::kRestoreFailed);
    EXPECT_EQ(Differences(Files(f.dir.Path()), before), std::vector<std::string>{});
    out = BackUpDataFolder(f.s, op, backup.Path(), bar);
    EXPECT_EQ(out.message.text, msg::kBackupFailed);
    EXPECT_EQ(Differences(Files(backup.Path()), set), std::vector<std::string>{});
  }
  EXPECT_TRUE(RestoreDataFolder(f.s, op, backup.Path(), bar).ok);
}

TEST(DataBackup, ARestoreNeedsEveryRequiredFileOfTheSet) {
  DataFolder f;
  Fill(f);
  TempDir backup;
  Agreeing op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  fs::remove(backup / "IRAINUSHI1.BAK");  // optional: still complete
  fs::remove(backup / "DHEADS4M.BAK");
  fs::create_directory(backup / "DHEADS4M.BAK");  // a folder is no backup file
  const auto before = Files(f.dir.Path());
  op.shown.clear();
  Outcome out = RestoreDataFolder(f.s, op, backup.Path(), bar);
  EXPECT_EQ(out.message.text, msg::kRestoreDataBad);
  EXPECT_TRUE(op.shown.empty());
  EXPECT_EQ(Differences(Files(f.dir.Path()), before), std::vector<std::string>{});
}

TEST(FileCopy, ACopyThatStopsHalfWayLeavesTheOldTargetAndNoHalfFile) {
  TempDir dir;
  WriteFileBytes(dir / "source", std::string(3 << 20, 'x'));
  WriteFileBytes(dir / "target", "the old file");
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child may write no file beyond 1 MB: the copy fails in the middle.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(CopyFileKeepTimes(dir / "source", dir / "target") ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy reported success";
  EXPECT_EQ(ReadFileBytes(dir / "target"), "the old file");
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++names;
  EXPECT_EQ(names, 2u);
}

TEST(FileCopy, RefusesWhatIsNoRegularFileOrIsReadOnly) {
  TempDir dir;
  WriteFileBytes(dir / "source", "data");
  fs::create_directory(dir / "folder");
  WriteFileBytes(dir / "readonly", "kept");
  ::chmod((dir / "readonly").c_str(), 0444);
  EXPECT_FALSE(CopyFileKeepTimes(dir / "folder", dir / "t1"));
  EXPECT_FALSE(CopyFileKeepTimes(dir / "source", dir / "folder"));
  EXPECT_FALSE(CopyFileKeepTimes(dir / "source", dir / "readonly"));
  EXPECT_FALSE(CopyFileKeepTimes("", dir / "t2"));
  EXPECT_EQ(ReadFileBytes(dir / "readonly"), "kept");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(CopyFileKeepTimes(dir / "source", dir / "t3"));
  EXPECT_EQ(ReadFileBytes(dir / "t3"), "data");
  // A link in the target's place is refused as it stands, never written through.
  fs::create_symlink(dir / "readonly", dir / "link");
  ::chmod((dir / "readonly").c_str(), 0644);
  EXPECT_FALSE(CopyFileKeepTimes(dir / "source", dir / "link"));
  EXPECT_EQ(ReadFileBytes(dir / "readonly"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

// An older data folder: requester customer lists inside the requester records.
void MakeVersion2(DataFolder& f, int requesters) {
  for (int r = 1; r <= requesters; ++r) {
    RequesterRecord rec;
    rec.Set(RequesterRecord::name, "依頼主" + std::to_string(r));
    for (std::size_t j = 0; j < 20; ++j)
      rec.Set(RequesterRecord::oldCustomerList[j], (j * 7 + static_cast<std::size_t>(r)) % 5 == 0 ? 0 : r * 100 + static_cast<int32_t>(j));
    f.PutLedger(slot::kRequester, r, rec);
  }
  // A list file of another folder: its records are replaced, those beyond the ledger kept.
  RequesterRecord1 stray;
  stray.Set(RequesterRecord1::customerList[150], 99);
  for (int r = 1; r <= requesters + 2; ++r) f.PutLedger(slot::kRequester1, r, stray);
  f.SetCounter(kanri::kRequesterCounter, 0, requesters);
  KanriMgmtRecord v = f.Record(kanri::kDataVersion);
  v.Set(KanriMgmtRecord::f[0], uint8_t{2});
  ASSERT_EQ(PutSlotRecord(f.s, slot::kKanri, kanri::kDataVersion, v.Bytes()), kErrNone);
}

std::vector<int32_t> OldList(DataFolder& f, int r) {
  RequesterRecord rec;
  int err = 0;
  OpenSlot(f.s, slot::kRequester, err);
  ReadSlotRecord(f.s, slot::kRequester, r, rec);
  CloseSlot(f.s, slot::kRequester);
  std::vector<int32_t> l;
  for (std::size_t j = 0; j < 20; ++j) l.push_back(rec.Get(RequesterRecord::oldCustomerList[j]));
  return l;
}

std::vector<int32_t> NewList(DataFolder& f, int r, std::size_t places = 200) {
  RequesterRecord1 rec;
  int err = 0;
  OpenSlot(f.s, slot::kRequester1, err);
  ReadSlotRecord(f.s, slot::kRequester1, r, rec);
  CloseSlot(f.s, slot::kRequester1);
  std::vector<int32_t> l;
  for (std::size_t j = 0; j < places; ++j) l.push_back(rec.Get(RequesterRecord1::customerList[j]));
  return l;
}

TEST(DataVersion, AnOlderFolderHasItsListsMovedAndIsRaisedToTheCurrentVersion) {
  DataFolder f;
  MakeVersion2(f, 30);
  std::vector<std::vector<int32_t>> lists;
  for (int r = 1; r <= 30; ++r) lists.push_back(OldList(f, r));
  CloseSlot(f.s, slot::kKanri);
  ASSERT_TRUE(ConvertDataVersion(f.s));
  for (int r = 1; r <= 30; ++r) {
    std::vector<int32_t> expected = lists[static_cast<std::size_t>(r - 1)];
    expected.resize(200, 0);
    EXPECT_EQ(NewList(f, r), expected) << r;
    EXPECT_EQ(OldList(f, r), std::vector<int32_t>(20, 0)) << r;
  }
  EXPECT_EQ(NewList(f, 32)[150], 99);  // beyond the ledger: untouched
  int err = 0;
  OpenSlot(f.s, slot::kKanri, err);
  EXPECT_EQ(f.Record(kanri::kDataVersion).Get(KanriMgmtRecord::f[0]), 3);
  CloseSlot(f.s, slot::kKanri);
  // A second run converts nothing.
  ASSERT_TRUE(ConvertDataVersion(f.s));
  EXPECT_EQ(NewList(f, 1)[1], lists[0][1]);
}

TEST(DataVersion, AConversionStoppedAtAnyWriteLosesNoList) {
  for (int writes = 0; writes <= 12; ++writes) {
    SCOPED_TRACE(writes);
    FaultEnv env;
    DataFolder f(env);
    MakeVersion2(f, 5);
    std::vector<std::vector<int32_t>> lists;
    for (int r = 1; r <= 5; ++r) lists.push_back(OldList(f, r));
    CloseSlot(f.s, slot::kKanri);
    env.FailWritesAfter(writes);
    ConvertDataVersion(f.s);
    env.FailWritesAfter(-1);
    for (int r = 1; r <= 5; ++r) {
      const std::vector<int32_t>& want = lists[static_cast<std::size_t>(r - 1)];
      EXPECT_TRUE(OldList(f, r) == want || NewList(f, r, 20) == want) << "requester " << r;
    }
  }
}

TEST(LayoutBackup, RoundTripAndTheQuestionBeforeAnOverwrite) {
  DataFolder f;
  CloseSlot(f.s, slot::kKanri);
  const std::string layout = f.s.Paths[slot::kKanri2];
  const std::string filled(40 * 256 + 100, '\x05');
  WriteFileBytes(layout, filled);
  TempDir backup;
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  NoProgress bar;
  Outcome out = BackUpLayout(f.s, op, backup.Path(), bar);
  EXPECT_EQ(out.message.text, msg::kLayoutBackupDone);
  EXPECT_EQ(ReadFileBytes(backup / "KANRI2.BAK"), filled);
  // Present: asked first; No keeps the old backup.
  WriteFileBytes(layout, "newer layout");
  op.Clear();
  op.Script(MsgAnswer::kNo);
  out = BackUpLayout(f.s, op, backup.Path(), bar);
  EXPECT_FALSE(out.HasMessage());
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kOverwriteQuestion}));
  EXPECT_EQ(ReadFileBytes(backup / "KANRI2.BAK"), filled);
  op.Script(MsgAnswer::kYes);
  out = RestoreLayout(f.s, op, backup.Path(), bar);
  EXPECT_EQ(out.message.text, msg::kLayoutRestoreDone);
  EXPECT_EQ(ReadFileBytes(layout), filled);
  // A folder named like the backup is no backup.
  TempDir other;
  fs::create_directory(other / "KANRI2.BAK");
  EXPECT_EQ(RestoreLayout(f.s, op, other.Path(), bar).message.text, msg::kLayoutRestoreDataBad);
  EXPECT_EQ(RestoreLayout(f.s, op, "", bar).message.text, msg::kLayoutRestoreFolder);
}

// Both copies carry the source's last-write and last-access times.
TEST(LayoutBackup, TheCopiesKeepTheSourcesTimes) {
  DataFolder f;
  CloseSlot(f.s, slot::kKanri);
  const std::string layout = f.s.Paths[slot::kKanri2];
  WriteFileBytes(layout, std::string(40 * 256 + 100, '\x05'));
  const struct timespec old[2] = {{1600000000, 123456789}, {1600000100, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, layout.c_str(), old, 0), 0);
  TempDir backup;
  ScriptedOperator op;
  NoProgress bar;
  op.Script(MsgAnswer::kYes);
  ASSERT_EQ(BackUpLayout(f.s, op, backup.Path(), bar).message.text, msg::kLayoutBackupDone);
  auto expectTimes = [&](const std::string& path) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, old[0].tv_sec) << path;
    EXPECT_EQ(st.st_atim.tv_nsec, old[0].tv_nsec) << path;
    EXPECT_EQ(st.st_mtim.tv_sec, old[1].tv_sec) << path;
    EXPECT_EQ(st.st_mtim.tv_nsec, old[1].tv_nsec) << path;
  };
  expectTimes(backup / "KANRI2.BAK");
  WriteFileBytes(layout, "changed since");
  op.Script(MsgAnswer::kYes);
  ASSERT_EQ(RestoreLayout(f.s, op, backup.Path(), bar).message.text, msg::kLayoutRestoreDone);
  expectTimes(layout);
}

// A file that cannot be a per-PC file is refused before anything is copied, and the
// layout stays as it was.
TEST(LayoutBackup, ARestoreRefusesWhatIsNoLayoutFile) {
  DataFolder f;
  CloseSlot(f.s, slot::kKanri);
  const std::string layout = f.s.Paths[slot::kKanri2];
  const std::string kept(40 * 256 + 100, '\x07');
  std::mt19937 random(7);
  std::string noise(300, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string gap(40 * 256 + 100, '\x07');
  std::fill(gap.begin() + 256, gap.begin() + 512, '\0');  // record 2, a printer, blank
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"300 random bytes", noise},
               {"empty", ""},
               {"short of the first start's records", std::string(4096, '\x07')},
               {"a first-start record blank", gap},
               {"too long", std::string(257 * 256, '\x07')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(layout, kept);
    TempDir backup;
    WriteFileBytes(backup / "KANRI2.BAK", c.bytes);
    ScriptedOperator op;
    NoProgress bar;
    op.Script(MsgAnswer::kYes);
    EXPECT_EQ(RestoreLayout(f.s, op, backup.Path(), bar).message.text, msg::kLayoutRestoreFailed);
    EXPECT_EQ(ReadFileBytes(layout), kept);
  }
}

}  // namespace
}  // namespace krt::test
