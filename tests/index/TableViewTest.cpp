// The view's own work: the mirror values a change puts, written as runs that may lie
// far apart with other records' values between them, many values in one view, and the
// number of file statements a plain insertion costs.

#include <gtest/gtest.h>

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

class View : public ::testing::Test {
 protected:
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
  int32_t Mirror(int32_t r) {
    SearchMirrorEntry m;
    ReadSlotRecord(fx.s, desc.mirrorSlot, r, m);
    return m.Get(SearchMirrorEntry::slot);
  }

  IndexFixture fx{1};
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

}  // namespace
}  // namespace krt::test
