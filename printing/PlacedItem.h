#pragma once
// One printed item of a waybill as a layout places it: the item number (the index of
// its position adjustments), the grid position, the offsets in millimetres, the font
// and the text, or an elliptical mark. Layouts and the fit check make these; the page
// rules turn them into page operations; nothing here knows a printer.

#include <string>
#include <vector>

namespace krt::print {

// A font as the records name it ("ＭＳ 明朝"); the window layer maps it to an installed one.
struct FontSpec {
  std::string name;
  float points = 0;
  bool operator==(const FontSpec&) const = default;
};

enum class Placement {
  kPerChar,  // character by character, one column per one-byte character, two per other
  kWhole,    // in one piece, the font spacing its characters
  kMark,     // an ellipse between two corners
};

struct PlacedItem {
  int item = -1;  // -1: no adjustment
  Placement how = Placement::kPerChar;
  float column = 0, row = 0;  // grid position, StdLeft included
  double ox = 0, oy = 0;      // offsets in millimetres: margins plus the item's adjustment
  FontSpec font;              // texts only
  std::string text;           // texts only
  // Marks: the second corner, the ellipse's aspect and its line width in printer pixels.
  float column2 = 0, row2 = 0, aspect = 0, lineWidth = 0;
};

using PlacedItems = std::vector<PlacedItem>;

}  // namespace krt::print
