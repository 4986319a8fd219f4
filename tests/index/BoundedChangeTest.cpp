// A change of a search table reads what it touches, not the whole table: counted on a
// share, where every read is a statement, a change of a table sixty-four times as long
// reads less than a sixteenth of its directory more, for keys placed at the end, in the
// middle and in a long run of empty keys, and for stored entries rewritten in place or
// moved.
// Damage in the records a change reads is refused there, in a long directory as in a
// short one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "IndexFixture.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"
#include "index/TableCheck.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

// A table of n bare keys, filled in one view as the rebuild fills its tables (the files
// come out as from one insertion after another): odd records have the empty key, a
// run of half the table, even records keys that rise with them.
std::string KeyOf(int32_t r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06d", r);
  return r % 2 ? std::string() : std::string(buf);
}

// Keys that rise with the record: insertions at the end leave blocks of 100 entries,
// block d holding records 100 (d - 1) + 1 to 100 d.
std::string RisingKey(int32_t r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06d", r);
  return buf;
}

struct Table {
  static constexpr int kTable = 1;
  explicit Table(int32_t n, std::string (*key)(int32_t) = KeyOf) : count(n) {
    RetryRule retry(fx.s.files);
    TableView v(fx.s, desc, true, retry);
    for (int32_t r = 1; r <= n; ++r) EXPECT_TRUE(InsertEntry(v, KeyEntry(key(r), r), r)) << r;
    EXPECT_TRUE(v.Flush());
  }
  // Bytes and statements read by one change of the table, made in a view of its own.
  struct Cost {
    uint64_t bytes = 0;
    int reads = 0;
    Cost& operator+=(const Cost& o) {
      bytes += o.bytes;
      reads += o.reads;
      return *this;
    }
  };
  // The record number of the i-th new record.
  int32_t New(int32_t i) {
    added.insert(count + 1 + i);
    return count + 1 + i;
  }
  Cost Measure(const std::function<bool(TableView&)>& change, int* statements = nullptr) {
    const uint64_t bytes = share.ReadBytes();
    const int reads = share.Reads();
    RetryRule retry(fx.s.files);
    TableView v(fx.s, desc, true, retry);
    EXPECT_TRUE(change(v) && v.Flush());
    if (statements) *statements = v.Statements();
    return {share.ReadBytes() - bytes, share.Reads() - reads};
  }

  int32_t count;
  std::set<int32_t> added;
  FaultEnv share;
  IndexFixture fx{1, share};
  TableDesc desc = WaybillTableDesc(kTable, 1);
};

// Twenty changes of each kind: where the placement rules walk a run of full blocks
// that end with the key (a block of empty keys that has just filled up), one change in
// many walks it, and the average shows what a change costs over time.
TEST(BoundedChange, ChangesOfATableSixtyFourTimesAsLongReadAFractionOfItsDirectoryMore) {
  Table small(2000), large(128000);
  const uint64_t directory = ReadFileBytes(large.fx.dir / "DHEADS2S.KRT").size();
  ASSERT_GE(directory, 800u * kDirEntryLength) << "the longer table has hundreds of blocks";
  constexpr int kChanges = 20;
  const auto same = [](Table& t) {
    return [&t](const SearchKeyEntry& a, const SearchKeyEntry& b) {
      return CompareKeys(EntrySortKey(t.desc, a), EntrySortKey(t.desc, b)) == 0;
    };
  };
  struct Case {
    const char* name;
    std::function<bool(Table&, TableView&, int32_t i)> change;
  };
  const Case cases[] = {
      {"a key past every other",
       [](Table& t, TableView& v, int32_t i) {
         return InsertEntry(v, KeyEntry("K9" + std::to_string(10000 + i), t.New(i)), t.New(i));
       }},
      {"a key among the others",
       [](Table& t, TableView& v, int32_t i) {
         return InsertEntry(v, KeyEntry(KeyOf(t.count / 2 + 2 * i) + "x", t.New(100 + i)), t.New(100 + i));
       }},
      {"an empty key, at the end of their run",
       [](Table& t, TableView& v, int32_t i) { return InsertEntry(v, KeyEntry("", t.New(200 + i)), t.New(200 + i)); }},
      {"a stored empty key rewritten in place",
       [&](Table& t, TableView& v, int32_t i) {
         const int32_t r = t.count / 2 + 1 + 2 * i;
         return ReplaceEntry(v, KeyEntry("", r), r, same(t));
       }},
      {"a stored key moving into the run of empty keys",
       [&](Table& t, TableView& v, int32_t i) {
         const int32_t r = t.count / 2 + 2 * i;
         return ReplaceEntry(v, KeyEntry("", r), r, same(t));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table::Cost few, many;
    for (int32_t i = 0; i < kChanges; ++i) {
      few += small.Measure([&](TableView& v) { return c.change(small, v, i); });
      many += large.Measure([&](TableView& v) { return c.change(large, v, i); });
    }
    EXPECT_LT(many.bytes, few.bytes + kChanges * directory / 16)
        << many.bytes / kChanges << " bytes read per change of the longer table, " << few.bytes / kChanges
        << " of the shorter; its directory holds " << directory;
    EXPECT_LT(many.reads, few.reads + kChanges * 24)
        << many.reads / kChanges << " statements per change against " << few.reads / kChanges;
  }
  for (Table* t : {&small, &large}) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(t->fx.s, t->desc, t->count + 300, problems, false, 20,
                           [&](int32_t r) { return r <= t->count || t->added.count(r) > 0; }))
        << (problems.empty() ? "" : problems.front());
  }
}

// On a share a key placed inside a block reads the entries behind its place, which the
// move writes one slot further on, and the few entries and directory records its
// searches compare, not the whole block or pages of the directory around each record;
// the same for a search for one key (is a number taken), which reads no whole directory
// and no whole block.
TEST(BoundedChange, OnAShareAPlacementReadsTheEntriesItMovesAndTheRecordsItCompares) {
  Table t(20000, RisingKey);  // 200 blocks of 100 entries
  const uint64_t directory = ReadFileBytes(t.fx.dir / "DHEADS2S.KRT").size();
  ASSERT_GE(directory, 200u * kDirEntryLength);
  // The searches' share: a bisection over the directory and the block, the counter and
  // the ledger's count.
  constexpr uint64_t kSearches = 24 * kKeyEntryLength + 4096;
  struct Case {
    int32_t block, behind;  // a key placed with `behind` entries of the block after it
  } cases[] = {{101, 2}, {51, 50}, {151, 99}};
  int32_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.behind << " entries behind the key");
    const std::string key = RisingKey(100 * c.block - c.behind) + "x";
    const Table::Cost cost = t.Measure([&](TableView& v) { return InsertEntry(v, KeyEntry(key, t.New(i)), t.New(i)); });
    ++i;
    EXPECT_LE(cost.bytes, c.behind * uint64_t{kKeyEntryLength} + kSearches) << cost.reads << " reads";
    EXPECT_LE(cost.reads, 24);
  }
  std::vector<WaybillRow> rows;
  int32_t count = 0;
  const uint64_t bytes = t.share.ReadBytes();
  const int reads = t.share.Reads();
  ASSERT_TRUE(SearchWaybills(t.fx.s, Table::kTable, 1, kMatchExact, RisingKey(12345), rows, count, 0));
  EXPECT_EQ(count, 1);
  EXPECT_LE(t.share.ReadBytes() - bytes, kSearches) << "the directory holds " << directory << " bytes";
  EXPECT_LE(t.share.Reads() - reads, 24);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckTable(t.fx.s, t.desc, t.count + 10, problems, false, 20,
                         [&](int32_t r) { return r <= t.count || t.added.count(r) > 0; }))
      << (problems.empty() ? "" : problems.front());
}

// A new record's key: its mirror value is asked once, and the read that finds the mirror
// ending before the record answers whether the mirror reaches it.
TEST(BoundedChange, ANewRecordsMirrorValueIsAskedInOneStatement) {
  Table a(2000), b(2000);
  const int32_t r = 2001;
  int inserted = 0, replaced = 0;
  a.Measure([&](TableView& v) { return InsertEntry(v, KeyEntry("K9", r), r); }, &inserted);
  b.Measure([&](TableView& v) { return ReplaceEntry(v, KeyEntry("K9", r), r, {}); }, &replaced);
  EXPECT_EQ(replaced, inserted + 1);
  EXPECT_EQ(a.fx.File("DHEADS2") + a.fx.File("DHEADS2M") + a.fx.File("DHEADS2S"),
            b.fx.File("DHEADS2") + b.fx.File("DHEADS2M") + b.fx.File("DHEADS2S"));
}

// Damage where a key past every other goes, at the end of a directory of some fifty
// blocks: the change reads those records and refuses, and the table stays as it was.
TEST(BoundedChange, DamageInTheRecordsAChangeReadsIsRefusedInALongDirectory) {
  constexpr int32_t kCounter = 33 + Table::kTable;
  auto putDir = [](Table& t, int32_t d, const std::function<void(SearchDirEntry&)>& change) {
    SearchDirEntry rec;
    ASSERT_TRUE(ReadSlotRecord(t.fx.s, t.desc.DirSlot(false), d, rec));
    change(rec);
    ASSERT_EQ(PutSlotRecord(t.fx.s, t.desc.DirSlot(false), d, rec.Bytes()), kErrNone);
  };
  struct Case {
    const char* name;
    std::function<void(Table&, int32_t a0)> damage;
  };
  const Case cases[] = {
      {"the last block's first slot inside its region",
       [&](Table& t, int32_t a0) {
         putDir(t, a0, [&](SearchDirEntry& rec) { rec.Set(t.desc.firstSlot, rec.Get(t.desc.firstSlot) + 1); });
       }},
      {"the last block past the blocks allocated",
       [&](Table& t, int32_t a0) {
         putDir(t, a0, [&](SearchDirEntry& rec) {
           const int32_t to = BlockFirstSlot(t.fx.Counter(kCounter, 1) + 1);
           rec.Set(t.desc.lastSlot, to + rec.Get(t.desc.lastSlot) - rec.Get(t.desc.firstSlot));
           rec.Set(t.desc.firstSlot, to);
         });
       }},
      {"the last two records on one region",
       [&](Table& t, int32_t a0) {
         SearchDirEntry last;
         ASSERT_TRUE(ReadSlotRecord(t.fx.s, t.desc.DirSlot(false), a0, last));
         putDir(t, a0 - 1, [&](SearchDirEntry& rec) {
           rec.Set(t.desc.firstSlot, last.Get(t.desc.firstSlot));
           rec.Set(t.desc.lastSlot, last.Get(t.desc.firstSlot));
         });
       }},
      {"more blocks counted than the directory holds",
       [&](Table& t, int32_t a0) { t.fx.SetCounter(kCounter, a0 + 1, t.fx.Counter(kCounter, 1) + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(6000);
    const int32_t a0 = t.fx.Counter(kCounter, 0);
    ASSERT_GE(a0, 40);
    c.damage(t, a0);
    auto files = [&] {
      return t.fx.File("DHEADS2") + "|" + t.fx.File("DHEADS2M") + "|" + t.fx.File("DHEADS2S") + "|" +
             std::to_string(t.fx.Counter(kCounter, 0)) + "/" + std::to_string(t.fx.Counter(kCounter, 1));
    };
    const std::string before = files();
    EXPECT_FALSE(InsertWaybillKey(t.fx.s, Table::kTable, KeyEntry("K999999", t.count + 1), t.count + 1));
    EXPECT_TRUE(SameBytes(files(), before));
  }
}

}  // namespace
}  // namespace krt::test
