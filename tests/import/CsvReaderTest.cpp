// The reader of import files: line ends of every kind, quoted fields as spreadsheet
// programs write them, and files that must be refused whole with the place named.

#include <gtest/gtest.h>

#include <algorithm>

#include "ImportFixture.h"
#include "import/CsvReader.h"

namespace krt::test {
namespace {

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::vector<std::string>> rows;  // fields of each row (CP932 bytes); {} for an empty line
  std::vector<int32_t> lines;                  // the line each row begins on
  std::vector<int32_t> broken = {};            // rows refused for a quote not closed as a spreadsheet closes it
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
  for (int32_t r = 0; r < t.Rows(); ++r)
    EXPECT_EQ(t.Broken(r), std::find(c.broken.begin(), c.broken.end(), r) != c.broken.end()) << "row " << r;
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
                 {{"\xB6\xC5", "\x87\x40", "\xFA\x40", "\xED\x40"}}, {1}},
        // A stray quote: its line is refused alone, the lines after it are read as lines.
        ReadCase{"stray_quote_closed_by_a_later_field",
                 "1,\"" + J("株式会社A") + ",,,,,,,,1,\r\n2,B\r\n3,C\r\n4,C2\r\n5,\"D\",x\r\n",
                 {{"1"}, {"2", "B"}, {"3", "C"}, {"4", "C2"}, {"5", "D", "x"}}, {1, 2, 3, 4, 5}, {0}},
        ReadCase{"quote_never_closed", "a\r\nb,\"c\r\nd,e\r\n", {{"a"}, {"b"}, {"d", "e"}}, {1, 2, 3}, {1}},
        ReadCase{"quote_never_closed_on_the_last_line", "a\r\nb,\"c", {{"a"}, {"b"}}, {1, 2}, {1}},
        ReadCase{"spanning_field_closed_at_the_end", "1,\"a\r\nb\"", {{"1", "a b"}}, {1}},
        // Bytes after the closing quote of a field on one line are kept, as before.
        ReadCase{"one_line_field_closed_early_is_kept", "1,\"a\"b,c\r\n2", {{"1", "ab", "c"}, {"2"}}, {1, 2}},
        // The DOS end-of-file byte after the last line is no line of its own.
        ReadCase{"dos_end_of_file_byte", "a,b\r\nc\r\n\x1A", {{"a", "b"}, {"c"}}, {1, 2}},
        ReadCase{"dos_end_of_file_byte_without_line_end", "a,b\r\nc\x1A", {{"a", "b"}, {"c"}}, {1, 2}},
        // CP932 text whose bytes happen to form UTF-8 as well: "E8 8A B1" is two CP932
        // characters (a kanji and a half-width kana).
        ReadCase{"cp932_that_is_also_utf8", "1,\xE8\x8A\xB1\r\n", {{"1", "\xE8\x8A\xB1"}}, {1}}),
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
        // "あいう": UTF-8 that is no CP932 text ("E3 81 82 E3" holds a pair CP932 lacks).
        BadCase{"utf8_file", "1,\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\r\n", CsvError::kUtf8, 0, 0},
        BadCase{"utf8_bom", "\xEF\xBB\xBFno,name\r\n", CsvError::kUtf8, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvFile, MissingFileOrFolderCannotBeRead) {
  TempDir d;
  CsvTable t;
  CsvProblem p;
  EXPECT_FALSE(ReadCsvFile(d / "none.csv", t, p));
  EXPECT_EQ(p.error, CsvError::kCannotOpen);
  // A folder is no file of the rule: refused with its name.
  EXPECT_FALSE(ReadCsvFile(d.Path(), t, p));
  EXPECT_EQ(p.error, CsvError::kNotRegularFile);
  EXPECT_NE(CsvProblemText(p).find(d.Path()), std::string::npos);
}

}  // namespace
}  // namespace krt::test
