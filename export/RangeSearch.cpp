/*
 * Collects record numbers from a sorted key table by walking its blocks in directory order. The
 * four ledger functions pass their table descriptions to ByRange, which turns a kind into one
 * table and either a bounded or a whole walk by SearchTableByRange. A bounded walk first looks for
 * its start block and start place and ends at the first key above the range; a whole walk takes
 * each entry of the usable blocks.
 */
#include "export/RangeSearch.h"

#include "index/KeyOrder.h"
#include "index/LookupBlocks.h"
#include "index/TableView.h"

namespace krt {

bool SearchTableByRange(Session& s, const TableDesc& desc, bool wholeTable, const std::string& fromText,
                        const std::string& toText, std::vector<int32_t>& recordNos) {
  RetryRule retry(s.files);
  TableView v(s, desc, false, retry);
  // Both bounds are built by the table's own description, so they compare in the order the table
  // is sorted in.
  const SortKey fromKey = SortKeyOfText(desc, fromText), toKey = SortKeyOfText(desc, toText);
  int32_t start = 1;
  if (!wholeTable) {
    if (!FindStartBlock(v, [&](const SearchDirEntry& rec) { return CompareFirstKey(desc, rec, fromKey); }, start))
      return false;
    // No block to start from is an empty result, not a failure.
    if (start == 0) return true;
  }
  int32_t blocks = 0;
  if (!LiveBlockCount(v, blocks)) return false;
  auto belowFrom = [&](const SearchKeyEntry& e) { return CompareEntryKey(desc, e, fromKey); };

  bool started = wholeTable;
  SearchDirEntry rec;
  for (int32_t d = start; d <= blocks; ++d) {
    BlockRef b;
    bool usable = false;
    if (!ReadLookupBlock(v, d, rec, b, usable)) return false;
    if (!usable) continue;
    int32_t firstPlace = 1;
    if (!started) {
      // If the start block holds A to F and the range begins at G, its last entry is already below
      // the bound and the walk goes on to the next block. An unusable start block is skipped
      // above, and the start place is then sought in the next usable one.
      if (d == start) {
        const SearchKeyEntry* last = nullptr;
        if (!v.PeekEntry(b.last, last)) return false;
        if (belowFrom(*last) < 0) continue;
      }
      started = true;
      bool hit = false;
      if (!FirstNotBelow(v, b, belowFrom, firstPlace, hit)) return false;
    }
    // Places count from 1 within the block: with b.first 101 and firstPlace 3 the walk begins at
    // slot 103.
    for (int32_t sl = b.first + firstPlace - 1; sl <= b.last; ++sl) {
      const SearchKeyEntry* e = nullptr;
      if (!v.PeekEntry(sl, e)) return false;
      if (!wholeTable) {
        // Past the start, an entry below the bound (a table another program is
        // changing) is passed over; the first one above the range ends the walk.
        if (belowFrom(*e) < 0) continue;
        // Only a key above the bound stops the walk, so all entries equal to it are taken. When
        // the from bound lies above the to bound, the first entry reached ends it with nothing
        // found.
        if (CompareEntryKey(desc, *e, toKey) > 0) return true;
      }
      recordNos.push_back(e->Get(desc.recordNo));
    }
  }
  return true;
}

namespace {

template <class DescOf>
bool ByRange(Session& s, int16_t kind, int tables, DescOf descOf, const std::string& from, const std::string& to,
             std::vector<int32_t>& recordNos) {
  if (kind == kWholeLedgerByNumber) return SearchTableByRange(s, descOf(0), true, from, to, recordNos);
  if (kind == kWholeLedgerByName) return SearchTableByRange(s, descOf(1), true, from, to, recordNos);
  // Checked before descOf is called, so a table description is never asked for a kind the ledger
  // lacks.
  if (kind < 0 || kind >= tables) return true;
  return SearchTableByRange(s, descOf(kind), false, from, to, recordNos);
}

}  // namespace

bool SearchCustomersByRange(Session& s, int16_t kind, const std::string& from, const std::string& to,
                            std::vector<int32_t>& recordNos) {
  return ByRange(s, kind, kPartyTables, CustomerTableDesc, from, to, recordNos);
}
bool SearchRequestersByRange(Session& s, int16_t kind, const std::string& from, const std::string& to,
                             std::vector<int32_t>& recordNos) {
  return ByRange(s, kind, kPartyTables, RequesterTableDesc, from, to, recordNos);
}
bool SearchFarmsByRange(Session& s, int16_t kind, const std::string& from, const std::string& to,
                        std::vector<int32_t>& recordNos) {
  return ByRange(s, kind, kPartyTables, FarmTableDesc, from, to, recordNos);
}
bool SearchGoodsByRange(Session& s, int16_t kind, const std::string& from, const std::string& to,
                        std::vector<int32_t>& recordNos) {
  return ByRange(s, kind, kGoodsTables, GoodsTableDesc, from, to, recordNos);
}

}  // namespace krt
