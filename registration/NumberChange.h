#pragma once
// Giving a ledger record a new number, for all four ledgers: the new number must not
// be held by another record, and the record must still carry the number the dialog
// showed; then, under the ledger's header lock, the record's number field is
// rewritten (every other field as the ledger holds it) and its entry in the number
// table replaced. The record keeps its record number; no other table changes. The
// two checks run again under the lock, so two PCs never give one number twice.

#include <cstdint>
#include <string>

#include "common/Session.h"
#include "registration/Ledger.h"

namespace krt {

enum class NumberChangeResult {
  kChanged,         // "変更しました。"
  kNumberExists,    // "同一<word>№が存在します。"
  kAlreadyChanged,  // "変更のコードが既に変更されています。"
  kFailed,          // "変更に失敗しました。"
};

// The number of record r as the ledger file holds it (trimmed); false when it cannot be
// read.
bool ReadLedgerNumber(Session& s, LedgerKind ledger, int32_t recordNo, std::string& number);

NumberChangeResult ChangeLedgerNumber(Session& s, LedgerKind ledger, int32_t recordNo, const std::string& shownNumber,
                                      const std::string& newNumber);

// The message of a result, its icon kind and the exists text of the ledger.
std::string NumberChangeMessage(const Session& s, LedgerKind ledger, NumberChangeResult result);
// "同一顧客№が存在します。" and its twins; the farm ledger's is fixed.
std::string NumberExistsMessage(const Session& s, LedgerKind ledger);

}  // namespace krt
