#pragma once
// The amount settings window: consumption tax, rounding, the shipping fee and the
// cash-on-delivery fee, fixed or by the amount to collect (records 38 and 39). Every
// value is shown and typed as decimal digits.

#include <array>
#include <string>

#include "management/KanriDialog.h"

namespace krt {

class AmountModel : public KanriDialogModel {
 public:
  // Text1(i) of the window.
  enum Field : int {
    kTaxRate = 0,       // 38 a(0), 0-100
    kTaxRounding = 1,   // 38 a(1), 0-2
    kAmountRounding = 2,  // 38 a(2), 0-2
    kShippingFee = 3,   // 38 a(4)
    kFixedCodFee = 4,   // 38 a(3)
    kBandFee1 = 5,      // 39 a(0) .. a(3)
    kBandFee4 = 8,
  };
  static constexpr int kFieldCount = 9;

  AmountModel(Session& s, std::string kanriPath);

  Outcome Load();

  std::array<std::string, kFieldCount> text;
  bool excludeShippingFromTax = false;  // Check1: 38 a(5)
  bool feeByAmount = false;             // Option1(1) selected: 38 a(6) = 1

  // Asks the question, checks the fields in order (the fee fields of the chosen fee mode
  // only) and writes; a refused field gives its message and writes nothing.
  Outcome Register(Operator& op);
  // The check alone: empty text when every field is acceptable.
  std::string FieldProblem() const;
  // Locks record 38 (which guards 39 too), reads both afresh, sets the shown values and
  // writes 38, then 39. A fee field of the other fee mode that holds no number keeps its
  // stored value.
  bool Write();

  // Up from Text1(i): the field before it; Down or Enter: the next one up to Text1(4).
  // -1: the focus stays.
  static int FieldBefore(int i) { return i > 0 && i < kFieldCount ? i - 1 : -1; }
  static int FieldAfter(int i) { return i >= 0 && i < kFixedCodFee ? i + 1 : -1; }
  // Enter: as Down, except that from the fixed fee it goes on to the Register button.
  static constexpr int kRegisterButton = -2;
  static int FieldAfterEnter(int i) { return i == kFixedCodFee ? kRegisterButton : FieldAfter(i); }

 private:
  KanriMgmtRecord amounts_, bands_;
};

}  // namespace krt
