/*
 * Turns one waybill into a list of placed texts and mark boxes for the hand forms; drawing is left
 * to whoever takes the list. LayOutHandWaybill checks the kind, places the block shared by the
 * forms, then adds the fields of that kind. HandPlacer carries the selected font from call to
 * call, so the order of Select and the placing calls decides the font a text gets. Texts pass
 * through Prepared and RoundedOffsets, and those that end up blank add nothing. Positions are
 * columns and rows that HandFitCheck.cpp repeats for its test items.
 */
#include "handprint/HandLayouts.h"

#include <cstdint>

#include "common/Decimal.h"
#include "common/Text.h"

namespace krt::hand {
namespace {

using print::FontSpec;
using print::PlacedItem;
using print::PlacedItems;
using print::Placement;
using print::PrintSettings;
using H = WaybillHeadRecord;

// Whole millimetres of a length in hundredths, halves to the even neighbour.
int64_t WholeMm(int64_t hundredths) { return DivideHalfEven(hundredths, 100); }

// The steps build on one another: trim, pad on the left, strip zeros from the end, then blank a
// zero. Without padding, "1200" with zerosToStrip 2 becomes "12", while "000" becomes "0" and is
// then cleared if zeroSuppress is set.
std::string Prepared(const std::string& text, int trim, const FieldStyle& st) {
  std::string t = FieldText(text, trim);
  if (st.padWidth > 0) t = RightAnsi(std::string(static_cast<std::size_t>(st.padWidth), ' ') + t, st.padWidth);
  // Stops at the first character that is not a zero, so "1050" with a limit of 2 gives "105".
  for (int i = 0; i < st.zerosToStrip && !t.empty() && t.back() == '0'; ++i) t.pop_back();
  // Text that is not a number is kept, so names and addresses can be passed with zero suppression
  // on.
  if (st.zeroSuppress && ParseNumeric(t) && IsZeroAmount(t)) t.clear();
  return t;
}

// Returns false only when the offsets are refused, which is tested before the text, so a blank
// text at a bad offset also gives false. A blank text at a good offset returns true and adds no
// item.
bool Place(PlacedItems& out, const PrintSettings& settings, const FontSpec& font, const std::string& text,
           float column, float row, const FieldStyle& st, bool trimmed) {
  const std::string t = Prepared(text, trimmed ? kTrimBoth : kTrimRight, st);
  PlacedItem p;
  if (!RoundedOffsets(settings, st.item, p.ox, p.oy)) return false;
  // Only a text that holds something as it was handed in is printed at all.
  if (TrimSpaces(FieldText(text, kTrimNone)).empty() || TrimSpaces(t).empty()) return true;
  p.item = st.item;
  p.how = trimmed ? Placement::kWhole : Placement::kPerChar;
  p.column = column;
  p.row = row;
  p.font = font;
  p.text = t;
  out.push_back(std::move(p));
  return true;
}

// The marks of the forms: a box from its left column and top row, 0.8 rows high.
struct MarkBox {
  int item;
  float left, right, top, aspect;
};

// One form being placed: the font last selected, StdLeft on every column.
class HandPlacer {
 public:
  // Starts with the main font, which stays in force until the first Select. The settings and the
  // output list are held by reference and must outlive the placer.
  HandPlacer(const PrintSettings& settings, float stdLeft, PlacedItems& out)
      : settings_(settings), stdLeft_(stdLeft), out_(out), font_(print::FontOf(settings.mainFont)) {}

  void Select(const FontPaperRecord& rec) { font_ = print::FontOf(rec); }
  // The last argument turns on zero suppression. A field whose offsets are refused is left out and
  // the form goes on, since the result of PlaceField is not passed on.
  void Text(int item, const std::string& text, float column, float row, bool zero) {
    PlaceField(out_, settings_, font_, text, column + stdLeft_, row, {item, 0, 0, zero});
  }
  void Trimmed(int item, const std::string& text, float column, float row, bool zero) {
    PlaceFieldTrimmed(out_, settings_, font_, text, column + stdLeft_, row, {item, 0, 0, zero});
  }
  // Zero suppression is off because each digit is a text of its own: with it on, 0600001 would
  // print only its 6 and 1. The loop reads seven cells without a check, so SplitPostalCells has to
  // return at least that many.
  void Postal(int item, const std::string& code, float row) {
    const std::vector<std::string> cells = print::SplitPostalCells(code);
    for (std::size_t i = 0; i < 7; ++i) Text(item, cells[i], print::kPostalCellColumns[i], row, false);
  }
  // Marks take their offsets from print::ItemOffsets and not from RoundedOffsets, which the texts
  // use. If it refuses, the mark is not drawn.
  void Mark(const MarkBox& m) {
    PlacedItem p;
    if (!print::ItemOffsets(settings_, m.item, p.ox, p.oy)) return;
    p.item = m.item;
    p.how = Placement::kMark;
    p.column = m.left + stdLeft_;
    p.row = m.top;
    p.column2 = m.right + stdLeft_;
    p.row2 = m.top + 0.8f;
    p.aspect = m.aspect;
    p.lineWidth = print::kMarkLineWidth;
    out_.push_back(p);
  }
  // The mark of a list's value (1 the first box, ...); any other value draws none.
  void MarkOf(int32_t value, std::initializer_list<MarkBox> boxes) {
    // The value counts from 1 and the list from 0: with two boxes, 2 draws the second, while 0 or
    // 3 draws nothing.
    if (value >= 1 && value <= static_cast<int32_t>(boxes.size())) Mark(boxes.begin()[value - 1]);
  }

 private:
  const PrintSettings& settings_;
  float stdLeft_;
  PlacedItems& out_;
  FontSpec font_;
};

// Counts characters, not bytes, so a multi-byte character is never cut. The test is i - from <
// count because from + count would wrap around when count is npos; Chars("12345", 3, npos) gives
// "45".
std::string Chars(const std::string& text, std::size_t from, std::size_t count) {
  const std::vector<std::string> chars = SplitUtf8Chars(text);
  std::string out;
  for (std::size_t i = from; i < chars.size() && i - from < count; ++i) out += chars[i];
  return out;
}

// The consignee, the requester as typed, the branch and the customer code.
void PlaceCommon(HandPlacer& at, const PrintSettings& settings, const print::WaybillToPrint& w) {
  // The address, name and phone fields are placed with zero suppression, so one that holds just
  // "0" stays blank. The font is selected again before each group because the previous group's
  // font is still in force.
  const H& h = w.head;
  at.Select(settings.postalFont);
  at.Postal(7, h.Get(H::consigneePostal), 0);
  at.Select(settings.phoneFont);
  at.Trimmed(8, h.Get(H::consigneePhone), 14, 3, true);
  at.Select(settings.mainFont);
  for (int i = 0; i < 3; ++i)
    at.Text(9 + i, h.Get(H::consigneeAddress[static_cast<std::size_t>(i)]), 9, 5.5f + 2.0f * static_cast<float>(i), true);
  at.Text(12, h.Get(H::consigneeName), 9, 11.5f, true);
  at.Select(settings.postalFont);
  at.Postal(14, h.Get(H::requesterPostal), 12.8f);
  at.Select(settings.phoneFont);
  at.Trimmed(15, h.Get(H::requesterPhone), 14, 15.3f, true);
  at.Select(settings.mainFont);
  at.Text(16, h.Get(H::requesterAddress[0]), 9, 17.5f, true);
  at.Text(17, h.Get(H::requesterAddress[1]), 9, 19.5f, true);
  at.Text(18, h.Get(H::requesterName), 9, 21.5f, true);
  if (w.sender.Get(SenderDefaultsRecord::PrintBranchCode) != 0) {
    const std::string code = FieldText(w.sender.Get(SenderDefaultsRecord::BranchCode), kTrimBoth);
    // A code of four or more characters is split over two fields: "123456" puts "123" at column 37
    // and "456" at column 43. A shorter code goes whole into the first, and the second gets
    // nothing.
    if (SplitUtf8Chars(code).size() >= 4) {
      at.Text(19, Chars(code, 0, 3), 37, 16.5f, false);
      at.Text(20, Chars(code, 3, std::string::npos), 43, 16.5f, false);
    } else {
      at.Text(19, code, 37, 16.5f, false);
    }
  }
  if (w.sender.Get(SenderDefaultsRecord::PrintCustomerCode) != 0)
    at.Text(21, w.sender.Get(SenderDefaultsRecord::CustomerCode), 39, 18.5f, false);
}

// The order is item, left, right, top, aspect: kFragile is item 35, from column 38 to 41, starting
// at row 5.3.
constexpr MarkBox kFragile{35, 38, 41, 5.3f, 0.5f}, kPerishable{36, 42.5f, 45.5f, 5.3f, 0.5f};
constexpr MarkBox kGolf{41, 35, 38, 10.4f, 0.5f}, kSki{42, 39, 42, 10.4f, 0.5f}, kAirport{43, 43, 46, 10.4f, 0.5f};

void PlaceGoodsRows(HandPlacer& at, const print::WaybillToPrint& w, bool zero) {
  // The rows are read by index, so GoodsTexts must return at least four.
  const std::vector<std::string> rows = print::GoodsTexts(w.lines, w.lineCount);
  for (int i = 0; i < 4; ++i) at.Text(37 + i, rows[static_cast<std::size_t>(i)], 36, 6.5f + static_cast<float>(i), zero);
}

// When the names are printed, the third shop font is still selected on return; when the switch is
// off, the font is left as it was. What the caller places next depends on this.
void PlaceShops(HandPlacer& at, const PrintSettings& settings, const print::WaybillToPrint& w, bool trimmed) {
  if (w.shops.Get(SenderShopsRecord::PrintShops) == 0) return;
  for (std::size_t i = 0; i < 3; ++i) {
    at.Select(settings.shopFonts[i]);
    const int item = 22 + static_cast<int>(i);
    const std::string name = w.shops.Get(SenderShopsRecord::ShopName[i]);
    const float row = 15 + static_cast<float>(i);
    if (trimmed) at.Trimmed(item, name, 59, row, false);
    else at.Text(item, name, 59, row, false);
  }
}

}  // namespace

// Text that cannot be read as an amount is not zero, so it is never suppressed as one.
bool IsZeroAmount(const std::string& text) {
  const auto v = ParseCurrency(text);
  return v && *v == 0;
}

// Item -1 takes the margins alone, while 0 to 255 also add that item's adjustment. An adjustment
// is stored as a byte biased by kNoAdjustment and counts whole millimetres, hence the factor 100
// against margins in hundredths. A margin of 250 with an adjustment of +1 is 350, or 3.5 mm, which
// rounds to 4; 250 alone is 2.5 and rounds to 2. On false, ox and oy are left untouched.
bool RoundedOffsets(const PrintSettings& settings, int item, double& ox, double& oy) {
  if (item < -1 || item > 255) return false;
  int64_t dx = 0, dy = 0;
  if (item >= 0) {
    const auto i = static_cast<std::size_t>(item);
    dx = int64_t{settings.adjustX.Get(KanriByteRecord::v[i])} - print::kNoAdjustment;
    dy = int64_t{settings.adjustY.Get(KanriByteRecord::v[i])} - print::kNoAdjustment;
  }
  const int64_t x = WholeMm(int64_t{settings.leftMargin} + 100 * dx);
  const int64_t y = WholeMm(int64_t{settings.topMargin} + 100 * dy);
  // The result has to fit a signed 16-bit number, tested after rounding and before either output
  // is written.
  if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) return false;
  ox = static_cast<double>(x);
  oy = static_cast<double>(y);
  return true;
}

bool PlaceField(PlacedItems& out, const PrintSettings& settings, const FontSpec& font, const std::string& text,
                float column, float row, const FieldStyle& style) {
  return Place(out, settings, font, text, column, row, style, false);
}

bool PlaceFieldTrimmed(PlacedItems& out, const PrintSettings& settings, const FontSpec& font, const std::string& text,
                       float column, float row, const FieldStyle& style) {
  return Place(out, settings, font, text, column, row, style, true);
}

bool LayOutHandWaybill(const print::WaybillToPrint& w, const PrintSettings& settings, float stdLeft,
                       PlacedItems& out) {
  // Cleared before the kind is tested, so a refused waybill leaves an empty list and not the items
  // of an earlier one.
  out.clear();
  const int kind = w.head.Get(H::waybillKind);
  if (kind < print::kNormalWaybill || kind > print::kFarmWaybill) return false;
  HandPlacer at(settings, stdLeft, out);
  PlaceCommon(at, settings, w);
  const H& h = w.head;
  const int32_t cool = h.Get(H::coolKind);
  if (kind == print::kFarmWaybill) {
    PlaceShops(at, settings, w, true);
    // PlaceShops may have left the third shop font selected, so the main font is chosen again for
    // the farm's fields.
    at.Select(settings.mainFont);
    at.Text(35, h.Get(H::farmPostal), 36, 6, true);
    at.Text(36, h.Get(H::farmAddress), 36, 7, true);
    at.Text(37, h.Get(H::farmName), 36, 8, true);
    std::string phone = FieldText(h.Get(H::farmPhone), kTrimRight);
    // Trailing blanks are trimmed from the prefix so that no gap stands between it and the number.
    if (w.shops.Get(SenderShopsRecord::PrintPhonePrefix) != 0)
      phone = FieldText(w.shops.Get(SenderShopsRecord::PhonePrefix), kTrimRight) + phone;
    at.Text(38, phone, 36, 9, true);
    // The farm form has room for one goods name, taken from the first line; further lines are not
    // read here.
    at.Text(40, w.lines[0].Get(WaybillLineRecord::goodsName), 46, 10.5f, true);
    // The boxes are the same as on the other forms, but they are items 42 and 43 here, so they
    // follow the adjustments of those numbers and not of 48 and 49.
    at.MarkOf(cool, {{42, 63, 66, 12.7f, 0.6f}, {43, 67, 70, 12.7f, 0.6f}});
    return true;
  }
  // The normal form's goods rows keep the font selected last: the third shop font when
  // the shop names were printed.
  if (kind == print::kNormalWaybill) PlaceShops(at, settings, w, false);
  at.MarkOf(h.Get(H::goodsKind), {kFragile, kPerishable});
  // Zero suppression applies to the goods rows of the normal form only; on the collect form a row
  // reading "0" is printed.
  PlaceGoodsRows(at, w, kind == print::kNormalWaybill);
  if (kind == print::kNormalWaybill) at.MarkOf(h.Get(H::leisureKind), {kGolf, kSki, kAirport});
  at.MarkOf(cool, {{48, 63, 66, 12.7f, 0.6f}, {49, 67, 70, 12.7f, 0.6f}});
  return true;
}

}  // namespace krt::hand
