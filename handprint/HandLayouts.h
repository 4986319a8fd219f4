#pragma once
// The hand-written-style forms of the three waybill kinds (normal, collect, farm
// edition) as placed items for the one print engine. Every text goes through one of
// the two field printers of these forms, which shift a field by its margins and item
// adjustment rounded to a whole millimetre (halves to the even neighbour); the marks
// keep the fraction. The forms print no dates, no desired delivery, no club count or
// play date and no amount; the requester is always the one typed on the screen.

#include <functional>
#include <string>

#include "printing/PlacedItem.h"
#include "printing/PrintSettings.h"
#include "printing/WaybillLayouts.h"

namespace krt::hand {

// The arguments of a field printer besides the text and the place.
struct FieldStyle {
  int item = -1;               // -1: the margins alone
  int padWidth = 0;            // above 0: right-aligned in this many CP932 bytes
  int zerosToStrip = 0;        // at most this many trailing "0" dropped
  bool zeroSuppress = false;   // a numeric text whose amount is 0 prints nothing
};

// True when the text reads as an amount (four decimals) equal to 0; a text that is no
// amount or too large for one is not zero.
bool IsZeroAmount(const std::string& text);

// A field's offsets in whole millimetres: the margins (hundredths) plus the item's
// adjustment, rounded halves to even. False for an item outside -1 ... 255 or a
// result outside the 16-bit range, which ends the field unprinted.
bool RoundedOffsets(const print::PrintSettings& settings, int item, double& ox, double& oy);

// The field printers: the text prepared (cut at its first NUL and right-trimmed, or
// trimmed on both sides for the trimmed printer; padded; zeros stripped; suppressed)
// and placed character by character, or as one run. A blank text places nothing. False
// when the field could not be placed at all (its offsets).
bool PlaceField(print::PlacedItems& out, const print::PrintSettings& settings, const print::FontSpec& font,
                const std::string& text, float column, float row, const FieldStyle& style);
bool PlaceFieldTrimmed(print::PlacedItems& out, const print::PrintSettings& settings, const print::FontSpec& font,
                       const std::string& text, float column, float row, const FieldStyle& style);

// The layout of the waybill's kind (flags(2) of the head: 0 normal, 1 collect, 2 farm)
// with the sender data and the kind's settings, StdLeft added to every column. False
// for a kind without a form; what was placed before a failure stays in `out`.
bool LayOutHandWaybill(const print::WaybillToPrint& w, const print::PrintSettings& settings, float stdLeft,
                       print::PlacedItems& out);

// The layout as the print run calls it (tests put one that fails in its place).
using HandLayout = std::function<bool(const print::WaybillToPrint&, const print::PrintSettings&, float,
                                      print::PlacedItems&)>;

}  // namespace krt::hand
