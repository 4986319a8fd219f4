#pragma once
// The search items of the batch print window (the index is the selection's key kind)
// and the typing rules of its two range boxes.

#include <array>
#include <string>

namespace krt::batch {

struct SearchItemSpec {
  const char* name;
  char kind;  // 'N' number, 'D' date
  int maxBytes;
};

inline constexpr std::array<SearchItemSpec, 4> kSearchItems{{
    {"自社送り状№", 'N', 8},
    {"受付日", 'D', 10},
    {"お届け予定日", 'D', 10},
    {"希望日", 'D', 10},
}};

// Whether a typed character may go into a range box of the item: digits, and "/" for
// a date.
bool RangeCharAllowed(const SearchItemSpec& item, char32_t c);
// A range box's text once left: a date item's text as "yyyy/mm/dd" (digits completed
// from today's date), or empty when it is no date; a number item's as it is.
std::string LeaveRangeBox(const SearchItemSpec& item, const std::string& text);
// Today as "yyyy/mm/dd", the boxes' text when a date item is chosen.
std::string TodayText();

}  // namespace krt::batch
