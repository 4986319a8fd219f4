// The fit check: which items it tests with which texts, and that the first item that
// does not fit is the one named.

#include <gtest/gtest.h>

#include "PrintFixture.h"
#include "Waybills.h"
#include "printing/FitCheck.h"

namespace krt::test {
namespace {

using print::FitCheckInput;

// The tests run the fit check on sample settings and compare its message with the label of the
// first item outside the print area. They start from an input in which every item is checked,
// often narrow it to a few items, and then move the paper edge, the left offset or the stored
// adjustments until one of them fails. The settings are read from the fixture when the input is
// built, so whatever is stored in the fixture later takes effect only with a new input.
FitCheckInput Input(int kind, PrintFixture& fx) {
  FitCheckInput in;
  in.kind = kind;
  // The flags are indexed by item number itself, hence one slot more than the highest number.
  in.checked.assign(static_cast<std::size_t>(print::LastCheckItem(kind) + 1), true);
  EXPECT_TRUE(print::LoadPrintSettings(fx.s, kind, {}, in.settings));
  in.area = {8.0, 4.5};
  in.farmLabel = "農園";
  in.farmNameLabel = "農園名";
  return in;
}

// All flags are cleared first, so calls do not add up. The order of the list has no effect, and a
// number above the last check item of the kind would write past the vector.
void OnlyChecked(FitCheckInput& in, std::initializer_list<int> items) {
  std::fill(in.checked.begin(), in.checked.end(), false);
  for (int i : items) in.checked[static_cast<std::size_t>(i)] = true;
}

std::string Check(const FitCheckInput& in) {
  // Neither empty nor a real result: a check that passed without clearing the message would fail
  // the comparison below.
  std::string message = "unchanged";
  const bool ok = print::CheckWaybillFit(in, message);
  EXPECT_EQ(ok, message.empty()) << message;
  return message;
}

// The test text of each tested item (postal codes give one entry a cell).
std::map<int, std::vector<std::string>> TestedTexts(const FitCheckInput& in) {
  // The map sorts by item number, so the order in which the check tests its items is lost here. A
  // caller that reads [n][0] needs item n to be present, as operator[] would add an empty list.
  std::map<int, std::vector<std::string>> out;
  for (const auto& c : print::FitCheckItems(in)) out[c.placed.item].push_back(c.placed.text);
  return out;
}

TEST(FitCheck, TheStandardFormsFitTheWaybillPaper) {
  PrintFixture fx;
  for (int kind : {0, 1}) {
    FitCheckInput in = Input(kind, fx);
    in.sender = FixtureSender(2);
    in.shops = FixtureShops();
    EXPECT_EQ(Check(in), "") << kind;
  }
}

TEST(FitCheck, TheFirstItemOutsideIsNamed) {
  PrintFixture fx;
  FitCheckInput in = Input(0, fx);
  // 5.5 inches: the consignee's address (columns 9 ... 58) and the goods texts
  // (36 ... 65) run past the edge; the address comes first.
  in.area = {5.5, 4.5};
  EXPECT_EQ(Check(in), "お届先欄の住所1が正常に印刷できません。");
  OnlyChecked(in, {40, 9});
  EXPECT_EQ(Check(in), "お届先欄の住所1が正常に印刷できません。");
  // Item 12 still fits, so the check goes on to item 40, whose 30 columns from 36 need 6.6 inches.
  OnlyChecked(in, {40, 12});
  EXPECT_EQ(Check(in), "品名4が正常に印刷できません。");
  OnlyChecked(in, {});
  EXPECT_EQ(Check(in), "") << "nothing checked: nothing tested";
}

TEST(FitCheck, APostalCodeFailsWholeAtItsFirstCellOutside) {
  PrintFixture fx;
  FitCheckInput in = Input(0, fx);
  OnlyChecked(in, {7});
  in.area = {2.6, 4.5};  // the fifth cell, at column 25.9, ends past 2.6 inches
  EXPECT_EQ(Check(in), "お届先欄の郵便番号が正常に印刷できません。");
  in.area = {3.28, 4.5};  // the last cell, columns 31.9 ... 32.9
  EXPECT_EQ(Check(in), "お届先欄の郵便番号が正常に印刷できません。");
  // The last cell ends at column 32.9, which is 3.29 inches at ten columns to the inch: touching
  // the edge counts as inside.
  in.area = {3.29, 4.5};
  EXPECT_EQ(Check(in), "");
  EXPECT_EQ(TestedTexts(in)[7], std::vector<std::string>(7, "9"));
}

TEST(FitCheck, XYNoCheckPassesOnlyTheWholeTexts) {
  PrintFixture fx;
  struct Case {
    int kind;
    int item;
    bool passesWithNoCheck;
    const char* name;
  } cases[] = {
      {0, 8, true, "お届先欄の電話番号"},   {2, 22, true, "取扱店・CVS名 (1)"}, {0, 22, false, "取扱店・CVS名 (1)"},
      {0, 7, false, "お届先欄の郵便番号"}, {0, 28, false, "希望時間(午前中)"},  {1, 51, false, "代金引換額"},
  };
  // Each case has to fail with the flag off first, or passing with it on would prove nothing. Item
  // 22 stands twice because the layout places it whole on kind 2 but character by character on
  // kind 0.
  for (const Case& c : cases) {
    FitCheckInput in = Input(c.kind, fx);
    in.shops = FixtureShops();
    OnlyChecked(in, {c.item});
    in.stdLeft = 75;  // every item starts past the right edge
    EXPECT_EQ(Check(in), std::string(c.name) + "が正常に印刷できません。") << c.item;
    in.xyNoCheck = true;
    EXPECT_EQ(Check(in).empty(), c.passesWithNoCheck) << c.item;
  }
}

TEST(FitCheck, TheSenderSettingsDecideWhatIsTestedAndWithWhichTexts) {
  PrintFixture fx;
  FitCheckInput in = Input(0, fx);
  in.sender = FixtureSender(0);
  in.sender.Set(SenderDefaultsRecord::PrintBranchCode, 0);
  auto tested = TestedTexts(in);
  for (int item : {1, 4, 14, 15, 16, 17, 18, 19, 20, 22}) EXPECT_EQ(tested.count(item), 0u) << item;
  EXPECT_EQ(tested.count(21), 1u) << "the customer code has its own flag";

  in.sender = FixtureSender(1);
  tested = TestedTexts(in);
  EXPECT_EQ(tested[15][0].size(), 15u);
  EXPECT_EQ(tested[16][0].size(), 25u);
  EXPECT_EQ(tested[17][0].size(), 25u);
  EXPECT_EQ(tested[18][0].size(), 25u);
  EXPECT_EQ(tested[14].size(), 7u);
  // Both modes can print the requester held in the waybill, which is tested with longer texts than
  // the sender's defaults of mode 1: 20 characters against 15 for item 15, 50 against 25 for item
  // 16.
  for (int16_t mode : {2, 3}) {
    in.sender = FixtureSender(mode);
    tested = TestedTexts(in);
    EXPECT_EQ(tested[15][0].size(), 20u) << mode;
    EXPECT_EQ(tested[16][0].size(), 50u) << mode;
  }
  in.checked[15] = false;
  EXPECT_EQ(TestedTexts(in).count(15), 0u) << "printed but not checked";
}

TEST(FitCheck, EachKindTestsItsOwnItems) {
  PrintFixture fx;
  // Indexed by kind and ascending, because the lists are compared with sorted map keys. Against
  // kind 0, kind 1 drops 22 to 24 and 41 to 46 and adds 51; kind 2 drops 39, 41, 44 to 46, 48 and
  // 49.
  std::vector<int> expected[3] = {
      {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33,
       35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 49},
      {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 37,
       38, 39, 40, 48, 49, 51},
      {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33,
       35, 36, 37, 38, 40, 42, 43},
  };
  for (int kind : {0, 1, 2}) {
    FitCheckInput in = Input(kind, fx);
    in.sender = FixtureSender(2);
    in.shops = FixtureShops();  // the collect form has no shop names whatever the flag
    std::vector<int> items;
    for (const auto& [item, texts] : TestedTexts(in)) items.push_back(item);
    EXPECT_EQ(items, expected[kind]) << kind;
    std::vector<int> listed;
    for (const auto& e : print::CheckListEntries(kind, "農園", "農園名")) listed.push_back(e.item);
    EXPECT_EQ(listed, expected[kind]) << "the check list offers exactly the tested items, kind " << kind;
  }
}

TEST(FitCheck, FarmEditionItems) {
  PrintFixture fx(1);
  FitCheckInput in = Input(2, fx);
  in.shops = FixtureShops();  // phone prefix "TEL " printed: three characters
  EXPECT_EQ(TestedTexts(in)[38][0].size(), 53u);
  in.shops.Set(SenderShopsRecord::PrintPhonePrefix, 0);
  EXPECT_EQ(TestedTexts(in)[38][0].size(), 50u);
  // The farm block runs 50 columns from column 36: past an 8-inch form.
  EXPECT_EQ(Check(in), "農園欄の住所が正常に印刷できません。");
  in.checked[36] = false;
  EXPECT_EQ(Check(in), "農園欄の農園名が正常に印刷できません。");
  // Column 36 plus 50 columns ends at 86, or 8.6 inches, so 9 inches hold the block.
  in.area = {9.0, 4.5};
  EXPECT_EQ(Check(in), "");
}

TEST(FitCheck, CollectAmountAndUnknownKind) {
  PrintFixture fx;
  FitCheckInput in = Input(1, fx);
  const auto items = print::FitCheckItems(in);
  const auto amount = std::find_if(items.begin(), items.end(), [](const auto& c) { return c.placed.item == 51; });
  ASSERT_NE(amount, items.end());
  EXPECT_EQ(amount->placed.text, "123456789012");
  EXPECT_FLOAT_EQ(amount->placed.column, 58.5f);
  // The flags and settings stay those of kind 1. An unknown kind has to give a message of its own,
  // since having nothing to test would otherwise count as a fit.
  in.kind = 3;
  EXPECT_EQ(Check(in), "確認ができません。");
}

TEST(FitCheck, AdjustmentsAndMarginsMoveTheTestedItems) {
  PrintFixture fx;
  fx.SetAdjustment(0, 49, 30, 0);  // the chilled mark 30 mm (1.18 inch) to the right
  FitCheckInput in = Input(0, fx);
  OnlyChecked(in, {48, 49});
  // The mark's right edge at column 70 is 7 inches; with 1.18 added it lies at 8.18, past the
  // 8-inch form.
  EXPECT_EQ(Check(in), "クール区分(冷蔵)が正常に印刷できません。");
  fx.SetAdjustment(0, 49, 0, 0);
  // The marks end at row 13.5, which is 2.25 inches; 60 mm add 2.36 and give 4.61. Both marks now
  // fail, so the first one tested is named.
  fx.SetMargins(0, 0, 6000);  // 60 mm down: the cool marks' bottom row passes 4.5 inches
  in = Input(0, fx);
  OnlyChecked(in, {48, 49});
  EXPECT_EQ(Check(in), "クール区分(冷凍)が正常に印刷できません。");
}

}  // namespace
}  // namespace krt::test
