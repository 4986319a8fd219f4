// CP932 conversion and the byte-counting text helpers.

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace krt
