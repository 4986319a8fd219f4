// Header dates, delivery options, the cash-on-delivery fee, and the empty waybill.
#include "EntryFixture.h"
#include "common/Decimal.h"

namespace krt::test {
namespace {

using H = WaybillHeadRecord;

// Option 57 makes the planned date follow the reception date, and option 58 gives the days added.
// A reception date that is empty or no real date (month 13) empties the planned date too, which is
// then stored as eight spaces.
TEST(HeaderDates, PlannedDateFollowsTheReceptionDate) {
  struct Case {
    uint8_t follow, days;
    std::string reception, planned, storedPlanned;
  };
  // The rows cross a year end (30 December plus 3 days is 2 January) and a leap day (28 February
  // 2024 plus 1 is the 29th). Zero days copies the date, and dates typed without slashes or
  // leading zeros are accepted.
  const Case cases[] = {
      {1, 3, "2024/12/30", "2025/01/02", "20250102"},
      {1, 1, "20240228", "2024/02/29", "20240229"},
      {1, 0, "2024-3-1", "2024/03/01", "20240301"},
      {1, 3, "", "", "        "},
      {1, 3, "2024/13/01", "", "        "},
      {0, 3, "2024/12/30", "2020/01/01", "20200101"},  // independent dates
  };
  for (const auto& c : cases) {
    EntryHarness h;
    h.SetOption(57, c.follow);
    h.SetOption(58, c.days);
    h.Start();
    // A known date goes in first so each row shows whether it was overwritten: only the row with
    // follow 0 still has 2020/01/01 at the end.
    h.Type(Hdr(1), "2020/1/1");
    h.Click(Hdr(0));  // the planned date typed first
    h.Type(Hdr(0), c.reception);
    h.Click(Hdr(1));
    EXPECT_EQ(h.Text(Hdr(1)), c.planned) << c.reception;
    EXPECT_EQ(h.Head().Get(H::deliveryDate), c.storedPlanned) << c.reception;
  }
}

// Runs with option 56 off and on. When on, the preset reception date stands in Head(1) but not in
// Head(0), and HasEdits must still be false after the focus has passed through the dates.
TEST(HeaderDates, EmptyWaybillPresets) {
  for (uint8_t today : {0, 1}) {
    EntryHarness h;
    h.SetOption(56, today);
    h.SetAmount(4, 800);
    h.Start();
    const auto& b = h.core->Buffers();
    EXPECT_EQ(b.Head(1).Trimmed(H::receptionDate), today ? "20241230" : "");
    EXPECT_EQ(b.Head(0).Trimmed(H::receptionDate), "");
    EXPECT_EQ(h.Text(Hdr(0)), today ? "2024/12/30" : "");
    // The planned date preset from it (one day after by default), so leaving the
    // reception date unchanged is no edit.
    EXPECT_EQ(h.Text(Hdr(1)), today ? "2024/12/31" : "");
    h.Click(Hdr(0));
    h.Click(Hdr(1));
    EXPECT_EQ(b.Head(1).Get(H::shippingFee), CurrencyFromWhole(800));
    EXPECT_EQ(b.Head(1).Get(H::taxFlag), kFlagYes);
    EXPECT_FALSE(h.core->HasEdits());
    // The empty screen.
    EXPECT_EQ(h.Text(OwnNo()), "");
    EXPECT_EQ(h.Text(Goods(5)), "0");
    EXPECT_EQ(h.Text(Goods(13)), "0");
    EXPECT_EQ(h.Text(Goods(4)), "");
    // This "0" belongs to the untouched screen only: a 0 typed into the same field is emptied when
    // it is left, as the Options rows show.
    EXPECT_EQ(h.Text(Opt(5)), "0");
    EXPECT_EQ(h.Text(Opt(6)), "");
    EXPECT_EQ(h.Text(Opt(0)), "0");
    EXPECT_EQ(h.core->DeliveryKindShown(), 0);
  }
}

// With fees 100 to 400 set, the bands run from 0 to below 10000, to below 30000, to below 100000,
// and then up to 300000 inclusive. So 9999.5 still costs 100 and 10000 costs 200; a negative
// amount, or one a ten-thousandth above 300000, has no fee.
TEST(CodFee, BandsAreHalfOpenAndEndAt300000) {
  EntryHarness h;
  for (int i = 0; i < 4; ++i) h.SetBand(i, 100 * (i + 1));
  struct Case {
    const char* amount;
    int32_t fee;  // -1: outside every band
  };
  const Case cases[] = {{"0", 100},        {"9999", 100},     {"9999.5", 100},   {"10000", 200},
                        {"29999.99", 200}, {"30000", 300},    {"99999", 300},    {"99999.9999", 300},
                        {"100000", 400},   {"300000", 400},   {"300000.0001", -1}, {"300001", -1},
                        {"-0.01", -1}};
  for (const auto& c : cases) {
    // Each amount in the table must parse, because the result is dereferenced without a check.
    auto fee = CodFeeForAmount(h.settings, *ParseCurrency(c.amount));
    if (c.fee < 0) {
      EXPECT_FALSE(fee) << c.amount;
    } else {
      EXPECT_EQ(fee, CurrencyFromWhole(c.fee)) << c.amount;
    }
  }
}

TEST(CodFee, CollectWaybillOnTheScreen) {
  EntryHarness h;
  for (int i = 0; i < 4; ++i) h.SetBand(i, 100 * (i + 1));
  // Amount 6 chooses how the fee is found: 1 takes it from the bands, 2 takes the fixed fee in
  // amount 3.
  h.SetAmount(6, 1);
  auto& core = h.Start();
  auto& form = core.Form();
  // The fee is looked up for the sum of these three fields: 250000 + 50000 + 0.5 = 300000.5, just
  // past the last band, so the change to collect is refused and the focus stays.
  form.SetText(Opt(10), "250000");
  form.SetText(Opt(11), "50000");
  form.SetText(Opt(12), "0.5");
  h.Type(Opt(0), "1");
  h.Enter(Opt(0));
  EXPECT_EQ(h.folder.op.Texts(), (std::vector<std::string>{kMsgAmountTooLarge}));
  EXPECT_EQ(h.current, Opt(0));
  // Leaving is refused the same way.
  h.Click(Opt(1));
  EXPECT_EQ(h.current, Opt(0));
  // Without the half the sum is exactly 300000, which the last band still includes, so the fee is
  // 400.
  form.SetText(Opt(12), "");
  h.Enter(Opt(0));
  EXPECT_EQ(h.current, Opt(1));
  EXPECT_EQ(h.Text(Opt(13)), "400");
  EXPECT_FALSE(form.At(Opt(kOptLeisure)).enabled);
  EXPECT_FALSE(form.At(Opt(5)).enabled);
  EXPECT_TRUE(form.At(Opt(14)).enabled);
  EXPECT_EQ(h.Head().Get(H::collectFlag), kFlagYes);
  EXPECT_EQ(h.Head().Get(H::waybillKind), 1);
  EXPECT_EQ(core.DeliveryKindShown(), 1);
  // Back to normal: the leisure fields follow their items again, fee and total "0".
  h.SetItem(38, 2);
  h.Type(Opt(0), "0");
  h.Enter(Opt(0));
  EXPECT_TRUE(form.At(Opt(kOptLeisure)).enabled);
  EXPECT_FALSE(form.At(Opt(5)).enabled);
  EXPECT_EQ(h.Text(Opt(13)), "0");
  EXPECT_EQ(h.Text(Opt(14)), "0");
  EXPECT_FALSE(form.At(Opt(14)).enabled);
}

// With the fixed fee the bands play no part: 999999 would lie outside all of them, yet no message
// appears and the fee is 330.
TEST(CodFee, FixedFeeNeverComplains) {
  EntryHarness h;
  h.SetAmount(6, 2);
  h.SetAmount(3, 330);
  auto& core = h.Start();
  core.Form().SetText(Opt(10), "999999");
  h.Type(Opt(0), "7");
  h.Enter(Opt(0));
  EXPECT_TRUE(h.folder.op.Texts().empty());
  EXPECT_EQ(h.Text(Opt(13)), "330");
  EXPECT_EQ(h.Text(Opt(0)), "1");  // left: any digit but 0 is collect
  EXPECT_EQ(h.Head().Get(H::collectFlag), kFlagYes);
}

// A count, month or day that is out of range or no number is emptied on leaving and stored as 0.
// The total behaves differently: text that is no number becomes "0".
TEST(Options, RangesAndFormsWhenLeft) {
  struct Case {
    int field;
    std::string typed, shown;
    int32_t stored;
  };
  const Case cases[] = {
      {5, "1000", "", 0}, {5, "0", "", 0}, {5, "12", "12", 12}, {5, "x", "", 0},
      {6, "13", "", 0},   {6, "0", "", 0}, {6, "2", "2", 2},     {7, "31", "31", 31},
      {7, "32", "", 0},
  };
  for (const auto& c : cases) {
    EntryHarness h;
    h.Start();
    h.Type(Opt(c.field), c.typed);
    h.Click(Opt(1));
    EXPECT_EQ(h.Text(Opt(c.field)), c.shown) << c.field << " " << c.typed;
    const Int32Field f = c.field == 5 ? H::clubCount : c.field == 6 ? H::playMonth : H::playDay;
    EXPECT_EQ(h.Head().Get(f), c.stored) << c.field << " " << c.typed;
  }
  EntryHarness h;
  h.SetAmount(6, 2);
  h.Start();
  // The total can be entered only on a collect waybill, so the kind is switched first; the fixed
  // fee set above keeps the bands out of it.
  h.Type(Opt(0), "1");
  h.Click(Opt(14));
  // The total is stored in ten-thousandths, so 2.5 becomes 25000.
  for (auto [typed, shown, stored] : {std::tuple{"2.5", "2.5", int64_t{25000}}, {"abc", "0", int64_t{0}}}) {
    h.Type(Opt(14), typed);
    h.Click(Opt(1));
    EXPECT_EQ(h.Text(Opt(14)), shown);
    EXPECT_EQ(h.Head().Get(H::total), stored);
    h.Click(Opt(14));
  }
  // Byte limits while typing.
  h.Type(Opt(6), "123");
  EXPECT_EQ(h.Text(Opt(6)), "12");
  h.Type(Opt(14), "1234567890");
  EXPECT_EQ(h.Text(Opt(14)), "123456789");
  h.Type(Opt(1), "2024/12/301");
  EXPECT_EQ(h.Text(Opt(1)), "2024/12/30");
  h.Click(Opt(5));
  EXPECT_EQ(h.Head().Get(H::desiredDate), "20241230");
}

// Kinds 3, 4 and 5 take half-width digits, 4 adds point and minus, and 5 adds slash and minus.
// Kind 1 takes half-width kana, kind 2 full-width characters, and the kinds in the last row take
// whatever they are given here. Enter, Backspace, Tab and Escape must pass even the digit filter,
// while Ctrl+V does not.
TEST(InputModes, KeyFilterByCharacterKind) {
  struct Case {
    int kind;
    const char* ch;
    bool ok;
  };
  const Case cases[] = {
      {3, "5", true},  {3, "０", false}, {3, "-", false},  {3, "a", false}, {3, "\x16", false},  // Ctrl+V
      {3, "\r", true}, {3, "\b", true},  {3, "\t", true},  {3, "\x1b", true},
      {4, "1", true},  {4, ".", true},   {4, "-", true},   {4, "/", false},
      {5, "/", true},  {5, "-", true},   {5, ".", false},
      {1, "ｱ", true},  {1, "あ", false}, {1, "\x03", true},
      {2, "あ", true}, {2, "Ａ", true},  {2, "a", false},  {2, "ｱ", false},
      {0, "漢", true}, {6, "漢", true},  {9, "x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceptsCharacter(c.kind, c.ch), c.ok) << c.kind << " " << c.ch;
  // The text is tested character by character, not as a number: "12.5-" passes because each
  // character is allowed, and a single "a" is enough to fail "12a".
  EXPECT_TRUE(AcceptsText(4, "12.5-"));
  EXPECT_FALSE(AcceptsText(3, "12a"));
}

TEST(InputModes, AsInTheLedgerResolvedAtStartUp) {
  EntryHarness h;
  // Customer name "as in the ledger"; the customer ledger's name full-width hiragana.
  KanriByteRecord screen, customer;
  screen.Set(KanriByteRecord::v[26], kImeAsLedger);
  screen.Set(KanriByteRecord::v[27], kImeOff);
  customer.Set(KanriByteRecord::v[1], kImeHiragana);
  customer.Set(KanriByteRecord::v[2], kImeKatakana);
  InputModeTables t;
  t.SetIme(InputModeTables::kScreen, screen);
  t.SetIme(InputModeTables::kCustomer, customer);
  // Both tables must be filled before this call. Screen item 26 then takes the mode of customer
  // item 1, while item 27 has a mode of its own and keeps it, although customer item 2 says
  // katakana.
  t.ResolveImeModes(0);
  EXPECT_EQ(t.Ime(InputModeTables::kScreen, 26), kImeHiragana);
  EXPECT_EQ(t.Ime(InputModeTables::kScreen, 27), kImeOff);
  // The defaults as the management file holds them, standard edition.
  auto& core = h.Start();
  EXPECT_EQ(core.CharKindOf(Opt(0)), h.settings.modes.Kind(InputModeTables::kScreen, 100));
  EXPECT_EQ(core.CharKindOf(Goods(14)), h.settings.modes.Kind(InputModeTables::kScreen, 75));
  // Two fields can share one screen item, so an item number cannot be had by adding a fixed offset
  // to the field number.
  EXPECT_EQ(EntryCore::ScreenItem(Cust(8)), 32);
  EXPECT_EQ(EntryCore::ScreenItem(Cust(9)), 32);
  EXPECT_EQ(EntryCore::ScreenItem(Opt(7)), 106);
  EXPECT_EQ(EntryCore::ScreenItem(Opt(14)), 113);
  EXPECT_EQ(EntryCore::ScreenItem(Detail(4)), 104);
  EXPECT_EQ(core.CharKindOf(OwnNo()), kCharDigits);
  EXPECT_EQ(core.CharKindOf(Hdr(0)), kCharDate);
  EXPECT_EQ(core.ImeModeOf(Hdr(0)), kImeOffLocked);
  EXPECT_EQ(core.CharKindOf(Cust(3)), 4);  // "as in the ledger": the customer ledger's postal code
}

// Closing the file's slot makes its record unreadable. The load must then return false and name
// the file and record in the last argument.
TEST(Settings, AnUnreadableRecordStopsTheLoad) {
  EntryFolder folder;
  EntrySettings settings;
  std::string failed;
  ASSERT_TRUE(CloseSlot(folder.s, slot::kKanri));
  EXPECT_FALSE(LoadEntrySettings(folder.s, settings, failed));
  EXPECT_EQ(failed, "KANRI.KRT 1");
}

// The second argument is the block's digit, not its position. A block moved down changes places
// with the one below it; from the bottom it goes to the top and the others shift down, so "102"
// with block 2 gives "210".
TEST(BlockOrder, MovesAndRepairs) {
  EXPECT_EQ(MoveBlockDown("102", 0), "120");
  EXPECT_EQ(MoveBlockDown("120", 0), "012");
  EXPECT_EQ(MoveBlockDown("012", 0), "102");
  EXPECT_EQ(MoveBlockDown("102", 2), "210");
  // An order is kept only if it holds 0, 1 and 2 once each; a wrong length, a repeat or another
  // character gives the default "102".
  for (const char* bad : {"", "222", "12", "1023", "abc", "112"}) EXPECT_EQ(NormalizeInputState(bad), "102") << bad;
  EXPECT_EQ(NormalizeInputState("201"), "201");
}

}  // namespace
}  // namespace krt::test
