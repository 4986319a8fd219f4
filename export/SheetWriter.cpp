/*
 * Builds an xlsx workbook under a hidden temporary name and renames it once it is complete. Open
 * makes and locks the hidden file, starts the library's workbook and queues the titles as the
 * first pending row; AddRow writes the row queued before and queues its own; Finish writes the
 * last one, closes, syncs and renames. One row is held back because its bottom border depends on
 * whether another follows. The lock, the path kept for the signal handler and the unlink in
 * Abandon all concern that hidden file, so their order matters. RemoveStaleWorkbookParts clears
 * such files left by killed runs, recognising them by name pattern, owner, age and lock.
 */
#include "export/SheetWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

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

// Counts code points, not bytes: "顧客" is 2 here although it takes 6 bytes in UTF-8. Sheet name
// limits are reckoned with this.
std::size_t Chars(const std::string& t) { return CodePoints(t).size(); }

// Cuts on a character boundary, since i advances by whole decoded characters. A text shorter than
// n comes back unchanged, and n = 0 gives an empty string.
std::string FirstCharsOf(const std::string& t, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < t.size() && seen < n; ++seen) i += DecodeUtf8At(t, i).len;
  return t.substr(0, i);
}

// Width in the sheet's character units: a wide character takes two.
int DisplayWidth(const std::string& t) {
  int w = 0;
  for (std::size_t i = 0; i < t.size();) {
    // ASCII is counted without decoding, the quick path for digits and codes.
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++w, ++i;
      continue;
    }
    const Utf8Char u = DecodeUtf8At(t, i);
    // Code points from U+FF61 to U+FF9F are half-width forms and count one although they lie above
    // 0x1100. "A顧" therefore measures 1 + 2 = 3.
    w += (u.c < 0x1100 || (u.c >= 0xFF61 && u.c <= 0xFF9F)) ? 1 : 2;
    i += u.len;
  }
  return w;
}

// Used by Measure alone; the cell itself receives the double. Fifteen significant digits keep
// binary noise out of the width, so 0.1 measures 3 characters.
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

std::string FileReason(int fileError) {
  switch (fileError) {
    case kErrDiskFull: return "ディスクの空き容量が足りません。";
    case kErrPathFileAccess: return "書き込みが許可されていません。";
    case kErrPathNotFound:
    case kErrFileNotFound: return "保存先のフォルダがありません。";
    default: return "書き込みエラー(" + std::to_string(fileError) + ")";
  }
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as a taken
// name.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The hidden file a SIGTERM or SIGHUP removes: one workbook at a time per program. The
// handler reads only these, so they are plain memory written before `armed` is set.
char g_partPath[PATH_MAX];
// Set last when arming and cleared first when disarming, so the handler never unlinks a
// half-copied path.
volatile sig_atomic_t g_armed = 0;
// The dispositions found at installation, in the order of kEndSignals; OnEndSignal picks its entry
// by that order.
struct sigaction g_before[2];
constexpr int kEndSignals[2] = {SIGTERM, SIGHUP};

void OnEndSignal(int sig, siginfo_t* info, void* context) {
  const struct sigaction& before = g_before[sig == SIGTERM ? 0 : 1];
  // An ignored signal (a program started with nohup) ends nothing: the run goes on.
  if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
  // unlink is async-signal-safe, and the path is a plain array, so nothing here allocates or
  // locks.
  if (g_armed) ::unlink(g_partPath);
  g_armed = 0;
  // The flag decides which handler member is valid, so it is tested before either is called. An
  // earlier handler still gets its turn after the hidden file is gone.
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(sig, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL) {
    before.sa_handler(sig);
    return;
  }
  // The signal's own end of the program, as without the workbook.
  struct sigaction dfl {};
  // The signal is blocked while its own handler runs, so the raise below stays pending and the
  // default action ends the program when this handler returns.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void InstallEndHandlers() {
  static std::atomic<bool> installed{false};
  // Installing twice would store OnEndSignal itself in g_before, and the handler would then call
  // itself without end.
  if (installed.exchange(true)) return;
  for (int i = 0; i < 2; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    // Both signals are blocked during the handler, so a SIGHUP cannot interrupt the clean-up for a
    // SIGTERM.
    for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
    // SA_RESTART lets many interrupted system calls resume, which matters when the signal turns
    // out to be ignored and the export continues.
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(kEndSignals[i], &sa, &g_before[i]);
  }
}

// ".<prefix><14 digits>[ (n)].xlsx.XXXXXX": a hidden workbook of a program of this prefix.
bool IsPartOf(const std::string& name, const std::string& prefix) {
  // The prefix is compared literally, so it must be in the form it has in the file name, after
  // ExportSheetName has cleaned and cut it.
  const std::string head = "." + prefix;
  if (name.compare(0, head.size(), head) != 0) return false;
  std::size_t i = head.size();
  for (int d = 0; d < 14; ++d, ++i)
    if (i >= name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  // i is at most name.size() here because the digit loop has checked each position, so compare
  // cannot throw; at the end of the name it merely finds no match.
  if (name.compare(i, 2, " (") == 0) {
    i += 2;
    const std::size_t digits = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (i == digits || name.compare(i, 1, ")") != 0) return false;
    ++i;
  }
  if (name.compare(i, 6, ".xlsx.") != 0) return false;
  i += 6;
  // Exactly six characters must remain, the length of the part mkostemp fills in for XXXXXX.
  if (name.size() - i != 6) return false;
  for (; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

std::string EscapeSheetText(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 12);
  // "_x0041_" becomes "_x005F_x0041_": only the leading underscore is replaced, and the rest is
  // copied by the following passes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every underscore that begins an escape is escaped, overlapping ones too
    // ("_x0041_x0042_"), so the reader decodes each back to the underscore alone.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
        IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_') {
      out += "_x005F_";
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

int RemoveStaleWorkbookParts(const std::string& folder, const std::string& sheetPrefix) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  // On success the stream owns dirFd, and closedir closes it; only the failure branch closes it by
  // hand.
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  const time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsPartOf(name, sheetPrefix)) continue;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a FIFO
    // that happens to bear a matching name.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Only this user's files; a running export holds its file's lock, and one made a
    // moment ago may not have taken it yet.
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime > 5;
    if (stale) {
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      // F_OFD_GETLK takes no lock; it asks whether a write lock would be granted and answers
      // F_UNLCK when nobody holds a conflicting one. A query that fails leaves the file alone.
      stale = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
    }
    ::close(fd);
    if (stale && ::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::string ExportSheetName(const std::string& prefix, const std::string& stamp) {
  std::string clean;
  for (char c : prefix)
    if (std::strchr("[]:*?/\\", c) == nullptr || c == '\0') clean.push_back(c);
  while (!clean.empty() && clean.front() == '\'') clean.erase(clean.begin());
  // With a 14-digit stamp the prefix keeps 31 - 14 = 17 characters. The stamp is never cut, and a
  // stamp of 31 or more leaves the prefix empty.
  const std::size_t room = LXW_SHEETNAME_MAX > Chars(stamp) ? LXW_SHEETNAME_MAX - Chars(stamp) : 0;
  clean = FirstCharsOf(clean, room);
  while (!clean.empty() && clean.back() == '\'') clean.pop_back();
  return clean + stamp;
}

std::string FreeWorkbookPath(const std::string& folder, const std::string& sheetName) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string path = base + sheetName + ".xlsx";
  // This picks a name without reserving it: with "A.xlsx" present the result is "A (2).xlsx".
  // Finish settles the matter with a rename that refuses to replace.
  for (int n = 2; Exists(path); ++n) path = base + sheetName + " (" + std::to_string(n) + ").xlsx";
  return path;
}

// After a successful Finish the hidden path is empty and the descriptor closed, so this leaves the
// named workbook alone.
SheetWriter::~SheetWriter() { Abandon(); }

bool SheetWriter::Fail(const std::string& what, int err) {
  failed_ = true;
  // The first failure's text is kept; later ones, often mere consequences, do not overwrite it.
  // Open clears it.
  if (error_.empty()) error_ = what + (err != 0 ? "\r\n" + Reason(err) : std::string());
  return false;
}

bool SheetWriter::FailLibrary(const std::string& what, int libraryError, int err) {
  failed_ = true;
  if (error_.empty()) {
    error_ = what;
    if (err != 0) error_ += "\r\n" + Reason(err);
    error_ += std::string("\r\n") + lxw_strerror(static_cast<lxw_error>(libraryError));
  }
  return false;
}

bool SheetWriter::FailFile(const std::string& what, int fileError) {
  failed_ = true;
  if (error_.empty()) error_ = what + "\r\n" + FileReason(fileError);
  return false;
}

void SheetWriter::Arm(bool on) {
  // Disarmed before the path is touched; the fences stop the compiler from moving the copy outside
  // the unarmed stretch. A path that does not fit with its terminator leaves the handler unarmed.
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!on || partPath_.size() >= sizeof g_partPath) return;
  InstallEndHandlers();
  std::memcpy(g_partPath, partPath_.c_str(), partPath_.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_armed = 1;
}

bool SheetWriter::Open(const std::string& path, const std::string& sheetName, const std::vector<ExportColumn>& columns,
                       bool printLayout) {
  // A workbook still in progress is dropped first, while partPath_ and partFd_ still describe it.
  Abandon();
  error_.clear();
  failed_ = false;
  rows_ = 0;
  hasPending_ = false;
  path_ = path;
  columns_ = columns;
  printLayout_ = printLayout;
  // Three column formats times 3^4 border combinations. The old pointers must go, because formats
  // belong to the workbook that made them.
  formats_.assign(3 * 81, nullptr);
  widths_.assign(columns.size(), 0);

  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string part = folder + "/." + name + ".XXXXXX";
  // Made here, for its owner alone; the library writes into it by name. Its lock,
  // held until the file is named or removed, tells a later export that it is no
  // leftover of a killed one.
  int fd = ::mkostemp(part.data(), O_CLOEXEC);
  if (fd < 0) return Fail("ブックを作成できませんでした。\r\n" + path, errno);
  partFd_ = fd;
  partPath_ = part;
  Arm(true);
  struct flock fl {};
  // An open-file-description lock belongs to this descriptor's open file, so it survives when the
  // library closes its own handle on the same file. An ordinary fcntl lock would be dropped at
  // that moment.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &fl);

  lxw_workbook_options options{};
  // In this mode the library keeps one row in memory and spills the earlier ones to a temporary
  // file, so rows must be written in ascending order.
  options.constant_memory = LXW_TRUE;
  book_ = workbook_new_opt(partPath_.c_str(), &options);
  if (book_ == nullptr) return Fail("ブックを作成できませんでした。\r\n" + path, errno);
  // Checked apart from the creation below because workbook_add_worksheet returns only null,
  // without an error code to report.
  if (lxw_error e = workbook_validate_sheet_name(book_, sheetName.c_str()); e != LXW_NO_ERROR)
    return FailLibrary("シート名「" + sheetName + "」を付けられませんでした。", e, 0);
  sheet_ = workbook_add_worksheet(book_, sheetName.c_str());
  if (sheet_ == nullptr) return Fail("シート名「" + sheetName + "」を付けられませんでした。", 0);
  hasPending_ = true;
  pending_.clear();
  for (const ExportColumn& c : columns) pending_.push_back(ExportCell::Text(c.title));
  return true;
}

lxw_format* SheetWriter::FormatOf(ColumnFormat f, int row, int col, bool last) {
  int top = 0, bottom = 0, left = 0, right = 0;  // 0 none, 1 hairline, 2 thin
  // A row of -1, as Finish passes for column defaults, gets no borders even in the print layout.
  if (printLayout_ && row >= 0) {
    // Neighbouring cells agree on their shared edge: row 0 has bottom 2 and row 1 has top 2, while
    // rows further down meet at 1.
    top = row <= 1 ? 2 : 1;
    bottom = row == 0 || last ? 2 : 1;
    left = col == 0 ? 2 : 1;
    right = col + 1 == static_cast<int>(columns_.size()) ? 2 : 1;
  }
  // The four borders are digits in base 3. An inner cell has 1 on each side, giving 27 + 9 + 3 + 1
  // = 40 within its format's block of 81. Each combination is thus created once and shared.
  const std::size_t key = static_cast<std::size_t>(static_cast<int>(f) * 81 + top * 27 + bottom * 9 + left * 3 + right);
  lxw_format*& fmt = formats_[key];
  if (fmt == nullptr) {
    fmt = workbook_add_format(book_);
    if (fmt == nullptr) return nullptr;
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
  // Cleared before writing, so a row that fails is not tried again.
  hasPending_ = false;
  // rows_ counts the title row too, so before the increment it is the zero-based sheet index of
  // this row.
  const lxw_row_t row = static_cast<lxw_row_t>(rows_);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    static const ExportCell kEmpty;
    // The loop runs over the columns, which drops surplus cells and fills a short row with empty
    // ones.
    const ExportCell& cell = c < pending_.size() ? pending_[c] : kEmpty;
    // The header row is text whatever its column holds.
    const ColumnFormat f = row == 0 ? ColumnFormat::kText : columns_[c].format;
    lxw_format* fmt = FormatOf(f, static_cast<int>(row), static_cast<int>(c), last);
    if (fmt == nullptr) return Fail("行を書き込めませんでした。", ENOMEM);
    const lxw_col_t col = static_cast<lxw_col_t>(c);
    lxw_error e = LXW_NO_ERROR;
    if (cell.isNumber) {
      e = worksheet_write_number(sheet_, row, col, cell.number, fmt);
    } else if (!cell.text.empty()) {
      e = worksheet_write_string(sheet_, row, col, EscapeSheetText(cell.text).c_str(), fmt);
    } else if (printLayout_) {
      // A blank cell carries the borders; without the print layout an empty cell is not written at
      // all.
      e = worksheet_write_blank(sheet_, row, col, fmt);
    }
    if (e != LXW_NO_ERROR) return FailLibrary("行を書き込めませんでした。", e, 0);
    Measure(c, cell);
  }
  ++rows_;
  // Spilled row data can fail without an error from the write call. The stream's error flag stays
  // set, so a full disk is noticed on this or a later row.
  if (sheet_->optimize_tmpfile != nullptr && std::ferror(sheet_->optimize_tmpfile))
    return Fail("行を書き込めませんでした。", errno);
  return true;
}

bool SheetWriter::AddRow(ExportRow row) {
  if (failed_ || book_ == nullptr) return false;
  // Writes the row before this one: the first call writes the titles, the second the first data
  // row. That earlier row is known not to be the last.
  if (!WritePending(false)) return false;
  pending_ = std::move(row);
  hasPending_ = true;
  return true;
}

void SheetWriter::Close() {
  // workbook_close also frees the workbook, its sheet and its formats, so it is called even when
  // the result is to be discarded.
  if (book_ != nullptr) workbook_close(book_);
  book_ = nullptr;
  sheet_ = nullptr;
}

bool SheetWriter::Finish() {
  if (failed_ || book_ == nullptr) return false;
  if (!WritePending(true)) return false;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    lxw_format* fmt = nullptr;
    if (columns_[c].format != ColumnFormat::kGeneral) {
      // The column default gives cells outside the written rows the same number format, without
      // borders.
      fmt = FormatOf(columns_[c].format, -1, -1, false);
      if (fmt == nullptr) return Fail("ブックを書き込めませんでした。\r\n" + path_, ENOMEM);
    }
    // As wide as the widest text, as a fit to the contents would make it.
    const double width = widths_[c] == 0 ? LXW_DEF_COL_WIDTH : std::min(255.0, widths_[c] + 1.5);
    if (lxw_error e = worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, fmt);
        e != LXW_NO_ERROR)
      return FailLibrary("ブックを書き込めませんでした。\r\n" + path_, e, 0);
  }
  if (printLayout_)
    if (lxw_error e = worksheet_repeat_rows(sheet_, 0, 0); e != LXW_NO_ERROR)
      return FailLibrary("ブックを書き込めませんでした。\r\n" + path_, e, 0);
  // Flushed here so that a full disk shows up before the library packs the spilled rows into the
  // file.
  if (sheet_->optimize_tmpfile != nullptr && (std::fflush(sheet_->optimize_tmpfile) != 0 ||
                                              std::ferror(sheet_->optimize_tmpfile)))
    return Fail("行を書き込めませんでした。", errno);
  // Reset so that a value found after the close stems from it, then saved at once before building
  // messages can change it.
  errno = 0;
  const lxw_error e = workbook_close(book_);
  const int closeErr = errno;
  // The library has freed the workbook even on an error, so the pointers go before Abandon could
  // close it again.
  book_ = nullptr;
  sheet_ = nullptr;
  if (e != LXW_NO_ERROR) {
    FailLibrary("ブックを書き込めませんでした。\r\n" + path_, e, closeErr);
    Abandon();
    return false;
  }
  // On the disk before it takes its name: a power cut must not leave an empty or torn
  // workbook under the name the end message gave.
  {
    std::unique_ptr<OpenFile> part;
    int fe = env_.OpenExisting(partPath_, part);
    if (fe == kErrNone) fe = part->Sync();
    if (part) {
      const int ce = part->Close();
      // The first error is kept, and the close is attempted even when the sync failed.
      if (fe == kErrNone) fe = ce;
    }
    if (fe != kErrNone) {
      FailFile("ブックを書き込めませんでした。\r\n" + path_, fe);
      Abandon();
      return false;
    }
  }
  // Given its name without replacing a file that took the name meanwhile (another
  // program may make it between the choice of the name and this rename).
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  std::string sheet = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (sheet.size() > 5 && sheet.ends_with(".xlsx")) sheet.resize(sheet.size() - 5);
  std::string target = path_;
  // The first pass tries path_ itself and n numbers the next candidate: "A.xlsx", then "A
  // (2).xlsx", then "A (3).xlsx". Only a taken name leads to another try.
  for (int n = 2; n < 10000; ++n) {
    const int re = env_.RenameNoReplace(partPath_, target);
    if (re == kErrNone) {
      Arm(false);
      // With the path cleared, neither a later Abandon nor the destructor has anything to unlink.
      // The lock is released only after the rename, so the hidden name was never seen unlocked.
      partPath_.clear();
      path_ = target;
      ReleasePart();
      // The name itself on the disk; the workbook is whole either way.
      env_.SyncFolder(folder);
      return true;
    }
    if (re != kErrFileAlreadyExists) {
      FailFile("ブックを保存できませんでした。\r\n" + target, re);
      Abandon();
      return false;
    }
    target = folder + "/" + sheet + " (" + std::to_string(n) + ").xlsx";
  }
  Fail("ブックを保存できませんでした。\r\n" + path_, EEXIST);
  Abandon();
  return false;
}

void SheetWriter::ReleasePart() {
  // Closing the descriptor is also what releases the lock.
  if (partFd_ >= 0) ::close(partFd_);
  partFd_ = -1;
}

void SheetWriter::Abandon() {
  // The close comes before the unlink because the library writes by name and would create the file
  // again. Calling this twice is harmless, and failed_ and error_ stay readable.
  Close();
  Arm(false);
  if (!partPath_.empty()) ::unlink(partPath_.c_str());
  partPath_.clear();
  ReleasePart();
  hasPending_ = false;
}

}  // namespace krt
