// Backup and restore in a folder that other users write: a link, a pipe, a device or a
// folder in place of any item (required, optional or a journal), in the data folder or
// in the backup set, is refused with a message that names it; nothing outside changes
// and nothing waits. Backup and restore refuse a data folder that holds no management
// file, and a restore gives each file back with the mode and group it had.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "MaintenanceFixture.h"
#include "maintenance/Backup.h"
#include "support/Planted.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

struct Yes : Operator {
  std::vector<std::string> shown;
  MsgAnswer Ask(const OperatorMessage& m) override {
    shown.push_back(m.text);
    return m.buttons == MsgButtons::kOk ? MsgAnswer::kOk : MsgAnswer::kYes;
  }
};

// A farm-edition data folder with every file of the set, empty.
void MakeEveryFile(DataFolder& f) {
  f.s.Edition = 1;
  CloseAllSlots(f.s);
  ASSERT_TRUE(OpenKanriFiles(f.s) && OpenGoodsFileSet(f.s) && OpenCustomerFileSet(f.s) &&
              OpenRequesterFileSet(f.s) && OpenFarmFileSet(f.s) && OpenWaybillFileSet(f.s));
  CloseAllSlots(f.s);
  for (const char* j : {"GOODSJ", "TOKUIJ", "IRAINUSHIJ", "PLACEJ", "DHEADJ"}) WriteFileBytes(f.dir / (std::string(j) + ".KRT"), "");
  WriteFileBytes(f.dir / "TOKUI.KRT", std::string(512, 't'));
}

struct Row {
  const char* what;
  bool restore;         // the run that meets the entry
  bool inSet;           // the entry is in the backup set (else in the data folder)
  const char* base;     // the item
};

// Each row with each planted entry: refused and told, nothing outside changed, then the
// same folders without the entry work.
void ExpectRefusedAndHarmless(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    for (Plant plant : AllPlants()) {
      SCOPED_TRACE(std::string(row.what) + ", " + PlantName(plant));
      DataFolder f;
      ASSERT_NO_FATAL_FAILURE(MakeEveryFile(f));
      TempDir backup, outside;
      Yes op;
      NoProgress bar;
      if (row.restore) {
        ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
      }
      const std::string entry = row.inSet ? backup / (std::string(row.base) + ".BAK") : f.dir / (std::string(row.base) + ".KRT");
      const std::string victim = outside / "victim", inside = fs::path(entry).parent_path().string() + "/inside";
      WriteFileBytes(victim, "private to another user\n");
      WriteFileBytes(inside, "another file of the folder\n");
      if (!PlantAt(plant, entry, victim, inside)) {
        ASSERT_EQ(plant, Plant::kDevice);
        continue;
      }
      const auto victimBefore = StateOf(victim), insideBefore = StateOf(inside);
      {
        RefusalLog log;
        TimeLimit limit(90);
        Outcome out = row.restore ? RestoreDataFolder(f.s, op, backup.Path(), bar)
                                  : BackUpDataFolder(f.s, op, backup.Path(), bar);
        EXPECT_FALSE(out.ok) << out.message.text;
        EXPECT_TRUE(log.Told(entry, PlantWord(plant))) << (log.told.empty() ? "nothing told" : log.told[0].second);
      }
      EXPECT_TRUE(StateOf(victim) == victimBefore) << "the file outside changed";
      EXPECT_TRUE(StateOf(inside) == insideBefore) << "the file inside changed";
      for (const auto& e : fs::directory_iterator(row.inSet ? f.dir.Path() : backup.Path())) {
        if (e.is_regular_file()) {
          EXPECT_NE(ReadFileBytes(e.path().string()), "private to another user\n") << e.path();
        }
      }

      // The same folders without the entry work.
      fs::remove_all(entry);
      WriteFileBytes(entry, "");
      RefusalLog log;
      TimeLimit limit(90);
      Outcome out = row.restore ? RestoreDataFolder(f.s, op, backup.Path(), bar)
                                : BackUpDataFolder(f.s, op, backup.Path(), bar);
      EXPECT_TRUE(out.ok) << out.message.text;
      EXPECT_TRUE(log.told.empty());
    }
  }
}

TEST(SharedFolderBackup, APlantedItemIsRefusedByTheBackupWithItsNameAndTouchesNothing) {
  ExpectRefusedAndHarmless({
      {"backup source, required", false, false, "TOKUI"},
      {"backup source, optional", false, false, "PLACE1"},
      {"backup source, journal", false, false, "GOODSJ"},
      {"backup target", false, true, "TOKUI"},
  });
}

TEST(SharedFolderBackup, APlantedItemIsRefusedByTheRestoreWithItsNameAndTouchesNothing) {
  ExpectRefusedAndHarmless({
      {"restore source, required", true, true, "TOKUI"},
      {"restore source, optional", true, true, "IRAINUSHI1"},
      {"restore source, journal", true, true, "TOKUIJ"},
      {"restore target", true, false, "DHEADS2M"},
  });
}

TEST(SharedFolderBackup, AFolderWithoutItsManagementFileIsNoDataSetToBackUpOrRestoreInto) {
  DataFolder f;
  ASSERT_NO_FATAL_FAILURE(MakeEveryFile(f));
  TempDir backup, other;
  Yes op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  // "Common.INI" names a folder that holds files but no "KANRI.KRT".
  WriteFileBytes(f.dir / "Common.INI", "[FILE]\r\nFOLDER=" + other.Path() + "\r\n");
  WriteFileBytes(other / "notes", "kept");
  op.shown.clear();
  Outcome out = RestoreDataFolder(f.s, op, backup.Path(), bar);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message.text, msg::kRegisterFirst);
  EXPECT_TRUE(op.shown.empty()) << "not even asked";
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(other.Path())) ++names;
  EXPECT_EQ(names, 1u) << "nothing restored into it";
  TempDir second;
  out = BackUpDataFolder(f.s, op, second.Path(), bar);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message.text, msg::kRegisterFirst);
  EXPECT_TRUE(fs::is_empty(second.Path()));
}

TEST(SharedFolderBackup, ARestoredFileKeepsTheModeAndGroupItHadAndANewOneTakesTheManagementFiles) {
  if (::getuid() != 0) GTEST_SKIP() << "giving files a spare group needs root here";
  constexpr gid_t kSpare = 1;
  DataFolder f;
  ASSERT_NO_FATAL_FAILURE(MakeEveryFile(f));
  for (const char* base : {"KANRI", "TOKUI", "GOODS"}) {
    const std::string p = f.dir / (std::string(base) + ".KRT");
    ASSERT_EQ(::chown(p.c_str(), static_cast<uid_t>(-1), kSpare), 0);
    ASSERT_EQ(::chmod(p.c_str(), 0660), 0);
  }
  TempDir backup;
  Yes op;
  NoProgress bar;
  ASSERT_TRUE(BackUpDataFolder(f.s, op, backup.Path(), bar).ok);
  // The set was made by someone of another group, and one table is gone.
  for (const auto& e : fs::directory_iterator(backup.Path())) ASSERT_EQ(::chown(e.path().c_str(), static_cast<uid_t>(-1), 0), 0);
  ASSERT_EQ(::chmod((backup / "TOKUI.BAK").c_str(), 0600), 0);
  fs::remove(f.dir / "DHEADS3S.KRT");
  ASSERT_TRUE(RestoreDataFolder(f.s, op, backup.Path(), bar).ok);
  struct Want {
    const char* base;
    mode_t mode;
    gid_t group;
  } wants[] = {{"KANRI", 0660, kSpare}, {"TOKUI", 0660, kSpare}, {"GOODS", 0660, kSpare}, {"DHEADS3S", 0660, kSpare}};
  for (const Want& w : wants) {
    struct stat st;
    ASSERT_EQ(::stat((f.dir / (std::string(w.base) + ".KRT")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, w.mode) << w.base;
    EXPECT_EQ(st.st_gid, w.group) << w.base;
  }
}

}  // namespace
}  // namespace krt::test
