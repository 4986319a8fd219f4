#include "common/Text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/Cp932.h"
#include "common/Utf8.h"

namespace krt {

std::string TrimLeftSpaces(std::string_view t) {
  std::size_t b = 0;
  while (b < t.size() && t[b] == ' ') ++b;
  return std::string(t.substr(b));
}

std::string TrimRightSpaces(std::string_view t) {
  std::size_t e = t.size();
  while (e > 0 && t[e - 1] == ' ') --e;
  return std::string(t.substr(0, e));
}

std::string_view TrimmedSpaces(std::string_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && t[b] == ' ') ++b;
  while (e > b && t[e - 1] == ' ') --e;
  return t.substr(b, e - b);
}

std::string TrimSpaces(std::string_view t) { return std::string(TrimmedSpaces(t)); }

std::string FieldText(std::string_view text, int mode) {
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  switch (mode) {
    case kTrimNone: return std::string(text);
    case kTrimBoth: return TrimSpaces(text);
    case kTrimLeft: return TrimLeftSpaces(text);
    case kTrimRight: return TrimRightSpaces(text);
    default: return {};
  }
}

namespace {
// The text without its trailing spaces; a padded field is looked at eight bytes at a time.
std::string_view TrimmedRight(std::string_view t) {
  std::size_t e = t.size();
  while (e >= 8 && std::memcmp(t.data() + e - 8, "        ", 8) == 0) e -= 8;
  while (e > 0 && t[e - 1] == ' ') --e;
  return t.substr(0, e);
}
}  // namespace

std::string StoredTextBytes(std::string_view raw) {
  // The decoder reads a NUL only from a NUL byte (no pair ends in one), so the text ends
  // at the first NUL byte; and it reads a space only from a space byte, whose CP932 form
  // is that byte, while no other character's form ends in one and no pair ends in one:
  // the spaces at the end can go before the bytes are recoded, and those the recoding
  // leaves at the end (before a lead byte it drops) after.
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  raw = TrimmedRight(raw);
  // Plain ASCII (a number, a phone, an e-mail address) is its own CP932 form.
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(raw);
  std::string out = RecodeCp932(raw);
  out.resize(TrimmedRight(out).size());
  return out;
}

int LenAnsi(std::string_view text) { return static_cast<int>(ToCp932(text).size()); }

std::string LeftAnsi(std::string_view text, int n) {
  if (n <= 0) return {};
  std::string bytes = ToCp932(text);
  return FromCp932(std::string_view(bytes).substr(0, Cp932CutLength(bytes, static_cast<std::size_t>(n))));
}

std::string RightAnsi(std::string_view text, int n) {
  if (n <= 0) return {};
  std::string bytes = ToCp932(text);
  return FromCp932(std::string_view(bytes).substr(Cp932TailStart(bytes, static_cast<std::size_t>(n))));
}

namespace {
constexpr std::array<std::string_view, 44> kPrefectures3 = {
    "愛知県", "青森県", "秋田県", "石川県", "茨城県", "岩手県", "愛媛県", "大分県", "大阪府",
    "岡山県", "沖縄県", "香川県", "岐阜県", "京都府", "熊本県", "群馬県", "高知県", "埼玉県",
    "佐賀県", "滋賀県", "静岡県", "島根県", "千葉県", "東京都", "徳島県", "栃木県", "鳥取県",
    "富山県", "長崎県", "長野県", "奈良県", "新潟県", "兵庫県", "広島県", "福井県", "福岡県",
    "福島県", "北海道", "三重県", "宮城県", "宮崎県", "山形県", "山口県", "山梨県"};
constexpr std::array<std::string_view, 3> kPrefectures4 = {"鹿児島県", "神奈川県", "和歌山県"};
}  // namespace

bool StartsWithPrefecture(std::string_view text) {
  for (auto p : kPrefectures3)
    if (text.substr(0, p.size()) == p) return true;
  for (auto p : kPrefectures4)
    if (text.substr(0, p.size()) == p) return true;
  return false;
}

std::string PickAddressCandidate(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates)
    if (StartsWithPrefecture(c)) return c;
  return {};
}

namespace {
// The end of the county, else city, else ward mark that splits the text; npos for none.
std::size_t CityMarkEnd(std::string_view text) {
  for (std::string_view mark : {"郡", "市", "区"}) {
    std::size_t p = text.rfind(mark);
    if (p != std::string_view::npos) return p + mark.size();
  }
  return std::string_view::npos;
}

bool SplitAt(std::string_view address, std::size_t p, std::string& head, std::string& rest) {
  if (p == std::string_view::npos) {
    head = std::string(address);
    return true;
  }
  head = std::string(address.substr(0, p));
  rest = std::string(address.substr(p));
  return true;
}
}  // namespace

bool SplitCity(std::string_view address, std::string& head, std::string& rest) {
  return SplitAt(address, CityMarkEnd(address), head, rest);
}

bool SplitCity(std::string_view address, std::string_view cityHead, std::string& head, std::string& rest) {
  if (cityHead.empty() || address.substr(0, cityHead.size()) != cityHead) return SplitCity(address, head, rest);
  // A known city marks a county only when it is a town or village of one (虻田郡倶知安町);
  // a city whose own name holds 郡 (郡山市, 蒲郡市) is split by its other marks.
  std::size_t p = std::string_view::npos;
  if (cityHead.ends_with("町") || cityHead.ends_with("村")) {
    constexpr std::string_view kCounty = "郡";
    if (std::size_t c = cityHead.rfind(kCounty); c != std::string_view::npos) p = c + kCounty.size();
  }
  if (p == std::string_view::npos) {
    for (std::string_view mark : {"市", "区"}) {
      if (std::size_t m = cityHead.rfind(mark); m != std::string_view::npos) {
        p = m + mark.size();
        break;
      }
    }
  }
  return SplitAt(address, p, head, rest);
}

std::vector<std::string> SplitUtf8Chars(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t len = std::min(Utf8SequenceLength(b), text.size() - i);
    out.emplace_back(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace krt

#include <charconv>
#include <cmath>
#include <limits>

namespace krt {

std::optional<double> ParseNumeric(std::string_view text) {
  std::string t = TrimSpaces(text);
  if (t.empty()) return std::nullopt;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  const std::size_t body = i;
  bool digits = false, point = false;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digits = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  // An exponent ("1e3", "2.5E-2"): a sign and at least one digit.
  if (i < t.size()) {
    std::size_t e = i + 1;
    if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
    if (e == t.size()) return std::nullopt;
    for (std::size_t k = e; k < t.size(); ++k)
      if (t[k] < '0' || t[k] > '9') return std::nullopt;
  }
  // from_chars reads the point whatever locale the program runs in (strtod would follow
  // LC_NUMERIC, which Qt sets from the environment).
  double v = 0;
  const char* first = t.data() + body;
  const char* last = t.data() + t.size();
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the nearest end, as the conversion would.
    const bool tiny = [&] {
      std::size_t at = t.find_first_of("eE");
      return at != std::string::npos && t.find('-', at) != std::string::npos;
    }();
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != last) {
    return std::nullopt;
  }
  return t[0] == '-' ? -v : v;
}

long long RoundHalfEven(double v) {
  // A number beyond the range (a settings file may hold any digits) takes the nearest end.
  constexpr double kTop = 9223372036854775807.0;  // 2^63, the first double past the range
  if (std::isnan(v)) return 0;
  if (v >= kTop) return std::numeric_limits<long long>::max();
  if (v < -kTop) return std::numeric_limits<long long>::min();
  return static_cast<long long>(std::nearbyint(v));
}

}  // namespace krt
