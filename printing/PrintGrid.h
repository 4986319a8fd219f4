#pragma once
// The character grid of the preprinted forms (10 columns and 6 lines to the inch), the
// conversion of a grid position with millimetre offsets into inches, and the rules by
// which an item fits the printable area. Printing and the fit check share these rules,
// so what the check passes is what prints.

#include <string>
#include <string_view>
#include <vector>

#include "printing/PlacedItem.h"

namespace krt::print {

constexpr float kColumnsPerInch = 10;
constexpr float kLinesPerInch = 6;
constexpr int kTwipsPerInch = 1440;

// Millimetres to inches as the forms were measured: 567 twips to the centimetre, so one
// millimetre is 0.039375 inch.
constexpr double MmToInches(double mm) { return mm / 10 * 567 / 1440; }
constexpr double ColumnToInches(double column, double ox) { return MmToInches(ox) + column / kColumnsPerInch; }
constexpr double RowToInches(double row, double oy) { return MmToInches(oy) + row / kLinesPerInch; }

// The area the printer can print on for its current paper, in inches from the top-left
// corner of that area.
struct PrintableArea {
  double width = 0, height = 0;
};

// A line at y fits when its whole height lies inside; a column at x when one column does.
bool LineFits(const PrintableArea& area, double y);
bool ColumnFits(const PrintableArea& area, double x);

// Grid columns a character takes: one when its CP932 form is one byte, else two.
int CharColumns(std::string_view utf8Char);

// What reaches the paper: a text at a position in inches (its top-left corner), or an
// ellipse by its centre and radii.
struct PageOp {
  enum Kind { kText, kEllipse } kind = kText;
  int item = -1;
  double x = 0, y = 0;
  FontSpec font;
  std::string text;
  double radiusX = 0, radiusY = 0, lineWidth = 0;
};
using PageOps = std::vector<PageOp>;

// The page operations of the items as the grid primitives place them: a whole text
// whose line or first column lies outside is left out; a per-character text stops at
// its first character outside (those before stay); marks are never tested. With
// noCheck (XYNoCheck) texts are not tested either. Blanks take their columns but are
// not drawn.
PageOps RenderItems(const PlacedItems& items, const PrintableArea& area, bool noCheck);

// The fit tests of one item, printing nothing: a per-character text tests its line and
// every character's column, whatever XYNoCheck says; a whole text only its line and
// first column, and always passes with noCheck; a mark passes when both corners lie
// inside the area.
bool ItemFits(const PlacedItem& item, const PrintableArea& area, bool noCheck);

}  // namespace krt::print
