#include "ledgers/PartyWriteBack.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>

#include "common/FileSets.h"
#include "index/PartyTables.h"

namespace krt {
namespace {

struct ByteRange {
  std::size_t offset, length;
};
constexpr ByteRange Whole(TextField f) { return {f.offset, f.width}; }

template <std::size_t N>
void Keep(PackedRecord<N>& image, const PackedRecord<N>& stored, std::initializer_list<ByteRange> ranges) {
  for (const ByteRange& r : ranges) std::memcpy(image.Bytes().data() + r.offset, stored.Bytes().data() + r.offset, r.length);
}

// What a stored party keeps of itself when a waybill updates it: every field the
// waybill does not carry.
void KeepCustomer(CustomerRecord& rec, CustomerRecord2& rec2, const CustomerRecord& stored,
                  const CustomerRecord2& stored2) {
  // The leading 8 bytes, the number, the 4-character field and the two numbers after
  // the reading.
  Keep(rec, stored, {{0, 8}, Whole(CustomerRecord::partyNo), {116, 10}});
  // Phone 2; the remarks with the numbers and bytes after them; every flag but the tax flag.
  Keep(rec2, stored2, {Whole(CustomerRecord2::phone[1]), {268, 114}, {382, 1}, {384, 8}});
}

void KeepRequester(RequesterRecord& rec, const RequesterRecord& stored) {
  // The leading 8 bytes, the number, the numbers after the reading, phone 2, and the
  // remarks with the flag bytes and the old customer list after them.
  Keep(rec, stored, {{0, 8}, Whole(RequesterRecord::partyNo), {116, 6}, Whole(RequesterRecord::phone[1]), {340, 190}});
}

// Adds the customer to the first empty place unless the list holds it already; a full
// list stays as it is.
void ListCustomer(RequesterRecord1& list, int32_t customerRecNo) {
  if (customerRecNo == 0) return;
  int firstFree = -1;
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i) {
    int32_t v = list.Get(RequesterRecord1::customerList[i]);
    if (v == customerRecNo) return;
    if (v == 0 && firstFree < 0) firstFree = static_cast<int>(i);
  }
  if (firstFree >= 0) list.Set(RequesterRecord1::customerList[static_cast<std::size_t>(firstFree)], customerRecNo);
}

template <class Record>
bool PutLedgerRecord(Session& s, int sl, int32_t r, const Record& rec, RetryRule& retry) {
  return ExtendSlotFile(s, sl, r) && WriteSlotRecord(s, sl, r, rec, retry);
}

// What differs between the two ledgers' writers.
struct LedgerWrite {
  PartyLedger ledger;
  bool (*open)(Session&);
  bool (*close)(Session&);
  // Reads the stored records at r and copies what they keep into the images.
  std::function<bool(RetryRule&, int32_t)> keepStored;
  std::function<void(const std::string&)> setNumber;
  std::function<bool(RetryRule&, int32_t)> writeRecords;
  std::function<PartyKeySource()> keys;
};

bool WriteParty(Session& s, const LedgerWrite& w, int32_t& recordNo, PartyWriteFailure& failure) {
  failure = PartyWriteFailure::kNone;
  const int32_t counterRecord = PartyLedgerRecord(w.ledger);
  const int kanri = slot::kKanri + slot::kWrite;
  bool locked = false;
  struct Closing {
    Session& s;
    const LedgerWrite& w;
    const bool& locked;
    int32_t record;
    ~Closing() {
      w.close(s);
      int err = 0;
      if (locked) s.files.UnlockRecord(s.Handle(slot::kKanri + slot::kWrite), record, err);
      CloseKanriFile2(s);
    }
  } closing{s, w, locked, counterRecord};
  auto fail = [&](PartyWriteFailure why) {
    failure = why;
    return false;
  };

  if (!w.open(s) || !OpenKanriFile2(s)) return fail(PartyWriteFailure::kWriteFailed);
  int err = 0;
  if (!s.files.LockRecordRetry(s.Handle(kanri), counterRecord, err)) return fail(PartyWriteFailure::kLocked);
  locked = true;

  RetryRule retry(s.files);
  KanriMgmtRecord counter = BlankKanriMgmtRecord();
  if (!ReadSlotRecord(s, kanri, counterRecord, counter, retry)) return fail(PartyWriteFailure::kWriteFailed);
  const int32_t last = counter.Get(KanriMgmtRecord::a[0]);
  const int32_t lastNumber = counter.Get(KanriMgmtRecord::a[9]);
  const bool added = recordNo == 0;
  int32_t r = recordNo;
  if (added) {
    // The seven digits end at 9999999; wrapping round would give out a number again.
    if (lastNumber >= kLastAutomaticPartyNumber) return fail(PartyWriteFailure::kNumbersUsedUp);
    // A negative counter is a damaged record, not numbers used up.
    if (lastNumber < 0 || last < 0 || last == std::numeric_limits<int32_t>::max())
      return fail(PartyWriteFailure::kWriteFailed);
    r = last + 1;
    w.setNumber(AutomaticPartyNumber(lastNumber + 1));
  } else {
    // A record past the counter would be handed out again to the next new party.
    if (r < 1 || r > last) return fail(PartyWriteFailure::kNoSuchRecord);
    if (!w.keepStored(retry, r)) return fail(PartyWriteFailure::kWriteFailed);
  }

  // The ledger records go first and the counter after them: a failure before the
  // counter is written uses up no record number and no automatic number.
  if (!w.writeRecords(retry, r)) return fail(PartyWriteFailure::kWriteFailed);
  if (added) {
    counter.Set(KanriMgmtRecord::a[0], r);
    counter.Set(KanriMgmtRecord::a[9], lastNumber + 1);
    if (!WriteSlotRecord(s, kanri, counterRecord, counter, retry)) return fail(PartyWriteFailure::kWriteFailed);
  }
  // From here the party is in the ledger: a save repeated after a failure below
  // updates this record instead of adding the party again.
  recordNo = r;
  if (!UpdatePartyKeys(s, w.ledger, w.keys(), r)) return fail(PartyWriteFailure::kWriteFailed);

  locked = !s.files.UnlockRecord(s.Handle(kanri), counterRecord, err);
  // A network folder may report a lost write only when its files close.
  const bool setClosed = w.close(s);
  if (!CloseKanriFile2(s) || !setClosed) return fail(PartyWriteFailure::kWriteFailed);
  return true;
}

bool AnyText(std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts)
    if (!t->empty()) return true;
  return false;
}

}  // namespace

std::string AutomaticPartyNumber(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "A%07d", static_cast<int>(n));
  return buf;
}

bool WriteWaybillCustomer(Session& s, int32_t& recordNo, CustomerRecord& rec, CustomerRecord2& rec2,
                          PartyWriteFailure& failure) {
  LedgerWrite w{PartyLedger::kCustomer, OpenCustomerFileSet2, CloseCustomerFileSet2,
                [&](RetryRule& retry, int32_t r) {
                  CustomerRecord stored = BlankCustomerRecord();
                  CustomerRecord2 stored2 = BlankCustomerRecord2();
                  if (!ReadSlotRecord(s, slot::kCustomer + slot::kWrite, r, stored, retry) ||
                      !ReadSlotRecord(s, slot::kCustomer2 + slot::kWrite, r, stored2, retry))
                    return false;
                  KeepCustomer(rec, rec2, stored, stored2);
                  return true;
                },
                [&](const std::string& number) { rec.Set(CustomerRecord::partyNo, number); },
                [&](RetryRule& retry, int32_t r) {
                  return PutLedgerRecord(s, slot::kCustomer + slot::kWrite, r, rec, retry) &&
                         PutLedgerRecord(s, slot::kCustomer2 + slot::kWrite, r, rec2, retry);
                },
                [&] { return CustomerKeySource(rec, rec2); }};
  return WriteParty(s, w, recordNo, failure);
}

bool WriteWaybillRequester(Session& s, int32_t& recordNo, RequesterRecord& rec, int32_t customerRecNo,
                           PartyWriteFailure& failure) {
  RequesterRecord1 list = BlankRequesterRecord1();  // a new requester's list starts empty
  LedgerWrite w{PartyLedger::kRequester, OpenRequesterFileSet2, CloseRequesterFileSet2,
                [&](RetryRule& retry, int32_t r) {
                  RequesterRecord stored = BlankRequesterRecord();
                  if (!ReadSlotRecord(s, slot::kRequester + slot::kWrite, r, stored, retry) ||
                      !ReadSlotRecord(s, slot::kRequester1 + slot::kWrite, r, list, retry))
                    return false;
                  KeepRequester(rec, stored);
                  return true;
                },
                [&](const std::string& number) { rec.Set(RequesterRecord::partyNo, number); },
                [&](RetryRule& retry, int32_t r) {
                  ListCustomer(list, customerRecNo);
                  return PutLedgerRecord(s, slot::kRequester + slot::kWrite, r, rec, retry) &&
                         PutLedgerRecord(s, slot::kRequester1 + slot::kWrite, r, list, retry);
                },
                [&] { return RequesterKeySource(rec); }};
  return WriteParty(s, w, recordNo, failure);
}

bool CustomerImageFromHead(const WaybillHeadRecord& head, CustomerRecord& rec, CustomerRecord2& rec2) {
  using H = WaybillHeadRecord;
  rec = BlankCustomerRecord();
  rec2 = BlankCustomerRecord2();
  std::string name = head.Trimmed(H::consigneeName), reading = head.Trimmed(H::consigneeReading),
              postal = head.Trimmed(H::consigneePostal), a1 = head.Trimmed(H::consigneeAddress[0]),
              a2 = head.Trimmed(H::consigneeAddress[1]), a3 = head.Trimmed(H::consigneeAddress[2]),
              phone = head.Trimmed(H::consigneePhone), fax = head.Trimmed(H::consigneeFax),
              email = head.Trimmed(H::consigneeEmail);
  rec.Set(CustomerRecord::name, name);
  rec.Set(CustomerRecord::reading, reading);
  rec2.Set(CustomerRecord2::postal, postal);
  rec2.Set(CustomerRecord2::address[0], a1);
  rec2.Set(CustomerRecord2::address[1], a2);
  rec2.Set(CustomerRecord2::address[2], a3);
  rec2.Set(CustomerRecord2::phone[0], phone);
  rec2.Set(CustomerRecord2::fax, fax);
  rec2.Set(CustomerRecord2::email, email);
  rec2.Set(CustomerRecord2::taxFlag, static_cast<uint8_t>(head.Get(H::taxFlag) != 0 ? 1 : 0));
  return AnyText({&name, &reading, &postal, &a1, &a2, &a3, &phone, &fax, &email});
}

bool RequesterImageFromHead(const WaybillHeadRecord& head, RequesterRecord& rec) {
  using H = WaybillHeadRecord;
  rec = BlankRequesterRecord();
  std::string name = head.Trimmed(H::requesterName), reading = head.Trimmed(H::requesterReading),
              postal = head.Trimmed(H::requesterPostal), a1 = head.Trimmed(H::requesterAddress[0]),
              a2 = head.Trimmed(H::requesterAddress[1]), phone = head.Trimmed(H::requesterPhone),
              fax = head.Trimmed(H::requesterFax), email = head.Trimmed(H::requesterEmail);
  rec.Set(RequesterRecord::name, name);
  rec.Set(RequesterRecord::reading, reading);
  rec.Set(RequesterRecord::postal, postal);
  rec.Set(RequesterRecord::address[0], a1);
  rec.Set(RequesterRecord::address[1], a2);
  rec.Set(RequesterRecord::phone[0], phone);
  rec.Set(RequesterRecord::fax, fax);
  rec.Set(RequesterRecord::email, email);
  return AnyText({&name, &reading, &postal, &a1, &a2, &phone, &fax, &email});
}

bool WriteBackWaybillParties(Session& s, WaybillHeadRecord& head, PartyWriteBackResult& result) {
  using H = WaybillHeadRecord;
  result = {};
  CustomerRecord customer;
  CustomerRecord2 customer2;
  if (CustomerImageFromHead(head, customer, customer2)) {
    int32_t r = head.Get(H::customerRecNo);
    bool ok = WriteWaybillCustomer(s, r, customer, customer2, result.failure);
    head.Set(H::customerRecNo, r);
    if (!ok) {
      result.failedParty = WaybillParty::kCustomer;
      return false;
    }
  }
  RequesterRecord requester;
  if (RequesterImageFromHead(head, requester)) {
    int32_t r = head.Get(H::requesterRecNo);
    bool ok = WriteWaybillRequester(s, r, requester, head.Get(H::customerRecNo), result.failure);
    head.Set(H::requesterRecNo, r);
    if (!ok) {
      result.failedParty = WaybillParty::kRequester;
      return false;
    }
  }
  return true;
}

std::string PartyWriteBackFailureText(const PartyWriteBackResult& result) {
  if (result.failedParty == WaybillParty::kNone) return {};
  const std::string ledger = result.failedParty == WaybillParty::kCustomer ? "顧客" : "依頼主";
  std::string text = "登録に失敗しました。";
  switch (result.failure) {
    case PartyWriteFailure::kLocked: return text + "\r\n" + ledger + "台帳を他で更新中です。";
    case PartyWriteFailure::kNumbersUsedUp:
      return text + "\r\n" + ledger + "№の自動採番が上限（A9999999）に達しました。";
    case PartyWriteFailure::kNoSuchRecord: return text + "\r\n" + ledger + "台帳にない" + ledger + "です。";
    case PartyWriteFailure::kWriteFailed:
    case PartyWriteFailure::kNone: break;
  }
  return text + "\r\n" + ledger + "台帳に書き込めませんでした。";
}

}  // namespace krt
