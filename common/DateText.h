#pragma once
// The one normaliser of typed or stored dates and times: "yyyy/mm/dd", "hh:nn:ss",
// "yyyy/mm/dd hh:nn:ss" and "yyyy/mm", from the forms operators type and the
// eight-digit yyyymmdd of the record files.

#include <string>
#include <string_view>

namespace krt {

// A day of the Gregorian calendar.
struct CivilDate {
  int year;
  int month;
  int day;
};

// Modes of NormalizeDateTimeText.
enum DateTimeMode : int { kModeDate = 1, kModeTime = 2, kModeDateTime = 3, kModeYearMonth = 4 };

// Clock for "today"; tests pass a fixed one.
using TodayFunction = CivilDate (*)();

// The local date of the PC.
CivilDate LocalToday();

// Normalises `input` by `mode`. Short digit forms are completed from today (read once per
// call). Accepted texts include y/m/d with a four- or two-digit year (two digits: 30..99 are
// 19xx, 00..29 are 20xx), "-" or single spaces as separators, 年月日, the eras Meiji to
// Reiwa by initial (M T S H R, either case: "H13/05/01", "H130501") or by name
// ("平成13年5月1日", "令和元年5月1日"; a date must lie inside its era), h:m[:s], a date and
// a time separated by a space, and month/day of the current year. Full-width ASCII
// characters and the full-width space are read as their half-width forms.
//
// Returns true with the normalised text in `result`. A text that gives no valid date or
// time, or a date outside the years 1899..9999, gives the empty text and false; an invalid
// mode leaves `result` as it was and gives false. `input` may view `result` itself.
bool NormalizeDateTimeText(std::string_view input, std::string& result, int mode,
                           TodayFunction today = LocalToday);

}  // namespace krt
