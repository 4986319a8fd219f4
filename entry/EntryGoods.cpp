// The goods lines of the standard edition and the farm detail line: goods lookup and
// fill-in, the cool kind, and the line arithmetic in the records' own scales.
#include "common/Decimal.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "entry/EntryCore.h"
#include "index/LedgerLookups.h"

namespace krt::entry {

namespace {
using L = WaybillLineRecord;
const char* const kCoolTexts[] = {"指定なし", "冷凍", "冷蔵"};
// A kind outside 0 to 2 gives an empty text, so a stray value from a record cannot index past the
// table.
std::string CoolText(int k) { return k >= 0 && k <= 2 ? kCoolTexts[k] : ""; }
// Counts whole characters, not bytes, so a multi-byte character is never split. The byte limits of
// the boxes are applied separately with LeftAnsi.
std::string CutChars(const std::string& t, std::size_t n) {
  auto chars = SplitUtf8Chars(t);
  std::string out;
  for (std::size_t i = 0; i < chars.size() && i < n; ++i) out += chars[i];
  return out;
}
}  // namespace

// Gives the record number of the first hit, 0 when nothing matches, or -1 after telling the
// operator that the ledger could not be read. Callers retry on 0 alone, so a read failure is not
// reported twice for one key press.
int32_t EntryCore::LookupGoods(const std::string& number) {
  LedgerRows rows;
  int32_t count = 0, position = 0;
  if (!SearchGoods(s_, 0, 1, 0, number, rows, count, position)) {
    s_.Op().Tell(s_.MessageTitle, kMsgLookupFailed, MsgIcon::kCritical);
    return -1;
  }
  return count > 0 && !rows.recordNo.empty() ? rows.recordNo[0] : 0;
}

// Works on the field's text in place, and only while option 62 is 1; option 63 is the width. With
// a width of 5, "12" becomes "00012". A text already that long stays as it is, and one of blanks
// is emptied.
void EntryCore::PadGoodsCode(FieldRef f) {
  if (settings_.Option(62) != 1) return;
  const std::string t = Trim(f);
  if (t.empty()) {
    form_.SetText(f, "");
    return;
  }
  const std::size_t width = settings_.Option(63), n = SplitUtf8Chars(t).size();
  if (n < width) form_.SetText(f, std::string(width - n, '0') + t);
}

// Sums what the buffers hold, not what the boxes show, so a changed line must be written back
// before this is called.
void EntryCore::RecomputeTotals() {
  int64_t cost = 0, sale = 0;
  for (int l = 0; l < buffers_.LineCount(); ++l) {
    cost += buffers_.Line(l, 1).Get(L::costAmount);
    sale += buffers_.Line(l, 1).Get(L::saleAmount);
  }
  buffers_.Edited().Set(WaybillHeadRecord::costTotal, cost);
  buffers_.Edited().Set(WaybillHeadRecord::subtotal, sale);
  if (Edition() == 0) {
    form_.SetText(OptionRef(9), FormatCurrency(cost));
    form_.SetText(OptionRef(10), FormatCurrency(sale));
  }
}

// Typing in a goods cell: the text cut to the column's limit feeds the line, and a
// changed count, quantity or price runs on to the amounts and the totals. Every value
// is computed in integers of the stored scale: tenths for counts and quantities,
// ten-thousandths for currency; the one rounding rule (nearest, ties to even) decides
// where digits must go. A value that would leave its range changes nothing.
bool EntryCore::GoodsEdited(int cell, const std::string& text) {
  // A cell number is 14 x line + column: cell 17 is column 3 of the second line.
  const int l = cell / 14, c = cell % 14;
  if (l >= buffers_.LineCount()) return false;
  const FieldRef f{FieldGroup::kGoods, cell};
  std::string t = LeftAnsi(text, ByteLimit(f));
  // All changes go into this copy. Each later "return false" therefore leaves the buffers and the
  // form untouched; the copy is written back only after the last range check.
  WaybillLineRecord line = buffers_.Line(l, 1);
  // Text that does not parse counts as 0, so the result always holds a value and is dereferenced
  // below without a test. Digits beyond the tenth are dropped, not rounded.
  auto tenths = [](const std::string& s) -> std::optional<int64_t> {
    auto v = ParseScaled(s, 1, ScaleRounding::kTowardZero);
    return v ? *v : 0;
  };
  // Column 0, the goods number, has no case: typing there changes only the shown text. The link to
  // a goods record is settled on Enter, on leaving the cell or by a pick.
  switch (c) {
    case 1: StoreText(line, L::goodsName, t); break;
    case 2: StoreText(line, L::spec, t); break;
    case 3: StoreText(line, L::goodsCode, t); break;
    case 4: StoreText(line, L::colour, t); break;
    case 6: StoreText(line, L::size, t); break;
    case 8: StoreText(line, L::unit, t); break;
    case 5:
    case 7:
    case 9: {
      int64_t v = *tenths(t);
      if (!FitsInt32(v)) return false;
      line.Set(c == 5 ? L::piecesPerCase : c == 7 ? L::cases : L::quantity, static_cast<int32_t>(v));
      break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
      // The replacement also reaches the box, which then shows "0" instead of the unreadable text.
      if (!ParseCurrency(t)) t = "0";
      break;
  }
  // What the change runs on to, computed before anything is kept.
  std::string quantityText;
  bool quantityChanged = false;
  if (c == 5 || c == 7) {
    const int64_t p = line.Get(L::piecesPerCase), k = line.Get(L::cases);
    // Tenths times tenths gives hundredths, hence the division by 10. 12.0 x 3.0 is 120 x 30 / 10
    // = 360, shown as 36.0; 1.5 x 0.5 is 75 / 10 = 7, so 0.7 with the rest cut off. The wide type
    // keeps the product from overflowing before the range check.
    const __int128 q = p == 0 ? 0 : DivideTowardZero(static_cast<__int128>(p) * k, 10);
    if (!FitsInt32(q)) return false;
    line.Set(L::quantity, static_cast<int32_t>(q));
    quantityText = FormatScaled(static_cast<int64_t>(q), 1);
    quantityChanged = true;
  }
  if (c == 10) {
    auto price = ParseCurrency(t);
    // The cost price carries two more decimals than other currency values: 12.5 parses to 125,000
    // and is stored as 12,500,000.
    const __int128 stored = static_cast<__int128>(price.value_or(0)) * 100;
    if (!FitsInt64(stored)) return false;
    line.Set(L::costUnitPrice, static_cast<int64_t>(stored));
  }
  if (c == 12) line.Set(L::saleUnitPrice, ParseCurrency(t).value_or(0));
  if (c == 11) line.Set(L::costAmount, ParseCurrency(t).value_or(0));
  if (c == 13) line.Set(L::saleAmount, ParseCurrency(t).value_or(0));
  // Amount = unit price x quantity: the cost unit price is kept times 100 in
  // ten-thousandths, the quantity in tenths.
  const bool costFromPrice = c == 9 || c == 10 || quantityChanged;
  const bool saleFromPrice = c == 9 || c == 12 || quantityChanged;
  const __int128 q = line.Get(L::quantity);
  if (costFromPrice) {
    const int64_t price = line.Get(L::costUnitPrice);
    const __int128 product = static_cast<__int128>(price) * q;
    // The divisor removes the factor 100 of the price and the factor 10 of the quantity. 12.5 x
    // 36.0 is 12,500,000 x 360 / 1000 = 4,500,000, that is 450.
    const __int128 amount = price == 0 || q == 0 ? 0 : DivideHalfEven(product, 1000);
    if (!FitsInt64(amount) || (price != 0 && q != 0 && !FitsInt64(product / 1000))) return false;
    line.Set(L::costAmount, static_cast<int64_t>(amount));
  }
  if (saleFromPrice) {
    const int64_t price = line.Get(L::saleUnitPrice);
    const __int128 product = static_cast<__int128>(price) * q;
    if (!FitsInt64(product / 10)) return false;
    // The sale price has no extra factor, so only the quantity's tenths are divided out: 125,000 x
    // 360 / 10 = 4,500,000. On a tie the even neighbour wins: 15 / 10 gives 2, but 5 / 10 gives 0.
    line.Set(L::saleAmount, price == 0 || q == 0 ? 0 : DivideHalfEven(product, 10));
  }
  // Totals must stay in range too.
  __int128 cost = 0, sale = 0;
  for (int k = 0; k < buffers_.LineCount(); ++k) {
    // The edited line is still only in the copy, so the copy stands in for it here.
    // RecomputeTotals adds in 64 bits without a check and relies on this one.
    const auto& other = k == l ? line : buffers_.Line(k, 1);
    cost += other.Get(L::costAmount);
    sale += other.Get(L::saleAmount);
  }
  if (!FitsInt64(cost) || !FitsInt64(sale)) return false;
  // Nothing can fail from here on. The line goes back first because RecomputeTotals reads it from
  // the buffers.
  buffers_.Line(l, 1) = line;
  form_.SetText(f, t);
  if (quantityChanged) form_.SetText({FieldGroup::kGoods, cell - c + 9}, quantityText);
  if (costFromPrice) form_.SetText({FieldGroup::kGoods, cell - c + 11}, FormatCurrency(line.Get(L::costAmount)));
  if (saleFromPrice) form_.SetText({FieldGroup::kGoods, cell - c + 13}, FormatCurrency(line.Get(L::saleAmount)));
  RecomputeTotals();
  return true;
}

// Brings the waybill's one cool kind in line with goods of kind g. A waybill without a kind takes
// g over; two different kinds need the operator's consent; goods without a kind on a waybill that
// has one only bring a message and change nothing. Equal kinds pass silently.
void EntryCore::ChooseCool(int g) {
  const FieldRef cool = OptionRef(kOptCool);
  const int w = form_.ListIndex(cool);
  if (w == 0) {
    ListChosen(cool, g);
  } else if (g != 0 && g != w) {
    const std::string q = "クール種類が '" + CoolText(w) + "' から '" + CoolText(g) + "' に変わります。\r\n" +
                          "クール種類を変更します。\r\nよろしいですか？";
    if (s_.Op().Confirm(s_.MessageTitle, q, true)) ListChosen(cool, g);
  } else if (g == 0) {
    s_.Op().Tell(s_.MessageTitle, kMsgCoolKindDiffers, MsgIcon::kNone);
  }
}

// Links line l to goods record r, or unlinks it when r is 0. The number and cool kind come from a
// fresh read, but the texts come from goodsBuf_, so the caller must first load the same record
// there, or a blank one for 0. Counts, prices and amounts are not touched.
bool EntryCore::ApplyGoodsRecord(int l, int32_t r) {
  if (l < 0 || l >= buffers_.LineCount()) return false;
  GoodsRecord rec;
  // Reading before the first change means a failed read leaves the line as it was.
  if (r != 0 && !ReadGoodsRecord(s_, r, rec)) return false;
  buffers_.Line(l, 1).Set(L::goodsRecNo, r);
  const int base = WaybillBuffers::GoodsCell(0, l);
  form_.SetText({FieldGroup::kGoods, base}, r != 0 ? rec.Trimmed(GoodsRecord::goodsNo) : "");
  const TextField from[] = {GoodsRecord::goodsName, GoodsRecord::spec, GoodsRecord::goodsCode};
  const TextField to[] = {L::goodsName, L::spec, L::goodsCode};
  for (int k = 0; k < 3; ++k) {
    std::string t = CutChars(FieldText(goodsBuf_.Get(from[k]), kTrimRight), 50);
    buffers_.Line(l, 1).Set(to[k], t);
    // The cell's own cut then holds for the line as well.
    GoodsEdited(base + 1 + k, t);
  }
  if (Edition() == 0) ChooseCool(r != 0 ? rec.Get(GoodsRecord::coolKind) : 0);
  return true;
}

// Tries the goods group first and hands over to NextField only when no goods cell takes the focus.
// That is how registerAnswer can come back set; stopAtEmpty applies to the search within the group
// alone.
void EntryCore::GoodsMoveOn(int cell, bool stopAtEmpty, bool& registerAnswer) {
  if (FocusGroupField(FieldGroup::kGoods, NextInGroup(FieldGroup::kGoods, cell, stopAtEmpty))) return;
  // After the last goods cell the walk goes on as from the end of the goods group:
  // the options, then the blocks below.
  NextField(-1, -1, '2', registerAnswer, false, true);
}

// In the number column the focus moves on only if the number is empty, is found, or is unchanged
// on a line that already has goods. Otherwise it stays put with the key consumed. The other
// columns store their text and move on.
KeyResult EntryCore::GoodsEnter(int cell) {
  KeyResult r{true, false};
  const int l = cell / 14, c = cell % 14;
  const FieldRef f{FieldGroup::kGoods, cell};
  auto& line = buffers_.Line(l, 1);
  if (c == 0) {
    const std::string& before = goodsSnapshot_[static_cast<std::size_t>(l)];
    const std::string typed = Trim(f);
    // A number the cell got from a pick or a call-up is not zero-filled: it is the
    // goods' own number, also when stored shorter than the width.
    if (form_.Text(f) != before) PadGoodsCode(f);
    const std::string t = Trim(f);
    if (t.empty()) {
      // An emptied number cuts the link to the goods but leaves the line's texts and values
      // standing.
      line.Set(L::goodsRecNo, 0);
      GoodsMoveOn(cell, true, r.registerWaybill);
      return r;
    }
    if (t != TrimSpaces(before)) {
      int32_t hit = LookupGoods(t);
      // Goods may be stored under a number shorter than the width: if "00012" is not found, "12"
      // as typed gets a second try.
      if (hit == 0 && t != typed) hit = LookupGoods(typed);
      if (hit <= 0) return r;
      goodsBuf_ = BlankGoodsRecord();
      if (!ReadGoodsRecord(s_, hit, goodsBuf_) || !ApplyGoodsRecord(l, hit)) return r;
      // Moving the focus below makes the cell lose it; the mark tells GoodsLostFocus that the
      // lookup is already done.
      goodsFilledByLookup_ = true;
    } else if (line.Get(L::goodsRecNo) == 0) {
      return r;
    }
    GoodsMoveOn(cell, false, r.registerWaybill);
    return r;
  }
  // Columns 8 and up store nothing here; GoodsEdited keeps them.
  if (c <= 7) {
    const std::string t = Trim(f);
    switch (c) {
      case 1: StoreText(line, L::goodsName, t); break;
      case 2: StoreText(line, L::spec, t); break;
      case 3: StoreText(line, L::goodsCode, t); break;
      case 4: StoreText(line, L::colour, t); break;
      case 6: StoreText(line, L::size, t); break;
      case 5:
      case 7:
        // Unlike in GoodsEdited, an unreadable count keeps the stored value, and quantity and
        // amounts are not derived again here.
        if (auto v = ParseScaled(t, 1, ScaleRounding::kTowardZero); v && FitsInt32(*v))
          line.Set(c == 5 ? L::piecesPerCase : L::cases, static_cast<int32_t>(*v));
        break;
    }
  }
  GoodsMoveOn(cell, false, r.registerWaybill);
  return r;
}

KeyResult EntryCore::GoodsKeyDown(int cell, int key) {
  const int l = cell / 14, c = cell % 14;
  if (key == kKeyUp) {
    PrevField(l);
    return {true, false};
  }
  if (key == kKeyDown) {
    // Down in the number column jumps to the next line's number, or from the last line to the
    // options, without looking anything up. In other columns it acts as Enter, except that the
    // answer to register is discarded.
    if (c == 0) {
      if (l < buffers_.LineCount() - 1)
        form_.SetFocus({FieldGroup::kGoods, WaybillBuffers::GoodsCell(0, l + 1)});
      else
        FocusOption(NextInGroup(FieldGroup::kOption, -1, false));
    } else {
      GoodsEnter(cell);
    }
    return {true, false};
  }
  if (key == settings_.Key(kFnList) && c == 0) {
    const int32_t r = dialogs_.PickGoods();
    // A cancelled list changes nothing and leaves the focus where it is.
    if (r <= 0) return {};
    goodsBuf_ = BlankGoodsRecord();
    if (!ReadGoodsRecord(s_, r, goodsBuf_) || !ApplyGoodsRecord(l, r)) return {};
    goodsFilledByLookup_ = true;
    if (!FocusGroupField(FieldGroup::kGoods, NextInGroup(FieldGroup::kGoods, cell, false)))
      FocusOption(NextInGroup(FieldGroup::kOption, -1, false));
  }
  return {};
}

void EntryCore::GoodsLostFocus(int cell) {
  // The mark serves once: it is taken back here, so the next cell left is checked as usual.
  if (goodsFilledByLookup_) {
    goodsFilledByLookup_ = false;
    return;
  }
  const int l = cell / 14;
  if (cell % 14 != 0 || l >= buffers_.LineCount()) return;
  const std::string t = Trim({FieldGroup::kGoods, cell});
  // An empty or unchanged number needs no lookup; this path is for a new number left without
  // Enter, and it does not zero-fill.
  if (t.empty() || t == TrimSpaces(goodsSnapshot_[static_cast<std::size_t>(l)])) return;
  const int32_t hit = LookupGoods(t);
  if (hit <= 0) return;
  goodsBuf_ = BlankGoodsRecord();
  if (ReadGoodsRecord(s_, hit, goodsBuf_)) ApplyGoodsRecord(l, hit);
}

void EntryCore::GoodsListButton(int line) {
  KeyDown({FieldGroup::kGoods, WaybillBuffers::GoodsCell(0, line)}, settings_.Key(kFnList));
}

void EntryCore::ClearGoodsLine(int line) {
  if (line < 0 || line >= buffers_.LineCount()) return;
  // ApplyGoodsRecord copies the texts from this buffer, so it has to be blank for the line's name,
  // spec and code to be emptied.
  goodsBuf_ = BlankGoodsRecord();
  ApplyGoodsRecord(line, 0);
  form_.SetFocus({FieldGroup::kGoods, WaybillBuffers::GoodsCell(0, line)});
}

// ---- farm detail line ----

bool EntryCore::ApplyPlaceDetailGoods(int32_t r) {
  auto& line = buffers_.Line(0, 1);
  if (r != 0) {
    goodsBuf_ = BlankGoodsRecord();
    // The read comes before any change to the line or boxes. Unlike ApplyGoodsRecord, this method
    // loads goodsBuf_ itself for a record other than 0.
    if (!ReadGoodsRecord(s_, r, goodsBuf_)) return false;
  }
  line.Set(L::goodsRecNo, r);
  form_.SetText(DetailRef(2), r != 0 ? goodsBuf_.Trimmed(GoodsRecord::goodsNo) : "");
  const std::string name = CutChars(FieldText(goodsBuf_.Get(GoodsRecord::goodsName), kTrimRight), 50);
  line.Set(L::goodsName, name);
  // The line keeps up to 50 characters while the box gets at most 50 bytes, so a long name can be
  // shown shorter than it is stored.
  form_.SetText(DetailRef(3), LeftAnsi(name, 50));
  int cool = goodsBuf_.Get(GoodsRecord::coolKind);
  // A kind outside the list becomes 0 before it is used as a list index. No question is asked
  // here, unlike in ChooseCool.
  if (cool < 0 || cool > 2) cool = 0;
  ListChosen(DetailRef(kDetailCool), cool);
  return true;
}

void EntryCore::DetailMoveOn(int n, bool& registerAnswer) {
  if (FocusGroupField(FieldGroup::kPlaceDetail, NextInGroup(FieldGroup::kPlaceDetail, n, false))) return;
  NextField(n, -1, '2', registerAnswer, false, true);
}

// Only the goods number (field 2) is looked up, by the same rules as in GoodsEnter; the other
// fields just pass the focus on.
KeyResult EntryCore::DetailEnter(int n) {
  KeyResult r{true, false};
  if (n == 2) {
    const FieldRef f = DetailRef(2);
    const std::string typed = Trim(f);
    if (form_.Text(f) != detailSnapshot_[2]) PadGoodsCode(f);
    const std::string t = Trim(f);
    auto& line = buffers_.Line(0, 1);
    if (t.empty()) {
      line.Set(L::goodsRecNo, 0);
    } else if (t != TrimSpaces(detailSnapshot_[2])) {
      int32_t hit = LookupGoods(t);
      if (hit == 0 && t != typed) hit = LookupGoods(typed);
      if (hit <= 0 || !ApplyPlaceDetailGoods(hit)) return r;
    } else if (line.Get(L::goodsRecNo) == 0) {
      return r;
    }
  }
  DetailMoveOn(n, r.registerWaybill);
  return r;
}

KeyResult EntryCore::DetailKeyDown(int n, int key) {
  if (key == kKeyUp) {
    // Going up tries the earlier detail fields, then the farm block from its end (5 is one past
    // its last field), then whatever PrevField finds.
    if (!FocusGroupField(FieldGroup::kPlaceDetail, PrevInGroup(FieldGroup::kPlaceDetail, n)) &&
        !FocusGroupField(FieldGroup::kPlace, PrevInGroup(FieldGroup::kPlace, 5)))
      PrevField(0);
    return {true, false};
  }
  if (key == kKeyDown) {
    if (n == 0) form_.SetFocus(DetailRef(kDetailDesiredTime));
    else DetailEnter(n);
    return {true, false};
  }
  if (key == settings_.Key(kFnList) && n == 2) {
    const int32_t r = dialogs_.PickGoods();
    if (r <= 0 || !ApplyPlaceDetailGoods(r)) return {};
    goodsFilledByLookup_ = true;
    // The answer to register ends here, so picking goods from the list never registers the
    // waybill.
    bool dropped = false;
    DetailMoveOn(2, dropped);
  }
  return {};
}

void EntryCore::DetailLostFocus(int n) {
  if (goodsFilledByLookup_) {
    goodsFilledByLookup_ = false;
    return;
  }
  auto& h = buffers_.Edited();
  if (n == 0) {
    std::string d;
    NormalizeDateTimeText(Trim(DetailRef(0)), d, kModeDate, today_);
    form_.SetText(DetailRef(0), d);
    // The box shows the normalized date while the waybill head stores its compact form; both come
    // from the same d.
    StoreText(h, WaybillHeadRecord::desiredDate, CompactDateText(d));
  } else if (n == 2) {
    const std::string t = Trim(DetailRef(2));
    if (t.empty() || t == TrimSpaces(detailSnapshot_[2])) return;
    const int32_t hit = LookupGoods(t);
    if (hit > 0) ApplyPlaceDetailGoods(hit);
  } else if (n == 3) {
    StoreText(buffers_.Line(0, 1), L::goodsName, CutChars(Trim(DetailRef(3)), 50));
  }
}

void EntryCore::PlaceDetailListButton() { DetailKeyDown(2, settings_.Key(kFnList)); }

void EntryCore::FarmGoodsListButton() {
  const int32_t farm = buffers_.Edited().Get(WaybillHeadRecord::farmRecNo);
  // Without a linked farm there are no designated goods to list, so the button does nothing.
  if (farm == 0) return;
  const int32_t r = dialogs_.PickFarmGoods(farm);
  if (r <= 0 || !ApplyPlaceDetailGoods(r)) return;
  bool dropped = false;
  DetailMoveOn(2, dropped);
}

}  // namespace krt::entry
