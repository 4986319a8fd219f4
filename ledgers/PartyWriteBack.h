#pragma once
// Writing a saved waybill's consignee into the customer ledger and its requester into
// the requester ledger, before the waybill itself is numbered and stored. A party
// picked from its ledger arrives with its record number and its stored record takes
// what the waybill shows (the fields the waybill does not carry keep their stored
// values); a party typed afresh arrives with record number 0 and is added with the
// next record number and the next automatic number "A" + seven digits. Its five
// search keys follow; the requester's list of up to 200 customers learns the customer.
//
// Each writer opens its own write set (the ledger's second handles and the management
// file in slot 100; the caller must not hold them open), takes the ledger's lock
// (management record 2 or 42) and always unlocks and closes before it returns. Nothing
// is shown: a failure comes back as false with its reason, and the save reports it.

#include <cstdint>
#include <string>

#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "common/WaybillRecords.h"

namespace krt {

enum class WaybillParty { kNone, kCustomer, kRequester };

enum class PartyWriteFailure {
  kNone,
  kLocked,         // another program or PC held the ledger's lock through every try
  kNumbersUsedUp,  // the automatic numbers end at A9999999
  kNoSuchRecord,   // the record number given lies outside the ledger
  kWriteFailed,    // a file statement gave up or a search table is damaged
  kLedgerDamaged,  // the ledger's count in the management file disagrees with the ledger file
  kLedgerFull,     // the ledger holds as many records as its search tables can
};

// The last automatic number, and its text: "A" and the number in seven digits.
constexpr int32_t kLastAutomaticPartyNumber = 9999999;
std::string AutomaticPartyNumber(int32_t n);

// Writes the customer of the images at `recordNo` (0: a new customer). The images
// carry the consignee as the waybill shows it, number empty; on return they hold the
// record as stored. `recordNo` receives the record number once the customer's record
// is in the ledger, also when a later step failed, so that saving again updates that
// record instead of adding the customer twice; otherwise it is left as it was.
bool WriteWaybillCustomer(Session& s, int32_t& recordNo, CustomerRecord& rec, CustomerRecord2& rec2,
                          PartyWriteFailure& failure);
// The same for the requester; a customer record number other than 0 that the
// requester's customer list does not hold yet goes into its first empty place (a full
// list stays as it is).
bool WriteWaybillRequester(Session& s, int32_t& recordNo, RequesterRecord& rec, int32_t customerRecNo,
                           PartyWriteFailure& failure);

// The images of the head's consignee and requester blocks: texts trimmed, number
// empty, the customer's tax flag 1 when the head's is not 0. True when the block holds
// any text (name, reading, postal code, address lines, phone, FAX, e-mail).
bool CustomerImageFromHead(const WaybillHeadRecord& head, CustomerRecord& rec, CustomerRecord2& rec2);
bool RequesterImageFromHead(const WaybillHeadRecord& head, RequesterRecord& rec);

struct PartyWriteBackResult {
  WaybillParty failedParty = WaybillParty::kNone;
  PartyWriteFailure failure = PartyWriteFailure::kNone;
};

// The write-back of a save: the consignee when its block holds any text, then the
// requester when its block does, linked to the head's customer. The head's customer
// and requester record numbers are passed in and receive the numbers written. Stops
// at the first party that cannot be written and says which in `result`.
bool WriteBackWaybillParties(Session& s, WaybillHeadRecord& head, PartyWriteBackResult& result);

// What the save shows for a failed write-back: "登録に失敗しました。" and a line on the party.
std::string PartyWriteBackFailureText(const PartyWriteBackResult& result);

}  // namespace krt
