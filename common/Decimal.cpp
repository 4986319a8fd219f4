/*
 * Converts between decimal text and scaled 64-bit integers, working in 128 bits so that rounding
 * and sign are settled before the result is narrowed. Parsing gathers the significant digits,
 * folds point position, exponent and scale into a single power-of-ten shift, then either appends
 * zeros or cuts digits off and rounds. Formatting splits the magnitude by the same scale and trims
 * the fraction. The division helper applies the same tie rule to a quotient and is not used by the
 * other two.
 */
#include "common/Decimal.h"

#include <cctype>
#include <cstdlib>

namespace krt {

int64_t DivideHalfEven(__int128 numerator, int64_t denominator) {
  __int128 q = numerator / denominator;
  __int128 r = numerator % denominator;
  __int128 twice = r < 0 ? -2 * r : 2 * r;
  // The sign comes from the numerator because q may already be 0: -3/4 gives q 0, r -3, twice 6,
  // so the result is -1. A tie moves only an odd q: -7/2 goes from -3 to -4, while 5/2 stays 2.
  if (twice > denominator || (twice == denominator && (q % 2) != 0)) q += numerator < 0 ? -1 : 1;
  return static_cast<int64_t>(q);
}

std::optional<int64_t> ParseScaled(std::string_view text, int decimals, ScaleRounding rounding) {
  std::size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // every digit of the mantissa, leading zeros dropped
  int pointShift = 0;  // digits after the decimal point
  bool anyDigit = false, point = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (point) ++pointShift;
      if (!(digits.empty() && c == '0')) digits += c;
      else if (point) {
        // a leading zero after the point still counts as a place
      }
      if (digits.size() > 40) return std::nullopt;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  int exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    if (i >= n) return std::nullopt;
    for (; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      exponent = exponent * 10 + (text[i] - '0');
      // Bounds the exponent before it can overflow the int; this refuses even a zero mantissa such
      // as "0e500".
      if (exponent > 400) return std::nullopt;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;
  // value = digits * 10^(exponent - pointShift); wanted: value * 10^decimals.
  int shift = exponent - pointShift + decimals;
  __int128 m = 0;
  // Zero leaves before the width test below, so "0e50" is 0 and not a failure.
  if (digits.empty()) return 0;
  if (shift >= 0) {
    // 38 digits is the most that fit a signed 128-bit value whatever the digits are.
    if (static_cast<int>(digits.size()) + shift > 38) return std::nullopt;
    for (char c : digits) m = m * 10 + (c - '0');
    for (int k = 0; k < shift; ++k) m *= 10;
  } else {
    int drop = -shift;
    int keep = static_cast<int>(digits.size()) - drop;
    __int128 kept = 0;
    for (int k = 0; k < keep; ++k) kept = kept * 10 + (digits[static_cast<std::size_t>(k)] - '0');
    // The dropped digits decide the rounding: above, below or exactly half.
    int cmp = 0;  // dropped part compared with one half
    // With four decimals "0.000004" has drop 2 and keep -1: under a tenth of a unit, so it can
    // never round up.
    if (keep < 0) {
      cmp = -1;  // more than one place below the last kept digit
      kept = 0;
    } else if (drop > 0) {
      const char first = digits[static_cast<std::size_t>(keep)];
      if (first > '5') cmp = 1;
      else if (first < '5') cmp = -1;
      else {
        cmp = 0;
        for (std::size_t k = static_cast<std::size_t>(keep) + 1; k < digits.size(); ++k)
          if (digits[k] != '0') { cmp = 1; break; }
      }
      bool anyDropped = false;
      for (std::size_t k = static_cast<std::size_t>(keep); k < digits.size(); ++k)
        if (digits[k] != '0') anyDropped = true;
      if (!anyDropped) cmp = -2;
    }
    // Works on the magnitude, as the sign is applied afterwards. With four decimals "0.00015"
    // keeps 1, an odd tie, and becomes 2; "0.00025" stays 2.
    if (rounding == ScaleRounding::kHalfEven && (cmp == 1 || (cmp == 0 && kept % 2 != 0))) kept += 1;
    m = kept;
  }
  if (negative) m = -m;
  // Tested after the sign, since the lowest 64-bit value has a magnitude one above the highest.
  if (!FitsInt64(m)) return std::nullopt;
  return static_cast<int64_t>(m);
}

std::string FormatScaled(int64_t value, int decimals) {
  bool negative = value < 0;
  // Widened before negating, because the lowest 64-bit value has no positive counterpart in 64
  // bits.
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-static_cast<__int128>(value))
                                         : static_cast<unsigned __int128>(value);
  unsigned __int128 scale = 1;
  for (int k = 0; k < decimals; ++k) scale *= 10;
  unsigned __int128 whole = magnitude / scale, fraction = magnitude % scale;
  std::string w;
  do {
    w.insert(w.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole != 0);
  std::string f;
  // Runs once per decimal place, not until the fraction is 0, to keep its leading zeros: 5 with
  // four decimals gives "0005", hence "0.0005".
  for (int k = 0; k < decimals; ++k) {
    f.insert(f.begin(), static_cast<char>('0' + static_cast<int>(fraction % 10)));
    fraction /= 10;
  }
  while (!f.empty() && f.back() == '0') f.pop_back();
  std::string out = negative && (w != "0" || !f.empty()) ? "-" : "";
  out += w;
  if (!f.empty()) out += "." + f;
  return out;
}

}  // namespace krt
