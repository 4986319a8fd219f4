#include "batchprint/WaybillSelection.h"

#include <cstring>
#include <optional>

#include "index/KeyOrder.h"
#include "index/LookupBlocks.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"

namespace krt {
namespace {

using F = WaybillKeyFields;

std::string WithoutDateMarks(std::string t) {
  std::string out;
  for (char c : t)
    if (c != '/' && c != '-') out += c;
  return out;
}

}  // namespace

bool SearchWaybillsForPrint(Session& s, int16_t keyKind, const std::string& fromText, const std::string& toText,
                            std::vector<int32_t>& recordNos, int32_t& count, int16_t issueState,
                            int64_t& lineTotal) {
  lineTotal = 0;
  count = 0;
  if (keyKind < kKeyOwnNumber || keyKind > kKeyDesiredDate) return false;
  const std::string from = keyKind == kKeyOwnNumber ? fromText : WithoutDateMarks(fromText);
  const std::string to = keyKind == kKeyOwnNumber ? toText : WithoutDateMarks(toText);

  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(keyKind, s.NumberingKind), false, retry);
  const TableDesc& desc = v.Desc();
  const bool numeric = desc.order == KeyOrder::kNumeric;
  // Bounds in the table's own order: a bound that is no number counts as 0.
  const SortKey fromKey = SortKeyOfText(desc, from), toKey = SortKeyOfText(desc, to);
  const int64_t fromNo = ParseKeyNumber(from).value_or(0), toNo = ParseKeyNumber(to).value_or(0);

  int32_t start = 0, blocks = 0;
  if (!FindStartBlock(
          v, [&](const SearchDirEntry& rec) { return CompareFirstKey(desc, rec, fromKey); }, start, blocks))
    return false;
  if (start == 0) return true;
  // An entry naming no stored waybill (record 0, or past the waybill counter) is a
  // damaged table: the run would print and mark records that are not the waybill.
  int32_t waybills = 0;
  if (!v.LedgerCount(waybills)) return false;
  bool damaged = false;

  auto belowFrom = [&](const SearchKeyEntry& e) { return CompareEntryKey(desc, e, fromKey); };
  // Taking one entry that does not lie below the start; false when it lies past the
  // range, which ends the walk.
  auto take = [&](const SearchKeyEntry& e, bool pastTo) {
    if (numeric) {
      const int64_t own = e.Get(F::ownNo);
      if (own < fromNo || own > toNo) return false;
    } else if (pastTo) {
      return false;
    }
    if (e.Get(F::deleted) != 0) return true;
    const int32_t r = e.Get(F::recordNo);
    if (r < 1 || r > waybills) {
      damaged = true;
      return false;
    }
    const uint8_t printed = e.Get(F::printed);
    if (issueState == kIssueNew && printed != 0) return true;
    if (issueState == kIssueReprint && printed != 1) return true;
    recordNos.push_back(r);
    lineTotal += e.Get(F::lineCount);
    ++count;
    return true;
  };

  // A day's waybills follow one another: an entry whose stored key is byte for byte
  // that of the entry before compares with both bounds as that one did.
  const bool plainKey = !desc.compositeKey;
  std::vector<uint8_t> lastKey(desc.key.width);
  bool lastKnown = false;
  int lastFrom = 0;
  bool lastPastTo = false;
  auto compareBounds = [&](const SearchKeyEntry& e, int& fromSign, bool& pastTo) {
    const uint8_t* key = e.Bytes().data() + desc.key.offset;
    if (plainKey && lastKnown && std::memcmp(key, lastKey.data(), lastKey.size()) == 0) {
      fromSign = lastFrom;
      pastTo = lastPastTo;
      return;
    }
    fromSign = belowFrom(e);
    pastTo = !numeric && fromSign >= 0 && CompareEntryKey(desc, e, toKey) > 0;
    if (!plainKey) return;
    std::memcpy(lastKey.data(), key, lastKey.size());
    lastKnown = true;
    lastFrom = fromSign;
    lastPastTo = pastTo;
  };

  bool found = false;
  SearchDirEntry rec;
  for (int32_t d = start; d <= blocks; ++d) {
    BlockRef b;
    bool usable = false;
    if (!ReadLookupBlock(v, d, rec, b, usable)) return false;
    if (!usable) continue;
    int32_t firstPlace = 1;
    if (!found) {
      const SearchKeyEntry* last = nullptr;
      if (d == start) {
        if (!v.PeekEntry(b.last, last)) return false;
        if (belowFrom(*last) < 0) continue;
      }
      found = true;
      bool hit = false;
      if (!FirstNotBelow(v, b, belowFrom, firstPlace, hit)) return false;
      if (firstPlace > b.last - b.first + 1) continue;
    }
    for (int32_t sl = b.first + firstPlace - 1; sl <= b.last; ++sl) {
      const SearchKeyEntry* e = nullptr;
      if (!v.PeekEntry(sl, e)) return false;
      // Inside a block that is already past the start, an entry below the bound (a
      // table another program is changing) is passed over.
      int fromSign = 0;
      bool pastTo = false;
      compareBounds(*e, fromSign, pastTo);
      if (fromSign < 0) continue;
      if (!take(*e, pastTo)) return !damaged;
    }
  }
  return true;
}

}  // namespace krt
