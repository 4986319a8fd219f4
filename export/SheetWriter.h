#pragma once
// One new workbook of one worksheet, written row by row in constant memory: the titles
// in row 1, then the rows in order. Every column carries its format ("@" text for
// nearly all), text cells are written as strings, so leading zeros stay; the print
// layout adds a thin frame, hairlines between the cells, a thin line under row 1 and
// row 1 repeated on every printed page. Column widths follow the widest text written.
//
// The file appears under its name only once it is written whole: it is written under a
// hidden name beside it, readable by its owner alone, and then given its name, never
// over an existing file (a name that is taken gets " (2)", " (3)", ...). An abandoned
// or failed workbook leaves no file.

#include <cstdint>
#include <string>
#include <vector>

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

class SheetWriter {
 public:
  SheetWriter() = default;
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
