// The hand forms' fit checks: which ticked items they measure, where, and which one
// they name first when it does not fit the printable area.

#include <gtest/gtest.h>

#include "HandFixture.h"
#include "handprint/HandFitCheck.h"

namespace krt::test {
namespace {

// Builds a check input with every item ticked, so a test only changes what it is about. The farm
// form (kind 2) has 44 flags, the other two 52. The settings come from a fixture data set that
// lives only for this call, and the default area of 8 by 4.5 inches is 80 columns wide at a tenth
// of an inch each.
print::FitCheckInput Input(int kind, double width = 8, double height = 4.5) {
  PrintFixture fx(kind == 2 ? 1 : 0);
  print::FitCheckInput in;
  in.kind = kind;
  in.checked.assign(kind == 2 ? 44 : 52, true);
  in.sender = HandSender();
  in.shops = HandShops();
  in.settings = FirstStartSettings(fx, kind);
  in.area = {width, height};
  in.farmLabel = "農園";
  in.farmNameLabel = "農園名";
  return in;
}

// Folds result and message into one string to compare. It also holds the check to its contract on
// each call: a message exactly when the check fails.
std::string Check(const print::FitCheckInput& in) {
  std::string message;
  const bool ok = hand::CheckHandWaybillFit(in, message);
  EXPECT_EQ(ok, message.empty()) << message;
  return ok ? "fits" : message;
}

// Clears the flags but keeps their number, which depends on the form. Items index the flags
// directly, so on the farm form they must stay below 44.
void TickOnly(print::FitCheckInput& in, std::initializer_list<int> items) {
  in.checked.assign(in.checked.size(), false);
  for (int i : items) in.checked[static_cast<std::size_t>(i)] = true;
}

TEST(HandFitCheck, TheItemsMeasuredFollowTheFormsTables) {
  // Neighbouring entries of one item count once: the seven postal boxes give a single 7. An item
  // that came back later would show twice, so the order is tested as well.
  auto items = [](const print::FitCheckInput& in) {
    std::vector<int> out;
    for (const auto& c : hand::HandFitCheckItems(in))
      if (out.empty() || out.back() != c.placed.item) out.push_back(c.placed.item);
    return out;
  };
  EXPECT_EQ(items(Input(0)), (std::vector<int>{7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 35, 36,
                                               37, 38, 39, 40, 41, 42, 43, 48, 49}));
  EXPECT_EQ(items(Input(1)),
            (std::vector<int>{7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 35, 36, 37, 38, 39, 40, 48, 49}));
  EXPECT_EQ(items(Input(2)), (std::vector<int>{7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 35, 36,
                                               37, 38, 40, 42, 43}));
  // The test texts and places of a few rows.
  const auto all = hand::HandFitCheckItems(Input(2));
  std::vector<std::string> shown;
  for (const auto& c : all)
    if (c.placed.item == 22 || c.placed.item == 38 || c.placed.item == 43) shown.push_back(Describe(c.placed));
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "22 whole 59,15 at 0,2 ＭＳ ゴシック 10 \"012345678901234\"",
                       "38 chars 36,9 at 0,2 ＭＳ 明朝 11 \"TEL0------------------------------------------------0\"",
                       "43 mark 67,12.7-70,13.5 aspect 0.6 width 3 at 0,2"}));
}

TEST(HandFitCheck, NamesTheFirstTickedItemThatDoesNotFit) {
  // Right edges decide these rows. The seventh postal box ends at 31.9 + 1 = 32.9 columns, 3.29
  // inches: outside 3.2, inside 3.3. The chilled mark ends at column 70, 7.0 inches, so 6.9 is too
  // narrow for it.
  struct Case {
    const char* what;
    int kind;
    std::vector<int> ticked;  // empty: all
    double width;
    float stdLeft;
    const char* expected;
  } cases[] = {
      {"everything on the normal form", 0, {}, 8, 0, "fits"},
      {"everything on the collect form", 1, {}, 8, 0, "fits"},
      {"the farm block's 50 columns from column 36", 2, {}, 8, 0, "農園欄の住所が正常に印刷できません。"},
      {"the farm form on a wider paper", 2, {}, 9.0, 0, "fits"},
      {"an address line pushed out by StdLeft", 0, {9, 12}, 8, 40, "お届先欄の住所1が正常に印刷できません。"},
      {"only the seventh postal box outside", 0, {7}, 3.2, 0, "お届先欄の郵便番号が正常に印刷できません。"},
      {"the six boxes before it inside", 0, {7}, 3.3, 0, "fits"},
      {"the chilled mark past the edge, the frozen one inside", 0, {48, 49}, 6.9, 0, "クール区分(冷蔵)が正常に印刷できません。"},
      {"the farm form's chilled mark", 2, {43}, 6.9, 0, "クール区分(冷蔵)が正常に印刷できません。"},
      {"items these forms never print", 0, {1, 2, 3, 4, 5, 26, 27, 28, 29, 30, 31, 32, 33, 44, 45, 46}, 0.1, 0, "fits"},
      {"the collect amount", 1, {51}, 0.1, 0, "fits"},
      {"nothing ticked", 0, {0}, 0.1, 0, "fits"},
  };
  for (const Case& c : cases) {
    print::FitCheckInput in = Input(c.kind, c.width);
    // An empty list leaves all items ticked. That is why the row with nothing ticked names item 0,
    // which is not among the measured ones.
    if (!c.ticked.empty()) TickOnly(in, {});
    for (int i : c.ticked) in.checked[static_cast<std::size_t>(i)] = true;
    in.stdLeft = c.stdLeft;
    EXPECT_EQ(Check(in), c.expected) << c.what;
  }
}

TEST(HandFitCheck, ItemsOffByTheirConditionAreNeverMeasured) {
  print::FitCheckInput in = Input(0, 3.5);
  TickOnly(in, {19, 20, 21, 22, 23, 24});
  // With the sender data present these items do fail at 35 columns, so the pass that follows comes
  // from the switched-off flags and not from the width.
  EXPECT_NE(Check(in), "fits");
  in.sender = {};
  in.shops = {};
  EXPECT_EQ(Check(in), "fits");
  // A stored shop name of blanks fits wherever it stands; the second name's test text does not.
  in.shops.Set(SenderShopsRecord::PrintShops, 1);
  TickOnly(in, {22, 24});
  EXPECT_EQ(Check(in), "fits");
  TickOnly(in, {23});
  EXPECT_EQ(Check(in), "取扱店・CVS名 (2)が正常に印刷できません。");
}

TEST(HandFitCheck, XYNoCheckPassesOnlyTheTrimmedTexts) {
  // The farm form is needed here because it places the shop names trimmed and whole, like the
  // phones. The width of 10 columns leaves all five items outside, yet they pass; item 9, placed
  // character by character, is still measured.
  print::FitCheckInput in = Input(2, 1.0);
  in.xyNoCheck = true;
  TickOnly(in, {8, 15, 22, 23, 24});
  EXPECT_EQ(Check(in), "fits");
  TickOnly(in, {8, 9});
  EXPECT_EQ(Check(in), "お届先欄の住所1が正常に印刷できません。");
}

TEST(HandFitCheck, ThePhonePrefixLengthensTheFarmPhone) {
  print::FitCheckInput in = Input(2, 9.0);
  TickOnly(in, {38});
  EXPECT_EQ(Check(in), "fits");
  // The prefix stands before a test text of 50 columns that starts at column 36. TEL gives 36 + 3
  // + 50 = 89 columns, within 9.0 inches; ten characters give 96, which needs 9.6.
  in.shops.Set(SenderShopsRecord::PhonePrefix, "0123456789");
  EXPECT_EQ(Check(in), "農園欄の電話番号が正常に印刷できません。");
  in.area.width = 9.6;
  EXPECT_EQ(Check(in), "fits");
}

TEST(HandFitCheck, MeasuresWithTheMarginsFractionKept) {
  // Column 31.9 of the seventh box ends at 3.29 inches; 1.27 mm more is 0.05 inch.
  print::FitCheckInput in = Input(0, 3.33);
  TickOnly(in, {7});
  EXPECT_EQ(Check(in), "fits");
  // 3.29 + 0.05 = 3.34 inches passes the 3.33 limit. Rounded to a whole millimetre, as the printed
  // texts are, the margin would add only 0.039 and the box would still fit.
  in.settings.leftMargin = 127;
  EXPECT_EQ(Check(in), "お届先欄の郵便番号が正常に印刷できません。");
}

TEST(HandFitCheck, AKindWithoutAFormCannotBeChecked) {
  print::FitCheckInput in = Input(0);
  // Only the kind changes; ticks and settings remain those of a valid form. The answer is a
  // general message that names no item.
  in.kind = 3;
  EXPECT_EQ(Check(in), "確認ができません。");
}

}  // namespace
}  // namespace krt::test
