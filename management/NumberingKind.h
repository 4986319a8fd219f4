#pragma once
// The own waybill numbering chosen when a management file is made: the kind (0 a running
// number from 1; 1, 2, 3 year and month of entry, reception or planned delivery followed
// by a four-digit running number) and the start number, kept as the number before the
// first one to be allocated.

#include <cstdint>
#include <string>

namespace krt {

struct NumberingChoice {
  int kind = 0;                 // NumberingKind
  int32_t numberingLastNo = 0;  // NumberingLastNo: start number - 1
};

// The numbering kind window's state: which kind is chosen and the start number typed.
class NumberingKindModel {
 public:
  // Opens with the kind in force selected and the start field empty.
  explicit NumberingKindModel(int currentKind);

  int Kind() const { return kind_; }
  // Chooses a kind (0-3; others count as 0). The start field then takes at most 8
  // characters for kind 0, at most 4 otherwise, where a number outside 1-9999 becomes 1.
  void SelectKind(int kind);

  const std::string& StartText() const { return startText_; }
  void SetStartText(const std::string& text) { startText_ = text; }
  int StartMaxLength() const { return kind_ == 0 ? 8 : 4; }
  // "(1～99999999)" or "(1～9999)".
  std::string RangeLabel() const;

  // The kind and the start number checked against each other: a text that is not a
  // number, or a number outside the kind's range, gives start 1. The two always go
  // together into the caller's state.
  NumberingChoice Register() const;

  // The caption of each option, by kind.
  static const char* OptionCaption(int kind);

 private:
  int kind_ = 0;
  std::string startText_;
};

// The question that confirms the kind before the management file is made (Yes/No, no
// icon, No the default).
std::string NumberingKindQuestion(int kind);

}  // namespace krt
