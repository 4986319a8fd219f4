/*
 * Builds the list of test items a hand form would print and passes them to the print library's fit
 * test until one fails. HandFitCheckItems picks the items by waybill kind and by the print
 * switches in the sender and shop records, and a Walk collects them, dropping those not ticked.
 * Item numbers, columns and rows repeat those in HandLayouts.cpp, so a position changed in one
 * place has to be changed in the other, or the check measures a spot where nothing is printed.
 */
#include "handprint/HandFitCheck.h"

#include "common/Text.h"
#include "printing/WaybillLayouts.h"

namespace krt::hand {
namespace {

using print::CheckedItem;
using print::FitCheckInput;
using print::FontRole;
using print::PlacedItem;
using print::Placement;

// The number in a name is the length of the test text in characters; kShop15, for example, is 15
// digits long.
constexpr const char* kJ50 = "J------------------------------------------------J";
constexpr const char* kN25 = "N-----------------------N";
constexpr const char* kNines20 = "99999999999999999999";
constexpr const char* kShop15 = "012345678901234";
constexpr const char* kGoods30 = "0----------------------------0";

// Collects the items in call order, which decides the field named when several do not fit. It
// keeps a reference to the input, which must outlive it.
class Walk {
 public:
  explicit Walk(const FitCheckInput& in) : in_(in) {}

  // An item number outside the checked list counts as not ticked, so a short list is never read
  // past its end.
  bool Ticked(int item) const {
    return item >= 0 && static_cast<std::size_t>(item) < in_.checked.size() &&
           in_.checked[static_cast<std::size_t>(item)];
  }
  // The trimmed form is measured as one whole text, the other character by character, matching
  // PlaceFieldTrimmed and PlaceField in the layout.
  void Text(int item, const std::string& name, const std::string& text, float column, float row, FontRole font,
            bool trimmed = false) {
    if (!Ticked(item)) return;
    const std::string t = FieldText(text, trimmed ? kTrimBoth : kTrimRight);
    // A test text of blanks only is not measured: it fits wherever it stands.
    if (TrimSpaces(t).empty()) return;
    PlacedItem p = Base(item, font);
    p.how = trimmed ? Placement::kWhole : Placement::kPerChar;
    p.column = column + in_.stdLeft;
    p.row = row;
    p.text = t;
    out_.push_back({p, name});
  }
  // One tick covers the whole postal code. Its boxes are measured one at a time with a 9 and share
  // one name, so whichever box fails, the same field is reported.
  void Postal(int item, const std::string& name, float row) {
    if (!Ticked(item)) return;
    for (float c : print::kPostalCellColumns) {
      PlacedItem p = Base(item, FontRole::kPostal);
      p.column = c + in_.stdLeft;
      p.row = row;
      p.text = "9";
      out_.push_back({p, name});
    }
  }
  // The box runs from left to right in columns and is 0.8 rows high, as in HandPlacer::Mark: a top
  // of 5.3 ends at 6.1.
  void Mark(int item, const std::string& name, float left, float right, float top, float aspect) {
    if (!Ticked(item)) return;
    PlacedItem p = Base(item, FontRole::kMain);
    p.how = Placement::kMark;
    p.column = left + in_.stdLeft;
    p.column2 = right + in_.stdLeft;
    p.row = top;
    p.row2 = top + 0.8f;
    p.aspect = aspect;
    p.lineWidth = print::kMarkLineWidth;
    out_.push_back({p, name});
  }
  std::vector<CheckedItem> Take() { return std::move(out_); }

 private:
  // The offsets come from print::ItemOffsets, whereas the layout places its texts with offsets
  // rounded to whole millimetres.
  PlacedItem Base(int item, FontRole font) const {
    PlacedItem p;
    p.item = item;
    print::ItemOffsets(in_.settings, item, p.ox, p.oy);
    p.font = print::FontOfRole(in_.settings, font);
    return p;
  }
  const FitCheckInput& in_;
  std::vector<CheckedItem> out_;
};

// Mirrors PlaceCommon in the layout. The branch and customer codes are measured under the same
// sender switches that let them be printed.
void CommonItems(Walk& w, const FitCheckInput& in) {
  w.Postal(7, "お届先欄の郵便番号", 0);
  w.Text(8, "お届先欄の電話番号", kNines20, 14, 3, FontRole::kPhone, true);
  w.Text(9, "お届先欄の住所1", kJ50, 9, 5.5f, FontRole::kMain);
  w.Text(10, "お届先欄の住所2", kJ50, 9, 7.5f, FontRole::kMain);
  w.Text(11, "お届先欄の住所3", kJ50, 9, 9.5f, FontRole::kMain);
  w.Text(12, "お届先欄の氏名", kN25, 9, 11.5f, FontRole::kMain);
  w.Postal(14, "依頼主欄の郵便番号", 12.8f);
  w.Text(15, "依頼主欄の電話番号", kNines20, 14, 15.3f, FontRole::kPhone, true);
  w.Text(16, "依頼主欄の住所1", kJ50, 9, 17.5f, FontRole::kMain);
  w.Text(17, "依頼主欄の住所2", kJ50, 9, 19.5f, FontRole::kMain);
  w.Text(18, "依頼主欄の氏名", kN25, 9, 21.5f, FontRole::kMain);
  if (in.sender.Get(SenderDefaultsRecord::PrintBranchCode) != 0) {
    w.Text(19, "発店コード1", "999", 37, 16.5f, FontRole::kMain);
    w.Text(20, "発店コード2", "999", 43, 16.5f, FontRole::kMain);
  }
  if (in.sender.Get(SenderDefaultsRecord::PrintCustomerCode) != 0)
    w.Text(21, "お客様コード", "012345678901234567890123", 39, 18.5f, FontRole::kMain);
}

// Both marks are measured although a waybill prints at most one of them, because either may be
// chosen later. The four goods rows are items 37 to 40 at rows 6.5 to 9.5.
void GoodsItems(Walk& w) {
  w.Mark(35, "品名(ワレモノ)", 38, 41, 5.3f, 0.5f);
  w.Mark(36, "品名(なまもの)", 42.5f, 45.5f, 5.3f, 0.5f);
  for (int i = 0; i < 4; ++i)
    w.Text(37 + i, "品名" + std::to_string(i + 1), kGoods30, 36, 6.5f + static_cast<float>(i), FontRole::kMain);
}

bool ShopsPrinted(const FitCheckInput& in) { return in.shops.Get(SenderShopsRecord::PrintShops) != 0; }

}  // namespace

std::vector<CheckedItem> HandFitCheckItems(const FitCheckInput& in) {
  Walk w(in);
  // For an unknown kind the list is empty, which by itself looks the same as a form with nothing
  // ticked.
  if (in.kind < print::kNormalWaybill || in.kind > print::kFarmWaybill) return {};
  CommonItems(w, in);
  if (in.kind == print::kNormalWaybill) {
    if (ShopsPrinted(in)) {
      w.Text(22, "取扱店・CVS名 (1)", in.shops.Get(SenderShopsRecord::ShopName[0]), 59, 15, FontRole::kShop1);
      w.Text(23, "取扱店・CVS名 (2)", kShop15, 59, 16, FontRole::kShop2);
      w.Text(24, "取扱店・CVS名 (3)", in.shops.Get(SenderShopsRecord::ShopName[2]), 59, 17, FontRole::kShop3);
    }
    GoodsItems(w);
    w.Mark(41, "レジャー区分(ゴルフ)", 35, 38, 10.4f, 0.5f);
    w.Mark(42, "レジャー区分(スキー)", 39, 42, 10.4f, 0.5f);
    w.Mark(43, "レジャー区分(空港)", 43, 46, 10.4f, 0.5f);
    w.Mark(48, "クール区分(冷凍)", 63, 66, 12.7f, 0.6f);
    w.Mark(49, "クール区分(冷蔵)", 67, 70, 12.7f, 0.6f);
  } else if (in.kind == print::kCollectWaybill) {
    GoodsItems(w);
    w.Mark(48, "クール区分(冷凍)", 63, 66, 12.7f, 0.6f);
    w.Mark(49, "クール区分(冷蔵)", 67, 70, 12.7f, 0.6f);
  } else {
    // The farm form gives item numbers another meaning: 35 to 38 are the farm's fields, and 42 and
    // 43 are the cool marks, which are 48 and 49 on the other forms. A tick must be read together
    // with the kind.
    if (ShopsPrinted(in)) {
      w.Text(22, "取扱店・CVS名 (1)", kShop15, 59, 15, FontRole::kShop1, true);
      w.Text(23, "取扱店・CVS名 (2)", kShop15, 59, 16, FontRole::kShop2, true);
      w.Text(24, "取扱店・CVS名 (3)", kShop15, 59, 17, FontRole::kShop3, true);
    }
    const std::string& label = in.farmLabel;
    std::string phone = "0------------------------------------------------0";
    // The layout puts the prefix in front of the farm's phone number, so the test text grows by
    // the same prefix.
    if (in.shops.Get(SenderShopsRecord::PrintPhonePrefix) != 0)
      phone = FieldText(in.shops.Get(SenderShopsRecord::PhonePrefix), kTrimRight) + phone;
    w.Text(35, label + "欄の郵便番号", "999-9999", 36, 6, FontRole::kMain);
    w.Text(36, label + "欄の住所", kJ50, 36, 7, FontRole::kMain);
    w.Text(37, label + "欄の" + in.farmNameLabel, "N------------------------------------------------N", 36, 8,
           FontRole::kMain);
    w.Text(38, label + "欄の電話番号", phone, 36, 9, FontRole::kMain);
    w.Text(40, "品名", "H----------------------------H", 46, 10.5f, FontRole::kMain);
    w.Mark(42, "クール区分(冷凍)", 63, 66, 12.7f, 0.6f);
    w.Mark(43, "クール区分(冷蔵)", 67, 70, 12.7f, 0.6f);
  }
  return w.Take();
}

bool CheckHandWaybillFit(const print::FitCheckInput& in, std::string& message) {
  message.clear();
  // Tested here as well, because the empty list for an unknown kind would otherwise pass as a form
  // that fits.
  if (in.kind < print::kNormalWaybill || in.kind > print::kFarmWaybill) {
    message = "確認ができません。";
    return false;
  }
  // Stops at the first item that does not fit, so the message names one field even if several
  // fail. With nothing ticked the loop is empty and the check passes.
  for (const CheckedItem& c : HandFitCheckItems(in)) {
    if (!print::ItemFits(c.placed, in.area, in.xyNoCheck)) {
      message = c.name + "が正常に印刷できません。";
      return false;
    }
  }
  return true;
}

}  // namespace krt::hand
