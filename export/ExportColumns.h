#pragma once
// The column table of each exported ledger: for every item code of an item list the
// column title or titles of row 1, the column's format and the cell or cells of one
// record. The customer, requester, farm and goods tables give one row per record, the
// waybill table one row per stored goods line, the head's values repeated on each.
//
// Every cell is text, but for the own waybill number under running numbering and the
// amount collected on delivery, which are numbers. A field never written (NUL bytes)
// gives the empty text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "common/WaybillRecords.h"

namespace krt {

enum class ExportLedger { kCustomer, kRequester, kFarm, kGoods, kWaybill };

// "@" text, "#" a whole number, or the general format.
enum class ColumnFormat { kGeneral, kText, kNumber };

struct ExportColumn {
  std::string title;
  ColumnFormat format = ColumnFormat::kText;
  bool operator==(const ExportColumn&) const = default;
};

struct ExportCell {
  bool isNumber = false;
  std::string text;
  double number = 0;
  static ExportCell Text(std::string t) { return {false, std::move(t), 0}; }
  static ExportCell Number(double v) { return {true, {}, v}; }
  bool operator==(const ExportCell&) const = default;
};
using ExportRow = std::vector<ExportCell>;

// The item codes of a stored list, up to its first 0.
std::vector<int> ItemCodes(std::span<const uint8_t> list);

// What a column table reads of the data folder beyond the record of a row; tests give
// their own. A reader that fails leaves the record blank and gives false.
struct LinkedRecords {
  virtual ~LinkedRecords() = default;
  virtual bool Customer(int32_t recordNo, CustomerRecord& rec) = 0;
  virtual bool Goods(int32_t recordNo, GoodsRecord& rec) = 0;
};

// The labels and settings a table depends on.
struct ColumnSettings {
  int edition = 0;
  int numberingKind = 0;
  std::string farmLabel, farmNameLabel;
  bool numberOnly = false;  // linked customers and goods by their number alone
};

// Titles and formats of the columns of a list.
std::vector<ExportColumn> CustomerColumns(const std::vector<int>& codes);
std::vector<ExportColumn> RequesterColumns(const std::vector<int>& codes, const ColumnSettings& cs);
std::vector<ExportColumn> FarmColumns(const std::vector<int>& codes, const ColumnSettings& cs);
std::vector<ExportColumn> GoodsColumns(const std::vector<int>& codes, const ColumnSettings& cs);
std::vector<ExportColumn> WaybillColumns(const std::vector<int>& codes, const ColumnSettings& cs);

// Cells of one record, one per column of the list's header.
ExportRow CustomerCells(const std::vector<int>& codes, const CustomerRecord& rec, const CustomerRecord2& rec2);
ExportRow RequesterCells(const std::vector<int>& codes, const ColumnSettings& cs, const RequesterRecord& rec,
                         const RequesterRecord1& customers, LinkedRecords& linked);
ExportRow FarmCells(const std::vector<int>& codes, const ColumnSettings& cs, const FarmRecord& rec,
                    const FarmRecord1& goods, LinkedRecords& linked);
ExportRow GoodsCells(const std::vector<int>& codes, const ColumnSettings& cs, const GoodsRecord& rec);
// The rows of a waybill: one per goods line placed in its first nine line places, in
// place order; a waybill without lines gives none.
std::vector<ExportRow> WaybillRows(const std::vector<int>& codes, const ColumnSettings& cs,
                                   const WaybillHeadRecord& head, const std::vector<WaybillLineRecord>& lines);

// One ledger's table over the data folder's standing handles: the header of the list
// and the rows of a record number. Rows() is false when the record cannot be read; the
// record then gives no row.
class ColumnTable {
 public:
  ColumnTable(Session& s, ExportLedger ledger, std::vector<int> codes, ColumnSettings cs);
  ~ColumnTable();
  const std::vector<ExportColumn>& Header() const { return header_; }
  bool Rows(int32_t recordNo, std::vector<ExportRow>& rows);

 private:
  Session& s_;
  ExportLedger ledger_;
  std::vector<int> codes_;
  ColumnSettings cs_;
  std::vector<ExportColumn> header_;
  std::unique_ptr<LinkedRecords> linked_;
};

}  // namespace krt
