#include "export/SheetWriter.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/Utf8.h"

namespace krt {
namespace {

std::vector<char32_t> CodePoints(const std::string& t) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < t.size();) {
    const Utf8Char u = DecodeUtf8At(t, i);
    out.push_back(u.c);
    i += u.len;
  }
  return out;
}

std::size_t Chars(const std::string& t) { return CodePoints(t).size(); }

std::string FirstCharsOf(const std::string& t, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < t.size() && seen < n; ++seen) i += DecodeUtf8At(t, i).len;
  return t.substr(0, i);
}

// Width in the sheet's character units: a wide character takes two.
int DisplayWidth(const std::string& t) {
  int w = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++w, ++i;
      continue;
    }
    const Utf8Char u = DecodeUtf8At(t, i);
    w += (u.c < 0x1100 || (u.c >= 0xFF61 && u.c <= 0xFF9F)) ? 1 : 2;
    i += u.len;
  }
  return w;
}

std::string NumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string Reason(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "ディスクの空き容量が足りません。";
    case EACCES:
    case EPERM: return "書き込みが許可されていません。";
    case EROFS: return "読み取り専用の場所です。";
    case ENOENT:
    case ENOTDIR: return "保存先のフォルダがありません。";
    default: return "書き込みエラー(" + std::to_string(err) + ")";
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ExportSheetName(const std::string& prefix, const std::string& stamp) {
  std::string clean;
  for (char c : prefix)
    if (std::strchr("[]:*?/\\", c) == nullptr || c == '\0') clean.push_back(c);
  while (!clean.empty() && clean.front() == '\'') clean.erase(clean.begin());
  const std::size_t room = LXW_SHEETNAME_MAX > Chars(stamp) ? LXW_SHEETNAME_MAX - Chars(stamp) : 0;
  clean = FirstCharsOf(clean, room);
  while (!clean.empty() && clean.back() == '\'') clean.pop_back();
  return clean + stamp;
}

std::string FreeWorkbookPath(const std::string& folder, const std::string& sheetName) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string path = base + sheetName + ".xlsx";
  for (int n = 2; Exists(path); ++n) path = base + sheetName + " (" + std::to_string(n) + ").xlsx";
  return path;
}

SheetWriter::~SheetWriter() { Abandon(); }

bool SheetWriter::Fail(const std::string& what, int err) {
  failed_ = true;
  if (error_.empty()) error_ = what + (err != 0 ? "\r\n" + Reason(err) : std::string());
  return false;
}

bool SheetWriter::Open(const std::string& path, const std::string& sheetName, const std::vector<ExportColumn>& columns,
                       bool printLayout) {
  Abandon();
  error_.clear();
  failed_ = false;
  rows_ = 0;
  hasPending_ = false;
  path_ = path;
  columns_ = columns;
  printLayout_ = printLayout;
  formats_.assign(3 * 81, nullptr);
  widths_.assign(columns.size(), 0);

  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string part = folder + "/." + name + ".XXXXXX";
  // Made here, for its owner alone; the library writes into it by name.
  int fd = ::mkstemp(part.data());
  if (fd < 0) return Fail("ブックを作成できませんでした。\r\n" + path, errno);
  ::close(fd);
  partPath_ = part;

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  book_ = workbook_new_opt(partPath_.c_str(), &options);
  if (book_ == nullptr) return Fail("ブックを作成できませんでした。\r\n" + path, errno);
  sheet_ = workbook_add_worksheet(book_, sheetName.c_str());
  if (sheet_ == nullptr) return Fail("シート名「" + sheetName + "」を付けられませんでした。", 0);
  hasPending_ = true;
  pending_.clear();
  for (const ExportColumn& c : columns) pending_.push_back(ExportCell::Text(c.title));
  return true;
}

lxw_format* SheetWriter::FormatOf(ColumnFormat f, int row, int col, bool last) {
  int top = 0, bottom = 0, left = 0, right = 0;  // 0 none, 1 hairline, 2 thin
  if (printLayout_ && row >= 0) {
    top = row <= 1 ? 2 : 1;
    bottom = row == 0 || last ? 2 : 1;
    left = col == 0 ? 2 : 1;
    right = col + 1 == static_cast<int>(columns_.size()) ? 2 : 1;
  }
  const std::size_t key = static_cast<std::size_t>(static_cast<int>(f) * 81 + top * 27 + bottom * 9 + left * 3 + right);
  lxw_format*& fmt = formats_[key];
  if (fmt == nullptr) {
    fmt = workbook_add_format(book_);
    if (f == ColumnFormat::kText) format_set_num_format_index(fmt, 49);  // the built-in "@"
    if (f == ColumnFormat::kNumber) format_set_num_format(fmt, "#");
    const uint8_t line[] = {LXW_BORDER_NONE, LXW_BORDER_HAIR, LXW_BORDER_THIN};
    if (top) format_set_top(fmt, line[top]);
    if (bottom) format_set_bottom(fmt, line[bottom]);
    if (left) format_set_left(fmt, line[left]);
    if (right) format_set_right(fmt, line[right]);
  }
  return fmt;
}

void SheetWriter::Measure(std::size_t col, const ExportCell& c) {
  const int w = DisplayWidth(c.isNumber ? NumberText(c.number) : c.text);
  widths_[col] = std::max(widths_[col], w);
}

bool SheetWriter::WritePending(bool last) {
  if (!hasPending_) return true;
  hasPending_ = false;
  const lxw_row_t row = static_cast<lxw_row_t>(rows_);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    static const ExportCell kEmpty;
    const ExportCell& cell = c < pending_.size() ? pending_[c] : kEmpty;
    // The header row is text whatever its column holds.
    const ColumnFormat f = row == 0 ? ColumnFormat::kText : columns_[c].format;
    lxw_format* fmt = FormatOf(f, static_cast<int>(row), static_cast<int>(c), last);
    const lxw_col_t col = static_cast<lxw_col_t>(c);
    lxw_error e = LXW_NO_ERROR;
    if (cell.isNumber) {
      e = worksheet_write_number(sheet_, row, col, cell.number, fmt);
    } else if (!cell.text.empty()) {
      e = worksheet_write_string(sheet_, row, col, cell.text.c_str(), fmt);
    } else if (printLayout_) {
      e = worksheet_write_blank(sheet_, row, col, fmt);
    }
    if (e != LXW_NO_ERROR) return Fail(std::string("行を書き込めませんでした。\r\n") + lxw_strerror(e), 0);
    Measure(c, cell);
  }
  ++rows_;
  if (sheet_->optimize_tmpfile != nullptr && std::ferror(sheet_->optimize_tmpfile))
    return Fail("行を書き込めませんでした。", errno);
  return true;
}

bool SheetWriter::AddRow(ExportRow row) {
  if (failed_ || book_ == nullptr) return false;
  if (!WritePending(false)) return false;
  pending_ = std::move(row);
  hasPending_ = true;
  return true;
}

void SheetWriter::Close() {
  if (book_ != nullptr) workbook_close(book_);
  book_ = nullptr;
  sheet_ = nullptr;
}

bool SheetWriter::Finish() {
  if (failed_ || book_ == nullptr) return false;
  if (!WritePending(true)) return false;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    lxw_format* fmt = nullptr;
    if (columns_[c].format == ColumnFormat::kText) fmt = FormatOf(ColumnFormat::kText, -1, -1, false);
    if (columns_[c].format == ColumnFormat::kNumber) fmt = FormatOf(ColumnFormat::kNumber, -1, -1, false);
    // As wide as the widest text, as a fit to the contents would make it.
    const double width = widths_[c] == 0 ? LXW_DEF_COL_WIDTH : std::min(255.0, widths_[c] + 1.5);
    worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, fmt);
  }
  if (printLayout_) worksheet_repeat_rows(sheet_, 0, 0);
  if (sheet_->optimize_tmpfile != nullptr && (std::fflush(sheet_->optimize_tmpfile) != 0 ||
                                              std::ferror(sheet_->optimize_tmpfile)))
    return Fail("行を書き込めませんでした。", errno);
  errno = 0;
  const lxw_error e = workbook_close(book_);
  const int closeErr = errno;
  book_ = nullptr;
  sheet_ = nullptr;
  if (e != LXW_NO_ERROR) {
    Fail("ブックを書き込めませんでした。\r\n" + path_, closeErr);
    Abandon();
    return false;
  }
  int fd = ::open(partPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    Fail("ブックを書き込めませんでした。\r\n" + path_, err);
    Abandon();
    return false;
  }
  ::close(fd);
  // Given its name without replacing a file that took the name meanwhile.
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  std::string sheet = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (sheet.size() > 5 && sheet.ends_with(".xlsx")) sheet.resize(sheet.size() - 5);
  std::string target = path_;
  for (int n = 2; n < 10000; ++n) {
    if (::renameat2(AT_FDCWD, partPath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      partPath_.clear();
      path_ = target;
      return true;
    }
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system without the no-replace rename: a hard link refuses a taken name too.
      if (::link(partPath_.c_str(), target.c_str()) == 0) {
        ::unlink(partPath_.c_str());
        partPath_.clear();
        path_ = target;
        return true;
      }
      if (errno != EEXIST) {
        Fail("ブックを保存できませんでした。\r\n" + target, errno);
        Abandon();
        return false;
      }
    } else if (err != EEXIST) {
      Fail("ブックを保存できませんでした。\r\n" + target, err);
      Abandon();
      return false;
    }
    target = folder + "/" + sheet + " (" + std::to_string(n) + ").xlsx";
  }
  Fail("ブックを保存できませんでした。\r\n" + path_, EEXIST);
  Abandon();
  return false;
}

void SheetWriter::Abandon() {
  Close();
  if (!partPath_.empty()) ::unlink(partPath_.c_str());
  partPath_.clear();
  hasPending_ = false;
}

}  // namespace krt
