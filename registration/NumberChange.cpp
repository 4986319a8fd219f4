/*
 * Gives a record of one of the four ledgers another number in two passes. The first pass checks
 * through the standing handles without a lock, so a refusal there holds nobody up. The second
 * opens the write handles, locks the ledger's header record, begins a write unit, repeats the
 * checks, then rewrites the record and swaps its number entry before it commits and unlocks. A
 * small wrapper around the four record shapes lets this sequence be written once. The last
 * functions turn the result into the operator's text.
 */
#include "registration/NumberChange.h"

#include "common/FileSets.h"
#include "common/LedgerRecords.h"
#include "common/Text.h"
#include "index/BlockScheme.h"
#include "index/GoodsFarmKeys.h"
#include "index/KeyOrder.h"
#include "index/PartyTables.h"
#include "index/TableView.h"

namespace krt {
namespace {

// A write handle is the standing slot plus slot::kWrite; the header lock is taken and given back
// through this one.
constexpr int kKanriWrite = slot::kKanri + slot::kWrite;

// The standing slot of the ledger; callers add slot::kWrite for the write handle. The 0 after the
// switch is reached just for a value outside the enum.
int LedgerSlot(LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return slot::kCustomer;
    case LedgerKind::kRequester: return slot::kRequester;
    case LedgerKind::kFarm: return slot::kFarm;
    case LedgerKind::kGoods: return slot::kGoods;
  }
  return 0;
}

// One record of the ledger file, whatever its shape, with its number and name.
struct AnyRecord {
  // Chooses which of the four records below is in use; the other three stay at their initial
  // values.
  LedgerKind ledger;
  CustomerRecord customer;
  RequesterRecord requester;
  FarmRecord farm;
  GoodsRecord goods;

  bool Read(Session& s, int sl, int32_t r, RetryRule& retry) {
    switch (ledger) {
      case LedgerKind::kCustomer: return ReadSlotRecord(s, sl, r, customer, retry);
      case LedgerKind::kRequester: return ReadSlotRecord(s, sl, r, requester, retry);
      case LedgerKind::kFarm: return ReadSlotRecord(s, sl, r, farm, retry);
      case LedgerKind::kGoods: return ReadSlotRecord(s, sl, r, goods, retry);
    }
    return false;
  }
  bool Write(Session& s, int sl, int32_t r, RetryRule& retry) {
    // A failed extension ends the write here, before the record is put out.
    if (!ExtendSlotFile(s, sl, r)) return false;
    switch (ledger) {
      case LedgerKind::kCustomer: return WriteSlotRecord(s, sl, r, customer, retry);
      case LedgerKind::kRequester: return WriteSlotRecord(s, sl, r, requester, retry);
      case LedgerKind::kFarm: return WriteSlotRecord(s, sl, r, farm, retry);
      case LedgerKind::kGoods: return WriteSlotRecord(s, sl, r, goods, retry);
    }
    return false;
  }
  // Trimmed, so that it can be compared directly with the trimmed number the dialog showed.
  std::string Number() const {
    switch (ledger) {
      case LedgerKind::kCustomer: return customer.Trimmed(CustomerRecord::partyNo);
      case LedgerKind::kRequester: return requester.Trimmed(RequesterRecord::partyNo);
      case LedgerKind::kFarm: return farm.Trimmed(FarmRecord::partyNo);
      case LedgerKind::kGoods: return goods.Trimmed(GoodsRecord::goodsNo);
    }
    return {};
  }
  void SetNumber(const std::string& n) {
    switch (ledger) {
      case LedgerKind::kCustomer: customer.Set(CustomerRecord::partyNo, n); break;
      case LedgerKind::kRequester: requester.Set(RequesterRecord::partyNo, n); break;
      case LedgerKind::kFarm: farm.Set(FarmRecord::partyNo, n); break;
      case LedgerKind::kGoods: goods.Set(GoodsRecord::goodsNo, n); break;
    }
  }
  // The number table's entry of the record as it now stands.
  SearchKeyEntry NumberEntry(int32_t r) const {
    // Built from the fields in memory, so SetNumber must have run first or the entry would carry
    // the old number. Customer and requester pass number and name through a PartyKeySource, while
    // farm and goods have builders that take the record's own fields.
    switch (ledger) {
      case LedgerKind::kCustomer: {
        PartyKeySource src;
        src.number = Number();
        src.name = FieldText(customer.Get(CustomerRecord::name), kTrimRight);
        return BuildPartyKeyEntry(kPartyNumberKey, src, r);
      }
      case LedgerKind::kRequester: {
        PartyKeySource src;
        src.number = Number();
        src.name = FieldText(requester.Get(RequesterRecord::name), kTrimRight);
        return BuildPartyKeyEntry(kPartyNumberKey, src, r);
      }
      case LedgerKind::kFarm: return BuildFarmKeyEntry(kPartyNumberKey, FarmKeySource(farm), r);
      case LedgerKind::kGoods: return BuildGoodsKeyEntry(kGoodsNumberKey, goods, r);
    }
    return {};
  }
};

}  // namespace

// Reads through the standing handle and takes no lock, so the answer can be out of date by the
// time a write starts. On failure `number` is left as it was.
bool ReadLedgerNumber(Session& s, LedgerKind ledger, int32_t recordNo, std::string& number) {
  AnyRecord rec{ledger, {}, {}, {}, {}};
  RetryRule retry(s.files);
  if (!rec.Read(s, LedgerSlot(ledger), recordNo, retry)) return false;
  number = rec.Number();
  return true;
}

NumberChangeResult ChangeLedgerNumber(Session& s, LedgerKind ledger, int32_t recordNo, const std::string& shownNumber,
                                      const std::string& newNumber) {
  const std::string t = TrimSpaces(newNumber), shown = TrimSpaces(shownNumber);
  int32_t holder = 0;
  // The record itself is excepted, so giving it the number it already has is not refused as a
  // duplicate.
  if (!RecordHoldingNumber(s, ledger, t, recordNo, holder)) return NumberChangeResult::kFailed;
  if (holder != 0) return NumberChangeResult::kNumberExists;
  std::string onFile;
  if (!ReadLedgerNumber(s, ledger, recordNo, onFile)) return NumberChangeResult::kFailed;
  if (onFile != shown) return NumberChangeResult::kAlreadyChanged;

  const int32_t header = LedgerHeaderRecord(ledger);
  // Declared before the handles are opened, so each return below, also one where the second open
  // fails, goes through its destructor.
  LedgerWriteEnd closing{s, ledger, header};
  if (!OpenLedgerWriteSet(s, ledger) || !OpenKanriFile2(s)) return NumberChangeResult::kFailed;
  int err = 0;
  if (!s.files.LockRecordRetry(s.Handle(kKanriWrite), header, err)) return NumberChangeResult::kFailed;
  // Set once the lock is held; set earlier, a failed lock would make the destructor unlock a
  // record this call does not own.
  closing.locked = true;
  // The record and its number entry change as one unit: a process killed in between
  // leaves both old or both new, once the next writer has begun.
  WriteUnit unit(s, LedgerJournal(ledger));
  // The unit is declared after `closing` and so is destroyed before it: on an early return the
  // unit ends while the header is still locked.
  if (!unit.Begin()) return NumberChangeResult::kFailed;

  RetryRule retry(s.files);
  KanriMgmtRecord counter = BlankKanriMgmtRecord();
  if (!ReadSlotRecord(s, kKanriWrite, header, counter, retry)) return NumberChangeResult::kFailed;
  // Valid records run from 1 to a(0). With a(0) at 120, both 0 and 121 fail here before the ledger
  // file is touched.
  if (recordNo < 1 || recordNo > counter.Get(KanriMgmtRecord::a[0])) return NumberChangeResult::kFailed;
  // Both checks again under the lock: another PC may have changed either meanwhile.
  if (!RecordHoldingNumber(s, ledger, t, recordNo, holder)) return NumberChangeResult::kFailed;
  if (holder != 0) return NumberChangeResult::kNumberExists;
  AnyRecord rec{ledger, {}, {}, {}, {}};
  const int sl = LedgerSlot(ledger) + slot::kWrite;
  // Read anew through the write handle, so the fields other than the number go back as the ledger
  // holds them now and not as a screen saw them.
  if (!rec.Read(s, sl, recordNo, retry)) return NumberChangeResult::kFailed;
  if (rec.Number() != shown) return NumberChangeResult::kAlreadyChanged;
  rec.SetNumber(t);
  if (!rec.Write(s, sl, recordNo, retry)) return NumberChangeResult::kFailed;

  // The number entry is replaced through the engine: taken out where the mirror says
  // and inserted at the new key's place; a record without an entry only gets one.
  TableView v(s, LedgerNumberTable(ledger), true, retry);
  const TableDesc& desc = v.Desc();
  // Compares the sort keys of two entries under this table's own description, which is how
  // ReplaceEntry is told whether the entry it finds has the same key.
  auto sameKey = [&](const SearchKeyEntry& there, const SearchKeyEntry& now) {
    return CompareKeys(EntrySortKey(desc, there), EntrySortKey(desc, now)) == 0;
  };
  // The order matters: the commit is reached after the entry is replaced and the view flushed, and
  // a failure in either one returns with the unit uncommitted.
  if (!ReplaceEntry(v, rec.NumberEntry(recordNo), recordNo, sameKey) || !v.Flush() || !unit.Commit())
    return NumberChangeResult::kFailed;

  // A failed unlock leaves `locked` true, so the destructor tries once more.
  closing.locked = !s.files.UnlockRecord(s.Handle(kKanriWrite), header, err);
  // The result is kept in a variable so that the management file's handle is released too,
  // whatever the ledger's release gave.
  const bool setClosed = ReleaseLedgerWriteSet(s, ledger);
  if (!ReleaseKanriFile2(s) || !setClosed) return NumberChangeResult::kFailed;
  return NumberChangeResult::kChanged;
}

std::string NumberExistsMessage(const Session& s, LedgerKind ledger) {
  // Fixed wording: the farm label set in the session does not appear here, unlike the other
  // ledgers' words.
  if (ledger == LedgerKind::kFarm) return "同一場所(農園)№が存在します。";
  return "同一" + LedgerWord(s, ledger) + "№が存在します。";
}

std::string NumberChangeMessage(const Session& s, LedgerKind ledger, NumberChangeResult result) {
  switch (result) {
    case NumberChangeResult::kChanged: return "変更しました。";
    case NumberChangeResult::kNumberExists: return NumberExistsMessage(s, ledger);
    case NumberChangeResult::kAlreadyChanged: return "変更のコードが既に変更されています。";
    // Shares the text after the switch, which also serves a value outside the enum.
    case NumberChangeResult::kFailed: break;
  }
  return "変更に失敗しました。";
}

}  // namespace krt
