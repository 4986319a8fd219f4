#pragma once
// The five search tables of the customer and of the requester ledger (0 No., 1 name,
// 2 phone, 3 e-mail, 4 reading): their descriptions, the texts a party's keys are
// built from, the key builders, and the upkeep of a party's five entries once its
// ledger record has been written. The write-back of a waybill's parties, the
// registration programs and the rebuild all build keys here, so they agree on every
// key; the block scheme is the engine's (BlockScheme.h).
//
// Writers hold the ledger's lock (management record 2 or 42) on the management file's
// write handle (slot 100) for the whole change and have the ledger's write set open.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"

namespace krt {

enum class PartyLedger { kCustomer, kRequester };

enum PartyKeyKind : int {
  kPartyNumberKey = 0,
  kPartyNameKey = 1,
  kPartyPhoneKey = 2,
  kPartyEmailKey = 3,
  kPartyReadingKey = 4,
};

// Table `kind` (0-4) of the ledger.
TableDesc PartyTableDesc(PartyLedger ledger, int kind);
// The management record whose lock guards the ledger and its tables and whose a(0) is
// the last record number, a(9) the last automatic party number: 2 or 42.
int32_t PartyLedgerRecord(PartyLedger ledger);

// The texts of a party record that its keys come from, each cut at its first NUL and
// without trailing spaces.
struct PartyKeySource {
  std::string number, name, phone, email, reading;
};
PartyKeySource CustomerKeySource(const CustomerRecord& rec, const CustomerRecord2& rec2);
PartyKeySource RequesterKeySource(const RequesterRecord& rec);

// The same texts in their CP932 form (ToCp932 of each text of PartyKeySource), which
// the entries are built from. Read from a record they are its stored bytes, recoded
// only where a byte needs it (StoredTextBytes), so a save or a rebuild decodes nothing.
struct PartyKeyBytes {
  // Not an aggregate: a brace list of texts stays a PartyKeySource.
  PartyKeyBytes() = default;
  std::string number, name, phone, email, reading;
};
PartyKeyBytes CustomerKeyBytes(const CustomerRecord& rec, const CustomerRecord2& rec2);
PartyKeyBytes RequesterKeyBytes(const RequesterRecord& rec);
PartyKeyBytes KeyBytesOf(const PartyKeySource& src);

// The digits "0" to "9" of a phone number after narrowing, in their order; every other
// character dropped, so a number without digits gives the empty key.
std::string PhoneKeyText(std::string_view phone);
// The key text of a kind: the number, the name, the phone digits, the e-mail address
// narrowed, the reading narrowed.
std::string PartyKeyText(int kind, const PartyKeySource& src);
// The text a lookup list shows beside the key: the number for kinds 0 and 1, else
// phone 1, the e-mail address or the reading as stored.
std::string PartyShownText(int kind, const PartyKeySource& src);
// PartyKeyText and PartyShownText on the CP932 forms: the CP932 bytes of those texts
// for texts CP932 holds (a record's texts always are).
std::string PartyKeyCp932(int kind, const PartyKeyBytes& src);
std::string_view PartyShownCp932(int kind, const PartyKeyBytes& src);
// The entry of record r in table `kind`: key, record number, the name cut to 20 bytes,
// the shown text; reserved bytes zero. Cuts never split a double-byte character. From
// texts, the entry of a record that stores them (KeyBytesOf).
SearchKeyEntry BuildPartyKeyEntry(int kind, const PartyKeyBytes& src, int32_t recordNo);
SearchKeyEntry BuildPartyKeyEntry(int kind, const PartyKeySource& src, int32_t recordNo);

// After ledger record r has been written from `saved`: for each kind in the order 0
// to 4, the record's entry is rewritten in place when its key compares equal to the
// new one, else taken out and inserted at the place of the new key; a record without
// an entry in a table (mirror 0, or an entry that no block holds) gets one. Works
// through the write set. False at the first table that fails, whose kind `failedKind`
// receives: a file statement gave up, or the table is damaged where it must change
// (the mirror points at another record's entry, a block outside its region). Tables
// done before stay done unless the caller's write unit (Journal.h) writes nothing.
bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeyBytes& saved, int32_t recordNo,
                     int* failedKind = nullptr);
bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeySource& saved, int32_t recordNo,
                     int* failedKind = nullptr);
// The same for a stored record whose texts were `stored` before the write: an entry
// whose mirror value was lost is also found under its former key.
bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeyBytes& stored, const PartyKeyBytes& saved,
                     int32_t recordNo, int* failedKind = nullptr);
bool UpdatePartyKeys(Session& s, PartyLedger ledger, const PartyKeySource& stored, const PartyKeySource& saved,
                     int32_t recordNo, int* failedKind = nullptr);

}  // namespace krt
