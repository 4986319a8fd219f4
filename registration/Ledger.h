#pragma once
// The four registered ledgers as the registration programs see them: their word in
// texts, the header record whose lock guards every write and whose a(0) is the last
// record number, the write set, the number search table, the number of a record, the
// zero-fill of typed numbers, whether a number is held by a record, and the browse
// in number order.

#include <cstdint>
#include <string>

#include "common/Journal.h"
#include "common/KanriRecords.h"
#include "common/Session.h"
#include "index/TableDesc.h"

namespace krt {

enum class LedgerKind { kCustomer, kRequester, kFarm, kGoods };

// "顧客", "依頼主", the farm label, "商品".
std::string LedgerWord(const Session& s, LedgerKind ledger);
// The journal of the ledger's write units.
JournalLedger LedgerJournal(LedgerKind ledger);
// KANRI record 2, 42, 50 or 3.
int32_t LedgerHeaderRecord(LedgerKind ledger);
// The ledger's second handles (slots + 100); the management file's is apart.
bool OpenLedgerWriteSet(Session& s, LedgerKind ledger);
bool CloseLedgerWriteSet(Session& s, LedgerKind ledger);
// The close of a save's write set that keeps the files open underneath on a local
// folder (ReleaseCustomerFileSet2 and its kin).
bool ReleaseLedgerWriteSet(Session& s, LedgerKind ledger);
// The end of a ledger write on every path out of it: the ledger's write set and the
// management file's second handle released, the header record unlocked while `locked`.
struct LedgerWriteEnd {
  Session& s;
  LedgerKind ledger;
  int32_t header;
  bool locked = false;
  ~LedgerWriteEnd();
};
// Table 0 of the ledger, ordered by number.
TableDesc LedgerNumberTable(LedgerKind ledger);
// The items of management record 24 that zero-fill the ledger's numbers: the flag at
// f(60), f(64), f(66) or f(62) and the digit count after it.
struct NumberFill {
  bool on = false;
  int digits = 0;
};
NumberFill NumberFillOf(const KanriMgmtRecord& entryOptions, LedgerKind ledger);
// A typed number as stored: trimmed; with the fill on, padded on the left with "0" to
// the digit count when it has fewer characters. A blank text gives the empty text.
// Without the fill the text is left as typed.
std::string ZeroFilled(const std::string& typed, const NumberFill& fill);

// The record number of the ledger record whose number is `number` (trimmed), other
// than `except`; 0 when there is none. Through the number table of the standing
// handles; false when it cannot be read.
bool RecordHoldingNumber(Session& s, LedgerKind ledger, const std::string& number, int32_t except, int32_t& recordNo);

// The same through the ledger's write set, for a writer under the ledger's lock (it
// sees what its write unit changed so far and needs no standing handles): the record
// other than `except` whose number entry carries the number's key; 0 when none does.
// False when a statement fails or a block of the number table is damaged.
bool RecordHoldingNumberInWriteSet(Session& s, LedgerKind ledger, const std::string& number, int32_t except,
                                   int32_t& recordNo);

// The first (or last) record in number order; 0 for an empty table.
bool LedgerFirstLast(Session& s, LedgerKind ledger, bool first, int32_t& recordNo);
// The record after (or before) record `current` in number order; `current` itself at
// either end. A record the number table holds no entry of (a change that stopped
// half-way) steps from the first or the last record, as with nothing loaded.
bool LedgerStep(Session& s, LedgerKind ledger, int32_t current, bool next, int32_t& recordNo);

}  // namespace krt
