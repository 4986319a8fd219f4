// Reads in place: where the data folder is local the views read the tables from maps
// of the files. The same saves, key changes, deletions and moves made through maps and
// through statements (a share) must leave the same files byte for byte; a file another
// program replaced or cut between two saves is read as it now is; the reads of a write
// unit see what the unit keeps.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "IndexFixture.h"
#include "common/Journal.h"
#include "index/TableCheck.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

std::vector<std::string> TableFileNames() {
  std::vector<std::string> names;
  for (int k = 1; k <= 5; ++k)
    for (const char* part : {"", "M", "S"}) names.push_back("DHEADS" + std::to_string(k) + part + ".KRT");
  return names;
}

::testing::AssertionResult SameTables(const TempDir& a, const TempDir& b) {
  for (const std::string& name : TableFileNames()) {
    auto same = SameBytes(ReadFileBytes(a / name), ReadFileBytes(b / name));
    if (!same) return same << " in " << name;
  }
  return SameBytes(ReadFileBytes(a / "KANRI.KRT"), ReadFileBytes(b / "KANRI.KRT")) << " in KANRI.KRT";
}

void ExpectWhole(Session& s, int32_t records) {
  for (int k = 0; k < kWaybillTables; ++k) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(s, WaybillTableDesc(k, s.NumberingKind), records, problems, false, 20))
        << "table " << k + 1 << ": " << (problems.empty() ? "" : problems.front());
  }
}

WaybillHeadRecord Head(std::mt19937& rng, int32_t r) {
  auto date = [&] { return "202401" + std::to_string(10 + rng() % 15); };
  return MakeHead(1 + rng() % 300, "24" + std::to_string(100000 + r), date(), date(), rng() % 3 ? "" : date(),
                  1 + static_cast<int32_t>(rng() % 30), rng() % 2 ? "山田商店" : "Ｔａｎａｋａ");
}

// Two data folders, one read through maps and one through statements.
struct Pair {
  FaultEnv local, share;
  bool localSet = (local.SetLocal(true), true);  // before the fixtures open their files
  IndexFixture mapped{1, local}, statements{1, share};
};

TEST(InPlaceReads, SavesThroughMapsWriteTheSameFilesAsThroughStatements) {
  Pair p;
  std::mt19937 rng(5);
  std::map<int32_t, WaybillHeadRecord> heads;
  int32_t count = 0;
  for (int step = 1; step <= 1200; ++step) {
    const int what = static_cast<int>(rng() % 100);
    if (what < 65 || heads.empty()) {
      const int32_t r = ++count;
      heads[r] = Head(rng, r);
      for (IndexFixture* fx : {&p.mapped, &p.statements})
        ASSERT_TRUE(UpdateWaybillKeys(fx->s, {}, heads[r], r, false, 1)) << "step " << step;
    } else if (what < 90) {
      // A key change: the old entry out and the new one in, in one write unit.
      const int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
      WaybillHeadRecord old = heads[r];
      heads[r] = Head(rng, r);
      for (IndexFixture* fx : {&p.mapped, &p.statements})
        ASSERT_TRUE(UpdateWaybillKeys(fx->s, old, heads[r], r, true, 2)) << "step " << step;
    } else if (what < 95) {
      const int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
      for (IndexFixture* fx : {&p.mapped, &p.statements})
        ASSERT_TRUE(MarkWaybillKeysDeleted(fx->s, r)) << "step " << step;
    } else {
      // An own-number move in the first table.
      const int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
      heads[r].Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(1 + rng() % 300));
      SearchKeyEntry e = BuildWaybillKeyEntry(0, heads[r], r, 1, 1);
      for (IndexFixture* fx : {&p.mapped, &p.statements}) {
        RetryRule retry(fx->s.files);
        TableView v(fx->s, WaybillTableDesc(0, 1), false, retry);
        int32_t slot = 0;
        ASSERT_TRUE(v.GetMirror(r, slot)) << "step " << step;
        ASSERT_TRUE(WaybillKeyMove(fx->s, 0, slot, e)) << "step " << step;
      }
    }
    if (step % 150 == 0) {
      ASSERT_TRUE(SameTables(p.mapped.dir, p.statements.dir)) << "after step " << step;
    }
  }
  ExpectWhole(p.mapped.s, count);
  // The maps did the reading: statements read a small part of what the share's read.
  EXPECT_GT(p.local.MapAsks(), 0);
  EXPECT_LT(p.local.ReadBytes() * 4, p.share.ReadBytes())
      << p.local.ReadBytes() << " bytes read by statements locally, " << p.share.ReadBytes() << " on the share";
}

// The write set is opened for each save and given up after it, as the programs' saves
// do; on a local folder the files, with their maps, stay open underneath.
bool SaveKept(Session& s, const WaybillHeadRecord& h, int32_t r) {
  if (!OpenKanriFile2(s) || !OpenWaybillFileSet2(s)) return false;
  const bool saved = UpdateWaybillKeys(s, {}, h, r, false, 1);
  return ReleaseWaybillFileSet2(s) && ReleaseKanriFile2(s) && saved;
}

// Sets a file to the bytes in place: the same file, shorter than before.
void CutInPlace(const std::string& path, const std::string& bytes) {
  std::filesystem::resize_file(path, bytes.size());
  WriteFileBytes(path, bytes);
}

TEST(InPlaceReads, AFileReplacedOrCutBetweenTwoSavesIsReadAsItNowIs) {
  FaultEnv local, share;
  local.SetLocal(true);
  TempDir base;
  MakeDataSet(base.Path(), kManyLedgerRecords);
  std::filesystem::create_directories(base / "Data");
  Session s(base.Path(), local);
  SetDataFolderPaths(s, base.Path());
  ASSERT_TRUE(OpenKanriFiles(s));
  std::mt19937 rng(11);
  std::vector<WaybillHeadRecord> heads;
  for (int32_t r = 1; r <= 400; ++r) heads.push_back(Head(rng, r));
  for (int32_t r = 1; r <= 200; ++r) ASSERT_TRUE(SaveKept(s, heads[static_cast<std::size_t>(r - 1)], r));
  // What a restore would bring back, taken after 200 saves.
  TempDir snapshot;
  std::filesystem::copy(base.Path(), snapshot.Path(), std::filesystem::copy_options::recursive |
                                                          std::filesystem::copy_options::overwrite_existing);
  for (int32_t r = 201; r <= 400; ++r) ASSERT_TRUE(SaveKept(s, heads[static_cast<std::size_t>(r - 1)], r));
  ASSERT_GT(s.files.KeptFiles(), 0u);

  // Another program brings the snapshot back: most files replaced by a rename, the
  // mirrors and the management file rewritten in place, shorter than the maps kept.
  for (const std::string& name : TableFileNames()) {
    const std::string bytes = ReadFileBytes(snapshot / name);
    if (name.ends_with("M.KRT")) {
      ASSERT_LT(bytes.size(), ReadFileBytes(base / name).size()) << name;
      CutInPlace(base / name, bytes);
    } else {
      WriteFileBytes(base / (name + ".new"), bytes);
      std::filesystem::rename(base / (name + ".new"), base / name);
    }
  }
  CutInPlace(base / "KANRI.KRT", ReadFileBytes(snapshot / "KANRI.KRT"));

  // The same further saves there and on a copy of the snapshot through statements.
  TempDir copy;
  std::filesystem::copy(snapshot.Path(), copy.Path(), std::filesystem::copy_options::recursive |
                                                          std::filesystem::copy_options::overwrite_existing);
  Session other(copy.Path(), share);
  SetDataFolderPaths(other, copy.Path());
  ASSERT_TRUE(OpenKanriFiles(other));
  for (int32_t r = 201; r <= 260; ++r) {
    ASSERT_TRUE(SaveKept(s, heads[static_cast<std::size_t>(r - 1)], r)) << r;
    ASSERT_TRUE(SaveKept(other, heads[static_cast<std::size_t>(r - 1)], r)) << r;
  }
  EXPECT_TRUE(SameTables(base, copy));
  ASSERT_TRUE(OpenWaybillFileSet(s));
  ExpectWhole(s, 260);
}

TEST(InPlaceReads, AWriteUnitsReadsSeeWhatItKeeps) {
  Pair p;
  std::mt19937 rng(3);
  for (int32_t r = 1; r <= 120; ++r) {
    WaybillHeadRecord h = Head(rng, r);
    for (IndexFixture* fx : {&p.mapped, &p.statements}) ASSERT_TRUE(UpdateWaybillKeys(fx->s, {}, h, r, false, 1));
  }
  // Waybill 121 saved and changed twice in one unit: each change finds the entry the
  // one before kept (else the waybill would be listed twice).
  WaybillHeadRecord first = Head(rng, 121), second = Head(rng, 121), third = Head(rng, 121);
  for (IndexFixture* fx : {&p.mapped, &p.statements}) {
    const std::string before = ReadFileBytes(fx->dir / "DHEADS2M.KRT");
    WriteUnit unit(fx->s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    ASSERT_TRUE(UpdateWaybillKeys(fx->s, {}, first, 121, false, 1));
    {
      RetryRule retry(fx->s.files);
      TableView v(fx->s, WaybillTableDesc(1, 1), true, retry);
      int32_t slot = 0;
      ASSERT_TRUE(v.GetMirror(121, slot));
      EXPECT_NE(slot, 0) << "the kept mirror value";
      SearchKeyEntry e;
      ASSERT_TRUE(v.GetEntry(slot, e));
      EXPECT_EQ(e.Get(WaybillKeyFields::recordNo), 121);
    }
    ASSERT_TRUE(UpdateWaybillKeys(fx->s, first, second, 121, true, 1));
    ASSERT_TRUE(UpdateWaybillKeys(fx->s, second, third, 121, true, 1));
    EXPECT_EQ(ReadFileBytes(fx->dir / "DHEADS2M.KRT"), before) << "nothing written before the commit";
    ASSERT_TRUE(unit.Commit());
    ExpectWhole(fx->s, 121);
  }
  EXPECT_TRUE(SameTables(p.mapped.dir, p.statements.dir));

  // One view: what it flushed inside the unit is read back as the unit keeps it, not
  // as the map still shows the file.
  for (IndexFixture* fx : {&p.mapped, &p.statements}) {
    const std::string before = ReadFileBytes(fx->dir / "DHEADS2M.KRT");
    WriteUnit unit(fx->s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    RetryRule retry(fx->s.files);
    TableView v(fx->s, WaybillTableDesc(1, 1), true, retry);
    int32_t slot = 0;
    ASSERT_TRUE(v.GetMirror(5, slot));
    ASSERT_NE(slot, 0);
    v.PutMirror(5, slot + 1000);
    ASSERT_TRUE(v.Flush());
    int32_t again = 0;
    ASSERT_TRUE(v.GetMirror(5, again));
    EXPECT_EQ(again, slot + 1000);
    unit.Abandon();
    EXPECT_EQ(ReadFileBytes(fx->dir / "DHEADS2M.KRT"), before);
  }
}

// A record another program holds locked is waited for and given up on as a read
// statement would be; the records beside it are read.
TEST(InPlaceReads, BytesLockedElsewhereAreWaitedForAsByAStatement) {
  Pair p;
  std::mt19937 rng(9);
  for (int32_t r = 1; r <= 300; ++r) {
    WaybillHeadRecord h = Head(rng, r);
    for (IndexFixture* fx : {&p.mapped, &p.statements}) ASSERT_TRUE(UpdateWaybillKeys(fx->s, {}, h, r, false, 1));
  }
  for (IndexFixture* fx : {&p.mapped, &p.statements}) {
    LockHolder other(fx->dir / "DHEADS2S.KRT", 128, 128);
    const SearchDirEntry* rec = nullptr;
    {
      RetryRule retry(fx->s.files);
      TableView v(fx->s, WaybillTableDesc(1, 1), false, retry);
      // In place the record alone is read; a statement reads the whole directory.
      if (fx == &p.mapped) EXPECT_TRUE(v.PeekDir(1, rec));
      const int before = fx->pauses;
      EXPECT_FALSE(v.PeekDir(2, rec));
      EXPECT_EQ(fx->pauses - before, 11);
    }
    RetryRule retry(fx->s.files);
    TableView v(fx->s, WaybillTableDesc(1, 1), false, retry);
    if (fx == &p.mapped) EXPECT_TRUE(v.PeekDir(1, rec));
    int32_t slot = 0;
    EXPECT_TRUE(v.GetMirror(7, slot));
    EXPECT_NE(slot, 0);
  }
}

}  // namespace
}  // namespace krt::test
