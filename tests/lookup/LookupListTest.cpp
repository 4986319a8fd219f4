// The search list behind the lookup dialogs: a date typed in any form the date
// normaliser reads starts the waybill list at that day, the list stops at 200 rows,
// deleted waybills never appear, a row without a record number cannot be chosen, and
// each kind shows its own columns with the texts of its records.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LookupFixture.h"
#include "lookup/LookupList.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

// Supplies the year for dates typed without one: "12/19" becomes 2026/12/19.
CivilDate FixedToday() { return {2026, 12, 18}; }

// Keeps the order of the rows, so comparing the result checks the sorting as well as the content.
std::vector<int32_t> RecordNos(const LookupList& list) {
  std::vector<int32_t> r;
  for (const LookupRow& row : list.Rows()) r.push_back(row.recordNo);
  return r;
}

std::vector<std::string> Titles(const LookupList& list) {
  std::vector<std::string> t;
  for (const LookupColumn& c : list.Columns()) t.push_back(c.title);
  return t;
}

// The search starts at the first key not below the typed one and runs on to the end. "2026/12/18"
// becomes 20261218, no waybill has that day, and the next key, 20261219, puts record 2 first.
TEST(LookupList, ReceptionDateTypedInAnyFormStartsTheListAtThatDay) {
  LookupFolder f;
  f.Waybill(1, "101", "20261217", "一日前");
  f.Waybill(2, "102", "20261219", "当日");
  f.Waybill(3, "103", "20261220", "翌日");
  f.Waybill(4, "104", "20270105", "来年");
  struct Case {
    const char* typed;
    std::vector<int32_t> rows;
  };
  // The last two cases are compared as plain text: "abc" lies behind all keys that begin with a
  // digit, so nothing follows it, while "2026121" is a prefix of 20261217 and lies before all
  // four.
  const std::vector<Case> cases = {
      {"2026/12/19", {2, 3, 4}},
      {"20261219", {2, 3, 4}},
      {"  2026-12-19 ", {2, 3, 4}},
      {"26/12/19", {2, 3, 4}},
      {"2026年12月19日", {2, 3, 4}},
      {"R08/12/19", {2, 3, 4}},
      {"令和8年12月19日", {2, 3, 4}},
      {"２０２６／１２／１９", {2, 3, 4}},
      {"12/19", {2, 3, 4}},  // month and day of this year
      {"1219", {2, 3, 4}},
      {"2026/12/18", {2, 3, 4}},  // nobody received that day: the next day on
      {"2026/12/17", {1, 2, 3, 4}},
      {"2027/1/5", {4}},
      {"", {1, 2, 3, 4}},
      {"2027/1/6", {}},
      // No date: searched as typed, and digits sort before letters.
      {"abc", {}},
      {"2026121", {1, 2, 3, 4}},  // seven digits: no date, and a prefix sorts first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new memory for each case, because the memory carries the chosen kind from one list to the
    // next.
    LookupMemory memory;
    LookupList list(f.s, LookupKind::kWaybills, memory);
    list.SetToday(FixedToday);
    ASSERT_TRUE(list.ChooseKind(1));
    // Search answers whether there are rows, so an empty result and false go together here.
    EXPECT_EQ(list.Search(c.typed), !c.rows.empty());
    EXPECT_EQ(RecordNos(list), c.rows);
  }
}

TEST(LookupList, DatesOfEveryDateKindAndTheirShownForm) {
  LookupFolder f;
  // The three heads differ in which dates they have: waybill 2 has no desired date, waybill 3 no
  // planned delivery date and a reception date that is not a date.
  f.Waybill(1, "101", "20261201", "甲", false, "20261205", "20261210");
  f.Waybill(2, "102", "20261202", "乙", false, "20261203", "");
  f.Waybill(3, "103", "2026XX02", "丙", false, "", "20261209");
  LookupMemory memory;
  LookupList list(f.s, LookupKind::kWaybills, memory);
  list.SetToday(FixedToday);
  ASSERT_TRUE(list.ChooseKind(2));  // planned delivery date
  // "12/4" is read as 20261204. Waybill 2, planned for the 3rd, and waybill 3, with no planned
  // date, sort before it, which leaves waybill 1 with the 5th.
  ASSERT_TRUE(list.Search("12/4"));
  EXPECT_EQ(RecordNos(list), std::vector<int32_t>{1});
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"お届け予定日", "自社送り状№", "顧客名", "依頼主", "受付日", ""}));
  EXPECT_EQ(list.Rows()[0].cells,
            (std::vector<std::string>{"2026/12/05", "101", "甲", "依頼主101", "2026/12/01", ""}));
  ASSERT_TRUE(list.ChooseKind(3));  // desired date
  // Rows follow the date and not the record number: waybill 3 is wanted on the 9th and waybill 1
  // on the 10th.
  ASSERT_TRUE(list.Search("2026/12/09"));
  EXPECT_EQ(RecordNos(list), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(list.Rows()[0].cells[5], "") << "a stored reception date that is no date shows empty";
  EXPECT_EQ(list.KeyText(" 2026.12 "), "2026.12") << "no date: trimmed, nothing else changed";
  // Only the date kinds turn typed text into a date. Under kind 0 the same "12/19" stays as it is.
  ASSERT_TRUE(list.ChooseKind(0));
  EXPECT_EQ(list.KeyText("12/19"), "12/19") << "the own number is no date";
}

// The stored form's shortcut shows what the normaliser shows, or leaves the text to it.
TEST(LookupList, AStoredDateShowsAsTheNormaliserShowsIt) {
  // Two outcomes agree: the shortcut declines and leaves its output alone, which the starting text
  // "untouched" proves, or it accepts and gives exactly the normaliser's text. A shortcut that
  // writes and then declines fails.
  auto agrees = [](const std::string& stored) {
    std::string fast = "untouched", slow;
    if (!ShownStoredDate(stored, fast)) return fast == "untouched";
    return NormalizeDateTimeText(stored, slow, kModeDate, FixedToday) && fast == slow;
  };
  // Samples around the edges: leap days that exist (20240229, 20000229) and that do not (20230229,
  // 21000229), month and day 0, month 13, 31 April, one digit too few or too many, separators, a
  // leading space, full-width digits and an era date.
  for (const char* t : {"18990101", "18981231", "99991231", "00000000", "20240229", "20230229", "21000229",
                        "20000229", "20241301", "20240001", "20240100", "20240431", "20241231", "2024123",
                        "202412311", "2024-1-1", " 2024123", "２０２４１２３１", "H0601010"})
    EXPECT_TRUE(agrees(t)) << t;
  // Every day of two centuries takes the shortcut and agrees.
  std::string shown;
  // Each month is run to day 31, so impossible days such as 20230231 are compared too, 202 × 12 ×
  // 31 = 75,144 texts in all.
  for (int y = 1899; y <= 2100; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) {
        char t[16];
        std::snprintf(t, sizeof t, "%04d%02d%02d", y, m, d);
        ASSERT_TRUE(agrees(t)) << t;
      }
}

TEST(LookupList, AtMost200RowsInKeyOrder) {
  LookupFolder f;
  // Own numbers fall as record numbers rise: record 230 gets 1001 and record 1 gets 1230. Key
  // order is therefore the reverse of storage order, and a list in record order would fail.
  for (int32_t r = 1; r <= 230; ++r) f.Waybill(r, std::to_string(1000 + (231 - r)), "20261201", "客");
  for (int32_t r = 1; r <= 210; ++r) f.Customer(r, "A" + std::to_string(1000000 + r), "客" + std::to_string(r));
  LookupMemory memory;
  LookupList waybills(f.s, LookupKind::kWaybills, memory);
  ASSERT_TRUE(waybills.Search(""));
  ASSERT_EQ(waybills.Rows().size(), 200u);
  EXPECT_EQ(waybills.Rows().front().recordNo, 230) << "own number 1001 first";
  // The 200th key is own number 1200, which belongs to record 231 - 200 = 31.
  EXPECT_EQ(waybills.Rows().back().recordNo, 31);
  // Stopping at the limit still counts as complete, although 30 waybills are left out. Complete
  // tells of read errors, not of a full list.
  EXPECT_TRUE(waybills.Complete());
  ASSERT_TRUE(waybills.Search("1101"));
  // From 1101 to 1230 there are 130 numbers, so this search ends with the table and not at the
  // limit.
  EXPECT_EQ(waybills.Rows().size(), 130u);
  LookupList customers(f.s, LookupKind::kCustomers, memory);
  // Starting at customer 11 of 210 leaves exactly 200 rows, so the last record and the limit meet.
  ASSERT_TRUE(customers.Search("A1000011"));
  ASSERT_EQ(customers.Rows().size(), 200u);
  EXPECT_EQ(customers.Rows().front().recordNo, 11);
  EXPECT_EQ(customers.Rows().back().recordNo, 210);
}

TEST(LookupList, DeletedWaybillsNeverAppear) {
  LookupFolder f;
  f.Waybill(1, "101", "20261201", "生きている");
  f.Waybill(2, "102", "20261201", "消した", true, "20261202", "20261203");
  f.Waybill(3, "103", "20261202", "生きている", false, "20261203", "20261203");
  // A deletion that stopped after the head: its keys still say live.
  f.Waybill(4, "104", "20261202", "途中で止まった", false, "20261203", "20261203");
  // Only the head is rewritten and the keys stay live, so a list that trusted the keys alone would
  // show waybill 4. The head has to be checked as well.
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadSlotRecord(f.s, slot::kWaybillHead, 4, h));
  h.Set(WaybillHeadRecord::deleted, 1);
  f.Put(slot::kWaybillHead, 4, h);
  // The deleted waybills have all three dates filled in, so they are candidates under each of the
  // four kinds.
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    LookupMemory memory;
    LookupList list(f.s, LookupKind::kWaybills, memory);
    ASSERT_TRUE(list.ChooseKind(kind));
    list.Search("");
    // Waybill 1 has no planned or desired date, so this checks who may appear and not who must.
    for (int32_t r : RecordNos(list)) EXPECT_TRUE(r == 1 || r == 3) << r;
  }
  LookupMemory memory;
  LookupList list(f.s, LookupKind::kWaybills, memory);
  // Number 102 is marked in its keys and 104 only in its head. The search starts on the first,
  // skips both and keeps 103.
  ASSERT_TRUE(list.Search("102"));
  EXPECT_EQ(RecordNos(list), std::vector<int32_t>{3}) << "from own number 102 on";
}

TEST(LookupList, ARowCanBeChosenOnlyByANumberOtherThan0) {
  struct Case {
    const char* key;
    bool chosen;
    int32_t selected;  // SelectedRecordNo afterwards, from 99
  };
  // A row key is a letter followed by the record number. Text that is not plain digits after the
  // letter leaves the old number alone, while "A0" and "A00" do read as a number: 0 is stored, but
  // no choice is made.
  const std::vector<Case> cases = {
      {"A15", true, 15}, {"A1", true, 1},    {"A0", false, 0},   {"A00", false, 0}, {"A", false, 99},
      {"", false, 99},   {"Ax1", false, 99}, {"A-1", false, 99}, {"A1.5", false, 99},
  };
  LookupFolder f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    LookupMemory memory;
    // 99 is in none of the keys, so finding it afterwards shows that nothing was written.
    memory.selectedRecordNo = 99;
    LookupList list(f.s, LookupKind::kCustomers, memory);
    EXPECT_EQ(list.SelectRow(c.key), c.chosen);
    EXPECT_EQ(memory.selectionMade, c.chosen);
    EXPECT_EQ(memory.selectedRecordNo, c.selected);
  }
  LookupMemory memory;
  LookupList list(f.s, LookupKind::kCustomers, memory);
  ASSERT_TRUE(list.SelectRow("A7"));
  EXPECT_FALSE(list.SelectRow("A0"));
  EXPECT_TRUE(memory.selectionMade) << "a failed choice never clears the selection";
}

TEST(LookupList, KindsAndColumnsOfTheFiveLists) {
  LookupFolder f;
  // The farm list takes its caption and titles from these session labels: "農園" and "一覧" give
  // "農園一覧", and with an empty label only "一覧" is left.
  f.s.FarmLabel = "農園";
  f.s.FarmNameLabel = "農園名";
  LookupMemory memory;
  LookupList customers(f.s, LookupKind::kCustomers, memory);
  EXPECT_EQ(customers.Caption(), "顧客一覧");
  EXPECT_EQ(Titles(customers), (std::vector<std::string>{"顧客№", "名前", "フリガナ", "電話番号", "住所", ""}));
  ASSERT_TRUE(customers.ChooseKind(3));
  EXPECT_EQ(Titles(customers), (std::vector<std::string>{"E-Mail", "名前", "フリガナ", "電話番号", "住所", ""}))
      << "the e-mail kind shows no number column";
  EXPECT_FALSE(customers.ChooseKind(5));
  // A refused kind leaves the current one in place, here the e-mail kind chosen above.
  EXPECT_EQ(customers.CurrentKind(), 3);

  LookupList requesters(f.s, LookupKind::kRequesters, memory);
  EXPECT_EQ(requesters.KindNames()[1], "依頼主名");
  EXPECT_EQ(Titles(requesters)[0], "依頼主№");

  LookupList farms(f.s, LookupKind::kFarms, memory);
  EXPECT_EQ(farms.Caption(), "農園一覧");
  EXPECT_EQ(farms.KindNames()[0], "農園№");
  EXPECT_EQ(Titles(farms), (std::vector<std::string>{"農園№", "農園名", "フリガナ", "電話番号", "住所", ""}));
  f.s.FarmLabel.clear();
  f.s.FarmNameLabel.clear();
  // A new list is built after the labels are cleared, so the test does not depend on whether an
  // existing list follows a label change.
  LookupList unnamed(f.s, LookupKind::kFarms, memory);
  EXPECT_EQ(unnamed.Caption(), "一覧");
  EXPECT_EQ(unnamed.KindNames()[0], "№");
  EXPECT_EQ(unnamed.KindNames()[1], "");

  LookupList goods(f.s, LookupKind::kGoods, memory);
  EXPECT_EQ(Titles(goods), (std::vector<std::string>{"商品№", "品名", "規格", "クール", ""}));
  // With this edition the goods list loses its 規格 column, and the waybill list has a column titled
  // with the farm name label.
  f.s.Edition = 1;
  f.s.FarmNameLabel = "農園名";
  LookupList farmGoods(f.s, LookupKind::kGoods, memory);
  EXPECT_EQ(Titles(farmGoods), (std::vector<std::string>{"商品№", "品名", "クール", ""}));
  ASSERT_TRUE(farmGoods.ChooseKind(1));
  EXPECT_EQ(Titles(farmGoods), (std::vector<std::string>{"品名", "商品№", "クール", ""}))
      << "a column the kind does not name keeps its title";
  LookupList farmWaybills(f.s, LookupKind::kWaybills, memory);
  EXPECT_EQ(Titles(farmWaybills),
            (std::vector<std::string>{"自社送り状№", "顧客名", "依頼主", "農園名", "受付日", "お届け予定日"}));
}

TEST(LookupList, TheLastKindOfEachListOutlivesItsDialog) {
  LookupFolder f;
  LookupMemory memory;
  {
    // The block destroys the first list, so the second can have kind 4 only from the shared
    // memory.
    LookupList customers(f.s, LookupKind::kCustomers, memory);
    ASSERT_TRUE(customers.ChooseKind(4));
  }
  LookupList again(f.s, LookupKind::kCustomers, memory);
  EXPECT_EQ(again.CurrentKind(), 4);
  EXPECT_EQ(Titles(again)[0], "フリガナ");
  LookupList requesters(f.s, LookupKind::kRequesters, memory);
  EXPECT_EQ(requesters.CurrentKind(), 0) << "each dialog has its own";
}

TEST(LookupList, RowsShowTheTextsOfTheirRecords) {
  LookupFolder f;
  // Goods numbers run against the record numbers, and the third item has no spec and cool kind 0,
  // so sorting and empty texts are both covered.
  f.Goods(1, "00000002", "みかん", 2, "10kg");
  f.Goods(2, "00000001", "りんご", 1, "5kg");
  f.Goods(3, "00000003", "お茶", 0);
  f.Customer(1, "A0000001", "山田太郎", "03-1234-5678", "ﾔﾏﾀﾞﾀﾛｳ");
  f.Customer(2, "A0000002", "鈴木花子", "0312345679", "ｽｽﾞｷﾊﾅｺ");
  f.Farm(1, "P01", "山の上農園", "054-000-1111");
  LookupMemory memory;
  LookupList goods(f.s, LookupKind::kGoods, memory);
  ASSERT_TRUE(goods.Search(""));
  EXPECT_EQ(RecordNos(goods), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(goods.Rows()[0].cells, (std::vector<std::string>{"00000001", "りんご", "5kg", "冷凍", ""}));
  // The row key is "A" and the record number, the form SelectRow takes back.
  EXPECT_EQ(goods.Rows()[0].key, "A2");
  ASSERT_TRUE(goods.ChooseKind(1));
  // "お茶" sorts before "み" and drops out, while "みかん" and "りんご" follow. Under the number kind the
  // same goods came in the order 2, 1, 3.
  ASSERT_TRUE(goods.Search("み")) << "the name kind searches the name key";
  EXPECT_EQ(RecordNos(goods), (std::vector<int32_t>{1, 2}));
  // The name kind puts the name first and moves the goods number behind the spec, so the cells
  // have to move along with the titles.
  EXPECT_EQ(goods.Rows()[0].cells, (std::vector<std::string>{"みかん", "10kg", "00000002", "冷蔵", ""}));

  LookupList customers(f.s, LookupKind::kCustomers, memory);
  ASSERT_TRUE(customers.ChooseKind(2));
  // The first customer's phone is stored with hyphens. As digits it is 0312345678, one below the
  // text searched for, so only customer 2 remains. The address cell joins the three stored address
  // parts.
  ASSERT_TRUE(customers.Search("0312345679"));
  EXPECT_EQ(RecordNos(customers), (std::vector<int32_t>{2})) << "the phone key is the digits";
  EXPECT_EQ(customers.Rows()[0].cells,
            (std::vector<std::string>{"0312345679", "鈴木花子", "ｽｽﾞｷﾊﾅｺ", "東京都港区1-2-3", "A0000002", ""}));

  LookupList farms(f.s, LookupKind::kFarms, memory);
  ASSERT_TRUE(farms.Search("P"));
  EXPECT_EQ(farms.Rows()[0].cells,
            (std::vector<std::string>{"P01", "山の上農園", "", "054-000-1111", "静岡県牧之原市", ""}));
}

TEST(LookupList, NoRowsGivesFalseAndChangingTheKindEmptiesTheList) {
  LookupFolder f;
  f.Customer(1, "A0000001", "山田");
  LookupMemory memory;
  LookupList list(f.s, LookupKind::kCustomers, memory);
  // "B" lies behind the only key, A0000001, so nothing is left to list.
  EXPECT_FALSE(list.Search("B"));
  EXPECT_TRUE(list.Rows().empty());
  ASSERT_TRUE(list.Search("A"));
  ASSERT_TRUE(list.ChooseKind(1));
  // The old rows were laid out for the former kind's columns, so they must not stay under the new
  // titles.
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(list.MessageCaption(), "顧客登録");
  LookupList waybills(f.s, LookupKind::kWaybills, memory);
  EXPECT_EQ(waybills.MessageCaption(), "") << "the program's own title";
}

TEST(LookupList, ATableThatCannotBeReadLeavesTheSearchIncomplete) {
  for (LookupKind kind : {LookupKind::kWaybills, LookupKind::kCustomers}) {
    FaultEnv env;
    LookupFolder f(0, env);
    f.Waybill(1, "1001", "20261201", "客");
    f.Customer(1, "A0000001", "山田");
    LookupMemory memory;
    LookupList list(f.s, kind, memory);
    // Reads fail only from here on, because opening the folder and storing the records need them
    // to work.
    env.FailReads(true);
    // Search gives false both for no rows and for a read error. Only Complete tells the two apart.
    EXPECT_FALSE(list.Search(""));
    EXPECT_FALSE(list.Complete()) << static_cast<int>(kind) << ": a file error is no empty list";
    env.FailReads(false);
    // The same list object recovers once reads work again, so an earlier error must not stick.
    EXPECT_TRUE(list.Search(""));
    EXPECT_TRUE(list.Complete());
  }
}

TEST(LookupList, ARecordThatCannotBeReadKeepsItsRowButLeavesTheListIncomplete) {
  struct Case {
    LookupKind kind;
    int slot;
  } cases[] = {{LookupKind::kWaybills, slot::kWaybillHead}, {LookupKind::kCustomers, slot::kCustomer}};
  for (const Case& c : cases) {
    LookupFolder f;
    f.Waybill(1, "1001", "20261201", "客");
    f.Customer(1, "A0000001", "山田");
    LookupMemory memory;
    LookupList list(f.s, c.kind, memory);
    // Closing the ledger's slot after the records are stored leaves the keys readable, so the row
    // is found but its texts cannot be fetched.
    CloseSlot(f.s, c.slot);  // the search table reads, the ledger does not
    // The row alone makes Search true, so a caller that must know about missing texts has to ask
    // Complete as well.
    ASSERT_TRUE(list.Search(""));
    EXPECT_EQ(RecordNos(list), std::vector<int32_t>{1});
    EXPECT_FALSE(list.Complete()) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace krt::test
