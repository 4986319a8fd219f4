#pragma once
// The ledger records whose key of one kind lies in a from-to range, or the whole
// ledger, in key order: what the export programs select. The walk reads the table's
// counter record and directory, finds the start block through the directory and the
// start place in it by halving, and then reads whole blocks in directory order, never a
// ledger record. Keys compare as the tables are ordered (trimmed text, code point by
// code point), the bounds as the caller passes them; both bounds are included.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"
#include "index/TableDesc.h"

namespace krt {

// Kinds of a range search: 0 and up a key table of the ledger; these two walk a whole
// table without comparing keys.
constexpr int16_t kWholeLedgerByNumber = -1;
constexpr int16_t kWholeLedgerByName = -2;

// Appends the record numbers found to `recordNos`. True when the walk ran to its end,
// also with nothing found; false when the table cannot be read (what was found stays),
// so the caller tells a failed search, never "no records".
bool SearchTableByRange(Session& s, const TableDesc& desc, bool wholeTable, const std::string& fromText,
                        const std::string& toText, std::vector<int32_t>& recordNos);

// Customers, requesters and farms by kind 0 No., 1 name, 2 phone, 3 e-mail, 4 reading;
// goods by 0 No., 1 code, 2 name. A kind outside the ledger's finds nothing.
bool SearchCustomersByRange(Session& s, int16_t kind, const std::string& fromText, const std::string& toText,
                            std::vector<int32_t>& recordNos);
bool SearchRequestersByRange(Session& s, int16_t kind, const std::string& fromText, const std::string& toText,
                             std::vector<int32_t>& recordNos);
bool SearchFarmsByRange(Session& s, int16_t kind, const std::string& fromText, const std::string& toText,
                        std::vector<int32_t>& recordNos);
bool SearchGoodsByRange(Session& s, int16_t kind, const std::string& fromText, const std::string& toText,
                        std::vector<int32_t>& recordNos);

}  // namespace krt
