/*
 * Limits what can be typed into the range boxes and settles a date box's text when it is left.
 */
#include "batchprint/SearchItems.h"

#include <cstdio>

#include "common/DateText.h"

namespace krt::batch {

bool RangeCharAllowed(const SearchItemSpec& item, char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  return item.kind == 'D' && c == U'/';
}

std::string LeaveRangeBox(const SearchItemSpec& item, const std::string& text) {
  if (item.kind != 'D') return text;
  std::string out;
  // A text that is no date empties the box, so no half-typed date remains.
  if (!NormalizeDateTimeText(text, out, 1)) return "";
  return out;
}

std::string TodayText() {
  const CivilDate d = LocalToday();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace krt::batch
