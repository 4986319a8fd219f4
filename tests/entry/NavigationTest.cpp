// The Enter order tables and the focus walk over fields, groups and blocks.
#include <random>

#include "EntryFixture.h"

namespace krt::test {
namespace {

std::vector<int> Chain(const FieldOrderTable& t) {
  std::vector<int> out;
  if (t.fieldAt.empty()) return out;
  for (int f = t.fieldAt[0], guard = 0; f >= 0 && guard < 1000; f = t.nextFieldOf[static_cast<std::size_t>(f)], ++guard)
    out.push_back(f);
  return out;
}

TEST(FieldOrder, DefaultRecordsGiveTheDefaultChains) {
  EntryHarness h;
  auto t = BuildFieldOrderTables(0, 2, h.settings.focusStop, h.settings.focusOrder);
  EXPECT_EQ(Chain(t.header), (std::vector<int>{0, 1}));
  EXPECT_EQ(Chain(t.customer), (std::vector<int>{0, 1, 2, 3, 7, 8, 9, 4, 6, 5, 10}));
  EXPECT_EQ(Chain(t.requester), (std::vector<int>{0, 1, 2, 3, 7, 8, 4, 6, 5}));
  EXPECT_EQ(Chain(t.option), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 14}));
  std::vector<int> goods(28);
  for (int i = 0; i < 28; ++i) goods[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(Chain(t.goods), goods);
  for (int f = 0; f < 28; ++f)
    EXPECT_EQ(t.goods.stopFlagOf[static_cast<std::size_t>(f)], f % 14 == 0 || f % 14 == 7 ? 0 : 1) << f;
  for (int f = 1; f <= 10; ++f) EXPECT_EQ(t.customer.stopFlagOf[static_cast<std::size_t>(f)], 1) << f;
  EXPECT_EQ(t.customer.stopFlagOf[0], 0);
  EXPECT_FALSE(t.place.built);

  EntryHarness farm(1);
  auto f = BuildFieldOrderTables(1, 1, farm.settings.focusStop, farm.settings.focusOrder);
  EXPECT_EQ(Chain(f.place), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Chain(f.placeDetail), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(f.goods.built);
}

TEST(FieldOrder, TotalMovedAboveCoolKind) {
  EntryHarness h;
  h.SetOrder(113, 7);
  h.SetOrder(107, 8);
  auto t = BuildFieldOrderTables(0, 2, h.settings.focusStop, h.settings.focusOrder);
  EXPECT_EQ(Chain(t.option), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 14, 8}));
}

// Whatever records 5 and 6 hold, every field stands once in its group's chain and every
// walk ends.
TEST(FieldOrder, EveryRecordGivesEachFieldOnceAndEnds) {
  EntryHarness h;
  std::mt19937 rng(7);
  std::vector<KanriByteRecord> orders(3);
  orders[1].Bytes()[0] = 0;  // all zero: every item claims place 0
  for (auto& b : orders[2].Bytes()) b = 0xFF;
  for (int round = 0; round < 200; ++round) {
    KanriByteRecord order, stop;
    if (round < 3) {
      order = orders[static_cast<std::size_t>(round)];
    } else {
      for (auto& b : order.Bytes()) b = static_cast<uint8_t>(rng() % (round % 2 ? 4 : 20));
    }
    for (auto& b : stop.Bytes()) b = static_cast<uint8_t>(rng() % 3);
    auto t = BuildFieldOrderTables(0, 2, stop, order);
    auto once = [](std::vector<int> chain, std::vector<int> want) {
      std::sort(chain.begin(), chain.end());
      return chain == want;
    };
    EXPECT_TRUE(once(Chain(t.customer), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << round;
    EXPECT_TRUE(once(Chain(t.option), {0, 1, 2, 3, 4, 5, 6, 7, 8, 14})) << round;
    EXPECT_EQ(Chain(t.goods).size(), 28u) << round;
    // Walks from every field end, in both modes.
    h.settings.focusOrder = order;
    h.settings.focusStop = stop;
    auto& core = h.Start();
    for (FieldGroup g : {FieldGroup::kCustomer, FieldGroup::kRequester, FieldGroup::kGoods, FieldGroup::kOption}) {
      for (int n = -1; n < core.Form().Size(g); ++n) {
        for (bool empty : {false, true}) {
          int f = n, steps = 0;
          while ((f = core.NextInGroup(g, f, empty)) >= 0 && steps < 100) ++steps;
          EXPECT_LT(steps, 100);
        }
      }
    }
  }
}

TEST(Navigation, EnterWalksBlocksInTheBlockOrder) {
  struct Case {
    std::string order;
    FieldRef from;
    FieldRef want;
  };
  const Case cases[] = {
      {"102", Hdr(1), Req(0)},
      {"102", Req(0), Req(1)},  // empty search key: stops at the first empty field
      {"012", Hdr(1), Cust(0)},
      {"201", Hdr(1), Goods(0)},
      {"201", Opt(8), Cust(0)},  // last usable option (the total is off on a normal waybill)
      {"210", Opt(8), Req(0)},
      {"102", Cust(6), Goods(0)},
      {"120", Cust(6), Cust(6)},  // the bottom block: nothing below
  };
  for (const auto& c : cases) {
    EntryHarness h;
    h.Start(c.order);
    h.Enter(c.from);
    EXPECT_EQ(h.current, c.want) << c.order << " from " << static_cast<int>(c.from.group) << "/" << c.from.n;
  }
}

// In every block order, Enter at the end of a block goes to the first stop of the block
// below it, and at the end of the bottom block registers.
TEST(Navigation, EveryBlockOrder) {
  const FieldRef lastOf[] = {Cust(6), Req(6), Opt(8)};
  const FieldRef firstOf[] = {Cust(0), Req(0), Goods(0)};
  for (std::string order : {"012", "021", "102", "120", "201", "210"}) {
    for (std::size_t p = 0; p < 3; ++p) {
      EntryHarness h;
      h.Start(order);
      const int block = order[p] - '0';
      KeyResult r = h.Enter(lastOf[block]);
      if (p < 2) {
        EXPECT_EQ(h.current, firstOf[order[p + 1] - '0']) << order << " block " << block;
        EXPECT_FALSE(r.registerWaybill) << order;
      } else {
        EXPECT_EQ(h.current, lastOf[block]) << order;
        EXPECT_TRUE(r.registerWaybill) << order;
      }
    }
  }
}

TEST(Navigation, EveryBlockOrderFarmEdition) {
  const FieldRef lastOf[] = {Cust(6), Req(6), Detail(kDetailCool)};
  const FieldRef firstOf[] = {Cust(0), Req(0), Farm(0)};
  for (std::string order : {"012", "021", "102", "120", "201", "210"}) {
    for (std::size_t p = 0; p < 3; ++p) {
      EntryHarness h(1);
      h.Start(order);
      const int block = order[p] - '0';
      KeyResult r = h.Enter(lastOf[block]);
      EXPECT_EQ(h.current, p < 2 ? firstOf[order[p + 1] - '0'] : lastOf[block]) << order << " block " << block;
      EXPECT_EQ(r.registerWaybill, p == 2) << order;
    }
  }
}

TEST(Navigation, EnterAfterTheLastFieldRegistersOnlyWhenTheOptionsSaySo) {
  for (uint8_t option : {0, 1, 2}) {
    EntryHarness h;
    h.SetOption(1, option);
    h.Start("012");
    KeyResult r = h.Enter(Opt(8));  // bottom block, last usable field
    EXPECT_EQ(r.registerWaybill, option == 1) << int(option);
    EXPECT_EQ(h.current, Opt(8));
    // Down never registers.
    r = h.Key(Opt(8), kKeyDown);
    EXPECT_FALSE(r.registerWaybill);
  }
}

TEST(Navigation, EveryFieldOffRegistersFromTheDatesAndNeverGoesUp) {
  EntryHarness h;
  auto& core = h.Start();
  for (FieldGroup g : {FieldGroup::kCustomer, FieldGroup::kRequester, FieldGroup::kGoods, FieldGroup::kOption})
    for (int n = 0; n < core.Form().Size(g); ++n) core.Form().SetEnabled({g, n}, false);
  EXPECT_TRUE(h.Enter(Hdr(1)).registerWaybill);
  EXPECT_EQ(h.current, Hdr(1));
  // From the last block nothing above is searched, even with fields there.
  EntryHarness h2;
  auto& c2 = h2.Start("102");
  for (int n = 0; n < c2.Form().Size(FieldGroup::kOption); ++n) c2.Form().SetEnabled(Opt(n), false);
  for (int n = 0; n < c2.Form().Size(FieldGroup::kGoods); ++n) c2.Form().SetEnabled(Goods(n), false);
  EXPECT_TRUE(h2.Enter(Cust(6)).registerWaybill);
}

TEST(Navigation, StopFlagsAndTheStopAtEmptyWalk) {
  EntryHarness h;
  // Customer order name, reading, postal code; the reading passed over.
  h.SetStop(26, 0);
  h.SetStop(27, 1);
  h.SetStop(28, 0);
  auto& core = h.Start();
  EXPECT_EQ(core.NextInGroup(FieldGroup::kCustomer, 1, false), 3);
  EXPECT_EQ(core.NextInGroup(FieldGroup::kCustomer, 1, true), 2);
  core.Form().SetText(Cust(2), "ﾔﾏﾀﾞ");
  core.Form().SetText(Cust(3), "100-0001");
  EXPECT_EQ(core.NextInGroup(FieldGroup::kCustomer, 1, true), 3);
  // A field passed over but clicked into: Enter goes to the next usable field whatever
  // its flag.
  EXPECT_EQ(core.NextInGroup(FieldGroup::kCustomer, 2, false), 3);
  h.SetStop(28, 1);
  auto& c2 = h.Start();
  EXPECT_EQ(c2.NextInGroup(FieldGroup::kCustomer, 2, false), 3);
  // From the start with stop-at-empty: the first usable empty field, flags ignored; a
  // block all filled is passed by.
  EXPECT_EQ(c2.NextInGroup(FieldGroup::kCustomer, -1, true), 0);
  for (int n = 0; n < 11; ++n) c2.Form().SetText(Cust(n), "x");
  EXPECT_EQ(c2.NextInGroup(FieldGroup::kCustomer, -1, true), -1);
}

TEST(Navigation, UpWalksTheFixedScreenOrder) {
  EntryHarness h;
  auto& core = h.Start();
  auto& form = core.Form();
  EXPECT_EQ(core.PrevInGroup(FieldGroup::kCustomer, 6), 4);
  form.SetEnabled(Cust(4), false);
  EXPECT_EQ(core.PrevInGroup(FieldGroup::kCustomer, 6), 9);
  form.SetEnabled(Cust(9), false);
  EXPECT_EQ(core.PrevInGroup(FieldGroup::kCustomer, 6), 2);

  std::vector<int> trial;
  for (int disabled = 0; disabled < 9; ++disabled) {
    int f = core.PrevInGroup(FieldGroup::kRequester, 9);
    if (f < 0) break;
    trial.push_back(f);
    form.SetEnabled(Req(f), false);
  }
  EXPECT_EQ(trial, (std::vector<int>{6, 7, 3, 4, 8, 2, 1, 0}));

  form.At(Opt(11)).visible = form.At(Opt(12)).visible = true;
  EXPECT_EQ(core.PrevInGroup(FieldGroup::kOption, 13), 12);
  h.SetAmount(5, 1);
  auto& swapped = h.Start();
  swapped.Form().At(Opt(11)).visible = true;
  swapped.Form().At(Opt(12)).visible = true;
  EXPECT_EQ(swapped.PrevInGroup(FieldGroup::kOption, 13), 11);
}

TEST(Navigation, UpOutOfTheGoodsLinesAndTheHeader) {
  EntryHarness h;
  h.Start("201");
  h.Key(Goods(16), kKeyUp);
  EXPECT_EQ(h.current, Goods(0));
  h.Key(Goods(2), kKeyUp);
  EXPECT_EQ(h.current, Hdr(1));
  h.Key(Hdr(0), kKeyUp);
  EXPECT_EQ(h.current, OwnNo());
  // Up in the first usable option field: the goods number of the last line.
  h.Key(Opt(0), kKeyUp);
  EXPECT_EQ(h.current, Goods(14));
  // Down in the reception date acts as Enter; in the planned date at the end it never
  // registers.
  h.Key(Hdr(0), kKeyDown);
  EXPECT_EQ(h.current, Hdr(1));
}

TEST(Navigation, FarmDetailListsTakeTheFocus) {
  EntryHarness h(1);
  auto& core = h.Start("102");
  core.Form().SetEnabled(Detail(0), false);
  h.Enter(Farm(4));
  EXPECT_EQ(h.current, Detail(kDetailDesiredTime));
  core.Form().SetEnabled(Detail(3), false);
  h.Enter(Detail(2));
  EXPECT_EQ(h.current, Detail(kDetailCool));
}

}  // namespace
}  // namespace krt::test
