/*
 * Turns the texts of a customer or requester record into search-table entries and brings the
 * ledger's five tables in line with a saved record. A record's fields become CP932 bytes, either
 * straight from the record or by way of decoded texts; from these each kind takes its key and its
 * shown text, and both go into one entry. The public update overloads all end in one loop that
 * builds, places and flushes an entry table by table, stopping at the first failure. The text and
 * byte versions of the key rules must change together, or lookups and stored keys part ways.
 */
#include "index/PartyTables.h"

#include "common/Cp932.h"
#include "common/KanaWidth.h"
#include "common/Text.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"
#include "index/TableView.h"

namespace krt {
namespace {

// Only the right side is trimmed, so leading spaces stay part of a number or name key.
std::string Stored(const std::string& decoded) { return FieldText(decoded, kTrimRight); }

}  // namespace

TableDesc PartyTableDesc(PartyLedger ledger, int kind) {
  return ledger == PartyLedger::kCustomer ? CustomerTableDesc(kind) : RequesterTableDesc(kind);
}

int32_t PartyLedgerRecord(PartyLedger ledger) {
  return ledger == PartyLedger::kCustomer ? kanri::kCustomerCounter : kanri::kRequesterCounter;
}

PartyKeySource CustomerKeySource(const CustomerRecord& rec, const CustomerRecord2& rec2) {
  // The order follows the members number, name, phone, email, reading. All are strings, so a
  // swapped pair would still compile and fill the wrong tables. Phone and e-mail come from the
  // second record, which must therefore belong to the same customer.
  return {Stored(rec.Get(CustomerRecord::partyNo)), Stored(rec.Get(CustomerRecord::name)),
          Stored(rec2.Get(CustomerRecord2::phone[0])), Stored(rec2.Get(CustomerRecord2::email)),
          Stored(rec.Get(CustomerRecord::reading))};
}

PartyKeySource RequesterKeySource(const RequesterRecord& rec) {
  return {Stored(rec.Get(RequesterRecord::partyNo)), Stored(rec.Get(RequesterRecord::name)),
          Stored(rec.Get(RequesterRecord::phone[0])), Stored(rec.Get(RequesterRecord::email)),
          Stored(rec.Get(RequesterRecord::reading))};
}

// Must read the same fields as CustomerKeySource, otherwise an entry built from the record differs
// from one built from its texts.
PartyKeyBytes CustomerKeyBytes(const CustomerRecord& rec, const CustomerRecord2& rec2) {
  PartyKeyBytes b;
  b.number = StoredTextBytes(rec.Raw(CustomerRecord::partyNo));
  b.name = StoredTextBytes(rec.Raw(CustomerRecord::name));
  b.phone = StoredTextBytes(rec2.Raw(CustomerRecord2::phone[0]));
  b.email = StoredTextBytes(rec2.Raw(CustomerRecord2::email));
  b.reading = StoredTextBytes(rec.Raw(CustomerRecord::reading));
  return b;
}

PartyKeyBytes RequesterKeyBytes(const RequesterRecord& rec) {
  PartyKeyBytes b;
  b.number = StoredTextBytes(rec.Raw(RequesterRecord::partyNo));
  b.name = StoredTextBytes(rec.Raw(RequesterRecord::name));
  b.phone = StoredTextBytes(rec.Raw(RequesterRecord::phone[0]));
  b.email = StoredTextBytes(rec.Raw(RequesterRecord::email));
  b.reading = StoredTextBytes(rec.Raw(RequesterRecord::reading));
  return b;
}

PartyKeyBytes KeyBytesOf(const PartyKeySource& src) {
  PartyKeyBytes b;
  b.number = ToCp932(src.number);
  b.name = ToCp932(src.name);
  b.phone = ToCp932(src.phone);
  b.email = ToCp932(src.email);
  b.reading = ToCp932(src.reading);
  return b;
}

// Full-width digits count too, since narrowing comes before the filter: "０３-1234" gives "031234".
std::string PhoneKeyText(std::string_view phone) {
  std::string digits;
  for (char c : NarrowText(TrimSpaces(phone)))
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits;
}

// Number and name are taken as they stand, so wide and narrow spellings remain different keys;
// e-mail and reading are narrowed, so the two spellings meet.
std::string PartyKeyText(int kind, const PartyKeySource& src) {
  switch (kind) {
    case kPartyNumberKey: return src.number;
    case kPartyNameKey: return src.name;
    case kPartyPhoneKey: return PhoneKeyText(src.phone);
    case kPartyEmailKey: return NarrowText(src.email);
    case kPartyReadingKey: return NarrowText(src.reading);
    default: return {};
  }
}

std::string PartyShownText(int kind, const PartyKeySource& src) {
  switch (kind) {
    case kPartyNumberKey:
    case kPartyNameKey: return src.number;
    case kPartyPhoneKey: return src.phone;
    case kPartyEmailKey: return src.email;
    case kPartyReadingKey: return src.reading;
    default: return {};
  }
}

std::string PartyKeyCp932(int kind, const PartyKeyBytes& src) {
  switch (kind) {
    case kPartyNumberKey: return src.number;
    case kPartyNameKey: return src.name;
    case kPartyPhoneKey: {
      // A digit's CP932 form is its ASCII byte, and no other character's form holds one
      // (trail bytes start at 0x40): the digits of the narrowed bytes are the key.
      std::string digits;
      for (char c : NarrowCp932(src.phone))
        if (c >= '0' && c <= '9') digits.push_back(c);
      return digits;
    }
    case kPartyEmailKey: return NarrowCp932(src.email);
    case kPartyReadingKey: return NarrowCp932(src.reading);
    default: return {};
  }
}

// The view points into `src` and must not outlive it.
std::string_view PartyShownCp932(int kind, const PartyKeyBytes& src) {
  switch (kind) {
    case kPartyNumberKey:
    case kPartyNameKey: return src.number;
    case kPartyPhoneKey: return src.phone;
    case kPartyEmailKey: return src.email;
    case kPartyReadingKey: return src.reading;
    default: return {};
  }
}

SearchKeyEntry BuildPartyKeyEntry(int kind, const PartyKeyBytes& src, int32_t recordNo) {
  SearchKeyEntry e = BlankCustomerKeyEntry();
  // The number and the name are their own keys: no copy of them.
  const std::string ruled = kind == kPartyNumberKey || kind == kPartyNameKey ? std::string() : PartyKeyCp932(kind, src);
  // All three choices are const strings that already exist, so picking one copies nothing.
  e.SetCp932(PartyKeyFields::key, kind == kPartyNumberKey ? src.number : kind == kPartyNameKey ? src.name : ruled);
  e.Set(PartyKeyFields::recordNo, recordNo);
  e.SetCp932(PartyKeyFields::nameHead, src.name);
  e.SetCp932(PartyKeyFields::shownText, PartyShownCp932(kind, src));
  return e;
}

SearchKeyEntry BuildPartyKeyEntry(int kind, const PartyKeySource& src, int32_t recordNo) {
  return BuildPartyKeyEntry(kind, KeyBytesOf(src), recordNo);
}

namespace {
// `stored` may be null, which means no former key is known; `failedKind` may be null as well.
bool UpdateKeys(Session& s, PartyLedger ledger, const PartyKeyBytes* stored, const PartyKeyBytes& saved,
                int32_t recordNo, int* failedKind) {
  // The five tables' counter records are neighbours: one read for all of them.
  std::vector<KanriMgmtRecord> counters, ledgerCounter;
  // Element k is later used for table k, so the counter records must follow the order of the
  // kinds. A failure here is reported as kind 0, before any table has been changed.
  if (!ReadCounterRecords(s, PartyTableDesc(ledger, 0).counterRecord, kPartyTables, true, counters) ||
      !ReadCounterRecords(s, PartyLedgerRecord(ledger), 1, true, ledgerCounter)) {
    if (failedKind) *failedKind = 0;
    return false;
  }
  for (int k = 0; k < kPartyTables; ++k) {
    RetryRule retry(s.files);
    TableView v(s, PartyTableDesc(ledger, k), true, retry);
    v.PresetCounter(counters[static_cast<std::size_t>(k)]);
    v.PresetLedgerCount(ledgerCounter[0].Get(KanriMgmtRecord::a[0]));
    const TableDesc& desc = v.Desc();
    // Every table is visited even if its key did not change: a new name also alters the name head
    // held in the phone entry.
    SearchKeyEntry e = BuildPartyKeyEntry(k, saved, recordNo);
    // Only the sort keys are compared. Going from "03-1234" to "(03)1234" leaves the key "031234",
    // so the entry keeps its place while its shown text is renewed.
    auto sameKey = [&](const SearchKeyEntry& there, const SearchKeyEntry& now) {
      return CompareKeys(EntrySortKey(desc, there), EntrySortKey(desc, now)) == 0;
    };
    SearchKeyEntry former;
    if (stored) former = BuildPartyKeyEntry(k, *stored, recordNo);
    // The flush runs only after a successful replacement, and before the next table is begun.
    if (!ReplaceEntry(v, e, recordNo, sameKey, stored ? &former : nullptr) || !v.Flush()) {
      if (failedKind) *failedKind = k;
      return false;
    }
  }
  return true;
}
}  // namespace

bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeyBytes& saved, int32_t recordNo,
                     int* failedKind) {
  return UpdateKeys(s, ledger, nullptr, saved, recordNo, failedKind);
}

bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeySource& saved, int32_t recordNo,
                     int* failedKind) {
  // KeyBytesOf returns PartyKeyBytes, which selects the byte overload, so this does not call
  // itself.
  return UpdatePartyKeys(s, ledger, KeyBytesOf(saved), recordNo, failedKind);
}

bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeyBytes& stored, const PartyKeyBytes& saved,
                     int32_t recordNo, int* failedKind) {
  return UpdateKeys(s, ledger, &stored, saved, recordNo, failedKind);
}

bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeySource& stored, const PartyKeySource& saved,
                     int32_t recordNo, int* failedKind) {
  return UpdatePartyKeys(s, ledger, KeyBytesOf(stored), KeyBytesOf(saved), recordNo, failedKind);
}

}  // namespace krt
