#pragma once
// The print-position editor's model: the margins of one waybill kind's form and the
// horizontal and vertical shift of each printed item, as KANRI2 holds them (margins in
// hundredths of a millimetre, shifts as whole millimetres plus 127), the list of items
// the editor offers for the kind, the texts its boxes show and accept, and the placed
// items of the kind's form with the values being edited.

#include <optional>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "common/Session.h"
#include "printing/PlacedItem.h"

namespace krt::batch {

// One row of the editor's list: an item with values, or a heading without.
struct PositionRow {
  int item = 0;
  std::string name;
  bool heading = false;
};

// The rows of a kind, in list order: the standard list in the standard edition (kinds
// 0 and 1, each leaving some out), the farm-edition list with its labels in the farm
// edition.
std::vector<PositionRow> PositionRows(int edition, int kind, const std::string& farmLabel,
                                      const std::string& farmNameLabel);

// "レイアウト設定" with the kind's suffix.
std::string PositionEditorCaption(int kind);

// A margin in hundredths of a millimetre as the box shows it: "0.00", sign and all.
std::string FormatMargin(int32_t hundredths);
// A margin box's text once left: a number as "0.00", anything else "0".
std::string NormalizeMarginText(const std::string& text);
// The hundredths a margin text stores (halves to even); 0 for a text that is no number.
int32_t MarginHundredths(const std::string& text);
// An item box's text once left: a number as a whole number, anything else "0".
std::string NormalizeShiftText(const std::string& text);
// The shift an item text stores: a whole number from -127 to 128, else nothing.
std::optional<int> ShiftValue(const std::string& text);
constexpr int kLowestShift = -127, kHighestShift = 128;
// "入力可能な数値範囲は -127～128です。"
std::string ShiftRangeMessage();

// The three records of a kind.
class PositionSettings {
 public:
  // Reads the margin record and both shift records; a record that cannot be read
  // stays blank (margins 0.00, shifts -127). False when any read failed.
  bool Load(Session& s, int kind);
  // Writes the margin record, then the horizontal and the vertical shifts, each under
  // its record lock; false at the first write that fails (the later ones are not
  // written).
  bool Save(Session& s) const;

  int32_t LeftMargin() const;
  int32_t TopMargin() const;
  void SetMargins(int32_t left, int32_t top);
  int ShiftX(int item) const;
  int ShiftY(int item) const;
  void SetShift(int item, int x, int y);

  int Kind() const { return kind_; }

 private:
  int kind_ = 0;
  KanriMgmtRecord margins_;
  KanriByteRecord x_, y_;
};

// The items of the kind's form as the print engine places them (the fit check's test
// texts, every item shown), with the margins and shifts being edited.
print::PlacedItems PreviewItems(Session& s, const PositionSettings& values);

}  // namespace krt::batch
