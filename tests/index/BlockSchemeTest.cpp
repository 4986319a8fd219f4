// The block scheme on the waybill tables: the cases that decide where an entry goes,
// checked byte for byte against the plain model where the outcome is a whole table,
// and the mended cases (bounds by a(0), a located miss, a blank directory record, an
// existing waybill without entry, failures that must come back as false).

#include <gtest/gtest.h>

#include <climits>

#include <functional>
#include <random>

#include "IndexFixture.h"
#include "ReferenceModel.h"
#include "index/BlockScheme.h"
#include "index/TableCheck.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

// Table 1 (reception date, text order) filled with bare keys through the engine and
// the model alike.
class BlockScheme : public ::testing::Test {
 protected:
  static constexpr int kTable = 1;
  static SearchKeyEntry Entry(const std::string& key, int32_t r) { return KeyEntry(key, r); }
  int32_t Add(const std::string& key) {
    int32_t r = ++count;
    model.ledgerCount = count;
    EXPECT_TRUE(InsertWaybillKey(fx.s, kTable, Entry(key, r), r)) << key;
    model.Insert(Entry(key, r), r);
    return r;
  }
  void AddRange(char letter, int from, int to) {
    for (int i = from; i <= to; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%c%03d", letter, i);
      Add(buf);
    }
  }
  void ExpectSameAsModel() {
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), std::string(model.key.begin(), model.key.end())));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2M"), std::string(model.mirror.begin(), model.mirror.end())));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2S"), std::string(model.dir.begin(), model.dir.end())));
    EXPECT_EQ(fx.Counter(34, 0), model.a0);
    EXPECT_EQ(fx.Counter(34, 1), model.a1);
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(fx.s, desc, count, problems)) << (problems.empty() ? "" : problems.front());
  }
  SearchDirEntry Dir(int32_t d) {
    SearchDirEntry r;
    ReadSlotRecord(fx.s, desc.dirSlot, d, r);
    return r;
  }
  int32_t Mirror(int32_t r) {
    SearchMirrorEntry m;
    ReadSlotRecord(fx.s, desc.mirrorSlot, r, m);
    return m.Get(SearchMirrorEntry::slot);
  }
  // Three blocks: A000-A199 (full), B000-B199 (full), C000 (the last block).
  void TwoFullBlocksAndALastOne() {
    AddRange('A', 0, 99);
    Add("B000");
    AddRange('A', 100, 199);
    AddRange('B', 1, 99);
    Add("C000");
    AddRange('B', 100, 199);
    ASSERT_EQ(BlockOf(desc, Dir(1), 1).Count(), 200);
    ASSERT_EQ(BlockOf(desc, Dir(2), 2).Count(), 200);
    ASSERT_EQ(BlockOf(desc, Dir(3), 3).Count(), 1);
  }

  IndexFixture fx{1};
  TableDesc desc = WaybillTableDesc(kTable, 1);
  ModelTable model{desc};
  int32_t count = 0;
};

TEST_F(BlockScheme, FirstEntryStartsBlockOneAtSlot101) {
  int32_t r = Add("20240110");
  EXPECT_EQ(Mirror(r), 101);
  EXPECT_EQ(BlockOf(desc, Dir(1), 1).first, 101);
  EXPECT_EQ(BlockOf(desc, Dir(1), 1).last, 101);
  EXPECT_EQ(fx.Counter(34, 0), 1);
  EXPECT_EQ(fx.Counter(34, 1), 1);
  ExpectSameAsModel();
}

TEST_F(BlockScheme, The101stEntryGoesAloneOrSendsTheLastEntryOn) {
  AddRange('K', 1, 100);
  int32_t above = Add("K500");
  EXPECT_EQ(Mirror(above), 301) << "a key not below the last entry starts block 2 alone";
  EXPECT_EQ(BlockOf(desc, Dir(1), 1).Count(), 100);
  // Block 2 is the last block now; fill it and send a smaller key in.
  AddRange('L', 1, 99);
  int32_t below = Add("K700");
  EXPECT_EQ(fx.Counter(34, 1), 3);
  EXPECT_EQ(BlockOf(desc, Dir(3), 3).first, 501) << "the last entry moved into block 3";
  EXPECT_NE(Mirror(below), 501);
  ExpectSameAsModel();
}

TEST_F(BlockScheme, FullMiddleBlocksCarryAndSplit) {
  TwoFullBlocksAndALastOne();
  // Between two full blocks: the new key alone in a new block placed between them.
  int32_t gap = Add("A500");
  EXPECT_EQ(Mirror(gap), 701);
  EXPECT_EQ(BlockOf(desc, Dir(2), 2).first, 701);
  EXPECT_EQ(fx.Counter(34, 0), 4);
  // Inside a full block whose next has room now: the last entry is carried over.
  int32_t inside = Add("A050x");
  EXPECT_EQ(BlockOf(desc, Dir(1), 1).Count(), 200);
  EXPECT_EQ(BlockOf(desc, Dir(2), 2).Count(), 2);
  EXPECT_NE(Mirror(inside), 0);
  ExpectSameAsModel();
}

TEST_F(BlockScheme, EqualKeysKeepTheirOrderAndFillEarlierBlocksWithRoom) {
  for (int i = 0; i < 90; ++i) Add("20240110");
  for (int32_t r = 1; r <= 90; ++r) EXPECT_EQ(Mirror(r), 100 + r) << "equal keys in the order they came";
  for (int i = 0; i < 700; ++i) Add(i % 3 == 0 ? "" : "20240110");
  ExpectSameAsModel();
}

TEST_F(BlockScheme, EmptyKeysSplittingFullBlocksStayAheadOfLaterBlocks) {
  // Nearly all keys empty (no e-mail address, no desired date), a few not: every block
  // begins with the empty key, and a new block of empty keys must stay before the last.
  std::mt19937 rng(3);
  for (int i = 0; i < 2500; ++i) {
    Add(rng() % 100 < 98 ? "" : "2024011" + std::to_string(rng() % 3));
    if (i % 250 == 0) ExpectSameAsModel();
  }
  ExpectSameAsModel();
}

TEST_F(BlockScheme, SearchesAgreeWithTheModelOnEveryKind) {
  std::mt19937 rng(11);
  for (int i = 0; i < 900; ++i) Add("2024011" + std::to_string(rng() % 4));
  for (int i = 0; i < 60; ++i) {
    int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
    int32_t s = model.MirrorOf(r);
    SearchKeyEntry e = Entry("2024011" + std::to_string(rng() % 6), r);
    ASSERT_TRUE(WaybillKeyMove(fx.s, kTable, s, e));
    model.Move(s, e);
  }
  // Two blocks of one entry each leave the directory again.
  for (int round = 0; round < 2; ++round) {
    int32_t blocks = fx.Counter(34, 1), r = 0;
    while (fx.Counter(34, 1) == blocks) r = Add("99999999");
    SearchKeyEntry e = Entry("20240112", r);
    ASSERT_TRUE(WaybillKeyMove(fx.s, kTable, Mirror(r), e));
    model.Move(model.MirrorOf(r), e);
  }
  ExpectSameAsModel();
  ASSERT_GT(fx.Counter(34, 1), fx.Counter(34, 0)) << "some block has left the directory";
  for (std::string key : {"", "20240109", "20240110", "20240111", "20240113", "20240115", "9"}) {
    int32_t d = -1, slot = -1, pos = -1;
    SearchDirEntry rec;
    ASSERT_TRUE(WaybillKeyFindBlock(fx.s, kTable, key, d, rec, false));
    EXPECT_EQ(d, model.FindBlock(key)) << key;
    ASSERT_TRUE(WaybillKeyFind(fx.s, kTable, d, key, slot, false));
    EXPECT_EQ(slot, model.Find(d, key)) << key;
    ASSERT_TRUE(WaybillKeyFindPos(fx.s, kTable, key, pos, false));
    EXPECT_EQ(pos, model.FindPos(key)) << key;
    EXPECT_LE(pos, fx.Counter(34, 0) + 1) << "positions lie among the live blocks";
  }
  for (int32_t r = 1; r <= count; r += 7) {
    int32_t d = -1;
    ASSERT_TRUE(WaybillKeyLocate(fx.s, kTable, Mirror(r), d, false));
    BlockRef b = BlockOf(desc, Dir(d), d);
    EXPECT_TRUE(b.first <= Mirror(r) && Mirror(r) <= b.last) << "record " << r;
    EXPECT_EQ(d, model.Locate(Mirror(r)));
  }
}

// Runs of equal keys many blocks long (half the keys empty, a quarter one date), with
// keys moved into and out of them: the searches pass long runs by bisection and must
// place every entry where the walks of the model do, and find every entry's block.
TEST_F(BlockScheme, LongRunsOfEqualKeysPlaceEntriesAsTheWalksDo) {
  std::mt19937 rng(23);
  auto key = [&](int i) { return i % 2 ? std::string() : i % 4 ? std::string("20240111") : "2024" + std::to_string(1000 + i); };
  for (int i = 1; i <= 4000; ++i) {
    Add(key(i));
    if (i % 50 == 0) {
      // A stored entry moves into a run or out of it.
      int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
      SearchKeyEntry e = Entry(key(static_cast<int>(rng() % 8)), r);
      ASSERT_TRUE(WaybillKeyMove(fx.s, kTable, Mirror(r), e)) << i;
      model.Move(model.MirrorOf(r), e);
    }
  }
  ASSERT_GE(fx.Counter(34, 0), 30);
  ExpectSameAsModel();
  for (std::string k : {"", "20240111", "20241500", "9"}) {
    int32_t d = -1, pos = -1;
    SearchDirEntry rec;
    ASSERT_TRUE(WaybillKeyFindBlock(fx.s, kTable, k, d, rec, true));
    EXPECT_EQ(d, model.FindBlock(k)) << k;
    ASSERT_TRUE(WaybillKeyFindPos(fx.s, kTable, k, pos, true));
    EXPECT_EQ(pos, model.FindPos(k)) << k;
  }
  for (int32_t r = 1; r <= count; r += 13) {
    int32_t d = -1;
    ASSERT_TRUE(WaybillKeyLocate(fx.s, kTable, Mirror(r), d, true));
    EXPECT_EQ(d, model.Locate(Mirror(r))) << "record " << r;
  }
}

TEST_F(BlockScheme, LocateMissSaysNotFound) {
  AddRange('K', 1, 5);
  int32_t d = 77;
  ASSERT_TRUE(WaybillKeyLocate(fx.s, kTable, 150, d, false));
  EXPECT_EQ(d, 0);
  ASSERT_TRUE(WaybillKeyLocate(fx.s, kTable, 103, d, false));
  EXPECT_EQ(d, 1);
}

TEST_F(BlockScheme, ABlankDirectoryRecordTakesAFreshRegion) {
  // A change that stopped after counting a new block leaves a(0) counting a blank
  // record behind the full block 2.
  TwoFullBlocksAndALastOne();
  std::string before = fx.File("DHEADS2");
  SearchDirEntry blank;
  ASSERT_EQ(PutSlotRecord(fx.s, desc.dirSlot, 3, blank.Bytes()), 0);
  int32_t r = ++count;
  ASSERT_TRUE(InsertWaybillKey(fx.s, kTable, Entry("B050x", r), r));
  BlockRef fresh = BlockOf(desc, Dir(3), 3);
  EXPECT_EQ(fresh.first, 701) << "block a(1) + 1, not the region of the lost block 3";
  EXPECT_EQ(fresh.Count(), 1);
  EXPECT_EQ(fx.Counter(34, 0), 3);
  EXPECT_EQ(fx.Counter(34, 1), 4);
  EXPECT_EQ(BlockOf(desc, Dir(2), 2).Count(), 200);
  std::string after = fx.File("DHEADS2");
  before.resize(after.size(), '\0');
  EXPECT_TRUE(SameBytes(after.substr(500 * 256, 200 * 256), before.substr(500 * 256, 200 * 256)))
      << "the region of block 3 is untouched";
}

TEST_F(BlockScheme, ASearchThatLandsOnABlankRecordChangesNothing) {
  TwoFullBlocksAndALastOne();
  SearchDirEntry blank;
  ASSERT_EQ(PutSlotRecord(fx.s, desc.dirSlot, 2, blank.Bytes()), 0);
  std::string keys = fx.File("DHEADS2"), dir = fx.File("DHEADS2S");
  int32_t r = ++count;
  EXPECT_FALSE(InsertWaybillKey(fx.s, kTable, Entry("A500", r), r));
  EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), keys));
  EXPECT_TRUE(SameBytes(fx.File("DHEADS2S"), dir));
}

TEST_F(BlockScheme, EmptiedTableStartsAgainAtSlot101) {
  int32_t a = Add("K1");
  AddRange('K', 2, 101);  // the 101st key opens block 2
  ASSERT_EQ(fx.Counter(34, 1), 2);
  for (int32_t r = count; r >= 1; --r) {
    int32_t s = Mirror(r), d = 0;
    ASSERT_TRUE(WaybillKeyLocate(fx.s, kTable, s, d, true));
    ASSERT_TRUE(WaybillKeyRemove(fx.s, kTable, s, d));
  }
  EXPECT_EQ(fx.Counter(34, 0), 0);
  EXPECT_EQ(fx.Counter(34, 1), 2);
  SearchKeyEntry e = Entry("Z", a);
  ASSERT_TRUE(InsertWaybillKey(fx.s, kTable, e, a));
  EXPECT_EQ(Mirror(a), 101);
  EXPECT_EQ(fx.Counter(34, 0), 1);
  EXPECT_EQ(fx.Counter(34, 1), 1);
}

TEST_F(BlockScheme, MovesRenumberOnlyTheMovedEntries) {
  AddRange('K', 1, 50);
  int32_t d = 1;
  ASSERT_TRUE(WaybillKeyInsertAt(fx.s, kTable, d, 151));
  EXPECT_EQ(Mirror(50), 150) << "nothing moves for a slot past the last";
  ASSERT_TRUE(WaybillKeyInsertAt(fx.s, kTable, d, 101));
  for (int32_t r = 1; r <= 50; ++r) EXPECT_EQ(Mirror(r), 101 + r);
  EXPECT_FALSE(WaybillKeyInsertAt(fx.s, kTable, d, 99)) << "a slot outside the block";
  EXPECT_FALSE(WaybillKeyRemove(fx.s, kTable, 160, d)) << "a slot past the block's last";
}

// The save of whole waybills: rewrite in place, move on a changed key, mirror 0.
class WaybillSave : public ::testing::Test {
 protected:
  IndexFixture fx{0};
};

TEST_F(WaybillSave, UnchangedKeysStayAndChangedKeysMove) {
  WaybillHeadRecord a = MakeHead(9, "", "20240110", "20240111", "", 3);
  WaybillHeadRecord b = MakeHead(10, "", "20240110", "20240112", "", 3);
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, a, 1, false, 1));
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, b, 2, false, 1));
  SearchMirrorEntry m;
  ReadSlotRecord(fx.s, 54, 1, m);
  EXPECT_EQ(m.Get(SearchMirrorEntry::slot), 101);
  WaybillHeadRecord a2 = a;
  a2.Set(WaybillHeadRecord::consigneeName, "新しい名前");
  a2.Set(WaybillHeadRecord::deliveryDate, "20240113");
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, a, a2, 1, true, 2));
  ReadSlotRecord(fx.s, 54, 1, m);
  EXPECT_EQ(m.Get(SearchMirrorEntry::slot), 101) << "reception date unchanged: same slot";
  SearchKeyEntry e;
  ReadSlotRecord(fx.s, 49, 101, e);
  EXPECT_EQ(e.Trimmed(WaybillKeyFields::consigneeHead), "新しい名前");
  ReadSlotRecord(fx.s, 55, 1, m);
  EXPECT_EQ(m.Get(SearchMirrorEntry::slot), 102) << "the changed delivery date sorts after waybill 2";
  // Numeric order of the own numbers: 9 before 10.
  ReadSlotRecord(fx.s, 53, 1, m);
  EXPECT_EQ(m.Get(SearchMirrorEntry::slot), 101);
}

TEST_F(WaybillSave, AWaybillWithoutEntriesIsInsertedNotWrittenAtSlotZero) {
  WaybillHeadRecord a = MakeHead(5, "", "20240110", "20240111", "", 3);
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, a, a, 1, true, 1));
  for (int k = 0; k < kWaybillTables; ++k) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(fx.s, WaybillTableDesc(k, 0), 1, problems)) << k;
    EXPECT_EQ(fx.Counter(33 + k, 0), 1);
  }
}

TEST_F(WaybillSave, DeletingMarksAllFiveEntriesAndMovesNothing) {
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(1, "", "20240110", "", "", 2), 1, false, 1));
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(2, "", "20240110", "", "", 2), 2, false, 1));
  std::string before = fx.File("DHEADS1M");
  ASSERT_TRUE(MarkWaybillKeysDeleted(fx.s, 1));
  EXPECT_TRUE(SameBytes(fx.File("DHEADS1M"), before));
  for (int k = 0; k < kWaybillTables; ++k) {
    SearchMirrorEntry m;
    ReadSlotRecord(fx.s, 53 + k, 1, m);
    SearchKeyEntry e;
    ReadSlotRecord(fx.s, 48 + k, m.Get(SearchMirrorEntry::slot), e);
    EXPECT_EQ(e.Get(WaybillKeyFields::deleted), 1) << k;
  }
  EXPECT_FALSE(MarkWaybillKeysDeleted(fx.s, 3)) << "a waybill without entries";
}

TEST_F(WaybillSave, OwnNumberMoveFindsTheNewNumberOnly) {
  for (int32_t r = 1; r <= 3; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "20240110", "", "", 1), r, false, 1));
  WaybillHeadRecord h = MakeHead(1000, "", "20240110", "", "", 1);
  SearchMirrorEntry m;
  ReadSlotRecord(fx.s, 53, 2, m);
  ASSERT_TRUE(WaybillKeyMove(fx.s, 0, m.Get(SearchMirrorEntry::slot), BuildWaybillKeyEntry(0, h, 2, 1, 0)));
  std::vector<WaybillRow> rows;
  int32_t n = 0;
  ASSERT_TRUE(SearchWaybills(fx.s, 0, 1, kMatchExact, "1000", rows, n, 0));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rows[0].recordNo, 2);
  ASSERT_TRUE(SearchWaybills(fx.s, 0, 1, kMatchExact, "2", rows, n, 0));
  EXPECT_EQ(n, 0);
}

TEST(WaybillSaveFailures, AFailedWriteIsReportedAsFalse) {
  for (int allowed : {0, 3, 8}) {
    FaultEnv env;
    TempDir dir;
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    Session s(dir.Path(), env);
    SetDataFolderPaths(s, dir.Path());
    OpenKanriFiles(s);
    OpenWaybillFileSet(s);
    OpenKanriFile2(s);
    OpenWaybillFileSet2(s);
    for (int32_t r = 1; r <= 120; ++r)
      ASSERT_TRUE(UpdateWaybillKeys(s, {}, MakeHead(r, "", "2024011" + std::to_string(r % 3), "", "", 1), r, false, 1));
    env.FailWritesAfter(allowed);
    EXPECT_FALSE(UpdateWaybillKeys(s, {}, MakeHead(7, "", "20240110", "", "", 1), 121, false, 1)) << allowed;
    env.FailWritesAfter(-1);
  }
}

TEST(WaybillSaveFailures, ATableLockedElsewhereGivesUpAfterTheRetries) {
  IndexFixture fx(0);
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(1, "", "20240110", "", "", 1), 1, false, 1));
  LockHolder other(fx.dir / "DHEADS2.KRT", 0, 1 << 20);
  ASSERT_TRUE(other.Locked());
  fx.pauses = 0;
  EXPECT_FALSE(UpdateWaybillKeys(fx.s, {}, MakeHead(2, "", "20240110", "", "", 1), 2, false, 1));
  EXPECT_EQ(fx.pauses, 11);
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// A save repeated after one that stopped half-way: the head already holds the new
// dates, so the stored head says nothing changed; the entry in place tells.
TEST(WaybillSaveRepeated, TheKeyInPlaceDecidesNotTheStoredHead) {
  IndexFixture fx(0);
  for (int32_t r = 1; r <= 5; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r), "20240120", "", 1), r,
                                  false, 1));
  WaybillHeadRecord moved = MakeHead(1, "", "20240119", "20240120", "", 1);
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, moved, moved, 1, true, 1));
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckTable(fx.s, WaybillTableDesc(1, 0), 5, problems)) << (problems.empty() ? "" : problems.front());
  std::vector<WaybillRow> rows;
  int32_t n = 0;
  ASSERT_TRUE(SearchWaybills(fx.s, 1, 1, kMatchExact, "20240119", rows, n, 1));
  EXPECT_EQ(n, 1);
}

// A new waybill's save that stopped after its keys (before the save could tell the
// window the waybill is stored) and is run again: every table lists it once.
TEST(WaybillSaveRepeated, ANewWaybillSavedTwiceHasOneEntryPerTable) {
  IndexFixture fx(0);
  for (int32_t r = 1; r <= 4; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r), "20240120", "", 1), r,
                                  false, 1));
  WaybillHeadRecord h = MakeHead(5, "", "20240112", "20240120", "", 1);
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, h, 5, false, 1));
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, h, 5, false, 1));
  for (int k = 0; k < kWaybillTables; ++k) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(fx.s, WaybillTableDesc(k, 0), 5, problems)) << k << ": " << (problems.empty() ? "" : problems.front());
  }
  std::vector<WaybillRow> rows;
  int32_t n = 0;
  ASSERT_TRUE(SearchWaybills(fx.s, 1, 0, kMatchPrefix, "20240112", rows, n, 1));
  EXPECT_EQ(n, 2) << "waybills 2 and 5";
  ASSERT_TRUE(SearchWaybills(fx.s, 0, 0, kMatchFrom, "", rows, n, 1));
  EXPECT_EQ(n, 5);
}

// An entry past its block's last slot (a change that stopped before its directory
// record): the next save of the waybill, changed or not, gives it a listed entry.
TEST(WaybillSaveRepeated, AnEntryNoBlockHoldsIsLeftAndTheWaybillInserted) {
  for (const char* date : {"20240113", "20240115"}) {
    SCOPED_TRACE(date);
    IndexFixture fx(0);
    for (int32_t r = 1; r <= 3; ++r)
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r), "20240120", "", 1), r,
                                    false, 1));
    TableDesc reception = WaybillTableDesc(1, 0);
    SearchDirEntry d;
    ASSERT_TRUE(ReadSlotRecord(fx.s, reception.DirSlot(false), 1, d));
    d.Set(reception.lastSlot, 102);
    ASSERT_EQ(PutSlotRecord(fx.s, reception.DirSlot(false), 1, d.Bytes()), kErrNone);
    WaybillHeadRecord stored = MakeHead(3, "", "20240113", "20240120", "", 1);
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, stored, MakeHead(3, "", date, "20240120", "", 1), 3, true, 1));
    std::vector<WaybillRow> rows;
    int32_t n = 0;
    ASSERT_TRUE(SearchWaybills(fx.s, 1, 1, kMatchExact, date, rows, n, 1));
    EXPECT_EQ(n, 1);
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(fx.s, reception, 3, problems)) << (problems.empty() ? "" : problems.front());
  }
}

// Lookups over a table they cannot read fail: "no rows" would tell a caller that a
// number is free, and "no number yet" would start a month's numbering again.
TEST(LookupFailures, AnUnreadableTableIsNoEmptyTable) {
  IndexFixture fx(1);
  char number[16];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(number, sizeof number, "2401%04d", i);
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(0, number, "20240110", "", "", 1), i, false, 1));
  }
  LockHolder other(fx.dir / "DHEADS1S.KRT", 0, 1 << 20);
  ASSERT_TRUE(other.Locked());
  std::string last = "x";
  EXPECT_FALSE(FindLastWaybillNumber(fx.s, "2401", last));
  std::vector<WaybillRow> rows;
  int32_t n = -1;
  EXPECT_FALSE(SearchWaybills(fx.s, 0, 1, kMatchExact, "24010005", rows, n, 0));
  other.Release();
  ASSERT_TRUE(FindLastWaybillNumber(fx.s, "2401", last));
  EXPECT_EQ(last, "24010030");
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// A removal leaves a block's last key behind. When a split then sends the new key
// alone to a new block, that key must come down to the block's real last entry, or a
// key between the two lands in the old block, ahead of smaller keys in the new one.
TEST(BlockSplit, TheOldBlocksLastKeyComesDownToItsRealLastEntry) {
  IndexFixture fx(1);
  auto entry = KeyEntry;
  const int16_t table = 1;
  const TableDesc desc = WaybillTableDesc(table, 1);
  char key[16];
  int32_t r = 0;
  for (int i = 1; i <= 100; ++i) {
    std::snprintf(key, sizeof key, "K%03d", i);
    ++r;
    ASSERT_TRUE(InsertWaybillKey(fx.s, table, entry(key, r), r));
  }
  // The last entry, K100, changes its key to "A": the block's last key stays "K100".
  SearchMirrorEntry m;
  ASSERT_TRUE(ReadSlotRecord(fx.s, desc.MirrorSlot(false), 100, m));
  ASSERT_TRUE(WaybillKeyMove(fx.s, table, m.Get(SearchMirrorEntry::slot), entry("A", 100)));
  for (const char* k : {"K0995", "K0999"}) {
    ++r;
    ASSERT_TRUE(InsertWaybillKey(fx.s, table, entry(k, r), r));
  }
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckTable(fx.s, desc, r, problems)) << (problems.empty() ? "" : problems.front());
  std::vector<WaybillRow> rows;
  int32_t n = 0;
  ASSERT_TRUE(SearchWaybills(fx.s, table, 0, kMatchFrom, "K0995", rows, n, 0));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(rows[0].key, "K0995");
  EXPECT_EQ(rows[1].key, "K0999");
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// The invariant checker says what is broken: each case damages one thing of a table
// of three waybills that passes.
TEST(TableChecker, ReportsEachKindOfDamage) {
  struct Case {
    const char* what;
    std::function<void(IndexFixture&, const TableDesc&)> damage;
  };
  const Case cases[] = {
      {"sorts before",
       [](IndexFixture& fx, const TableDesc& d) {
         SearchKeyEntry a, b;
         ASSERT_TRUE(ReadSlotRecord(fx.s, d.KeySlot(false), 101, a));
         ASSERT_TRUE(ReadSlotRecord(fx.s, d.KeySlot(false), 102, b));
         ASSERT_EQ(PutSlotRecord(fx.s, d.KeySlot(false), 101, b.Bytes()), kErrNone);
         ASSERT_EQ(PutSlotRecord(fx.s, d.KeySlot(false), 102, a.Bytes()), kErrNone);
       }},
      {"points at no entry",
       [](IndexFixture& fx, const TableDesc& d) {
         SearchMirrorEntry m;
         m.Set(SearchMirrorEntry::slot, 150);
         ASSERT_EQ(PutSlotRecord(fx.s, d.MirrorSlot(false), 2, m.Bytes()), kErrNone);
       }},
      {"last key lies below",
       [](IndexFixture& fx, const TableDesc& d) {
         SearchDirEntry rec;
         ASSERT_TRUE(ReadSlotRecord(fx.s, d.DirSlot(false), 1, rec));
         rec.Set(d.lastKey, "20240110");
         ASSERT_EQ(PutSlotRecord(fx.s, d.DirSlot(false), 1, rec.Bytes()), kErrNone);
       }},
      {"first key lies above",
       [](IndexFixture& fx, const TableDesc& d) {
         SearchDirEntry rec;
         ASSERT_TRUE(ReadSlotRecord(fx.s, d.DirSlot(false), 1, rec));
         rec.Set(d.firstKey, "20240112");
         ASSERT_EQ(PutSlotRecord(fx.s, d.DirSlot(false), 1, rec.Bytes()), kErrNone);
       }},
      {"record 2 has no entry",
       [](IndexFixture& fx, const TableDesc& d) {
         SearchMirrorEntry m;
         ASSERT_TRUE(ReadSlotRecord(fx.s, d.MirrorSlot(false), 2, m));
         int32_t dir = 0;
         ASSERT_TRUE(WaybillKeyLocate(fx.s, 1, m.Get(SearchMirrorEntry::slot), dir, false));
         ASSERT_TRUE(WaybillKeyRemove(fx.s, 1, m.Get(SearchMirrorEntry::slot), dir));
       }},
      {"past a(0) is not blank",
       [](IndexFixture& fx, const TableDesc& d) {
         SearchDirEntry rec;
         ASSERT_TRUE(ReadSlotRecord(fx.s, d.DirSlot(false), 1, rec));
         ASSERT_TRUE(ExtendSlotFile(fx.s, d.DirSlot(false), 2));
         ASSERT_EQ(PutSlotRecord(fx.s, d.DirSlot(false), 2, rec.Bytes()), kErrNone);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFixture fx(0);
    for (int32_t r = 1; r <= 3; ++r)
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r), "", "", 1), r, false, 1));
    const TableDesc desc = WaybillTableDesc(1, 0);
    std::vector<std::string> problems;
    ASSERT_TRUE(CheckTable(fx.s, desc, 3, problems)) << (problems.empty() ? "" : problems.front());
    c.damage(fx, desc);
    EXPECT_FALSE(CheckTable(fx.s, desc, 3, problems));
    bool named = false;
    for (const auto& p : problems) named = named || p.find(c.what) != std::string::npos;
    EXPECT_TRUE(named) << (problems.empty() ? "no problem reported" : problems.front());
  }
}

// The check reads in runs: a directory count far past the file and a key table whose
// file is mostly a hole are checked in bounded time and memory.
TEST(TableChecker, ACountPastTheFileAndASparseTableAreCheckedInBoundedMemory) {
  IndexFixture fx(0);
  for (int32_t r = 1; r <= 3; ++r)
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "2024011" + std::to_string(r), "", "", 1), r, false, 1));
  const TableDesc desc = WaybillTableDesc(1, 0);
  // 64 GiB of key table, all hole but its last byte.
  SearchKeyEntry e;
  ASSERT_EQ(PutSlotRecord(fx.s, desc.KeySlot(false), 1 << 28, e.Bytes()), kErrNone);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckTable(fx.s, desc, 3, problems)) << (problems.empty() ? "" : problems.front());
  fx.SetCounter(34, INT_MAX, INT_MAX);
  EXPECT_FALSE(CheckTable(fx.s, desc, 3, problems));
  bool named = false;
  for (const auto& p : problems) named = named || p.find("more directory records than the file holds") != std::string::npos;
  EXPECT_TRUE(named) << (problems.empty() ? "no problem reported" : problems.front());
}

}  // namespace
}  // namespace krt::test
