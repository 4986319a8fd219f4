// What a whole save asks of its files besides reading and writing them. On a local
// folder each file's length is asked once per save: under its ledger's lock only the
// save's unit changes it. Whether anything is locked in a file is still asked by every
// table operation, so a lock another program takes in the middle of a save is met as
// before. A share asks as it always did.

#include <gtest/gtest.h>

#include <memory>

#include "SaveFixture.h"
#include "common/Journal.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using krt::entry::kMsgSaveFailed;
using krt::entry::kMsgWaybillsBusy;

SaveResult SaveNew(SaveFolder& f, int n) {
  WaybillBuffers b = NewPartiesWaybill(n);
  int32_t r = 0;
  return f.Save(b, r);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The waybill files a failed save must leave as they were.
std::string WaybillFiles(SaveFolder& f) {
  std::string all;
  for (const char* name : {"DHEAD", "DMEISAI"}) all += ReadFileBytes(f.dir / (std::string(name) + ".KRT")) + "|";
  for (int k = 1; k <= kWaybillTables; ++k)
    for (const char* tail : {"", "M", "S"})
      all += ReadFileBytes(f.dir / ("DHEADS" + std::to_string(k) + tail + ".KRT")) + "|";
  return all;
}

TEST(WholeSaveQuestions, EachFilesLengthIsAskedOncePerSaveOnALocalFolderAndPerStatementOnAShare) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    FaultEnv env;
    env.SetLocal(local);
    SaveFolder f(0, 0, env);
    f.Ready();
    ASSERT_TRUE(SaveNew(f, 1).Saved());
    ASSERT_TRUE(SaveNew(f, 2).Saved());
    env.ClearLengthQuestions();
    ASSERT_TRUE(SaveNew(f, 3).Saved());
    std::map<std::string, int> asked;
    for (const auto& [path, n] : env.LengthQuestions()) asked[NameOf(path)] += n;
    if (local) {
      // The fifteen tables' three files each, the ledgers' and the waybills' own files.
      EXPECT_GE(asked.size(), 45u);
      for (const auto& [name, n] : asked) EXPECT_EQ(n, 1) << name;
    } else {
      // The lines' file: whether records lie past the counter, then before each line.
      EXPECT_EQ(asked["DMEISAI.KRT"], 3);
      EXPECT_EQ(asked["DHEAD.KRT"], 2);
    }
    f.ExpectConsistent("after the counted save");
  }
}

// A writer that does not hold its ledger's lock has no one keeping out the other
// writers: its unit keeps no length.
TEST(WholeSaveQuestions, AUnitWhoseWriterDoesNotHoldTheLedgersLockKeepsNoLength) {
  FaultEnv env;
  env.SetLocal(true);
  SaveFolder f(0, 0, env);
  f.Ready();
  ASSERT_TRUE(OpenKanriFile2(f.s) && OpenWaybillFileSet2(f.s));
  const int16_t kanri = f.s.Handle(slot::kKanri + slot::kWrite);
  const int16_t head = f.s.Handle(slot::kWaybillHead + slot::kWrite);
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "under the waybills' lock" : "without it");
    int err = 0;
    if (locked) ASSERT_TRUE(f.s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err));
    WriteUnit unit(f.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    env.ClearLengthQuestions();
    uint64_t length = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(f.s.files.Length(head, length), kErrNone);
    int asked = 0;
    for (const auto& [path, n] : env.LengthQuestions())
      if (NameOf(path) == "DHEAD.KRT") asked += n;
    EXPECT_EQ(asked, locked ? 1 : 2);
    unit.Abandon();
    if (locked) ASSERT_TRUE(f.s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err));
  }
  CloseWaybillFileSet2(f.s);
  CloseKanriFile2(f.s);
}

// Another program locks the first waybill table's key file once the save has looked in
// it for the new own number and is writing the lines: the table's next operation, the
// new waybill's key, still meets the lock, waits as the retry rule says, and saves once
// the lock is gone or fails with nothing of the waybill written.
TEST(WholeSaveQuestions, ALockTakenElsewhereBetweenTwoTableOperationsIsMetAsBefore) {
  for (int releasedAfter : {3, 0}) {
    SCOPED_TRACE(releasedAfter ? "given up while the save waits" : "held throughout");
    FaultEnv env;
    env.SetLocal(true);
    SaveFolder f(0, 0, env);
    f.Ready();
    ASSERT_TRUE(SaveNew(f, 1).Saved());
    ASSERT_TRUE(SaveNew(f, 2).Saved());
    std::unique_ptr<LockHolder> other;
    bool armed = true;
    int askedBefore = 0;  // of the table's key file, in this save before the lock
    env.OnLockQuestion([&](const std::string& path) {
      if (armed && NameOf(path) == "DHEADS1.KRT") ++askedBefore;
      if (!armed || NameOf(path) != "DMEISAI.KRT") return;
      armed = false;
      other = std::make_unique<LockHolder>(f.dir / "DHEADS1.KRT", 0, uint64_t{1} << 62);
    });
    int pauses = 0;
    f.s.files.SetPauseFunction([&](int) {
      if (++pauses == releasedAfter) other.reset();
    });
    const std::string before = WaybillFiles(f);
    WaybillBuffers b;
    b.Edited().Set(H::receptionDate, "20241203");
    b.Line(0, 1) = GoodsLine("なし");
    int32_t r = 0;
    const SaveResult res = f.Save(b, r);
    ASSERT_FALSE(armed) << "the lock was taken during the save";
    EXPECT_GE(askedBefore, 1) << "the file was asked about earlier in the same unit";
    if (releasedAfter) {
      EXPECT_TRUE(res.Saved()) << res.message;
      EXPECT_EQ(pauses, releasedAfter);
      EXPECT_EQ(r, 3);
      f.ExpectConsistent("after the wait");
    } else {
      ASSERT_TRUE(other && other->Locked());
      EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
      EXPECT_EQ(res.message, std::string(kMsgSaveFailed) + "\r\n" + kMsgWaybillsBusy);
      EXPECT_EQ(pauses, 11) << "the retry rule's pauses, then the save gave up";
      EXPECT_TRUE(WaybillFiles(f) == before) << "nothing of the waybill written";
      other.reset();
      env.OnLockQuestion(nullptr);
      EXPECT_TRUE(f.Save(b, r).Saved());
      EXPECT_EQ(r, 3);
      f.ExpectConsistent("after the lock went");
    }
  }
}

}  // namespace
}  // namespace krt::test
