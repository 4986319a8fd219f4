#pragma once
// Scaled decimal numbers as the records hold them: a count of tenths in a 32-bit
// integer, or currency as a 64-bit count of ten-thousandths. Texts become scaled
// numbers exactly (digit by digit, never through floating point), and every result
// that must lose digits is rounded by the one rule here: to the nearest, ties to even.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krt {

// How digits beyond the scale are dropped.
enum class ScaleRounding { kHalfEven, kTowardZero };

// The text as a count of 10^-decimals units: optional blanks, an optional sign, digits
// with an optional decimal point, an optional exponent ("1.5e2"). Nothing when the text
// is no number (the empty text included) or the value leaves the 64-bit range.
std::optional<int64_t> ParseScaled(std::string_view text, int decimals, ScaleRounding rounding);

// numerator / denominator rounded to the nearest, ties to even (denominator > 0).
int64_t DivideHalfEven(__int128 numerator, int64_t denominator);
// numerator / denominator truncated toward zero, as a wide value.
inline __int128 DivideTowardZero(__int128 numerator, int64_t denominator) { return numerator / denominator; }

// A scaled number as plain decimal text in its shortest form: no thousands separators,
// decimals only when there are any ("450", "496.65", "-2.5").
std::string FormatScaled(int64_t value, int decimals);

// Currency: ten-thousandths.
constexpr int kCurrencyDecimals = 4;
inline std::optional<int64_t> ParseCurrency(std::string_view text) {
  return ParseScaled(text, kCurrencyDecimals, ScaleRounding::kHalfEven);
}
inline std::string FormatCurrency(int64_t value) { return FormatScaled(value, kCurrencyDecimals); }

// True when the wide value fits the 64-bit (or 32-bit) range.
inline bool FitsInt64(__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }
inline bool FitsInt32(__int128 v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace krt
