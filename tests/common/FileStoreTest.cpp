// The file primitives: opens, handles, record locks that behave per open file, the
// retry rule and extending with blank records.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/FileSets.h"
#include "common/FileStore.h"
#include "common/StagedWrites.h"
#include "common/Settings.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"
#include "support/TempDir.h"

namespace krt {
namespace {

using test::LockHolder;
using test::TempDir;

class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.SetPauseFunction([this](int ms) {
      ++pauses;
      pausedMs += ms;
    });
  }
  int16_t Open(const std::string& name, int recordLength = 256) {
    int16_t h = 0;
    int err = -1;
    EXPECT_TRUE(store.OpenRandomFile("label", dir / name, h, kRangeHigh, kAccessReadWrite, kLockShared, recordLength,
                                     err));
    EXPECT_EQ(err, 0);
    return h;
  }
  TempDir dir;
  FileStore store;
  int pauses = 0;
  int pausedMs = 0;
};

TEST_F(FileStoreTest, RefusedArgumentsOpenNothingAndReportNoError) {
  struct Case {
    const char* path;
    int range, access, lock;
  } cases[] = {{"   ", kRangeHigh, 3, 4}, {"", kRangeHigh, 3, 4}, {"x", 1, 3, 4}, {"x", kRangeHigh, 0, 4},
               {"x", kRangeHigh, 4, 4},  {"x", kRangeHigh, 3, 5}, {"x", kRangeHigh, 3, -1}};
  for (const auto& c : cases) {
    int16_t h = 77;
    int err = -1;
    std::string path = std::string(c.path) == "x" ? dir / "x" : c.path;
    EXPECT_FALSE(store.OpenRandomFile("l", path, h, c.range, c.access, c.lock, 256, err)) << c.path;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(h, 77) << "the handle is left as it was";
  }
  EXPECT_EQ(Open("x"), 256) << "no handle number was used up";
}

TEST_F(FileStoreTest, HandlesComeFromTheirRangesAndCloseClearsThem) {
  int16_t a = Open("a"), b = Open("b");
  EXPECT_EQ(a, 256);
  EXPECT_EQ(b, 257);
  int16_t low = 0;
  int err = 0;
  ASSERT_TRUE(store.OpenBinaryFile("l", dir / "c", low, kRangeLow, 3, 4, err));
  EXPECT_EQ(low, 1);
  EXPECT_TRUE(store.CloseFileNo(a, err));
  EXPECT_EQ(a, 0);
  EXPECT_FALSE(store.CloseFileNo(a, err)) << "closing the same handle twice";
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Open("d"), 256) << "the lowest free number is taken again";

  // Freed out of order (closed or released), the lowest free numbers come back first.
  std::vector<int16_t> more;
  for (const char* name : {"e", "f", "g", "h"}) more.push_back(Open(name));
  ASSERT_EQ(more.front(), 258);
  ASSERT_TRUE(store.CloseFileNo(more[2], err));
  ASSERT_TRUE(store.ReleaseFileNo(more[1], err));
  EXPECT_EQ(Open("i"), 259);
  EXPECT_EQ(Open("j"), 260);
  EXPECT_EQ(Open("k"), 262);
}

TEST_F(FileStoreTest, MissingFileIsCreatedButMissingFolderFails) {
  Open("new.KRT");
  EXPECT_TRUE(std::filesystem::exists(dir / "new.KRT"));
  int16_t h = 5;
  int err = 0;
  EXPECT_FALSE(store.OpenRandomFile("l", dir / "nofolder/x.KRT", h, kRangeHigh, 3, 4, 256, err));
  EXPECT_NE(err, 0);
  EXPECT_NE(err, kErrLocked);
  EXPECT_EQ(h, 5);
  EXPECT_FALSE(store.OpenExistingRandomFile("l", dir / "absent.KRT", h, kRangeHigh, 3, 4, 256, err));
  EXPECT_EQ(err, kErrFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir / "absent.KRT")) << "an open of an existing file creates nothing";
  EXPECT_TRUE(store.OpenExistingRandomFile("l", dir / "new.KRT", h, kRangeHigh, 3, 4, 256, err));
}

TEST_F(FileStoreTest, ReadBeyondTheEndLeavesTheRecordAndSucceeds) {
  int16_t h = Open("f");
  std::array<uint8_t, 10> buf;
  buf.fill(0xAB);
  EXPECT_EQ(store.GetRecord(h, 3, buf), 0);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(store.GetRecord(h, 0, buf), kErrBadRecordNumber);
  std::array<uint8_t, 300> tooLong{};
  EXPECT_EQ(store.GetRecord(h, 1, tooLong), kErrBadRecordLength);
}

TEST_F(FileStoreTest, LockThroughOneHandleBlocksAnotherHandleOfTheSameProgram) {
  // A lock taken through the write slot (100) must block the standing slot (0).
  int16_t writeHandle = Open("KANRI.KRT"), readHandle = Open("KANRI.KRT");
  std::array<uint8_t, 240> rec{};
  rec[0] = 7;
  ASSERT_EQ(store.PutRecord(writeHandle, 4, rec), 0);
  int err = 0;
  ASSERT_TRUE(store.LockRecordRetry(writeHandle, 4, err));
  EXPECT_EQ(store.GetRecord(readHandle, 4, rec), kErrLocked);
  EXPECT_EQ(store.PutRecord(readHandle, 4, rec), kErrLocked);
  EXPECT_EQ(store.GetRecord(readHandle, 3, rec), 0) << "other records stay free";
  EXPECT_EQ(store.GetRecord(writeHandle, 4, rec), 0) << "the holder reads its own locked record";
  EXPECT_FALSE(store.LockRecordRetry(readHandle, 4, err));
  EXPECT_EQ(err, kErrLocked);
  EXPECT_TRUE(store.UnlockRecord(writeHandle, 4, err));
  EXPECT_EQ(store.GetRecord(readHandle, 4, rec), 0);
}

TEST_F(FileStoreTest, ClosingAnotherHandleOfTheFileKeepsTheLock) {
  int16_t holder = Open("KANRI.KRT"), other = Open("KANRI.KRT"), third = Open("KANRI.KRT");
  int err = 0;
  ASSERT_TRUE(store.LockRecordRetry(holder, 4, err));
  ASSERT_TRUE(store.CloseFileNo(other, err));
  std::array<uint8_t, 16> buf{};
  EXPECT_EQ(store.GetRecord(third, 4, buf), kErrLocked);
  LockHolder probe(dir / "KANRI.KRT", 3 * 256, 256);
  EXPECT_FALSE(probe.Locked()) << "another process cannot take it either";
}

TEST_F(FileStoreTest, LockHeldByAnotherProcessFailsReadsAfterElevenPauses) {
  int16_t h = Open("DHEAD.KRT", 1280);
  std::array<uint8_t, 1101> head{};
  ASSERT_EQ(store.PutRecord(h, 2, head), 0);
  LockHolder other(dir / "DHEAD.KRT", 1280, 1280);
  ASSERT_TRUE(other.Locked());

  RetryRule retry(store);
  EXPECT_EQ(retry.Run([&] { return store.GetRecord(h, 2, head); }), kErrLocked);
  EXPECT_EQ(pauses, 11);
  EXPECT_EQ(pausedMs, 110);
  EXPECT_EQ(retry.Run([&] { return store.GetRecord(h, 1, head); }), 0) << "record 1 is not locked";
  EXPECT_EQ(pauses, 11) << "the count is shared by the call and used up";

  int err = 0;
  pauses = 0;
  EXPECT_FALSE(store.LockRecordRetry(h, 2, err));
  EXPECT_EQ(err, kErrLocked);
  EXPECT_EQ(pauses, 6) << "seven tries with the retry pause between them";
  other.Release();
  EXPECT_TRUE(store.LockRecordRetry(h, 2, err));
}

TEST(FileStoreQuiet, OneQuestionServesAnOperationOnlyWhileNothingIsLocked) {
  TempDir dir;
  test::FaultEnv env;
  FileStore store(env);
  store.SetPauseFunction([](int) {});
  int16_t h = 0;
  int err = 0;
  ASSERT_TRUE(store.OpenRandomFile("l", dir / "DHEADS2.KRT", h, kRangeHigh, kAccessReadWrite, kLockShared, 128, err));
  std::array<uint8_t, 128> rec{};
  ASSERT_EQ(store.PutRecord(h, 3, rec), 0);

  int asked = env.LockQuestions();
  ASSERT_EQ(store.BeginQuiet(h), 0);
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(store.GetRecord(h, r, rec), 0);
    EXPECT_EQ(store.PutRecord(h, r, rec), 0);
  }
  EXPECT_EQ(env.LockQuestions(), asked + 1) << "one question for the six statements";
  store.EndQuiet(h);
  EXPECT_EQ(store.GetRecord(h, 1, rec), 0);
  EXPECT_EQ(env.LockQuestions(), asked + 2) << "after the operation every statement asks again";

  // Another program's lock on record 2 (or on the file's far end) keeps every
  // statement asking.
  for (uint64_t at : {uint64_t{128}, uint64_t{1} << 40}) {
    LockHolder other(dir / "DHEADS2.KRT", at, 128);
    ASSERT_TRUE(other.Locked());
    ASSERT_EQ(store.BeginQuiet(h), 0);
    EXPECT_EQ(store.GetRecord(h, 1, rec), 0);
    EXPECT_EQ(store.GetRecord(h, 2, rec), at == 128 ? kErrLocked : 0);
    EXPECT_EQ(store.PutRecord(h, 2, rec), at == 128 ? kErrLocked : 0);
    store.EndQuiet(h);
  }

  // The shared locks every open holds on the sentinel do not count as locked bytes.
  int16_t second = 0;
  ASSERT_TRUE(store.OpenRandomFile("l", dir / "DHEADS2.KRT", second, kRangeHigh, kAccessReadWrite, kLockShared, 128,
                                   err));
  asked = env.LockQuestions();
  ASSERT_EQ(store.BeginQuiet(h), 0);
  EXPECT_EQ(store.GetRecord(h, 1, rec), 0);
  EXPECT_EQ(env.LockQuestions(), asked + 1);
  EXPECT_EQ(store.BeginQuiet(777), kErrBadFileNumber);
}

// Bytes under the handle's own lock on a local folder need no question: no one else can
// hold a lock on them. Once the lock is given up, another program's lock on them is seen
// again. On a share every statement still asks.
TEST(FileStoreQuiet, BytesUnderTheHandlesOwnLockAskNothingUntilItIsGivenUp) {
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    TempDir dir;
    test::FaultEnv env;
    env.SetLocal(local);
    FileStore store(env);
    store.SetPauseFunction([](int) {});
    const std::string path = dir / "KANRI.KRT";
    int16_t h = 0;
    int err = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, kAccessReadWrite, kLockShared, 256, err));
    std::array<uint8_t, 240> rec{};
    ASSERT_EQ(store.PutRecord(h, 5, rec), 0);
    ASSERT_TRUE(store.LockRecordRetry(h, 4, err));

    struct Case {
      uint64_t offset, length;
      bool asks;
    };
    // Record 4 lies at 768..1023.
    for (const Case& c : {Case{768, 240, false}, Case{768, 256, false}, Case{1000, 24, false}, Case{700, 100, true},
                          Case{1000, 25, true}, Case{1024, 16, true}}) {
      std::vector<uint8_t> buf(c.length);
      const int asked = env.LockQuestions();
      EXPECT_EQ(store.GetBytes(h, c.offset, buf), 0);
      EXPECT_EQ(store.PutBytes(h, c.offset, buf), 0);
      EXPECT_EQ(env.LockQuestions() - asked, c.asks || !local ? 2 : 0) << c.offset << "+" << c.length;
    }

    ASSERT_TRUE(store.UnlockRecord(h, 4, err));
    LockHolder other(path, 768, 256);
    ASSERT_TRUE(other.Locked());
    EXPECT_EQ(store.GetRecord(h, 4, rec), kErrLocked) << "the answer went with the lock";
    EXPECT_EQ(store.PutRecord(h, 4, rec), kErrLocked);
    EXPECT_EQ(store.GetRecord(h, 3, rec), 0);
  }
}

// A file held for a write unit has its length asked of the disk once, through whichever
// handle of it asks first; the unit's kept writes still count in it. Whatever may let the
// length change other than through the unit ends the hold, and the next question goes
// to the disk again: so does a share, and a hold without a unit is none.
TEST(FileStoreHold, ALengthIsAskedOnceForTheUnitUntilAnythingMayChangeIt) {
  struct Fix {
    FileStore& store;
    int16_t a, b, kanri;
    StagedWrites& other;
  };
  const struct Case {
    const char* name;
    bool local, unit;
    std::function<void(Fix&)> between;
    bool askedAgain;
    uint64_t length;  // what Length then gives
  } cases[] = {
      {"nothing between", true, true, [](Fix&) {}, false, 400},
      {"a kept write past the end", true, true,
       [](Fix& f) { ASSERT_EQ(f.store.PutRecord(f.a, 300, std::array<uint8_t, 4>{1, 2, 3, 4}), kErrNone); }, false,
       1200},
      {"a share", false, true, [](Fix&) {}, true, 400},
      {"no unit open", true, false, [](Fix&) {}, true, 400},
      {"a unit of another ledger begun inside", true, true, [](Fix& f) { f.store.SetStaging(&f.other); }, true, 400},
      {"a lock given up", true, true,
       [](Fix& f) {
         int err = 0;
         ASSERT_TRUE(f.store.UnlockRecord(f.kanri, 2, err));
       },
       true, 400},
      {"a handle holding a lock closed", true, true,
       [](Fix& f) {
         int err = 0;
         ASSERT_TRUE(f.store.CloseFileNo(f.kanri, err));
       },
       true, 400},
      {"a write past the staging", true, true,
       [](Fix& f) { ASSERT_EQ(f.store.WriteThrough(f.a, 1000, std::array<uint8_t, 4>{1, 2, 3, 4}), kErrNone); }, true,
       1004},
      {"a write past the staging through a handle not held", true, true,
       [](Fix& f) {
         int err = 0;
         int16_t c = 0;
         ASSERT_TRUE(f.store.OpenRandomFile("l", f.store.PathOf(f.a), c, kRangeHigh, 3, 4, 4, err));
         ASSERT_EQ(f.store.WriteThrough(c, 2000, std::array<uint8_t, 4>{1, 2, 3, 4}), kErrNone);
       },
       true, 2004},
      {"a write past the staging to another file", true, true,
       [](Fix& f) { ASSERT_EQ(f.store.WriteThrough(f.kanri, 0, std::array<uint8_t, 4>{1, 2, 3, 4}), kErrNone); }, false,
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::FaultEnv env;
    env.SetLocal(c.local);
    FileStore store(env);
    const std::string path = dir / "TOKUIS1M.KRT";
    int err = 0;
    int16_t a = 0, b = 0, kanri = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", path, a, kRangeHigh, 3, 4, 4, err));
    ASSERT_TRUE(store.OpenRandomFile("l", path, b, kRangeHigh, 3, 4, 4, err));
    ASSERT_TRUE(store.OpenRandomFile("l", dir / "KANRI.KRT", kanri, kRangeHigh, 3, 4, 256, err));
    ASSERT_EQ(store.PutRecord(a, 100, std::array<uint8_t, 4>{}), kErrNone);
    ASSERT_TRUE(store.LockRecordRetry(kanri, 2, err));
    StagedWrites unit, other;
    unit.Reset(dir.Path() + "/", 1);
    other.Reset(dir.Path() + "/", 2);
    if (c.unit) store.SetStaging(&unit);
    store.Hold(a);
    store.Hold(b);
    uint64_t length = 0;
    ASSERT_EQ(store.Length(a, length), kErrNone);
    EXPECT_EQ(length, 400u);
    env.ClearLengthQuestions();
    Fix f{store, a, b, kanri, other};
    c.between(f);
    ASSERT_EQ(store.Length(b, length), kErrNone);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(env.LengthQuestions()[path], c.askedAgain ? 1 : 0);
    store.SetStaging(nullptr);
  }
}

TEST_F(FileStoreTest, RetryRuleStopsAtOnceOnOtherErrors) {
  RetryRule retry(store);
  int calls = 0;
  EXPECT_EQ(retry.Run([&] {
              ++calls;
              return int{kErrIo};
            }),
            kErrIo);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pauses, 0);
}

TEST_F(FileStoreTest, WholeFileLockAndLockArguments) {
  int16_t a = Open("f"), b = Open("f");
  int err = 0;
  ASSERT_TRUE(store.LockRecordRetry(a, 0, err));
  std::array<uint8_t, 4> buf{};
  EXPECT_EQ(store.GetRecord(b, 1000, buf), kErrLocked);
  EXPECT_FALSE(store.LockRecordRetry(a, 3, err)) << "the handle already holds these bytes";
  EXPECT_TRUE(store.UnlockRecord(a, -1, err));
  EXPECT_FALSE(store.UnlockRecord(a, 5, err)) << "unlocking what is not locked";
  EXPECT_NE(err, 0);

  EXPECT_FALSE(store.LockRecordRetry(0, 1, err));
  EXPECT_EQ(err, 0);
  int16_t bin = 0;
  ASSERT_TRUE(store.OpenBinaryFile("l", dir / "bin", bin, kRangeHigh, 3, 4, err));
  EXPECT_FALSE(store.LockRecordRetry(bin, 1, err));
  EXPECT_EQ(err, 0) << "a byte-access file takes no record lock";
}

TEST_F(FileStoreTest, FileInUseIsSeenThroughTheSentinelLock) {
  int err = 0;
  test::WriteFileBytes(dir / "GOODS.KRT", "x");
  EXPECT_FALSE(store.IsFileInUse(dir / "GOODS.KRT", err));
  FileStore otherProgram;
  int16_t h = 0;
  ASSERT_TRUE(otherProgram.OpenRandomFile("l", dir / "GOODS.KRT", h, kRangeHigh, 3, 4, 256, err));
  EXPECT_TRUE(store.IsFileInUse(dir / "GOODS.KRT", err));
  // Record locks and reads never meet the sentinel.
  ASSERT_TRUE(otherProgram.LockRecordRetry(h, 0, err));
  EXPECT_TRUE(otherProgram.UnlockRecord(h, 0, err));
  otherProgram.CloseFileNo(h, err);
  EXPECT_FALSE(store.IsFileInUse(dir / "GOODS.KRT", err));
  EXPECT_FALSE(store.IsFileInUse(dir / "missing.KRT", err));
}

// A released write-set file stays open underneath only on a local folder; on a share
// its close, where a lost write is reported, happens at every release.
TEST(FileStoreRelease, AFileIsKeptOpenOnlyWhereTheFolderIsLocal) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "share");
    TempDir dir;
    test::FaultEnv env;
    env.SetLocal(local);
    FileStore store(env);
    const std::string path = dir / "TOKUI.KRT";
    int err = 0;
    int16_t h = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 256, err));
    ASSERT_TRUE(store.LockRecordRetry(h, 3, err));
    env.FailCloses(kErrIo);
    const bool released = store.ReleaseFileNo(h, err);
    env.FailCloses(0);
    EXPECT_EQ(released, local) << "a share's failed close is reported";
    EXPECT_EQ(err, local ? kErrNone : kErrIo);
    EXPECT_EQ(store.IsOpen(h), false) << "the handle is given up either way";
    EXPECT_EQ(store.KeptFiles(), local ? 1u : 0u);
    // The record lock went with the handle; the in-use mark stays while the file does.
    FileStore other;
    int16_t o = 0;
    ASSERT_TRUE(other.OpenRandomFile("l", path, o, kRangeHigh, 3, 4, 256, err));
    EXPECT_TRUE(other.LockRecordRetry(o, 3, err));
    EXPECT_TRUE(other.UnlockRecord(o, 3, err));
    other.CloseFileNo(o, err);
    EXPECT_EQ(other.IsFileInUse(path, err), local);
    const int opens = env.Opens();
    int16_t again = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", path, again, kRangeHigh, 3, 4, 256, err));
    EXPECT_EQ(env.Opens(), local ? opens : opens + 1) << "a kept file is used again";
    ASSERT_TRUE(store.ReleaseFileNo(again, err));
    // This program's own maintenance finds the file free and closes what it kept.
    EXPECT_FALSE(store.IsFileInUse(path, err));
    EXPECT_EQ(store.KeptFiles(), 0u);
    EXPECT_FALSE(other.IsFileInUse(path, err));
  }
}

// A kept file is used again only while its name shows that very file: one question of
// the name, and a kept file only (ReopenKeptFile opens nothing else). A file removed or
// replaced is opened afresh; a link put in its place (even to the same file) is no
// regular file and is refused as at any open; a file rewritten in place is the same.
TEST(FileStoreRelease, AKeptFileRemovedOrReplacedIsOpenedAfresh) {
  const struct {
    const char* name;
    bool reused;
    int openError;  // of the fresh open
    std::string read;
  } cases[] = {
      {"rewritten in place", true, kErrNone, "new."},
      {"replaced", false, kErrNone, "new."},
      {"removed", false, kErrNone, std::string(4, '\0')},
      {"a link to itself", false, kErrNotRegularFile, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::FaultEnv env;
    env.SetLocal(true);
    FileStore store(env);
    const std::string path = dir / "GOODS.KRT";
    int err = 0;
    int16_t h = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 4, err));
    ASSERT_EQ(store.PutRecord(h, 1, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("old."), 4)), kErrNone);
    ASSERT_TRUE(store.ReleaseFileNo(h, err));
    const std::string which = c.name;
    if (which == "rewritten in place") {
      test::WriteFileBytes(path, "new.");
    } else if (which == "replaced") {
      test::WriteFileBytes(dir / "new", "new.");
      std::filesystem::rename(dir / "new", path);
    } else if (which == "removed") {
      std::filesystem::remove(path);
    } else {
      std::filesystem::rename(path, dir / "real");
      std::filesystem::create_symlink(dir / "real", path);
    }
    const int names = env.NameQuestions(), opens = env.Opens();
    EXPECT_EQ(store.ReopenKeptFile(path, h, 4), c.reused);
    EXPECT_EQ(env.NameQuestions() - names, 1);
    EXPECT_EQ(env.Opens(), opens) << "nothing opened but a kept file";
    EXPECT_EQ(store.KeptFiles(), 0u);
    if (!c.reused) {
      EXPECT_EQ(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 4, err), c.openError == kErrNone);
      EXPECT_EQ(err, c.openError);
      if (c.openError != kErrNone) continue;
    }
    uint8_t got[4] = {};
    ASSERT_EQ(store.GetRecord(h, 1, got), kErrNone);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), c.read);
  }
}

// The sets of two folders opened in turn: each folder's files, kept under its names
// stamp, are taken again on that stamp alone, however often the other folder's set was
// opened between; once a folder's names change its files are asked after by name.
TEST(FileStoreRelease, KeptFilesOfTwoFoldersOpenedInTurnAreTakenOnEachFoldersStamp) {
  TempDir a, b;
  test::FaultEnv env;
  env.SetLocal(true);
  env.StampNames(true);
  FileStore store(env);
  const std::string paths[] = {a / "GOODS.KRT", b / "GOODS.KRT"};
  int err = 0;
  int16_t h = 0;
  for (const std::string& path : paths) {
    ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 4, err));
    ASSERT_TRUE(store.ReleaseFileNo(h, err));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the names stand still
  // Round 0 finds each file at its name under its folder's stamp; the later rounds take
  // them on the stamp; the last follows a new name in the first folder.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    if (round == 3) test::WriteFileBytes(a / "NEW.tmp", "x");
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(paths[i]);
      const int names = env.NameQuestions(), opens = env.Opens();
      store.BeginSetOpen(paths[i]);
      ASSERT_TRUE(store.ReopenKeptFile(paths[i], h, 4));
      store.EndSetOpen();
      EXPECT_EQ(env.NameQuestions() - names, round == 0 || (round == 3 && i == 0) ? 1 : 0);
      EXPECT_EQ(env.Opens(), opens) << "the kept file";
      ASSERT_TRUE(store.ReleaseFileNo(h, err));
    }
  }
}

// Where the folder is local a file's bytes are read in place from its map, which
// shares what every write statement wrote, and never past the length last asked.
TEST(FileStoreInPlace, ALocalFileIsReadInPlaceAndSeesEveryWrite) {
  TempDir dir;
  test::FaultEnv env;
  env.SetLocal(true);
  FileStore store(env);
  const std::string path = dir / "DHEADS2S.KRT";
  int err = 0;
  int16_t h = 0;
  ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 128, err));
  std::vector<uint8_t> rec(128, 'a');
  ASSERT_EQ(store.PutRecord(h, 1, rec), kErrNone);
  bool on = false;
  uint64_t length = 0;
  const uint8_t* base = nullptr;
  ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
  ASSERT_TRUE(on);
  EXPECT_EQ(length, 128u);
  const uint8_t* at = nullptr;
  ASSERT_EQ(store.ReadInPlace(h, 0, 128, at), kErrNone);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, base);
  EXPECT_EQ(at[127], 'a');

  // A later write is seen at the same address; the record it adds lies past the
  // length asked and is left to a statement until the file is asked again.
  rec.assign(128, 'b');
  ASSERT_EQ(store.PutRecord(h, 1, rec), kErrNone);
  EXPECT_EQ(at[0], 'b');
  ASSERT_EQ(store.PutRecord(h, 2, rec), kErrNone);
  const uint8_t* second = nullptr;
  ASSERT_EQ(store.ReadInPlace(h, 128, 128, second), kErrNone);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
  EXPECT_EQ(length, 256u);
  ASSERT_EQ(store.ReadInPlace(h, 128, 128, second), kErrNone);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[0], 'b');
  EXPECT_EQ(at[0], 'b') << "an address from the shorter map stays valid";

  // Bytes another program locked: the same answer as a read.
  {
    LockHolder other(path, 128, 128);
    EXPECT_EQ(store.ReadInPlace(h, 128, 128, second), kErrLocked);
    EXPECT_EQ(store.GetRecord(h, 2, rec), kErrLocked);
  }

  // Cut by another program: the next ask sees the shorter file and nothing past its
  // end is touched (that would fault).
  ASSERT_EQ(::truncate(path.c_str(), 200), 0);
  ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
  EXPECT_EQ(length, 200u);
  ASSERT_EQ(store.ReadInPlace(h, 128, 128, second), kErrNone);
  EXPECT_EQ(second, nullptr);
  // Lengthened and cut again by another program: each ask of the length sees it.
  for (off_t cut : {off_t{900}, off_t{200}}) {
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    ASSERT_EQ(store.Length(h, length), kErrNone);
    EXPECT_EQ(length, static_cast<uint64_t>(cut));
  }
  // Cut through another handle of this program: every handle of the file stops there.
  int16_t cutter = 0;
  ASSERT_TRUE(store.OpenRandomFile("l", path, cutter, kRangeHigh, 3, 4, 128, err));
  ASSERT_EQ(store.Truncate(cutter, 64), kErrNone);
  ASSERT_EQ(store.ReadInPlace(h, 0, 128, second), kErrNone);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(store.ReadInPlace(h, 0, 64, second), kErrNone);
  EXPECT_NE(second, nullptr);
  ASSERT_TRUE(store.CloseFileNo(cutter, err));

  // While a write unit keeps writes for the file, its reads are statements that see them.
  StagedWrites unit;
  unit.Reset(dir.Path() + "/", 1);
  store.SetStaging(&unit);
  rec.assign(128, 'c');
  ASSERT_EQ(store.PutRecord(h, 1, rec), kErrNone);
  ASSERT_EQ(store.ReadInPlace(h, 0, 64, second), kErrNone);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
  EXPECT_FALSE(on);
  std::vector<uint8_t> got(128, 0);
  ASSERT_EQ(store.GetRecord(h, 1, got), kErrNone);
  EXPECT_EQ(got[100], 'c');
  EXPECT_EQ(at[0], 'b') << "the file itself is not written before the unit commits";
  store.SetStaging(nullptr);
}

// A file past a gigabyte (the heads of a million waybills) is read in place too; a
// sparse one costs no disk.
TEST(FileStoreInPlace, AFileOfMoreThanAGigabyteIsReadInPlace) {
  TempDir dir;
  test::FaultEnv env;
  env.SetLocal(true);
  FileStore store(env);
  const std::string path = dir / "DHEADS2S.KRT";
  int err = 0;
  int16_t h = 0;
  ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 1280, err));
  std::vector<uint8_t> rec(1280, 'z');
  constexpr int32_t kLast = 1'000'000;
  ASSERT_EQ(store.PutRecord(h, kLast, rec), kErrNone);
  bool on = false;
  uint64_t length = 0;
  const uint8_t* base = nullptr;
  ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
  ASSERT_TRUE(on);
  EXPECT_EQ(length, uint64_t{kLast} * 1280);
  const uint8_t* at = nullptr;
  ASSERT_EQ(store.ReadInPlace(h, uint64_t{kLast - 1} * 1280, 1280, at), kErrNone);
  ASSERT_NE(at, nullptr) << "read by a statement instead";
  EXPECT_EQ(at[1279], 'z');
  ASSERT_TRUE(store.CloseFileNo(h, err));
}

// On a share nothing is mapped. A map holds the open file and with it the in-use
// mark: closing, or the program's own maintenance asking, lets go of both.
TEST(FileStoreInPlace, AShareMapsNothingAndAMapKeepsNoMarkPastTheClose) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "share");
    TempDir dir;
    test::FaultEnv env;
    env.SetLocal(local);
    FileStore store(env), other;
    const std::string path = dir / "DHEADS2.KRT";
    int err = 0;
    int16_t h = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 256, err));
    std::vector<uint8_t> rec(256, 'k');
    ASSERT_EQ(store.PutRecord(h, 1, rec), kErrNone);
    bool on = false;
    uint64_t length = 0;
    const uint8_t* base = nullptr;
    ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
    EXPECT_EQ(on, local);
    EXPECT_EQ(base != nullptr, local);
    EXPECT_EQ(env.MapAsks(), local ? 1 : 0);
    const uint8_t* at = nullptr;
    ASSERT_EQ(store.ReadInPlace(h, 0, 256, at), kErrNone);
    EXPECT_EQ(at != nullptr, local);
    ASSERT_TRUE(store.CloseFileNo(h, err));
    EXPECT_FALSE(other.IsFileInUse(path, err));

    ASSERT_TRUE(store.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, 256, err));
    ASSERT_EQ(store.MapFile(h, on, length, base), kErrNone);
    ASSERT_TRUE(store.ReleaseFileNo(h, err));
    EXPECT_EQ(other.IsFileInUse(path, err), local) << "kept open with its map";
    EXPECT_FALSE(store.IsFileInUse(path, err));
    EXPECT_FALSE(other.IsFileInUse(path, err));
  }
}

TEST_F(FileStoreTest, FailedWritesAreReported) {
  test::FaultEnv env;
  FileStore faulty(env);
  int16_t h = 0;
  int err = 0;
  ASSERT_TRUE(faulty.OpenRandomFile("l", dir / "f", h, kRangeHigh, 3, 4, 256, err));
  env.FailWritesAfter(0, kErrDiskFull);
  std::array<uint8_t, 8> rec{};
  EXPECT_EQ(faulty.PutRecord(h, 1, rec), kErrDiskFull);

  // A close that reports a lost write: false with the error, the caller's handle kept;
  // the file is closed all the same, so its locks are gone and the number is free.
  ASSERT_TRUE(faulty.LockRecordRetry(h, 1, err));
  env.FailCloses(kErrIo);
  const int16_t was = h;
  EXPECT_FALSE(faulty.CloseFileNo(h, err));
  EXPECT_EQ(err, kErrIo);
  EXPECT_EQ(h, was);
  EXPECT_FALSE(faulty.IsOpen(h));
  LockHolder other(dir / "f", 0, 256);
  EXPECT_TRUE(other.Locked()) << "the lock went with the close";
}

// ExtendSlotFile: which records exist and which blanks get written.
struct ExtendCase {
  int slot;
  std::size_t initialBytes;
  int32_t count;
  std::size_t expectedBytes;
};

class ExtendSlotFileTest : public ::testing::TestWithParam<ExtendCase> {};

TEST_P(ExtendSlotFileTest, WritesBlanksUpToTheRecordBeforeCount) {
  const ExtendCase& c = GetParam();
  TempDir dir;
  Session s(dir.Path());
  SetDataFolderPaths(s, dir.Path());
  const std::string path = s.Paths[c.slot];
  test::WriteFileBytes(path, std::string(c.initialBytes, '\x55'));
  int err = 0;
  ASSERT_TRUE(OpenSlot(s, c.slot, err));
  EXPECT_TRUE(ExtendSlotFile(s, c.slot, c.count));
  std::string bytes = test::ReadFileBytes(path);
  EXPECT_EQ(bytes.size(), c.expectedBytes);
  // Every byte beyond what existed before (and a tail too short to count) is zero.
  const int L = SlotInfoOf(c.slot).recordLength;
  std::size_t keep = c.initialBytes - (c.initialBytes % L) + ((c.initialBytes % L) * 10 >= static_cast<std::size_t>(L) ? c.initialBytes % L : 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], i < keep ? '\x55' : '\0') << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendSlotFileTest,
    ::testing::Values(ExtendCase{slot::kGoods, 0, 1, 0},            // nothing before record 1
                      ExtendCase{slot::kGoods, 0, 4, 2 * 256 + 188},  // blanks 1, 2, 3
                      ExtendCase{slot::kCustomer, 2560, 13, 11 * 256 + 126},  // blanks 11 and 12
                      ExtendCase{slot::kWaybillHead, 3661, 4, 3661},  // 1101-byte tail counts as record 3
                      ExtendCase{slot::kGoodsKey, 256 + 20, 3, 256 + 256},  // 20-byte tail is overwritten
                      ExtendCase{slot::kGoodsKey + 3, 8, 6, 20},            // mirror: 4-byte blanks
                      ExtendCase{slot::kRequester1, 0, 3, 2048},            // 1024-byte lists
                      ExtendCase{slot::kKanri, 0, 40, 0}));                 // management files: never

TEST(ExtendSlotFile, FailsOnASlotWithoutAFile) {
  TempDir dir;
  Session s(dir.Path());
  EXPECT_FALSE(ExtendSlotFile(s, slot::kGoods, 5));
  EXPECT_FALSE(ExtendSlotFile(s, 90, 5));
  EXPECT_TRUE(ExtendSlotFile(s, slot::kKanri + slot::kWrite, 5));
}


// A write unit asks whether the pages it would write through a map are clean: a file
// just written is not, the same file once its writes are on the disk is, and a write
// into one page of it makes that page dirty again (with those the kernel keeps in one
// piece with it, which it does not say). A memory file system's pages never
// go to a disk: they are never clean (a store through the map costs nothing there).
TEST(FileStoreInPlace, PagesAreCleanOnlyOnceTheDiskTookTheirWrites) {
  const struct {
    const char* name;
    std::filesystem::path base;
    bool memory;
  } cases[] = {
      {"the system's temporary folder", std::filesystem::temp_directory_path(), false},
      {"a memory file system", "/dev/shm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct statfs fs;
    if (::statfs(c.base.c_str(), &fs) != 0) continue;
    const bool memory = static_cast<unsigned long>(fs.f_type) == 0x01021994UL;
    const bool ext = static_cast<unsigned long>(fs.f_type) == 0xEF53UL;
    if (memory != c.memory || (!memory && !ext)) continue;  // not that kind of folder here
    std::string tmpl = (c.base / "krt-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string path = tmpl + "/DHEADS1M.KRT";
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(FileEnv::Posix().Open(path, file), kErrNone);
    const std::vector<uint8_t> bytes(64 * 1024, 'a');
    ASSERT_EQ(file->WriteAt(0, bytes), kErrNone);
    EXPECT_FALSE(file->PagesClean(0, bytes.size())) << "just written";
    ASSERT_EQ(file->SyncData(), kErrNone);
    if (memory) {
      EXPECT_FALSE(file->PagesClean(0, bytes.size()));
    } else if (file->PagesClean(0, bytes.size())) {
      const uint8_t b = 'b';
      ASSERT_EQ(file->WriteAt(40000, std::span(&b, 1)), kErrNone);
      EXPECT_FALSE(file->PagesClean(0, bytes.size()));
      EXPECT_FALSE(file->PagesClean(36864, 40960)) << "the page written";
    } else {
      ADD_FAILURE() << "written to the disk but not clean (a kernel before 6.5 cannot tell)";
    }
    ASSERT_EQ(file->Close(), kErrNone);
    std::filesystem::remove_all(tmpl);
  }
}
}  // namespace
}  // namespace krt
