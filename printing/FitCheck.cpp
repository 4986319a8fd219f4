/*
 * Turns the layout rows of one waybill kind into placed test items and asks ItemFits about them
 * one after another. FitCheckItems filters the rows by the record settings and the caller's check
 * flags, then adds offsets, font, test text and a display name. CheckWaybillFit stops at the first
 * item that fails and puts its name in the message. CheckListEntries supplies the labels for the
 * same item numbers, which depend on the kind.
 */
#include "printing/FitCheck.h"

#include "common/Text.h"
#include "printing/WaybillLayouts.h"

namespace krt::print {
namespace {

// Tells whether the records switch a row on at all. A row that would not be printed is not tested,
// even if its item is checked.
bool Printed(Condition c, const SenderDefaultsRecord& sender, const SenderShopsRecord& shops) {
  switch (c) {
    case Condition::kAlways: return true;
    case Condition::kReceptionDate: return shops.Get(SenderShopsRecord::PrintReceptionDate) != 0;
    case Condition::kDeliveryDate: return shops.Get(SenderShopsRecord::PrintDeliveryDate) != 0;
    case Condition::kSender: return sender.Get(SenderDefaultsRecord::RequesterPrintMode) != 0;
    case Condition::kBranchCode: return sender.Get(SenderDefaultsRecord::PrintBranchCode) != 0;
    case Condition::kCustomerCode: return sender.Get(SenderDefaultsRecord::PrintCustomerCode) != 0;
    case Condition::kShops: return shops.Get(SenderShopsRecord::PrintShops) != 0;
  }
  return false;
}

// Names the farm rows from the caller's labels, since their captions are not fixed. Other item
// numbers give an empty name.
std::string FarmName(int item, const std::string& label, const std::string& nameLabel) {
  switch (item) {
    case 35: return label + "欄の郵便番号";
    case 36: return label + "欄の住所";
    case 37: return label + "欄の" + nameLabel;
    case 38: return label + "欄の電話番号";
    default: return {};
  }
}

// The test text of a row; the requester's phone and address lines are tested shorter
// when the sender defaults are printed.
std::string TestText(const LayoutRow& r, const FitCheckInput& in) {
  const int mode = in.sender.Get(SenderDefaultsRecord::RequesterPrintMode);
  if (mode == 1 && r.item == 15) return "012345678901234";
  if (mode == 1 && (r.item == 16 || r.item == 17)) return "J-----------------------J";
  // The prefix is printed in front of the phone number, so it goes in front of the test text too
  // and pushes the last digits to the right by its own columns.
  if (in.kind == kFarmWaybill && r.item == 38 && in.shops.Get(SenderShopsRecord::PrintPhonePrefix) != 0)
    return FieldText(in.shops.Get(SenderShopsRecord::PhonePrefix), kTrimRight) + r.testText;
  return r.testText;
}

}  // namespace

std::vector<CheckedItem> FitCheckItems(const FitCheckInput& in) {
  std::vector<CheckedItem> out;
  for (const LayoutRow& r : LayoutRows(in.kind)) {
    if (!Printed(r.condition, in.sender, in.shops)) continue;
    // The negative test comes first because the cast would turn -1 into a huge index. An item past
    // the end of `checked` counts as not checked.
    if (r.item < 0 || static_cast<std::size_t>(r.item) >= in.checked.size() ||
        !in.checked[static_cast<std::size_t>(r.item)])
      continue;
    // An empty checkName in the layout marks a row whose name has to be built from the farm
    // labels.
    const std::string name = *r.checkName ? r.checkName : FarmName(r.item, in.farmLabel, in.farmNameLabel);
    PlacedItem p;
    p.item = r.item;
    p.how = r.how;
    // stdLeft shifts columns only, so it is added wherever a column is set: here, for a mark's
    // second corner and for the postal cells. Missing one would test a position other than the
    // shifted one.
    p.column = r.column + in.stdLeft;
    p.row = r.row;
    ItemOffsets(in.settings, r.item, p.ox, p.oy);
    p.font = FontOfRole(in.settings, r.font);
    if (r.how == Placement::kMark) {
      p.column2 = r.column2 + in.stdLeft;
      p.row2 = r.row + r.height;
      p.aspect = r.aspect;
      p.lineWidth = kMarkLineWidth;
      out.push_back({p, name});
    } else if (r.item == 7 || r.item == 14) {
      // A postal code is tested digit cell by digit cell.
      for (float c : kPostalCellColumns) {
        // p is reused for the cells: each pass replaces the column and pushes a copy, so one
        // postal code yields several entries that share a name.
        p.column = c + in.stdLeft;
        p.text = "9";
        out.push_back({p, name});
      }
    } else {
      p.text = TestText(r, in);
      out.push_back({p, name});
    }
  }
  return out;
}

bool CheckWaybillFit(const FitCheckInput& in, std::string& message) {
  message.clear();
  // Without this test a kind with no layout would produce no items, and the loop below would
  // report success.
  if (LayoutRows(in.kind).empty()) {
    message = "確認ができません。";
    return false;
  }
  for (const CheckedItem& c : FitCheckItems(in)) {
    if (!ItemFits(c.placed, in.area, in.xyNoCheck)) {
      message = c.name + "が正常に印刷できません。";
      return false;
    }
  }
  return true;
}

int LastCheckItem(int kind) { return kind == kFarmWaybill ? 43 : 51; }

// The numbers are item numbers, not list positions, and have gaps such as 6 and 13. From 35 on, a
// number's meaning depends on the kind: 35 is the farm postal code on one form and a goods name on
// the others.
std::vector<CheckListEntry> CheckListEntries(int kind, const std::string& farmLabel, const std::string& farmNameLabel) {
  std::vector<CheckListEntry> list = {
      {1, "日付　受付日(年)"},     {2, "日付　受付日(月)"},     {3, "日付　受付日(日)"},
      {4, "日付　お届け予定日(月)"}, {5, "日付　お届け予定日(日)"}, {7, "お届け先　郵便番号"},
      {8, "お届け先　電話番号"},   {9, "お届け先　住所1"},      {10, "お届け先　住所2"},
      {11, "お届け先　住所3"},     {12, "お届け先　氏名"},      {14, "ご依頼主　郵便番号"},
      {15, "ご依頼主　電話番号"},  {16, "ご依頼主　住所1"},     {17, "ご依頼主　住所2"},
      {18, kind == kFarmWaybill ? "ご依頼主　氏名" : "ご依頼主　氏名1"},
      {19, "ご依頼主　発店コード1"}, {20, "ご依頼主　発店コード2"}, {21, "ご依頼主　お客様コード"},
  };
  if (kind != kCollectWaybill) {
    list.push_back({22, "ご依頼主　取扱店・CVS名(1)"});
    list.push_back({23, "ご依頼主　取扱店・CVS名(2)"});
    list.push_back({24, "ご依頼主　取扱店・CVS名(3)"});
  }
  const std::string head = kind == kFarmWaybill ? "希望日欄　" : "お届け日　";
  static constexpr const char* kDates[8] = {"希望月", "希望日", "午前中", "12→14", "14→16", "16→18", "18→20", "20→21"};
  // The eight date entries take numbers 26 to 33, so "午前中" at index 2 is item 28.
  for (int i = 0; i < 8; ++i) list.push_back({26 + i, head + kDates[i]});
  if (kind == kFarmWaybill) {
    list.push_back({35, farmLabel + "　郵便番号"});
    list.push_back({36, farmLabel + "　住所"});
    list.push_back({37, farmLabel + "　" + farmNameLabel});
    list.push_back({38, farmLabel + "　電話"});
    list.push_back({40, "品名欄　品名"});
    list.push_back({42, "クール欄　冷凍"});
    list.push_back({43, "クール欄　冷蔵"});
    // The farm list ends here because the entries below would use 35 to 43 again with other
    // meanings.
    return list;
  }
  list.push_back({35, "品名欄　品名(ワレモノ)"});
  list.push_back({36, "品名欄　品名(なまもの)"});
  for (int i = 0; i < 4; ++i) list.push_back({37 + i, "品名欄　品名" + std::to_string(i + 1)});
  if (kind == kNormalWaybill) {
    list.push_back({41, "品名欄　ゴルフ"});
    list.push_back({42, "品名欄　スキー"});
    list.push_back({43, "品名欄　空港"});
    list.push_back({44, "品名欄　クラブ本数"});
    list.push_back({45, "品名欄　プレー日(月)"});
    list.push_back({46, "品名欄　プレー日(日)"});
  }
  list.push_back({48, "クール欄　冷凍"});
  list.push_back({49, "クール欄　冷蔵"});
  if (kind == kCollectWaybill) list.push_back({51, "金額欄　代金引換額"});
  return list;
}

}  // namespace krt::print
