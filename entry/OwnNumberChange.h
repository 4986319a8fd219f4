#pragma once
// Giving a stored waybill another own number: the typed number checked, then under the
// lock on management record 4 the stored number compared with the one shown and the new
// one looked up among every waybill's numbers; the head (number and text together) and
// its own-number entry are written as one write unit. Nothing is shown here.

#include <cstdint>
#include <string>

#include "common/Operator.h"
#include "common/Session.h"

namespace krt::entry {

inline constexpr const char* kMsgSameNumber = "同じ番号です。";
inline constexpr const char* kMsgEnterNewNumber = "変更番号を入力して下さい。";
inline constexpr const char* kMsgNumberChangedElsewhere = "変更のコードが既に変更されています。";
inline constexpr const char* kMsgDuplicateOwnNumber = "同一自社送り状№が存在します。";
inline constexpr const char* kMsgNumberChanged = "変更しました。";
inline constexpr const char* kMsgNumberChangeFailed = "自社伝票№の変更に失敗しました。";
inline constexpr const char* kMsgNumberNotDigits = "自社伝票№は数字で入力して下さい。";
inline constexpr const char* kMsgNumberNotEight = "自社伝票№は8桁の数字で入力して下さい。";

enum class NumberChangeOutcome {
  kChanged,
  kRefused,  // a check refused it (same, empty, not a number, changed elsewhere, duplicate)
  kFailed,   // the lock or a file failed; nothing was written
};

struct NumberChangeResult {
  NumberChangeOutcome outcome = NumberChangeOutcome::kFailed;
  std::string message;
  MsgIcon icon = MsgIcon::kNone;
  bool Changed() const { return outcome == NumberChangeOutcome::kChanged; }
};

// The number the dialog shows for a head: its own number as digits.
std::string OwnNumberDigits(int64_t ownNoCurrency);

// Renumbers stored waybill r, shown with `shownOwnNo` (currency), to the typed text.
// Under numbering kind 0 the number is 1 to 8 digits; under the kinds that number by
// month it is 8 digits, as the save forms them. The text of the head follows the number.
// The five keys follow through the waybill key upkeep (the own-number entry moves, the
// others are rewritten in place).
NumberChangeResult ChangeOwnNumber(Session& s, int32_t recordNo, int64_t shownOwnNo, const std::string& newText);

}  // namespace krt::entry
