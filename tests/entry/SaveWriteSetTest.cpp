// The write sets of a whole save (the consignee's, the requester's and the waybills'):
// on a local folder they stay open underneath from one save to the next, each file
// asked once per save whether its name still shows it; on a share every file is opened
// and closed at every save, and a failed close fails the save. A folder another
// program put back or replaced between two saves is saved into as it then is.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "SaveFixture.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// The files the three write sets of a whole save hold, each with the management file.
constexpr int kWholeSaveFiles = 3 * (17 + 1);

SaveResult SaveNew(Session& s, int n) {
  WaybillBuffers b = NewPartiesWaybill(n);
  int32_t r = 0;
  SaveRequest req;
  req.today = FixedToday();
  return SaveWaybill(s, b, r, req);
}

// The data files of a folder (not the journals), by name.
std::map<std::string, std::string> DataFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() < 4 || name.ends_with("J.KRT")) continue;
    files[name] = ReadFileBytes(e.path().string());
  }
  return files;
}

// Every save after the first opens and closes nothing on a local folder, makes no new
// map, and asks each file of its write sets once whether it is still the same file,
// however many table operations the save makes; a share opens and closes every file
// at every save. Neither asks about a file's name besides that.
TEST(WaybillSaveWriteSet, KeptOpenOnALocalFolderAndClosedAtEverySaveOnAShare) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    FaultEnv env;
    env.SetLocal(local);
    SaveFolder f(0, 0, env);
    f.Ready();
    // Two saves first: the tables hold entries (an empty file has no map).
    ASSERT_TRUE(SaveNew(f.s, 1).Saved());
    ASSERT_TRUE(SaveNew(f.s, 2).Saved());
    // A new waybill, then the first one changed: different table operations, the same
    // files.
    for (int n : {3, 4}) {
      SCOPED_TRACE(n);
      const int opens = env.Opens(), closes = env.Closes(), maps = env.NewMaps(), names = env.NameQuestions(),
                kinds = env.KindQuestions();
      if (n == 3) {
        ASSERT_TRUE(SaveNew(f.s, 3).Saved());
      } else {
        WaybillBuffers b = f.Load(1);
        b.Line(1, 1) = GoodsLine("ぶどう");
        b.Edited().Set(H::deliveryDate, "20241231");
        int32_t r = 1;
        ASSERT_TRUE(f.Save(b, r).Saved());
      }
      EXPECT_EQ(env.Opens() - opens, local ? 0 : kWholeSaveFiles);
      EXPECT_EQ(env.Closes() - closes, local ? 0 : kWholeSaveFiles);
      EXPECT_EQ(env.NameQuestions() - names, local ? kWholeSaveFiles : 0);
      EXPECT_EQ(env.NewMaps() - maps, 0);
      EXPECT_EQ(env.KindQuestions() - kinds, 0) << "a file that is there is named by its open alone";
    }
    f.ExpectConsistent("after the saves");
  }
}

// In a folder whose names have stood still for a while, a save looks at the folder's
// names once per write set instead of at each file's name (the management file, opened
// by itself, is still asked). A file replaced by another of its name is opened afresh,
// both while the folder's names are fresh and once they have stood still again.
TEST(WaybillSaveWriteSet, AFolderWhoseNamesStoodStillIsAskedOncePerSetAndAReplacedFileIsStillFound) {
  FaultEnv env;
  env.SetLocal(true);
  env.StampNames(true);
  SaveFolder f(0, 0, env);
  f.Ready();
  ASSERT_TRUE(SaveNew(f.s, 1).Saved());
  ASSERT_TRUE(SaveNew(f.s, 2).Saved());
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
  settle();
  // Found at their names under the folder's stamp, then taken on the stamp alone.
  for (int n : {3, 4}) {
    SCOPED_TRACE(n);
    const int names = env.NameQuestions(), opens = env.Opens();
    ASSERT_TRUE(SaveNew(f.s, n).Saved());
    EXPECT_EQ(env.NameQuestions() - names, n == 3 ? kWholeSaveFiles : 3);
    EXPECT_EQ(env.Opens() - opens, 0);
  }
  f.ExpectConsistent("before any file was replaced");
  auto replace = [&](const char* name) {
    WriteFileBytes(f.dir / "replaced.tmp", ReadFileBytes(f.dir / name));
    fs::rename(f.dir / "replaced.tmp", f.dir / name);
  };
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "the folder settled after the replacement" : "just replaced");
    replace("TOKUIS2M.KRT");
    replace("DHEADS3.KRT");
    if (settled) settle();
    const int opens = env.Opens(), names = env.NameQuestions();
    const std::size_t mirror = ReadFileBytes(f.dir / "TOKUIS2M.KRT").size();
    ASSERT_TRUE(SaveNew(f.s, settled ? 6 : 5).Saved());
    EXPECT_EQ(env.Opens() - opens, 2) << "the two replaced files, opened afresh";
    EXPECT_EQ(env.NameQuestions() - names, kWholeSaveFiles);
    // The new consignee's mirror value went into the file the name now shows.
    EXPECT_EQ(ReadFileBytes(f.dir / "TOKUIS2M.KRT").size(), mirror + 4);
  }
}

// On a share the close is where a lost write is reported: a save whose write set fails
// to close is not shown as stored, keeps the record it wrote (saving again updates it),
// and the next save closes afresh. On a local folder nothing is closed.
TEST(WaybillSaveWriteSet, AFailedCloseOnAShareFailsTheSave) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    FaultEnv env;
    env.SetLocal(local);
    SaveFolder f(0, 0, env);
    f.Ready();
    // No party: only the waybill write set is opened and closed.
    WaybillBuffers b;
    b.Edited().Set(H::receptionDate, "20241202");
    b.Line(0, 1) = GoodsLine("りんご");
    int32_t r = 0;
    env.FailCloses(kErrIo);
    const SaveResult res = f.Save(b, r);
    env.FailCloses(0);
    if (local) {
      EXPECT_TRUE(res.Saved()) << res.message;
    } else {
      EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
      EXPECT_EQ(res.message, std::string(krt::entry::kMsgSaveFailed) + "\r\n" + krt::entry::kMsgWaybillsUnwritten);
      EXPECT_EQ(res.recordNo, 1);
    }
    EXPECT_EQ(r, 1);
    ASSERT_TRUE(f.Save(b, r).Saved());
    EXPECT_EQ(r, 1) << "the same record, not a second waybill";
    EXPECT_EQ(f.Counter().Get(M::a[2]), 1);
    f.ExpectConsistent("after saving again");
  }
}

// Between two saves another program puts the folder back as it was after the first
// (most files rewritten in place, shorter than now; some replaced by a new file of the
// same name). The next save, with the write sets kept open, writes into the files as
// they now are: the folder ends byte for byte as a fresh program's save of the same
// waybill onto the put-back folder leaves it. A set that trusted a kept handle, a map
// or a length from the save before would write into the replaced files or past the
// cut ends.
TEST(WaybillSaveWriteSet, AFolderPutBackOrReplacedBetweenSavesIsSavedIntoAsItNowIs) {
  FaultEnv env;
  env.SetLocal(true);
  SaveFolder f(0, 0, env);
  f.Ready();
  ASSERT_TRUE(SaveNew(f.s, 1).Saved());
  const auto afterFirst = DataFiles(f.dir.Path());
  ASSERT_TRUE(SaveNew(f.s, 2).Saved());
  ASSERT_GT(f.s.files.KeptFiles(), 0u);

  const std::set<std::string> replaced = {"DMEISAI.KRT", "DHEADS3.KRT", "DHEADS3S.KRT", "TOKUIS2M.KRT", "IRAINUSHIS2.KRT"};
  for (const auto& [name, bytes] : afterFirst) {
    if (replaced.count(name)) {
      WriteFileBytes(f.dir / "put-back.tmp", bytes);
      fs::rename(f.dir / "put-back.tmp", f.dir / name);
    } else {
      WriteFileBytes(f.dir / name, bytes);  // in place: the same file, cut to its old length
    }
  }
  const int names = env.NameQuestions();
  const SaveResult third = SaveNew(f.s, 3);
  ASSERT_TRUE(third.Saved()) << third.message;
  EXPECT_EQ(env.NameQuestions() - names, kWholeSaveFiles);

  // The same save by a program that opens the put-back folder afresh.
  TempDir other;
  fs::create_directories(other / "Data");
  for (const auto& [name, bytes] : afterFirst) WriteFileBytes(other / name, bytes);
  fs::copy_file(f.dir / "Data/KANRI2.KRT", other / "Data/KANRI2.KRT");
  Session fresh(other.Path());
  SetDataFolderPaths(fresh, other.Path());
  ASSERT_TRUE(OpenKanriFiles(fresh) && OpenGoodsFileSet(fresh) && OpenCustomerFileSet(fresh) &&
              OpenRequesterFileSet(fresh) && OpenWaybillFileSet(fresh));
  fresh.files.SetPauseFunction([](int) {});
  ASSERT_TRUE(SaveNew(fresh, 3).Saved());

  const auto got = DataFiles(f.dir.Path()), want = DataFiles(other.Path());
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, bytes] : want) EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
}

}  // namespace
}  // namespace krt::test
