#pragma once
// The data files maintenance works on: the five data kinds (goods, customers,
// requesters, farms, waybills) with their ledger files, search-table files and the
// management records that count and guard them, and the backup set of the data folder.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"

namespace krt {

enum class DataKind : int { kGoods = 0, kCustomer = 1, kRequester = 2, kFarm = 3, kWaybill = 4 };
constexpr int kDataKinds = 5;

struct DataKindInfo {
  DataKind kind;
  std::string word;                   // "商品", "顧客", "依頼主", the farm label, "送り状"
  int32_t counterRecord;              // the ledger's counter record, which every writer locks
  int32_t firstTableCounter;          // counter record of table 0; the others follow
  int tableCount;                     // 3 for goods, else 5
  std::string base;                   // "GOODS", "TOKUI", ...
  std::vector<std::string> ledgerFiles;  // base names of the ledger's own files
};

// The kind's description; the farm word is the session's farm label.
DataKindInfo KindInfo(const Session& s, DataKind kind);

// Base names of the kind's search-table files in the order key table, mirror,
// directory for each table: "TOKUIS1", "TOKUIS1M", "TOKUIS1S", "TOKUIS2", ...
std::vector<std::string> TableFileBases(DataKind kind);

// Base names of the kind's journal ("<ledger>J"), which goes wherever its ledger goes:
// deleted with it, backed up when there is one, and on a restore taken from the set or,
// when the set has none, removed, so no journal of replaced files is applied to them.
std::vector<std::string> JournalFileBases(DataKind kind);

// "<data folder><base>.KRT".
std::string DataFilePath(const Session& s, const std::string& base);

// True when another program has one of the files open, or when that cannot be told.
// This program's own journal handles are closed first: they are no other program's.
bool AnyFileInUse(Session& s, const std::vector<std::string>& paths);
// The same for data files named by their base names.
bool AnyDataFileInUse(Session& s, const std::vector<std::string>& bases);

// One file of the data folder's backup set, in copy order.
struct BackupEntry {
  std::string base;       // "KANRI", "GOODS", "GOODSS1", ...; the backup is "<base>.BAK"
  bool farm = false;      // copied in the farm edition only
  bool optional = false;  // may be missing from a backup set
};
// The 79 files of a backup set.
const std::vector<BackupEntry>& BackupFileList();

}  // namespace krt
