// Goods lines: lookup and fill-in, the cool kind, and the arithmetic in stored scales.
#include "EntryFixture.h"

namespace krt::test {
namespace {

using L = WaybillLineRecord;

class GoodsLines : public ::testing::Test {
 protected:
  GoodsLines() {
    plain = h.folder.AddGoods("00012", "みかん", 0, "Lサイズ");
    frozen = h.folder.AddGoods("00020", "アイス", 1);
    chilled = h.folder.AddGoods("123456", "チーズ", 2);
  }
  EntryCore& Start(uint8_t zeroFill = 1) {
    h.SetOption(62, zeroFill);
    h.SetOption(63, 5);
    return h.Start("201");
  }
  const L& Line(int l) { return h.core->Buffers().Line(l, 1); }
  void Edit(int cell, const std::string& t) { EXPECT_TRUE(h.core->TextEdited(Goods(cell), t)) << cell << " " << t; }
  EntryHarness h;
  int32_t plain = 0, frozen = 0, chilled = 0;
};

TEST_F(GoodsLines, LookupByEnter) {
  Start();
  h.Type(Goods(0), "12");
  h.Enter(Goods(0));
  EXPECT_EQ(h.Text(Goods(0)), "00012");
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), plain);
  EXPECT_EQ(Line(0).Trimmed(L::goodsName), "みかん");
  EXPECT_EQ(Line(0).Trimmed(L::spec), "Lサイズ");
  EXPECT_EQ(Line(0).Trimmed(L::goodsCode), "C00012");
  EXPECT_EQ(h.Text(Goods(1)), "みかん");
  EXPECT_EQ(h.current, Goods(14));  // the next stop: the case cell is hidden
  // A number not in the ledger: the focus stays and the line keeps its goods.
  h.Type(Goods(0), "99");
  h.Enter(Goods(0));
  EXPECT_EQ(h.current, Goods(0));
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), plain);
  // An emptied number unlinks the goods; name and spec stay on screen; the walk stops
  // at the first empty field.
  h.Type(Goods(0), "");
  h.Enter(Goods(0));
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), 0);
  EXPECT_EQ(h.Text(Goods(1)), "みかん");
  EXPECT_EQ(h.current, Goods(14));
  // Enter on an unchanged number without goods stays.
  h.Type(Goods(0), "99");
  h.Enter(Goods(0));
  h.Click(Goods(1));
  h.Click(Goods(0));
  h.Enter(Goods(0));
  EXPECT_EQ(h.current, Goods(0));
}

TEST_F(GoodsLines, ZeroFillOnlyOnEnterAndLeftNumbersAsTyped) {
  Start();
  h.Type(Goods(0), "123456");
  h.Enter(Goods(0));
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), chilled);
  // Left with the mouse: looked up as typed, no zero-fill.
  h.Type(Goods(14), "20");
  h.Click(Goods(1));
  EXPECT_EQ(Line(1).Get(L::goodsRecNo), 0);
  h.Type(Goods(14), "00020");
  h.Click(Goods(1));
  EXPECT_EQ(Line(1).Get(L::goodsRecNo), frozen);
  // Zero-fill off: looked up as typed.
  Start(0);
  h.Type(Goods(0), "12");
  h.Enter(Goods(0));
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), 0);
}

// Goods numbers stored shorter than the zero-fill width: a picked one stays on its line
// when Enter is pressed on it, and a typed one is found as stored.
TEST_F(GoodsLines, ANumberShorterThanTheZeroFillWidthStaysOnItsLine) {
  const int32_t g = h.folder.AddGoods("G001", "短い番号");
  Start();
  h.dialogs.goods = g;
  h.Key(Goods(0), h.settings.Key(kFnList));
  ASSERT_EQ(Line(0).Get(L::goodsRecNo), g);
  h.Click(Goods(0));
  h.Enter(Goods(0));
  EXPECT_EQ(h.Text(Goods(0)), "G001") << "not zero-filled";
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), g);
  EXPECT_EQ(h.current, Goods(14)) << "on as after a fill-in";
  h.Type(Goods(14), "G001");
  h.Enter(Goods(14));
  EXPECT_EQ(Line(1).Get(L::goodsRecNo), g);
  EXPECT_EQ(h.Text(Goods(14)), "G001");
  EXPECT_EQ(h.Text(Goods(15)), "短い番号");
}

TEST_F(GoodsLines, DownAndTheListKey) {
  Start();
  h.Key(Goods(0), kKeyDown);
  EXPECT_EQ(h.current, Goods(14));
  h.Key(Goods(14), kKeyDown);
  EXPECT_EQ(h.current, Opt(0));
  h.dialogs.goods = plain;
  h.Key(Goods(14), h.settings.Key(kFnList));
  EXPECT_EQ(Line(1).Get(L::goodsRecNo), plain);
  EXPECT_EQ(h.current, Opt(0));  // no stop after the last line's goods number: the options
  EXPECT_EQ(Line(1).Get(L::goodsRecNo), plain);  // and leaving did not look it up again
}

TEST_F(GoodsLines, QuantitiesAndAmountsInStoredScales) {
  Start();
  struct Case {
    const char *pieces, *cases, *quantity;
  };
  for (const auto& c : {Case{"12", "3.5", "42"}, {"2.25", "3", "6.6"}, {"0.7", "3", "2.1"}, {"", "3", "0"},
                        {"0", "5", "0"}, {"-1.5", "2", "-3"}}) {
    Edit(5, c.pieces);
    Edit(7, c.cases);
    EXPECT_EQ(h.Text(Goods(9)), c.quantity) << c.pieces << " x " << c.cases;
  }
  Edit(5, "0.7");
  Edit(7, "3");
  EXPECT_EQ(Line(0).Get(L::quantity), 21);
  // A price typed before or after the quantity gives the same amount.
  Edit(10, "150.5");
  Edit(9, "3.3");
  EXPECT_EQ(h.Text(Goods(11)), "496.65");
  Edit(14 + 9, "3.3");
  Edit(14 + 10, "150.5");
  EXPECT_EQ(h.Text(Goods(14 + 11)), "496.65");
  EXPECT_EQ(Line(1).Get(L::costUnitPrice), 150500000);  // the price times 100, in ten-thousandths
  // Ties go to the even amount: 0.25 x 0.1 = 0.025 exactly; 0.0025 rounds at four
  // decimals only when it has more.
  Edit(12, "0.0001");
  Edit(9, "0.5");
  EXPECT_EQ(h.Text(Goods(13)), "0");  // 0.00005 -> 0
  Edit(12, "0.0003");
  EXPECT_EQ(h.Text(Goods(13)), "0.0002");  // 0.00015 -> 0.0002
  Edit(12, "100");
  Edit(9, "2.5");
  Edit(14 + 12, "100");
  Edit(14 + 9, "2");
  EXPECT_EQ(h.Text(Goods(13)), "250");
  EXPECT_EQ(h.Text(Opt(10)), "450");
  EXPECT_EQ(h.Head().Get(WaybillHeadRecord::subtotal), CurrencyFromWhole(450));
  EXPECT_EQ(h.Head().Get(WaybillHeadRecord::costTotal), Line(0).Get(L::costAmount) + Line(1).Get(L::costAmount));
}

TEST_F(GoodsLines, WhatIsNoNumberAndWhatIsTooLarge) {
  Start();
  Edit(10, "abc");
  EXPECT_EQ(h.Text(Goods(10)), "0");
  Edit(9, "xy");
  EXPECT_EQ(h.Text(Goods(9)), "xy");
  EXPECT_EQ(Line(0).Get(L::quantity), 0);
  // Pieces 9999999 x cases 99999 leave the 32-bit tenths: nothing changes.
  Edit(5, "9999999");
  Edit(7, "2");
  const auto before = Line(0);
  EXPECT_FALSE(h.core->TextEdited(Goods(7), "99999"));
  EXPECT_TRUE(Line(0) == before);
  EXPECT_EQ(h.Text(Goods(9)), "19999998");
  // Byte limits: 15 full-width characters fit the name, the 16th does not.
  Edit(1, "あいうえおかきくけこさしすせそた");
  EXPECT_EQ(h.Text(Goods(1)), "あいうえおかきくけこさしすせそ");
  EXPECT_EQ(Line(0).Trimmed(L::goodsName), "あいうえおかきくけこさしすせそ");
}

TEST_F(GoodsLines, CoolKindOfTheWaybillAndOfTheGoods) {
  struct Case {
    int waybill;
    int32_t goodsNo;
    MsgAnswer answer;
    int want;
    std::string message;
  };
  const Case cases[] = {
      {0, 2, MsgAnswer::kYes, 1, ""},
      {1, 3, MsgAnswer::kNo, 1, "クール種類が '冷凍' から '冷蔵' に変わります。\r\nクール種類を変更します。\r\nよろしいですか？"},
      {1, 3, MsgAnswer::kYes, 2, "クール種類が '冷凍' から '冷蔵' に変わります。\r\nクール種類を変更します。\r\nよろしいですか？"},
      {2, 1, MsgAnswer::kYes, 2, "クール種類が違います。"},
      {2, 3, MsgAnswer::kYes, 2, ""},
  };
  const char* numbers[] = {"", "00012", "00020", "123456"};
  for (const auto& c : cases) {
    Start();
    h.folder.op.Clear();
    h.core->ListChosen(Opt(kOptCool), c.waybill);
    if (c.message.find("よろしいですか") != std::string::npos) h.folder.op.Script(c.answer);
    h.Type(Goods(0), numbers[c.goodsNo]);
    h.Enter(Goods(0));
    EXPECT_EQ(h.Form().ListIndex(Opt(kOptCool)), c.want);
    EXPECT_EQ(h.Head().Get(WaybillHeadRecord::coolKind), c.want);
    auto texts = h.folder.op.Texts();
    EXPECT_EQ(texts.empty() ? "" : texts.front(), c.message);
  }
  // The clear button on a cool waybill: the message, the goods gone, the kind kept.
  Start();
  h.core->ListChosen(Opt(kOptCool), 2);
  h.folder.op.Script(MsgAnswer::kNo);
  h.Type(Goods(0), "00012");
  h.Enter(Goods(0));
  h.folder.op.Clear();
  h.core->ClearGoodsLine(0);
  EXPECT_EQ(h.folder.op.Texts(), (std::vector<std::string>{"クール種類が違います。"}));
  EXPECT_EQ(Line(0).Get(L::goodsRecNo), 0);
  EXPECT_EQ(h.Text(Goods(1)), "");
  EXPECT_EQ(h.Form().ListIndex(Opt(kOptCool)), 2);
}

TEST(FarmDetail, GoodsNumberNameAndDate) {
  EntryHarness h(1);
  const int32_t cheese = h.folder.AddGoods("00005", "チーズ", 2);
  h.Start();
  h.Type(Detail(2), "00005");
  h.Enter(Detail(2));
  EXPECT_EQ(h.core->Buffers().Line(0, 1).Get(L::goodsRecNo), cheese);
  EXPECT_EQ(h.Text(Detail(3)), "チーズ");
  EXPECT_EQ(h.Form().ListIndex(Detail(kDetailCool)), 2);
  EXPECT_TRUE(h.folder.op.Texts().empty());  // no question on the farm detail line
  // A name typed over the ledger's stays while the number is unchanged.
  h.Type(Detail(3), "特選チーズ");
  h.Click(Detail(2));
  h.Enter(Detail(2));
  EXPECT_EQ(h.core->Buffers().Line(0, 1).Trimmed(L::goodsName), "特選チーズ");
  h.Type(Detail(0), "2025-1-5");
  h.Click(Detail(3));
  EXPECT_EQ(h.Text(Detail(0)), "2025/01/05");
  EXPECT_EQ(h.Head().Get(WaybillHeadRecord::desiredDate), "20250105");
  h.Key(Detail(0), kKeyDown);
  EXPECT_EQ(h.current, Detail(kDetailDesiredTime));
}

// The farm detail line's goods number, stored shorter than the zero-fill width: picked,
// it stays on Enter; typed, it is found as stored.
TEST(FarmDetail, ANumberShorterThanTheZeroFillWidthStaysOnTheLine) {
  EntryHarness h(1);
  h.SetOption(62, 1);
  h.SetOption(63, 5);
  const int32_t g = h.folder.AddGoods("G001", "短い番号");
  h.Start();
  h.dialogs.goods = g;
  h.Key(Detail(2), h.settings.Key(kFnList));
  ASSERT_EQ(h.core->Buffers().Line(0, 1).Get(L::goodsRecNo), g);
  h.Click(Detail(2));
  h.Enter(Detail(2));
  EXPECT_EQ(h.Text(Detail(2)), "G001") << "not zero-filled";
  EXPECT_EQ(h.core->Buffers().Line(0, 1).Get(L::goodsRecNo), g);
  h.core->ApplyPlaceDetailGoods(0);
  h.Type(Detail(2), "G001");
  h.Enter(Detail(2));
  EXPECT_EQ(h.core->Buffers().Line(0, 1).Get(L::goodsRecNo), g);
  EXPECT_EQ(h.Text(Detail(3)), "短い番号");
}

// A line counts as filled when one of its texts reads as more than spaces, as the
// screen shows it: the text ends at its first NUL, and a lead byte without its trail
// byte reads as nothing.
TEST(FilledLine, ATextCountsAsTheScreenReadsIt) {
  const struct {
    TextField field;
    std::string raw;
    bool filled;
  } cases[] = {
      {L::goodsName, std::string(40, ' '), false},
      {L::goodsName, std::string(40, '\0'), false},
      {L::spec, std::string("  \0x", 4), false},
      {L::goodsName, "\x81  ", false},
      {L::goodsName, "\x81\x40", true},  // a full-width space is text
      {L::unit, " a", true},
      {TextField{172, 9}, "\x82\xa0", true},
      {TextField{189, 9}, "\x1f", true},
  };
  for (const auto& c : cases) {
    L line = BlankWaybillLine();
    line.SetRaw(c.field, c.raw);
    EXPECT_EQ(entry::IsWaybillLineChanged(line), c.filled) << c.field.offset << " " << c.raw;
    EXPECT_EQ(!line.Trimmed(c.field).empty(), c.filled) << c.field.offset << " " << c.raw;
  }
  EXPECT_FALSE(entry::IsWaybillLineChanged(BlankWaybillLine()));
}

}  // namespace
}  // namespace krt::test
