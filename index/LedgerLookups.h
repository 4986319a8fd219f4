#pragma once
// Read-only lookups of the four ledgers through their search tables: customers,
// requesters and farms by kind 0 No., 1 name, 2 phone, 3 e-mail, 4 reading; goods by
// 0 No., 1 code, 2 name. One algorithm over each table's description. A search gives,
// in key order, the two shown texts and the record number of each matching entry:
// exact (one row), prefix, or every key from the text on. The text is used as the
// caller passes it, in the form in which that kind's keys are stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Session.h"
#include "index/TableDesc.h"

namespace krt {

// The rows found; with a row limit the three arrays are made anew with rowLimit
// elements, without one they grow by one per row. `position` is the slot where the
// search landed in the first block searched (left alone when it found nothing there).
// The searches are false when the table cannot be read.
struct LedgerRows {
  std::vector<std::string> text1, text2;
  std::vector<int32_t> recordNo;
};

// A stored text field as the lists show it: cut at its first NUL and trimmed of spaces
// on both sides, the same text as the record's field decoded and then trimmed, but
// trimmed before it is decoded (most of a field is padding).
std::string ShownFieldText(std::string_view raw);
// The same into `out`, whose memory is used again.
void ShownFieldTextInto(std::string_view raw, std::string& out);

bool SearchLedgerTable(Session& s, const TableDesc& desc, int32_t rowLimit, int32_t matchMode,
                       const std::string& text, LedgerRows& rows, int32_t& count, int32_t& position);
// As SearchLedgerTable, the record numbers alone, for a list that reads its texts from
// the records.
bool SearchLedgerRecordNos(Session& s, const TableDesc& desc, int32_t rowLimit, int32_t matchMode,
                           const std::string& text, std::vector<int32_t>& recordNos, int32_t& count,
                           int32_t& position);
bool LedgerDirFind(Session& s, const TableDesc& desc, const std::string& text, int32_t& position);

bool SearchCustomers(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                     LedgerRows& rows, int32_t& count, int32_t& position);
bool SearchRequesters(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                      LedgerRows& rows, int32_t& count, int32_t& position);
bool SearchFarms(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                 LedgerRows& rows, int32_t& count, int32_t& position);
bool SearchGoods(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                 LedgerRows& rows, int32_t& count, int32_t& position);
bool CustomerDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position);
bool RequesterDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position);
bool FarmDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position);
bool GoodsDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position);

}  // namespace krt
