// The grid conversion and the print-area rules that printing and the fit check share.

#include <gtest/gtest.h>

#include "printing/PrintGrid.h"

namespace krt::test {
namespace {

using print::Placement;
using print::PlacedItem;
using print::PrintableArea;

PlacedItem Text(const char* text, float column, float row, Placement how = Placement::kPerChar, double ox = 0,
                double oy = 0) {
  PlacedItem p;
  p.how = how;
  p.text = text;
  p.column = column;
  p.row = row;
  p.ox = ox;
  p.oy = oy;
  return p;
}

std::vector<std::string> DrawnTexts(const print::PageOps& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops) out.push_back(op.text);
  return out;
}

constexpr PrintableArea kForm{8.0, 4.5};

TEST(Grid, MillimetresAreMeasuredAt567TwipsToTheCentimetre) {
  EXPECT_DOUBLE_EQ(print::MmToInches(1), 0.039375);
  EXPECT_DOUBLE_EQ(print::ColumnToInches(12.9, 0), 1.29);
  EXPECT_DOUBLE_EQ(print::ColumnToInches(10, -127), -127 * 0.039375 + 1);
  EXPECT_DOUBLE_EQ(print::RowToInches(3, 2), 0.5 + 2 * 0.039375);
}

TEST(Grid, LinesAndColumnsFitWhenTheirWholeCellLiesInside) {
  // 4.5 inches hold rows 0 ... 26 (the last ends at 4.5); 8 inches columns 0 ... 79.
  struct Case {
    float column, row;
    bool fits;
  } cases[] = {{0, 0, true}, {79, 26, true}, {79.01f, 0, false}, {0, 26.01f, false}, {-0.01f, 0, false},
               {0, -0.01f, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(print::ItemFits(Text("9", c.column, c.row), kForm, false), c.fits) << c.column << "," << c.row;
  }
}

TEST(Grid, ARowEndingWithinRoundingOfTheEdgeIsInsideAndPrinted) {
  // A 4.5-inch paper whose margins sum to 12 points leaves 312 points: row 25 ends on
  // the edge, one unit of the last place past it as the sums come out.
  const PrintableArea area{8.0, (324.0 - 12.0) / 72.0};
  for (Placement how : {Placement::kPerChar, Placement::kWhole}) {
    const PlacedItem last = Text("AB", 0, 25, how);
    EXPECT_TRUE(print::ItemFits(last, area, false));
    EXPECT_EQ(DrawnTexts(print::RenderItems({last}, area, false)).size(), how == Placement::kWhole ? 1u : 2u);
    EXPECT_FALSE(print::ItemFits(Text("AB", 0, 25.01f, how), area, false)) << "a hair further is outside";
  }
}

TEST(Grid, PerCharacterTextStopsAtTheFirstCharacterOutside) {
  // Columns 76 ... 79 fit: four one-byte characters, or a double-byte one whose first
  // column is the last.
  struct Case {
    const char* text;
    float column;
    std::vector<std::string> drawn;
    bool fits;
  } cases[] = {
      {"ABCDEF", 76, {"A", "B", "C", "D"}, false},
      {"ABCD", 76, {"A", "B", "C", "D"}, true},
      {"AB漢", 77, {"A", "B", "漢"}, true},
      {"漢字A", 76, {"漢", "字"}, false},
      {"A B", 0, {"A", "B"}, true},  // blanks take their column, drawing nothing
  };
  for (const Case& c : cases) {
    const auto ops = print::RenderItems({Text(c.text, c.column, 0)}, kForm, false);
    EXPECT_EQ(DrawnTexts(ops), c.drawn) << c.text;
    EXPECT_EQ(print::ItemFits(Text(c.text, c.column, 0), kForm, false), c.fits) << c.text;
  }
  const auto ops = print::RenderItems({Text("A漢B", 10, 0)}, kForm, false);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_DOUBLE_EQ(ops[2].x, 1.3) << "the double-byte character took two columns";
}

TEST(Grid, XYNoCheckPrintsOutsideButTheFitTestStillTests) {
  const PlacedItem low = Text("ABC", 0, 27);
  EXPECT_TRUE(print::RenderItems({low}, kForm, false).empty());
  EXPECT_EQ(print::RenderItems({low}, kForm, true).size(), 3u);
  EXPECT_FALSE(print::ItemFits(low, kForm, true)) << "per character: always tested";
  const PlacedItem whole = Text("0123456789", 75, 27, Placement::kWhole);
  EXPECT_TRUE(print::ItemFits(whole, kForm, true)) << "whole: never tested with XYNoCheck";
  EXPECT_FALSE(print::ItemFits(whole, kForm, false));
  // Whole: only the line and the first column count, not where the text ends.
  EXPECT_TRUE(print::ItemFits(Text("0123456789", 79, 0, Placement::kWhole), kForm, false));
  EXPECT_EQ(print::RenderItems({Text("0123456789", 79, 0, Placement::kWhole)}, kForm, false).size(), 1u);
}

TEST(Grid, OffsetsOfMinus127MillimetresPushTextOffTheForm) {
  EXPECT_FALSE(print::ItemFits(Text("A", 40, 0, Placement::kPerChar, -127, 0), kForm, false));
  EXPECT_TRUE(print::ItemFits(Text("A", 60, 0, Placement::kPerChar, -127, 0), kForm, false));
}

TEST(Grid, MarksAreDrawnUntestedAndCheckedAtTheirCorners) {
  PlacedItem mark;
  mark.how = Placement::kMark;
  mark.column = 66;
  mark.column2 = 70;
  mark.row = 0.2f;
  mark.row2 = 2.0f;
  mark.aspect = 0.7f;
  mark.lineWidth = 3;
  const auto ops = print::RenderItems({mark}, kForm, false);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_DOUBLE_EQ(ops[0].x, 6.8);
  EXPECT_NEAR(ops[0].radiusX, 0.2, 1e-9);
  EXPECT_NEAR(ops[0].radiusY, 0.14, 1e-6);
  EXPECT_NEAR(ops[0].y, (0.2 + 2.0) / 2 / 6, 1e-6);
  EXPECT_TRUE(print::ItemFits(mark, kForm, false));
  mark.column2 = 80.5f;  // the right corner past the edge
  EXPECT_FALSE(print::ItemFits(mark, kForm, false));
  EXPECT_EQ(print::RenderItems({mark}, kForm, false).size(), 1u);
}

}  // namespace
}  // namespace krt::test
