#include "registration/RecordWrite.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/KanriRecords.h"
#include "index/NewRecord.h"
#include "index/PartyTables.h"

namespace krt {
namespace {

// The ledger file of each ledger (its first slot).
int LedgerMainSlot(LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return slot::kCustomer;
    case LedgerKind::kRequester: return slot::kRequester;
    case LedgerKind::kFarm: return slot::kFarm;
    case LedgerKind::kGoods: return slot::kGoods;
  }
  return slot::kCustomer;
}

constexpr int32_t kLastAutomaticNumber = 9999999;

std::string AutomaticNumber(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "A%07d", static_cast<int>(n));
  return buf;
}

struct ByteRange {
  std::size_t offset, length;
};

template <std::size_t N>
void Keep(PackedRecord<N>& image, const PackedRecord<N>& stored, std::initializer_list<ByteRange> ranges) {
  for (const ByteRange& r : ranges) std::memcpy(image.Bytes().data() + r.offset, stored.Bytes().data() + r.offset, r.length);
}

// What the windows do not show: the customer's leading 8 bytes, the field and numbers
// after the reading; in its second part the numbers after the remarks and every flag
// but the tax flag.
void KeepHiddenCustomer(CustomerRecord& rec, CustomerRecord2& rec2, const CustomerRecord& from,
                        const CustomerRecord2& from2) {
  Keep(rec, from, {{0, 8}, {116, 10}});
  Keep(rec2, from2, {{368, 14}, {382, 1}, {384, 8}});
}

// The requester's leading 8 bytes, the numbers after the reading, the flag bytes and
// the old-format list.
void KeepHiddenRequester(RequesterRecord& rec, const RequesterRecord& from) { Keep(rec, from, {{0, 8}, {116, 6}, {440, 90}}); }

template <class Record>
bool PutRecord(Session& s, int sl, int32_t r, const Record& rec, RetryRule& retry) {
  return ExtendSlotFile(s, sl, r) && WriteSlotRecord(s, sl, r, rec, retry);
}

constexpr int kKanriWrite = slot::kKanri + slot::kWrite;

// The list write under the lock of record 42, shared by the registration and the
// list store.
bool MergeStoredList(Session& s, int32_t r, const CustomerListEdit& edit, RequesterRecord1& list, RetryRule& retry,
                     bool stored) {
  RequesterRecord1 onFile = BlankRequesterRecord1();
  if (stored && !ReadSlotRecord(s, slot::kRequester1 + slot::kWrite, r, onFile, retry)) return false;
  list = onFile;  // the bytes after the 200 numbers are carried
  SetListNumbers(list, MergeCustomerList(ListNumbers(onFile), edit));
  return true;
}

}  // namespace

bool WriteLedgerRecord(Session& s, const RecordWriteSteps& w, int32_t& recordNo, RecordWriteFailure& failure) {
  failure = RecordWriteFailure::kNone;
  const int32_t header = LedgerHeaderRecord(w.ledger);
  LedgerWriteEnd closing{s, w.ledger, header};
  auto fail = [&](RecordWriteFailure why) {
    failure = why;
    return false;
  };

  if (!OpenLedgerWriteSet(s, w.ledger) || !OpenKanriFile2(s)) return fail(RecordWriteFailure::kWriteFailed);
  int err = 0;
  if (!s.files.LockRecordRetry(s.Handle(kKanriWrite), header, err)) return fail(RecordWriteFailure::kLocked);
  closing.locked = true;
  // The ledger records, the header and the search tables change as one write unit: a
  // process killed anywhere leaves all of it or nothing, once the next writer began.
  WriteUnit unit(s, LedgerJournal(w.ledger));
  if (!unit.Begin()) return fail(RecordWriteFailure::kWriteFailed);

  RetryRule retry(s.files);
  KanriMgmtRecord counter = BlankKanriMgmtRecord();
  if (!ReadSlotRecord(s, kKanriWrite, header, counter, retry)) return fail(RecordWriteFailure::kWriteFailed);
  const int32_t last = counter.Get(KanriMgmtRecord::a[0]);
  const int32_t lastNumber = counter.Get(KanriMgmtRecord::a[9]);
  const bool added = recordNo == 0;
  int32_t r = recordNo;
  if (added) {
    // A negative counter is a damaged record, not numbers used up.
    if (last < 0 || last == std::numeric_limits<int32_t>::max()) return fail(RecordWriteFailure::kWriteFailed);
    r = last + 1;
    // The number must lie past the records the ledger file holds: a counter from an
    // older or truncated management file would overwrite a stored record.
    switch (PlaceOfNewRecord(s, LedgerMainSlot(w.ledger) + slot::kWrite, LedgerNumberTable(w.ledger), r)) {
      case NewRecordPlace::kFits: break;
      case NewRecordPlace::kUnreadable: return fail(RecordWriteFailure::kWriteFailed);
      case NewRecordPlace::kBelowEnd:
      case NewRecordPlace::kPastEnd: return fail(RecordWriteFailure::kLedgerDamaged);
      case NewRecordPlace::kLedgerFull: return fail(RecordWriteFailure::kLedgerFull);
    }
  } else if (r < 1 || r > last) {
    // A record past the counter would be handed out again to the next new record.
    return fail(RecordWriteFailure::kNoSuchRecord);
  }
  int32_t automatic = lastNumber;
  if (added && w.automaticNumber) {
    if (lastNumber < 0) return fail(RecordWriteFailure::kWriteFailed);
    // A number typed in a window or kept from an import may be the next automatic one:
    // it is passed over, so no two records share a number.
    for (bool taken = true; taken;) {
      // The seven digits end at 9999999; wrapping round would give out a number again.
      if (automatic >= kLastAutomaticNumber) return fail(RecordWriteFailure::kNumbersUsedUp);
      ++automatic;
      int32_t holder = 0;
      if (!RecordHoldingNumberInWriteSet(s, w.ledger, AutomaticNumber(automatic), 0, holder))
        return fail(RecordWriteFailure::kWriteFailed);
      taken = holder != 0;
    }
    w.setNumber(AutomaticNumber(automatic));
  } else if (!w.automaticNumber && w.number) {
    // Checked again under the lock: another PC may have registered the number since
    // the window looked.
    int32_t holder = 0;
    if (!RecordHoldingNumber(s, w.ledger, w.number(), added ? 0 : r, holder)) return fail(RecordWriteFailure::kWriteFailed);
    if (holder != 0) return fail(RecordWriteFailure::kNumberTaken);
  }
  if (!added && w.keepStored && !w.keepStored(retry, r)) return fail(RecordWriteFailure::kWriteFailed);
  if (!added && w.unchanged && !w.unchanged()) return fail(RecordWriteFailure::kChangedElsewhere);
  if (added && w.startNew) w.startNew();

  // The ledger records go first and the counter after them: a failure before the
  // counter is written uses up no record number and no automatic number.
  if (!w.writeRecords(retry, r)) return fail(RecordWriteFailure::kWriteFailed);
  if (added) {
    counter.Set(KanriMgmtRecord::a[0], r);
    if (w.automaticNumber) counter.Set(KanriMgmtRecord::a[9], automatic);
    if (!WriteSlotRecord(s, kKanriWrite, header, counter, retry)) return fail(RecordWriteFailure::kWriteFailed);
  }
  if (!w.updateKeys(r)) return fail(RecordWriteFailure::kWriteFailed);
  const bool committed = unit.Commit();
  // Once the journal is whole the record is in the ledger (a write after it that failed
  // is completed by the next writer): a write repeated after a failure updates this
  // record instead of adding it again.
  if (unit.Journalled()) recordNo = r;
  if (!committed) return fail(unit.Journalled() ? RecordWriteFailure::kJournalled : RecordWriteFailure::kWriteFailed);

  closing.locked = !s.files.UnlockRecord(s.Handle(kKanriWrite), header, err);
  // A network folder may report a lost write only when its files close.
  const bool setClosed = ReleaseLedgerWriteSet(s, w.ledger);
  if (!ReleaseKanriFile2(s) || !setClosed) return fail(RecordWriteFailure::kWriteFailed);
  return true;
}

bool RegisterCustomer(Session& s, int32_t& recordNo, CustomerRecord& rec, CustomerRecord2& rec2,
                      RecordWriteFailure& failure, const LoadedCustomer* loaded) {
  RecordWriteSteps w;
  w.ledger = LedgerKind::kCustomer;
  std::optional<PartyKeyBytes> former;
  CustomerRecord stored = BlankCustomerRecord();
  CustomerRecord2 stored2 = BlankCustomerRecord2();
  w.number = [&] { return rec.Trimmed(CustomerRecord::partyNo); };
  w.keepStored = [&](RetryRule& retry, int32_t r) {
    if (!ReadSlotRecord(s, slot::kCustomer + slot::kWrite, r, stored, retry) ||
        !ReadSlotRecord(s, slot::kCustomer2 + slot::kWrite, r, stored2, retry))
      return false;
    KeepHiddenCustomer(rec, rec2, stored, stored2);
    former = CustomerKeyBytes(stored, stored2);
    return true;
  };
  if (loaded)
    w.unchanged = [&] {
      return std::ranges::equal(stored.Bytes(), loaded->rec.Bytes()) &&
             std::ranges::equal(stored2.Bytes(), loaded->rec2.Bytes());
    };
  w.startNew = [&] { KeepHiddenCustomer(rec, rec2, BlankCustomerRecord(), BlankCustomerRecord2()); };
  w.writeRecords = [&](RetryRule& retry, int32_t r) {
    return PutRecord(s, slot::kCustomer + slot::kWrite, r, rec, retry) &&
           PutRecord(s, slot::kCustomer2 + slot::kWrite, r, rec2, retry);
  };
  w.updateKeys = [&](int32_t r) {
    // A former key finds an entry whose mirror value was lost although the key changed.
    const PartyKeyBytes now = CustomerKeyBytes(rec, rec2);
    return former ? UpdatePartyKeys(s, PartyLedger::kCustomer, *former, now, r)
                  : UpdatePartyKeys(s, PartyLedger::kCustomer, now, r);
  };
  return WriteLedgerRecord(s, w, recordNo, failure);
}

std::vector<int32_t> ListNumbers(const RequesterRecord1& list) {
  std::vector<int32_t> v;
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i) v.push_back(list.Get(RequesterRecord1::customerList[i]));
  return v;
}

void SetListNumbers(RequesterRecord1& list, const std::vector<int32_t>& numbers) {
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i)
    list.Set(RequesterRecord1::customerList[i], i < numbers.size() ? numbers[i] : 0);
}

std::vector<int32_t> MergeCustomerList(const std::vector<int32_t>& onFile, const CustomerListEdit& edit) {
  std::vector<int32_t> out;
  auto has = [](const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  auto add = [&](int32_t x) {
    if (x != 0 && !has(out, x) && out.size() < RecordNoList::kPlaces) out.push_back(x);
  };
  // A row the window showed that is no longer on file was removed by another PC since:
  // it stays removed. A row the window added goes in.
  for (int32_t x : edit.rows)
    if (!has(edit.shown, x) || has(onFile, x)) add(x);
  // What the window never showed it cannot have removed.
  for (int32_t x : onFile)
    if (!has(edit.shown, x)) add(x);
  return out;
}

bool RegisterRequester(Session& s, int32_t& recordNo, RequesterRecord& rec, const CustomerListEdit& edit,
                       RequesterRecord1& list, RecordWriteFailure& failure, const RequesterRecord* loaded) {
  RecordWriteSteps w;
  w.ledger = LedgerKind::kRequester;
  bool stored = false;
  std::optional<PartyKeyBytes> former;
  RequesterRecord onFile = BlankRequesterRecord();
  w.number = [&] { return rec.Trimmed(RequesterRecord::partyNo); };
  if (loaded) w.unchanged = [&] { return std::ranges::equal(onFile.Bytes(), loaded->Bytes()); };
  w.keepStored = [&](RetryRule& retry, int32_t r) {
    if (!ReadSlotRecord(s, slot::kRequester + slot::kWrite, r, onFile, retry)) return false;
    KeepHiddenRequester(rec, onFile);
    former = RequesterKeyBytes(onFile);
    stored = true;
    return true;
  };
  w.startNew = [&] { KeepHiddenRequester(rec, BlankRequesterRecord()); };
  w.writeRecords = [&](RetryRule& retry, int32_t r) {
    return MergeStoredList(s, r, edit, list, retry, stored) &&
           PutRecord(s, slot::kRequester + slot::kWrite, r, rec, retry) &&
           PutRecord(s, slot::kRequester1 + slot::kWrite, r, list, retry);
  };
  w.updateKeys = [&](int32_t r) {
    const PartyKeyBytes now = RequesterKeyBytes(rec);
    return former ? UpdatePartyKeys(s, PartyLedger::kRequester, *former, now, r)
                  : UpdatePartyKeys(s, PartyLedger::kRequester, now, r);
  };
  return WriteLedgerRecord(s, w, recordNo, failure);
}

bool StoreCustomerList(Session& s, int32_t recordNo, const CustomerListEdit& edit, RequesterRecord1& list,
                       RecordWriteFailure& failure) {
  failure = RecordWriteFailure::kNone;
  const int32_t header = LedgerHeaderRecord(LedgerKind::kRequester);
  LedgerWriteEnd closing{s, LedgerKind::kRequester, header};
  auto fail = [&](RecordWriteFailure why) {
    failure = why;
    return false;
  };
  if (recordNo <= 0) return fail(RecordWriteFailure::kNoSuchRecord);
  if (!OpenRequesterFileSet2(s) || !OpenKanriFile2(s)) return fail(RecordWriteFailure::kWriteFailed);
  int err = 0;
  if (!s.files.LockRecordRetry(s.Handle(kKanriWrite), header, err)) return fail(RecordWriteFailure::kLocked);
  closing.locked = true;
  WriteUnit unit(s, JournalLedger::kRequester);
  if (!unit.Begin()) return fail(RecordWriteFailure::kWriteFailed);
  RetryRule retry(s.files);
  if (!MergeStoredList(s, recordNo, edit, list, retry, true) ||
      !PutRecord(s, slot::kRequester1 + slot::kWrite, recordNo, list, retry) || !unit.Commit())
    return fail(RecordWriteFailure::kWriteFailed);
  closing.locked = !s.files.UnlockRecord(s.Handle(kKanriWrite), header, err);
  const bool setClosed = ReleaseRequesterFileSet2(s);
  if (!ReleaseKanriFile2(s) || !setClosed) return fail(RecordWriteFailure::kWriteFailed);
  return true;
}

}  // namespace krt
