#pragma once
// The one record write of a ledger, shared by the registration programs and the
// write-back of a saved waybill's parties: under the lock of the ledger's header
// record (taken through the management file's write handle), a new record takes the
// next record number, a stored one keeps its own; the ledger records are written,
// then the header, then every search table of the record through the one engine. A
// typed number that another record holds is refused under the lock, so two PCs that
// type the same number give one record and one refusal.
//
// Once the record is in the ledger its number comes back in `recordNo`, also when a
// later step failed, so that writing again updates that record instead of adding it
// twice. Nothing is shown; the caller reports the failure.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/FileStore.h"
#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "registration/Ledger.h"

namespace krt {

enum class RecordWriteFailure {
  kNone,
  kLocked,         // another program or PC held the ledger's lock through every try
  kNumbersUsedUp,  // the automatic numbers end at A9999999
  kNoSuchRecord,   // the record number given lies outside the ledger
  kNumberTaken,    // another record holds the typed number
  kWriteFailed,    // a file statement gave up or a search table is damaged
  kLedgerDamaged,  // the header's count disagrees with the ledger file (an older or damaged management file)
  kLedgerFull,     // the ledger holds as many records as its search tables can (TableView::kMaxLedgerRecords)
  kChangedElsewhere,  // the stored record is no longer the one the window loaded: nothing written
  kJournalled,     // the journal is whole, a write after it failed: the record is stored, and
                   // the next writer of the ledger puts it into the files
};

// What one ledger's write does at each step.
struct RecordWriteSteps {
  LedgerKind ledger = LedgerKind::kCustomer;
  // A new record gets the next automatic number "A" + seven digits (a(9) of the header)
  // through setNumber; else the number it carries is checked under the lock.
  bool automaticNumber = false;
  std::function<std::string()> number;
  std::function<void(const std::string&)> setNumber;
  // A stored record: read it at r under the lock and take from it what the write keeps.
  std::function<bool(RetryRule&, int32_t r)> keepStored;
  // A stored record, after keepStored: whether it is still the one the caller loaded
  // (another PC may have changed it since); false writes nothing (kChangedElsewhere).
  std::function<bool()> unchanged;
  // A new record: what it starts from besides the written fields.
  std::function<void()> startNew;
  std::function<bool(RetryRule&, int32_t r)> writeRecords;
  std::function<bool(int32_t r)> updateKeys;
};

bool WriteLedgerRecord(Session& s, const RecordWriteSteps& steps, int32_t& recordNo, RecordWriteFailure& failure);

// The registration of a customer or a requester from its window: the records as the
// window fills them (number typed, never empty here). A stored record keeps what the
// window does not show as the ledger holds it under the lock; a new one starts blank
// there. With `loaded` (the stored record as the window read it) a stored record that
// another PC changed since is not written (kChangedElsewhere): the window's screen
// would undo that change.
struct LoadedCustomer {
  CustomerRecord rec;
  CustomerRecord2 rec2;
};
bool RegisterCustomer(Session& s, int32_t& recordNo, CustomerRecord& rec, CustomerRecord2& rec2,
                      RecordWriteFailure& failure, const LoadedCustomer* loaded = nullptr);

// The requester's customer list as the window edits it: the customers it showed when
// the requester was loaded and the rows it shows now.
struct CustomerListEdit {
  std::vector<int32_t> shown;
  std::vector<int32_t> rows;
};
// The list stored from an edit over the list on file: the rows in their order but for
// the shown ones no longer on file (removed by another PC meanwhile), then every number
// on file the window never showed (added by a waybill save or another PC meanwhile, or
// a customer that could not be read), each once, at most 200.
std::vector<int32_t> MergeCustomerList(const std::vector<int32_t>& onFile, const CustomerListEdit& edit);
std::vector<int32_t> ListNumbers(const RequesterRecord1& list);
void SetListNumbers(RequesterRecord1& list, const std::vector<int32_t>& numbers);

// The requester with its list merged under the lock; `list` receives what was stored.
// `loaded` as for customers: the requester record only, the list is merged.
bool RegisterRequester(Session& s, int32_t& recordNo, RequesterRecord& rec, const CustomerListEdit& edit,
                       RequesterRecord1& list, RecordWriteFailure& failure, const RequesterRecord* loaded = nullptr);
// Stores only the list of the registered requester r, merged under the lock of
// management record 42; `list` receives what was stored.
bool StoreCustomerList(Session& s, int32_t recordNo, const CustomerListEdit& edit, RequesterRecord1& list,
                       RecordWriteFailure& failure);

}  // namespace krt
