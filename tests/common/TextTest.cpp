// CP932 conversion and the byte-counting text helpers.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "support/TempDir.h"

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt {
namespace {

TEST(Cp932, CharactersThatDifferFromPlainShiftJisRoundTrip) {
  struct Case {
    const char* utf8;
    std::string bytes;
  } cases[] = {{"\\", "\x5c"},
               {"～", "\x81\x60"},
               {"№", "\x87\x82"},
               {"①", "\x87\x40"},
               {"ｱ", "\xb1"},
               {"山田", "\x8e\x52\x93\x63"},
               {"－", "\x81\x7c"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToCp932(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(FromCp932(c.bytes), c.utf8) << c.utf8;
  }
}

TEST(Cp932, UnconvertibleAndBrokenInputNeverFails) {
  EXPECT_EQ(ToCp932("a😀b"), "a?b");
  EXPECT_EQ(FromCp932(std::string("AB\x82", 3)), "AB") << "half a character at the end is dropped";
  EXPECT_EQ(FromCp932(std::string("\x82\x00Z", 3)), std::string("\0Z", 2)) << "a lead byte before NUL";
  EXPECT_EQ(FromCp932(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp932, CutsNeverSplitACharacter) {
  std::string bytes = ToCp932("aあいb");  // 1 + 2 + 2 + 1 bytes
  struct Case {
    std::size_t n, cut, tailStart;
  } cases[] = {{0, 0, 6}, {1, 1, 5}, {2, 1, 5}, {3, 3, 3}, {4, 3, 3}, {5, 5, 1}, {6, 6, 0}, {9, 6, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932CutLength(bytes, c.n), c.cut) << c.n;
    EXPECT_EQ(Cp932TailStart(bytes, c.n), c.tailStart) << c.n;
  }
}

TEST(TextHelpers, FieldTextModes) {
  const std::string field = std::string("  ab  ") + std::string(3, '\0') + "zz";
  struct Case {
    int mode;
    const char* expected;
  } cases[] = {{0, "  ab  "}, {1, "ab"}, {2, "ab  "}, {3, "  ab"}, {5, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(FieldText(field, c.mode), c.expected) << c.mode;
  EXPECT_EQ(FieldText(std::string(8, '\0'), 0), "");
}

TEST(TextHelpers, ByteLengthsAndCuts) {
  EXPECT_EQ(LenAnsi(""), 0);
  EXPECT_EQ(LenAnsi("ｱ"), 1);
  EXPECT_EQ(LenAnsi("ア"), 2);
  EXPECT_EQ(LenAnsi("山田ab"), 6);
  struct Case {
    const char* text;
    int n;
    const char* left;
    const char* right;
  } cases[] = {{"山田太郎", 3, "山", "郎"}, {"山田太郎", 4, "山田", "太郎"}, {"abc", 0, "", ""},
               {"abc", 9, "abc", "abc"}, {"a山b", 2, "a", "b"},       {"a山b", 3, "a山", "山b"}};
  for (const auto& c : cases) {
    EXPECT_EQ(LeftAnsi(c.text, c.n), c.left) << c.text << " " << c.n;
    EXPECT_EQ(RightAnsi(c.text, c.n), c.right) << c.text << " " << c.n;
    EXPECT_LE(LenAnsi(LeftAnsi(c.text, c.n)), c.n);
  }
  EXPECT_EQ(RightAnsi("        123", 8), "     123") << "right-aligning a number";
}

TEST(TextHelpers, PickAddressCandidate) {
  EXPECT_EQ(PickAddressCandidate({"231-0023", "２３１－００２３", "神奈川県横浜市中区山下町"}), "神奈川県横浜市中区山下町");
  EXPECT_EQ(PickAddressCandidate({"123", "abc"}), "");
  EXPECT_EQ(PickAddressCandidate({"東京都千代田区", "大阪府大阪市"}), "東京都千代田区");
  EXPECT_EQ(PickAddressCandidate({}), "");
}

TEST(TextHelpers, SplitCity) {
  struct Case {
    const char* address;
    const char* head;
    const char* rest;
  } cases[] = {{"東京都千代田区千代田", "東京都千代田区", "千代田"},
               {"神奈川県横浜市中区山下町", "神奈川県横浜市", "中区山下町"},
               {"北海道虻田郡倶知安町", "北海道虻田郡", "倶知安町"},
               {"三重県四日市市西新地", "三重県四日市市", "西新地"},
               {"千葉県市川市市川", "千葉県市川市市", "川"},
               {"大阪府", "大阪府", "unchanged"}};
  for (const auto& c : cases) {
    std::string head, rest = "unchanged";
    EXPECT_TRUE(SplitCity(c.address, head, rest));
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(TextHelpers, ParseNumeric) {
  EXPECT_EQ(ParseNumeric(" 1.5 "), 1.5);
  EXPECT_EQ(ParseNumeric("-3"), -3);
  EXPECT_EQ(ParseNumeric("abc"), std::nullopt);
  EXPECT_EQ(ParseNumeric(""), std::nullopt);
  EXPECT_EQ(ParseNumeric("1.2.3"), std::nullopt);
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  // Digits beyond the range of a whole number (a settings file may hold any) end at it.
  EXPECT_EQ(RoundHalfEven(*ParseNumeric("100000000000000000000000")), std::numeric_limits<long long>::max());
  EXPECT_EQ(RoundHalfEven(-1e23), std::numeric_limits<long long>::min());
}

TEST(TextHelpers, ParseNumericTakesTheFormsANumberFieldAccepts) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"1e3", 1000.0},  {"1E3", 1000.0},     {"2.5e-2", 0.025}, {"+4e+1", 40.0},  {"-1e2", -100.0},
      {".5", 0.5},      {"7.", 7.0},         {" 12 ", 12.0},    {"1e", std::nullopt}, {"e3", std::nullopt},
      {"1e3.5", std::nullopt}, {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},   {"1 2", std::nullopt}, {"-", std::nullopt},  {".", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumeric(c.text), c.want) << c.text;
  EXPECT_EQ(RoundHalfEven(*ParseNumeric("1e400")), std::numeric_limits<long long>::max());
  EXPECT_EQ(ParseNumeric("1e-400"), 0.0);
}

// A locale whose decimal point is a comma, built into a private folder when the system
// has none, as Qt sets one from the environment of an operator abroad.
bool UseDecimalCommaLocale(const std::string& folder) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  setenv("LOCPATH", folder.c_str(), 1);
  const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

TEST(TextHelpers, ParseNumericReadsThePointUnderADecimalCommaLocale) {
  test::TempDir dir;
  if (!UseDecimalCommaLocale(dir.Path())) GTEST_SKIP() << "no decimal-comma locale can be made here";
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(ParseNumeric("1.5"), 1.5);
  EXPECT_EQ(ParseNumeric("2.5e1"), 25.0);
  EXPECT_EQ(ParseNumeric("1,5"), std::nullopt);
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace krt
