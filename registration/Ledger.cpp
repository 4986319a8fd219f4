/*
 * Maps a ledger kind to its word, journal, header record, file sets and number table, and answers
 * questions about number order: who holds a number, which record is first or last, and which is
 * next to another. In those lookups false means that reading failed, while the answer itself comes
 * back in recordNo. The check for a taken number exists twice, once through the ledger search and
 * once entry by entry in the write set. Stepping uses a record's mirror only after reading the
 * entry there back.
 */
#include "registration/Ledger.h"

#include "common/FileSets.h"
#include "common/Text.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"
#include "index/LedgerLookups.h"
#include "index/TableView.h"
#include "index/WaybillLookups.h"
#include "registration/NumberChange.h"

namespace krt {

std::string LedgerWord(const Session& s, LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return "顧客";
    case LedgerKind::kRequester: return "依頼主";
    case LedgerKind::kFarm: return s.FarmLabel;
    case LedgerKind::kGoods: return "商品";
  }
  return {};
}

JournalLedger LedgerJournal(LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return JournalLedger::kCustomer;
    case LedgerKind::kRequester: return JournalLedger::kRequester;
    case LedgerKind::kFarm: return JournalLedger::kFarm;
    case LedgerKind::kGoods: return JournalLedger::kGoods;
  }
  // Reached only by a value outside the four kinds. Unlike the neighbouring functions, which then
  // give empty, 0 or false, this one gives the customer journal.
  return JournalLedger::kCustomer;
}

int32_t LedgerHeaderRecord(LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return kanri::kCustomerCounter;
    case LedgerKind::kRequester: return kanri::kRequesterCounter;
    case LedgerKind::kFarm: return kanri::kFarmCounter;
    case LedgerKind::kGoods: return kanri::kGoodsCounter;
  }
  return 0;
}

bool OpenLedgerWriteSet(Session& s, LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return OpenCustomerFileSet2(s);
    case LedgerKind::kRequester: return OpenRequesterFileSet2(s);
    case LedgerKind::kFarm: return OpenFarmFileSet2(s);
    case LedgerKind::kGoods: return OpenGoodsFileSet2(s);
  }
  return false;
}

bool ReleaseLedgerWriteSet(Session& s, LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return ReleaseCustomerFileSet2(s);
    case LedgerKind::kRequester: return ReleaseRequesterFileSet2(s);
    case LedgerKind::kFarm: return ReleaseFarmFileSet2(s);
    case LedgerKind::kGoods: return ReleaseGoodsFileSet2(s);
  }
  return false;
}

// The order matters: the write set is released while the header is still locked, and the
// management file goes last because the unlock needs its handle. Without a lock held, only the two
// releases run.
LedgerWriteEnd::~LedgerWriteEnd() {
  ReleaseLedgerWriteSet(s, ledger);
  int err = 0;
  if (locked) s.files.UnlockRecord(s.Handle(slot::kKanri + slot::kWrite), header, err);
  ReleaseKanriFile2(s);
}

bool CloseLedgerWriteSet(Session& s, LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return CloseCustomerFileSet2(s);
    case LedgerKind::kRequester: return CloseRequesterFileSet2(s);
    case LedgerKind::kFarm: return CloseFarmFileSet2(s);
    case LedgerKind::kGoods: return CloseGoodsFileSet2(s);
  }
  return false;
}

// Table 0 is the one in number order; the searches and steps below all go through it.
TableDesc LedgerNumberTable(LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return CustomerTableDesc(0);
    case LedgerKind::kRequester: return RequesterTableDesc(0);
    case LedgerKind::kFarm: return FarmTableDesc(0);
    case LedgerKind::kGoods: return GoodsTableDesc(0);
  }
  return {};
}

NumberFill NumberFillOf(const KanriMgmtRecord& entryOptions, LedgerKind ledger) {
  // Each ledger has a pair of fields, the switch and then the digits. For a farm, field 66 equal
  // to 1 turns filling on and field 67 gives the width. The pairs do not follow the order of the
  // kinds elsewhere.
  std::size_t at = 60;
  switch (ledger) {
    case LedgerKind::kCustomer: at = 60; break;
    case LedgerKind::kGoods: at = 62; break;
    case LedgerKind::kRequester: at = 64; break;
    case LedgerKind::kFarm: at = 66; break;
  }
  return {entryOptions.Get(KanriMgmtRecord::f[at]) == 1, static_cast<int>(entryOptions.Get(KanriMgmtRecord::f[at + 1]))};
}

// With 5 digits, " 42 " becomes "00042". A number already long enough comes back as typed, spaces
// included, and a blank one comes back empty. Length is counted by CharCount, not in bytes.
std::string ZeroFilled(const std::string& typed, const NumberFill& fill) {
  if (!fill.on) return typed;
  const std::string t = TrimSpaces(typed);
  if (t.empty()) return {};
  const std::size_t n = CharCount(t);
  if (n >= static_cast<std::size_t>(fill.digits)) return typed;
  return std::string(static_cast<std::size_t>(fill.digits) - n, '0') + t;
}

// True says that the search worked, not that a holder was found: recordNo stays 0 when none is
// seen. The record given as except may keep its own number.
bool RecordHoldingNumber(Session& s, LedgerKind ledger, const std::string& number, int32_t except, int32_t& recordNo) {
  recordNo = 0;
  const std::string t = TrimSpaces(number);
  LedgerRows rows;
  int32_t count = 0, position = 0;
  // Equal keys stand together: the first few from the number on tell whether another
  // record holds it, also in a table that holds the record's own entry beside it.
  constexpr int32_t kLook = 8;
  if (!SearchLedgerTable(s, LedgerNumberTable(ledger), kLook, kMatchFrom, t, rows, count, position)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    // The number table shows the number itself (the goods table its key).
    if (TrimSpaces(rows.text1[at]) != t) break;
    if (rows.recordNo[at] != except && rows.recordNo[at] != 0) {
      recordNo = rows.recordNo[at];
      return true;
    }
  }
  return true;
}

bool RecordHoldingNumberInWriteSet(Session& s, LedgerKind ledger, const std::string& number, int32_t except,
                                   int32_t& recordNo) {
  recordNo = 0;
  RetryRule retry(s.files);
  TableView v(s, LedgerNumberTable(ledger), true, retry);
  if (!v.LoadCounter()) return false;
  const SortKey key = SortKeyOfText(v.Desc(), TrimSpaces(number));
  int32_t d = 0;
  if (!FindBlock(v, key, d)) return false;
  // The block that takes the key ends with its equal entries; a run of them may begin
  // blocks before it.
  for (; d >= 1; --d) {
    SearchDirEntry rec;
    if (!v.GetDir(d, rec)) return false;
    const BlockRef b = BlockOf(v.Desc(), rec, d);
    // Bad block bounds fail the call instead of being skipped, since skipping could report a taken
    // number as free.
    if (b.first <= 0 || b.last < b.first || b.last - b.first >= kBlockSlots) return false;
    for (int32_t p = b.last; p >= b.first; --p) {
      SearchKeyEntry e;
      if (!v.GetEntry(p, e)) return false;
      const int order = CompareKeys(EntrySortKey(v.Desc(), e), key);
      if (order < 0) return true;
      const int32_t holder = e.Get(v.Desc().recordNo);
      if (order == 0 && holder != 0 && holder != except) {
        recordNo = holder;
        return true;
      }
    }
  }
  return true;
}

namespace {

bool EntryRecord(TableView& v, int32_t slot, int32_t& recordNo) {
  SearchKeyEntry e;
  if (!v.GetEntry(slot, e)) return false;
  recordNo = e.Get(v.Desc().recordNo);
  return true;
}

}  // namespace

// An empty table is no failure: the result is true with recordNo 0. Blocks count from 1, so the
// last is the block count itself.
bool LedgerFirstLast(Session& s, LedgerKind ledger, bool first, int32_t& recordNo) {
  recordNo = 0;
  RetryRule retry(s.files);
  TableView v(s, LedgerNumberTable(ledger), false, retry);
  if (!v.LoadCounter()) return false;
  const int32_t blocks = v.A0();
  if (blocks <= 0) return true;
  SearchDirEntry rec;
  if (!v.GetDir(first ? 1 : blocks, rec)) return false;
  const BlockRef b = BlockOf(v.Desc(), rec, first ? 1 : blocks);
  const int32_t p = first ? b.first : b.last;
  if (p <= 0) return true;
  return EntryRecord(v, p, recordNo);
}

namespace {

// The first entry from slot p on (next) or from p back (previous), across blocks, that
// names a record other than `current`; `current` when there is none. Slot p lies in
// block d or just past one of its ends.
bool WalkFrom(TableView& v, int32_t d, int32_t p, bool next, int32_t current, int32_t& recordNo) {
  // Set at once, so that running off either end of the table leaves the caller on the current
  // record.
  recordNo = current;
  const int32_t blocks = v.A0();
  SearchDirEntry rec;
  BlockRef b;
  auto load = [&](int32_t at) {
    if (!v.GetDir(at, rec)) return false;
    b = BlockOf(v.Desc(), rec, at);
    return true;
  };
  // Blocks a damaged directory left empty are passed over.
  auto usable = [&] { return b.first > 0 && b.last >= b.first && b.last - b.first < kBlockSlots; };
  if (d < 1 || d > blocks) return true;
  if (!load(d)) return false;
  for (;;) {
    if (usable() && p >= b.first && p <= b.last) {
      int32_t r = 0;
      if (!EntryRecord(v, p, r)) return false;
      // Empty entries and further entries of the current record are passed over, so a step cannot
      // stop where it began.
      if (r != 0 && r != current) {
        recordNo = r;
        return true;
      }
      p += next ? 1 : -1;
      continue;
    }
    // If the block holds slots 5 to 7 and p has become 8, the next block is loaded and p moves to
    // its first slot, or to its last when going back. An unusable block leaves p alone, and the
    // next round moves on again.
    d += next ? 1 : -1;
    if (d < 1 || d > blocks) return true;
    if (!load(d)) return false;
    if (usable()) p = next ? b.first : b.last;
  }
}

}  // namespace

bool LedgerStep(Session& s, LedgerKind ledger, int32_t current, bool next, int32_t& recordNo) {
  recordNo = current;
  RetryRule retry(s.files);
  TableView v(s, LedgerNumberTable(ledger), false, retry);
  if (!v.LoadCounter()) return false;
  int32_t p = 0, d = 0, holder = 0;
  // The mirror gives the slot of the record's entry, Locate the block around it, and the entry
  // read back must name the same record before the slot is used.
  if (current > 0 && !v.GetMirror(current, p)) return false;
  if (p > 0 && !Locate(v, p, d)) return false;
  if (p > 0 && d > 0 && !EntryRecord(v, p, holder)) return false;
  if (p > 0 && d > 0 && holder == current) return WalkFrom(v, d, next ? p + 1 : p - 1, next, current, recordNo);
  // No entry of the record where its mirror says (a change that stopped half-way):
  // step from the place its number takes in the order.
  std::string number;
  if (!ReadLedgerNumber(s, ledger, current, number)) return false;
  const SortKey key = SortKeyOfText(v.Desc(), number);
  int32_t slot = 0;
  if (!FindBlock(v, key, d) || (d > 0 && !FindSlot(v, d, key, slot))) return false;
  if (d == 0) return true;
  // The record has no entry of its own here, so the entry at slot is already the next one. With
  // slot 12, next starts at 12 and previous at 11, whereas a record whose own entry is at 12
  // starts at 13 or 11 above.
  return WalkFrom(v, d, next ? slot : slot - 1, next, current, recordNo);
}

}  // namespace krt
