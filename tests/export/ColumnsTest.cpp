// The column tables of the five exports as golden tables: titles and formats of the
// first-start lists and of lists in another order, the cells of one record, linked
// customers and goods by number and name or by number alone, and fields never written.

#include <gtest/gtest.h>

#include <map>

#include "export/ExportColumns.h"

namespace krt {
namespace {

// Item codes 1 to n in ascending order, the shape of a first-start list: Seq(3) gives {1, 2, 3},
// and 0 gives an empty list.
std::vector<int> Seq(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}
std::vector<std::string> Titles(const std::vector<ExportColumn>& cols) {
  std::vector<std::string> t;
  for (const auto& c : cols) t.push_back(c.title);
  return t;
}
// One character per column, so a whole table's formats compare as one string: '@' for text, '#'
// for a number, 'g' for whatever else the format is.
std::string Formats(const std::vector<ExportColumn>& cols) {
  std::string f;
  for (const auto& c : cols) f += c.format == ColumnFormat::kText ? '@' : c.format == ColumnFormat::kNumber ? '#' : 'g';
  return f;
}
// Number cells get a leading "=" and the six decimals of std::to_string, so 1234 becomes
// "=1234.000000" and cannot pass for a text cell with the same digits.
std::vector<std::string> Texts(const ExportRow& row) {
  std::vector<std::string> t;
  for (const auto& c : row) t.push_back(c.isNumber ? "=" + std::to_string(c.number) : c.text);
  return t;
}

// Stands in for the linked ledgers with two maps from record number to a pair of number and name.
// A test fills just the records it wants found; any other record number counts as missing.
struct Linked final : LinkedRecords {
  bool Customer(int32_t r, CustomerRecord& rec) override {
    // Cleared before the lookup, so a miss does not leave the fields of an earlier record in rec.
    rec.Clear();
    if (!customers.count(r)) return false;
    rec.Set(CustomerRecord::partyNo, customers[r].first);
    rec.Set(CustomerRecord::name, customers[r].second);
    return true;
  }
  bool Goods(int32_t r, GoodsRecord& rec) override {
    rec.Clear();
    // Looked up with count first, because operator[] would insert an empty entry for a number that
    // is missing.
    if (!goods.count(r)) return false;
    rec.Set(GoodsRecord::goodsNo, goods[r].first);
    rec.Set(GoodsRecord::goodsName, goods[r].second);
    return true;
  }
  std::map<int32_t, std::pair<std::string, std::string>> customers, goods;
};

TEST(ExportColumns, CustomerTitlesCellsAndUnknownCodes) {
  EXPECT_EQ(Titles(CustomerColumns(Seq(11))),
            (std::vector<std::string>{"顧客№", "顧客名", "フリガナ", "郵便番号", "住所", "電話番号1", "電話番号2",
                                      "Fax番号", "E-Mail", "消費税", "備考"}));
  EXPECT_EQ(Formats(CustomerColumns(Seq(11))), "@@@@@@@@@@@");
  // An unknown code takes the format of the column before it, the general one first.
  EXPECT_EQ(Formats(CustomerColumns({12, 9, 2, 40})), "g@@@");
  // Titles follow the order of the list, not the order of the codes.
  EXPECT_EQ(Titles(CustomerColumns({9, 2})), (std::vector<std::string>{"E-Mail", "顧客名"}));

  CustomerRecord c;
  CustomerRecord2 c2;
  c.Set(CustomerRecord::partyNo, "00012");
  // The outer blanks are dropped in the cell below, while the one between the two names stays.
  c.Set(CustomerRecord::name, "  山田 太郎  ");
  c2.Set(CustomerRecord2::postal, "272-0034");
  c2.Set(CustomerRecord2::address[0], "東京都");
  c2.Set(CustomerRecord2::address[1], "港区");
  c2.Set(CustomerRecord2::phone[0], "0312345678");
  // Only the second remark is set at first, and its cell is "B" with no leading blank. Once the
  // first is set too, further down, the two join with one blank as "A B". The address parts, in
  // contrast, join with nothing between them.
  c2.Set(CustomerRecord2::remarks[1], "B");
  c2.Set(CustomerRecord2::taxFlag, uint8_t{1});
  // Reading, phone 2, FAX and e-mail were never written: NUL bytes.
  EXPECT_EQ(Texts(CustomerCells(Seq(12), c, c2)),
            (std::vector<std::string>{"00012", "山田 太郎", "", "272-0034", "東京都港区", "0312345678", "", "", "", "○",
                                      "B", ""}));
  // Flag 1 gave the circle above; 0 and 2, the values on either side of it, both leave the cell
  // empty.
  for (uint8_t flag : {0, 2}) {
    c2.Set(CustomerRecord2::taxFlag, flag);
    EXPECT_EQ(CustomerCells({10}, c, c2)[0].text, "") << int(flag);
  }
  c2.Set(CustomerRecord2::remarks[0], "A");
  EXPECT_EQ(CustomerCells({11}, c, c2)[0].text, "A B");
}

TEST(ExportColumns, RequesterWithLinkedCustomers) {
  ColumnSettings cs;
  const auto first = RequesterColumns(Seq(30), cs);
  ASSERT_EQ(first.size(), 50u) << "ten own columns and twenty customer pairs";
  // Customer k of the list takes columns 10 + 2(k - 1) and the one after it, counted from 0, so k
  // = 20 lands on 48 and 49, the last of the fifty.
  EXPECT_EQ(first[10].title, "顧客№001");
  EXPECT_EQ(first[11].title, "顧客001");
  EXPECT_EQ(first[49].title, "顧客020");
  EXPECT_EQ(Formats(first), std::string(50, '@'));
  // k counts the customer codes in list order, whichever entry each names.
  EXPECT_EQ(Titles(RequesterColumns({1, 2, 15, 20}, cs)),
            (std::vector<std::string>{"依頼主№", "依頼主名", "顧客№001", "顧客001", "顧客№002", "顧客002"}));
  EXPECT_EQ(Titles(RequesterColumns({11, 12, 1}, cs)),
            (std::vector<std::string>{"顧客№001", "顧客001", "顧客№002", "顧客002", "依頼主№"}));
  // Customer codes run from 11 to 210, so 211 and 212 are unknown. Each gives a single column, not
  // a pair, and takes its format from the column before: general for 211 at the front, text for
  // 212 after code 1.
  EXPECT_EQ(Formats(RequesterColumns({211, 1, 212}, cs)), "g@@");
  // The longest list: 10 own codes and 200 customers make 10 + 2 * 200 = 410 columns as pairs, and
  // 210 with the number alone.
  std::vector<int> all = Seq(210);
  EXPECT_EQ(RequesterColumns(all, cs).size(), 410u) << "no column limit of an old sheet version";
  cs.numberOnly = true;
  EXPECT_EQ(RequesterColumns(all, cs).size(), 210u);
  EXPECT_EQ(Titles(RequesterColumns({1, 15, 20}, cs)), (std::vector<std::string>{"依頼主№", "顧客№001", "顧客№002"}));

  RequesterRecord r;
  RequesterRecord1 list;
  r.Set(RequesterRecord::partyNo, "00007");
  r.Set(RequesterRecord::address[0], "東京都");
  r.Set(RequesterRecord::address[1], "港区");
  r.Set(RequesterRecord::remarks[0], "A");
  r.Set(RequesterRecord::remarks[1], "B");
  // Code c reads entry c - 11, so entry 4 is shown by code 15 and entry 9 by code 20. Code 12
  // reads entry 1, which is not set.
  list.Set(RequesterRecord1::customerList[4], 5);
  list.Set(RequesterRecord1::customerList[9], 9);  // no such customer
  Linked linked;
  linked.customers[5] = {"C0005", "佐藤"};
  cs.numberOnly = false;
  // A pair takes two cells even when it names nobody: code 20 has an unknown customer and code 12
  // an unset entry, and both give two empty texts. Otherwise the cells after them would slip under
  // the wrong titles.
  EXPECT_EQ(Texts(RequesterCells({1, 5, 10, 15, 20, 12}, cs, r, list, linked)),
            (std::vector<std::string>{"00007", "東京都港区", "A B", "C0005", "佐藤", "", "", "", ""}));
  cs.numberOnly = true;
  EXPECT_EQ(Texts(RequesterCells({15, 20, 211}, cs, r, list, linked)), (std::vector<std::string>{"C0005", "", ""}));
}

TEST(ExportColumns, FarmWordsAndDesignatedGoods) {
  ColumnSettings cs;
  cs.farmLabel = "農園";
  cs.farmNameLabel = "農園名";
  const auto first = FarmColumns(Seq(29), cs);
  // Farms have nine own columns, one fewer than requesters, so 9 + 2 * 20 = 49 here and 9 + 2 *
  // 200 = 409 for the full list below.
  ASSERT_EQ(first.size(), 49u);
  EXPECT_EQ(Titles(std::vector<ExportColumn>(first.begin(), first.begin() + 11)),
            (std::vector<std::string>{"農園№", "農園名", "フリガナ", "郵便番号", "住所", "電話番号", "Fax番号", "E-Mail",
                                      "備考", "商品№001", "商品001"}));
  cs.numberOnly = true;
  EXPECT_EQ(FarmColumns(Seq(209), cs).size(), 209u);
  cs.numberOnly = false;
  EXPECT_EQ(FarmColumns(Seq(209), cs).size(), 409u);
  // With no labels set, the titles keep just their fixed part: "№" for the number and nothing for
  // the name.
  ColumnSettings unlabelled;
  EXPECT_EQ(Titles(FarmColumns({1, 2}, unlabelled)), (std::vector<std::string>{"№", ""}));

  FarmRecord p;
  FarmRecord1 list;
  p.Set(FarmRecord::partyNo, "010");
  p.Set(FarmRecord::remarks[1], "午前着");
  // Goods codes start at 10, so code 15 reads entry 5 and code 20 entry 10. Goods 4 is not in the
  // linked map and comes out as two empty cells.
  list.Set(FarmRecord1::goodsList[5], 3);
  list.Set(FarmRecord1::goodsList[10], 4);
  Linked linked;
  linked.goods[3] = {"G03", "みかん"};
  EXPECT_EQ(Texts(FarmCells({1, 9, 15, 20}, cs, p, list, linked)),
            (std::vector<std::string>{"010", "午前着", "G03", "みかん", "", ""}));
}

TEST(ExportColumns, GoodsKeepTheWholeFieldAndFollowTheEdition) {
  ColumnSettings standard, farm;
  // Edition 1 has no spec column, which moves the cool column from code 4 to code 3. Code 4 is
  // then unknown and gives an empty title and an empty cell.
  farm.edition = 1;
  EXPECT_EQ(Titles(GoodsColumns(Seq(4), standard)), (std::vector<std::string>{"商品№", "品名", "規格", "クール"}));
  EXPECT_EQ(Titles(GoodsColumns(Seq(3), farm)), (std::vector<std::string>{"商品№", "品名", "クール"}));
  EXPECT_EQ(Titles(GoodsColumns(Seq(4), farm)), (std::vector<std::string>{"商品№", "品名", "クール", ""}));

  GoodsRecord g;
  g.Set(GoodsRecord::goodsNo, "001");
  g.Set(GoodsRecord::goodsName, "りんご");
  // A field of blanks alone must come out as 60 blanks. Goods cells are not trimmed, unlike the
  // customer's name above.
  g.Set(GoodsRecord::spec, std::string(60, ' '));
  g.Set(GoodsRecord::coolKind, 1);
  const auto cells = Texts(GoodsCells(Seq(4), standard, g));
  EXPECT_EQ(cells[0], "001     ") << "eight characters, the blanks of the field kept";
  EXPECT_EQ(cells[2], std::string(60, ' '));
  EXPECT_EQ(cells[3], "冷凍");
  EXPECT_EQ(Texts(GoodsCells(Seq(4), farm, g))[2], "冷凍");
  EXPECT_EQ(Texts(GoodsCells(Seq(4), farm, g))[3], "");
  GoodsRecord never;  // every byte NUL: no control characters reach a cell
  for (const auto& t : Texts(GoodsCells(Seq(4), standard, never))) EXPECT_EQ(t, "");
  // Kinds 1 and 2 have words; 0 and 3 lie just outside them and give an empty cell.
  for (int32_t cool : {0, 3}) {
    g.Set(GoodsRecord::coolKind, cool);
    EXPECT_EQ(GoodsCells({4}, standard, g)[0].text, "");
  }
  g.Set(GoodsRecord::coolKind, 2);
  EXPECT_EQ(GoodsCells({4}, standard, g)[0].text, "冷蔵");
}

TEST(ExportColumns, WaybillRowsPerLineWithTheHeadRepeated) {
  ColumnSettings cs;
  const auto cols = WaybillColumns(Seq(20), cs);
  EXPECT_EQ(Formats(cols), "#" + std::string(18, '@') + "g") << "the own number a number, the amount general";
  EXPECT_EQ(cols[1].title, "顧客 郵便番号");
  EXPECT_EQ(cols[19].title, "代金引換額");
  cs.numberingKind = 2;
  // The own number turns to text under this numbering kind. The unknown code 21 is general
  // although a text column stands before it, which differs from the customer and requester tables.
  EXPECT_EQ(WaybillColumns({1, 21}, cs), (std::vector<ExportColumn>{{"自社送り状№", ColumnFormat::kText},
                                                                     {"", ColumnFormat::kGeneral}}));

  WaybillHeadRecord h;
  // The stored number carries four decimal places, so 1234 is kept as 12340000 and shown as 1234.
  // The total works the same way.
  h.Set(WaybillHeadRecord::ownNo, int64_t{1234} * 10000);
  h.Set(WaybillHeadRecord::ownNoText, "A0001234");
  h.Set(WaybillHeadRecord::consigneeAddress[0], "東京都");
  // Part 1 of the address stays unwritten, and the cell joins parts 0 and 2 with no gap.
  h.Set(WaybillHeadRecord::consigneeAddress[2], "1-2");
  h.Set(WaybillHeadRecord::desiredDate, "20250315");
  h.Set(WaybillHeadRecord::desiredTime, 2);
  h.Set(WaybillHeadRecord::goodsKind, 1);
  h.Set(WaybillHeadRecord::leisureKind, 1);
  h.Set(WaybillHeadRecord::clubCount, 3);
  h.Set(WaybillHeadRecord::playMonth, 3);
  h.Set(WaybillHeadRecord::playDay, 0);
  h.Set(WaybillHeadRecord::coolKind, 2);
  h.Set(WaybillHeadRecord::total, int64_t{5000} * 10000);
  WaybillLineRecord a, b;
  a.Set(WaybillLineRecord::goodsName, "りんご");
  a.Set(WaybillLineRecord::spec, "5kg");
  b.Set(WaybillLineRecord::goodsName, "みかん");
  // Cells are checked by their place in this list, not by code: place 1 is code 4, the address,
  // and place 5 is code 13, the goods name.
  const std::vector<int> codes = {1, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  cs.numberingKind = 0;
  auto rows = WaybillRows(codes, cs, h, {a, b});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Texts(rows[0]), (std::vector<std::string>{"=1234.000000", "東京都1-2", "03/15", "12→14", "ワレモノ", "りんご",
                                                      "5kg", "通常便", "ゴルフ", "3", "3", "冷蔵", ""}));
  EXPECT_EQ(Texts(rows[1])[5], "みかん");
  EXPECT_EQ(Texts(rows[1])[1], "東京都1-2");
  // The flag changes several cells at once: the delivery kind reads as collect, the amount appears
  // as a number, and codes 16 to 18 go empty although their fields are still set.
  h.Set(WaybillHeadRecord::collectFlag, int16_t{1});
  h.Set(WaybillHeadRecord::playDay, 15);
  rows = WaybillRows(codes, cs, h, {a});
  EXPECT_EQ(Texts(rows[0]), (std::vector<std::string>{"=1234.000000", "東京都1-2", "03/15", "12→14", "ワレモノ", "りんご",
                                                      "5kg", "コレクト便", "", "", "", "冷蔵", "=5000.000000"}));
  EXPECT_TRUE(WaybillRows(codes, cs, h, {}).empty()) << "a waybill without lines gives no row";
  // Under kind 1 the cell comes from ownNoText and is text; under kind 0 it came from ownNo and
  // was a number.
  cs.numberingKind = 1;
  EXPECT_EQ(WaybillRows({1}, cs, h, {a})[0][0], ExportCell::Text("A0001234"));

  // Play dates: month and day, month alone, day alone, none.
  h.Set(WaybillHeadRecord::collectFlag, int16_t{0});
  for (auto [m, d, want] : std::initializer_list<std::tuple<int, int, const char*>>{
           {3, 15, "3/15"}, {3, 0, "3"}, {0, 15, "/15"}, {0, 0, ""}}) {
    h.Set(WaybillHeadRecord::playMonth, m);
    h.Set(WaybillHeadRecord::playDay, d);
    EXPECT_EQ(WaybillRows({18}, cs, h, {a})[0][0].text, want);
  }
  // Time 2 gave "12→14" above, while 0 and 7 have no words and leave the cell empty.
  for (int32_t t : {0, 7}) {
    h.Set(WaybillHeadRecord::desiredTime, t);
    EXPECT_EQ(WaybillRows({11}, cs, h, {a})[0][0].text, "");
  }
  // An empty date gives an empty cell, not a lone slash.
  h.Set(WaybillHeadRecord::desiredDate, "");
  EXPECT_EQ(WaybillRows({10}, cs, h, {a})[0][0].text, "");
}

TEST(ExportColumns, WaybillFarmEdition) {
  ColumnSettings cs;
  cs.edition = 1;
  cs.farmLabel = "農園";
  // Edition 1 gives codes 10 to 13 to the farm and has 17 columns. Code 18, the play date in the
  // other edition, therefore has an empty title.
  EXPECT_EQ(Titles(WaybillColumns({10, 11, 12, 13, 14, 15, 16, 17, 18}, cs)),
            (std::vector<std::string>{"農園 郵便番号", "農園 電話番号", "農園 住所", "農園 氏名", "希望日", "希望時間",
                                      "品名", "クール区分", ""}));
  WaybillHeadRecord h;
  h.Set(WaybillHeadRecord::farmName, "山の農園");
  WaybillLineRecord a, b;
  a.Set(WaybillLineRecord::goodsName, "りんご");
  b.Set(WaybillLineRecord::goodsName, "みかん");
  const auto rows = WaybillRows({13, 16}, cs, h, {a, b});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Texts(rows[1]), (std::vector<std::string>{"山の農園", "りんご"})) << "the first line's goods on every row";
}

TEST(ExportColumns, ItemCodesEndAtTheFirstZero) {
  std::array<uint8_t, 256> list{};
  EXPECT_TRUE(ItemCodes(list).empty());
  // Entry 2 stays 0 and ends the list, so the 5 behind it is not read and {9, 2} remains.
  list[0] = 9, list[1] = 2, list[3] = 5;
  EXPECT_EQ(ItemCodes(list), (std::vector<int>{9, 2}));
  // With no zero anywhere, the reading has to stop at the end of the array, after 256 codes.
  list.fill(1);
  EXPECT_EQ(ItemCodes(list).size(), 256u);
}

}  // namespace
}  // namespace krt
