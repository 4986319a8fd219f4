#include "import/CsvReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/Cp932.h"
#include "common/FileEnv.h"

namespace krt {
namespace {

constexpr char kQuote = '"';
constexpr char kDosEnd = '\x1A';

bool HasUtf8Mark(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB &&
         static_cast<unsigned char>(b[2]) == 0xBF;
}

// True when the bytes are UTF-8 with at least one character of three or four bytes (every
// kana and kanji is one).
bool LooksLikeUtf8(std::string_view b) {
  bool wide = false;
  for (std::size_t i = 0; i < b.size();) {
    const auto c = static_cast<unsigned char>(b[i]);
    std::size_t len = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    else return false;
    if (i + len > b.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
    wide = wide || len >= 3;
    i += len;
  }
  return wide;
}

// Line and column (in characters) of a byte offset.
void Locate(std::string_view b, std::size_t at, CsvProblem& p) {
  int32_t line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (b[i] == '\n' || (b[i] == '\r' && (i + 1 >= b.size() || b[i + 1] != '\n'))) {
      ++line;
      start = i + 1;
    }
  }
  int32_t column = 1;
  for (std::size_t i = start; i < at; ++column) i += IsCp932LeadByte(static_cast<unsigned char>(b[i])) ? 2 : 1;
  p.line = line;
  p.column = column;
}

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string_view CsvTable::Field(int32_t r, int n) const {
  const Row& row = rows_[static_cast<std::size_t>(r)];
  if (n < 1 || static_cast<uint32_t>(n) > row.count) return {};
  const std::size_t k = row.first + static_cast<std::size_t>(n) - 1;
  const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
  return std::string_view(bytes_).substr(begin, ends_[k] - begin);
}

void CsvTable::BeginRow(int32_t line) { rows_.push_back({line, static_cast<uint32_t>(ends_.size()), 0, false}); }

void CsvTable::AddField(std::string_view bytes) {
  bytes_.append(bytes);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  ++rows_.back().count;
}

void CsvTable::EndRow(bool empty, bool broken) {
  if (empty) rows_.back().count = 0;
  rows_.back().broken = broken;
}

bool ParseCsv(std::string_view b, CsvTable& table, CsvProblem& problem) {
  table = CsvTable();
  problem = {};
  // The end-of-file byte older DOS programs put after the last line is no line.
  if (!b.empty() && b.back() == kDosEnd) b.remove_suffix(1);
  // Refused as UTF-8 only where it cannot be CP932: bytes of CP932 text may happen to
  // form UTF-8 as well ("E8 8A B1" is two CP932 characters and one UTF-8 one).
  if (HasUtf8Mark(b) || (LooksLikeUtf8(b) && FirstNonCp932Text(b) != std::string_view::npos)) {
    problem.error = CsvError::kUtf8;
    return false;
  }
  if (std::size_t bad = FirstNonCp932Text(b); bad != std::string_view::npos) {
    problem.error = CsvError::kNotText;
    Locate(b, bad, problem);
    return false;
  }
  const std::size_t n = b.size();
  std::size_t i = 0;
  int32_t line = 1;
  std::string field;
  while (i < n) {
    table.BeginRow(line);
    if (LineEnd(b[i])) {
      table.EndRow(true);
      if (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') ++i;
      ++i;
      ++line;
      continue;
    }
    bool broken = false;
    for (;;) {
      field.clear();
      if (i < n && b[i] == kQuote) {
        const std::size_t opened = i;
        const int32_t openedLine = line;
        bool spans = false;
        ++i;
        for (;;) {
          if (i >= n) {
            broken = true;
            break;
          }
          const char c = b[i];
          if (c == kQuote) {
            if (i + 1 < n && b[i + 1] == kQuote) {
              field.push_back(kQuote);
              i += 2;
              continue;
            }
            ++i;
            // A field over several lines is taken only as a spreadsheet closes it: a
            // stray quote would otherwise take the lines after it into one field.
            broken = spans && i < n && b[i] != ',' && !LineEnd(b[i]);
            break;
          }
          if (LineEnd(c)) {
            spans = true;
            field.push_back(' ');
            if (c == '\r' && i + 1 < n && b[i + 1] == '\n') ++i;
            ++i;
            ++line;
            continue;
          }
          field.push_back(c);
          ++i;
        }
        if (broken) {
          // The line of the quote is refused on its own; reading goes on at the line
          // after it.
          line = openedLine;
          i = opened;
          while (i < n && !LineEnd(b[i])) ++i;
          break;
        }
      }
      const std::size_t from = i;
      while (i < n && b[i] != ',' && !LineEnd(b[i])) ++i;
      field.append(b.substr(from, i - from));
      table.AddField(field);
      if (i < n && b[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    table.EndRow(false, broken);
    if (i < n) {
      if (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') ++i;
      ++i;
    }
    ++line;
  }
  return true;
}

bool ReadCsvFile(const std::string& path, CsvTable& table, CsvProblem& problem) {
  problem = {};
  std::string bytes;
  // The file rule of the data files: a link is not followed, and a pipe or a device in
  // the file's place is refused without waiting on it. The refusal is told with the
  // run's closing message, not on its own before it.
  std::string refusal;
  RefusalListener before =
      SetRefusalListener([&refusal](const std::string&, const std::string& text) { refusal = text; });
  int error = kErrNone;
  const int fd = OpenRegularFile(path, O_RDONLY, false, error);
  SetRefusalListener(std::move(before));
  if (fd < 0) {
    problem.error = CsvError::kCannotOpen;
    if (error == kErrNotRegularFile) {
      problem.error = CsvError::kNotRegularFile;
      problem.refusal = refusal.empty() ? RefusedFileText(path, "通常のファイルでない名前") : refusal;
    }
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      bytes.append(buf, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (!ok) {
    problem.error = CsvError::kCannotOpen;
    return false;
  }
  return ParseCsv(bytes, table, problem);
}

std::string CsvProblemText(const CsvProblem& p) {
  switch (p.error) {
    case CsvError::kNone: return {};
    case CsvError::kNotText:
      return "ファイルの" + std::to_string(p.line) + "行目 " + std::to_string(p.column) +
             "文字目にShift-JISの文字でないデータがあります。";
    case CsvError::kUtf8:
      return "ファイルがUTF-8で保存されています。\r\nShift-JIS(CSV)で保存したファイルを指定して下さい。";
    case CsvError::kNotRegularFile: return p.refusal;
    case CsvError::kCannotOpen: return "ファイルを読み込めませんでした。";
  }
  return {};
}

}  // namespace krt
