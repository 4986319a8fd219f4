#pragma once
// One field of a line of delimited text, as the import of comma-separated ledger files
// reads every column.

#include <cstdint>
#include <string>

namespace krt {

// Field `fieldNo` (1 = the first) of the line. A field that begins with the quote is
// quoted: it ends where the quote is directly followed by the delimiter (so delimiters
// inside it belong to it, and doubled quotes are kept as they are), or at the end of
// the line; with stripQuotes its quotes are removed from both ends. An empty quote turns
// quoting off. The empty text when the field does not exist, the line or the delimiter
// is empty, or fieldNo is below 1.
std::string GetDelimitedField(const std::string& line, const std::string& delimiter, const std::string& quote,
                              bool stripQuotes, int32_t fieldNo);

}  // namespace krt
