#pragma once
// Read-only lookups of stored waybills through their search tables: lists by key kind
// (0 own number, 1 reception date, 2 planned delivery date, 3 desired date, 4 customer
// and reception date), the first and last waybill in own-number order, and the highest
// own number of a month. They take no lock, write nothing and show no message; they
// read through the standing handles and stay within what they find when another
// program changes a table meanwhile.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"

namespace krt {

// One listed waybill, from its key entry alone.
struct WaybillRow {
  std::string key;            // trimmed key
  int64_t ownNo = 0;          // currency
  std::string consigneeHead;  // trimmed
  std::string reserved107, reserved127;
  std::string receptionDate;
  std::string reserved146;
  std::string deliveryDate;
  int32_t recordNo = 0;
};

constexpr int32_t kMatchExact = 0, kMatchPrefix = 1, kMatchFrom = 2;

// The waybills of key kind `kind` that match the text: exact (one row), prefix, or
// every key from the text on; in key order, at most `rowLimit` rows (0 = no limit),
// without deleted waybills when skipFlag is 1. With a row limit the rows are made
// anew with rowLimit elements; without one they grow by one per row. An exact search
// passes deleted entries of the text into the following blocks. False when the table
// cannot be read (never "no rows").
bool SearchWaybills(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                    std::vector<WaybillRow>& rows, int32_t& count, int16_t skipFlag);
// As SearchWaybills, the DHEAD record numbers alone, for a list that reads its texts
// from the heads.
bool SearchWaybillRecordNos(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                            std::vector<int32_t>& recordNos, int32_t& count, int16_t skipFlag);
// The directory record at which a search for the text starts; 0 for an empty table.
bool WaybillDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position);
// The DHEAD record of the first (firstFlag not 0) or last waybill in own-number order
// that is not deleted; 0 when there is none.
bool WaybillFirstLastRec(Session& s, int16_t firstFlag, int32_t& recordNo);
// Where the search for the highest number with a YYMM prefix starts.
bool WaybillPrefixDirFind(Session& s, const std::string& prefix, int32_t& position);
// The highest own number beginning with the prefix, deleted waybills included; else the
// last key of the last block wholly below the prefix, else the empty text. The caller
// checks the prefix of the result. Bisects the directory. False when the table cannot
// be read, so numbering never starts again from an unread table.
bool FindLastWaybillNumber(Session& s, const std::string& prefix, std::string& number);

// The first n characters (code points) of a UTF-8 text.
std::string FirstChars(const std::string& text, std::size_t n);
std::size_t CharCount(const std::string& text);

}  // namespace krt
