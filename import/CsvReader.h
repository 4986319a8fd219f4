#pragma once
// A comma-separated file as spreadsheet programs write it, taken in whole: the bytes are
// checked to be CP932 text from the first to the last before any line is handed on, so a
// file that cannot be read says where and changes nothing.
//
// Lines end at CR LF, LF or CR; the last line needs no line end. A field is quoted when
// its first byte is '"': a doubled quote inside stands for one quote, and commas and
// line breaks inside belong to the field (a line break becomes one half-width space, as
// the ledgers' fields hold one line each). Bytes after a closing quote up to the next
// comma are kept. A quote that does not begin its field is an ordinary character.
// Fields hold CP932 bytes exactly as the file has them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

// The fields of every line of a file, in one buffer.
class CsvTable {
 public:
  int32_t Rows() const { return static_cast<int32_t>(rows_.size()); }
  // The line of the file on which row r (from 0) begins, from 1.
  int32_t LineOf(int32_t r) const { return rows_[static_cast<std::size_t>(r)].line; }
  int FieldCount(int32_t r) const { return static_cast<int>(rows_[static_cast<std::size_t>(r)].count); }
  // Field n (from 1) of row r; the empty text beyond the last field.
  std::string_view Field(int32_t r, int n) const;
  // True when the line holds nothing at all (no byte, not even a comma).
  bool EmptyLine(int32_t r) const { return rows_[static_cast<std::size_t>(r)].count == 0; }

  // Building, for the reader.
  void BeginRow(int32_t line);
  void AddField(std::string_view bytes);
  void EndRow(bool empty);

 private:
  struct Row {
    int32_t line;
    uint32_t first;  // index of its first field end
    uint32_t count;
  };
  std::string bytes_;
  std::vector<uint32_t> ends_;  // end of each field in bytes_; a field begins where the one before ended
  std::vector<Row> rows_;
};

enum class CsvError {
  kNone,
  kNotText,       // a byte that is not CP932 text (line, column say where)
  kUtf8,          // the file is UTF-8, not CP932
  kOpenQuote,     // a quoted field is not closed before the end of the file
  kCannotOpen,    // the file cannot be opened or read
};

struct CsvProblem {
  CsvError error = CsvError::kNone;
  int32_t line = 0;    // from 1
  int32_t column = 0;  // characters from the start of the line, from 1
};

// Reads the bytes of a whole file into `table`; false with the problem when they are not
// a CP932 comma-separated text.
bool ParseCsv(std::string_view bytes, CsvTable& table, CsvProblem& problem);
// Reads the file at `path` whole, then as ParseCsv.
bool ReadCsvFile(const std::string& path, CsvTable& table, CsvProblem& problem);

// What the operator is told about a problem: "ファイルの12行目 5文字目 ...".
std::string CsvProblemText(const CsvProblem& problem);

}  // namespace krt
