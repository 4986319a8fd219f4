#pragma once
// Where a ledger's next record may go. Its number comes from the ledger's counter in
// the management file; a counter below the ledger's real end (a restored older or a
// truncated "KANRI.KRT") would hand out the number of a stored record and overwrite
// it, one far past the end would extend the ledger file by gigabytes. The ledger file
// itself tells: a new record lies just past the last record it holds.

#include <cstdint>
#include <string>

#include "common/Session.h"
#include "index/TableDesc.h"

namespace krt {

enum class NewRecordPlace {
  kFits,         // just past the last record the file holds
  kBelowEnd,     // on a stored record: the counter is older than the ledger
  kPastEnd,      // beyond the end: the counter, or the ledger file, was damaged
  kUnreadable,   // a statement gave up
  kLedgerFull,   // it would fit, but the ledger holds TableView::kMaxLedgerRecords already
};

// For record r to be added through the ledger file of `ledgerSlot` (its write handle):
// past the last record held (a last slot holding a tenth of a record counts). The last
// record itself also fits when it is what an addition that stopped before its counter
// left: a record with no entry in the ledger's number table `numberTable` (read
// through the write set).
NewRecordPlace PlaceOfNewRecord(Session& s, int ledgerSlot, const TableDesc& numberTable, int32_t r);

// What the operator is told of a record refused as kLedgerFull, for the ledger's word
// ("顧客"): "顧客台帳の件数が上限（2147483400件）に達しています。"
std::string LedgerFullText(const std::string& word);

}  // namespace krt
