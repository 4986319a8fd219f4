// The folders a backup or a restore puts its set in place through, in a folder that
// other users write: a link (to a folder or a file outside), a pipe or another user's
// folder under any switch folder's name, and a name swapped while the set is copied,
// are refused with their name; nothing outside the folder changes (names, bytes, modes,
// times), and a program that cannot finish a restore left behind says what is in the
// way.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "HookEnv.h"
#include "MaintenanceFixture.h"
#include "common/FolderSwitch.h"
#include "maintenance/Backup.h"
#include "support/Planted.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// Everything below a folder: each name with its kind, bytes, mode and times.
using TreeState = std::map<std::string, FileState>;
TreeState StateOfTree(const std::string& folder) {
  TreeState t;
  struct stat self;
  if (::lstat(folder.c_str(), &self) == 0) {
    t["."].mode = self.st_mode;
    t["."].mtime = self.st_mtim;
    t["."].ctime = self.st_ctim;
  }
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    FileState st;
    struct stat s;
    if (::lstat(e.path().c_str(), &s) != 0) continue;
    st.mode = s.st_mode;
    st.size = S_ISREG(s.st_mode) ? s.st_size : 0;
    st.mtime = s.st_mtim;
    st.ctime = s.st_ctim;
    if (S_ISREG(s.st_mode)) st.bytes = ReadFileBytes(e.path().string());
    t[fs::relative(e.path(), folder).string()] = st;
  }
  return t;
}

// A folder of another user's: private files with old times and a subfolder.
void MakeOutside(const std::string& folder) {
  ::chmod(folder.c_str(), 0700);
  WriteFileBytes(folder + "/private", "private to another user\n");
  ::chmod((folder + "/private").c_str(), 0600);
  fs::create_directory(folder + "/sub");
  WriteFileBytes(folder + "/sub/.bashrc", "echo mine\n");
  const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
  ::utimensat(AT_FDCWD, (folder + "/private").c_str(), old, 0);
  ::utimensat(AT_FDCWD, (folder + "/sub/.bashrc").c_str(), old, 0);
}

enum class SwitchPlant { kLinkToFolder, kLinkToFile, kPipe, kOthersFolder };

const char* Name(SwitchPlant p) {
  switch (p) {
    case SwitchPlant::kLinkToFolder: return "link to a folder outside";
    case SwitchPlant::kLinkToFile: return "link to a file outside";
    case SwitchPlant::kPipe: return "pipe";
    case SwitchPlant::kOthersFolder: return "another user's folder";
  }
  return "?";
}

const char* Word(SwitchPlant p) {
  switch (p) {
    case SwitchPlant::kLinkToFolder:
    case SwitchPlant::kLinkToFile: return "シンボリックリンク";
    case SwitchPlant::kPipe: return "名前付きパイプ";
    case SwitchPlant::kOthersFolder: return "他の利用者";
  }
  return "?";
}

// Another user's folder needs the right to give a folder away: made only as root.
std::vector<SwitchPlant> Plants() {
  std::vector<SwitchPlant> all{SwitchPlant::kLinkToFolder, SwitchPlant::kLinkToFile, SwitchPlant::kPipe};
  if (::geteuid() == 0) all.push_back(SwitchPlant::kOthersFolder);
  return all;
}

void PlantSwitch(SwitchPlant p, const std::string& at, const std::string& outside) {
  switch (p) {
    case SwitchPlant::kLinkToFolder: ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0); break;
    case SwitchPlant::kLinkToFile: ASSERT_EQ(::symlink((outside + "/private").c_str(), at.c_str()), 0); break;
    case SwitchPlant::kPipe: ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); break;
    case SwitchPlant::kOthersFolder:
      ASSERT_EQ(::mkdir(at.c_str(), 0777), 0);
      WriteFileBytes(at + "/KANRI.KRT", "theirs");
      ASSERT_EQ(::chown((at + "/KANRI.KRT").c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
      break;
  }
}

struct Row {
  const char* name;  // the switch folder
  bool inData;       // in the data folder (else in the backup folder)
  bool stopsRestore, stopsBackup;
};

TEST(SwitchFolderPlants, APlantedSwitchFolderIsRefusedWithItsNameAndNothingOutsideChanges) {
  const Row rows[] = {
      {".KRTRESTORE-ready", true, true, true}, {".KRTRESTORE-done", true, true, false},
      {".KRTRESTORE-new", true, true, false},  {".KRTBACKUP-ready", false, true, true},
      {".KRTBACKUP-done", false, false, true}, {".KRTBACKUP-new", false, false, true},
  };
  for (const Row& row : rows) {
    for (SwitchPlant plant : Plants()) {
      SCOPED_TRACE(std::string(row.name) + ", " + Name(plant));
      DataFolder f;
      ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
      TempDir backup, outside;
      Yes op;
      NoProgress bar;
      ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
      MakeOutside(outside.Path());
      const TreeState before = StateOfTree(outside.Path());
      const std::string at = (row.inData ? f.dir.Path() : backup.Path()) + "/" + row.name;
      ASSERT_NO_FATAL_FAILURE(PlantSwitch(plant, at, outside.Path()));
      const std::string theirs = StateOf(at + "/KANRI.KRT").bytes;
      {
        RefusalLog log;
        TimeLimit limit(90);
        if (row.inData) {
          // Every program's start finishes a restore left behind first.
          Session start(f.dir.Path(), FileEnv::Posix());
          SetDataFolderPaths(start, f.dir.Path());
          EXPECT_EQ(OpenKanriFiles(start), !std::string(row.name).ends_with("-ready"));
          CloseAllSlots(start);
        }
        const Outcome restored = RestoreDataFolder(f.s, op, backup.Path(), bar);
        const Outcome backedUp = BackUpDataFolder(f.s, op, backup.Path(), bar);
        EXPECT_EQ(restored.ok, !row.stopsRestore) << restored.message.text;
        EXPECT_EQ(backedUp.ok, !row.stopsBackup) << backedUp.message.text;
        bool told = false;
        for (const auto& [path, text] : log.told)
          told = told || (path == at && text.find(at) != std::string::npos && text.find(Word(plant)) != std::string::npos);
        EXPECT_TRUE(told) << (log.told.empty() ? "nothing told" : log.told[0].second);
      }
      EXPECT_TRUE(StateOfTree(outside.Path()) == before) << "something outside changed";
      // Nothing in a refused folder is touched.
      if (plant == SwitchPlant::kOthersFolder) {
        EXPECT_EQ(StateOf(at + "/KANRI.KRT").bytes, theirs);
      } else {
        struct stat st;
        EXPECT_EQ(::lstat(at.c_str(), &st), 0) << "the planted name went";
      }

      // Once the name is cleared, as the message says, both work again.
      fs::remove_all(at);
      RefusalLog log;
      EXPECT_TRUE(RestoreDataFolder(f.s, op, backup.Path(), bar).ok);
      EXPECT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
      EXPECT_TRUE(log.told.empty()) << log.told[0].second;
    }
  }
}

TEST(SwitchFolderPlants, ANameSwappedForALinkWhileARestoreCopiesReachesNothingOutside) {
  for (bool toFolder : {true, false}) {
    SCOPED_TRACE(toFolder ? "link to a folder outside" : "link to a file outside");
    TempDir backup, outside;
    MakeOutside(outside.Path());
    std::string data;
    // The set holds a set-id mode the restore must never give anything.
    {
      DataFolder f;
      ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
      Yes op;
      NoProgress bar;
      ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
      ::chmod((backup / "TOKUI.BAK").c_str(), 06777);
    }
    const TreeState before = StateOfTree(outside.Path());
    const std::string target = toFolder ? outside.Path() : outside.Path() + "/private";
    DataFolder* folder = nullptr;
    HookEnv env("/", "TOKUI.KRT", [&] {
      const std::string at = folder->dir.Path() + "/TOKUI.KRT";
      fs::rename(at, folder->dir.Path() + "/TOKUI.moved");
      ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
    });
    DataFolder f(env);
    folder = &f;
    ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
    Yes op;
    NoProgress bar;
    RefusalLog log;
    TimeLimit limit(90);
    RestoreDataFolder(f.s, op, backup.Path(), bar);
    EXPECT_TRUE(env.Swapped());
    EXPECT_TRUE(StateOfTree(outside.Path()) == before) << "something outside changed";
    // The file written is the one opened, and it took no set-id bit.
    struct stat st;
    ASSERT_EQ(::lstat((f.dir / "TOKUI.moved").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_EQ(ReadFileBytes(f.dir / "TOKUI.moved"), ReadFileBytes(backup / "TOKUI.BAK"));
  }
}

TEST(SwitchFolderPlants, AStagingFolderSwappedForALinkDuringABackupIsNeverMadeTheSet) {
  TempDir backup, outside;
  MakeOutside(outside.Path());
  const TreeState before = StateOfTree(outside.Path());
  const std::string staging = backup.Path() + "/.KRTBACKUP-new";
  HookEnv env(".KRTBACKUP-new/", "TOKUI.BAK", [&] {
    fs::rename(staging, backup.Path() + "/.moved");
    ASSERT_EQ(::symlink(outside.Path().c_str(), staging.c_str()), 0);
  });
  DataFolder f(env);
  ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
  Yes op;
  NoProgress bar;
  RefusalLog log;
  TimeLimit limit(90);
  const Outcome out = BackUpDataFolder(f.s, op, backup.Path(), bar);
  EXPECT_TRUE(env.Swapped());
  EXPECT_FALSE(out.ok) << out.message.text;
  EXPECT_TRUE(StateOfTree(outside.Path()) == before) << "something outside changed";
  EXPECT_FALSE(fs::exists(backup / "TOKUI.BAK")) << "a set was made of what was swapped in";
  EXPECT_FALSE(log.told.empty());
}

// A name another program puts into the staging folder before the run's own copy of it:
// the copy refuses it rather than writing into a file someone else made; the staging
// folder is never writable by others, even inside a backup folder that is.
TEST(SwitchFolderPlants, ANamePutIntoTheStagingFolderFirstIsRefused) {
  TempDir backup;
  ::chmod(backup.Path().c_str(), 0777);
  const std::string staging = backup.Path() + "/.KRTBACKUP-new";
  mode_t stagingMode = 0;
  HookEnv env(".KRTBACKUP-new/", "KANRI.BAK", [&] {
    struct stat st;
    if (::stat(staging.c_str(), &st) == 0) stagingMode = st.st_mode;
    WriteFileBytes(staging + "/TOKUI.BAK", "planted");
  });
  DataFolder f(env);
  ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
  Yes op;
  NoProgress bar;
  RefusalLog log;
  const Outcome out = BackUpDataFolder(f.s, op, backup.Path(), bar);
  EXPECT_TRUE(env.Swapped());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(stagingMode & 0002, 0u) << "the staging folder is writable by others";
  EXPECT_FALSE(fs::exists(backup / "TOKUI.BAK")) << "the planted file became the backup";
  bool told = false;
  for (const auto& [path, text] : log.told) told = told || path == staging + "/TOKUI.BAK";
  EXPECT_TRUE(told);
}

// The data folder the settings name may be a link the administrator made: programs,
// backup and restore go through it.
TEST(SwitchFolderPlants, ADataFolderNamedThroughALinkIsUsed) {
  DataFolder f;
  ASSERT_NO_FATAL_FAILURE(MakeSetFiles(f));
  TempDir links, backup;
  const std::string link = links.Path() + "/data";
  ASSERT_EQ(::symlink(f.dir.Path().c_str(), link.c_str()), 0);
  Session s(f.dir.Path());
  SetDataFolderPaths(s, link);
  Yes op;
  NoProgress bar;
  RefusalLog log;
  EXPECT_TRUE(OpenKanriFiles(s));
  CloseAllSlots(s);
  std::ofstream(f.dir / "Common.INI") << "[FILE]\r\nFOLDER=" << link << "\r\n";
  EXPECT_TRUE(BackUpDataFolder(s, op, backup.Path(), bar).ok);
  EXPECT_TRUE(RestoreDataFolder(s, op, backup.Path(), bar).ok);
  EXPECT_TRUE(log.told.empty()) << log.told[0].second;
}

}  // namespace
}  // namespace krt::test
