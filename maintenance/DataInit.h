#pragma once
// The data initialisation: for every data kind the operator ticked and confirmed, the
// kind's ledger and search-table files are deleted and its counters zeroed, under the
// lock of its counter record, so the next record written is record 1 again. For the
// waybills the own numbering may start again with a new kind and start number.
//
// Nothing of a kind is deleted while its counter record is held by another writer or
// another program has one of its files open; the operator is told, and the kind keeps
// every file. Only regular files are deleted.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "common/Session.h"
#include "management/NumberingKind.h"

namespace krt {

namespace msg {
inline constexpr const char* kInitFailed =
    "初期化中にエラーが発生しました。\r\nファイルが使用中の可能性があります。\r\n再度、初期化を行って下さい。";
}  // namespace msg

struct DataInitChoice {
  std::array<bool, 5> kinds{};   // goods, customers, requesters, farms, waybills
  bool restartNumbering = false;  // the waybills' own numbering too
};

// Shows the numbering window for the kind in force; its choice, or none when closed.
using NumberingWindow = std::function<std::optional<NumberingChoice>(int currentKind)>;

// The question that confirms the numbering kind ("連番", "入力年月", "受付日年月",
// "お届け予定年月").
std::string NumberingKindConfirmation(int kind);
// The question asked before a kind is initialised.
std::string DataInitQuestion(const Session& s, int kind, int numberingKind, bool restartNumbering,
                             int32_t lastOwnNumber);

// Runs the initialisation for the ticked kinds in the order goods, customers,
// requesters, farms, waybills; every question and message goes to `op`. True when it
// ran to its end (a kind that failed included).
bool RunDataInit(Session& s, Operator& op, const DataInitChoice& choice, const NumberingWindow& numbering);

}  // namespace krt
