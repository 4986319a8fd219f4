#pragma once
// One new workbook of one worksheet, written row by row in constant memory: the titles
// in row 1, then the rows in order. Every column carries its format ("@" text for
// nearly all), text cells are written as strings, so leading zeros stay; the print
// layout adds a thin frame, hairlines between the cells, a thin line under row 1 and
// row 1 repeated on every printed page. Column widths follow the widest text written.
//
// The file appears under its name only once it is written whole: it is written under a
// hidden name beside it, readable by its owner alone, and then given its name, never
// over an existing file (a name that is taken gets " (2)", " (3)", ...), and forced to
// the disk before it is named. An abandoned or failed workbook leaves no file, and
// neither does a program ended by SIGTERM or SIGHUP (a logout) while it writes one.

#include <cstdint>
#include <string>
#include <vector>

#include "common/FileEnv.h"
#include "export/ExportColumns.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace krt {

// The sheet name of a run: the ledger's prefix ("顧客出力", "WaybillOutput") followed by
// the stamp yyyymmddhhnnss; the characters a sheet name cannot hold ([ ] : * ? / \ and
// an apostrophe at its ends) removed and the prefix cut so that the whole stays within
// 31 characters.
std::string ExportSheetName(const std::string& prefix, const std::string& stamp);

// The file name of a sheet in a folder: "<sheet>.xlsx", or with " (n)" when taken.
std::string FreeWorkbookPath(const std::string& folder, const std::string& sheetName);

// A cell's text as the workbook holds it: a literal "_xHHHH_" (which a spreadsheet
// program reads as the escape of one character) gets its underscore escaped as
// "_x005F_", so the text reads back as written.
std::string EscapeSheetText(const std::string& text);

// Removes the hidden workbooks a program of this sheet prefix left in the folder when it
// was killed while writing (".<prefix><stamp>[ (n)].xlsx.XXXXXX" of this user, that no
// running export holds). How many it removed.
int RemoveStaleWorkbookParts(const std::string& folder, const std::string& sheetPrefix);

class SheetWriter {
 public:
  // The workbook's sync and naming go through `env`.
  explicit SheetWriter(FileEnv& env = FileEnv::Posix()) : env_(env) {}
  ~SheetWriter();
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  // Starts the workbook that is to become `path` (the folder must exist). False when it
  // cannot be made; Error() says why.
  bool Open(const std::string& path, const std::string& sheetName, const std::vector<ExportColumn>& columns,
            bool printLayout);
  // The next data row (row 2 on); cells beyond the header are dropped, missing ones
  // are empty. False once a write has failed.
  bool AddRow(ExportRow row);
  // Writes the workbook whole and gives it its name: `Path()` then names the file.
  bool Finish();
  // Gives the workbook up; nothing stays on the disk.
  void Abandon();

  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  int64_t RowsWritten() const { return rows_; }

 private:
  bool Fail(const std::string& what, int err);
  bool WritePending(bool last);
  lxw_format* FormatOf(ColumnFormat f, int row, int col, bool last);
  void Measure(std::size_t col, const ExportCell& c);
  void Close();
  // A failure the sheet library returned (its own words), with errno's reason where set.
  bool FailLibrary(const std::string& what, int libraryError, int err);
  // A failure of the file seam (the suite's error number).
  bool FailFile(const std::string& what, int fileError);
  // Makes the hidden file removed by SIGTERM and SIGHUP, or no longer.
  void Arm(bool on);
  void ReleasePart();

  FileEnv& env_;
  int partFd_ = -1;  // holds the hidden file's lock while it is written
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::vector<ExportColumn> columns_;
  std::vector<lxw_format*> formats_;  // by format and border place, made as needed
  std::vector<int> widths_;
  ExportRow pending_;
  bool hasPending_ = false;
  bool printLayout_ = false;
  bool failed_ = false;
  int64_t rows_ = 0;
  std::string path_, partPath_, error_;
};

}  // namespace krt
