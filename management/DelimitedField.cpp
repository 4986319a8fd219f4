/*
 * Scans the line once from the left, finding where each field ends until the wanted one is
 * reached; earlier fields are parsed too, since a delimiter inside quotes must not count.
 */
#include "management/DelimitedField.h"

namespace krt {

std::string GetDelimitedField(const std::string& line, const std::string& delim, const std::string& quote,
                              bool stripQuotes, int32_t fieldNo) {
  if (line.empty() || delim.empty() || fieldNo < 1) return {};
  const std::size_t q = quote.size();
  auto at = [&](std::size_t p, const std::string& what) { return line.compare(p, what.size(), what) == 0; };
  std::size_t start = 0;
  for (int32_t field = 1;; ++field) {
    const bool quoted = q > 0 && at(start, quote);
    std::string text;  // the field's value when it is quoted and stripped
    std::size_t p = start;
    if (quoted) {
      p += q;
      bool open = true;
      while (p < line.size()) {
        if (open && at(p, quote)) {
          // With a double quote and a comma, "a""b",c builds a"b and stops at the comma.
          if (at(p + q, quote)) {  // a doubled quote: one quote of the text
            text += quote;
            p += 2 * q;
          } else {
            open = false;
            p += q;
          }
        } else if (!open && at(p, delim)) {
          break;
        } else {
          text += line[p++];
        }
      }
    } else {
      p = line.find(delim, start);
      if (p == std::string::npos) p = line.size();
    }
    if (field == fieldNo) {
      if (quoted && stripQuotes) return text;
      return line.substr(start, p - start);
    }
    if (p >= line.size()) return {};
    // A trailing delimiter leaves start at the line's end, a position compare still accepts, so
    // the last field is read as empty.
    start = p + delim.size();
  }
}

}  // namespace krt
