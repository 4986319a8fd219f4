// The three layouts as golden lists of placed items, and the printing rules each
// layout applies to its fields, from fixture waybills.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "PrintFixture.h"
#include "Waybills.h"
#include "printing/WaybillLayouts.h"

namespace krt::test {
namespace {

using print::LayOutWaybill;
using print::PlacedItems;
using ::testing::ElementsAreArray;

// The tests lay out sample waybills and compare the placed items, turned into one line of text
// each, with complete expected lists for the three forms. Further tables feed the helpers for
// postal codes, amounts, goods texts and the sender block directly, or change one field of the
// sample waybill and look only at the items it affects. The path is the same throughout: settings
// come from the fixture, the layout combines them with the waybill, and the resulting list is
// compared in order. Margins and adjustments have to be stored before the settings are loaded.
print::PrintSettings FixtureSettings(PrintFixture& fx, int kind) {
  // Margins 1.5 mm and 2 mm; the consignee's first address line 2 mm right, 1 mm up.
  fx.SetMargins(kind, 150, 200);
  // Adjustments are whole millimetres, while margins are hundredths, and the two are summed per
  // item: item 9 lands at 1.5 + 2 = 3.5 and 2 - 1 = 1, which is the "at 3.5,1" in its expected
  // line.
  fx.SetAdjustment(kind, 9, 2, -1);
  print::PrintSettings settings;
  EXPECT_TRUE(print::LoadPrintSettings(fx.s, kind, {}, settings));
  return settings;
}

// The default offset of half a column is part of every expected column below: item 1 stands at 36
// in the layout and is listed at 36.5. Changing the default means changing all the lists.
std::vector<std::string> Golden(int kind, float stdLeft = 0.5f) {
  PrintFixture fx;
  const auto settings = FixtureSettings(fx, kind);
  PlacedItems items;
  EXPECT_TRUE(LayOutWaybill(FixtureWaybill(static_cast<uint8_t>(kind)), settings, stdLeft, items));
  return Describe(items);
}

// Shared by the three forms: dates with their zeros, the postal code split at its
// hyphen, the phone whole and trimmed, the address with its leading blanks, item 9
// shifted by its adjustment, the requester printed as mode 3 finds it, the branch code
// split after three characters.
const std::vector<std::string> kFirstItems = {
    "1 chars 36.5,2 at 1.5,2 ＭＳ 明朝 11 \"2024\"",
    "2 chars 42.5,2 at 1.5,2 ＭＳ 明朝 11 \"03\"",
    "3 chars 46.5,2 at 1.5,2 ＭＳ 明朝 11 \"07\"",
    "4 chars 55.5,2 at 1.5,2 ＭＳ 明朝 11 \"03\"",
    "5 chars 60.5,2 at 1.5,2 ＭＳ 明朝 11 \"08\"",
    "7 chars 13.4,0 at 1.5,2 ＭＳ ゴシック 25 \"1\"",
    "7 chars 16.4,0 at 1.5,2 ＭＳ ゴシック 25 \"2\"",
    "7 chars 23.4,0 at 1.5,2 ＭＳ ゴシック 25 \"3\"",
    "7 chars 26.4,0 at 1.5,2 ＭＳ ゴシック 25 \"4\"",
    "7 chars 29.4,0 at 1.5,2 ＭＳ ゴシック 25 \"5\"",
    "7 chars 32.4,0 at 1.5,2 ＭＳ ゴシック 25 \"6\"",
    "8 whole 14.5,3 at 1.5,2 ＭＳ ゴシック 20 \"03-1234-5678\"",
    "9 chars 9.5,5.5 at 3.5,1 ＭＳ 明朝 11 \"東京都千代田区\"",
    "10 chars 9.5,7.5 at 1.5,2 ＭＳ 明朝 11 \"  丸の内1-1\"",
    "12 chars 9.5,11.5 at 1.5,2 ＭＳ 明朝 11 \"山田太郎\"",
    "15 whole 14.5,15.3 at 1.5,2 ＭＳ ゴシック 20 \"06-1111-2222\"",
    "18 chars 9.5,21.5 at 1.5,2 ＭＳ 明朝 11 \"依頼主\"",
    "19 chars 37.5,16.5 at 1.5,2 ＭＳ 明朝 11 \"123\"",
    "20 chars 43.5,16.5 at 1.5,2 ＭＳ 明朝 11 \"45\"",
    "21 chars 39.5,18.5 at 1.5,2 ＭＳ 明朝 11 \"0123456789\"",
};

// The first list is taken by value, so the shared items are copied and each form appends to its
// own copy.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The comparison covers order and count as well as content, so an additional item fails the test
// just as a missing one does. Item 22 keeps its leading blank here because it is placed character
// by character; the farm form places it whole and trims it.
TEST(Layouts, NormalWaybillGolden) {
  EXPECT_THAT(Golden(0), ElementsAreArray(Join(kFirstItems, {
      "22 chars 59.5,15 at 1.5,2 ＭＳ ゴシック 10 \" 本店\"",
      "23 chars 59.5,16 at 1.5,2 ＭＳ ゴシック 10 \"駅前店\"",
      "26 chars 54.5,3.5 at 1.5,2 ＭＳ 明朝 11 \"3\"",
      "27 chars 59.5,3.5 at 1.5,2 ＭＳ 明朝 11 \"9\"",
      "29 mark 66.5,2.2-70.5,4 aspect 0.7 width 3 at 1.5,2",
      "35 mark 38.5,5.3-41.5,6.1 aspect 0.5 width 3 at 1.5,2",
      "37 chars 36.5,6.5 at 1.5,2 ＭＳ 明朝 11 \"りんご\"",
      "38 chars 36.5,7.5 at 1.5,2 ＭＳ 明朝 11 \"みかん\"",
      "39 chars 36.5,8.5 at 1.5,2 ＭＳ 明朝 11 \"10kg\"",
      "43 mark 43.5,10.4-46.5,11.2 aspect 0.5 width 3 at 1.5,2",
      "44 chars 52.5,10.5 at 1.5,2 ＭＳ 明朝 11 \"12\"",
      "45 chars 61.5,10.5 at 1.5,2 ＭＳ 明朝 11 \"3\"",
      "46 chars 63.5,11.2 at 1.5,2 ＭＳ 明朝 11 \" 5\"",
      "49 mark 67.5,12.7-70.5,13.5 aspect 0.6 width 3 at 1.5,2",
  })));
}

// The amount begins at column 58.5 before the offset and is twelve characters long, so its last
// digit stands at 58.5 + 11 = 69.5.
TEST(Layouts, CollectWaybillGolden) {
  // No shop names, leisure mark, clubs or play day; the amount spaced to column 69.5.
  EXPECT_THAT(Golden(1), ElementsAreArray(Join(kFirstItems, {
      "26 chars 54.5,3.5 at 1.5,2 ＭＳ 明朝 11 \"3\"",
      "27 chars 59.5,3.5 at 1.5,2 ＭＳ 明朝 11 \"9\"",
      "29 mark 66.5,2.2-70.5,4 aspect 0.7 width 3 at 1.5,2",
      "35 mark 38.5,5.3-41.5,6.1 aspect 0.5 width 3 at 1.5,2",
      "37 chars 36.5,6.5 at 1.5,2 ＭＳ 明朝 11 \"りんご\"",
      "38 chars 36.5,7.5 at 1.5,2 ＭＳ 明朝 11 \"みかん\"",
      "39 chars 36.5,8.5 at 1.5,2 ＭＳ 明朝 11 \"10kg\"",
      "49 mark 67.5,12.7-70.5,13.5 aspect 0.6 width 3 at 1.5,2",
      "51 chars 59,17.6 at 1.5,2 ＭＳ 明朝 11 \"     1 5 0 0\"",
  })));
}

// An item number does not mean the same thing on every form. Here 35 to 38 are the farm's postal
// code, address, name and phone instead of a mark and goods texts, and 43 is the cool mark that
// the other two forms number 49.
TEST(Layouts, FarmWaybillGolden) {
  // Shop names whole and trimmed, the farm block with the phone prefix, one goods name.
  EXPECT_THAT(Golden(2), ElementsAreArray(Join(kFirstItems, {
      "22 whole 59.5,15 at 1.5,2 ＭＳ ゴシック 10 \"本店\"",
      "23 whole 59.5,16 at 1.5,2 ＭＳ ゴシック 10 \"駅前店\"",
      "26 chars 54.5,3.5 at 1.5,2 ＭＳ 明朝 11 \"3\"",
      "27 chars 59.5,3.5 at 1.5,2 ＭＳ 明朝 11 \"9\"",
      "29 mark 66.5,2.2-70.5,4 aspect 0.7 width 3 at 1.5,2",
      "35 chars 36.5,6 at 1.5,2 ＭＳ 明朝 11 \"399-0001\"",
      "36 chars 36.5,7 at 1.5,2 ＭＳ 明朝 11 \"長野県松本市\"",
      "37 chars 36.5,8 at 1.5,2 ＭＳ 明朝 11 \"高原農園\"",
      "38 chars 36.5,9 at 1.5,2 ＭＳ 明朝 11 \"TEL0263-00-0000\"",
      "40 chars 46.5,10.5 at 1.5,2 ＭＳ 明朝 11 \"りんご\"",
      "43 mark 67.5,12.7-70.5,13.5 aspect 0.6 width 3 at 1.5,2",
  })));
}

TEST(Layouts, AKindWithoutLayoutPlacesNothing) {
  PrintFixture fx;
  print::PrintSettings settings;
  ASSERT_TRUE(print::LoadPrintSettings(fx.s, 0, {}, settings));
  // The list starts with one item so that the test can tell a cleared list from one that was left
  // untouched.
  PlacedItems items{print::PlacedItem{}};
  EXPECT_FALSE(LayOutWaybill(FixtureWaybill(3), settings, 0, items));
  EXPECT_TRUE(items.empty());
}

TEST(LayoutRules, PostalCodeCells) {
  struct Case {
    const char* code;
    std::vector<std::string> cells;
  } cases[] = {
      {"1234567", {"1", "2", "3", "4", "5", "6", "7"}},
      {" 123-4567 ", {"1", "2", "3", "4", "5", "6", "7"}},
      {"12-34567", {"1", "2", "", "3", "4", "5", "6"}},
      {"123", {"1", "2", "3", "", "", "", ""}},
      {"12", {"1", "2", "", "", "", "", ""}},
      {"1234", {"1", "2", "3", "4", "", "", ""}},
      {"-12", {"", "", "", "1", "2", "", ""}},
      {"", {"", "", "", "", "", "", ""}},
  };
  // There are seven cells whatever the input, three before the hyphen and four after it, and each
  // part is padded or cut on its own. "12-34567" leaves the third cell empty and loses its 7,
  // while "-12" starts in the fourth cell. Without a hyphen the first three characters form the
  // head, so "1234" puts its 4 in the fourth cell. Outer blanks are removed first.
  for (const Case& c : cases) EXPECT_EQ(print::SplitPostalCells(c.code), c.cells) << c.code;
}

TEST(LayoutRules, CollectAmountEndsOnColumn69AndAHalf) {
  struct Case {
    int64_t currency;
    const char* spaced;
  } cases[] = {
      {CurrencyFromWhole(300000), " 3 0 0 0 0 0"},
      {CurrencyFromWhole(1500), "     1 5 0 0"},
      {0, "           0"},
      {CurrencyFromWhole(1234567), " 2 3 4 5 6 7"},  // longer amounts lose their head
      {-CurrencyFromWhole(500), "     - 5 0 0"},
      {15005000, " 1 5 0 0 . 5"},
  };
  // Every character of the amount gets a blank before it, and the last twelve characters are kept,
  // padded with blanks on the left. 1234567 would take fourteen, so its leading " 1" is lost. A
  // minus sign or a decimal point uses up a digit's place: the raw value 15005000 is 1500.5, as
  // the currency type counts ten-thousandths.
  for (const Case& c : cases) EXPECT_EQ(print::SpacedAmount(c.currency), c.spaced) << c.currency;
}

TEST(LayoutRules, GoodsTextsCloseUpEmptyCandidates) {
  print::WaybillToPrint w;
  struct Case {
    std::vector<std::pair<const char*, const char*>> lines;
    int count;
    std::vector<std::string> texts;
  } cases[] = {
      {{}, 0, {"", "", "", ""}},
      {{{"A", ""}, {"B", "b"}}, 2, {"A", "B", "b", ""}},
      {{{"", "a"}, {" ", "b "}}, 2, {"a", "b", "", ""}},
      {{{"A", "a"}, {"B", "b"}}, 1, {"A", "a", "", ""}},  // the count limits the lines
      {{{"A", "a"}, {"B", "b"}, {"C", "c"}}, 3, {"A", "a", "B", "b"}},
  };
  for (const Case& c : cases) {
    // Lines not filled below stay value-initialized, and the count is passed separately, so a case
    // can hold more lines than the count admits.
    WaybillLines lines{};
    for (std::size_t i = 0; i < c.lines.size(); ++i) lines[i] = FixtureLine(c.lines[i].first, c.lines[i].second);
    // The two texts of each line are taken in turn, trimmed, and skipped when blank; the first
    // four that remain are kept. Three full lines offer six candidates, so both texts of the third
    // line drop out.
    EXPECT_EQ(print::GoodsTexts(lines, c.count), c.texts) << c.lines.size();
  }
}

TEST(LayoutRules, SenderModes) {
  // One head has no requester at all and the other only a phone, which is enough to show how mode
  // 3 chooses.
  WaybillHeadRecord none, phoneOnly;
  phoneOnly.Set(WaybillHeadRecord::requesterPhone, "06-1");
  struct Case {
    int16_t mode;
    const WaybillHeadRecord* head;
    bool printed;
    const char* name;
    const char* phone;
  } cases[] = {
      {0, &phoneOnly, false, "", ""},          {1, &phoneOnly, true, "発送商店", "06-0000-1111"},
      {2, &none, true, "", ""},                {3, &none, true, "発送商店", "06-0000-1111"},
      {3, &phoneOnly, true, "", "06-1"},       {4, &phoneOnly, false, "", ""},
  };
  for (const Case& c : cases) {
    // Mode 1 takes the sender's defaults and mode 2 the waybill's requester, even if that is
    // blank. Mode 3 falls back to the defaults only when the requester is blank as a whole: with
    // just a phone present, the name stays empty instead of being filled from the defaults. Modes
    // 0 and 4 print no block.
    const auto block = print::SenderOf(*c.head, FixtureSender(c.mode));
    EXPECT_EQ(block.printed, c.printed) << c.mode;
    EXPECT_EQ(block.name, c.name) << c.mode;
    EXPECT_EQ(block.phone, c.phone) << c.mode;
  }
}

// The items a layout places for a waybill changed in one field from the fixture.
template <class Change>
std::vector<std::string> ItemsOf(int kind, Change change, std::initializer_list<int> wanted) {
  PrintFixture fx;
  print::PrintSettings settings;
  EXPECT_TRUE(print::LoadPrintSettings(fx.s, kind, {}, settings));
  auto w = FixtureWaybill(static_cast<uint8_t>(kind));
  // The change has to come after the fixture values and before the layout, so that it is the only
  // difference from the sample waybill.
  change(w);
  PlacedItems items;
  EXPECT_TRUE(LayOutWaybill(w, settings, 0, items));
  std::vector<std::string> out;
  // The outer loop runs over the placed items, so the result keeps the layout's order and not that
  // of the wanted numbers. Marks carry no text and are reported by the word "mark".
  for (const auto& p : items)
    for (int i : wanted)
      if (p.item == i) out.push_back(std::to_string(p.item) + ":" + (p.how == print::Placement::kMark ? "mark" : p.text));
  return out;
}

TEST(LayoutRules, FieldsOfEachKind) {
  using W = print::WaybillToPrint;
  struct Case {
    const char* what;
    int kind;
    std::function<void(W&)> change;
    // This member only refers to its array. The array lives as long as the table because the table
    // is initialized in place; a Case copied out of it would not keep the array alive.
    std::initializer_list<int> items;
    std::vector<std::string> expected;
  } cases[] = {
      {"zero goods name suppressed on the normal form, after the texts closed up", 0,
       [](W& w) { w.lines[0] = FixtureLine("00", "003"); w.lineCount = 1; }, {37, 38}, {"38:003"}},
      {"but printed on the collect form", 1,
       [](W& w) { w.lines[0] = FixtureLine("0", ""); w.lineCount = 1; }, {37}, {"37:0"}},
      {"a name is never suppressed", 0, [](W& w) { w.head.Set(WaybillHeadRecord::consigneeName, "0番地"); }, {12},
       {"12:0番地"}},
      {"two-character branch code", 0, [](W& w) { w.sender.Set(SenderDefaultsRecord::BranchCode, "12"); }, {19, 20},
       {"19:12"}},
      {"branch code without its flag", 2, [](W& w) { w.sender.Set(SenderDefaultsRecord::PrintBranchCode, 0); },
       {19, 20}, {}},
      {"blank reception date", 0, [](W& w) { w.head.Set(WaybillHeadRecord::receptionDate, "        "); }, {1, 2, 3},
       {}},
      {"desired date not a date", 0, [](W& w) { w.head.Set(WaybillHeadRecord::desiredDate, "2024133"); }, {26, 27},
       {}},
      {"time slot out of range", 0, [](W& w) { w.head.Set(WaybillHeadRecord::desiredTime, 7); },
       {28, 29, 30, 31, 32, 33}, {}},
      {"morning slot", 1, [](W& w) { w.head.Set(WaybillHeadRecord::desiredTime, 1); }, {28, 29}, {"28:mark"}},
      {"leisure leaves no trace on the collect form", 1, [](W&) {}, {41, 42, 43, 44, 45, 46}, {}},
      {"goods and leisure kinds draw no mark on the farm form", 2, [](W&) {}, {35, 36, 41}, {"35:399-0001", "36:長野県松本市"}},
      {"farm cool kind 1", 2, [](W& w) { w.head.Set(WaybillHeadRecord::coolKind, 1); }, {42, 43}, {"42:mark"}},
      {"farm phone prefix off", 2, [](W& w) { w.shops.Set(SenderShopsRecord::PrintPhonePrefix, 0); }, {38},
       {"38:0263-00-0000"}},
      {"farm phone empty prints the prefix", 2, [](W& w) { w.head.Set(WaybillHeadRecord::farmPhone, ""); }, {38},
       {"38:TEL"}},
      {"farm goods name without a line", 2, [](W& w) { w.lines[0].Clear(); }, {40, 43}, {"43:mark"}},
      {"shops flag off", 0, [](W& w) { w.shops.Set(SenderShopsRecord::PrintShops, 0); }, {22, 23, 24}, {}},
      {"shops flag ignored on the collect form", 1, [](W&) {}, {22, 23, 24}, {}},
      {"sender defaults in seven cells", 0,
       [](W& w) { w.sender.Set(SenderDefaultsRecord::RequesterPrintMode, 1); }, {14, 16, 18},
       {"14:9", "14:8", "14:7", "14:6", "14:5", "14:4", "14:3", "16:大阪府大阪市北区", "18:発送商店"}},
      {"no play day", 0, [](W& w) { w.head.Set(WaybillHeadRecord::playDay, 0); }, {46}, {}},
  };
  // An item that was not placed is simply absent from the result, so an empty expected list means
  // that none of the wanted items appeared. In the first case "00" counts as zero and is dropped
  // but "003" is not, and the second text stays at item 38 instead of moving up to 37.
  for (const Case& c : cases) EXPECT_EQ(ItemsOf(c.kind, c.change, c.items), c.expected) << c.what;
}

TEST(LayoutRules, StdLeftMovesEveryColumnAndNoRow) {
  const auto zero = Golden(0, 0), shifted = Golden(0, 2);
  // Stops here on unequal lists, before the elements are read.
  ASSERT_EQ(zero.size(), shifted.size());
  EXPECT_EQ(zero[0], "1 chars 36,2 at 1.5,2 ＭＳ 明朝 11 \"2024\"");
  EXPECT_EQ(shifted[0], "1 chars 38,2 at 1.5,2 ＭＳ 明朝 11 \"2024\"");
  // The offset is counted in columns and moves both edges of a mark: 67 and 70 become 69 and 72,
  // while the rows and the millimetre part after "at" stay as they were.
  EXPECT_EQ(shifted.back(), "49 mark 69,12.7-72,13.5 aspect 0.6 width 3 at 1.5,2");
}

}  // namespace
}  // namespace krt::test
