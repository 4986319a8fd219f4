/*
 * Turns one waybill record into a list of positioned texts and marks for three kinds of form. Each
 * form has a static table giving every item's place, font and printing rules. LayOutWaybill picks
 * the table by the record's kind, places the items the forms share and then those of the kind,
 * while Placer looks up each row, trims and suppresses text, and appends to the caller's list.
 * Tables and placing code are tied together only by item numbers, so a number changed in one must
 * change in the other. An item that is named but has no row aborts the program.
 */
#include "printing/WaybillLayouts.h"

#include <cstdlib>

#include "common/DateText.h"
#include "common/Text.h"

namespace krt::print {
namespace {

using P = Placement;
using F = FontRole;
using C = Condition;

// Test texts of the fit check: every character one column wide.
constexpr const char* J50 = "J------------------------------------------------J";
constexpr const char* N25 = "N-----------------------N";
constexpr const char* NINE20 = "99999999999999999999";
constexpr const char* GOODS30 = "0----------------------------0";

// Items 1 to 33; the shop names print per character on the normal form and whole on
// the farm edition's, and the collect form has none.
std::vector<LayoutRow> FirstRows(int kind) {
  // Rows are found by item number and not by position, so the gaps at 6, 13 and 25 do no harm. The
  // Condition in a row does not steer Placer: PlaceFirstItems tests the record flags itself, so
  // the two have to be kept in step. The postal rows must stay without zero suppression, because
  // each digit is placed as a text of its own and a 0 in the code would otherwise vanish.
  std::vector<LayoutRow> rows = {
      {1, P::kPerChar, 36, 2, F::kMain, true, C::kReceptionDate, "9999", "受付年"},
      {2, P::kPerChar, 42, 2, F::kMain, true, C::kReceptionDate, "99", "受付月"},
      {3, P::kPerChar, 46, 2, F::kMain, true, C::kReceptionDate, "99", "受付日"},
      {4, P::kPerChar, 55, 2, F::kMain, true, C::kDeliveryDate, "99", "お届け月"},
      {5, P::kPerChar, 60, 2, F::kMain, true, C::kDeliveryDate, "99", "お届け日"},
      {7, P::kPerChar, 12.9f, 0, F::kPostal, false, C::kAlways, "", "お届先欄の郵便番号"},
      {8, P::kWhole, 14, 3, F::kPhone, true, C::kAlways, NINE20, "お届先欄の電話番号"},
      {9, P::kPerChar, 9, 5.5f, F::kMain, true, C::kAlways, J50, "お届先欄の住所1"},
      {10, P::kPerChar, 9, 7.5f, F::kMain, true, C::kAlways, J50, "お届先欄の住所2"},
      {11, P::kPerChar, 9, 9.5f, F::kMain, true, C::kAlways, J50, "お届先欄の住所3"},
      {12, P::kPerChar, 9, 11.5f, F::kMain, true, C::kAlways, N25, "お届先欄の氏名"},
      {14, P::kPerChar, 12.9f, 12.8f, F::kPostal, false, C::kSender, "", "依頼主欄の郵便番号"},
      {15, P::kWhole, 14, 15.3f, F::kPhone, true, C::kSender, NINE20, "依頼主欄の電話番号"},
      {16, P::kPerChar, 9, 17.5f, F::kMain, true, C::kSender, J50, "依頼主欄の住所1"},
      {17, P::kPerChar, 9, 19.5f, F::kMain, true, C::kSender, J50, "依頼主欄の住所2"},
      {18, P::kPerChar, 9, 21.5f, F::kMain, true, C::kSender, N25, "依頼主欄の氏名"},
      {19, P::kPerChar, 37, 16.5f, F::kMain, false, C::kBranchCode, "999", "発店コード1"},
      {20, P::kPerChar, 43, 16.5f, F::kMain, false, C::kBranchCode, "999", "発店コード2"},
      {21, P::kPerChar, 39, 18.5f, F::kMain, false, C::kCustomerCode, "012345678901234567890123", "お客様コード"},
  };
  // PlaceFirstItems skips items 22 to 24 on the same test of the kind; placing them on the collect
  // form would find no row and abort.
  if (kind != kCollectWaybill) {
    const P shop = kind == kFarmWaybill ? P::kWhole : P::kPerChar;
    rows.push_back({22, shop, 59, 15, F::kShop1, false, C::kShops, "012345678901234", "取扱店・CVS名 (1)"});
    rows.push_back({23, shop, 59, 16, F::kShop2, false, C::kShops, "012345678901234", "取扱店・CVS名 (2)"});
    rows.push_back({24, shop, 59, 17, F::kShop3, false, C::kShops, "012345678901234", "取扱店・CVS名 (3)"});
  }
  rows.push_back({26, P::kPerChar, 54, 3.5f, F::kMain, true, C::kAlways, "99", "希望月"});
  rows.push_back({27, P::kPerChar, 59, 3.5f, F::kMain, true, C::kAlways, "99", "希望日"});
  static constexpr const char* kSlots[6] = {"希望時間(午前中)", "希望時間(12～14)", "希望時間(14～16)",
                                            "希望時間(16～18)", "希望時間(18～20)", "希望時間(20～21)"};
  // The six time slots become items 28 to 33, stacked 2.0 rows apart from row 0.2 down to row
  // 10.2. PlaceFirstItems reaches them as 27 + slot, so the order of kSlots has to follow the slot
  // codes.
  for (int k = 0; k < 6; ++k)
    rows.push_back({28 + k, P::kMark, 66, 0.2f + 2.0f * static_cast<float>(k), F::kMain, false, C::kAlways, "",
                    kSlots[k], 70, 1.8f, 0.7f});
  return rows;
}

// Items 35 and 36, 41 to 43, and 48 and 49 must stay consecutive, since LayOutWaybill computes
// each mark's item as a base plus the record's code.
std::vector<LayoutRow> NormalRows() {
  std::vector<LayoutRow> rows = FirstRows(kNormalWaybill);
  const std::vector<LayoutRow> rest = {
      {35, P::kMark, 38, 5.3f, F::kMain, false, C::kAlways, "", "品名(ワレモノ)", 41, 0.8f, 0.5f},
      {36, P::kMark, 42.5f, 5.3f, F::kMain, false, C::kAlways, "", "品名(なまもの)", 45.5f, 0.8f, 0.5f},
      {37, P::kPerChar, 36, 6.5f, F::kMain, true, C::kAlways, GOODS30, "品名1"},
      {38, P::kPerChar, 36, 7.5f, F::kMain, true, C::kAlways, GOODS30, "品名2"},
      {39, P::kPerChar, 36, 8.5f, F::kMain, true, C::kAlways, GOODS30, "品名3"},
      {40, P::kPerChar, 36, 9.5f, F::kMain, true, C::kAlways, GOODS30, "品名4"},
      {41, P::kMark, 35, 10.4f, F::kMain, false, C::kAlways, "", "レジャー区分(ゴルフ)", 38, 0.8f, 0.5f},
      {42, P::kMark, 39, 10.4f, F::kMain, false, C::kAlways, "", "レジャー区分(スキー)", 42, 0.8f, 0.5f},
      {43, P::kMark, 43, 10.4f, F::kMain, false, C::kAlways, "", "レジャー区分(空港)", 46, 0.8f, 0.5f},
      {44, P::kPerChar, 52, 10.5f, F::kMain, true, C::kAlways, "999", "クラブ本数"},
      {45, P::kPerChar, 61, 10.5f, F::kMain, true, C::kAlways, "99", "プレー日(月)"},
      {46, P::kPerChar, 63, 11.2f, F::kMain, true, C::kAlways, "99", "プレー日(日)"},
      {48, P::kMark, 63, 12.7f, F::kMain, false, C::kAlways, "", "クール区分(冷凍)", 66, 0.8f, 0.6f},
      {49, P::kMark, 67, 12.7f, F::kMain, false, C::kAlways, "", "クール区分(冷蔵)", 70, 0.8f, 0.6f},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// The goods texts share their numbers and places with the normal form, but here zero suppression
// is off, so a goods text of "0" prints on this form and not on the normal one. The amount, item
// 51, is not suppressed either, so a total of zero still prints.
std::vector<LayoutRow> CollectRows() {
  std::vector<LayoutRow> rows = FirstRows(kCollectWaybill);
  const std::vector<LayoutRow> rest = {
      {35, P::kMark, 38, 5.3f, F::kMain, false, C::kAlways, "", "品名(ワレモノ)", 41, 0.8f, 0.5f},
      {36, P::kMark, 42.5f, 5.3f, F::kMain, false, C::kAlways, "", "品名(なまもの)", 45.5f, 0.8f, 0.5f},
      {37, P::kPerChar, 36, 6.5f, F::kMain, false, C::kAlways, GOODS30, "品名1"},
      {38, P::kPerChar, 36, 7.5f, F::kMain, false, C::kAlways, GOODS30, "品名2"},
      {39, P::kPerChar, 36, 8.5f, F::kMain, false, C::kAlways, GOODS30, "品名3"},
      {40, P::kPerChar, 36, 9.5f, F::kMain, false, C::kAlways, GOODS30, "品名4"},
      {48, P::kMark, 63, 12.7f, F::kMain, false, C::kAlways, "", "クール区分(冷凍)", 66, 0.8f, 0.6f},
      {49, P::kMark, 67, 12.7f, F::kMain, false, C::kAlways, "", "クール区分(冷蔵)", 70, 0.8f, 0.6f},
      {51, P::kPerChar, 58.5f, 17.6f, F::kMain, false, C::kAlways, "123456789012", "代金引換額"},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Numbers from 35 up mean something else here than on the other two forms: 35 is the farm's postal
// code rather than a mark, and the cool marks are 42 and 43 instead of 48 and 49. LayOutWaybill
// therefore has a separate branch for this kind.
std::vector<LayoutRow> FarmRows() {
  std::vector<LayoutRow> rows = FirstRows(kFarmWaybill);
  // The farm block's check names are built from the edition's farm labels.
  const std::vector<LayoutRow> rest = {
      {35, P::kPerChar, 36, 6, F::kMain, true, C::kAlways, "999-9999", ""},
      {36, P::kPerChar, 36, 7, F::kMain, true, C::kAlways, J50, ""},
      {37, P::kPerChar, 36, 8, F::kMain, true, C::kAlways, "N------------------------------------------------N", ""},
      {38, P::kPerChar, 36, 9, F::kMain, true, C::kAlways, "0------------------------------------------------0", ""},
      {40, P::kPerChar, 46, 10.5f, F::kMain, true, C::kAlways, "H----------------------------H", "品名"},
      {42, P::kMark, 63, 12.7f, F::kMain, false, C::kAlways, "", "クール区分(冷凍)", 66, 0.8f, 0.6f},
      {43, P::kMark, 67, 12.7f, F::kMain, false, C::kAlways, "", "クール区分(冷蔵)", 70, 0.8f, 0.6f},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// The reference stays valid after the return because LayoutRows hands out tables with static
// lifetime.
const LayoutRow& RowOf(int kind, int item) {
  for (const LayoutRow& r : LayoutRows(kind))
    if (r.item == item) return r;
  std::abort();  // the layouts below only name items of their own table
}

// Counts UTF-8 characters, not bytes, so a multibyte character is never cut. A start past the end
// gives an empty string. The test is written as i - from < count because from + count would wrap
// when the count is npos: 3 + npos is 2, and nothing would be copied.
std::string Chars(const std::string& text, std::size_t from, std::size_t count) {
  const std::vector<std::string> chars = SplitUtf8Chars(text);
  std::string out;
  for (std::size_t i = from; i < chars.size() && i - from < count; ++i) out += chars[i];
  return out;
}

// Text that does not parse as a number is not zero, so names and addresses pass through zero
// suppression unchanged.
bool IsZeroNumber(const std::string& t) {
  const auto n = ParseNumeric(t);
  return n && *n == 0;
}

// Places the items of one waybill kind, adding StdLeft and the item's offsets.
class Placer {
 public:
  // Keeps references to the settings and the output list, so both must outlive the Placer.
  Placer(int kind, const PrintSettings& settings, float stdLeft, PlacedItems& out)
      : kind_(kind), settings_(settings), stdLeft_(stdLeft), out_(out) {}

  // A text item at its row of the table; per character the text is right-trimmed,
  // whole it is trimmed at both ends; a blank or zero-suppressed text prints nothing.
  void Text(int item, const std::string& text, float column = -1) {
    const LayoutRow& r = RowOf(kind_, item);
    // Right-trimming keeps leading blanks in per-character text. The padding of SpacedAmount and
    // the blank before the play day depend on this to shift their digits to the right.
    std::string t = FieldText(text, r.how == Placement::kWhole ? kTrimBoth : kTrimRight);
    if (r.zeroSuppress && IsZeroNumber(t)) t.clear();
    if (t.empty()) return;
    PlacedItem p;
    p.item = item;
    p.how = r.how;
    // A negative column means the row's own; Postal passes one explicitly for each cell. The left
    // margin is added in both cases, so callers pass columns without it.
    p.column = (column < 0 ? r.column : column) + stdLeft_;
    p.row = r.row;
    ItemOffsets(settings_, item, p.ox, p.oy);
    p.font = FontOfRole(settings_, r.font);
    p.text = std::move(t);
    out_.push_back(std::move(p));
  }

  // Does no check of its own: the caller decides whether the mark applies. Both the left and the
  // right edge are moved by stdLeft, which keeps the width unchanged, and the lower edge is the
  // row plus the height.
  void Mark(int item) {
    const LayoutRow& r = RowOf(kind_, item);
    PlacedItem p;
    p.item = item;
    p.how = Placement::kMark;
    p.column = r.column + stdLeft_;
    p.row = r.row;
    p.column2 = r.column2 + stdLeft_;
    p.row2 = r.row + r.height;
    p.aspect = r.aspect;
    p.lineWidth = kMarkLineWidth;
    ItemOffsets(settings_, item, p.ox, p.oy);
    out_.push_back(p);
  }

  // Every cell uses the same item number, so all seven share one row, font and offset and differ
  // only in column. SplitPostalCells always returns seven cells, and the empty ones are dropped by
  // Text, leaving their places blank.
  void Postal(int item, const std::string& code) {
    const std::vector<std::string> cells = SplitPostalCells(code);
    for (std::size_t i = 0; i < 7; ++i) Text(item, cells[i], kPostalCellColumns[i]);
  }

 private:
  int kind_;
  const PrintSettings& settings_;
  float stdLeft_;
  PlacedItems& out_;
};

// Leading blanks are kept, and a field holding only trailing blanks comes out empty, which
// SenderOf relies on when it looks for a filled requester.
std::string Field(const auto& rec, TextField f) { return FieldText(rec.Get(f), kTrimRight); }

// Items 1 to 33, the same on every form but for the shop names.
void PlaceFirstItems(Placer& at, int kind, const WaybillToPrint& w) {
  const WaybillHeadRecord& h = w.head;
  if (w.shops.Get(SenderShopsRecord::PrintReceptionDate) != 0) {
    // The date is cut by position as eight digits without separators: "20240307" gives "2024",
    // "03" and "07". An empty date gives three empty texts, which Text drops.
    const std::string d = FieldText(h.Get(WaybillHeadRecord::receptionDate), kTrimBoth);
    at.Text(1, Chars(d, 0, 4));
    at.Text(2, Chars(d, 4, 2));
    at.Text(3, Chars(d, 6, 2));
  }
  if (w.shops.Get(SenderShopsRecord::PrintDeliveryDate) != 0) {
    const std::string d = FieldText(h.Get(WaybillHeadRecord::deliveryDate), kTrimBoth);
    at.Text(4, Chars(d, 4, 2));
    at.Text(5, Chars(d, 6, 2));
  }
  at.Postal(7, h.Get(WaybillHeadRecord::consigneePostal));
  at.Text(8, h.Get(WaybillHeadRecord::consigneePhone));
  for (int i = 0; i < 3; ++i) at.Text(9 + i, h.Get(WaybillHeadRecord::consigneeAddress[static_cast<std::size_t>(i)]));
  at.Text(12, h.Get(WaybillHeadRecord::consigneeName));

  // SenderOf has already chosen between requester and defaults, so only the printed flag is tested
  // here.
  const SenderBlock sb = SenderOf(h, w.sender);
  if (sb.printed) {
    at.Postal(14, sb.postal);
    at.Text(15, sb.phone);
    at.Text(16, sb.address1);
    at.Text(17, sb.address2);
    at.Text(18, sb.name);
  }
  if (w.sender.Get(SenderDefaultsRecord::PrintBranchCode) != 0) {
    const std::string code = FieldText(w.sender.Get(SenderDefaultsRecord::BranchCode), kTrimBoth);
    // A code longer than three characters is split over two items: "12345" prints "123" at item 19
    // and "45" at item 20. A shorter one uses item 19 alone.
    if (SplitUtf8Chars(code).size() > 3) {
      at.Text(19, Chars(code, 0, 3));
      at.Text(20, Chars(code, 3, std::string::npos));
    } else {
      at.Text(19, code);
    }
  }
  if (w.sender.Get(SenderDefaultsRecord::PrintCustomerCode) != 0)
    at.Text(21, w.sender.Get(SenderDefaultsRecord::CustomerCode));
  if (kind != kCollectWaybill && w.shops.Get(SenderShopsRecord::PrintShops) != 0)
    for (int i = 0; i < 3; ++i) at.Text(22 + i, w.shops.Get(SenderShopsRecord::ShopName[static_cast<std::size_t>(i)]));

  std::string desired;
  // The normalized text has the month at offset 5 and the day at offset 8. Going through atoi
  // drops leading zeros, so "03" prints as "3", unlike the reception and delivery dates, which
  // keep theirs. A date that cannot be normalized leaves both items out.
  if (NormalizeDateTimeText(FieldText(h.Get(WaybillHeadRecord::desiredDate), kTrimBoth), desired, kModeDate)) {
    at.Text(26, std::to_string(std::atoi(desired.substr(5, 2).c_str())));
    at.Text(27, std::to_string(std::atoi(desired.substr(8, 2).c_str())));
  }
  const int32_t slot = h.Get(WaybillHeadRecord::desiredTime);
  // Slot 3, for example, marks item 30, the 14 to 16 o'clock box. Codes outside 1 to 6 mark
  // nothing, and the range check also keeps the item number within the table.
  if (slot >= 1 && slot <= 6) at.Mark(27 + slot);
}

}  // namespace

// The tables are built once, on the first call, and shared afterwards. An unknown kind gets the
// empty table, which LayOutWaybill takes as the sign to refuse the waybill.
const std::vector<LayoutRow>& LayoutRows(int kind) {
  static const std::vector<LayoutRow> normal = NormalRows(), collect = CollectRows(), farm = FarmRows(), none;
  switch (kind) {
    case kNormalWaybill: return normal;
    case kCollectWaybill: return collect;
    case kFarmWaybill: return farm;
    default: return none;
  }
}

FontSpec FontOfRole(const PrintSettings& settings, FontRole role) {
  switch (role) {
    case FontRole::kPostal: return FontOf(settings.postalFont);
    case FontRole::kPhone: return FontOf(settings.phoneFont);
    case FontRole::kShop1: return FontOf(settings.shopFonts[0]);
    case FontRole::kShop2: return FontOf(settings.shopFonts[1]);
    case FontRole::kShop3: return FontOf(settings.shopFonts[2]);
    // The main role leaves the switch and shares the final return, which also serves any value not
    // listed.
    case FontRole::kMain: break;
  }
  return FontOf(settings.mainFont);
}

// Always returns seven cells, three for the part before the hyphen and four for the part after it.
// Without a hyphen, four or more characters are split after the third, so "1234567" and "123-4567"
// give the same cells. A short part leaves its own last cells empty and does not pull the other
// forward: "12-4567" leaves the third cell blank. Characters beyond a part's cells are dropped.
std::vector<std::string> SplitPostalCells(const std::string& raw) {
  const std::string code = FieldText(raw, kTrimBoth);
  std::string head, tail;
  const std::size_t hyphen = code.find('-');
  if (hyphen != std::string::npos) {
    head = code.substr(0, hyphen);
    tail = code.substr(hyphen + 1);
  } else if (SplitUtf8Chars(code).size() >= 4) {
    head = Chars(code, 0, 3);
    tail = Chars(code, 3, std::string::npos);
  } else {
    head = code;
  }
  const std::vector<std::string> h = SplitUtf8Chars(head), t = SplitUtf8Chars(tail);
  std::vector<std::string> cells(7);
  for (std::size_t i = 0; i < 3 && i < h.size(); ++i) cells[i] = h[i];
  for (std::size_t i = 0; i < 4 && i < t.size(); ++i) cells[3 + i] = t[i];
  return cells;
}

std::string SpacedAmount(int64_t currency) {
  // Negating after the conversion to unsigned is defined even for the smallest int64_t, whose
  // magnitude does not fit the signed type.
  const uint64_t mag = currency < 0 ? 0 - static_cast<uint64_t>(currency) : static_cast<uint64_t>(currency);
  std::string a = std::to_string(mag / kCurrencyScale);
  if (uint64_t frac = mag % kCurrencyScale) {
    // Adding the scale and dropping the first digit keeps the fraction's leading zeros, which
    // works when the scale is a power of ten. The loop that follows must stop, because the
    // fraction is not zero here and so has a digit other than 0.
    std::string f = std::to_string(frac + kCurrencyScale).substr(1);
    while (f.back() == '0') f.pop_back();
    a += "." + f;
  }
  if (currency < 0) a = "-" + a;
  std::string s;
  for (char c : a) {
    s += ' ';
    s += c;
  }
  // The result is exactly twelve characters, room for six characters of the amount with a blank
  // before each. An amount of 1500 becomes four blanks followed by " 1 5 0 0", so the last digit
  // always falls in the twelfth column.
  s = std::string(12, ' ') + s;
  return s.substr(s.size() - 12);
}

// Only the first two lines are read, each giving its goods name and then its spec. Blank texts are
// skipped and later ones move up: a name without a spec on line one, followed by a name and a spec
// on line two, fills the first three places. The list is then padded to four, so the caller can
// index it without a check.
std::vector<std::string> GoodsTexts(const WaybillLines& lines, int lineCount) {
  std::vector<std::string> texts;
  for (int i = 0; i < 2 && i < lineCount; ++i) {
    for (TextField f : {WaybillLineRecord::goodsName, WaybillLineRecord::spec}) {
      std::string t = FieldText(lines[static_cast<std::size_t>(i)].Get(f), kTrimBoth);
      if (!t.empty()) texts.push_back(std::move(t));
    }
  }
  texts.resize(4);
  return texts;
}

// The block is taken whole from one source and never mixed field by field. In mode 3 a single
// filled requester field, even just the phone, selects the requester, and its blank fields stay
// blank rather than being filled from the defaults. Only the first two requester address lines are
// used.
SenderBlock SenderOf(const WaybillHeadRecord& h, const SenderDefaultsRecord& sender) {
  SenderBlock requester{true,
                        Field(h, WaybillHeadRecord::requesterPostal),
                        Field(h, WaybillHeadRecord::requesterPhone),
                        Field(h, WaybillHeadRecord::requesterAddress[0]),
                        Field(h, WaybillHeadRecord::requesterAddress[1]),
                        Field(h, WaybillHeadRecord::requesterName)};
  SenderBlock defaults{true,
                       Field(sender, SenderDefaultsRecord::PostalCode),
                       Field(sender, SenderDefaultsRecord::Phone),
                       Field(sender, SenderDefaultsRecord::Address1),
                       Field(sender, SenderDefaultsRecord::Address2),
                       Field(sender, SenderDefaultsRecord::Name)};
  switch (sender.Get(SenderDefaultsRecord::RequesterPrintMode)) {
    case 1: return defaults;
    case 2: return requester;
    case 3: {
      const bool any = !requester.postal.empty() || !requester.phone.empty() || !requester.address1.empty() ||
                       !requester.address2.empty() || !requester.name.empty();
      return any ? requester : defaults;
    }
    default: return {};
  }
}

bool LayOutWaybill(const WaybillToPrint& w, const PrintSettings& settings, float stdLeft, PlacedItems& out) {
  // Cleared before the kind is checked, so a refused waybill leaves an empty list and not the
  // items of the previous one.
  out.clear();
  const int kind = w.head.Get(WaybillHeadRecord::waybillKind);
  // Has to come before any placing, because RowOf would abort on a kind without a table.
  if (LayoutRows(kind).empty()) return false;
  const WaybillHeadRecord& h = w.head;
  Placer at(kind, settings, stdLeft, out);
  PlaceFirstItems(at, kind, w);
  const int32_t cool = h.Get(WaybillHeadRecord::coolKind);

  if (kind == kFarmWaybill) {
    at.Text(35, h.Get(WaybillHeadRecord::farmPostal));
    at.Text(36, h.Get(WaybillHeadRecord::farmAddress));
    at.Text(37, h.Get(WaybillHeadRecord::farmName));
    std::string phone = Field(h, WaybillHeadRecord::farmPhone);
    if (w.shops.Get(SenderShopsRecord::PrintPhonePrefix) != 0)
      phone = Field(w.shops, SenderShopsRecord::PhonePrefix) + phone;
    at.Text(38, phone);
    at.Text(40, w.lines[0].Get(WaybillLineRecord::goodsName));
    // Code 1 marks item 42 (frozen) and code 2 item 43 (chilled); other codes mark nothing.
    if (cool == 1 || cool == 2) at.Mark(41 + cool);
    return true;
  }

  const int32_t goodsKind = h.Get(WaybillHeadRecord::goodsKind);
  // Code 1 marks item 35 (fragile) and code 2 item 36 (perishable).
  if (goodsKind == 1 || goodsKind == 2) at.Mark(34 + goodsKind);
  const std::vector<std::string> goods = GoodsTexts(w.lines, w.lineCount);
  for (int i = 0; i < 4; ++i) at.Text(37 + i, goods[static_cast<std::size_t>(i)]);
  if (kind == kNormalWaybill) {
    const int32_t leisure = h.Get(WaybillHeadRecord::leisureKind);
    if (leisure >= 1 && leisure <= 3) at.Mark(40 + leisure);
    // Zero counts as not filled in for the club count and the play date, so those items are left
    // out.
    if (int32_t n = h.Get(WaybillHeadRecord::clubCount)) at.Text(44, std::to_string(n));
    if (int32_t n = h.Get(WaybillHeadRecord::playMonth)) at.Text(45, std::to_string(n));
    // The leading blank takes up the first character place, so the day's digits start one place
    // further right than the row's column.
    if (int32_t n = h.Get(WaybillHeadRecord::playDay)) at.Text(46, " " + std::to_string(n));
  }
  // The same codes as on the farm form, but from base 47, giving items 48 and 49.
  if (cool == 1 || cool == 2) at.Mark(47 + cool);
  if (kind == kCollectWaybill) at.Text(51, SpacedAmount(h.Get(WaybillHeadRecord::total)));
  return true;
}

}  // namespace krt::print
