#pragma once
// One field of a line of delimited text, as the import of comma-separated ledger files
// reads every column.

#include <cstdint>
#include <string>

namespace krt {

// Field `fieldNo` (1 = the first) of the line, read as spreadsheet programs write such
// lines. A field that begins with the quote is quoted: delimiters inside it belong to
// it, a doubled quote stands for one quote, and it ends at the quote that is not
// doubled; text between that quote and the next delimiter is kept as it stands. A
// quoted field without its closing quote runs to the end of the line. With stripQuotes
// a quoted field comes without its quotes and with its doubled quotes made single;
// without, it comes exactly as the line holds it. A quote inside an unquoted field is
// an ordinary character, and an empty quote turns quoting off. The empty text when the
// field does not exist, the line or the delimiter is empty, or fieldNo is below 1.
std::string GetDelimitedField(const std::string& line, const std::string& delimiter, const std::string& quote,
                              bool stripQuotes, int32_t fieldNo);

}  // namespace krt
