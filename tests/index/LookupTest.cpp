// The waybill and ledger lookups: match modes, row limits and array sizing, deleted
// waybills (an exact search passes them into the following blocks), first and last in
// own-number order, and the highest own number of a month.

#include <gtest/gtest.h>

#include "IndexFixture.h"
#include "index/BlockScheme.h"
#include "index/LedgerLookups.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"

namespace krt::test {
namespace {

// Fills the search tables entry by entry, then checks which rows, counts and block positions the
// lookups give back. The waybill tests save through Save, which numbers the records from 1 in
// order of saving, so an expected record number is the place in that order, not the own number.
// The customer tests insert into one table at a time through a TableView. Both fixtures keep their
// rows between searches, so a test can also see what a search without a hit leaves behind.
class WaybillLookup : public ::testing::Test {
 protected:
  explicit WaybillLookup(int kind = 0) : fx(kind) {}
  // Writes only the key entries, no waybill head. EXPECT is used because gtest's ASSERT macros
  // cannot stand in a function that returns a value.
  int32_t Save(int64_t own, const std::string& ownText, const std::string& reception, int32_t customer = 1) {
    int32_t r = ++count;
    EXPECT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(own, ownText, reception, "20240120", "", customer), r, false, 1));
    return r;
  }
  // The count starts at -1, so a search that never sets it cannot pass for one that found 0. A
  // skip of 1 leaves out deleted waybills, 0 lists them too.
  int32_t Rows(int16_t kind, int32_t limit, int32_t mode, const std::string& text, int16_t skip = 1) {
    int32_t n = -1;
    EXPECT_TRUE(SearchWaybills(fx.s, kind, limit, mode, text, rows, n, skip));
    return n;
  }
  IndexFixture fx;
  int32_t count = 0;
  std::vector<WaybillRow> rows;
};

TEST_F(WaybillLookup, EmptyTablesFindNothingAndLeaveTheRows) {
  rows.resize(3);
  EXPECT_EQ(Rows(1, 200, kMatchFrom, ""), 0);
  EXPECT_EQ(rows.size(), 3u);
  int32_t r = 9;
  EXPECT_TRUE(WaybillFirstLastRec(fx.s, 1, r));
  EXPECT_EQ(r, 0);
  std::string last = "x";
  EXPECT_TRUE(FindLastWaybillNumber(fx.s, "2401", last));
  EXPECT_EQ(last, "");
  EXPECT_EQ(Rows(5, 200, kMatchFrom, ""), 0) << "kind 5 is no table";
}

// Keys that many records share (no desired date, no phone number) fill a run of
// blocks that all begin with the empty key: a list from the start takes all of them.
TEST_F(WaybillLookup, AListFromTheEmptyKeyStartsAtTheFirstBlockOfTheRun) {
  // Every fifth waybill has a desired date, 1500 / 5 = 300, which leaves 1200 entries with the
  // empty key.
  constexpr int32_t kWaybills = 1500, kWithDate = 300;
  for (int32_t r = 1; r <= kWaybills; ++r) {
    std::string desired = r % 5 == 0 ? "202402" + std::to_string(10 + r % 19) : "";
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, MakeHead(r, "", "20240110", "20240120", desired, 1), r, false, 1));
  }
  ASSERT_GT(fx.Counter(36, 0), 8) << "the empty desired dates fill several blocks";
  EXPECT_EQ(Rows(3, 0, kMatchFrom, ""), kWaybills);
  EXPECT_EQ(Rows(3, 0, kMatchFrom, "2024"), kWithDate);
  EXPECT_EQ(Rows(1, 0, kMatchFrom, ""), kWaybills) << "one reception date for all";
  EXPECT_EQ(Rows(1, 0, kMatchPrefix, "20240110"), kWaybills);
  int32_t first = 0;
  // Many blocks begin with the empty key, and the search must start at the first of them; a later
  // one would lose the entries before it.
  ASSERT_TRUE(WaybillDirFind(fx.s, 3, "", first));
  EXPECT_EQ(first, 1);
}

TEST_F(WaybillLookup, NumbersCompareAsNumbersAndModesWork) {
  // Saved out of order on purpose: 100 is record 1, 9 is record 2 and 10 is record 3. Compared as
  // text, 9 would come after 100.
  for (int64_t n : {100, 9, 10}) Save(n, "", "20240110");
  ASSERT_EQ(Rows(0, 0, kMatchFrom, "9"), 3);
  EXPECT_EQ(rows.size(), 3u) << "without a limit the rows grow one by one";
  EXPECT_EQ(rows[0].key, "9");
  EXPECT_EQ(rows[1].key, "10");
  EXPECT_EQ(rows[2].key, "100");
  EXPECT_EQ(Rows(0, 2, kMatchFrom, "9"), 2);
  EXPECT_EQ(Rows(0, 1, kMatchExact, "10"), 1);
  EXPECT_EQ(rows[0].recordNo, 3);
  EXPECT_EQ(Rows(0, 1, kMatchExact, "11"), 0);
  // The search for 11 found nothing, so the one row of the search for 10 is still there; only the
  // count tells that there is no hit.
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(Rows(0, 0, kMatchPrefix, "10"), 2) << "10 and 100 begin with 10";
  EXPECT_EQ(Rows(0, 0, 3, "9"), 0);
  EXPECT_EQ(Rows(0, 1, kMatchExact, "abc"), 0) << "a text that is no number searches for 0";
}

TEST_F(WaybillLookup, FromSearchRunsAcrossBlocksAndSkipsDeleted) {
  // Fifty waybills a day from 20240110 to 20240118; record r has day 10 + (r - 1) / 50, so
  // 20240112 begins at record 101.
  for (int i = 0; i < 450; ++i) Save(i + 1, "", "202401" + std::to_string(10 + i / 50));
  ASSERT_TRUE(MarkWaybillKeysDeleted(fx.s, 101));
  // With record 101 passed over, the 200 rows are records 102 to 301. Record 300 is the last of
  // 20240115 and record 301 the first of 20240116, which the two dates below check.
  ASSERT_EQ(Rows(1, 200, kMatchFrom, "20240112"), 200);
  EXPECT_EQ(rows[0].recordNo, 102) << "the deleted waybill gives no row";
  EXPECT_EQ(rows[198].receptionDate, "20240115");
  EXPECT_EQ(rows[199].receptionDate, "20240116");
  EXPECT_EQ(Rows(1, 200, kMatchFrom, "20240199"), 0);
  // Fifty waybills share this key and the limit is 0, yet an exact search gives a single row.
  EXPECT_EQ(Rows(4, 0, kMatchExact, "1 20240111"), 1) << "kind 4 compares customer and date";
}

TEST_F(WaybillLookup, ExactSearchPassesDeletedEntriesIntoTheNextBlock) {
  // 99 waybills of one day fill block 1 up to its end with the same key, then two more
  // of that day go on in block 2 (the last block of 100 split).
  for (int i = 0; i < 100; ++i) Save(i + 1, "", "20240110");
  int32_t live = Save(101, "", "20240110");
  for (int32_t r = 1; r <= 100; ++r) ASSERT_TRUE(MarkWaybillKeysDeleted(fx.s, r));
  SearchMirrorEntry m;
  ReadSlotRecord(fx.s, 54, live, m);
  // Makes sure of the layout: if the live entry lay in block 1, the search would find it without
  // ever going on to the next block.
  ASSERT_GE(m.Get(SearchMirrorEntry::slot), 301) << "the live waybill lies in block 2";
  ASSERT_EQ(Rows(1, 1, kMatchExact, "20240110"), 1);
  EXPECT_EQ(rows[0].recordNo, live);
  ASSERT_EQ(Rows(1, 1, kMatchExact, "20240110", 0), 1);
  EXPECT_EQ(rows[0].recordNo, 1) << "with deleted waybills the first one is the row";
}

TEST_F(WaybillLookup, FirstAndLastPassOverDeletedWaybills) {
  for (int64_t n : {5, 3, 8}) Save(n, "", "20240110");
  // The mark goes by record number: record 2 is the waybill with own number 3.
  ASSERT_TRUE(MarkWaybillKeysDeleted(fx.s, 2));
  int32_t r = 0;
  ASSERT_TRUE(WaybillFirstLastRec(fx.s, 1, r));
  EXPECT_EQ(r, 1) << "number 3 is deleted, 5 comes next";
  ASSERT_TRUE(WaybillFirstLastRec(fx.s, 0, r));
  EXPECT_EQ(r, 3);
}

// The fixture's kind 1 goes with own numbers kept as text, so these tests pass 0 as the number and
// the month's digits in the text.
class MonthNumbers : public WaybillLookup {
 protected:
  MonthNumbers() : WaybillLookup(1) {}
};

TEST_F(MonthNumbers, HighestNumberOfAMonth) {
  char buf[16];
  for (int i = 1; i <= 57; ++i) {
    std::snprintf(buf, sizeof buf, "2401%04d", i);
    Save(0, buf, "20240110");
  }
  for (int i = 1; i <= 312; ++i) {
    std::snprintf(buf, sizeof buf, "2402%04d", i);
    Save(0, buf, "20240210");
  }
  // The months must spread over several blocks, or the lookup would not have to choose the right
  // one.
  ASSERT_GT(fx.Counter(33, 0), 3);
  std::string last;
  ASSERT_TRUE(FindLastWaybillNumber(fx.s, "2402", last));
  EXPECT_EQ(last, "24020312");
  ASSERT_TRUE(FindLastWaybillNumber(fx.s, "2401", last));
  EXPECT_EQ(last, "24010057");
  // The lookup gives the highest number not above the month asked for, so 2403 falls back to
  // 24020312, while 2312 lies before every key and gives an empty text.
  ASSERT_TRUE(FindLastWaybillNumber(fx.s, "2403", last));
  EXPECT_EQ(last, "24020312") << "another month's number, which the caller must recognise";
  ASSERT_TRUE(FindLastWaybillNumber(fx.s, "2312", last));
  EXPECT_EQ(last, "");
  // count is the record saved last, 57 + 312 = 369, which holds 24020312.
  ASSERT_TRUE(MarkWaybillKeysDeleted(fx.s, count));
  ASSERT_TRUE(FindLastWaybillNumber(fx.s, "2402", last));
  EXPECT_EQ(last, "24020312") << "a deleted waybill's number stays taken";
  int32_t pos = 0;
  ASSERT_TRUE(WaybillPrefixDirFind(fx.s, "2312", pos));
  // A month before every stored key gives the last directory position, not the first.
  EXPECT_EQ(pos, fx.Counter(33, 0));
}

// The customer tables through the same engine: 50-character keys, directory slots at
// 8 and 62.
class CustomerLookup : public ::testing::Test {
 protected:
  CustomerLookup() {
    OpenCustomerFileSet(fx.s);
    OpenCustomerFileSet2(fx.s);
  }
  // Fills just the table of this kind; the customer's other tables stay as they are. A failed
  // ASSERT here leaves only Add, and the test goes on.
  void Add(int16_t kind, const std::string& key, const std::string& name, int32_t r) {
    SearchKeyEntry e;
    e.Set(PartyKeyFields::key, key);
    e.Set(PartyKeyFields::recordNo, r);
    e.Set(PartyKeyFields::nameHead, name);
    e.Set(PartyKeyFields::shownText, key);
    RetryRule retry(fx.s.files);
    TableView v(fx.s, CustomerTableDesc(kind), true, retry);
    ASSERT_TRUE(InsertEntry(v, e, r) && v.Flush());
  }
  IndexFixture fx;
  LedgerRows rows;
  int32_t count = 0, position = 0;
};

TEST_F(CustomerLookup, ModesLimitsAndPositions) {
  const char* names[] = {"山田", "山本", "田中", "", "山田"};
  // In key order the records are 4 (empty), 2, 1, 5 and 3. The first entry is at position 101, so
  // the first 山田 is at 103.
  for (int32_t r = 1; r <= 5; ++r) Add(1, names[r - 1], names[r - 1], r);
  ASSERT_TRUE(SearchCustomers(fx.s, 1, 1, kMatchExact, "山田", rows, count, position));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows.recordNo[0], 1) << "the first of equal keys";
  EXPECT_EQ(position, 103) << "after the empty key and 山本 (本 sorts before 田)";
  ASSERT_TRUE(SearchCustomers(fx.s, 1, 0, kMatchPrefix, "山", rows, count, position));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rows.text2.size(), 3u);
  ASSERT_TRUE(SearchCustomers(fx.s, 1, 200, kMatchFrom, "", rows, count, position));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(rows.text1[0], "") << "the empty key sorts first";
  // With a limit the arrays have the limit's size, here 200 for 5 hits, so count and not the size
  // tells how many rows are filled; without a limit they fit the hits.
  EXPECT_EQ(rows.recordNo.size(), 200u);
  ASSERT_TRUE(SearchCustomers(fx.s, 1, 1, kMatchExact, "山田 ", rows, count, position));
  EXPECT_EQ(count, 0) << "trailing spaces of the text are not trimmed";
  ASSERT_TRUE(SearchCustomers(fx.s, 5, 1, kMatchExact, "山田", rows, count, position));
  EXPECT_EQ(count, 0) << "kind 5 is no table";
  ASSERT_TRUE(SearchGoods(fx.s, 3, 1, kMatchExact, "x", rows, count, position));
  EXPECT_EQ(count, 0);
  int32_t d = -1;
  ASSERT_TRUE(CustomerDirFind(fx.s, 1, "山田", d));
  EXPECT_EQ(d, 1);
  // Unlike the searches, which succeed with a count of 0 for an unknown kind, the directory lookup
  // fails.
  EXPECT_FALSE(CustomerDirFind(fx.s, 7, "山田", d));
}

TEST_F(CustomerLookup, AListByPhoneFromTheStartHasEveryCustomer) {
  // Most customers have no phone number: their empty keys fill a run of blocks.
  constexpr int32_t kCustomers = 1400;
  int32_t withPhone = 0;
  for (int32_t r = 1; r <= kCustomers; ++r) {
    // Every seventh customer has a number, 1400 / 7 = 200; the other 1200 share the empty key.
    std::string phone = r % 7 == 0 ? "03" + std::to_string(10000000 + r) : "";
    withPhone += phone.empty() ? 0 : 1;
    Add(2, phone, "客" + std::to_string(r), r);
  }
  ASSERT_TRUE(SearchCustomers(fx.s, 2, 0, kMatchFrom, "", rows, count, position));
  EXPECT_EQ(count, kCustomers);
  // Starting from "0" passes over the whole run of empty keys, as every number stored here begins
  // with 03.
  ASSERT_TRUE(SearchCustomers(fx.s, 2, 0, kMatchFrom, "0", rows, count, position));
  EXPECT_EQ(count, withPhone);
  int32_t d = -1;
  ASSERT_TRUE(CustomerDirFind(fx.s, 2, "", d));
  EXPECT_EQ(d, 1);
}

}  // namespace
}  // namespace krt::test
