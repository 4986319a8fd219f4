// The entry logic as the hand-written-form screen runs it: no dates, no question before
// a called-up waybill or an empty screen replaces what was typed, the own number that
// acts only when its text changed, Enter in it by the block order, and the address
// button that keeps a typed address when the code has none.

#include <gtest/gtest.h>

#include "entry/EntryFixture.h"

namespace krt::test {
namespace {

struct HandScreen : ::testing::Test {
  EntryCore& Start(const std::string& inputState = "102") {
    EntryCore& core = h.Start(inputState);
    ScreenVariant v;
    v.askBeforeDroppingEdits = false;
    v.ownNumberEnterByBlockOrder = true;
    v.emptiedOwnNumberClears = true;
    v.keepAddressWhenNoneFound = true;
    core.SetVariant(v);
    for (int i = 0; i < 2; ++i) core.Form().At(Hdr(i)).visible = false;
    return core;
  }
  int32_t Stored(int64_t ownNo, const std::string& name) {
    WaybillHeadRecord head;
    head.Set(WaybillHeadRecord::consigneeName, name);
    return h.folder.AddWaybill(ownNo, head);
  }
  EntryHarness h;
};

TEST_F(HandScreen, TheOwnNumberActsOnlyWhenItsTextChanged) {
  Stored(5, "五番");
  Stored(6, "六番");
  Start();
  // A typed screen survives passing through the empty own number.
  h.Type(Cust(1), "手書き");
  h.Click(OwnNo());
  h.Click(Cust(3));
  EXPECT_EQ(h.Text(Cust(1)), "手書き");
  // A number calls its waybill up over the typed one, without a question.
  h.Type(OwnNo(), "5");
  h.Click(Cust(3));
  EXPECT_EQ(h.Text(Cust(1)), "五番");
  // Edits of the called-up waybill survive passing through its unchanged number.
  h.Type(Cust(1), "五番改");
  h.Click(OwnNo());
  h.Click(Cust(3));
  EXPECT_EQ(h.Text(Cust(1)), "五番改");
  // Another number replaces them, again without a question.
  h.Type(OwnNo(), "6");
  h.Click(Cust(3));
  EXPECT_EQ(h.Text(Cust(1)), "六番");
  // The number erased empties the screen; an unknown number does too.
  h.Type(OwnNo(), "");
  h.Click(Cust(3));
  EXPECT_EQ(h.Text(Cust(1)), "");
  EXPECT_EQ(h.core->CurrentRecordNo(), 0);
  h.Type(Cust(1), "手書き");
  h.Type(OwnNo(), "99");
  h.Click(Cust(3));
  EXPECT_EQ(h.Text(Cust(1)), "");
  EXPECT_TRUE(h.folder.op.Shown().empty());
}

TEST_F(HandScreen, SteppingAndTheListReplaceEditsWithoutAQuestion) {
  Stored(5, "五番");
  const int32_t six = Stored(6, "六番");
  EntryCore& core = Start();
  h.Type(Cust(1), "手書き");
  EXPECT_TRUE(core.Step(true));
  EXPECT_EQ(h.Text(Cust(1)), "五番");
  h.Type(Cust(1), "五番改");
  EXPECT_TRUE(core.Step(true));
  EXPECT_EQ(h.Text(Cust(1)), "六番");
  h.Type(Cust(1), "六番改");
  h.dialogs.waybill = six;
  core.WaybillListButton();
  EXPECT_EQ(h.Text(Cust(1)), "六番");
  EXPECT_TRUE(h.folder.op.Shown().empty());
}

TEST_F(HandScreen, EnterInTheOwnNumberGoesToTheFirstBlockOfTheOrder) {
  const std::pair<const char*, FieldRef> cases[] = {{"102", Req(0)}, {"012", Cust(0)}, {"210", Goods(0)}};
  for (const auto& [order, first] : cases) {
    Start(order);
    h.Enter(OwnNo());
    EXPECT_EQ(h.core->Form().Focus(), first) << order;
  }
  // Up from the top of the first block leads to the own number: there are no dates.
  Start("012");
  h.Key(Cust(0), kKeyUp);
  EXPECT_EQ(h.core->Form().Focus(), OwnNo());
}

TEST_F(HandScreen, TheAddressButtonKeepsATypedAddressWhenTheCodeHasNone) {
  EntryCore& core = Start();
  h.Type(Cust(3), "9999999");
  h.Type(Cust(7), "手で書いた住所");
  h.Type(Cust(8), "二行目");
  h.readings.candidates = {};
  core.AddressButton(Party::kCustomer);
  EXPECT_EQ(h.Text(Cust(7)), "手で書いた住所");
  EXPECT_EQ(h.Text(Cust(8)), "二行目");
  EXPECT_EQ(core.Form().Focus(), Cust(7));
  h.readings.candidates.texts = {"東京都千代田区千代田"};
  core.AddressButton(Party::kCustomer);
  EXPECT_EQ(h.Text(Cust(7)), "東京都千代田区");
  EXPECT_EQ(h.Text(Cust(8)), "千代田");
  EXPECT_EQ(core.Form().Focus(), Cust(9));
}

}  // namespace
}  // namespace krt::test
