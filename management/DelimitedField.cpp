#include "management/DelimitedField.h"

namespace krt {

std::string GetDelimitedField(const std::string& line, const std::string& delim, const std::string& quote,
                              bool stripQuotes, int32_t fieldNo) {
  if (line.empty() || delim.empty() || fieldNo < 1) return {};
  const std::size_t q = quote.size();
  std::size_t start = 0;
  for (int32_t field = 1;; ++field) {
    const bool quoted = q > 0 && line.compare(start, q, quote) == 0;
    std::size_t end = std::string::npos;
    if (quoted) {
      // The first field is searched from its second character, every later one from
      // its opening quote, so a later field of a lone quote ends at once.
      std::size_t from = field == 1 ? start + 1 : start;
      for (std::size_t p = line.find(quote, from); p != std::string::npos; p = line.find(quote, p + 1)) {
        if (line.compare(p + q, delim.size(), delim) == 0) {
          end = p + q;
          break;
        }
      }
    } else {
      end = line.find(delim, start);
    }
    const std::size_t stop = end == std::string::npos ? line.size() : end;
    if (field == fieldNo) {
      std::string text = line.substr(start, stop - start);
      if (quoted && stripQuotes) return text.size() < 2 * q ? std::string() : text.substr(q, text.size() - 2 * q);
      return text;
    }
    if (end == std::string::npos) return {};
    start = end + delim.size();
  }
}

}  // namespace krt
