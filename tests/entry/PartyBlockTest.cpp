// The customer, requester and farm blocks: lookups, fill-in, misses, readings and
// postal completion, the keys and leaving of their fields, byte limits.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <tuple>

#include "EntryFixture.h"
#include "common/ReadingHelper.h"

namespace krt::test {
namespace {

using H = WaybillHeadRecord;

class PartyBlock : public ::testing::Test {
 protected:
  PartyBlock() {
    yamada = h.folder.AddCustomer("00012", "山田商店", "03-1234-5678", "yamada@example.com", "ﾔﾏﾀﾞ");
    suzuki = h.folder.AddCustomer("A0000012", "鈴木", "", "", "", false);
    requester = h.folder.AddRequester("00007", "佐藤農園", "0120-11-2222");
  }
  EntryHarness h;
  int32_t yamada = 0, suzuki = 0, requester = 0;
};

TEST_F(PartyBlock, ZeroFillOfTypedNumbers) {
  struct Case {
    uint8_t on;
    std::string typed, looked;
  };
  const Case cases[] = {{1, "12", "00012"}, {1, "123456", "123456"}, {1, "a-12", "A0000012"},
                        {1, "a-123456789", "A0123456"},  // the field holds 8 bytes
                        {1, "  ", ""}, {0, "12", "12"}, {2, " a-12 ", " a-12 "}};
  for (const auto& c : cases) {
    h.SetOption(60, c.on);
    h.SetOption(61, 5);
    h.Start();
    h.Type(Cust(0), c.typed);
    h.core->Enter(Cust(0));
    EXPECT_EQ(h.Text(Cust(0)), c.looked) << c.typed;
  }
}

// A number stored shorter than the zero-fill width (the import keeps numbers as given):
// picked from a list, through the requester's customer list or called up with a
// waybill, the customer stays linked on Enter; typed, it is found as stored when the
// zero-filled number finds nobody.
TEST_F(PartyBlock, ANumberShorterThanTheZeroFillWidthStaysLinked) {
  const int32_t shortNo = h.folder.AddCustomer("0205", "顧客0205");
  h.folder.AddCustomer("00205", "別の客");
  const int32_t onlyShort = h.folder.AddCustomer("0301", "顧客0301");
  WaybillHeadRecord w;
  w.Set(H::customerRecNo, onlyShort);
  w.Set(H::consigneeName, "顧客0301");
  h.folder.AddWaybill(1, w);
  h.SetOption(60, 1);
  h.SetOption(61, 5);
  enum How { kPicked, kRequesterList, kCalledUp, kTyped };
  const struct {
    const char* name;
    How how;
    int32_t expected;
  } cases[] = {
      {"picked from the lookup list", kPicked, onlyShort},
      {"picked from the requester's customer list", kRequesterList, onlyShort},
      {"called up with a waybill", kCalledUp, onlyShort},
      {"typed, found zero-filled", kTyped, 0},
      {"typed, found as stored", kTyped, onlyShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.Start();
    if (c.how == kPicked) {
      h.dialogs.customer = onlyShort;
      h.Key(Cust(0), h.settings.Key(kFnList));
    } else if (c.how == kRequesterList) {
      h.Type(Req(0), "00007");
      h.Enter(Req(0));
      h.dialogs.requesterCustomer = onlyShort;
      h.core->RequesterCustomerList();
      h.Settle();
    } else if (c.how == kCalledUp) {
      ASSERT_TRUE(h.core->ReadWaybill(1));
      h.core->ShowWaybill();
    } else {
      h.Type(Cust(0), c.expected == 0 ? "0205" : "0301");
      h.Enter(Cust(0));
      // "0205" zero-filled is "00205", a stored number of its own: that one is meant.
      EXPECT_EQ(h.Head().Get(H::customerRecNo), c.expected == 0 ? shortNo + 1 : onlyShort);
      continue;
    }
    // Back in the search field, Enter on the number as the field got it.
    h.Click(Cust(0));
    EXPECT_EQ(h.Text(Cust(0)), "0301");
    h.Enter(Cust(0));
    EXPECT_EQ(h.Text(Cust(0)), "0301") << "not zero-filled";
    EXPECT_EQ(h.Head().Get(H::customerRecNo), c.expected);
    EXPECT_EQ(h.Text(Cust(1)), "顧客0301");
    EXPECT_EQ(h.Head().Trimmed(H::consigneeName), "顧客0301");
  }
}

// Nothing of a search field's state passes to the next screen: a number typed on a new
// screen (or after a call-up) with the focus still in the field since the last screen
// is looked up, also when the last screen showed the same number.
TEST_F(PartyBlock, NoSearchStateIsCarriedToTheNextScreen) {
  const int32_t first = h.folder.AddRequester("A0000001", "一番の依頼主");
  const int32_t second = h.folder.AddRequester("A0000002", "二番の依頼主");
  WaybillHeadRecord w;
  w.Set(H::requesterRecNo, second);
  w.Set(H::requesterName, "二番の依頼主");
  h.folder.AddWaybill(1, w);
  for (bool callUp : {false, true}) {
    SCOPED_TRACE(callUp ? "a waybill called up" : "a cleared screen");
    h.Start();
    h.Type(Req(0), "A0000001");
    h.Enter(Req(0));
    ASSERT_EQ(h.Head().Get(H::requesterRecNo), first);
    h.Click(Req(0));  // the field holds A0000001 as it gets the focus
    if (callUp) {
      ASSERT_TRUE(h.core->ReadWaybill(1));
      h.core->ShowWaybill();
    } else {
      h.core->NewWaybill();
    }
    ASSERT_EQ(h.Head().Get(H::requesterRecNo), callUp ? second : 0);
    h.Type(Req(0), "A0000001");
    h.Enter(Req(0));
    EXPECT_EQ(h.Head().Get(H::requesterRecNo), first);
    EXPECT_EQ(h.Head().Trimmed(H::requesterName), "一番の依頼主");
    EXPECT_EQ(h.Text(Req(1)), "一番の依頼主");
  }
}

// A number the ledger does not hold says so: the emptied block is not taken for a
// filled one.
TEST_F(PartyBlock, ANumberNotFoundSaysSo) {
  h.folder.AddRequester("A0000001", "一番の依頼主");
  h.Start();
  for (const auto& [field, typed, message] :
       {std::tuple{Req(0), "A0000009", "依頼主№「A0000009」が見つかりません。"},
        std::tuple{Cust(0), "99999", "顧客№「99999」が見つかりません。"}}) {
    h.Type(field, typed);
    h.Enter(field);
    ASSERT_FALSE(h.folder.op.Texts().empty());
    EXPECT_EQ(h.folder.op.Texts().back(), message);
    EXPECT_EQ(h.current, field) << "the focus stays for another number";
  }
  EXPECT_EQ(h.Head().Get(H::requesterRecNo), 0);
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
}

TEST_F(PartyBlock, HitFillsBlockAndHeadAndMovesOn) {
  h.Start();
  h.Type(Cust(0), "12");
  h.Enter(Cust(0));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), yamada);
  EXPECT_EQ(h.Head().Trimmed(H::consigneeName), "山田商店");
  EXPECT_EQ(h.Head().Trimmed(H::consigneePhone), "03-1234-5678");
  EXPECT_EQ(h.Head().Get(H::taxFlag), kFlagYes);
  EXPECT_EQ(h.Text(Cust(1)), "山田商店");
  EXPECT_EQ(h.Text(Cust(7)), "山田商店の住所");
  EXPECT_EQ(h.Text(Cust(10)), "1");
  // Only the search field stops in the default order: on to the goods block.
  EXPECT_EQ(h.current, Goods(0));
}

// A miss empties the block on the screen and unlinks the party in the head too, so a
// save cannot store the former customer under what the screen shows.
TEST_F(PartyBlock, MissByNumberUnlinksHeadAndKeepsTheFocus) {
  h.Start();
  h.Type(Cust(0), "12");
  h.Enter(Cust(0));
  h.Type(Cust(0), "99999");
  h.Enter(Cust(0));
  EXPECT_EQ(h.current, Cust(0));
  EXPECT_EQ(h.Text(Cust(0)), "99999");
  EXPECT_EQ(h.Text(Cust(1)), "");
  EXPECT_EQ(h.Text(Cust(10)), "1");
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  EXPECT_EQ(h.Head().Trimmed(H::consigneeName), "");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeAddress[0]), "");
}

TEST_F(PartyBlock, MissByNameMovesTheKeyIntoTheNameField) {
  h.Start();
  h.core->SetSearchKind(Party::kCustomer, kSearchName);
  h.Type(Cust(0), "田中");
  h.Enter(Cust(0));
  EXPECT_EQ(h.Text(Cust(1)), "田中");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeName), "田中");
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  EXPECT_EQ(h.current, Cust(2));  // the first usable empty field after the search field
}

TEST_F(PartyBlock, PhoneKeysAreTheirDigitsAndNoDigitsFindsNobody) {
  h.Start();
  h.core->SetSearchKind(Party::kCustomer, kSearchPhone);
  h.Type(Cust(0), "０３-1234-5678");
  h.Enter(Cust(0));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), yamada);
  // Suzuki has no phone, so his phone key is empty: a phone typed without digits must
  // not find him.
  h.Type(Cust(0), "－－");
  h.Enter(Cust(0));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  EXPECT_EQ(h.Text(Cust(4)), "－－");
}

TEST_F(PartyBlock, UnchangedErasedAndPickedKeys) {
  h.Start();
  h.Type(Cust(0), "12");
  h.Enter(Cust(0));
  // Back in the search field, Enter on the same key: no lookup, on as after a fill-in.
  h.Click(Cust(0));
  h.Enter(Cust(0));
  EXPECT_EQ(h.current, Goods(0));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), yamada);
  // Erased key: the block empties from field 1 and the party is unlinked everywhere.
  h.Type(Cust(0), "");
  h.Enter(Cust(0));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  EXPECT_EQ(h.Text(Cust(1)), "");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeName), "");
  // A field that was empty when it got the focus: only the record number goes.
  h.Type(Cust(1), "手書き");
  h.Click(Cust(0));
  h.Enter(Cust(0));
  EXPECT_EQ(h.Text(Cust(1)), "手書き");
  // The list key: the chosen customer fills the block and the focus moves on.
  h.dialogs.customer = suzuki;
  h.Key(Cust(0), h.settings.Key(kFnList));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), suzuki);
  EXPECT_EQ(h.Text(Cust(10)), "0");
  EXPECT_EQ(h.Head().Get(H::taxFlag), kFlagNo);
  EXPECT_EQ(h.current, Goods(0));
}

TEST_F(PartyBlock, LeavingTheSearchField) {
  h.Start();
  // The customer block looks a left key up as a number, whatever its kind.
  h.core->SetSearchKind(Party::kCustomer, kSearchName);
  h.Type(Cust(0), "山田商店");
  h.Click(Cust(3));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  h.Type(Cust(0), "00012");
  h.Click(Cust(3));
  EXPECT_EQ(h.Head().Get(H::customerRecNo), yamada);
  // The requester block looks it up by its own kind.
  h.core->SetSearchKind(Party::kRequester, kSearchName);
  h.Type(Req(0), "佐藤農園");
  h.Click(Req(3));
  EXPECT_EQ(h.Head().Get(H::requesterRecNo), requester);
  EXPECT_EQ(h.Head().Trimmed(H::requesterPhone), "0120-11-2222");
  // Detail fields go into the head when left; the tax flag as a truth value.
  h.Type(Req(1), "  佐藤  ");
  h.Click(Req(2));
  EXPECT_EQ(h.Head().Trimmed(H::requesterName), "佐藤");
  for (auto [text, flag] : {std::pair{"1", kFlagYes}, {"0", kFlagNo}, {"", kFlagNo}, {"x", kFlagNo}}) {
    h.core->Form().At(Cust(10)).visible = true;
    h.Type(Cust(10), text);
    h.Click(Cust(1));
    EXPECT_EQ(h.Head().Get(H::taxFlag), flag) << text;
  }
}

TEST_F(PartyBlock, ByteLimitsNeverSplitACharacter) {
  h.Start();
  h.Type(Cust(1), std::string(26, 'a'));
  EXPECT_EQ(h.Text(Cust(1)), std::string(25, 'a'));
  h.Type(Cust(1), "あいうえおかきくけこさしすせそたちつてとなにぬねの");  // 50 bytes
  EXPECT_EQ(h.Text(Cust(1)), "あいうえおかきくけこさし");  // 24 bytes: the 13th would straddle 25
  h.Type(Req(1), std::string(21, 'b'));
  EXPECT_EQ(h.Text(Req(1)), std::string(20, 'b'));
  struct Kind {
    int kind;
    std::size_t limit;
  };
  for (auto k : {Kind{0, 8}, {1, 25}, {2, 20}, {3, 50}, {4, 40}}) {
    h.core->SetSearchKind(Party::kCustomer, k.kind);
    h.Type(Cust(0), std::string(60, '1'));
    EXPECT_EQ(h.Text(Cust(0)).size(), k.limit);
  }
}

TEST_F(PartyBlock, ReadingCompletionOnlyIntoAnEmptyReading) {
  h.readings.readingAnswer = "ﾀﾅｶ";
  h.Start();
  h.Type(Cust(1), "田中");
  h.Enter(Cust(1));
  EXPECT_EQ(h.Text(Cust(2)), "ﾀﾅｶ");
  EXPECT_EQ(h.readings.names, (std::vector<std::string>{"田中"}));
  h.Type(Cust(2), "ﾀﾅｶｻﾝ");
  h.Enter(Cust(1));
  EXPECT_EQ(h.Text(Cust(2)), "ﾀﾅｶｻﾝ");
  EXPECT_EQ(h.readings.names.size(), 1u);
}

TEST_F(PartyBlock, PostalCodeHyphenAndAddressCompletion) {
  h.readings.candidates.texts = {"中央区", "東京都千代田区千代田"};
  h.readings.candidates.cityHeads = {"", "東京都千代田区"};
  h.Start();
  struct Case {
    std::string typed, shown;
  };
  for (const auto& c : {Case{"1000001", "100-0001"}, {"100", "100"}, {"10-00001", "10-00001"},
                        {"１００００", "１００-０"}}) {  // 8 bytes kept
    h.Type(Cust(3), c.typed);
    h.Type(Cust(7), "x");  // keeps the completion out
    h.Enter(Cust(3));
    EXPECT_EQ(h.Text(Cust(3)), c.shown) << c.typed;
  }
  h.Type(Cust(7), "");
  h.Type(Cust(3), "1000001");
  h.Enter(Cust(3));
  EXPECT_EQ(h.Text(Cust(7)), "東京都千代田区");
  EXPECT_EQ(h.Text(Cust(8)), "千代田");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeAddress[0]), "東京都千代田区");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeAddress[1]), "千代田");
  // Never over a filled address line 1; nothing without a prefecture candidate.
  h.Type(Cust(7), "手書きの住所");
  h.Enter(Cust(3));
  EXPECT_EQ(h.Text(Cust(7)), "手書きの住所");
  h.readings.candidates.texts = {"千代田"};
  h.Type(Cust(7), "");
  h.Type(Cust(8), "");
  h.Enter(Cust(3));
  EXPECT_EQ(h.Text(Cust(7)), "");
}

TEST_F(PartyBlock, ClearButtonUnlinksTheParty) {
  h.Start();
  h.Type(Cust(0), "12");
  h.Enter(Cust(0));
  h.core->ClearPartyBlock(Party::kCustomer);
  h.Settle();
  EXPECT_EQ(h.current, Cust(0));
  EXPECT_EQ(h.Text(Cust(1)), "");
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  EXPECT_EQ(h.Head().Trimmed(H::consigneeName), "");
}

// The requester's customer list: the chosen customer stays chosen whatever the search
// kind shows in the search field (a name shared with another customer, an empty phone).
TEST_F(PartyBlock, CustomerListKeepsTheChosenCustomer) {
  const int32_t twin = h.folder.AddCustomer("00021", "山田商店");  // same name, no phone
  h.dialogs.requesterCustomer = twin;
  h.Start();
  // No requester from the ledger: the list is not even asked for.
  h.core->RequesterCustomerList();
  EXPECT_EQ(h.dialogs.listedFor, 0);
  EXPECT_EQ(h.Head().Get(H::customerRecNo), 0);
  h.Type(Req(0), "00007");
  h.Enter(Req(0));
  ASSERT_EQ(h.Head().Get(H::requesterRecNo), requester);
  for (int kind : {kSearchNo, kSearchName, kSearchPhone, kSearchReading}) {
    h.core->ClearPartyBlock(Party::kCustomer);
    h.Settle();
    h.Click(Req(1));
    h.core->SetSearchKind(Party::kCustomer, kind);
    h.core->RequesterCustomerList();
    h.Settle();
    EXPECT_EQ(h.dialogs.listedFor, requester);
    EXPECT_EQ(h.Head().Get(H::customerRecNo), twin) << "kind " << kind;
    EXPECT_EQ(h.Text(Cust(1)), "山田商店");
    EXPECT_EQ(h.Text(Cust(4)), "") << "the twin has no phone, kind " << kind;
    EXPECT_EQ(h.current, Goods(0)) << "past the filled block as after Enter, kind " << kind;
  }
  // A list closed without a choice changes nothing.
  h.dialogs.requesterCustomer = 0;
  h.core->RequesterCustomerList();
  EXPECT_EQ(h.Head().Get(H::customerRecNo), twin);
}

TEST_F(PartyBlock, ReadingButtonFillsTheReadingAndFocusesIt) {
  h.readings.readingAnswer = "ﾀﾅｶ";
  h.Start();
  h.Type(Cust(1), "田中");
  h.Type(Cust(2), "ﾀﾅｶｻﾝ");
  h.Click(Cust(4));
  // Unlike the completion on Enter, the button writes over a reading.
  h.core->ReadingButton(Party::kCustomer);
  h.Settle();
  EXPECT_EQ(h.current, Cust(2));
  EXPECT_EQ(h.Text(Cust(2)), "ﾀﾅｶ");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeReading), "ﾀﾅｶ");
  // Nothing to be had: the reading stays.
  h.readings.readingAnswer.clear();
  h.Type(Req(1), "佐藤");
  h.Type(Req(2), "ｻﾄｳ");
  h.core->ReadingButton(Party::kRequester);
  h.Settle();
  EXPECT_EQ(h.current, Req(2));
  EXPECT_EQ(h.Text(Req(2)), "ｻﾄｳ");
}

TEST_F(PartyBlock, ReadingButtonFillsADisabledReadingWithoutMovingTheFocus) {
  h.readings.readingAnswer = "ｻﾄｳ";
  h.SetItem(13, 2);  // the requester's reading may not be entered
  h.Start();
  h.Type(Req(1), "佐藤");
  h.core->ReadingButton(Party::kRequester);
  h.Settle();
  EXPECT_EQ(h.current, Req(1));
  EXPECT_EQ(h.Text(Req(2)), "ｻﾄｳ");
  EXPECT_EQ(h.Head().Trimmed(H::requesterReading), "ｻﾄｳ");
}

// The address button asks for the code's address whatever the lines hold, splits it
// after the city and writes both lines into the waybill.
TEST_F(PartyBlock, AddressButtonWritesTheAddressOfTheCode) {
  struct Case {
    const char* name;
    Party party;
    std::vector<std::string> candidates, heads;
    std::string code;
    bool available;
    std::string line1, line2;  // after the button ("=": as typed before)
    FieldRef focus;
    bool asked;
  };
  const FieldGroup cg = FieldGroup::kCustomer, rg = FieldGroup::kRequester;
  const Case cases[] = {
      {"customer", Party::kCustomer, {"中央区", "東京都千代田区千代田"}, {"", "東京都千代田区"}, "1000001", true,
       "東京都千代田区", "千代田", {cg, 9}, true},
      {"requester", Party::kRequester, {"千葉県市川市南八幡"}, {"千葉県市川市"}, "272-0034", true, "千葉県市川市",
       "南八幡", {rg, 8}, true},
      {"no prefecture", Party::kCustomer, {"千代田"}, {""}, "1000001", true, "", "", {cg, 7}, true},
      {"no answer", Party::kRequester, {}, {}, "1000001", true, "", "", {rg, 7}, true},
      {"nothing to ask", Party::kCustomer, {"東京都千代田区千代田"}, {""}, "1000001", false, "=", "=", {cg, 7}, true},
      {"no code", Party::kRequester, {"東京都千代田区千代田"}, {""}, "", true, "=", "=", {rg, 7}, false},
  };
  h.Start();
  for (const Case& c : cases) {
    const FieldGroup g = c.party == Party::kCustomer ? cg : rg;
    h.readings.candidates.texts = c.candidates;
    h.readings.candidates.cityHeads = c.heads;
    h.readings.available = c.available;
    h.readings.codes.clear();
    h.Type({g, 7}, "手書きの住所");
    h.Type({g, 8}, "二行目");
    h.Type({g, 3}, c.code);
    h.Click({g, 4});
    h.core->AddressButton(c.party);
    h.Settle();
    const std::string line1 = c.line1 == "=" ? "手書きの住所" : c.line1, line2 = c.line2 == "=" ? "二行目" : c.line2;
    EXPECT_EQ(h.Text({g, 7}), line1) << c.name;
    EXPECT_EQ(h.Text({g, 8}), line2) << c.name;
    const auto& head = c.party == Party::kCustomer ? H::consigneeAddress : H::requesterAddress;
    EXPECT_EQ(h.Head().Trimmed(head[0]), line1) << c.name;
    EXPECT_EQ(h.Head().Trimmed(head[1]), line2) << c.name;
    EXPECT_EQ(h.current, c.focus) << c.name;
    EXPECT_EQ(h.readings.codes.size(), c.asked ? 1u : 0u) << c.name;
  }
}

TEST_F(PartyBlock, AddressButtonWithTheLinesDisabledFillsThemWhereTheFocusIs) {
  h.readings.candidates.texts = {"東京都千代田区千代田"};
  h.readings.candidates.cityHeads = {"東京都千代田区"};
  h.SetItem(9, 2);  // the three address lines may not be entered
  h.Start();
  h.Type(Cust(3), "1000001");
  h.core->AddressButton(Party::kCustomer);
  h.Settle();
  EXPECT_EQ(h.current, Cust(3));
  EXPECT_EQ(h.Text(Cust(7)), "東京都千代田区");
  EXPECT_EQ(h.Head().Trimmed(H::consigneeAddress[1]), "千代田");
}

TEST(FarmBlock, DesignatedGoodsComeFromTheFarmGoodsList) {
  EntryHarness h(1);
  const int32_t apples = h.folder.AddGoods("00001", "りんご", 2);
  const int32_t pears = h.folder.AddGoods("00002", "なし", 0);
  h.folder.AddFarm("00003", "北の農場", {0, apples}, {pears});
  h.folder.AddFarm("00004", "南の農場", {}, {pears});
  h.readings.candidates.texts = {"北海道札幌市南区真駒内"};
  h.Start();
  h.Type(Farm(0), "00003");
  h.Enter(Farm(0));
  EXPECT_EQ(h.Head().Get(H::farmRecNo), 1);
  EXPECT_EQ(h.Text(Farm(3)), "北の農場");
  EXPECT_EQ(h.core->Buffers().Line(0, 1).Get(WaybillLineRecord::goodsRecNo), apples);
  EXPECT_EQ(h.Text(Detail(2)), "00001");
  EXPECT_EQ(h.Text(Detail(3)), "りんご");
  EXPECT_EQ(h.Form().ListIndex(Detail(kDetailCool)), 2);
  EXPECT_EQ(h.Head().Get(H::coolKind), 2);
  // A farm without designated goods empties the detail goods; the twenty numbers
  // inside the farm record are not its list.
  h.Type(Farm(0), "00004");
  h.Enter(Farm(0));
  EXPECT_EQ(h.Text(Detail(2)), "");
  EXPECT_EQ(h.Text(Detail(3)), "");
  EXPECT_EQ(h.Form().ListIndex(Detail(kDetailCool)), 0);
  // The postal code puts the whole address into the address field, unsplit.
  h.Type(Farm(2), "");
  h.Type(Farm(1), "0050001");
  h.Enter(Farm(1));
  EXPECT_EQ(h.Text(Farm(1)), "005-0001");
  EXPECT_EQ(h.Text(Farm(2)), "北海道札幌市南区真駒内");
  EXPECT_EQ(h.Head().Trimmed(H::farmAddress), "北海道札幌市南区真駒内");
  // The address button writes over the address, whole, and leaves the focus on it.
  h.Type(Farm(2), "手書き");
  h.Click(Farm(4));
  h.core->AddressButton(Party::kFarm);
  h.Settle();
  EXPECT_EQ(h.current, Farm(2));
  EXPECT_EQ(h.Text(Farm(2)), "北海道札幌市南区真駒内");
  EXPECT_EQ(h.Head().Trimmed(H::farmAddress), "北海道札幌市南区真駒内");
  h.readings.candidates.texts = {"真駒内"};
  h.core->AddressButton(Party::kFarm);
  h.Settle();
  EXPECT_EQ(h.Text(Farm(2)), "");
  EXPECT_EQ(h.Head().Trimmed(H::farmAddress), "");
}

// The suite's own readings: MeCab (a source of the test's) or the outside helper.
class TableSource final : public ReadingSource {
 public:
  bool Available() const override { return true; }
  std::vector<std::string> Readings(std::string_view text) const override {
    static const std::map<std::string, std::string> table = {{"山田", "ヤマダ"}, {"商店", "ショウテン"}};
    auto it = table.find(std::string(text));
    return it == table.end() ? std::vector<std::string>{} : std::vector<std::string>{it->second};
  }
};

// 陽翔 as an input method composes and commits it into an empty field.
TypedReading TypedHaruto() {
  TypedReading typed;
  for (const char* p : {"ｈ", "は", "はる", "はると", "陽翔"}) typed.Composing(p);
  typed.Committing("陽翔");
  typed.Composing("");
  typed.TextChanged("陽翔");
  return typed;
}

TEST(SuiteReadingsTest, MecabPathAndPostalDictionary) {
  TempDir programs;
  KanriMgmtRecord pc;
  TableSource source;
  SuiteReadings r(programs.Path(), pc, source);
  EXPECT_FALSE(r.HelperChosen());
  std::string reading;
  EXPECT_TRUE(r.NameReading("株式会社 山田", reading));
  EXPECT_EQ(reading, "ﾔﾏﾀﾞ");
  // A name typed through the input method reads as it was composed, one the source
  // does not know included; another name in the field reads from the source.
  TypedReading typed = TypedHaruto();
  EXPECT_TRUE(r.TypedNameReading("陽翔", typed, reading));
  EXPECT_EQ(reading, "ﾊﾙﾄ");
  EXPECT_TRUE(r.TypedNameReading("山田", typed, reading));
  EXPECT_EQ(reading, "ﾔﾏﾀﾞ");
  // No dictionary beside the programs: nothing to ask.
  krt::AddressCandidates c;
  EXPECT_FALSE(r.AddressCandidates("100-0001", c));
}

TEST(SuiteReadingsTest, HelperProgramWhenThePcSaysSo) {
#ifndef WS_FAKE_READING_HELPER
  GTEST_SKIP() << "the stand-in helper program is not built";
#else
  TempDir programs;
  const std::string helper = FuriganaHelperPath(programs.Path());
  std::filesystem::copy_file(WS_FAKE_READING_HELPER, helper);
  ::chmod(helper.c_str(), 0755);
  for (const char* v : {"FAKE_HELPER_LOG", "FAKE_HELPER_MODE", "FAKE_HELPER_REPLY", "FAKE_HELPER_DELAY_MS",
                        "FAKE_HELPER_MEET"})
    ::unsetenv(v);
  KanriMgmtRecord pc;
  pc.Set(ByteField{kanri2::kReadingHelperByte}, 1);
  TableSource source;
  SuiteReadings r(programs.Path(), pc, source);
  EXPECT_TRUE(r.HelperChosen());
  std::string reading;
  EXPECT_TRUE(r.NameReading("山田", reading));
  EXPECT_EQ(reading, "[山田]");
  // The helper reads typed names too: the input method is not asked.
  TypedReading typed = TypedHaruto();
  EXPECT_TRUE(r.TypedNameReading("陽翔", typed, reading));
  EXPECT_EQ(reading, "[陽翔]");
  krt::AddressCandidates c;
  EXPECT_TRUE(r.AddressCandidates("100-0001", c));
  EXPECT_EQ(c.texts, (std::vector<std::string>{"[100-0001]"}));
#endif
}

}  // namespace
}  // namespace krt::test
