#pragma once
// What the five export programs share below their one window: each program's search
// items, words and item-list records; the start-up that opens its files; the selection
// of the records in key order; and the export run, which asks, writes the workbook row
// by row with the progress and the abort between two records, and tells the operator
// how it ended. The window only reads its boxes and shows what the run hands back.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"
#include "export/ExportColumns.h"

namespace krt {

// One entry of a window's search-item list: kind 'N' digits, 'S' any text, 'D' a date;
// the byte limit of its boxes; how many range boxes it shows (0, 1 or 2); a display
// format for a date box ("yyyy/mm/dd"), empty for none.
struct SearchItemSpec {
  std::string name;
  char kind = 'S';
  int maxBytes = 0;
  int boxes = 2;
  std::string displayFormat;
};

// Records of the per-PC management file that hold each ledger's two item lists. The
// farms' second list lies in record 42, apart from record 24, whose byte 142 is this
// PC's reading-helper switch.
constexpr int32_t kFarmItemList2 = 42;

struct ExportProgramSpec {
  ExportLedger ledger = ExportLedger::kCustomer;
  std::string caption;      // the window's caption, the title of its messages
  std::string noun;         // the ledger's word in the messages
  std::string sheetPrefix;  // the sheet name before the stamp
  std::string itemMenu;     // the Tools entry of the item choice
  std::string itemDialog;   // the caption of the item choice
  std::string checkCaption; // the number-only check box; empty: none
  std::vector<SearchItemSpec> items;
  int firstItem = 0;
  int32_t listRecords[2] = {0, 0};
};

// The spec of a ledger's program; the farm words come from the session's labels.
ExportProgramSpec ExportSpecOf(ExportLedger ledger, const Session& s);

// Start-up after the single-instance rule: the settings beside the programs, the data
// folder, the management files and the ledger's files (with the message of the first
// that cannot be opened), this PC's first-start records and the function keys. False
// when the program is to end; the operator has been told why.
bool StartExportProgram(Session& s, ExportLedger ledger);

// The key form of a typed bound: phone numbers, e-mail addresses and readings are
// narrowed as their keys are (a phone number to its digits); every other text as typed.
std::string TypedKeyText(const ExportProgramSpec& spec, int item, const std::string& typed);

// The record numbers of a search item's range in key order (waybills: the DHEAD
// records, printed or not, with their goods-line total). False when the search tables
// cannot be read.
bool SelectForExport(Session& s, const ExportProgramSpec& spec, int item, const std::string& from,
                     const std::string& to, std::vector<int32_t>& recordNos, int64_t& lineTotal);

struct ExportRequest {
  int item = 0;
  std::string from, to;
  int pattern = 0;  // 0 the first item list, 1 the second
  bool printLayout = false;
  bool numberOnly = false;
  std::string folder;  // where the workbook is written
  std::string stamp;   // yyyymmddhhnnss of the run
};

// What the run asks of its window.
class ExportRunHooks {
 public:
  virtual ~ExportRunHooks() = default;
  virtual void Exporting(bool on) = 0;
  virtual void Status(const std::string& text) = 0;
  virtual void Progress(int value, int maximum) = 0;
  // Before each record: the window's pending events are handled; true when the operator
  // asked to stop.
  virtual bool AbortRequested() = 0;
  // The stop came with the program's end (its close box): no message is shown then.
  virtual bool ProgramEnds() const { return false; }
  // Opens the finished workbook with the desktop's program for it; false when none did.
  virtual bool OpenWorkbook(const std::string& path) = 0;
};

enum class ExportOutcome { kNotStarted, kDone, kAborted, kFailed };

// The export run of the window's Output button. The workbook exists under its name
// only after a run that ends kDone (`path` then names it); an aborted or failed run
// leaves no file. The end message comes only after the workbook was written whole.
ExportOutcome RunExport(Session& s, const ExportProgramSpec& spec, const ExportRequest& request,
                        ExportRunHooks& hooks, std::string* path = nullptr);

// The first start of FarmExport: its second item list gets the codes 1 to 29 when
// still blank, under the record's lock.
bool CompleteFarmItemList(Session& s);

}  // namespace krt
