// The hand-written-style forms as placed items: the whole list of each form against
// the forms' tables, then the field printers' rules and the rules of single items.

#include <gtest/gtest.h>

#include "HandFixture.h"
#include "handprint/HandLayouts.h"

namespace krt::test {
namespace {

using Lines = std::vector<std::string>;

// Runs the whole way from stored settings to placed items and turns each item into one line of
// text. Comparing whole lists checks order, place, font and offset together, and an item too many
// fails as well as one missing.
Lines Layout(int kind, const SenderDefaultsRecord& d, const SenderShopsRecord& shops, float stdLeft = 0) {
  PrintFixture fx(kind == 2 ? 1 : 0);
  const print::PrintSettings settings = FirstStartSettings(fx, kind);
  print::PlacedItems items;
  EXPECT_TRUE(hand::LayOutHandWaybill(ToPrint(HandBuffers(kind), d, shops), settings, stdLeft, items));
  return Describe(items);
}

// Items 7 to 21, the same on the three forms.
Lines CommonPart() {
  // The boxes stand 3 columns apart, but 4 between the third and the fourth (18.9 to 22.9). The
  // consignee's code is stored with a hyphen and the requester's without, and both fill seven
  // boxes. Items 11 and 17 are absent because those address lines are empty. The branch code \"
  // 123456 \" is trimmed and split over items 19 and 20.
  return {
      "7 chars 12.9,0 at 0,2 ＭＳ ゴシック 25 \"1\"",         "7 chars 15.9,0 at 0,2 ＭＳ ゴシック 25 \"0\"",
      "7 chars 18.9,0 at 0,2 ＭＳ ゴシック 25 \"0\"",         "7 chars 22.9,0 at 0,2 ＭＳ ゴシック 25 \"0\"",
      "7 chars 25.9,0 at 0,2 ＭＳ ゴシック 25 \"0\"",         "7 chars 28.9,0 at 0,2 ＭＳ ゴシック 25 \"0\"",
      "7 chars 31.9,0 at 0,2 ＭＳ ゴシック 25 \"1\"",         "8 whole 14,3 at 0,2 ＭＳ ゴシック 20 \"03-1234-5678\"",
      "9 chars 9,5.5 at 0,2 ＭＳ 明朝 11 \"東京都千代田区\"", "10 chars 9,7.5 at 0,2 ＭＳ 明朝 11 \"千代田1-1\"",
      "12 chars 9,11.5 at 0,2 ＭＳ 明朝 11 \"山田太郎\"",
      "14 chars 12.9,12.8 at 0,2 ＭＳ ゴシック 25 \"5\"",     "14 chars 15.9,12.8 at 0,2 ＭＳ ゴシック 25 \"3\"",
      "14 chars 18.9,12.8 at 0,2 ＭＳ ゴシック 25 \"0\"",     "14 chars 22.9,12.8 at 0,2 ＭＳ ゴシック 25 \"0\"",
      "14 chars 25.9,12.8 at 0,2 ＭＳ ゴシック 25 \"0\"",     "14 chars 28.9,12.8 at 0,2 ＭＳ ゴシック 25 \"0\"",
      "14 chars 31.9,12.8 at 0,2 ＭＳ ゴシック 25 \"1\"",     "15 whole 14,15.3 at 0,2 ＭＳ ゴシック 20 \"06-0000-1111\"",
      "16 chars 9,17.5 at 0,2 ＭＳ 明朝 11 \"大阪府大阪市北区\"", "18 chars 9,21.5 at 0,2 ＭＳ 明朝 11 \"発送商店\"",
      "19 chars 37,16.5 at 0,2 ＭＳ 明朝 11 \"123\"",          "20 chars 43,16.5 at 0,2 ＭＳ 明朝 11 \"456\"",
      "21 chars 39,18.5 at 0,2 ＭＳ 明朝 11 \"012345678901\"",
  };
}

// Takes the first list by value, so the common part can be extended without touching its source.
// The lists are compared in order, so the form's own items must follow the common ones.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HandLayouts, TheNormalFormPrintsShopsMarksAndGoodsRowsInTheThirdShopFont) {
  // The second shop name is empty, so item 23 is missing, while the first keeps its leading blank.
  // The first goods line has no second text and takes no row for it, so みかん moves up to row 7.5.
  // Marks follow from the list values: goods kind 2 gives item 36, leisure kind 3 item 43, cool
  // kind 2 item 49.
  const Lines expected = Join(CommonPart(), {
      "22 chars 59,15 at 0,2 ＭＳ ゴシック 10 \" 本店\"",
      "24 chars 59,17 at 0,2 ＭＳ ゴシック 10 \"梅田店\"",
      "36 mark 42.5,5.3-45.5,6.1 aspect 0.5 width 3 at 0,2",
      "37 chars 36,6.5 at 0,2 ＭＳ ゴシック 10 \"りんご\"",
      "38 chars 36,7.5 at 0,2 ＭＳ ゴシック 10 \"みかん\"",
      "39 chars 36,8.5 at 0,2 ＭＳ ゴシック 10 \"10kg\"",
      "43 mark 43,10.4-46,11.2 aspect 0.5 width 3 at 0,2",
      "49 mark 67,12.7-70,13.5 aspect 0.6 width 3 at 0,2",
  });
  EXPECT_EQ(Layout(0, HandSender(), HandShops()), expected);
}

TEST(HandLayouts, TheCollectFormHasNoShopsNoLeisureAndNoAmount) {
  // The buffer still holds a leisure kind and a total, and the shop flag is on, so their absence
  // is the form's doing. Without printed shop names the goods rows stand in the main font.
  const Lines expected = Join(CommonPart(), {
      "36 mark 42.5,5.3-45.5,6.1 aspect 0.5 width 3 at 0,2",
      "37 chars 36,6.5 at 0,2 ＭＳ 明朝 11 \"りんご\"",
      "38 chars 36,7.5 at 0,2 ＭＳ 明朝 11 \"みかん\"",
      "39 chars 36,8.5 at 0,2 ＭＳ 明朝 11 \"10kg\"",
      "49 mark 67,12.7-70,13.5 aspect 0.6 width 3 at 0,2",
  });
  EXPECT_EQ(Layout(1, HandSender(), HandShops()), expected);
}

TEST(HandLayouts, TheFarmFormPrintsTrimmedShopsThenTheFarmBlockInTheMainFont) {
  // Item numbers mean different things here: 36 is the farm's address, not a goods mark. The first
  // shop name loses its leading blank because this form trims the names and places them whole. The
  // phone prefix is joined to the number in one field, and cool kind 1 gives item 42. The goods
  // and leisure kinds in the buffer draw nothing.
  const Lines expected = Join(CommonPart(), {
      "22 whole 59,15 at 0,2 ＭＳ ゴシック 10 \"本店\"",
      "24 whole 59,17 at 0,2 ＭＳ ゴシック 10 \"梅田店\"",
      "35 chars 36,6 at 0,2 ＭＳ 明朝 11 \"399-0001\"",
      "36 chars 36,7 at 0,2 ＭＳ 明朝 11 \"長野県松本市\"",
      "37 chars 36,8 at 0,2 ＭＳ 明朝 11 \"高原農園\"",
      "38 chars 36,9 at 0,2 ＭＳ 明朝 11 \"TEL0263-00-0000\"",
      "40 chars 46,10.5 at 0,2 ＭＳ 明朝 11 \"りんご\"",
      "42 mark 63,12.7-66,13.5 aspect 0.6 width 3 at 0,2",
  });
  EXPECT_EQ(Layout(2, HandSender(), HandShops()), expected);
}

TEST(HandLayouts, WithoutSenderFlagsNoBranchCustomerCodeOrShopsAndTheGoodsRowsTakeTheMainFont) {
  const Lines lines = Layout(0, SenderDefaultsRecord{}, SenderShopsRecord{}, 2);
  for (const std::string& l : lines) {
    // Each described line begins with its item number, and stoi stops at the blank after it. Items
    // 19 to 24 are the two branch code parts, the customer code and the three shop names.
    const int item = std::stoi(l);
    EXPECT_TRUE(item < 19 || item > 24) << l;
    if (item >= 37 && item <= 40) EXPECT_NE(l.find("ＭＳ 明朝 11"), std::string::npos) << l;
  }
  // StdLeft moves every column, marks included.
  EXPECT_EQ(lines.front(), "7 chars 14.9,0 at 0,2 ＭＳ ゴシック 25 \"1\"");
  EXPECT_EQ(lines.back(), "49 mark 69,12.7-72,13.5 aspect 0.6 width 3 at 0,2");
}

TEST(HandLayouts, AKindWithoutAFormPlacesNothing) {
  PrintFixture fx;
  print::WaybillToPrint w = ToPrint(HandBuffers(0), {}, {});
  // The form is chosen by the kind in the waybill head, so changing it there is enough, even
  // though the settings are those of kind 0. An unknown kind is a failure with an empty list, not
  // an empty success.
  w.head.Set(WaybillHeadRecord::waybillKind, 3);
  print::PlacedItems items;
  EXPECT_FALSE(hand::LayOutHandWaybill(w, FirstStartSettings(fx, 0), 0, items));
  EXPECT_TRUE(items.empty());
}

// ---- the field printers ----

struct FieldCase {
  // A std::string and not a char pointer, so the case with a NUL in the middle reaches the printer
  // with all its 7 bytes.
  std::string text;
  // In order: the item whose adjustment applies, a width, a number of last digits to drop, and
  // whether a zero is suppressed. Width 5 sets \"12\" to the right as \"   12\"; width 3 keeps
  // only the last three characters of \"12345\". Dropping two digits makes \"1000\" into \"10\",
  // and \"000\" still leaves one \"0\". The twenty nines exceed a 64-bit integer and must come
  // through unchanged, even with zero suppression on.
  hand::FieldStyle style;
  bool trimmed;
  const char* placed;  // nullptr: nothing placed
};

TEST(HandFieldPrinters, PrepareTheTextAsTheFormsPrintIt) {
  const FieldCase cases[] = {
      {"", {}, false, nullptr},
      {"   ", {}, false, nullptr},
      {"0", {1, 0, 0, true}, false, nullptr},
      {"0.00", {1, 0, 0, true}, false, nullptr},
      {" 0", {1, 0, 0, true}, false, nullptr},
      {"99999999999999999999", {1, 0, 0, true}, false, "99999999999999999999"},
      {"0", {1, 0, 0, false}, false, "0"},
      {"1000", {1, 0, 2, false}, false, "10"},
      {"000", {1, 0, 2, false}, false, "0"},
      {"12", {1, 5, 0, false}, false, "   12"},
      {"12345", {1, 3, 0, false}, false, "345"},
      {" lead  ", {1, 0, 0, false}, false, " lead"},
      {" lead  ", {1, 0, 0, false}, true, "lead"},
      {std::string("abc\0def", 7), {1, 0, 0, false}, false, "abc"},
  };
  PrintFixture fx;
  const print::PrintSettings settings = FirstStartSettings(fx, 0);
  for (const FieldCase& c : cases) {
    print::PlacedItems out;
    const std::string& text = c.text;
    const bool ok = c.trimmed ? hand::PlaceFieldTrimmed(out, settings, {}, text, 5, 6, c.style)
                              : hand::PlaceField(out, settings, {}, text, 5, 6, c.style);
    // A field with nothing to print is still a success; a false result is kept for real failures,
    // such as an offset out of range.
    EXPECT_TRUE(ok) << c.text;
    if (!c.placed) {
      EXPECT_TRUE(out.empty()) << "'" << c.text << "' placed '" << (out.empty() ? "" : out[0].text) << "'";
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.text;
    EXPECT_EQ(out[0].text, c.placed) << c.text;
    // The two printers differ in more than trimming: the trimmed one places its text as a whole,
    // the other character by character and with its leading blanks kept.
    EXPECT_EQ(out[0].how, c.trimmed ? print::Placement::kWhole : print::Placement::kPerChar);
  }
}

TEST(HandFieldPrinters, RoundTheOffsetToAWholeMillimetreHalvesToEven) {
  // The margin counts hundredths of a millimetre, and the adjustment byte counts whole millimetres
  // around 127. The sum is rounded, not its parts: margin 150 with adjust 130 is 1.5 + 3 = 4.5,
  // which goes to 4, whereas rounding the margin first would give 5. The last two rows are the
  // ends of the byte, -127 and 128.
  struct Case {
    int32_t margin;
    uint8_t adjust;
    double mm;
  } cases[] = {
      {150, 127, 2}, {250, 127, 2}, {150, 130, 4}, {-50, 127, 0}, {350, 127, 4}, {149, 127, 1}, {-151, 127, -2},
      {0, 0, -127}, {0, 255, 128},
  };
  PrintFixture fx;
  print::PrintSettings settings = FirstStartSettings(fx, 0);
  for (const Case& c : cases) {
    settings.leftMargin = c.margin;
    settings.topMargin = c.margin;
    // The adjustment is looked up by item number, so entry 9 must match the 9 in the style passed
    // below.
    settings.adjustX.Set(KanriByteRecord::v[9], c.adjust);
    settings.adjustY.Set(KanriByteRecord::v[9], c.adjust);
    print::PlacedItems out;
    ASSERT_TRUE(hand::PlaceField(out, settings, {}, "x", 9, 5.5f, {9, 0, 0, false}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ox, c.mm) << c.margin << " " << int{c.adjust};
    EXPECT_EQ(out[0].oy, c.mm) << c.margin << " " << int{c.adjust};
  }
  // The margins alone for no item; an offset out of the 16-bit range ends the field.
  settings.leftMargin = 260;
  double ox = 0, oy = 0;
  // Item -1 takes no adjustment: 2.6 mm rounds to 3. Item 256 is refused.
  EXPECT_TRUE(hand::RoundedOffsets(settings, -1, ox, oy));
  EXPECT_EQ(ox, 3);
  EXPECT_FALSE(hand::RoundedOffsets(settings, 256, ox, oy));
  // 3300000 hundredths are 33000 mm, above the 16-bit limit of 32767. The field then fails and
  // leaves nothing placed.
  settings.leftMargin = 3300000;
  print::PlacedItems out;
  EXPECT_FALSE(hand::PlaceField(out, settings, {}, "x", 9, 5.5f, {9, 0, 0, false}));
  EXPECT_TRUE(out.empty());
}

TEST(HandLayouts, MarksKeepTheFractionOfTheMillimetre) {
  PrintFixture fx;
  print::PrintSettings settings = FirstStartSettings(fx, 0);
  // Both margins lie on a half, so rounding to even takes 1.5 and 2.5 to the same 2. Texts
  // therefore share one offset in both directions, while the marks keep two different ones.
  settings.leftMargin = 150;
  settings.topMargin = 250;
  print::PlacedItems items;
  ASSERT_TRUE(hand::LayOutHandWaybill(ToPrint(HandBuffers(0), {}, {}), settings, 0, items));
  for (const auto& p : items) {
    if (p.how == print::Placement::kMark) {
      EXPECT_DOUBLE_EQ(p.ox, 1.5);
      EXPECT_DOUBLE_EQ(p.oy, 2.5);
    } else {
      EXPECT_EQ(p.ox, 2);
      EXPECT_EQ(p.oy, 2);
    }
  }
}

// ---- single items of the forms ----

std::vector<std::string> TextsOf(const print::PlacedItems& items, int item) {
  // Marks carry no text to compare, so each is shown by a fixed word. The order of placing is
  // kept.
  std::vector<std::string> out;
  for (const auto& p : items)
    if (p.item == item) out.push_back(p.how == print::Placement::kMark ? "mark" : p.text);
  return out;
}

// By default no sender data, so neither codes nor shop names are placed. The buffer's kind picks
// the settings and the number of goods lines, but the head's kind picks the form; a test that
// changes the kind has to set both.
print::PlacedItems LayOut(const hand::HandPrintBuffers& b, const SenderDefaultsRecord& d = {},
                          const SenderShopsRecord& shops = {}) {
  PrintFixture fx(b.kind == 2 ? 1 : 0);
  print::PlacedItems items;
  EXPECT_TRUE(hand::LayOutHandWaybill(ToPrint(b, d, shops), FirstStartSettings(fx, b.kind), 0, items));
  return items;
}

TEST(HandLayouts, PostalCodesFillTheirSevenBoxes) {
  struct Case {
    const char* code;
    std::vector<std::string> boxes;
  } cases[] = {
      {"1234567", {"1", "2", "3", "4", "5", "6", "7"}},
      {"123-4567", {"1", "2", "3", "4", "5", "6", "7"}},
      {"12-345", {"1", "2", "3", "4", "5"}},
      {"12", {"1", "2"}},
      {"1234-567", {"1", "2", "3", "5", "6", "7"}},
  };
  // Only the texts and their order are compared, not the boxes' columns. A hyphen is not printed
  // wherever it stands, and one after the fourth digit costs that digit: \"1234-567\" gives six
  // texts without the 4.
  for (const Case& c : cases) {
    hand::HandPrintBuffers b = HandBuffers(0);
    b.head.Set(WaybillHeadRecord::consigneePostal, c.code);
    EXPECT_EQ(TextsOf(LayOut(b), 7), c.boxes) << c.code;
  }
}

TEST(HandLayouts, BranchCodesSplitAfterTheThirdCharacterFromFourCharactersOn) {
  // From the fourth character on the code is split after its third.
  struct Case {
    const char* code;
    std::vector<std::string> first, second;
  } cases[] = {
      {"12", {"12"}, {}},
      {"123", {"123"}, {}},
      {"1234", {"123"}, {"4"}},
      {" 1234 ", {"123"}, {"4"}},
      {"123456", {"123"}, {"456"}},
  };
  for (const Case& c : cases) {
    // The sender data already has the branch code flag on, so only the code varies. It is trimmed
    // before it is counted: \" 1234 \" splits like \"1234\", and up to three characters leave item
    // 20 without a text.
    SenderDefaultsRecord d = HandSender();
    d.Set(SenderDefaultsRecord::BranchCode, c.code);
    const auto items = LayOut(HandBuffers(0), d);
    EXPECT_EQ(TextsOf(items, 19), c.first) << c.code;
    EXPECT_EQ(TextsOf(items, 20), c.second) << c.code;
  }
}

TEST(HandLayouts, GoodsRowsCloseUpTheEmptyTextsAndZeroIsSuppressedOnTheNormalFormOnly) {
  hand::HandPrintBuffers b = HandBuffers(0);
  b.lines[0] = Line("0", "");
  b.lines[1] = Line("みかん", "10kg");
  // A suppressed zero differs from an empty text: the zero keeps its row, so みかん stays item 38,
  // while the empty second text of the first line takes no row at all.
  EXPECT_EQ(TextsOf(LayOut(b), 37), std::vector<std::string>{});
  EXPECT_EQ(TextsOf(LayOut(b), 38), std::vector<std::string>{"みかん"});
  EXPECT_EQ(TextsOf(LayOut(b), 39), std::vector<std::string>{"10kg"});
  b.kind = 1;
  b.head.Set(WaybillHeadRecord::waybillKind, 1);
  EXPECT_EQ(TextsOf(LayOut(b), 37), std::vector<std::string>{"0"});
  b.lines[0] = Line("", "");
  b.lines[1] = Line("", "");
  for (int item = 37; item <= 40; ++item) EXPECT_TRUE(TextsOf(LayOut(b), item).empty());
}

TEST(HandLayouts, ListValuesOutsideTheirRangeDrawNoMark) {
  hand::HandPrintBuffers b = HandBuffers(0);
  // Each value is one past the last that has a mark: two goods kinds, three leisure kinds, two
  // cool kinds.
  b.head.Set(WaybillHeadRecord::goodsKind, 3);
  b.head.Set(WaybillHeadRecord::leisureKind, 4);
  b.head.Set(WaybillHeadRecord::coolKind, 3);
  for (const auto& p : LayOut(b)) EXPECT_NE(p.how, print::Placement::kMark) << p.item;
  b.head.Set(WaybillHeadRecord::goodsKind, 1);
  b.head.Set(WaybillHeadRecord::leisureKind, 1);
  b.head.Set(WaybillHeadRecord::coolKind, 1);
  std::vector<int> marks;
  for (const auto& p : LayOut(b))
    if (p.how == print::Placement::kMark) marks.push_back(p.item);
  // Value 1 gives the first item of each group, so the item is 34, 40 or 47 plus the value.
  EXPECT_EQ(marks, (std::vector<int>{35, 41, 48}));
}

TEST(HandLayouts, AnEmptyRequesterPrintsNothingWhateverTheSenderDefaultsHold) {
  hand::HandPrintBuffers b = HandBuffers(1);
  for (TextField f : {WaybillHeadRecord::requesterPostal, WaybillHeadRecord::requesterPhone,
                      WaybillHeadRecord::requesterAddress[0], WaybillHeadRecord::requesterName})
    b.head.Set(f, "");
  // The sender data holds a default name and postal code and asks for them to be printed, so any
  // use of them would show up in items 14 to 18.
  for (const auto& p : LayOut(b, HandSender())) EXPECT_FALSE(p.item >= 14 && p.item <= 18) << p.item << p.text;
}

TEST(HandLayouts, AnEmptyFarmPhoneWithThePrefixFlagPrintsThePrefixAlone) {
  hand::HandPrintBuffers b = HandBuffers(2);
  b.head.Set(WaybillHeadRecord::farmPhone, "");
  // The prefix does not depend on a number being there. With the flag off the empty phone places
  // nothing.
  EXPECT_EQ(TextsOf(LayOut(b, {}, HandShops()), 38), std::vector<std::string>{"TEL"});
  EXPECT_TRUE(TextsOf(LayOut(b, {}, {}), 38).empty());
}

}  // namespace
}  // namespace krt::test
