// The column mapping: what each line of each ledger kind stores, byte for byte, and the
// rules of numbers, postal codes, addresses, remarks, the tax flag and the cool kind.

#include <gtest/gtest.h>

#include <cstring>

#include "ImportFixture.h"
#include "import/ColumnMapping.h"

namespace krt::test {
namespace {

// Runs single ledger lines through the import mapping and compares what comes out with
// hand-written expectations. Most tests go through Map, which encodes the literal as CP932, parses
// it and maps its first row, so a change in the reader can fail them too. The table-driven suites
// then check either the stored bytes of each listed field or the outcome of the line. The Rules
// tests mostly call the rule functions directly, with no parser in between. Nothing is shared
// between tests: each call of Map builds its own table, readings and result.
std::string J(const std::string& utf8) { return ToCp932(utf8); }

// The bytes of a field of an image.
std::string At(const std::vector<uint8_t>& image, std::size_t offset, std::size_t width) {
  // No bounds check: offset + width must lie inside the image. The length is passed explicitly so
  // that zero bytes stay in the result, which the blank-record test depends on.
  return std::string(reinterpret_cast<const char*>(image.data() + offset), width);
}

// With raw set, the bytes reach the parser unchanged; otherwise the text is taken as UTF-8 and
// encoded first. Rows after the first are parsed but not mapped.
MappedLine Map(const std::string& lineUtf8OrBytes, ImportKind kind, MappingOptions o = {}, bool raw = false) {
  CsvTable t;
  CsvProblem p;
  const std::string bytes = raw ? lineUtf8OrBytes : J(lineUtf8OrBytes);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. After a failure the code runs on, so the row count is tested before mapping.
  EXPECT_TRUE(ParseCsv(bytes, t, p)) << CsvProblemText(p);
  MappedLine m;
  TableReadings readings;
  if (t.Rows() > 0) MapLine(t, 0, kind, o, readings, m);
  return m;
}

// One expected field: offset and width count bytes, not characters, within the chosen part. An
// empty utf8 means that the whole width holds blanks.
struct FieldWant {
  int part;  // 0 record, 1 second record
  std::size_t offset, width;
  std::string utf8;  // stored as Stored(utf8, width)
};

// The name becomes part of the test's name, so it must be unique in the suite and made of letters,
// digits and underscores.
struct LineCase {
  const char* name;
  ImportKind kind;
  int edition;
  std::string line;
  // Only the fields listed here are compared; a case says nothing about the other bytes.
  std::vector<FieldWant> fields;
};

class LineStores : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineStores, EveryFieldByteForByte) {
  const LineCase& c = GetParam();
  const MappedLine m = Map(c.line, c.kind, {c.edition, false, false});
  // Must stop the test here, since At would otherwise read from images that a line without a
  // record need not have filled.
  ASSERT_EQ(m.outcome, MappedLine::Outcome::kRecord) << m.reason;
  for (const FieldWant& f : c.fields)
    EXPECT_EQ(At(f.part == 0 ? m.record : m.second, f.offset, f.width), Stored(f.utf8, f.width))
        << "field at " << f.offset << " of part " << f.part;
}

// The number loses its outer blanks (" 12 " is stored as "12"), while a telephone keeps them ("
// 06-1234 "). The edition decides the goods columns: in 0 the third is the specification, in 1 it
// is already the cool kind. In the overlong case the name has 49 one-byte letters, so the next
// two-byte character would need bytes 50 and 51; it is dropped whole and one blank fills the
// field. Of the 26 kana in the reading, 25 fit into 50 bytes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LineStores,
    ::testing::Values(
        LineCase{"customer",
                 ImportKind::kCustomer,
                 0,
                 " 12 ,山田 太郎,ﾔﾏﾀﾞ ﾀﾛｳ ,1000001,大阪府大阪市北区梅田1-2-3, 06-1234 ,０６－１１１１,06-9999,a@b.jp,○,"
                 "備考一 備考二 三",
                 {{0, 58, 8, "12"},
                  {0, 8, 50, "山田 太郎"},
                  {0, 66, 50, "ﾔﾏﾀﾞ ﾀﾛｳ"},
                  {1, 0, 8, "100-0001"},
                  {1, 8, 50, "大阪府大阪市"},
                  {1, 58, 50, "北区梅田"},
                  {1, 108, 50, "1-2-3"},
                  {1, 158, 20, " 06-1234 "},
                  {1, 178, 20, "０６－１１１１"},
                  {1, 198, 20, "06-9999"},
                  {1, 218, 50, "a@b.jp"},
                  {1, 268, 50, "備考一"},
                  {1, 318, 50, "備考二 三"}}},
        LineCase{"customer_reading_made_from_the_name",
                 ImportKind::kCustomer,
                 0,
                 "1,山田 太郎,,,東京都千代田区丸の内 1-2 ビル5階",
                 {{0, 66, 50, "ﾔﾏﾀﾞ ﾀﾛｳ"},
                  {1, 8, 50, "東京都千代田区丸の内"},
                  {1, 58, 50, "1-2"},
                  {1, 108, 50, "ビル5階"},
                  {1, 0, 8, ""}}},
        LineCase{"requester",
                 ImportKind::kRequester,
                 0,
                 "A1,依頼主,ｲﾗｲ,123-4567,北海道札幌市中央区北一条,011-1,011-2,011-3,x@y.jp,備考 二行目",
                 {{0, 58, 8, "A1"},
                  {0, 8, 50, "依頼主"},
                  {0, 122, 8, "123-4567"},
                  {0, 130, 50, "北海道札幌市"},
                  {0, 180, 50, "中央区北一条"},
                  {0, 230, 20, "011-1"},
                  {0, 250, 20, "011-2"},
                  {0, 270, 20, "011-3"},
                  {0, 290, 50, "x@y.jp"},
                  {0, 340, 50, "備考"},
                  {0, 390, 50, "二行目"}}},
        LineCase{"farm",
                 ImportKind::kFarm,
                 1,
                 "F1,高橋農園,ﾀｶﾊｼ,9990001,山形県東根市大字 1-2,0237-1,0237-2,f@g.jp,朝どり 直送",
                 {{0, 58, 8, "F1"},
                  {0, 8, 50, "高橋農園"},
                  {0, 122, 8, "999-0001"},
                  {0, 130, 50, "山形県東根市大字 1-2"},
                  {0, 180, 20, "0237-1"},
                  {0, 200, 20, "0237-2"},
                  {0, 220, 50, "f@g.jp"},
                  {0, 270, 50, "朝どり"},
                  {0, 320, 50, "直送"}}},
        LineCase{"goods_standard",
                 ImportKind::kGoods,
                 0,
                 "G1, りんご ,5kg箱,冷蔵",
                 {{0, 48, 8, "G1"}, {0, 64, 60, "りんご"}, {0, 124, 60, "5kg箱"}}},
        LineCase{"goods_farm_edition_has_no_spec",
                 ImportKind::kGoods,
                 1,
                 "G2,もも,冷凍",
                 {{0, 48, 8, "G2"}, {0, 64, 60, "もも"}}},
        LineCase{"overlong_fields_cut_on_character_boundaries",
                 ImportKind::kCustomer,
                 0,
                 "123456789," + std::string(49, 'x') + "漢字,あいうえおかきくけこさしすせそたちつてとなにぬねのは,,,0312345678901234567890",
                 {{0, 58, 8, "12345678"},
                  {0, 8, 50, std::string(49, 'x')},
                  {0, 66, 50, "あいうえおかきくけこさしすせそたちつてとなにぬねの"},
                  {1, 158, 20, "03123456789012345678"}}},
        LineCase{"fewer_columns_than_the_kind_has",
                 ImportKind::kCustomer,
                 0,
                 "7,佐藤",
                 {{0, 58, 8, "7"}, {0, 8, 50, "佐藤"}, {1, 0, 8, ""}, {1, 8, 50, ""}, {1, 268, 50, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineStores, HalfWidthKanaAndExtensionCharactersKeepTheirBytes) {
  // ｶﾅ, NEC ①, IBM ⅰ, NEC-selected 纊 and NEC ≒ (which a round trip through Unicode
  // would change to other codes).
  const std::string name = "\xB6\xC5\x87\x40\xFA\x40\xED\x40\x87\x90";
  const MappedLine m = Map("1," + name + ",\xB6\xC5\r\n", ImportKind::kCustomer, {}, true);
  ASSERT_EQ(m.outcome, MappedLine::Outcome::kRecord);
  // Two one-byte kana and four two-byte characters make 10 bytes, so 40 blanks fill the 50.
  EXPECT_EQ(At(m.record, 8, 50), name + std::string(40, ' '));
  EXPECT_EQ(At(m.record, 66, 50), "\xB6\xC5" + std::string(48, ' '));
}

// Text fields are padded with blanks, but these bytes must be zero, so the two kinds of filler
// must not be mixed up.
TEST(LineStores, FieldsNoColumnFillsKeepTheBlankRecord) {
  const MappedLine m = Map("1,佐藤", ImportKind::kCustomer);
  // The leading bytes and the flags other than the tax flag stay zero.
  EXPECT_EQ(At(m.record, 0, 8), std::string(8, '\0'));
  EXPECT_EQ(At(m.second, 382, 1), std::string(1, '\0'));
  EXPECT_EQ(At(m.second, 384, 8), std::string(8, '\0'));
  const MappedLine g = Map("1,柿", ImportKind::kGoods);
  // These eight bytes lie between the number, which ends at 56, and the name, which begins at 64.
  EXPECT_EQ(At(g.record, 56, 8), std::string(8, '\0'));  // the goods code is not imported
}

// The tax flag is the tenth customer column, hence the run of commas in the cases that test it.
struct OutcomeCase {
  const char* name;
  ImportKind kind;
  int edition;
  bool automatic;
  std::string line;
  MappedLine::Outcome outcome;
};

class LineOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LineOutcome, WrittenEmptyOrRefused) {
  const OutcomeCase& c = GetParam();
  const MappedLine m = Map(c.line, c.kind, {c.edition, c.automatic, false});
  EXPECT_EQ(m.outcome, c.outcome) << m.reason;
  // A refusal has to carry a reason; for the other outcomes the reason is not checked.
  if (m.outcome == MappedLine::Outcome::kRefused) {
    EXPECT_FALSE(m.reason.empty());
  }
}

using O = MappedLine::Outcome;
// The two specification cases share their shape but not their result: in edition 0 a goods line
// with a specification and no name is still a record, while in edition 1 the third column is the
// cool kind, which does not make up for the missing name. 0256 is refused because the flag is one
// byte and ends at 255.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineOutcome,
    ::testing::Values(OutcomeCase{"commas_only", ImportKind::kCustomer, 0, false, ",,,,,,", O::kEmpty},
                      OutcomeCase{"blanks_only", ImportKind::kRequester, 0, false, "  ,  ", O::kEmpty},
                      OutcomeCase{"no_number", ImportKind::kCustomer, 0, false, ",山田", O::kRefused},
                      OutcomeCase{"no_number_automatic", ImportKind::kCustomer, 0, true, ",山田", O::kRecord},
                      OutcomeCase{"no_name", ImportKind::kCustomer, 0, false, "5,,ﾔﾏﾀﾞ", O::kRefused},
                      OutcomeCase{"bad_tax_flag", ImportKind::kCustomer, 0, false, "5,山田,,,,,,,,0x", O::kRefused},
                      OutcomeCase{"tax_flag_out_of_range", ImportKind::kCustomer, 0, false, "5,山田,,,,,,,,0256",
                                  O::kRefused},
                      OutcomeCase{"goods_spec_only", ImportKind::kGoods, 0, false, "5,,規格", O::kRecord},
                      OutcomeCase{"goods_spec_only_farm_edition_is_cool_kind", ImportKind::kGoods, 1, false,
                                  "5,,冷凍", O::kRefused},
                      OutcomeCase{"farm_no_name", ImportKind::kFarm, 1, false, "5,,", O::kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

// The hyphen goes in after the third character, not the third byte, as the full-width case shows.
// Text of up to three characters, or with a hyphen already in it, comes back unchanged. The rule
// does not cut to the field's width.
TEST(Rules, PostalCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"1000001", "100-0001"}, {"100-0001", "100-0001"}, {"", ""},       {"12", "12"},
      {"123", "123"},          {"1234", "123-4"},        {"10-01", "10-01"}, {"１２３４５６７", "１２３-４５６７"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(PostalCodeRule(J(in)), J(out)) << in;
}

// Without a blank, the address is cut after the city, county or ward mark, and with three lines
// again before the first digit: 大阪府大阪市 / 北区梅田 / 1-2-3. When a blank is present the cuts are made
// at blanks instead, so 東京都千代田区丸の内 stays whole.
TEST(Rules, Addresses) {
  struct Case {
    const char* in;
    int lines;
    std::vector<const char*> out;
  } cases[] = {
      {"大阪府大阪市北区梅田1-2-3", 3, {"大阪府大阪市", "北区梅田", "1-2-3"}},
      {"東京都千代田区丸の内 1-2 ビル5階", 3, {"東京都千代田区丸の内", "1-2", "ビル5階"}},
      {"東京都千代田区丸の内 1-2", 3, {"東京都千代田区丸の内", "1-2", ""}},
      {"北海道上川郡東川町１２３", 3, {"北海道上川郡", "東川町", "１２３"}},
      {"長野県松本市1-2", 3, {"長野県松本市", "1-2", ""}},
      {"どこでもない町", 3, {"どこでもない町", "", ""}},
      {"", 3, {"", "", ""}},
      {"東京都港区芝公園４丁目", 2, {"東京都港区", "芝公園４丁目"}},
      {"東京都港区 芝公園 ４丁目", 2, {"東京都港区", "芝公園 ４丁目"}},
      {"どこでもない町", 2, {"どこでもない町", ""}},
      // "区" in the trail byte of another character is no ward mark: 0x8BE6 never
      // begins inside "旧" (0x8B8C) and the like; the marks are looked for on boundaries.
      {"京都府京都市左京区", 3, {"京都府京都市", "左京区", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const char* o : c.out) want.push_back(J(o));
    // Comparing whole vectors also checks the count: the result has as many parts as were asked
    // for, with empty ones at the end.
    EXPECT_EQ(SplitAddress(J(c.in), c.lines), want) << c.in;
  }
}

// Only the first blank cuts when two parts are wanted, so "b c" keeps its own. A leading blank
// counts as a cut and leaves the first part empty.
TEST(Rules, Remarks) {
  EXPECT_EQ(SplitAtBlank("a b c", 2), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(SplitAtBlank("abc", 2), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(SplitAtBlank(" a", 2), (std::vector<std::string>{"", "a"}));
  // A full-width blank splits nothing.
  EXPECT_EQ(SplitAtBlank(J("備考　二"), 2), (std::vector<std::string>{J("備考　二"), ""}));
}

TEST(Rules, TaxFlag) {
  const std::pair<const char*, int> cases[] = {
      {"○", 1}, {"1", 1},    {"0", 0},     {"", 0},     {"2", 0},    {"×", 0},     {"有", 0},    {"1.0", 0},
      {"10", 0}, {"0.5", 0}, {"0.6", 1},  {"01", 1},   {"0255", 255}, {"02.5", 2}, {"03.5", 4}, {"0e2", 0},
      {"0256", -1}, {"0x", -1}, {"0abc", -1}, {"0-1", -1}};
  for (const auto& [in, want] : cases) {
    // No case expects 99, so a rule that reports success without setting the flag is caught.
    uint8_t flag = 99;
    const bool ok = TaxFlagRule(J(in), flag);
    if (want < 0) {
      EXPECT_FALSE(ok) << in;
    } else {
      EXPECT_TRUE(ok) << in;
      EXPECT_EQ(flag, want) << in;
    }
  }
}

// The whole field must match: 冷凍品 and 01 give 0 although they contain a known value.
TEST(Rules, CoolKind) {
  const std::pair<const char*, int32_t> cases[] = {{"冷凍", 1}, {"1", 1}, {"１", 1}, {"冷蔵", 2}, {"2", 2}, {"２", 2},
                                                   {"", 0},     {"3", 0}, {"冷凍品", 0}, {"01", 0}, {"常温", 0}};
  for (const auto& [in, want] : cases) EXPECT_EQ(CoolKindRule(J(in)), want) << in;
  const MappedLine m = Map("1,柿,,冷蔵", ImportKind::kGoods);
  int32_t v = 0;
  // Offset 184 follows directly on the specification (124 + 60). The value is copied out because
  // the byte image promises no alignment for an int32_t.
  std::memcpy(&v, m.record.data() + 184, 4);
  EXPECT_EQ(v, 2);
}

TEST(Rules, LinkedNumbersByPairsOrAlone) {
  // Without "numbers only" each entry is a number and a name that is not read.
  const MappedLine pairs = Map("1,依頼主,,,,,,,,, 5 ,顧客五,,顧客空,9,顧客九", ImportKind::kRequester);
  // The second pair has a name but no number and is skipped; the blanks around 5 are removed.
  EXPECT_EQ(pairs.links, (std::vector<std::string>{"5", "9"}));
  const MappedLine alone = Map("1,依頼主,,,,,,,,,5,,9", ImportKind::kRequester, {0, false, true});
  EXPECT_EQ(alone.links, (std::vector<std::string>{"5", "9"}));
  const MappedLine farm = Map("1,農園,,,,,,,,3,4,3", ImportKind::kFarm, {1, false, true});
  // Repeated numbers are kept, in the order of the line.
  EXPECT_EQ(farm.links, (std::vector<std::string>{"3", "4", "3"}));
  // At most 200 entries are read.
  std::string many = "1,農園,,,,,,,";
  // All 250 entries are filled, so the limit alone brings the count down to 200.
  for (int i = 0; i < 250; ++i) many += "," + std::to_string(i + 1);
  EXPECT_EQ(Map(many, ImportKind::kFarm, {1, false, true}).links.size(), 200u);
}

}  // namespace
}  // namespace krt::test
