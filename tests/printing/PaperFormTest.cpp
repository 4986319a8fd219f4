// The waybill paper on CUPS printers: the size test within half a point, the reasons
// a paper fails, the search for the widest fitting paper, and the numbers that the
// stored paper and bin settings keep.

#include <gtest/gtest.h>

#include "FakePrinters.h"
#include "printing/PaperForm.h"

namespace krt::test {
namespace {

using print::MediaInfo;

// The tests check which papers of a printer can carry the waybill form and how a stored number
// leads back to a paper or bin. A fake catalog supplies each printer's papers, bins, custom-size
// support and margins, and the search applies the same form rules that are tested on single papers
// first. The form's size and name are process-wide state, which the last test changes and then
// puts back to the defaults.
TEST(PaperForm, HeightsAreComparedWithinHalfAPoint) {
  struct Case {
    double twips;
    bool matches;
  } cases[] = {{6480, true}, {6479, true}, {6481, true}, {6470, true}, {6490, true},
               {6469, false}, {6491, false}, {6465.6, false} /* 4.49 inches */};
  // 4.5 inches are 6480 twips, and half a point is 10 twips in either direction with the limits
  // included: 6470 and 6490 match, 6469 and 6491 do not.
  for (const Case& c : cases) EXPECT_EQ(print::PaperHeightMatches(c.twips, 4.5f), c.matches) << c.twips;
  EXPECT_TRUE(print::PaperWidthSuffices(11520, 8.0f));
  EXPECT_TRUE(print::PaperWidthSuffices(11519, 8.0f));
  EXPECT_TRUE(print::PaperWidthSuffices(21600, 8.0f));
  // Width has the same tolerance but only a lower limit: 11500 is 20 twips short of 11520, whereas
  // 21600 passes.
  EXPECT_FALSE(print::PaperWidthSuffices(11500, 8.0f));
}

TEST(PaperForm, TheFirstRuleAPaperBreaksIsTheReason) {
  struct Case {
    // Sizes and margins are in hundredths of a millimetre, so 20320 by 11430 is 8 by 4.5 inches.
    // The last four values are the left, right, top and bottom margins. They get no tolerance: a
    // single unit already fails.
    MediaInfo paper;
    const char* reason;
  } cases[] = {
      {Paper("a", 8, 4.49), "設定用紙の高さが「4.5インチ」でありません。"},
      {Paper("b", 7.9, 4.5), "設定用紙の幅が「8インチ以上」ありません。"},
      {{"c", "c", 20320, 11430, 1, 0, 0, 0}, "設定用紙の左余白が「0」でありません。"},
      {{"d", "d", 20320, 11430, 0, 0, 1, 0}, "設定用紙の上余白が「0」でありません。"},
      {{"e", "e", 20320, 11430, 0, 1, 0, 0}, "設定用紙の右余白が「0」でありません。"},
      {{"f", "f", 20320, 11430, 0, 0, 0, 1}, "設定用紙の下余白が「0」でありません。"},
      {Paper("g", 8, 4.5), ""},
      {Paper("h", 15, 4.5), ""},
      {{"i", "i", 20320, 11428, 0, 0, 0, 0}, ""},  // 4.5 inches rounded down to 0.02 mm
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(print::CheckWaybillPaperForm(&c.paper, reason), *c.reason == 0) << c.paper.name;
    EXPECT_EQ(reason, c.reason) << c.paper.name;
  }
  std::string reason;
  // With no paper at all the height message is given, so a caller still has a reason to show.
  EXPECT_FALSE(print::CheckWaybillPaperForm(nullptr, reason));
  EXPECT_EQ(reason, "設定用紙の高さが「4.5インチ」でありません。");
}

TEST(PaperForm, FindsTheWidestFittingPaperThenTheWaybillPage) {
  FakeCatalog catalog;
  catalog.printers["dot"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69), Paper("form8", 8, 4.5), Paper("form15", 15, 4.5),
                              Paper("form15b", 15, 4.5)},
                             {},
                             true};
  catalog.printers["laser"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69), Paper("tight", 8, 4.5, 300)}, {}, true};
  catalog.printers["fixed"] = {{Paper("na_letter_8.5x11in", 8.5, 11)}, {}, false};
  // A printer that takes the form's size but prints it a quarter inch from every edge.
  catalog.printers["margins"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69)}, {}, true, 635};
  // Numbers: A4 keeps 9; the printer's own papers count from 257 in its order.
  EXPECT_EQ(print::FindWaybillPaper(catalog, "dot", 0), 258) << "15 inches, the first of two";
  // The printer's own 8 x 4.5 paper has margins of 3 mm and is rejected, so the custom waybill
  // page is chosen. On "dot" a listed paper won although that printer takes custom sizes too: the
  // custom page is only the second choice.
  EXPECT_EQ(print::FindWaybillPaper(catalog, "laser", 0), print::kWaybillPaperNumber);
  EXPECT_EQ(print::FindWaybillPaper(catalog, "margins", 7), 7) << "the waybill page with margins does not fit";
  const auto page = print::PaperOfNumber(catalog, "margins", print::kWaybillPaperNumber);
  // The page is dereferenced below, so the test has to stop here if there is none.
  ASSERT_TRUE(page);
  EXPECT_EQ(page->left, 635) << "listed with the margins it prints with";
  std::string reason;
  EXPECT_FALSE(print::CheckWaybillPaperForm(&*page, reason));
  EXPECT_EQ(reason, "設定用紙の左余白が「0」でありません。");
  EXPECT_EQ(print::FindWaybillPaper(catalog, "fixed", 7), 7) << "nothing fits: the number stays";
  EXPECT_EQ(print::FindWaybillPaper(catalog, "", 0), 0);
}

TEST(PaperForm, StoredNumbersNameTheSamePaperAndBinAgain) {
  FakeCatalog catalog;
  catalog.printers["p"] = {
      {Paper("na_letter_8.5x11in", 8.5, 11), Paper("oe_roll_8x4.5in", 8, 4.5), Paper("iso_a4_210x297mm", 8.27, 11.69)},
      {{"auto", "自動"}, {"tray-1", "トレイ1"}, {"manual", "手差し"}, {"tray-2", "トレイ2"}},
      true};
  // Papers with a standard number keep it wherever they stand in the list. Only the others are
  // counted from 257, so the roll gets 257 although it is second. 256 is the custom waybill page,
  // and a number that matches nothing gives no paper.
  struct PaperCase {
    int number;
    const char* name;
  } papers[] = {{1, "na_letter_8.5x11in"}, {9, "iso_a4_210x297mm"}, {257, "oe_roll_8x4.5in"},
                {256, "custom_waybill_8x4.5in"}, {5, nullptr}};
  for (const PaperCase& c : papers) {
    const auto got = print::PaperOfNumber(catalog, "p", c.number);
    EXPECT_EQ(got.has_value(), c.name != nullptr) << c.number;
    if (got && c.name) {
      EXPECT_EQ(got->name, c.name) << c.number;
    }
  }
  // Bins follow the same scheme: "auto" and "manual" have fixed numbers and are left out of the
  // count, so "tray-2" is 258 although it is fourth in the list.
  struct BinCase {
    int number;
    const char* keyword;
  } bins[] = {{7, "auto"}, {4, "manual"}, {257, "tray-1"}, {258, "tray-2"}, {1, nullptr}};
  for (const BinCase& c : bins) {
    const auto got = print::BinOfNumber(catalog, "p", c.number);
    EXPECT_EQ(got.has_value(), c.keyword != nullptr) << c.number;
    if (got && c.keyword) {
      EXPECT_EQ(got->keyword, c.keyword) << c.number;
    }
  }
  catalog.printers["p"].custom = false;
  EXPECT_FALSE(print::PaperOfNumber(catalog, "p", 256)) << "a printer that takes no custom size";
}

TEST(PaperForm, FormSpecDefaults) {
  // Other values are set first, so that the defaults checked below must come from the second call
  // and not from the initial state. That call also leaves the shared form at its defaults for
  // later tests.
  print::SetWaybillFormSpec(9, 5, "別の用紙");
  EXPECT_EQ(print::WaybillForm().name, "別の用紙");
  print::SetWaybillFormSpec(-1, -1, "");
  EXPECT_FLOAT_EQ(print::WaybillForm().width, 8.0f);
  EXPECT_FLOAT_EQ(print::WaybillForm().height, 4.5f);
  EXPECT_EQ(print::WaybillForm().name, "宅急便送り状");
  // The page is the form in hundredths of a millimetre: 8 x 2540 = 20320 and 4.5 x 2540 = 11430.
  EXPECT_EQ(print::WaybillPage().width, 20320);
  EXPECT_EQ(print::WaybillPage().length, 11430);
}

}  // namespace
}  // namespace krt::test
