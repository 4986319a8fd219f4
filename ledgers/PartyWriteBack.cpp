#include "ledgers/PartyWriteBack.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

#include "common/FileSets.h"
#include "common/Text.h"
#include "index/NewRecord.h"
#include "index/PartyTables.h"
#include "registration/RecordWrite.h"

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

PartyWriteFailure FailureOf(RecordWriteFailure f) {
  switch (f) {
    case RecordWriteFailure::kNone: return PartyWriteFailure::kNone;
    case RecordWriteFailure::kLocked: return PartyWriteFailure::kLocked;
    case RecordWriteFailure::kNumbersUsedUp: return PartyWriteFailure::kNumbersUsedUp;
    case RecordWriteFailure::kNoSuchRecord: return PartyWriteFailure::kNoSuchRecord;
    case RecordWriteFailure::kLedgerDamaged: return PartyWriteFailure::kLedgerDamaged;
    case RecordWriteFailure::kLedgerFull: return PartyWriteFailure::kLedgerFull;
    case RecordWriteFailure::kNumberTaken:
    case RecordWriteFailure::kChangedElsewhere:
    case RecordWriteFailure::kJournalled:
    case RecordWriteFailure::kWriteFailed: break;
  }
  return PartyWriteFailure::kWriteFailed;
}

// The ledger's one record write, with the automatic number for a new party.
bool WriteParty(Session& s, RecordWriteSteps& w, int32_t& recordNo, PartyWriteFailure& failure) {
  w.automaticNumber = true;
  RecordWriteFailure why = RecordWriteFailure::kNone;
  const bool ok = WriteLedgerRecord(s, w, recordNo, why);
  failure = FailureOf(why);
  return ok;
}

// The keys follow the record; a stored record's former texts find an entry whose
// mirror value was lost although its key changed.
bool UpdateKeys(Session& s, PartyLedger ledger, const std::optional<PartyKeyBytes>& former,
                const PartyKeyBytes& saved, int32_t r) {
  return former ? UpdatePartyKeys(s, ledger, *former, saved, r) : UpdatePartyKeys(s, ledger, saved, r);
}

}  // namespace

std::string AutomaticPartyNumber(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "A%07d", static_cast<int>(n));
  return buf;
}

bool WriteWaybillCustomer(Session& s, int32_t& recordNo, CustomerRecord& rec, CustomerRecord2& rec2,
                          PartyWriteFailure& failure) {
  RecordWriteSteps w;
  w.ledger = LedgerKind::kCustomer;
  std::optional<PartyKeyBytes> former;
  w.keepStored = [&](RetryRule& retry, int32_t r) {
    CustomerRecord stored = BlankCustomerRecord();
    CustomerRecord2 stored2 = BlankCustomerRecord2();
    if (!ReadSlotRecord(s, slot::kCustomer + slot::kWrite, r, stored, retry) ||
        !ReadSlotRecord(s, slot::kCustomer2 + slot::kWrite, r, stored2, retry))
      return false;
    KeepCustomer(rec, rec2, stored, stored2);
    former = CustomerKeyBytes(stored, stored2);
    return true;
  };
  w.setNumber = [&](const std::string& number) { rec.Set(CustomerRecord::partyNo, number); };
  w.writeRecords = [&](RetryRule& retry, int32_t r) {
    return PutLedgerRecord(s, slot::kCustomer + slot::kWrite, r, rec, retry) &&
           PutLedgerRecord(s, slot::kCustomer2 + slot::kWrite, r, rec2, retry);
  };
  w.updateKeys = [&](int32_t r) { return UpdateKeys(s, PartyLedger::kCustomer, former, CustomerKeyBytes(rec, rec2), r); };
  return WriteParty(s, w, recordNo, failure);
}

bool WriteWaybillRequester(Session& s, int32_t& recordNo, RequesterRecord& rec, int32_t customerRecNo,
                           PartyWriteFailure& failure) {
  RequesterRecord1 list = BlankRequesterRecord1();  // a new requester's list starts empty
  RecordWriteSteps w;
  w.ledger = LedgerKind::kRequester;
  std::optional<PartyKeyBytes> former;
  w.keepStored = [&](RetryRule& retry, int32_t r) {
    RequesterRecord stored = BlankRequesterRecord();
    if (!ReadSlotRecord(s, slot::kRequester + slot::kWrite, r, stored, retry) ||
        !ReadSlotRecord(s, slot::kRequester1 + slot::kWrite, r, list, retry))
      return false;
    KeepRequester(rec, stored);
    former = RequesterKeyBytes(stored);
    return true;
  };
  w.setNumber = [&](const std::string& number) { rec.Set(RequesterRecord::partyNo, number); };
  w.writeRecords = [&](RetryRule& retry, int32_t r) {
    ListCustomer(list, customerRecNo);
    return PutLedgerRecord(s, slot::kRequester + slot::kWrite, r, rec, retry) &&
           PutLedgerRecord(s, slot::kRequester1 + slot::kWrite, r, list, retry);
  };
  w.updateKeys = [&](int32_t r) { return UpdateKeys(s, PartyLedger::kRequester, former, RequesterKeyBytes(rec), r); };
  return WriteParty(s, w, recordNo, failure);
}

namespace {
// A head's text as Trimmed gives it, in the file's encoding, written into a party's
// field as Set of that text writes it: the stored bytes recoded as they are (cut at the
// first NUL, spaces trimmed), without decoding and encoding them again. A space byte is
// a space wherever it stands (no pair ends in one), so the leading ones go after the
// recoding as the trailing ones do. True when the text is not empty.
template <std::size_t N, std::size_t M>
bool CopyTrimmed(const PackedRecord<M>& head, TextField from, PackedRecord<N>& rec, TextField to) {
  std::string t = StoredTextBytes(head.Raw(from));
  const std::size_t lead = t.find_first_not_of(' ');
  t.erase(0, lead == std::string::npos ? t.size() : lead);
  rec.SetCp932(to, t);
  return !t.empty();
}
}  // namespace

bool CustomerImageFromHead(const WaybillHeadRecord& head, CustomerRecord& rec, CustomerRecord2& rec2) {
  using H = WaybillHeadRecord;
  rec = BlankCustomerRecord();
  rec2 = BlankCustomerRecord2();
  bool any = CopyTrimmed(head, H::consigneeName, rec, CustomerRecord::name);
  any |= CopyTrimmed(head, H::consigneeReading, rec, CustomerRecord::reading);
  any |= CopyTrimmed(head, H::consigneePostal, rec2, CustomerRecord2::postal);
  for (std::size_t i = 0; i < 3; ++i)
    any |= CopyTrimmed(head, H::consigneeAddress[i], rec2, CustomerRecord2::address[i]);
  any |= CopyTrimmed(head, H::consigneePhone, rec2, CustomerRecord2::phone[0]);
  any |= CopyTrimmed(head, H::consigneeFax, rec2, CustomerRecord2::fax);
  any |= CopyTrimmed(head, H::consigneeEmail, rec2, CustomerRecord2::email);
  rec2.Set(CustomerRecord2::taxFlag, static_cast<uint8_t>(head.Get(H::taxFlag) != 0 ? 1 : 0));
  return any;
}

bool RequesterImageFromHead(const WaybillHeadRecord& head, RequesterRecord& rec) {
  using H = WaybillHeadRecord;
  rec = BlankRequesterRecord();
  bool any = CopyTrimmed(head, H::requesterName, rec, RequesterRecord::name);
  any |= CopyTrimmed(head, H::requesterReading, rec, RequesterRecord::reading);
  any |= CopyTrimmed(head, H::requesterPostal, rec, RequesterRecord::postal);
  for (std::size_t i = 0; i < 2; ++i)
    any |= CopyTrimmed(head, H::requesterAddress[i], rec, RequesterRecord::address[i]);
  any |= CopyTrimmed(head, H::requesterPhone, rec, RequesterRecord::phone[0]);
  any |= CopyTrimmed(head, H::requesterFax, rec, RequesterRecord::fax);
  any |= CopyTrimmed(head, H::requesterEmail, rec, RequesterRecord::email);
  return any;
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
    case PartyWriteFailure::kLedgerDamaged:
      return text + "\r\n管理ファイルの" + ledger + "台帳の件数が" + ledger +
             "台帳と合いません（管理ファイルが古いか壊れています）。";
    case PartyWriteFailure::kLedgerFull: return text + "\r\n" + LedgerFullText(ledger);
    case PartyWriteFailure::kWriteFailed:
    case PartyWriteFailure::kNone: break;
  }
  return text + "\r\n" + ledger + "台帳に書き込めませんでした。";
}

}  // namespace krt
