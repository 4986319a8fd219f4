// The view's own work: the mirror values a change puts, written where they lie with
// other records' values between them, many values in one view, and the number of file
// statements a plain insertion costs.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include <cstdio>

#include "IndexFixture.h"
#include "ReferenceModel.h"
#include "index/BlockScheme.h"
#include "index/TableCheck.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"

namespace krt::test {
namespace {

// The real disk, with each file's reads and writes counted by its name; a share (no
// maps) where asked. A unit's files are written on several threads at once, so the
// counts are kept under a lock.
class CountingEnv final : public FileEnv {
 public:
  explicit CountingEnv(bool share) : share(share) {}
  struct Count {
    int reads = 0, writes = 0;
    uint64_t readBytes = 0, writtenBytes = 0;
  };
  bool share;
  std::mutex countsMutex;
  std::map<std::string, Count> counts;

  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = Posix().Open(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real), path.substr(path.rfind('/') + 1));
    return 0;
  }
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    if (Kind(path) == PathKind::kMissing) return kErrFileNotFound;
    return Open(path, out);
  }
  PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return Posix().Rename(a, b); }
  int SyncFolder(const std::string& p) override { return Posix().SyncFolder(p); }
  bool IsLocalFolder(const std::string&) override { return !share; }

 private:
  class File final : public OpenFile {
   public:
    File(CountingEnv& env, std::unique_ptr<OpenFile> real, std::string name)
        : env_(env), real_(std::move(real)), name_(std::move(name)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override {
      int e = real_->ReadAt(o, b, g);
      std::lock_guard lock(env_.countsMutex);
      Count& c = env_.counts[name_];
      ++c.reads;
      c.readBytes += g;
      return e;
    }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override {
      std::unique_lock lock(env_.countsMutex);
      Count& c = env_.counts[name_];
      ++c.writes;
      c.writtenBytes += d.size();
      lock.unlock();
      return real_->WriteAt(o, d);
    }
    int Size(uint64_t& s) override { return real_->Size(s); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& y) override { return real_->TestLocked(o, l, y); }
    int Sync() override { return real_->Sync(); }
    int Truncate(uint64_t s) override { return real_->Truncate(s); }
    int SyncData() override { return real_->SyncData(); }
    int Close() override { return real_->Close(); }
    bool IsAt(const std::string& p) override { return real_->IsAt(p); }
    const uint8_t* MapForRead(uint64_t l) override { return env_.share ? nullptr : real_->MapForRead(l); }

   private:
    CountingEnv& env_;
    std::unique_ptr<OpenFile> real_;
    std::string name_;
  };
};

class View : public ::testing::Test {
 protected:
  explicit View(bool share = false) : env(share) {}
  static constexpr int kTable = 1;
  static SearchKeyEntry Entry(const std::string& key, int32_t r) { return KeyEntry(key, r); }
  // Inserts the key for record r through the engine and the model.
  void Add(const std::string& key, int32_t r) {
    highest = std::max(highest, r);
    added.insert(r);
    model.ledgerCount = highest;
    ASSERT_TRUE(InsertWaybillKey(fx.s, kTable, Entry(key, r), r)) << key;
    model.Insert(Entry(key, r), r);
  }
  std::string Key(char letter, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%04d", letter, i);
    return buf;
  }
  void ExpectSameAsModel() {
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), std::string(model.key.begin(), model.key.end())));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2M"), std::string(model.mirror.begin(), model.mirror.end())));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2S"), std::string(model.dir.begin(), model.dir.end())));
    EXPECT_EQ(fx.Counter(34, 0), model.a0);
    EXPECT_EQ(fx.Counter(34, 1), model.a1);
    std::vector<std::string> problems;
    // Only the records added here are listed; the numbers between are no waybills.
    EXPECT_TRUE(CheckTable(fx.s, desc, highest, problems, false, 20, [&](int32_t r) { return added.count(r) != 0; }))
        << (problems.empty() ? "" : problems.front());
  }
  // The key a view building from empty keeps for the entry at `e` compares as the
  // entry's stored key does.
  void KeptKeyComparesAsStored(TableView& v, const SearchKeyEntry& e) {
    for (const char* k : {"", "L", "M", "MM", "Z"}) {
      int sign = 9;
      ASSERT_TRUE(v.CompareKept(e, SortKeyOfText(desc, k), sign)) << k;
      EXPECT_EQ(sign, CompareEntryKey(desc, e, SortKeyOfText(desc, k))) << k;
    }
  }
  int32_t Mirror(int32_t r) {
    SearchMirrorEntry m;
    ReadSlotRecord(fx.s, desc.mirrorSlot, r, m);
    return m.Get(SearchMirrorEntry::slot);
  }

  CountingEnv env;
  IndexFixture fx{1, env};
  TableDesc desc = WaybillTableDesc(kTable, 1);
  ModelTable model{desc};
  int32_t highest = 0;
  std::set<int32_t> added;
};

TEST_F(View, MovedEntriesOfRecordsFarApartKeepTheValuesBetweenThem) {
  // Entries "C..." of records 5,000 apart and entries "A..." of the records between
  // them. A key after every "A" and before every "C" moves the "C" entries: their
  // mirror values lie too far apart for one run, and the values between must stay.
  for (int i = 0; i < 20; ++i) Add(Key('C', i), 1 + 5000 * i);
  for (int i = 0; i < 20; ++i) Add(Key('A', i), 2501 + 5000 * i);
  ExpectSameAsModel();
  Add("B", 100001);
  ExpectSameAsModel();
  // And within one run: the values of neighbouring records, with the values of
  // records whose entries stay between them.
  for (int i = 0; i < 30; ++i) {
    Add(Key('D', i), 100002 + 3 * i);
    Add(Key('A', 100 + i), 100003 + 3 * i);
  }
  int32_t before = Mirror(100002);
  Add("CZ", 100200);
  EXPECT_EQ(Mirror(100002), before + 1) << "the D entries moved";
  ExpectSameAsModel();
}

// A move renumbers mirror values spread over the mirror: each is written where it
// lies and nothing between them is read. On a share (no maps) nothing between them is
// written either; where the folder is local, values a few records apart on one page go
// in one write with the records between them as the map shows them.
class MirrorWrites : public View, public ::testing::WithParamInterface<bool> {
 protected:
  MirrorWrites() : View(GetParam()) {}
};

TEST_P(MirrorWrites, AMoveWritesTheValuesItChangesWhereTheyLie) {
  const bool share = GetParam();
  // "C" entries of records 1,000 apart (4 KB of mirror between neighbours), "D" entries
  // of records 3 apart on one page of the mirror, "A" entries of records between that
  // stay where they are. "B" moves every "C" and "D" entry.
  for (int i = 0; i < 20; ++i) Add(Key('C', i), 1 + 1000 * i);
  for (int i = 0; i < 30; ++i) Add(Key('D', i), 30001 + 3 * i);
  for (int i = 0; i < 20; ++i) Add(Key('A', i), 501 + 1000 * i);
  const std::string before(model.mirror.begin(), model.mirror.end());
  env.counts.clear();
  Add("B", 40001);
  const CountingEnv::Count m = env.counts["DHEADS2M.KRT"];
  ExpectSameAsModel();
  // The records whose values changed: the moved ones and the new one.
  const std::string after(model.mirror.begin(), model.mirror.end());
  std::string was = before;
  was.resize(after.size(), '\0');  // the mirror grows with zero records
  int changed = 0;
  for (std::size_t at = 0; at < after.size(); at += kMirrorEntryLength)
    if (after.compare(at, kMirrorEntryLength, was, at, kMirrorEntryLength) != 0) ++changed;
  ASSERT_EQ(changed, 51);
  EXPECT_EQ(m.reads, 0);
  if (share) {
    EXPECT_EQ(m.writes, changed);
    EXPECT_EQ(m.writtenBytes, static_cast<uint64_t>(changed * kMirrorEntryLength));
  } else {
    // Each "C" value and the new one alone, the "D" values in one write.
    EXPECT_EQ(m.writes, 20 + 1 + 1);
    EXPECT_EQ(m.writtenBytes, (20 + 1 + (3 * 29 + 1)) * uint64_t{kMirrorEntryLength});
  }
}

INSTANTIATE_TEST_SUITE_P(ShareAndLocal, MirrorWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Share" : "Local"; });

TEST_F(View, ManyMirrorValuesInOneView) {
  // More values than a move ever puts, in an order unlike their record numbers.
  {
    RetryRule retry(fx.s.files);
    TableView v(fx.s, desc, true, retry);
    for (int32_t i = 0; i < 3000; ++i) v.PutMirror(1 + (i * 7919) % 3000, 101 + i);
    v.PutMirror(5, 42);  // a value put again replaces the first
    int32_t slot = 0;
    ASSERT_TRUE(v.KnownMirror(5, slot));
    EXPECT_EQ(slot, 42);
    EXPECT_FALSE(v.KnownMirror(3001, slot));
    ASSERT_TRUE(v.Flush());
  }
  for (int32_t i = 0; i < 3000; ++i) {
    int32_t r = 1 + (i * 7919) % 3000;
    EXPECT_EQ(Mirror(r), r == 5 ? 42 : 101 + i) << "record " << r;
  }
  // The next view starts with none of them.
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  int32_t slot = 0;
  EXPECT_FALSE(v.KnownMirror(5, slot));
}

// A view that builds from empty keeps each record's entry once and moves entry numbers:
// every slot still shows the bytes last put or moved there, a second entry of one
// record and an entry read from the file included, and the file gets them.
TEST_F(View, AViewBuildingFromEmptyShowsEverySlotAsPutOrMoved) {
  std::string fromFile(256, '\0');
  {
    RetryRule retry(fx.s.files);
    TableView v(fx.s, desc, true, retry);
    v.PutEntry(301, Entry("K0300", 9));
    ASSERT_TRUE(v.Flush());
    fromFile = fx.File("DHEADS2").substr(300 * 256, 256);
  }
  SearchKeyEntry otherOfThree = Entry("Z", 3), noRecord = Entry("N", 0);
  const std::vector<SearchKeyEntry> put = {Entry("M", 3), otherOfThree, SearchKeyEntry{}, noRecord, Entry("A", 4)};
  std::map<int32_t, SearchKeyEntry> want;
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  v.PresetLedgerCount(10);
  v.BuildFromEmpty(10);
  for (std::size_t i = 0; i < put.size(); ++i) v.PutEntry(101 + static_cast<int32_t>(i), put[i]);
  // 101..104 up by two: 103..106 hold what 101..104 held, 101 and 102 keep theirs.
  ASSERT_TRUE(v.MoveEntries(101, 104, 2));
  for (int32_t sl = 101; sl <= 102; ++sl) want[sl] = put[static_cast<std::size_t>(sl - 101)];
  for (int32_t sl = 103; sl <= 106; ++sl) want[sl] = put[static_cast<std::size_t>(sl - 103)];
  v.PutEntry(101, Entry("B", 5));
  want[101] = Entry("B", 5);
  auto bytes = [](const SearchKeyEntry& e) { return std::string(e.Bytes().begin(), e.Bytes().end()); };
  const SearchKeyEntry* e = nullptr;
  for (const auto& [sl, w] : want) {
    ASSERT_TRUE(v.PeekEntry(sl, e));
    EXPECT_EQ(bytes(*e), bytes(w)) << "slot " << sl;
  }
  ASSERT_TRUE(v.PeekEntries(101, 106, e));
  for (int32_t sl = 101; sl <= 106; ++sl) EXPECT_EQ(bytes(e[sl - 101]), bytes(want[sl])) << "slot " << sl;
  SearchKeyEntry read;
  ASSERT_TRUE(v.ReadEntry(301, read));
  EXPECT_EQ(bytes(read), fromFile);
  // The key kept for a record compares as the stored key does; a second entry of the
  // record and a copy are not kept.
  ASSERT_TRUE(v.PeekEntry(103, e));
  KeptKeyComparesAsStored(v, *e);
  int sign = 0;
  EXPECT_FALSE(v.CompareKept(read, SortKeyOfText(desc, "M"), sign));
  ASSERT_TRUE(v.PeekEntry(104, e));
  EXPECT_FALSE(v.CompareKept(*e, SortKeyOfText(desc, "M"), sign));
  // A directory record's kept key follows its key bytes when the record is put again.
  for (const char* first : {"M", "MA", "M"}) {
    SearchDirEntry put;
    SetFirstKeyFrom(desc, put, Entry(first, 1));
    SetLastKeyFrom(desc, put, Entry("Y", 2));
    v.PutDir(1, put);
    const SearchDirEntry* rec = nullptr;
    ASSERT_TRUE(v.PeekDir(1, rec));
    for (const char* k : {"", "M", "MA", "MB", "Y", "Z"}) {
      for (bool isFirst : {true, false}) {
        ASSERT_TRUE(v.CompareKeptDir(*rec, 1, isFirst, SortKeyOfText(desc, k), sign)) << k;
        EXPECT_EQ(sign, isFirst ? CompareFirstKey(desc, *rec, SortKeyOfText(desc, k))
                                : CompareLastKey(desc, *rec, SortKeyOfText(desc, k)))
            << first << " " << k;
      }
    }
  }
  ASSERT_TRUE(v.Flush());
  const std::string file = fx.File("DHEADS2");
  for (const auto& [sl, w] : want)
    EXPECT_EQ(file.substr(static_cast<std::size_t>(sl - 1) * 256, 256), bytes(w)) << "slot " << sl;
}

// Entries a view that builds from empty makes again from their records, each record's
// other texts its own (so an entry made for the wrong record of an equal key shows).
struct MadeEntries final : TableView::EntryMaker {
  std::map<int32_t, std::string> keys;
  mutable int made = 0;
  static SearchKeyEntry Of(const std::string& key, int32_t r) {
    SearchKeyEntry e = KeyEntry(key, r);
    e.Set(WaybillKeyFields::consigneeHead, "record " + std::to_string(r));
    return e;
  }
  void Make(int32_t r, SearchKeyEntry& out) const override {
    ++made;
    out = Of(keys.at(r), r);
  }
};

// With a maker the view keeps no record's entry, yet every slot shows the bytes last
// put or moved there: a record's made again, a second entry of a record (not the
// maker's), an entry read from the file and the blank kept as given; the file gets them.
TEST_F(View, AViewThatMakesItsEntriesAgainShowsEverySlotAsPutOrMoved) {
  {
    RetryRule retry(fx.s.files);
    TableView v(fx.s, desc, true, retry);
    v.PutEntry(301, Entry("K0300", 9));
    ASSERT_TRUE(v.Flush());
  }
  const std::string fromFile = fx.File("DHEADS2").substr(300 * 256, 256);
  MadeEntries maker;
  maker.keys = {{3, "M"}, {4, "A"}, {5, "B"}, {6, "M"}, {7, "M"}, {8, "C"}};
  const SearchKeyEntry otherOfThree = MadeEntries::Of("Z", 3);
  const std::vector<SearchKeyEntry> put = {MadeEntries::Of("M", 3), otherOfThree, SearchKeyEntry{}, Entry("N", 0),
                                           MadeEntries::Of("A", 4), MadeEntries::Of("M", 6)};
  std::map<int32_t, SearchKeyEntry> want;
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  v.PresetLedgerCount(10);
  v.BuildFromEmpty(10, &maker);
  for (std::size_t i = 0; i < put.size(); ++i) v.PutEntry(101 + static_cast<int32_t>(i), put[i]);
  // 101..105 up by two: 103..107 hold what 101..105 held, 101 and 102 keep theirs.
  ASSERT_TRUE(v.MoveEntries(101, 105, 2));
  for (int32_t sl = 101; sl <= 102; ++sl) want[sl] = put[static_cast<std::size_t>(sl - 101)];
  for (int32_t sl = 103; sl <= 107; ++sl) want[sl] = put[static_cast<std::size_t>(sl - 103)];
  v.PutEntry(101, MadeEntries::Of("B", 5));
  want[101] = MadeEntries::Of("B", 5);
  for (int32_t r = 6; r <= 8; ++r) {
    v.PutEntry(102 + r, MadeEntries::Of(maker.keys[r], r));
    want[102 + r] = MadeEntries::Of(maker.keys[r], r);
  }
  // Record 9's entry in the file is not the maker's (it has none for 9): shown as read.
  std::copy(fromFile.begin(), fromFile.end(), want[301].Bytes().begin());
  auto bytes = [](const SearchKeyEntry& e) { return std::string(e.Bytes().begin(), e.Bytes().end()); };
  SearchKeyEntry read;
  ASSERT_TRUE(v.ReadEntry(301, read));
  EXPECT_EQ(bytes(read), fromFile);
  // Asked for in an order that makes each entry more than once, past the few kept.
  const SearchKeyEntry* e = nullptr;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [sl, w] : want) {
      ASSERT_TRUE(v.PeekEntry(sl, e));
      EXPECT_EQ(bytes(*e), bytes(w)) << "slot " << sl;
    }
  }
  ASSERT_TRUE(v.PeekEntries(101, 107, e));
  for (int32_t sl = 101; sl <= 107; ++sl) EXPECT_EQ(bytes(e[sl - 101]), bytes(want[sl])) << "slot " << sl;
  // A made entry compares by the key kept for its record; the second entry and a copy
  // are not kept.
  ASSERT_TRUE(v.PeekEntry(103, e));
  KeptKeyComparesAsStored(v, *e);
  int sign = 0;
  const SearchKeyEntry copy = *e;
  EXPECT_FALSE(v.CompareKept(copy, SortKeyOfText(desc, "M"), sign));
  ASSERT_TRUE(v.PeekEntry(104, e));
  EXPECT_FALSE(v.CompareKept(*e, SortKeyOfText(desc, "M"), sign));
  ASSERT_TRUE(v.Flush());
  const std::string file = fx.File("DHEADS2");
  for (const auto& [sl, w] : want)
    EXPECT_EQ(file.substr(static_cast<std::size_t>(sl - 1) * 256, 256), bytes(w)) << "slot " << sl;
  EXPECT_EQ(maker.keys.count(9), 0u);
}

TEST_F(View, AnInsertionIntoAMiddleBlockReadsAndWritesEachFileOnce) {
  for (int i = 0; i < 100; ++i) Add(Key('A', 2 * i), 1 + i);
  Add(Key('B', 0), 101);  // block 1 is full for the last block: block 2 begins
  ExpectSameAsModel();
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  ASSERT_TRUE(InsertEntry(v, Entry(Key('A', 101), 102), 102) && v.Flush());
  // The counter, the ledger's counter (which bounds the mirror records), the
  // directory, the block, then the moved entries, their mirror values (read between
  // them and written) and the block's directory record.
  EXPECT_EQ(v.Statements(), 8);
  highest = 102;
  model.ledgerCount = highest;
  model.Insert(Entry(Key('A', 101), 102), 102);
  ExpectSameAsModel();
}

TEST_F(View, ALongDirectoryIsSearchedInPagesWithTheModelsAnswers) {
  // 3,000 blocks, too many to read whole, in runs of 40 with one first key: the runs
  // cross the pages a search reads. Only the directory takes part.
  constexpr int32_t kBlocks = 3000;
  for (int32_t d = 1; d <= kBlocks; ++d) {
    SearchDirEntry rec;
    rec.Set(desc.firstSlot, BlockFirstSlot(d));
    rec.Set(desc.lastSlot, BlockFirstSlot(d));
    rec.Set(desc.firstKey, Key('K', d / 40));
    rec.Set(desc.lastKey, Key('K', d / 40));
    ASSERT_TRUE(ExtendSlotFile(fx.s, desc.dirSlot, d));
    ASSERT_EQ(PutSlotRecord(fx.s, desc.dirSlot, d, rec.Bytes()), kErrNone);
    model.dir.insert(model.dir.end(), rec.Bytes().begin(), rec.Bytes().end());
  }
  fx.SetCounter(34, kBlocks, kBlocks);
  model.a0 = model.a1 = kBlocks;
  for (std::string key : {std::string(), Key('K', 0), Key('K', 1), Key('K', 37), Key('K', 40), Key('K', 74),
                          Key('K', 75), Key('K', 80), Key('J', 0), Key('K', 37) + "x"}) {
    for (bool writeSet : {false, true}) {
      int32_t d = -1, pos = -1;
      SearchDirEntry rec;
      ASSERT_TRUE(WaybillKeyFindBlock(fx.s, kTable, key, d, rec, writeSet));
      EXPECT_EQ(d, model.FindBlock(key)) << key;
      ASSERT_TRUE(WaybillKeyFindPos(fx.s, kTable, key, pos, writeSet));
      EXPECT_EQ(pos, model.FindPos(key)) << key;
    }
  }
}

// A table built from empty in one view gives the bytes of the same insertions one by
// one (the model's), and the view's kept keys compare as the stored keys: keys alike in
// their first bytes and apart later, keys that begin others, double-byte keys, long runs
// of equal keys and blocks that split at either end.
struct BuildCase {
  const char* name;
  std::vector<std::string> (*keys)();
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuiltFromEmpty : public View, public ::testing::WithParamInterface<BuildCase> {};

std::vector<std::string> Picks(const std::vector<std::string>& pool, int n, uint32_t seed) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out.push_back(pool[(seed >> 16) % pool.size()]);
  }
  return out;
}

const BuildCase kBuildCases[] = {
    {"alike_in_the_first_bytes",
     [] {
       std::vector<std::string> pool;
       for (int i = 0; i < 300; ++i) pool.push_back("RECEIPT-" + std::to_string(i % 7) + std::to_string(i));
       return Picks(pool, 900, 1);
     }},
    {"keys_that_begin_others",
     [] {
       return Picks({"", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGH I", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ",
                     "ABCDEFGHIJKLMNOPQ", "ABCDEFGG", "B"},
                    900, 2);
     }},
    {"alike_around_sixteen_bytes",
     [] {
       // Eight equal bytes, then up to eleven of three letters: the keys differ in the
       // second eight bytes, past them, or only in length.
       std::vector<std::string> pool;
       for (const char* tail : {"", "A", "B", "AB", "BA", "AAB", "ABC", "CAAAAAA", "BAAAAAAA", "AAAAAAAB", "AAAAAAAAC",
                                "AAAAAAAABC", "BBBBBBBBA", "ACAAAAAAAAA", "AAAAAAAC"})
         pool.push_back(std::string("KKKKKKKK") + tail);
       return Picks(pool, 900, 5);
     }},
    {"alike_around_twenty_four_bytes",
     [] {
       // Sixteen equal bytes, then tails that differ in the third eight bytes, past
       // them, or only in length; and double-byte text cut across that boundary.
       std::vector<std::string> pool;
       for (const char* tail : {"", "A", "B", "AB", "AAAAAAA", "AAAAAAAA", "AAAAAAAB", "AAAAAAAAA", "AAAAAAAAB",
                                "AAAAAAAAAB", "AAAAAAABA", "BAAAAAAAAAAA", "ABAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAC"})
         pool.push_back(std::string("KKKKKKKKLLLLLLLL") + tail);
       for (const char* tail : {"様", "様様", "A様", "AB様", "ABC様"}) pool.push_back(std::string("お届け先12345") + tail);
       return Picks(pool, 900, 7);
     }},
    {"double_byte_keys_alike",
     [] {
       std::vector<std::string> pool;
       for (int i = 0; i < 40; ++i) pool.push_back("お届け先" + std::to_string(i) + "様");
       pool.push_back("お届け先");
       pool.push_back("ｵﾄﾄﾞｹｻｷ");
       return Picks(pool, 800, 3);
     }},
    {"splits_at_both_ends",
     [] {
       // Rising keys split the last block, falling ones land on the first slot, and one
       // key repeated fills middle blocks that carry and split.
       std::vector<std::string> out;
       for (int i = 0; i < 450; ++i) out.push_back("KEY-" + std::to_string(1000 + i));
       for (int i = 0; i < 250; ++i) out.push_back("KEY-0" + std::to_string(999 - i));
       for (int i = 0; i < 500; ++i) out.push_back(i % 3 == 0 ? "KEY-1200" : "KEY-1100");
       return out;
     }},
};

TEST_P(BuiltFromEmpty, GivesTheBytesOfInsertionsOneByOne) {
  const std::vector<std::string> keys = GetParam().keys();
  const auto n = static_cast<int32_t>(keys.size());
  highest = n;
  model.ledgerCount = n;
  for (int32_t r = 1; r <= n; ++r) {
    added.insert(r);
    model.Insert(Entry(keys[static_cast<std::size_t>(r - 1)], r), r);
  }
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  v.PresetLedgerCount(n);
  v.BuildFromEmpty(n);
  for (int32_t r = 1; r <= n; ++r) ASSERT_TRUE(InsertEntry(v, Entry(keys[static_cast<std::size_t>(r - 1)], r), r)) << r;
  // Every entry's kept key against every key of the case, as the stored key compares.
  const std::set<std::string> probes(keys.begin(), keys.end());
  for (int32_t d = 1; d <= v.A0(); ++d) {
    const SearchDirEntry* rec = nullptr;
    ASSERT_TRUE(v.PeekDir(d, rec));
    const BlockRef b = BlockOf(desc, *rec, d);
    for (int32_t sl = b.first; sl <= b.last; ++sl) {
      const SearchKeyEntry* e = nullptr;
      ASSERT_TRUE(v.PeekEntry(sl, e));
      // The key a carry or a split takes for the entry is the one decoded from it.
      SortKey kept;
      ASSERT_TRUE(v.KeptKeyAt(sl, kept)) << sl;
      const SortKey stored = EntrySortKey(desc, *e);
      ASSERT_EQ(kept.text, stored.text) << "slot " << sl;
      ASSERT_EQ(kept.numeric, stored.numeric) << "slot " << sl;
      ASSERT_EQ(kept.value, stored.value) << "slot " << sl;
      for (const std::string& k : probes) {
        const SortKey key = SortKeyOfText(desc, k);
        int sign = 9;
        ASSERT_TRUE(v.CompareKeptAt(sl, key, sign)) << sl;
        ASSERT_EQ(sign, CompareEntryKey(desc, *e, key)) << "slot " << sl << " against " << k;
      }
    }
    for (const std::string& k : probes) {
      const SortKey key = SortKeyOfText(desc, k);
      for (bool first : {true, false}) {
        int sign = 9;
        ASSERT_TRUE(v.CompareKeptDir(*rec, d, first, key, sign));
        ASSERT_EQ(sign, first ? CompareFirstKey(desc, *rec, key) : CompareLastKey(desc, *rec, key))
            << "record " << d << (first ? " first" : " last") << " against " << k;
      }
    }
  }
  ASSERT_TRUE(v.Flush());
  EXPECT_GT(v.A0(), 3);
  ExpectSameAsModel();
}

// While the table is built, the view answers its searches from the keys it keeps,
// inline, and the plain way for what it keeps no key for: a directory record whose key
// bytes a put changed, and a slot holding an entry other than its record's first (a
// second entry given for a record, whose key the view never kept). Either way every
// search answers as the model's, checked at points along the build.
TEST_P(BuiltFromEmpty, SearchesAnswerAsTheModelsAsTheTableGrows) {
  const std::vector<std::string> keys = GetParam().keys();
  const auto n = static_cast<int32_t>(keys.size());
  model.ledgerCount = n;
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  v.PresetLedgerCount(n);
  v.BuildFromEmpty(n);
  const std::set<std::string> probes(keys.begin(), keys.end());
  int seconds = 0;
  for (int32_t r = 1; r <= n; ++r) {
    const std::string& key = keys[static_cast<std::size_t>(r - 1)];
    ASSERT_TRUE(InsertEntry(v, Entry(key, r), r)) << r;
    model.Insert(Entry(key, r), r);
    if (r % 11 == 0) {
      // Record r - 5 is given a second entry, with the key of record r - 3.
      const SearchKeyEntry again = Entry(keys[static_cast<std::size_t>(r - 4)], r - 5);
      ASSERT_TRUE(InsertEntry(v, again, r - 5)) << r;
      model.Insert(again, r - 5);
      ++seconds;
    }
    if (r % 97 != 0 && r != n) continue;
    for (const std::string& k : probes) {
      const SortKey c = SortKeyOfText(desc, k);
      int32_t d = -1, pos = -1;
      ASSERT_TRUE(FindBlock(v, c, d));
      ASSERT_EQ(d, model.FindBlock(k)) << "after record " << r << ", key " << k;
      ASSERT_TRUE(FindPos(v, c, pos));
      ASSERT_EQ(pos, model.FindPos(k)) << "after record " << r << ", key " << k;
      for (int32_t e = 1; e <= v.A0(); ++e) {
        int32_t slot = -1;
        ASSERT_TRUE(FindSlot(v, e, c, slot));
        ASSERT_EQ(slot, model.Find(e, k)) << "after record " << r << ", block " << e << ", key " << k;
      }
    }
    for (int32_t d = 1; d <= v.A0(); ++d) {
      const SearchDirEntry* rec = nullptr;
      ASSERT_TRUE(v.PeekDir(d, rec));
      const BlockRef b = BlockOf(desc, *rec, d);
      for (int32_t sl = b.first; sl <= b.last; ++sl) {
        int32_t at = -1;
        ASSERT_TRUE(Locate(v, sl, at));
        ASSERT_EQ(at, model.Locate(sl)) << "after record " << r << ", slot " << sl;
      }
    }
  }
  EXPECT_GT(seconds, 50);
  EXPECT_GT(v.A0(), 3);
}

// The same insertions into a view that makes every entry again from its record where
// its bytes are needed (a carry, a split, a directory record's key, the flush): records
// of equal keys differ in their other texts, and the table is the one the insertions
// give one by one, its kept keys compare as the stored ones.
TEST_P(BuiltFromEmpty, AViewThatMakesItsEntriesAgainGivesTheBytesOfInsertionsOneByOne) {
  const std::vector<std::string> keys = GetParam().keys();
  const auto n = static_cast<int32_t>(keys.size());
  MadeEntries maker;
  for (int32_t r = 1; r <= n; ++r) maker.keys[r] = keys[static_cast<std::size_t>(r - 1)];
  highest = n;
  model.ledgerCount = n;
  for (int32_t r = 1; r <= n; ++r) {
    added.insert(r);
    model.Insert(MadeEntries::Of(maker.keys[r], r), r);
  }
  RetryRule retry(fx.s.files);
  TableView v(fx.s, desc, true, retry);
  v.PresetLedgerCount(n);
  v.BuildFromEmpty(n, &maker);
  for (int32_t r = 1; r <= n; ++r) ASSERT_TRUE(InsertEntry(v, MadeEntries::Of(maker.keys[r], r), r)) << r;
  const std::set<std::string> probes(keys.begin(), keys.end());
  for (int32_t d = 1; d <= v.A0(); ++d) {
    const SearchDirEntry* rec = nullptr;
    ASSERT_TRUE(v.PeekDir(d, rec));
    const BlockRef b = BlockOf(desc, *rec, d);
    for (int32_t sl = b.first; sl <= b.last; ++sl) {
      SortKey kept;
      ASSERT_TRUE(v.KeptKeyAt(sl, kept)) << sl;
      SearchKeyEntry e;
      ASSERT_TRUE(v.GetEntry(sl, e));
      ASSERT_EQ(kept.text, EntrySortKey(desc, e).text) << "slot " << sl;
    }
    for (const std::string& k : probes) {
      const SortKey key = SortKeyOfText(desc, k);
      for (bool first : {true, false}) {
        int sign = 9;
        ASSERT_TRUE(v.CompareKeptDir(*rec, d, first, key, sign));
        ASSERT_EQ(sign, first ? CompareFirstKey(desc, *rec, key) : CompareLastKey(desc, *rec, key))
            << "record " << d << (first ? " first" : " last") << " against " << k;
      }
    }
  }
  const int madeBefore = maker.made;
  ASSERT_TRUE(v.Flush());
  // The flush made each record's entry once more.
  EXPECT_EQ(maker.made - madeBefore, n);
  EXPECT_GT(v.A0(), 3);
  ExpectSameAsModel();
}

INSTANTIATE_TEST_SUITE_P(Keys, BuiltFromEmpty, ::testing::ValuesIn(kBuildCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace krt::test
