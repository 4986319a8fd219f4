#pragma once
// The entry and registration options window: the options of record 24 of KANRI that the
// entry, registration and import programs obey, and one per-PC option: byte 142 of
// record 24 of KANRI2, the switch between readings through the input method (0) and the
// outside reading program (any other value). That byte is the only one of the per-PC
// record the window ever writes.

#include <array>
#include <string>

#include "common/KanriRecords.h"
#include "management/DialogKeys.h"
#include "management/KanriDialog.h"

namespace krt {

class EntryOptionsModel : public KanriDialogModel {
 public:
  // The number rows of the code settings, as Check6(i) and Text3(i) of the window.
  enum CodeRow : int { kCustomerRow = 0, kRequesterRow = 1, kGoodsRow = 2, kFarmRow = 3 };

  EntryOptionsModel(Session& s, std::string kanriPath);

  // Opens both management files (neither is made when missing) and reads both records.
  Outcome Load();

  // The controls' values, as shown and as the window puts them back.
  bool newEntryAfterRegister = false;   // Check1(0): f(0)
  bool registerAfterLastItem = false;   // Check1(1): f(1)
  bool readingHelper = false;           // Check1(2): per-PC byte 142
  bool autoNumber = false;              // Check2(0), hidden: f(50)
  std::string autoNumberDigits;         // Text1, hidden: f(51), 1-11
  bool autoNumberZeroFill = false;      // Check3, hidden: f(52)
  bool printAfterRegister = false;      // Check2(1): f(55)
  bool receptionDateToday = false;      // Check2(2): f(56)
  bool presetDeliveryDate = false;      // Check4: f(57)
  std::string deliveryDays;             // Text2: f(58), 0-99
  bool changedIsNewIssue = false;       // Check5: f(59)
  std::array<bool, 4> fixedDigits{};    // Check6(i)
  std::array<std::string, 4> digitCount;  // Text3(i)

  // Whether a row exists in this edition (the farm row only in the farm edition).
  bool RowShown(int row) const { return row != kFarmRow || s_.Edition != 0; }
  // Enabling: Text3(i) by Check6(i), Text2 by Check4, Text1 and Check3 by Check2(0).
  bool DigitCountEnabled(int row) const { return fixedDigits.at(static_cast<std::size_t>(row)) && RowShown(row); }
  bool DeliveryDaysEnabled() const { return presetDeliveryDate; }
  bool AutoNumberDigitsEnabled() const { return autoNumber; }
  // Text1 and Text2 keep at most their first two bytes.
  static std::string CutDays(const std::string& text);

  // Captions and tool tips of the farm row.
  std::string FarmRowCaption() const;
  std::string FarmRowToolTip() const;
  std::string FarmRowFieldToolTip() const;

  // Locks record 24 of KANRI, reads it and the per-PC record afresh, sets the per-PC
  // switch (under that record's lock) and then the management record. The farm row,
  // hidden in the standard edition, stores 0 and 0 there. A digit count outside 2 to 8
  // (empty or 0 passes only when its box is off, and stores 0) is refused before the
  // question, with a message naming its row; RefusedRow() then tells which.
  Outcome Register(Operator& op);
  int RefusedRow() const { return refusedRow_; }
  bool Write();

  // The controls the focus moves between.
  struct Focus {
    enum Control {
      kStay,
      kNewEntry,           // Check1(0)
      kRegisterAfterLast,  // Check1(1)
      kReadingHelper,      // Check1(2)
      kAutoNumber,         // Check2(0), hidden
      kAutoNumberDigits,   // Text1, hidden
      kZeroFill,           // Check3, hidden
      kPrintAfter,         // Check2(1)
      kReceptionToday,     // Check2(2)
      kPresetDelivery,     // Check4
      kDeliveryDays,       // Text2
      kChangedIsNew,       // Check5
      kFixedDigits,        // Check6(row)
      kDigitCount,         // Text3(row)
      kRegisterButton,     // Command2(0)
    } control = kStay;
    int row = 0;
    bool operator==(const Focus&) const = default;
  };
  // Where Enter, Up and Down lead from a control; kStay when nowhere or when the control
  // there is hidden or disabled (the key is consumed in either case).
  Focus EnterFocus(Focus from) const;
  Focus UpFocus(Focus from) const;
  Focus DownFocus(Focus from) const;

 private:
  // The target when it can take the focus, else kStay.
  Focus Usable(Focus target) const;

  // The first shown row whose digit count cannot be stored, or -1.
  int FirstBadDigitRow() const;

  SlotLease kanri2_;
  int refusedRow_ = -1;
};

}  // namespace krt
