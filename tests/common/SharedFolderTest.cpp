// A data folder that several users write holds files another user may have placed: a
// link, a pipe, a device or a folder where the suite expects a ledger, a table, a
// journal, the per-PC file, a settings file or the reading program is refused with a
// message that names it, nothing outside changes, nothing waits, and the clean folder
// goes on working. Files the suite creates take the mode and group of their folder's
// management file (or of the folder), and the question whether a file is in use needs
// no right to write it.

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/Journal.h"
#include "common/PostalCodes.h"
#include "common/ReadingHelper.h"
#include "common/Settings.h"
#include "support/Planted.h"
#include "support/TempDir.h"

namespace krt {
namespace {

namespace fs = std::filesystem;
using test::Plant;
using test::RefusalLog;
using test::StateOf;
using test::TempDir;
using test::WriteFileBytes;

// A program folder with its settings, a data folder that is a data set, and a file of
// another user outside both.
struct Installation {
  Installation() {
    fs::create_directories(prog + "/Data");
    test::MakeDataSet(data);
    WriteFileBytes(prog + "/Common.INI", "[FILE]\r\nFOLDER=" + data + "\r\n");
    fs::create_directories(root / "outside");
    WriteFileBytes(victim, "the other user's own file\n");
    struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
    ::utimensat(AT_FDCWD, victim.c_str(), old, 0);
  }
  TempDir root;
  std::string prog = root / "prog", data = root / "data", victim = root / "outside/victim";
};

struct FileKind {
  const char* name;
  // Where the entry goes, given the installation.
  std::function<std::string(const Installation&)> place;
  // The operation of the suite that opens it; true when it worked.
  std::function<bool(Installation&)> run;
  // Puts the right file back once the entry is gone; none: the suite makes it.
  std::function<void(const std::string& entry, const std::string& before)> putBack = {};
};

bool OpenGoods(Installation& in) {
  Session s(in.prog);
  SetDataFolderPaths(s, in.data);
  return OpenGoodsFileSet(s);
}

std::vector<FileKind> Kinds() {
  return {
      {"ledger", [](const Installation& in) { return in.data + "/GOODS.KRT"; }, OpenGoods},
      {"table", [](const Installation& in) { return in.data + "/GOODSS2M.KRT"; }, OpenGoods},
      {"journal", [](const Installation& in) { return in.data + "/GOODSJ.KRT"; },
       [](Installation& in) {
         Session s(in.prog);
         SetDataFolderPaths(s, in.data);
         return OpenKanriFiles(s) && SettleJournal(s, JournalLedger::kGoods);
       }},
      {"per-PC file", [](const Installation& in) { return in.prog + "/Data/KANRI2.KRT"; },
       [](Installation& in) {
         Session s(in.prog);
         return PreparePerPcFile(s);
       }},
      {"settings file", [](const Installation& in) { return in.prog + "/Common.INI"; },
       [](Installation& in) {
         Session s(in.prog);
         return SetupDataFolder(s, false) && s.DataFolder == in.data + "/";
       },
       [](const std::string& entry, const std::string& before) { WriteFileBytes(entry, before); }},
      {"postal dictionary", [](const Installation& in) { return in.prog + "/" + kPostalDictionaryFile; },
       [](Installation& in) { return PostalDictionaryOf(in.prog) != nullptr; },
       [](const std::string& entry, const std::string&) {
         fs::copy_file(std::string(WS_TEST_FIXTURES) + "/postal/PostalCodes.tsv", entry);
       }},
  };
}

TEST(SharedFolder, APlantedEntryInPlaceOfAFileIsRefusedAndTouchesNothing) {
  for (const FileKind& kind : Kinds()) {
    for (Plant plant : test::AllPlants()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + test::PlantName(plant));
      Installation in;
      const std::string entry = kind.place(in);
      fs::create_directories(fs::path(entry).parent_path());
      const std::string inside = fs::path(entry).parent_path().string() + "/inside-file";
      WriteFileBytes(inside, "a file of the folder");
      const std::string before = test::ReadFileBytes(entry);
      if (!test::PlantAt(plant, entry, in.victim, inside)) {
        ASSERT_EQ(plant, Plant::kDevice) << "only a device may be beyond this machine's rights";
        continue;
      }
      const auto victimBefore = StateOf(in.victim), insideBefore = StateOf(inside);
      {
        RefusalLog log;
        test::TimeLimit limit(20);
        EXPECT_FALSE(kind.run(in));
        EXPECT_TRUE(log.Told(entry, test::PlantWord(plant))) << (log.told.empty() ? "nothing told" : log.told[0].second);
      }
      EXPECT_TRUE(StateOf(in.victim) == victimBefore) << "the file outside changed";
      EXPECT_TRUE(StateOf(inside) == insideBefore) << "the file inside changed";
      // The entry itself is left as it was placed.
      struct stat st;
      ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode));

      // Once the entry is gone, the same folder works.
      fs::remove_all(entry);
      if (kind.putBack) kind.putBack(entry, before);
      RefusalLog log;
      test::TimeLimit limit(20);
      EXPECT_TRUE(kind.run(in));
      EXPECT_TRUE(log.told.empty());
    }
  }
}

// The journal of a save names the ledger file; a link put in that file's place leads
// the next writer's settling nowhere but to a refusal.
TEST(SharedFolder, AJournalIsNeverAppliedThroughALinkedLedgerFile) {
  Installation in;
  std::vector<uint8_t> body;
  auto head = [&](char tag, uint32_t length, uint64_t offset) {
    uint8_t h[16] = {static_cast<uint8_t>(tag), 0, 0, 0};
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<uint8_t>(offset >> (8 * i));
    body.insert(body.end(), h, h + 16);
  };
  const std::string name = "GOODS.KRT", line = "echo taken over\n";
  head('F', static_cast<uint32_t>(name.size()), 0);
  body.insert(body.end(), name.begin(), name.end());
  head('W', static_cast<uint32_t>(line.size()), 0);
  body.insert(body.end(), line.begin(), line.end());
  uint8_t header[32] = {'K', 'R', 'T', 'J', 'N', 'L', '0', '1'};
  auto put = [&](int at, uint64_t v) {
    for (int i = 0; i < 8; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(8, body.size());
  put(16, JournalChecksum(body.data(), body.size()));
  put(24, JournalChecksum(header, 24));
  std::string journal(reinterpret_cast<const char*>(header), 32);
  journal.append(reinterpret_cast<const char*>(body.data()), body.size());

  // On a clean folder the journal is applied: it is a right one.
  {
    WriteFileBytes(in.data + "/GOODSJ.KRT", journal);
    Session s(in.prog);
    SetDataFolderPaths(s, in.data);
    ASSERT_TRUE(OpenKanriFiles(s));
    ASSERT_TRUE(SettleJournal(s, JournalLedger::kGoods));
    EXPECT_EQ(test::ReadFileBytes(in.data + "/GOODS.KRT").substr(0, line.size()), line);
  }
  fs::remove(in.data + "/GOODS.KRT");
  fs::create_symlink(in.victim, in.data + "/GOODS.KRT");
  WriteFileBytes(in.data + "/GOODSJ.KRT", journal);
  const auto before = StateOf(in.victim);
  Session s(in.prog);
  SetDataFolderPaths(s, in.data);
  ASSERT_TRUE(OpenKanriFiles(s));
  RefusalLog log;
  EXPECT_FALSE(SettleJournal(s, JournalLedger::kGoods));
  EXPECT_TRUE(log.Told(in.data + "/GOODS.KRT", "シンボリックリンク"));
  EXPECT_TRUE(StateOf(in.victim) == before);
}

TEST(SharedFolder, TheReadingProgramRunsOnlyWhenNoOtherUserCouldHavePutOrChangedIt) {
#ifndef WS_FAKE_READING_HELPER
  GTEST_SKIP() << "the stand-in helper program is not built";
#else
  struct Case {
    std::string what;
    std::function<bool(const std::string& helper, const Installation& in)> place;  // false: not here
    const char* word;  // in the message; null: it runs
  };
  auto copyTo = [](const std::string& to, mode_t mode) {
    fs::copy_file(WS_FAKE_READING_HELPER, to, fs::copy_options::overwrite_existing);
    return ::chmod(to.c_str(), mode) == 0;
  };
  std::vector<Case> cases;
  for (Plant plant : test::AllPlants())
    cases.push_back({test::PlantName(plant),
                     [plant, copyTo](const std::string& helper, const Installation& in) {
                       // The links lead to programs that would run.
                       return copyTo(in.victim, 0755) && copyTo(in.prog + "/inside-file", 0755) &&
                              test::PlantAt(plant, helper, in.victim, in.prog + "/inside-file");
                     },
                     test::PlantWord(plant)});
  cases.push_back({"writable by its group", [copyTo](const std::string& h, const Installation&) { return copyTo(h, 0775); },
                   "他のユーザーが書き換えられる"});
  cases.push_back({"writable by everyone", [copyTo](const std::string& h, const Installation&) { return copyTo(h, 0757); },
                   "他のユーザーが書き換えられる"});
  cases.push_back({"of another user",
                   [copyTo](const std::string& h, const Installation&) {
                     // Another owner can be given only as root; as a user the file is this user's.
                     return copyTo(h, 0755) && ::getuid() == 0 && ::chown(h.c_str(), 65534, 65534) == 0;
                   },
                   "root でもこのユーザーでもない"});
  cases.push_back({"this user's, not writable by others",
                   [copyTo](const std::string& h, const Installation&) { return copyTo(h, 0755); }, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation in;
    const std::string helper = FuriganaHelperPath(in.prog);
    if (!c.place(helper, in)) {
      EXPECT_TRUE(c.what == "device" || c.what == "of another user") << "could not be set up";
      continue;
    }
    const std::string log = in.root / "helper.log";
    ::setenv("FAKE_HELPER_LOG", log.c_str(), 1);
    RefusalLog refusals;
    test::TimeLimit limit(20);
    std::string result;
    const bool ran = RunFuriganaHelper(helper, HelperTask::kReading, "山田", result);
    ::unsetenv("FAKE_HELPER_LOG");
    EXPECT_EQ(ran, c.word == nullptr);
    EXPECT_EQ(fs::exists(log), c.word == nullptr) << "whether the program was started";
    if (c.word) {
      EXPECT_TRUE(refusals.Told(helper, c.word)) << (refusals.told.empty() ? "" : refusals.told[0].second);
    } else {
      EXPECT_TRUE(refusals.told.empty());
    }
  }
#endif
}

// A spare group this process may give files (root may give any).
gid_t SpareGroup() {
  if (::getuid() == 0) return 1;
  gid_t groups[64];
  const int n = ::getgroups(64, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] != ::getegid()) return groups[i];
  return static_cast<gid_t>(-1);
}

TEST(SharedFolder, NewFilesTakeTheModeAndGroupOfTheManagementFileOrOfTheirFolder) {
  const gid_t spare = SpareGroup();
  if (spare == static_cast<gid_t>(-1)) GTEST_SKIP() << "this user is in one group only";
  const mode_t umaskBefore = ::umask(077);  // a creator who shares nothing by habit
  Installation in;
  ASSERT_EQ(::chown((in.data + "/KANRI.KRT").c_str(), static_cast<uid_t>(-1), spare), 0);
  ASSERT_EQ(::chmod((in.data + "/KANRI.KRT").c_str(), 0660), 0);
  // The per-PC folder has no management file: its own mode and group count.
  ASSERT_EQ(::chown((in.prog + "/Data").c_str(), static_cast<uid_t>(-1), spare), 0);
  ASSERT_EQ(::chmod((in.prog + "/Data").c_str(), 0775), 0);
  ASSERT_EQ(::chown(in.prog.c_str(), static_cast<uid_t>(-1), spare), 0);
  ASSERT_EQ(::chmod(in.prog.c_str(), 0755), 0);
  {
    Session s(in.prog);
    SetDataFolderPaths(s, in.data);
    EXPECT_TRUE(OpenKanriFiles(s));
    EXPECT_TRUE(OpenGoodsFileSet(s));
    EXPECT_TRUE(SettleJournal(s, JournalLedger::kGoods));
    EXPECT_TRUE(PreparePerPcFile(s));
    EXPECT_TRUE(UpdateVersionIni(s));
  }
  ::umask(umaskBefore);
  struct Want {
    std::string path;
    mode_t mode;
  } wants[] = {{in.data + "/GOODS.KRT", 0660},  {in.data + "/GOODSS1.KRT", 0660},      {in.data + "/GOODSS3S.KRT", 0660},
               {in.data + "/GOODSJ.KRT", 0660}, {in.prog + "/Data/KANRI2.KRT", 0664}, {in.prog + "/Version.INI", 0644}};
  for (const Want& w : wants) {
    struct stat st;
    ASSERT_EQ(::stat(w.path.c_str(), &st), 0) << w.path;
    EXPECT_EQ(st.st_mode & 07777, w.mode) << w.path;
    EXPECT_EQ(st.st_gid, spare) << w.path;
  }
  // A settings file written again keeps its own mode and group.
  const std::string ini = in.prog + "/Common.INI";
  ASSERT_EQ(::chown(ini.c_str(), static_cast<uid_t>(-1), spare), 0);
  ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
  ASSERT_TRUE(WriteIniString(ini, "FILE", "OTHER", "1"));
  struct stat st;
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_gid, spare);
}

// Runs the step as an ordinary user: as root in a child that has given up root for
// "nobody", otherwise (already an ordinary user) in a child as it is. True when the
// step returned true.
bool AsOrdinaryUser(const std::function<bool()>& step) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SharedFolder, WhetherAReadOnlyFileIsInUseIsAskedWithoutTheRightToWriteIt) {
  Installation in;
  ASSERT_EQ(::chmod(in.root.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(in.data.c_str(), 0755), 0);
  const std::string path = in.data + "/GOODS.KRT";
  WriteFileBytes(path, std::string(256, 'g'));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Free: not in use, and no failure.
  EXPECT_TRUE(AsOrdinaryUser([&] {
    FileStore store;
    int err = -1;
    return !store.IsFileInUse(path, err) && err == kErrNone;
  }));
  // Held open by a program (which opened it while it could still be written, as an
  // ordinary user must): in use.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  FileStore holder;
  int16_t h = 0;
  int err = 0;
  ASSERT_TRUE(holder.OpenRandomFile("", path, h, kRangeHigh, kAccessReadWrite, kLockShared, 256, err));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(AsOrdinaryUser([&] {
    FileStore store;
    int e = -1;
    return store.IsFileInUse(path, e) && e == kErrNone;
  }));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u) << "the file stays read-only";
}

TEST(SharedFolder, ASettingsValueEndsAtANulByte) {
  Installation in;
  WriteFileBytes(in.prog + "/Common.INI", "[FILE]\r\nFOLDER=" + in.data + std::string("\0/GOODS", 7) + "\r\n");
  Session s(in.prog);
  ASSERT_TRUE(SetupDataFolder(s, false));
  EXPECT_EQ(s.DataFolder, in.data + "/");
  EXPECT_EQ(s.Paths[slot::kGoods], in.data + "/GOODS.KRT");
  for (const std::string& p : s.Paths.bySlot) EXPECT_EQ(p.find('\0'), std::string::npos) << p;
}

}  // namespace
}  // namespace krt
