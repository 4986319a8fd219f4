#pragma once
// A comma-separated file as spreadsheet programs write it, taken in whole: the bytes are
// checked to be CP932 text from the first to the last before any line is handed on, so a
// file that cannot be read says where and changes nothing.
//
// Lines end at CR LF, LF or CR; the last line needs no line end, and a DOS end-of-file
// byte (0x1A) at the very end is no line. A field is quoted when its first byte is '"':
// a doubled quote inside stands for one quote, and commas and line breaks inside belong
// to the field (a line break becomes one half-width space, as the ledgers' fields hold
// one line each). Bytes after a closing quote up to the next comma are kept. A quoted
// field that runs over a line end is taken only where it closes as a spreadsheet writes
// it (its closing quote followed by a comma, a line end or the file's end); otherwise,
// and where the quote never closes, the line of the opening quote is a broken row of its
// own and reading goes on at the next line, so a stray quote swallows no line. A quote
// that does not begin its field is an ordinary character. Fields hold CP932 bytes
// exactly as the file has them.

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
  // True when the line holds a quoted field that is not closed as a spreadsheet closes
  // it: the line is refused (kBrokenQuoteText), its fields are not to be used.
  bool Broken(int32_t r) const { return rows_[static_cast<std::size_t>(r)].broken; }

  // Building, for the reader.
  void BeginRow(int32_t line);
  void AddField(std::string_view bytes);
  void EndRow(bool empty, bool broken = false);

 private:
  struct Row {
    int32_t line;
    uint32_t first;  // index of its first field end
    uint32_t count;
    bool broken;
  };
  std::string bytes_;
  std::vector<uint32_t> ends_;  // end of each field in bytes_; a field begins where the one before ended
  std::vector<Row> rows_;
};

enum class CsvError {
  kNone,
  kNotText,       // a byte that is not CP932 text (line, column say where)
  kUtf8,          // the file is UTF-8, not CP932
  kCannotOpen,    // the file cannot be opened or read
  kNotRegularFile,  // a link, a pipe, a device or a folder in the file's place (refusal says so)
};

struct CsvProblem {
  CsvError error = CsvError::kNone;
  int32_t line = 0;    // from 1
  int32_t column = 0;  // characters from the start of the line, from 1
  std::string refusal;  // kNotRegularFile: the message that names the file and what it is
};

// Why a broken row is refused.
inline constexpr const char* kBrokenQuoteText = "\"で囲まれた項目が正しく閉じられていません。";

// Reads the bytes of a whole file into `table`; false with the problem when they are not
// a CP932 comma-separated text. Bytes that are valid CP932 text are read as CP932 even
// where they also form UTF-8; a file is refused as UTF-8 when it begins with the UTF-8
// byte-order mark, or is UTF-8 with kana or kanji and no CP932 text.
bool ParseCsv(std::string_view bytes, CsvTable& table, CsvProblem& problem);
// Reads the file at `path` whole, then as ParseCsv. The name is opened by the data
// files' rule (FileEnv.h): a link, a pipe or a device there is refused, never waited on.
bool ReadCsvFile(const std::string& path, CsvTable& table, CsvProblem& problem);

// What the operator is told about a problem: "ファイルの12行目 5文字目 ...".
std::string CsvProblemText(const CsvProblem& problem);

}  // namespace krt
