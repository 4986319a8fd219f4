/*
 * Turns a waybill head into entries of the five search tables and finds, inserts, moves, rewrites
 * or marks those entries. An operation reaches its table through OnTable, which refuses a bad
 * table number and opens a TableView for that one call. Inserts, moves and removals go through
 * ChangeTable, which runs OnTable inside a write unit and flushes the view before the commit. The
 * update and the deleted mark put one unit around the five tables, so a later table that cannot be
 * written fails the change as a whole.
 */
#include "index/WaybillKeys.h"

#include <algorithm>
#include <cstring>

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/Journal.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"
#include "index/TableDesc.h"

namespace krt {
namespace {

bool ValidTable(int table) { return table >= 0 && table < kWaybillTables; }

// The stored bytes of a field up to its first NUL.
std::string_view RawText(const WaybillHeadRecord& head, TextField f) {
  std::string_view raw = head.Raw(f);
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  return raw;
}

// Works on the stored bytes: 0x20 is never the second byte of a CP932 character, so no character
// is split. Full-width spaces stay.
std::string_view TrimRaw(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// Stored CP932 bytes left-aligned into a field, cut without splitting a character and
// padded with spaces.
void PutRaw(SearchKeyEntry& e, TextField f, std::string_view raw) {
  // In a field of width 5, three double-byte characters are cut to n = 4 and the fifth byte
  // becomes a blank.
  std::size_t n = Cp932CutLength(raw, f.width);
  auto bytes = e.Bytes();
  // An empty text may have no bytes at all behind it (memcpy from null is undefined).
  if (n > 0) std::memcpy(bytes.data() + f.offset, raw.data(), n);
  std::memset(bytes.data() + f.offset + n, ' ', f.width - n);
}

// Does not flush: an op that changes entries must call Flush itself before it returns, as
// ChangeTable and the deleted mark do.
template <class Op>
bool OnTable(Session& s, int table, bool writeSet, Op&& op) {
  if (!ValidTable(table)) return false;
  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(table, s.NumberingKind), writeSet, retry);
  return op(v);
}

// A change of the waybill files as one write unit: the caller's, when it has one open
// (a save), else a unit of its own. Nothing of a change that fails is written.
template <class Op>
bool InUnit(Session& s, Op&& op) {
  WriteUnit unit(s, JournalLedger::kWaybill);
  if (!unit.Begin()) return false;
  if (!op()) {
    unit.Abandon();
    return false;
  }
  // The commit can still fail, so an op that succeeded is not yet a change that was written.
  return unit.Commit();
}

template <class Op>
bool ChangeTable(Session& s, int table, Op&& op) {
  // Flush runs only after op succeeded and while the unit is still open, so the view's changes
  // belong to what is committed or abandoned.
  return InUnit(s, [&] { return OnTable(s, table, true, [&](TableView& v) { return op(v) && v.Flush(); }); });
}

}  // namespace

std::string WaybillKeyText(int table, const WaybillHeadRecord& head, int numberingKind) {
  switch (table) {
    case 0:
      // The own number is held multiplied by kCurrencyScale; a stored 1234 * kCurrencyScale gives
      // "1234".
      if (numberingKind == 0) return std::to_string(head.Get(WaybillHeadRecord::ownNo) / kCurrencyScale);
      return std::string(RawText(head, WaybillHeadRecord::ownNoText));
    case 1: return std::string(RawText(head, WaybillHeadRecord::receptionDate));
    case 2: return std::string(RawText(head, WaybillHeadRecord::deliveryDate));
    case 3: return std::string(RawText(head, WaybillHeadRecord::desiredDate));
    case 4: return std::to_string(head.Get(WaybillHeadRecord::customerRecNo));
    default: return {};
  }
}

SearchKeyEntry BuildWaybillKeyEntry(int table, const WaybillHeadRecord& head, int32_t recordNo, int lineCount,
                                    int numberingKind) {
  using F = WaybillKeyFields;
  SearchKeyEntry e;
  // The string returned here lives until PutRaw is done, so the view of it stays valid during the
  // copy.
  PutRaw(e, F::key, WaybillKeyText(table, head, numberingKind));
  // Only table 4 has a sub-key: it puts the waybills of one customer in order of reception date.
  // Elsewhere the field is filled with blanks.
  PutRaw(e, F::subKeyA, table == 4 ? TrimRaw(RawText(head, WaybillHeadRecord::receptionDate)) : std::string_view{});
  PutRaw(e, F::subKeyB, {});
  e.Set(F::recordNo, recordNo);
  e.Set(F::ownNo, head.Get(WaybillHeadRecord::ownNo));
  // Texts the head never had (NUL) are blanks in the entry, as its layout has them.
  PutRaw(e, F::consigneeHead, RawText(head, WaybillHeadRecord::consigneeName));
  PutRaw(e, F::receptionDate, RawText(head, WaybillHeadRecord::receptionDate));
  PutRaw(e, F::deliveryDate, RawText(head, WaybillHeadRecord::deliveryDate));
  e.Set(F::deleted, uint8_t{0});
  e.Set(F::printed, head.Get(WaybillHeadRecord::printed));
  // The field is one byte: without the clamp 300 lines would wrap to 44, with it they are stored
  // as 255.
  e.Set(F::lineCount, static_cast<uint8_t>(std::clamp(lineCount, 0, 255)));
  return e;
}

bool WaybillKeyFind(Session& s, int16_t table, int32_t dirRecord, const std::string& key, int32_t& slot,
                    bool writeSet) {
  return OnTable(s, table, writeSet, [&](TableView& v) {
    // Found into a local first, so the caller's slot keeps its value when the search fails.
    int32_t found = 0;
    if (!FindSlot(v, dirRecord, SortKeyOfText(v.Desc(), key), found)) return false;
    slot = found;
    return true;
  });
}

bool WaybillKeyFindBlock(Session& s, int16_t table, const std::string& key, int32_t& dirRecord,
                         SearchDirEntry& rec, bool writeSet) {
  return OnTable(s, table, writeSet, [&](TableView& v) {
    int32_t d = 0;
    if (!FindBlock(v, SortKeyOfText(v.Desc(), key), d)) return false;
    // Block 0 has no directory record to read, so rec is filled by hand as a block of one slot.
    // Only these four fields are set; the others stay as the caller passed them.
    if (d == 0) {
      const TableDesc& desc = v.Desc();
      rec.Set(desc.firstSlot, BlockFirstSlot(1));
      rec.Set(desc.lastSlot, BlockFirstSlot(1));
      rec.Set(desc.firstKey, key);
      rec.Set(desc.lastKey, key);
    } else if (!v.GetDir(d, rec)) {
      return false;
    }
    dirRecord = d;
    return true;
  });
}

bool WaybillKeyFindPos(Session& s, int16_t table, const std::string& key, int32_t& position, bool writeSet) {
  return OnTable(s, table, writeSet, [&](TableView& v) {
    int32_t p = 0;
    if (!FindPos(v, SortKeyOfText(v.Desc(), key), p)) return false;
    position = p;
    return true;
  });
}

// A slot outside every block is a success with dirRecord 0, so callers must test for 0 as well as
// for false.
bool WaybillKeyLocate(Session& s, int16_t table, int32_t slot, int32_t& dirRecord, bool writeSet) {
  return OnTable(s, table, writeSet, [&](TableView& v) {
    int32_t d = 0;
    if (!Locate(v, slot, d)) return false;
    dirRecord = d;
    return true;
  });
}

bool WaybillKeyRecordGap(Session& s, int16_t table, int32_t position) {
  return ChangeTable(s, table, [&](TableView& v) { return RecordGap(v, position); });
}

bool WaybillKeyInsertAt(Session& s, int16_t table, int32_t dirRecord, int32_t slot) {
  return ChangeTable(s, table, [&](TableView& v) { return InsertAt(v, dirRecord, slot); });
}

bool WaybillKeyInsertAfter(Session& s, int16_t table, int32_t dirRecord, int32_t slot) {
  return ChangeTable(s, table, [&](TableView& v) { return InsertAfter(v, dirRecord, slot); });
}

// The slot comes before the directory record here, the reverse of the two inserts above; both are
// int32_t, so the compiler does not notice a swap.
bool WaybillKeyRemove(Session& s, int16_t table, int32_t slot, int32_t dirRecord) {
  return ChangeTable(s, table, [&](TableView& v) { return Remove(v, slot, dirRecord); });
}

bool InsertWaybillKey(Session& s, int16_t table, const SearchKeyEntry& e, int32_t recordNo) {
  return ChangeTable(s, table, [&](TableView& v) { return InsertEntry(v, e, recordNo); });
}

// Being declared static here gives the definition below internal linkage too, though it does not
// repeat the word.
static bool UpdateWaybillKeysInUnit(Session& s, const WaybillHeadRecord& saved, int32_t recordNo, int lineCount);

bool UpdateWaybillKeys(Session& s, const WaybillHeadRecord& /*stored*/, const WaybillHeadRecord& saved,
                       int32_t recordNo, bool /*existed*/, int lineCount) {
  return InUnit(s, [&] { return UpdateWaybillKeysInUnit(s, saved, recordNo, lineCount); });
}

bool UpdateWaybillKeysInUnit(Session& s, const WaybillHeadRecord& saved, int32_t recordNo, int lineCount) {
  // The five tables' counter records are neighbours: one read for all of them.
  std::vector<KanriMgmtRecord> counters, ledger;
  // Both reads come before the first table is touched. The records start at table 0's counter, so
  // counters[k] belongs to table k.
  if (!ReadCounterRecords(s, WaybillTableDesc(0, s.NumberingKind).counterRecord, kWaybillTables, true, counters) ||
      !ReadCounterRecords(s, kanri::kWaybillCounter, 1, true, ledger))
    return false;
  for (int16_t k = 0; k < kWaybillTables; ++k) {
    bool ok = ChangeTable(s, k, [&](TableView& v) {
      const TableDesc& desc = v.Desc();
      v.PresetCounter(counters[static_cast<std::size_t>(k)]);
      v.PresetLedgerCount(ledger[0].Get(KanriMgmtRecord::a[0]));
      SearchKeyEntry e = BuildWaybillKeyEntry(k, saved, recordNo, lineCount, s.NumberingKind);
      // A new waybill too goes through the replacement: a save that stopped after its
      // keys and is run again finds them in place instead of listing the waybill twice.
      return ReplaceEntry(v, e, recordNo, [&](const SearchKeyEntry& there, const SearchKeyEntry& now) {
        // Equal texts mean the entry keeps its place. If only the delivery date changed, table 2
        // moves its entry while the other four rewrite theirs in place.
        return EntryCompareText(desc, there) == EntryCompareText(desc, now);
      });
    });
    if (!ok) return false;
  }
  return true;
}

bool MarkWaybillKeysDeleted(Session& s, int32_t recordNo) {
  // A missing entry does not stop the marking: the other tables are still marked and committed,
  // but the result is false. False therefore does not mean that nothing was written.
  bool complete = true;
  auto mark = [&](int16_t k) {
    return OnTable(s, k, false, [&](TableView& v) {
      int32_t slot = 0;
      if (!v.GetMirror(recordNo, slot)) return false;
      SearchKeyEntry e;
      if (slot != 0 && !v.GetEntry(slot, e)) return false;
      // The test for slot 0 must come first, as e was not read in that case. The record number is
      // compared so that a mirror pointing at another waybill's entry does not get that one
      // marked.
      if (slot == 0 || e.Get(v.Desc().recordNo) != recordNo) {
        complete = false;
        return true;
      }
      e.Set(WaybillKeyFields::deleted, uint8_t{1});
      v.PutEntry(slot, e);
      return v.Flush();
    });
  };
  bool ok = InUnit(s, [&] {
    for (int16_t k = 0; k < kWaybillTables; ++k)
      if (!mark(k)) return false;
    return true;
  });
  return ok && complete;
}

bool WaybillKeyMove(Session& s, int16_t table, int32_t oldSlot, const SearchKeyEntry& newEntry) {
  return ChangeTable(s, table, [&](TableView& v) {
    // Checked before the removal, so a table that fails the check is left as it was.
    if (!CheckTableForChange(v)) return false;
    if (oldSlot != 0) {
      // The old slot must hold this record's entry: anything else is a damaged mirror.
      SearchKeyEntry there;
      if (!v.GetEntry(oldSlot, there) || there.Get(v.Desc().recordNo) != newEntry.Get(v.Desc().recordNo))
        return false;
      int32_t d = 0;
      // An old slot that no block holds fails the move; going on would insert a second entry
      // beside the one not removed.
      if (!Locate(v, oldSlot, d) || d == 0 || !Remove(v, oldSlot, d)) return false;
    }
    return InsertEntry(v, newEntry, newEntry.Get(v.Desc().recordNo));
  });
}

}  // namespace krt
