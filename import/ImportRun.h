#pragma once
// One import of a comma-separated file into a ledger, as AdminSetup's import dialog
// starts it. The file is read and checked whole first: a file that cannot be read
// changes nothing and says where. Then, under the ledger's counter lock (taken once,
// held to the end of the rebuild), the ledger is emptied in place when asked, every line
// is mapped, numbered and checked against the ledger's numbers held in memory, the
// records are appended in write units of many records (each unit whole under a kill:
// records and the ledger's count together), and the ledger's search tables are rebuilt
// once at the end. Nothing is emptied while another program has a file of the ledger
// open.
//
// Before its first write the run puts the ledger's keys mark on the disk (FileSets.h):
// an import stopped half-way (killed, or a write that failed) leaves the records
// written so far, counted, and the mark, which keeps every program's writers out of the
// ledger (they are told to rebuild the keys) until a rebuild, the next import's or the
// rebuild window's, is whole; the next import says the tables did not cover the ledger.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/Session.h"
#include "import/ColumnMapping.h"
#include "maintenance/Progress.h"

namespace krt {

namespace msg {
inline constexpr const char* kImportDone = "データを取り込みました。";
inline constexpr const char* kImportFailed = "データの取り込みに失敗しました。";
inline constexpr const char* kNameTheFile = "ファイルを指定してください。";
inline constexpr const char* kKanriOpenFailed = "管理ファイルのオープンに失敗しました。";
inline constexpr const char* kImportInUse =
    "初期化中にエラーが発生しました。\r\nファイルが使用中の可能性があります。\r\n再度、取り込みを行って下さい。";
inline constexpr const char* kImportProgress = "データ取り込み中(";
inline constexpr const char* kBuildingKeys = "検索キー構築中";
}  // namespace msg

struct ImportOptions {
  bool initialise = false;        // empty the ledger and its tables first
  bool automaticNumbers = false;  // number the records 1, 2, ... instead of the file's numbers
  bool skipFirstLine = false;     // the first line is a header
  bool numbersOnly = false;       // linked customers or goods by number alone
};

enum class ImportStatus {
  kDone,
  kNoFile,         // the name is empty, not found or a folder
  kUnreadable,     // the file cannot be read or is no CP932 comma-separated text
  kOpenFailed,     // the management file cannot be opened
  kLocked,         // another program held the ledger's lock through every try
  kInUse,          // another program has a file of the ledger open: nothing was changed
  kDamaged,        // the ledger's count disagrees with its file: nothing was changed
  kLedgerFull,     // the ledger holds as many records as its search tables can: nothing was changed
  kWriteFailed,    // a write gave up (a full disk): the lines before it are stored
  kRebuildFailed,  // the records are stored, the tables could not be rebuilt
};

struct ImportCounts {
  int32_t lines = 0;       // lines read, a header line included
  int32_t written = 0;
  int32_t duplicates = 0;  // the number was in the ledger or earlier in the file
  int32_t empty = 0;
  int32_t refused = 0;
  std::vector<std::pair<int32_t, std::string>> refusedLines;  // the first few: line, reason
  bool tablesDidNotCover = false;  // found so before this import: a stopped import or damage
};

struct ImportResult {
  ImportStatus status = ImportStatus::kDone;
  ImportCounts counts;
  std::string detail;  // what the operator is told beside the status
};

// Refused lines named one by one in the closing message; the rest are counted.
constexpr std::size_t kNamedRefusedLines = 10;

// The run. `readings` makes the readings the file leaves empty; `progress` shows the line
// count, then the rebuild.
ImportResult RunImport(Session& s, ImportKind kind, const std::string& path, const ImportOptions& options,
                       const ReadingSource& readings, RunProgress& progress);

// "<word>データを取り込みます。\r\nよろしいですか？"
std::string ImportQuestion(const Session& s, ImportKind kind);
// The closing message of a run: done or failed, why, and the counts.
std::string ImportResultText(const Session& s, ImportKind kind, const ImportResult& result);

// The import command: the question, the run and its messages. True when the run was
// done.
bool ImportData(Session& s, Operator& op, ImportKind kind, const std::string& path, const ImportOptions& options,
                const ReadingSource& readings, RunProgress& progress);

}  // namespace krt
