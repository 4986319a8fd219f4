// The date and time normaliser: typed and stored forms, the shape rules for digits, the
// two-digit year window, eras, calendar checks and the year window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/DateText.h"

namespace krt {
namespace {

// Passed in place of the real clock, so texts completed from today give the same result whenever
// the tests run. With this date "5" becomes 2026/12/05 and "0501" becomes 2026/05/01. December has
// 31 days, so a lone day up to 31 is valid, and 2026 is not a leap year.
CivilDate FixedToday() { return {2026, 12, 18}; }
// February of a common year: a lone "28" can be completed, but "29" would be 2001/02/29 and is
// refused.
CivilDate NonLeapFebruary() { return {2001, 2, 10}; }
// February of a leap year, the counterpart that lets a lone "29" through as 2004/02/29.
CivilDate LeapFebruary() { return {2004, 2, 10}; }

// One input with both outcomes to check: the return value and the text left in the result, which
// is compared for refused inputs too.
struct Case {
  const char* input;
  const char* expected;  // "" with ok false for a refused text
  bool ok;
};

// Runs every case in one mode. The date defaults to FixedToday; pass another function where the
// outcome depends on the length of the current month or on a leap year.
void CheckAll(int mode, const std::vector<Case>& cases, TodayFunction today = FixedToday) {
  for (const Case& c : cases) {
    // All cases fail at the same two lines, so the trace names the mode and the input.
    SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + " input \"" + c.input + "\"");
    // The result starts out non-empty so that a refusal has to clear it. If the normaliser merely
    // left it alone, "previous" would not match the expected "".
    std::string result = "previous";
    EXPECT_EQ(NormalizeDateTimeText(c.input, result, mode, today), c.ok);
    EXPECT_EQ(result, c.expected);
  }
}

// For bare digits the count alone picks the shape: eight are yyyymmdd, six yymmdd, four mmdd, and
// one or two a day. Whatever is missing comes from today, and a time after the date is dropped
// from the result.
TEST(DateText, DateModeTypedAndStoredForms) {
  CheckAll(kModeDate, {
                          {"20010501", "2001/05/01", true},  // stored yyyymmdd
                          {"  20010501  ", "2001/05/01", true},
                          {"010501", "2001/05/01", true},  // yymmdd
                          {"0501", "2026/05/01", true},    // mmdd of this year
                          {"1231", "2026/12/31", true},
                          {"5", "2026/12/05", true},  // day of this month
                          {"18", "2026/12/18", true},
                          {"2001/5/1", "2001/05/01", true},
                          {"2001-05-01", "2001/05/01", true},
                          {"2001年5月1日", "2001/05/01", true},
                          {"2001 5 1", "2001/05/01", true},
                          {"5/1", "2026/05/01", true},  // month/day of this year
                          {"5月1日", "2026/05/01", true},
                          {"2001/05/01 09:30", "2001/05/01", true},
                          {"09:30", "1899/12/30", true},  // a time alone: the zero date
                      });
}

// A time that would be dropped must still be valid: "2001/05/01 25:00" fails although only the
// date is wanted. "2001/5" fails for lack of a day, yet the year-month mode accepts it.
TEST(DateText, DateModeRefusals) {
  CheckAll(kModeDate, {
                          {"", "", false},
                          {"   ", "", false},
                          {"123", "", false},    // three digits fit no shape
                          {"12345", "", false},  // nor five
                          {"200105011", "", false},
                          {"1a", "", false},  // one or two characters must be digits
                          {"32", "", false},  // no 32nd of December
                          {"abc", "", false},
                          {"2001/99/99", "", false},
                          {"2001/5", "", false},
                          {"2001/05/01 25:00", "", false},
                          {"2001年5月1", "", false},
                          {"2001/5-1x", "", false},
                      });
}

// The lower limit is a whole year, not the zero date: 1899/01/01 passes although it lies before
// 1899/12/30. Raising the limit to 1900 would also refuse a time typed alone, since that yields
// the zero date.
TEST(DateText, YearWindowIs1899To9999) {
  CheckAll(kModeDate, {
                          {"1800/01/01", "", false},
                          {"1898/12/31", "", false},
                          {"18991231", "1899/12/31", true},
                          {"1899/01/01", "1899/01/01", true},
                          {"9999/12/31", "9999/12/31", true},
                          {"0000/01/01", "", false},
                      });
  // The window holds in the other modes that return a year as well.
  CheckAll(kModeYearMonth, {{"1800/01", "", false}, {"189901", "1899/01", true}});
  CheckAll(kModeDateTime, {{"1800/01/01 09:30", "", false}, {"09:30", "1899/12/30 09:30:00", true}});
}

// Years 00 to 29 get 2000 added and 30 to 99 get 1900, so "29/1/1" is 2029 and "30/1/1" is 1930.
// The split does not move with today's date, and it is the same for separated, packed and 年月日
// forms.
TEST(DateText, TwoDigitYearsFallInto1930To2029) {
  CheckAll(kModeDate, {
                          {"29/1/1", "2029/01/01", true},
                          {"30/1/1", "1930/01/01", true},
                          {"00/1/1", "2000/01/01", true},
                          {"99/12/31", "1999/12/31", true},
                          {"1/5/1", "2001/05/01", true},
                          {"290501", "2029/05/01", true},
                          {"300501", "1930/05/01", true},
                          {"29年5月1日", "2029/05/01", true},
                      });
}

// The day is checked after the missing parts are filled in, so the same text can pass or fail
// depending on today: "2/29" is refused under 2026 but accepted under 2004.
TEST(DateText, RealCalendarDates) {
  CheckAll(kModeDate, {
                          {"2001/02/29", "", false},
                          {"20010229", "", false},
                          {"20040229", "2004/02/29", true},
                          {"2000/02/29", "2000/02/29", true},  // divisible by 400
                          {"1900/02/29", "", false},           // divisible by 100
                          {"2001/04/31", "", false},
                          {"2001/04/30", "2001/04/30", true},
                          {"2001/13/01", "", false},
                          {"2001/00/10", "", false},
                          {"2001/01/00", "", false},
                          {"0229", "", false},  // this year, 2026, has no 29 February
                          {"2/29", "", false},
                      });
  // The day alone is completed with today's month.
  CheckAll(kModeDate, {{"29", "", false}, {"28", "2001/02/28", true}}, NonLeapFebruary);
  // "29" borrows both year and month from today, "2/29" only the year. Both reach the same leap
  // day.
  CheckAll(kModeDate, {{"29", "2004/02/29", true}, {"2/29", "2004/02/29", true}}, LeapFebruary);
}

// Era years count from 1, so the western year is the era's first year plus the number minus one:
// H13 is 1989 + 13 - 1 = 2001. 元年 stands for year 1, and year 00 is refused. Packed digits are
// accepted after an initial of either case, but not after an era name in kanji.
TEST(DateText, Eras) {
  CheckAll(kModeDate, {
                          {"H13/05/01", "2001/05/01", true},
                          {"H130501", "2001/05/01", true},  // initial, era year, mmdd
                          {"h130501", "2001/05/01", true},
                          {"H13-5-1", "2001/05/01", true},
                          {"平成13年5月1日", "2001/05/01", true},
                          {"H13年5月1日", "2001/05/01", true},
                          {"令和元年5月1日", "2019/05/01", true},
                          {"R010501", "2019/05/01", true},
                          {"R08/12/18", "2026/12/18", true},
                          {"S50/01/15", "1975/01/15", true},
                          {"T05/03/03", "1916/03/03", true},
                          {"M40/06/01", "1907/06/01", true},
                          {"明治45年7月29日", "1912/07/29", true},
                          {"大正元年7月30日", "1912/07/30", true},
                          {"昭和64年1月7日", "1989/01/07", true},
                          {"H13/02/29", "", false},  // 2001 is no leap year
                          {"H12/02/29", "2000/02/29", true},
                          {"H00/01/01", "", false},
                          {"X130501", "", false},
                          {"平成130501", "", false},
                      });
}

// The day on which an era changes belongs to the new era only: 1926/12/25 is S01 and is refused as
// T15. The next era starts the day after the old one ends, so a table edit that moves one limit
// must move its neighbour too. M32 is 1868 + 32 - 1 = 1899, the first Meiji year inside the
// window.
TEST(DateText, EraBoundaries) {
  CheckAll(kModeDate, {
                          {"M45/07/29", "1912/07/29", true},
                          {"M45/07/30", "", false},
                          {"T01/07/29", "", false},
                          {"T01/07/30", "1912/07/30", true},
                          {"T15/12/24", "1926/12/24", true},
                          {"T15/12/25", "", false},
                          {"S01/12/24", "", false},
                          {"S01/12/25", "1926/12/25", true},
                          {"S64/01/07", "1989/01/07", true},
                          {"S64/01/08", "", false},
                          {"H01/01/07", "", false},
                          {"平成元年1月7日", "", false},
                          {"H01/01/08", "1989/01/08", true},
                          {"H31/04/30", "2019/04/30", true},
                          {"H310430", "2019/04/30", true},
                          {"H31/05/01", "", false},
                          {"H32/01/01", "", false},
                          {"R01/04/30", "", false},
                          {"R01/05/01", "2019/05/01", true},
                          {"M32/01/01", "1899/01/01", true},
                          {"M31/12/31", "", false},  // 1898, below the year window
                      });
}

// Unlike the other modes, this one accepts an empty text and gives midnight, as it does for a date
// without a time. Bare digits go by count again: one or two are the hour, four hhmm, six hhmmss.
// Hour 24 and minute or second 60 are refused, not carried over.
TEST(DateText, TimeMode) {
  CheckAll(kModeTime, {
                          {"0930", "09:30:00", true},
                          {"", "00:00:00", true},
                          {"093015", "09:30:15", true},
                          {"09", "09:00:00", true},
                          {"9", "09:00:00", true},
                          {"9:30", "09:30:00", true},
                          {"09:30:15", "09:30:15", true},
                          {"2359", "23:59:00", true},
                          {"2001/05/01 13:45", "13:45:00", true},
                          {"2001/05/01", "00:00:00", true},
                          {"2400", "", false},
                          {"0960", "", false},
                          {"093060", "", false},
                          {"24:00", "", false},
                          {"ab", "", false},
                      });
}

// The last space parts date from time, because the date may contain spaces itself: "2001 5 1 0930"
// is 2001 5 1 at 0930, and "5 1 0930" takes its year from today. A separated date may stand alone
// and gets midnight, but packed digits without a space are refused. Two spaces are accepted after
// eight digits, though not after a packed era date.
TEST(DateText, DateTimeMode) {
  CheckAll(kModeDateTime, {
                              {"2001/05/01 09:30", "2001/05/01 09:30:00", true},
                              {"2001/05/01 09:30:15", "2001/05/01 09:30:15", true},
                              {"2001/05/01", "2001/05/01 00:00:00", true},
                              {"20010501 0930", "2001/05/01 09:30:00", true},
                              {"20010501 9:30", "2001/05/01 09:30:00", true},
                              {"0501 0930", "2026/05/01 09:30:00", true},
                              {"5 0930", "2026/12/05 09:30:00", true},
                              {"H130501 0930", "2001/05/01 09:30:00", true},
                              {"2001 5 1 0930", "2001/05/01 09:30:00", true},  // three spaces
                              {"5 1 0930", "2026/05/01 09:30:00", true},       // two spaces
                              {"20010501  0930", "2001/05/01 09:30:00", true},
                              {"20010501", "", false},  // no space
                              {"", "", false},
                              {"1 2 3 4 5", "", false},  // more than three spaces
                              {"H130501  0930", "", false},
                              {"2001/02/29 09:30", "", false},
                              {"20010501 2500", "", false},
                              {"123 0930", "", false},
                          });
}

// Digit counts mean something else here: six are yyyymm, four yymm, and one or two a month instead
// of a day. "12" is therefore December 2026, and "0105" is May 2001, where the date mode would
// read mmdd. Era limits still apply to the month: H3104 passes, but H3105 falls after Heisei's end
// and must be written R0105.
TEST(DateText, YearMonthMode) {
  CheckAll(kModeYearMonth, {
                               {"200105", "2001/05", true},
                               {"0105", "2001/05", true},   // yymm
                               {"01/05", "2001/05", true},  // read as month/day, then as year/month
                               {"01-05", "2001/05", true},
                               {"2001/5", "2001/05", true},
                               {"2001-05", "2001/05", true},
                               {"2001年5月", "2001/05", true},
                               {"5月", "2026/05", true},
                               {"2001 5", "2001/05", true},
                               {"5", "2026/05", true},
                               {"12", "2026/12", true},
                               {"2001/05/20", "2001/05", true},
                               {"H1305", "2001/05", true},
                               {"R0105", "2019/05", true},
                               {"H3104", "2019/04", true},
                               {"H3105", "", false},
                               {"2001/13", "", false},
                               {"12345", "", false},
                               {"", "", false},
                           });
}

// Digits, letters, slashes, colons and the ideographic space all have to be narrowed before the
// shape is judged. Otherwise the character counts and the trimming at both ends would not work.
TEST(DateText, FullWidthFormsAreReadAsHalfWidth) {
  CheckAll(kModeDate, {
                          {"２００１／０５／０１", "2001/05/01", true},
                          {"２００１０５０１", "2001/05/01", true},
                          {"Ｈ１３０５０１", "2001/05/01", true},
                          {"　２００１年５月１日　", "2001/05/01", true},
                          {"５", "2026/12/05", true},
                      });
  CheckAll(kModeTime, {{"　０９３０　", "09:30:00", true}, {"９：３０", "09:30:00", true}});
  // The ideographic space in the middle serves as the separator between date and time.
  CheckAll(kModeDateTime, {{"２００１／０５／０１　０９：３０", "2001/05/01 09:30:00", true}});
}

// The text itself is a valid date, so only the mode can cause the refusal. A caller must tell the
// two failures apart: an unknown mode leaves the result as it was, while a refused text empties
// it.
TEST(DateText, InvalidModeLeavesResult) {
  for (int mode : {0, 5, -1}) {
    std::string result = "kept";
    EXPECT_FALSE(NormalizeDateTimeText("20010501", result, mode, FixedToday)) << mode;
    EXPECT_EQ(result, "kept") << mode;
  }
}

// Input and result may be the same string, so the normaliser must be done reading the input before
// it clears or writes the result. Clearing first would turn each of these texts into an empty one.
TEST(DateText, InputMayBeTheResultVariable) {
  std::string text = " 20010501 ";
  EXPECT_TRUE(NormalizeDateTimeText(text, text, kModeDate, FixedToday));
  EXPECT_EQ(text, "2001/05/01");
  text = "20010501 0930";
  EXPECT_TRUE(NormalizeDateTimeText(text, text, kModeDateTime, FixedToday));
  EXPECT_EQ(text, "2001/05/01 09:30:00");
  text = "2001/99/99";
  // With a shared variable a refusal also wipes out what was typed. A caller that wants to show
  // the bad text again has to keep a copy.
  EXPECT_FALSE(NormalizeDateTimeText(text, text, kModeDate, FixedToday));
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace krt
