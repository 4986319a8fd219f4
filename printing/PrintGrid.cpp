/*
 * Converts grid positions to inches and applies the edge rules to them. RenderItems turns items
 * into page operations and leaves out text that lies outside, while ItemFits walks an item the
 * same way but only answers yes or no. Both advance through per-character text by CharColumns and
 * test with LineFits and ColumnFits, so a change to one walk has to be made in the other.
 */
#include "printing/PrintGrid.h"

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt::print {
namespace {

// Grid arithmetic in binary floating point lands a hair off exact edges (row 21 of 4.5
// inches); a millionth of an inch is far below any printer's resolution.
constexpr double kSlack = 1e-6;

struct Corner {
  double x, y;
};
Corner CornerOf(const PlacedItem& it, float column, float row) {
  return {ColumnToInches(column, it.ox), RowToInches(row, it.oy)};
}

bool Inside(const PrintableArea& area, const Corner& c) {
  return c.x >= -kSlack && c.x <= area.width + kSlack && c.y >= -kSlack && c.y <= area.height + kSlack;
}

}  // namespace

bool LineFits(const PrintableArea& area, double y) {
  // A line is a sixth of an inch high. On a 4.5 inch area with no offset, row 26 ends exactly at
  // the edge and fits; row 27 does not.
  return y >= -kSlack && y + 1.0 / kLinesPerInch <= area.height + kSlack;
}

bool ColumnFits(const PrintableArea& area, double x) {
  // On an 8 inch area with no offset, column 79 is the last that fits.
  return x >= -kSlack && x + 1.0 / kColumnsPerInch <= area.width + kSlack;
}

// Half-width katakana are one byte in CP932 and take one column, although they are several bytes
// in UTF-8.
int CharColumns(std::string_view utf8Char) { return ToCp932(utf8Char).size() == 1 ? 1 : 2; }

PageOps RenderItems(const PlacedItems& items, const PrintableArea& area, bool noCheck) {
  PageOps ops;
  for (const PlacedItem& it : items) {
    const double y = RowToInches(it.row, it.oy);
    if (it.how == Placement::kMark) {
      const Corner a = CornerOf(it, it.column, it.row), b = CornerOf(it, it.column2, it.row2);
      PageOp op;
      op.kind = PageOp::kEllipse;
      op.item = it.item;
      op.x = (a.x + b.x) / 2;
      op.y = (a.y + b.y) / 2;
      // The horizontal distance between the corners sets both radii, the vertical one through the
      // aspect. The second corner's row affects only the centre.
      op.radiusX = (b.x - a.x) / 2;
      op.radiusY = op.radiusX * it.aspect;
      op.lineWidth = it.lineWidth;
      ops.push_back(op);
      continue;
    }
    if (!noCheck && !LineFits(area, y)) continue;
    if (it.how == Placement::kWhole) {
      const double x = ColumnToInches(it.column, it.ox);
      if (!noCheck && !ColumnFits(area, x)) continue;
      if (!it.text.empty()) ops.push_back({PageOp::kText, it.item, x, y, it.font, it.text, 0, 0, 0});
      continue;
    }
    int taken = 0;
    for (const std::string& ch : SplitUtf8Chars(it.text)) {
      const double x = ColumnToInches(it.column + static_cast<float>(taken), it.ox);
      if (!noCheck && !ColumnFits(area, x)) break;
      if (ch != " ") ops.push_back({PageOp::kText, it.item, x, y, it.font, ch, 0, 0, 0});
      // A skipped space still counts here, so in "A B" the B lands two columns after the A.
      taken += CharColumns(ch);
    }
  }
  return ops;
}

bool ItemFits(const PlacedItem& it, const PrintableArea& area, bool noCheck) {
  // Marks are tested before noCheck is looked at, so that flag does not excuse them.
  if (it.how == Placement::kMark)
    return Inside(area, CornerOf(it, it.column, it.row)) && Inside(area, CornerOf(it, it.column2, it.row2));
  const double y = RowToInches(it.row, it.oy);
  if (it.how == Placement::kWhole) {
    if (noCheck) return true;
    return LineFits(area, y) && ColumnFits(area, ColumnToInches(it.column, it.ox));
  }
  // The line is tested before the characters, so even an empty text fails when its row lies
  // outside.
  if (!LineFits(area, y)) return false;
  int taken = 0;
  for (const std::string& ch : SplitUtf8Chars(it.text)) {
    if (!ColumnFits(area, ColumnToInches(it.column + static_cast<float>(taken), it.ox))) return false;
    taken += CharColumns(ch);
  }
  return true;
}

}  // namespace krt::print
