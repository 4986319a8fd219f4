// The pure rules: the entry item catalogue, the delimited field reader, the numbering
// kind window and the sender fields of the main window.

#include <gtest/gtest.h>

#include "management/AdminMain.h"
#include "management/DelimitedField.h"
#include "management/EntryItems.h"
#include "management/NumberingKind.h"
#include "management/SenderDefaults.h"
#include "Support.h"

namespace krt {
namespace {

// The expected bytes are literals, so a byte added, dropped or moved in the catalogue fails at the
// edition and position printed. Both directions are checked: position to byte and byte to
// position.
TEST(EntryItemCatalogue, WaybillListPositionsMapToTheirBytesAndBack) {
  // Byte of each line of the waybill entry list, in list order.
  const std::vector<int> standard = {0,  1,  25, 26, 27, 28,  29,  31,  32,  50,  51,  52,  53,  54,
                                     56, 57, 75, 76, 77, 100, 101, 102, 103, 104, 105, 106, 107, 113};
  // The farm list has 25 entries against 28. It adds bytes 78 and 79 and lacks 102, 105, 106, 107
  // and 113, so the same position can mean different bytes: position 19 is byte 100 in the
  // standard edition and byte 78 here.
  const std::vector<int> farm = {0,  1,  25, 26, 27, 28, 29, 31, 32,  50,  51,  52,  53,
                                 54, 56, 57, 75, 76, 77, 78, 79, 100, 101, 103, 104};
  for (int edition : {0, 1}) {
    const auto& bytes = edition == 0 ? standard : farm;
    // This must stop the test on a mismatch, because the loop below indexes bytes by the length
    // the catalogue reports.
    ASSERT_EQ(WaybillListLength(edition), static_cast<int>(bytes.size()));
    for (int p = 0; p < WaybillListLength(edition); ++p) {
      EXPECT_EQ(WaybillIndexOfPosition(p, edition), bytes[static_cast<std::size_t>(p)]) << edition << "/" << p;
      EXPECT_EQ(WaybillPositionOfIndex(bytes[static_cast<std::size_t>(p)], edition), p) << edition << "/" << p;
    }
    // One past the end and one before the start both give -1, so a caller can pass a list box's
    // "nothing selected" without checking it first.
    EXPECT_EQ(WaybillIndexOfPosition(WaybillListLength(edition), edition), -1);
    EXPECT_EQ(WaybillIndexOfPosition(-1, edition), -1);
    // Bytes of fields no list names.
    for (int unlisted : {2, 24, 30, 33, 55, 108, 112, 114, 255})
      EXPECT_EQ(WaybillPositionOfIndex(unlisted, edition), -1) << edition << "/" << unlisted;
  }
  EXPECT_EQ(WaybillPositionOfIndex(102, 1), -1) << "the farm detail line's goods number is not listed";
  // The same byte is listed in the standard edition, which shows that the -1 above comes from the
  // edition and not from the byte.
  EXPECT_EQ(WaybillPositionOfIndex(102, 0), 21);

  // The two farm labels come from the caller. The first is used alone at position 16 and as a
  // prefix at 17, while the second stands whole at position 19, which is byte 78.
  auto items = EntryItemsOf(EntryScreen::kWaybill, 1, "農園", "農園名");
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items[16].name, "農園");
  EXPECT_EQ(items[17].name, "農園 郵便番号");
  EXPECT_EQ(items[19].name, "農園名");
  EXPECT_EQ(items[19].index, 78);
  EXPECT_EQ(items[24].name, "クール種類");
  EXPECT_EQ(items[24].index, 104);
  auto std0 = EntryItemsOf(EntryScreen::kWaybill, 0, "", "");
  EXPECT_EQ(std0[27].name, "合計");
  EXPECT_EQ(std0[27].index, 113);
  EXPECT_EQ(std0[7].name, "顧客 E-Mail");
  EXPECT_EQ(std0[7].index, 31);
}

// A byte's meaning depends on the edition as well as the screen, so names must be looked up with
// both. The calls to at() make a shortened list throw instead of reading past its end.
TEST(EntryItemCatalogue, LedgerScreensAndTabsByEdition) {
  EXPECT_EQ(EntryItemsOf(EntryScreen::kGoods, 0, "", "").at(2).name, "規格");
  EXPECT_EQ(EntryItemsOf(EntryScreen::kGoods, 1, "", "").at(2).name, "クール") << "byte 2 is the cool kind here";
  EXPECT_EQ(EntryItemsOf(EntryScreen::kGoods, 1, "", "").size(), 3u);
  EXPECT_EQ(EntryItemsOf(EntryScreen::kCustomers, 0, "", "").size(), 10u);
  EXPECT_EQ(EntryItemsOf(EntryScreen::kRequesters, 0, "", "").at(8).name, "備考");
  auto farms = EntryItemsOf(EntryScreen::kFarms, 1, "農園", "農園名");
  EXPECT_EQ(farms.at(0).name, "農園№");
  EXPECT_EQ(farms.at(1).name, "農園名");
  EXPECT_EQ(EntryScreensOf(0).size(), 4u);
  EXPECT_EQ(EntryScreensOf(1).size(), 5u);
  EXPECT_EQ(EntryScreenCaption(EntryScreen::kFarms, "農園"), "農園登録");
  // Input modes and character kinds of one screen live in different records with no fixed distance
  // between them. Farms use 51 and 52, while the waybill uses 22 for input modes and 7 for
  // character kinds.
  EXPECT_EQ(ImeModeRecordOf(EntryScreen::kFarms), 51);
  EXPECT_EQ(CharKindRecordOf(EntryScreen::kWaybill), 7);
}

// Each case asks for one field of one line, so a line is repeated with different field numbers to
// show where the reader thinks each field begins and ends.
TEST(DelimitedField, QuotesDelimitersAndMissingFields) {
  const std::string q = "\"";
  struct Case {
    std::string line;
    std::string quote;
    // Without stripping, the field comes back with its quotes and with doubled quotes still
    // doubled, but the quotes still protect delimiters: field 2 of a,"b,c",d is "b,c" with its
    // quotes.
    bool strip;
    // Fields count from 1. Field 0 and fields past the last give an empty text, so the result
    // alone does not tell a missing field from an empty one.
    int field;
    // In the monitor line, field 3 is written as four quotes. The outer two enclose the field and
    // the inner two collapse into one, so one quote is wanted.
    std::string want;
  } cases[] = {
      {"a,\"b,c\",d", q, true, 1, "a"},
      {"a,\"b,c\",d", q, true, 2, "b,c"},
      {"a,\"b,c\",d", q, true, 3, "d"},
      {"a,\"b,c\",d", q, true, 4, ""},
      {"a,\"b,c\",d", q, false, 2, "\"b,c\""},
      {"\"x\",\"y\"", q, true, 1, "x"},
      {"\"x\",\"y\"", q, true, 2, "y"},
      {"a,,b", q, true, 2, ""},
      {"a,b,", q, true, 3, ""},
      {"a,b,", q, true, 4, ""},
      {",\"abc\",x", q, true, 1, ""},
      {",\"abc\",x", q, true, 2, "abc"},
      {",\"abc\",x", q, true, 3, "x"},
      {"\"a,b\"", "", true, 1, "\"a"},
      {"\"a,b\"", "", true, 2, "b\""},
      {"\"", q, true, 1, ""},
      {"山田,\"東京都,港区\",３", q, true, 2, "東京都,港区"},
      {"a,b", q, true, 0, ""},
      {"", q, true, 1, ""},
      // As spreadsheet programs write them: a doubled quote is one quote of the text,
      {"\"a\"\"b\",c", q, true, 1, "a\"b"},
      {"\"a\"\"b\",c", q, true, 2, "c"},
      {"\"a\"\"b\",c", q, false, 1, "\"a\"\"b\""},
      {"1,\"12\"\" ﾓﾆﾀｰ\",\"\"\"\",x", q, true, 2, "12\" ﾓﾆﾀｰ"},
      {"1,\"12\"\" ﾓﾆﾀｰ\",\"\"\"\",x", q, true, 3, "\""},
      {"1,\"12\"\" ﾓﾆﾀｰ\",\"\"\"\",x", q, true, 4, "x"},
      {"\"\",x", q, true, 1, ""},
      {"\"\",x", q, true, 2, "x"},
      // a quoted field may begin with a delimiter or a doubled quote,
      {"a,\",b\",c", q, true, 2, ",b"},
      {"a,\",b\",c", q, true, 3, "c"},
      {"\",\",\",\"", q, true, 2, ","},
      {"a,\"\"\"x\"\"\",b", q, true, 2, "\"x\""},
      // text after the closing quote stays with the field, up to the next delimiter,
      {"\"ab\"c,d", q, true, 1, "abc"},
      {"\"ab\"c,d", q, true, 2, "d"},
      // a field whose closing quote is missing runs to the end of the line,
      {"a,\",b", q, true, 2, ",b"},
      {"a,\",b", q, true, 3, ""},
      // and a quote inside an unquoted field is an ordinary character.
      {"5\" floppy,x", q, true, 1, "5\" floppy"},
      {"5\" floppy,x", q, true, 2, "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDelimitedField(c.line, ",", c.quote, c.strip, c.field), c.want) << c.line << " #" << c.field;
  EXPECT_EQ(GetDelimitedField("a,b", "", q, true, 1), "");
  // A delimiter may be longer than one character, and inside quotes the whole sequence is ordinary
  // text.
  EXPECT_EQ(GetDelimitedField("a<>\"b<>c\"<>d", "<>", q, true, 2), "b<>c");
}

TEST(NumberingKind, KindAndStartNumberAreCheckedTogether) {
  struct Case {
    int kind;
    const char* start;
    int wantKind;
    // What is stored is the number before the start, so 12345678 gives 12345677. Text that is no
    // number, zero, a negative or a number beyond the kind's range gives 0, the same as a start of
    // 1. "2.5" counts as 2 and gives 1, and the unknown kind 7 falls back to kind 0.
    int32_t wantLastNo;
  } cases[] = {
      {0, "", 0, 0},           {0, "12345678", 0, 12345677}, {0, "99999999", 0, 99999998}, {0, "0", 0, 0},
      {0, "-5", 0, 0},         {0, "abc", 0, 0},             {2, "0", 2, 0},               {1, "9999", 1, 9998},
      {3, "10000", 3, 0},      {7, "50", 0, 49},             {0, "2.5", 0, 1},
      // Exponent notation is a number too: "1e3" is a start of 1000, not 1.
      {0, "1e3", 0, 999},      {1, "5E2", 1, 499},           {0, "1e9", 0, 0},
  };
  for (const auto& c : cases) {
    NumberingKindModel m(0);
    // The kind is chosen before the text is set, because SelectKind may replace a text that does
    // not fit. In this order Register itself meets the out-of-range text.
    m.SelectKind(c.kind);
    m.SetStartText(c.start);
    NumberingChoice r = m.Register();
    EXPECT_EQ(r.kind, c.wantKind) << c.kind << "/" << c.start;
    EXPECT_EQ(r.numberingLastNo, c.wantLastNo) << c.kind << "/" << c.start;
  }
}

// SelectKind checks the present text against the new kind's range. 5000 lies within 9999 and
// stays, while 12345 does not and becomes "1".
TEST(NumberingKind, ChoosingAKindKeepsOnlyAFittingStartNumber) {
  NumberingKindModel m(0);
  EXPECT_EQ(m.StartText(), "");
  EXPECT_EQ(m.StartMaxLength(), 8);
  EXPECT_EQ(m.RangeLabel(), "(1～99999999)");
  m.SetStartText("5000");
  m.SelectKind(1);
  EXPECT_EQ(m.StartText(), "5000");
  EXPECT_EQ(m.StartMaxLength(), 4);
  EXPECT_EQ(m.RangeLabel(), "(1～9999)");
  m.SelectKind(0);
  m.SetStartText("12345");
  m.SelectKind(2);
  EXPECT_EQ(m.StartText(), "1");

  // A window opened on kind 2 starts with "1", whereas one opened on kind 0 starts with an empty
  // text.
  NumberingKindModel opened(2);
  EXPECT_EQ(opened.Kind(), 2);
  EXPECT_EQ(opened.StartText(), "1");
  EXPECT_EQ(NumberingKindQuestion(0), "自社送り状№の自動割り振りは、連番で行います。\r\nよろしいですか？");
  EXPECT_EQ(NumberingKindQuestion(2), "自社送り状№の自動割り振りは、受付年月で行います。\r\nよろしいですか？");
}

// The stored code is split by place, not at its blanks: bytes 0 to 2 are the first part and the
// second begins at byte 3. So "12 4" gives "12" and "4", and a blank first part still leaves "456"
// in the second.
TEST(SenderFields, BranchCodeIsSplitAtItsFixedPlaces) {
  struct Case {
    const char* stored;
    const char* first;
    const char* second;
  } cases[] = {{"123456    ", "123", "456"}, {"   456    ", "", "456"}, {"12 4      ", "12", "4"}, {"", "", ""}};
  for (const auto& c : cases) {
    SenderDefaultsRecord d;
    SenderShopsRecord sh;
    d.SetRaw(SenderDefaultsRecord::BranchCode, c.stored);
    SenderFields f = SenderFieldsFromRecords(d, sh);
    EXPECT_EQ(f.branchCode1, c.first) << c.stored;
    EXPECT_EQ(f.branchCode2, c.second) << c.stored;
    SenderDefaultsRecord back;
    PutSenderFields(f, 0, back, sh);
    // The empty case must skip this comparison, since a ten-byte view of an empty literal would
    // read past its end.
    if (*c.stored) {
      EXPECT_EQ(back.Raw(SenderDefaultsRecord::BranchCode), std::string_view(c.stored, 10)) << c.stored;
    }
  }
}

// Limits count bytes of the stored encoding, in which these characters take two each. Twelve make
// 24 and a thirteenth would need 26 of the 25 allowed, so the cut falls between characters.
TEST(SenderFields, TextsAreTrimmedAndCutToTheirByteLimits) {
  SenderDefaultsRecord d;
  SenderShopsRecord sh;
  d.Set(SenderDefaultsRecord::Name, "  株式会社山田商店の名前はとても長い  ");
  sh.Set(SenderShopsRecord::ShopName[0], " 駅前");
  d.Set(SenderDefaultsRecord::RequesterPrintMode, 7);
  SenderFields f = SenderFieldsFromRecords(d, sh);
  EXPECT_EQ(f.name, "株式会社山田商店の名前は") << "25 bytes: a 13th character would not fit whole";
  EXPECT_EQ(f.shopNames[0], " 駅前") << "shop names lose trailing blanks only";
  EXPECT_EQ(f.requesterPrintMode, 7) << "an unknown stored mode is kept";
  EXPECT_EQ(CutSenderText(kTxtPostalCode, "123-45678"), "123-4567");
  EXPECT_EQ(CutSenderText(kTxtShop1, "1234567890123456789"), "123456789012345") << "15 characters";
  // The data folder is not shortened even at 300 characters, since a cut path would name another
  // folder.
  EXPECT_EQ(CutSenderText(kTxtDataFolder, std::string(300, 'a')).size(), 300u);
}

class MainWindowFocusTest : public test::ManagementTest {};

// Enter, next and before must agree on which fields are disabled, so most stops are checked in
// both directions.
TEST_F(MainWindowFocusTest, EnterAndArrowsFollowTheCheckBoxes) {
  AdminMainModel m(s);
  using F = MainFocus;
  // Everything unchecked: the governed fields are disabled.
  EXPECT_EQ(m.NextFocus(kTxtPhone, false), (F{F::kCheck, 1}));
  EXPECT_EQ(m.CheckEnterFocus(1), (F{F::kCheck, 2})) << "past the disabled branch codes";
  EXPECT_EQ(m.CheckEnterFocus(2), (F{F::kCheck, 3}));
  EXPECT_EQ(m.CheckEnterFocus(3), (F{F::kCheck, 4}));
  EXPECT_EQ(m.CheckEnterFocus(4), (F{F::kCheck, 5}));
  EXPECT_EQ(m.CheckEnterFocus(5), (F{F::kText, kTxtDataFolder})) << "standard edition: straight to the folder";
  EXPECT_EQ(m.BeforeFocus(kTxtDataFolder), (F{F::kCheck, 5}));
  EXPECT_EQ(m.BeforeFocus(kTxtName), (F{F::kCombo, 0}));
  // The data folder is the last stop, and a default-built focus is the answer for "nowhere
  // further".
  EXPECT_EQ(m.NextFocus(kTxtDataFolder, false), F{});

  // The same model is used on, so these results show that enabled fields are worked out from the
  // check boxes at each call and not once at construction.
  m.fields.printBranchCode = true;
  m.fields.printShops = true;
  EXPECT_EQ(m.CheckEnterFocus(1), (F{F::kText, kTxtBranch1}));
  EXPECT_EQ(m.NextFocus(kTxtBranch1, false), (F{F::kText, kTxtBranch2}));
  EXPECT_EQ(m.NextFocus(kTxtBranch2, false), (F{F::kCheck, 2}));
  EXPECT_EQ(m.BeforeFocus(kTxtBranch1), (F{F::kCheck, 1}));
  EXPECT_EQ(m.BeforeFocus(kTxtShop2), (F{F::kText, kTxtShop1}));
  EXPECT_EQ(m.CheckEnterFocus(3), (F{F::kText, kTxtShop1}));
  EXPECT_EQ(m.NextFocus(kTxtShop3, false), (F{F::kCheck, 4}));

  s.Edition = 1;
  // The first model was built under the standard edition, so the farm rules are checked on a new
  // one.
  AdminMainModel farm(s);
  farm.fields.printPhonePrefix = true;
  // The prefix box comes after the delivery date box, checked or not.
  EXPECT_EQ(farm.CheckEnterFocus(5), (F{F::kCheck, 6}));
  EXPECT_EQ(farm.CheckEnterFocus(6), (F{F::kText, kTxtPhonePrefix}));
  EXPECT_EQ(farm.BeforeFocus(kTxtPhonePrefix), (F{F::kCheck, 6}));
  EXPECT_EQ(farm.BeforeFocus(kTxtDataFolder), (F{F::kText, kTxtPhonePrefix}));
  // With the box off, only the prefix text is skipped. Box 6 itself remains a stop, both forwards
  // from box 5 and backwards from the folder.
  farm.fields.printPhonePrefix = false;
  EXPECT_EQ(farm.CheckEnterFocus(5), (F{F::kCheck, 6}));
  EXPECT_EQ(farm.CheckEnterFocus(6), (F{F::kText, kTxtDataFolder}));
  EXPECT_EQ(farm.BeforeFocus(kTxtDataFolder), (F{F::kCheck, 6}));
}

}  // namespace
}  // namespace krt
