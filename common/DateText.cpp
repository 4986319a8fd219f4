#include "common/DateText.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace krt {

CivilDate LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {

// ---- Characters ---------------------------------------------------------------------

// Full-width ASCII (U+FF01..U+FF5E) and the ideographic space become their half-width
// forms, so that digits typed with the input method still read as digits.
std::string Narrow(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0x80) {
      out += ' ';
      i += 3;
      continue;
    }
    if (b0 == 0xEF && i + 2 < s.size()) {
      auto b1 = static_cast<unsigned char>(s[i + 1]);
      auto b2 = static_cast<unsigned char>(s[i + 2]);
      unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFF01 + 0x21);
        i += 3;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// A text cut into its UTF-8 characters; the shape rules count characters, not bytes.
class Chars {
 public:
  explicit Chars(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      auto b = static_cast<unsigned char>(s[i]);
      std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
      std::size_t j = i + 1;
      while (j < s.size() && j < i + n && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
      chars_.push_back(s.substr(i, j - i));
      i = j;
    }
  }
  std::size_t size() const { return chars_.size(); }
  bool FirstIsDigit() const { return !chars_.empty() && IsDigit(chars_[0]); }
  bool AllDigits() const {
    for (auto c : chars_)
      if (!IsDigit(c)) return false;
    return true;
  }
  // Characters a to b, counted from 1; shorter or empty when the text ends earlier.
  std::string Mid(std::size_t a, std::size_t b) const {
    std::string out;
    for (std::size_t k = a; k <= b && k <= chars_.size(); ++k) out += chars_[k - 1];
    return out;
  }

 private:
  static bool IsDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }
  std::vector<std::string_view> chars_;
};

// ---- Calendar -----------------------------------------------------------------------

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

bool IsValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

int Serial(int y, int m, int d) { return y * 10000 + m * 100 + d; }

struct Era {
  std::string_view name;
  char initial;
  int firstYear;  // Gregorian year of the era's first year
  int start;      // first day, as Serial()
};

// The end of an era is the day before the next one starts.
constexpr std::array<Era, 5> kEras = {{
    {"明治", 'M', 1868, 18680101},
    {"大正", 'T', 1912, 19120730},
    {"昭和", 'S', 1926, 19261225},
    {"平成", 'H', 1989, 19890108},
    {"令和", 'R', 2019, 20190501},
}};

// Two-digit years fall into 1930..2029.
int WindowYear(int yy) { return yy < 30 ? 2000 + yy : 1900 + yy; }

// ---- The date parser ------------------------------------------------------------------

// A parsed value. A time alone lies on the zero date 1899/12/30; a date alone at 00:00:00.
struct DateTime {
  CivilDate date{1899, 12, 30};
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool AtEnd() const { return pos_ == s_.size(); }
  bool Eat(std::string_view token) {
    if (s_.substr(pos_).starts_with(token)) {
      pos_ += token.size();
      return true;
    }
    return false;
  }
  // One of the numeric date separators.
  bool EatSeparator() { return Eat("/") || Eat("-") || Eat(" "); }
  // A number of 1..maxDigits ASCII digits; `count` is the number of digits read.
  bool Number(int maxDigits, int& value, int& count) {
    value = 0;
    count = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      if (++count > maxDigits) return false;
      value = value * 10 + (s_[pos_] - '0');
      ++pos_;
    }
    return count > 0;
  }
  bool Number(int maxDigits, int& value) {
    int count = 0;
    return Number(maxDigits, value, count);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

const Era* EatEra(Cursor& c) {
  for (const Era& era : kEras) {
    const char lower = static_cast<char>(era.initial - 'A' + 'a');
    if (c.Eat(era.name) || c.Eat(std::string_view(&era.initial, 1)) || c.Eat(std::string_view(&lower, 1)))
      return &era;
  }
  return nullptr;
}

// After the year: "/m/d" (any of "/", "-", " " as separators) or "年m月d日".
bool MonthAndDay(Cursor& c, int& month, int& day) {
  if (c.Eat("年")) return c.Number(2, month) && c.Eat("月") && c.Number(2, day) && c.Eat("日") && c.AtEnd();
  return c.EatSeparator() && c.Number(2, month) && c.EatSeparator() && c.Number(2, day) && c.AtEnd();
}

std::optional<CivilDate> ParseDate(std::string_view s, int currentYear) {
  int month = 0, day = 0;
  {
    Cursor c(s);
    if (const Era* era = EatEra(c)) {
      int eraYear = 0;
      if (c.Eat("元")) {
        eraYear = 1;
      } else if (!c.Number(2, eraYear) || eraYear < 1) {
        return std::nullopt;
      }
      if (!MonthAndDay(c, month, day)) return std::nullopt;
      const int year = era->firstYear + eraYear - 1;
      if (!IsValidDate(year, month, day)) return std::nullopt;
      const int serial = Serial(year, month, day);
      const Era* next = era + 1;
      if (serial < era->start || (next != kEras.end() && serial >= next->start)) return std::nullopt;
      return CivilDate{year, month, day};
    }
  }
  Cursor c(s);
  int first = 0, digits = 0;
  if (!c.Number(4, first, digits)) return std::nullopt;
  // Month and day of the current year: "m/d" or "m月d日".
  {
    Cursor md = c;
    int second = 0;
    if (digits <= 2 &&
        ((md.Eat("月") && md.Number(2, second) && md.Eat("日") && md.AtEnd()) ||
         (md.EatSeparator() && md.Number(2, second) && md.AtEnd()))) {
      if (!IsValidDate(currentYear, first, second)) return std::nullopt;
      return CivilDate{currentYear, first, second};
    }
  }
  if (!MonthAndDay(c, month, day)) return std::nullopt;
  const int year = digits <= 2 ? WindowYear(first) : first;
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return CivilDate{year, month, day};
}

// "h:m" or "h:m:s" on the 24-hour clock.
bool ParseTime(std::string_view s, DateTime& v) {
  Cursor c(s);
  int h = 0, m = 0, sec = 0;
  if (!c.Number(2, h) || !c.Eat(":") || !c.Number(2, m)) return false;
  if (c.Eat(":") && !c.Number(2, sec)) return false;
  if (!c.AtEnd() || h > 23 || m > 59 || sec > 59) return false;
  v.hour = h;
  v.minute = m;
  v.second = sec;
  return true;
}

// A date, a time, or a date and a time separated by a space. Digits alone are never
// accepted: they are left to the shape rules.
std::optional<DateTime> Parse(std::string_view text, const CivilDate& today) {
  const std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  DateTime v;
  if (auto d = ParseDate(s, today.year)) {
    v.date = *d;
    return v;
  }
  if (ParseTime(s, v)) return v;
  const std::size_t space = s.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto d = ParseDate(Trim(s.substr(0, space)), today.year);
  if (!d || !ParseTime(s.substr(space + 1), v)) return std::nullopt;
  v.date = *d;
  return v;
}

// ---- Formatting -----------------------------------------------------------------------

std::string Format(const char* pattern, int a, int b, int c = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

std::string FormatDate(const CivilDate& d) { return Format("%04d/%02d/%02d", d.year, d.month, d.day); }
std::string FormatTime(const DateTime& v) { return Format("%02d:%02d:%02d", v.hour, v.minute, v.second); }
std::string FormatYearMonth(const CivilDate& d) { return Format("%04d/%02d", d.year, d.month); }
std::string TwoDigits(int n) { return Format("%02d", n, 0); }
std::string YearText(const CivilDate& d) { return Format("%04d", d.year, 0); }

bool InYearWindow(const CivilDate& d) { return d.year >= 1899 && d.year <= 9999; }

// ---- Shape rules for texts the parser refused -----------------------------------------

enum class DateShape {
  kTyped,     // a whole typed date
  kDatePart,  // the date part before the only space: one or two characters are a day
  kJoinedPart // the date part before two or three spaces: no first-character rules
};

std::string DateFromShape(const Chars& t, const CivilDate& today, DateShape shape) {
  if (shape == DateShape::kTyped || shape == DateShape::kDatePart) {
    if (!t.FirstIsDigit()) return t.Mid(1, 3) + "/" + t.Mid(4, 5) + "/" + t.Mid(6, 7);
  }
  switch (t.size()) {
    case 1:
    case 2:
      if (shape == DateShape::kTyped && !t.AllDigits()) return {};
      return YearText(today) + "/" + TwoDigits(today.month) + "/" + t.Mid(1, 2);
    case 4: return YearText(today) + "/" + t.Mid(1, 2) + "/" + t.Mid(3, 4);
    case 6: return t.Mid(1, 2) + "/" + t.Mid(3, 4) + "/" + t.Mid(5, 6);
    case 8: return t.Mid(1, 4) + "/" + t.Mid(5, 6) + "/" + t.Mid(7, 8);
    default: return {};
  }
}

// hhmmss, hhmm and hh typed as digits; missing parts are zero.
std::string TimeFromShape(const Chars& t) {
  auto part = [&](std::size_t a) {
    std::string p = t.Mid(a, a + 1);
    return p.empty() ? std::string("00") : p;
  };
  return part(1) + ":" + part(3) + ":" + part(5);
}

std::string YearMonthFromShape(std::string_view text, const Chars& t, const CivilDate& today) {
  const std::string s(text);
  if (text.find('/') != std::string_view::npos) return s + "/1";
  if (text.find('-') != std::string_view::npos) return s + "-1";
  if (text.find("月") != std::string_view::npos) return s + "1日";
  if (text.find(' ') != std::string_view::npos) return s + " 1";
  if (!t.FirstIsDigit()) return t.Mid(1, 3) + "/" + t.Mid(4, 5) + "/1";
  switch (t.size()) {
    case 1:
    case 2: return YearText(today) + "/" + s + "/1";
    case 4: return t.Mid(1, 2) + "/" + t.Mid(3, 4) + "/1";
    case 6: return t.Mid(1, 4) + "/" + t.Mid(5, 6) + "/1";
    default: return {};
  }
}

std::vector<std::string_view> SplitAtSpaces(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t sp = s.find(' ', start);
    if (sp == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, sp - start));
    start = sp + 1;
  }
}

// The candidates of the date-and-time mode for a text the parser refused as a whole.
void DateTimeCandidates(std::string_view t, const CivilDate& today, std::string& date, std::string& time) {
  const std::vector<std::string_view> parts = SplitAtSpaces(t);
  const std::size_t k = parts.size() - 1;
  if (k == 0 || k > 3) return;
  std::string datePart;
  for (std::size_t i = 0; i < k; ++i) {
    if (i > 0) datePart += ' ';
    datePart += parts[i];
  }
  const std::string_view d = Trim(datePart);
  if (auto v = Parse(d, today)) {
    date = FormatDate(v->date);
  } else {
    date = DateFromShape(Chars(d), today, k == 1 ? DateShape::kDatePart : DateShape::kJoinedPart);
  }
  const std::string_view tm = Trim(parts[k]);
  if (auto v = Parse(tm, today)) {
    time = FormatTime(*v);
  } else {
    time = TimeFromShape(Chars(tm));
  }
}

}  // namespace

bool NormalizeDateTimeText(std::string_view input, std::string& result, int mode, TodayFunction today) {
  if (mode < kModeDate || mode > kModeYearMonth) return false;
  // `input` may view `result`: take a copy before anything is written.
  const std::string narrowed = Narrow(input);
  const std::string_view t = Trim(narrowed);
  const CivilDate now = today ? today() : LocalToday();
  const Chars chars(t);

  std::string dateCandidate, timeCandidate;
  if (auto v = Parse(t, now)) {
    if (mode == kModeYearMonth) {
      dateCandidate = chars.size() > 5 ? FormatDate(v->date) : std::string(t) + "/1";
    } else {
      dateCandidate = FormatDate(v->date);
      timeCandidate = FormatTime(*v);
    }
  } else {
    switch (mode) {
      case kModeDate: dateCandidate = DateFromShape(chars, now, DateShape::kTyped); break;
      case kModeTime: timeCandidate = TimeFromShape(chars); break;
      case kModeDateTime: DateTimeCandidates(t, now, dateCandidate, timeCandidate); break;
      case kModeYearMonth: dateCandidate = YearMonthFromShape(t, chars, now); break;
    }
  }

  std::string out;
  bool ok = false;
  const auto date = Parse(dateCandidate, now);
  const auto time = Parse(timeCandidate, now);
  switch (mode) {
    case kModeDate:
      ok = date && InYearWindow(date->date);
      if (ok) out = FormatDate(date->date);
      break;
    case kModeTime:
      // A time alone lies on the zero date, inside the year window.
      ok = time.has_value();
      if (ok) out = FormatTime(*time);
      break;
    case kModeDateTime:
      ok = date && time && InYearWindow(date->date);
      if (ok) out = FormatDate(date->date) + " " + FormatTime(*time);
      break;
    case kModeYearMonth:
      ok = date && InYearWindow(date->date);
      if (ok) out = FormatYearMonth(date->date);
      break;
  }
  result = std::move(out);
  return ok;
}

}  // namespace krt
