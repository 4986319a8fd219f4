/*
 * Checks fixed-point decimals held as int64_t counts of 10^-decimals: text parsed into such a
 * number, quotients rounded with ties to even, and numbers printed back as text. The three tests
 * share no state and can run in any order.
 */
#include "common/Decimal.h"

#include <gtest/gtest.h>

namespace krt {
namespace {

TEST(Decimal, TextsBecomeScaledNumbersExactly) {
  struct Case {
    const char* text;
    int decimals;
    ScaleRounding rounding;
    // Empty when the text is refused, either as malformed or because the scaled value leaves
    // int64_t: 922337203685477.5808 at 4 decimals is INT64_MAX + 1.
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"0.7", 1, ScaleRounding::kTowardZero, 7},
      {"2.25", 1, ScaleRounding::kTowardZero, 22},  // tenths are cut, never rounded up
      {"-2.25", 1, ScaleRounding::kTowardZero, -22},
      {" 12 ", 1, ScaleRounding::kTowardZero, 120},
      {"150.5", 4, ScaleRounding::kHalfEven, 1505000},
      {"0.00005", 4, ScaleRounding::kHalfEven, 0},   // half: to the even 0
      {"0.00015", 4, ScaleRounding::kHalfEven, 2},   // half: to the even 2
      {"0.000151", 4, ScaleRounding::kHalfEven, 2},  // above half
      {"-0.00015", 4, ScaleRounding::kHalfEven, -2},
      {"1.5e2", 0, ScaleRounding::kHalfEven, 150},
      {"2.5", 0, ScaleRounding::kHalfEven, 2},
      {"3.5", 0, ScaleRounding::kHalfEven, 4},
      {".5", 1, ScaleRounding::kTowardZero, 5},
      {"922337203685477.5807", 4, ScaleRounding::kHalfEven, INT64_MAX},
      {"922337203685477.5808", 4, ScaleRounding::kHalfEven, std::nullopt},
      {"", 1, ScaleRounding::kTowardZero, std::nullopt},
      {"abc", 1, ScaleRounding::kTowardZero, std::nullopt},
      {"1.2.3", 1, ScaleRounding::kTowardZero, std::nullopt},
      {"1e", 1, ScaleRounding::kTowardZero, std::nullopt},
      {"-", 1, ScaleRounding::kTowardZero, std::nullopt},
  };
  // The text is streamed because every case fails on this same line.
  for (const auto& c : cases) EXPECT_EQ(ParseScaled(c.text, c.decimals, c.rounding), c.want) << c.text;
}

TEST(Decimal, OneRoundingRuleForDivisions) {
  EXPECT_EQ(DivideHalfEven(25, 10), 2);
  EXPECT_EQ(DivideHalfEven(35, 10), 4);
  EXPECT_EQ(DivideHalfEven(-25, 10), -2);
  EXPECT_EQ(DivideHalfEven(-35, 10), -4);
  // 2.6 is no tie, so the nearest integer wins although 3 is odd.
  EXPECT_EQ(DivideHalfEven(26, 10), 3);
  EXPECT_EQ(DivideHalfEven(-24, 10), -2);
}

TEST(Decimal, ShortestPlainText) {
  // 450.0000 loses its zero fraction and the point with it.
  EXPECT_EQ(FormatScaled(4500000, 4), "450");
  EXPECT_EQ(FormatScaled(4966500, 4), "496.65");
  EXPECT_EQ(FormatScaled(66, 1), "6.6");
  EXPECT_EQ(FormatScaled(0, 4), "0");
  EXPECT_EQ(FormatScaled(-25000, 4), "-2.5");
  // INT64_MIN has no positive counterpart in int64_t, so negating it before taking digits would
  // overflow.
  EXPECT_EQ(FormatScaled(INT64_MIN, 4), "-922337203685477.5808");
  EXPECT_EQ(FormatScaled(150000, 6), "0.15");
}

}  // namespace
}  // namespace krt
