// The reader of import files: line ends of every kind, quoted fields as spreadsheet
// programs write them, and files that must be refused whole with the place named.

#include <gtest/gtest.h>

#include "ImportFixture.h"
#include "import/CsvReader.h"

namespace krt::test {
namespace {

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::vector<std::string>> rows;  // fields of each row (CP932 bytes); {} for an empty line
  std::vector<int32_t> lines;                  // the line each row begins on
};

std::string J(const char* utf8) { return ToCp932(utf8); }

class CsvRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CsvRead, RowsFieldsAndLines) {
  const ReadCase& c = GetParam();
  CsvTable t;
  CsvProblem p;
  ASSERT_TRUE(ParseCsv(c.bytes, t, p)) << CsvProblemText(p);
  ASSERT_EQ(t.Rows(), static_cast<int32_t>(c.rows.size()));
  for (int32_t r = 0; r < t.Rows(); ++r) {
    const auto& want = c.rows[static_cast<std::size_t>(r)];
    EXPECT_EQ(t.EmptyLine(r), want.empty()) << "row " << r;
    ASSERT_EQ(t.FieldCount(r), static_cast<int>(want.size())) << "row " << r;
    for (int n = 1; n <= t.FieldCount(r); ++n)
      EXPECT_EQ(t.Field(r, n), want[static_cast<std::size_t>(n - 1)]) << "row " << r << " field " << n;
    // A field beyond the last is empty.
    EXPECT_EQ(t.Field(r, t.FieldCount(r) + 1), "");
    if (!c.lines.empty()) {
      EXPECT_EQ(t.LineOf(r), c.lines[static_cast<std::size_t>(r)]) << "row " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvRead,
    ::testing::Values(
        ReadCase{"crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase{"lf", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase{"cr", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase{"no_last_line_end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase{"mixed_ends_and_empty_lines", "a\r\n\r\n\nb\r\rc", {{"a"}, {}, {}, {"b"}, {}, {"c"}}, {1, 2, 3, 4, 5, 6}},
        ReadCase{"empty_file", "", {}, {}},
        ReadCase{"empty_fields", "a,,c\r\n,\r\n", {{"a", "", "c"}, {"", ""}}, {1, 2}},
        ReadCase{"quoted_comma_first_field", "\"x,y\",z\r\n", {{"x,y", "z"}}, {1}},
        ReadCase{"doubled_quotes", "a,\"say \"\"hi\"\"\",b\r\n", {{"a", "say \"hi\"", "b"}}, {1}},
        ReadCase{"quoted_last_field_with_comma", "a,\"1,2\"\r\nb", {{"a", "1,2"}, {"b"}}, {1, 2}},
        ReadCase{"quoted_field_beginning_with_comma", "a,\",b\",c", {{"a", ",b", "c"}}, {1}},
        ReadCase{"line_breaks_inside_quotes_become_blanks", "1,\"" + J("東京都") + "\r\n" + J("千代田区") + "\nx\",z\r\n2,w\r\n",
                 {{"1", J("東京都") + " " + J("千代田区") + " x", "z"}, {"2", "w"}}, {1, 4}},
        ReadCase{"quote_not_first_is_ordinary", "a, \"b\",c\"d\r\n", {{"a", " \"b\"", "c\"d"}}, {1}},
        ReadCase{"bytes_after_closing_quote_kept", "\"ab\"cd,e", {{"abcd", "e"}}, {1}},
        ReadCase{"empty_quoted_field", "\"\",\"\"\r\n", {{"", ""}}, {1}},
        // Trail bytes 0x5C ("\") and 0x7C ("|") of double-byte characters are no separators.
        ReadCase{"double_byte_trail_bytes", J("ソ,表") + "\r\n" + J("能") + "\r\n", {{J("ソ"), J("表")}, {J("能")}}, {1, 2}},
        ReadCase{"half_width_kana_and_extensions", "\xB6\xC5,\x87\x40,\xFA\x40,\xED\x40\r\n",
                 {{"\xB6\xC5", "\x87\x40", "\xFA\x40", "\xED\x40"}}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string bytes;
  CsvError error;
  int32_t line, column;
};

class CsvRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(CsvRefused, TheWholeFileWithWhereItStops) {
  const BadCase& c = GetParam();
  CsvTable t;
  CsvProblem p;
  EXPECT_FALSE(ParseCsv(c.bytes, t, p));
  EXPECT_EQ(p.error, c.error);
  EXPECT_EQ(p.line, c.line);
  EXPECT_EQ(p.column, c.column);
  EXPECT_EQ(t.Rows(), 0);
  EXPECT_FALSE(CsvProblemText(p).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvRefused,
    ::testing::Values(
        BadCase{"undefined_single_byte", "ok\r\n" + J("山田") + "\x80x\r\n", CsvError::kNotText, 2, 3},
        BadCase{"undefined_pair", "a,b\nc," + J("表") + "\x85\x40\n", CsvError::kNotText, 2, 4},
        BadCase{"lead_byte_at_end", "a,b\r\nc\x82", CsvError::kNotText, 2, 2},
        BadCase{"byte_0xff_after_cr_lines", "a\rb\r\xff", CsvError::kNotText, 3, 1},
        BadCase{"nul_byte", std::string("a,b\r\nc\0d", 8), CsvError::kNotText, 2, 2},
        BadCase{"utf8_file", "1,\xE5\xB1\xB1\xE7\x94\xB0\r\n", CsvError::kUtf8, 0, 0},
        BadCase{"utf8_bom", "\xEF\xBB\xBFno,name\r\n", CsvError::kUtf8, 0, 0},
        BadCase{"open_quote_to_the_end", "a\r\nb,\"c\r\nd,e\r\n", CsvError::kOpenQuote, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvFile, MissingFileOrFolderCannotBeRead) {
  TempDir d;
  CsvTable t;
  CsvProblem p;
  EXPECT_FALSE(ReadCsvFile(d / "none.csv", t, p));
  EXPECT_EQ(p.error, CsvError::kCannotOpen);
  EXPECT_FALSE(ReadCsvFile(d.Path(), t, p));
  EXPECT_EQ(p.error, CsvError::kCannotOpen);
}

}  // namespace
}  // namespace krt::test
