#pragma once
// The stored waybills whose key in one waybill search table lies in a range, in the
// order of that key: the batch print run and the waybill export select through it. It
// reads the table's counter record, directory and key entries only (whole blocks at a
// time), never the heads: the deleted and printed states and the line counts come
// from the key entries, which every save, deletion and printed mark keeps in step.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"

namespace krt {

// Key kinds: the index of the window's search item.
enum WaybillKeyKind : int16_t {
  kKeyOwnNumber = 0,
  kKeyReceptionDate = 1,
  kKeyDeliveryDate = 2,
  kKeyDesiredDate = 3,
};

// Issue states: only waybills not yet printed, only printed ones; any other value all.
enum IssueState : int16_t { kIssueNew = 0, kIssueReprint = 1, kIssueAll = 2 };

// Appends to `recordNos` the DHEAD record numbers of the waybills whose key lies from
// `fromText` to `toText` (both included), leaving out deleted ones and those the issue
// state does not take. Dates may be typed with "/" or "-". Own numbers compare as
// numbers under numbering kind 0 (an empty or non-numeric bound is 0, so an empty "to"
// finds nothing); every other key as text, so an empty "to" finds only empty keys.
// `count` is the number of hits, `lineTotal` the sum of their goods-line counts. False
// when the table cannot be read or is damaged (a hit names record 0 or a record past
// the waybill counter); what was found stays; no message.
bool SearchWaybillsForPrint(Session& s, int16_t keyKind, const std::string& fromText, const std::string& toText,
                            std::vector<int32_t>& recordNos, int32_t& count, int16_t issueState,
                            int64_t& lineTotal);

}  // namespace krt
