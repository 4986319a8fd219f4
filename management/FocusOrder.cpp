/*
 * Turns two stored byte tables, stop flags and positions, into an ordered list of rows for each of
 * five groups, and back. Load arranges the items by stored position, within the limits and names
 * GroupTable gives for the edition. Select, SetStops and the moves then work on the rows in
 * memory, where a row's place in its list is its position. Write derives both bytes from the rows
 * and leaves the bytes of items without a row as stored; it needs a successful Load first.
 */
#include "management/FocusOrder.h"

#include <optional>

#include "common/FileSets.h"
#include "management/KanriDefaults.h"

namespace krt {
namespace {

std::vector<int> Items(std::initializer_list<int> items) { return items; }
// The last number is included: ItemsUpTo(13) gives the fourteen items 0 to 13.
std::vector<int> ItemsUpTo(int last) {
  std::vector<int> v;
  for (int i = 0; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace

FocusOrderModel::FocusOrderModel(Session& s, std::string kanriPath) : KanriDialogModel(s, std::move(kanriPath)) {}

// The three parts differ on purpose of use: the items whose bytes Load reads, the number of
// positions it accepts, and the items that have a name and so can get a row. In the standard
// edition group 3 reads 14 items but names three; the others still compete for positions. Item 5
// is absent from groups 1 and 2, so its bytes play no part there. Groups 3 and 4 give the same
// item numbers other meanings in the farm edition.
FocusOrderModel::Group FocusOrderModel::GroupTable(int g) const {
  const bool farm = s_.Edition != 0;
  switch (g) {
    case 0: return {Items({0, 1}), 2, {{0, "受付日"}, {1, "お届け予定日"}}};
    case 1:
      return {Items({0, 1, 2, 3, 4, 6, 7}), 9,
              {{0, "顧客"}, {1, "顧客名"}, {2, "フリガナ"}, {3, "郵便番号"}, {4, "電話番号"}, {6, "E-Mail"}, {7, "住所"}}};
    case 2:
      return {Items({0, 1, 2, 3, 4, 6, 7}), 8,
              {{0, "依頼主"}, {1, "依頼主名"}, {2, "フリガナ"}, {3, "郵便番号"}, {4, "電話番号"}, {6, "E-Mail"}, {7, "住所"}}};
    case 3:
      if (farm)
        return {ItemsUpTo(4), 5,
                {{0, s_.FarmLabel}, {1, "郵便番号"}, {2, "住所"}, {3, s_.FarmNameLabel}, {4, "電話番号"}}};
      return {ItemsUpTo(13), 14, {{0, "商品"}, {1, "品名"}, {2, "規格"}}};
    default:
      if (farm)
        return {ItemsUpTo(4), 5, {{0, "希望日"}, {1, "希望時間"}, {2, "商品№"}, {3, "品名"}, {4, "クール"}}};
      return {ItemsUpTo(13), 14,
              {{0, "配達種類"}, {1, "希望日"}, {2, "希望時間"}, {3, "品名種類"}, {4, "レジャー種類"},
               {5, "クラブ本数"}, {6, "レジャー日"}, {7, "クール種類"}, {13, "合計"}}};
  }
}

Outcome FocusOrderModel::Load() {
  for (auto& r : rows_) r.clear();
  selected_.fill(-1);
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  KanriByteRecord flags, order;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kFocusFlags, flags) ||
      !ReadSlotRecord(s_, slot::kKanri, kanri::kFocusOrder, order))
    return ReadFailed();
  for (int g = 0; g < kGroups; ++g) {
    Group table = GroupTable(g);
    auto nameOf = [&](int item) -> std::optional<std::string> {
      for (const auto& [i, name] : table.listed)
        if (i == item) return name;
      return std::nullopt;
    };
    // One place per accepted position, empty until an item claims it. Unclaimed places leave no
    // gap in the list: with places 0 and 3 filled the rows are 0 and 1, and Write then stores 0
    // and 1.
    std::vector<std::optional<Row>> placed(static_cast<std::size_t>(table.positions));
    std::vector<Row> outside;
    for (int item : table.items) {
      auto at = static_cast<std::size_t>(g * 25 + item);
      int p = order.Get(KanriByteRecord::v[at]);
      // The flag is inverted: 0 means the focus stops here, and Write stores it the same way
      // round.
      bool stops = flags.Get(KanriByteRecord::v[at]) == 0;
      auto name = nameOf(item);
      if (p < table.positions) {
        // A later item at the same position takes it, listed or not.
        placed[static_cast<std::size_t>(p)] = name ? std::optional<Row>(Row{*name, item, stops}) : std::nullopt;
      } else if (name) {
        // Position 9 in group 1, for example, is past the range 0 to 8. The item still gets a row
        // at the end, in table order, and Write then gives it a position within the range.
        outside.push_back({*name, item, stops});
      }
    }
    auto& rows = rows_[static_cast<std::size_t>(g)];
    for (const auto& r : placed)
      if (r) rows.push_back(*r);
    rows.insert(rows.end(), outside.begin(), outside.end());
  }
  loaded_ = true;
  return Outcome::Ok();
}

void FocusOrderModel::Select(int g, int row) {
  // at() throws for a group outside 0 to 4, which also guards the unchecked selected_ index below.
  // A row outside the list clears the selection.
  auto& rows = rows_.at(static_cast<std::size_t>(g));
  selected_[static_cast<std::size_t>(g)] = (row >= 0 && row < static_cast<int>(rows.size())) ? row : -1;
}

void FocusOrderModel::SetStops(int g, int row, bool stops) {
  auto& rows = rows_.at(static_cast<std::size_t>(g));
  // A row outside the list is ignored.
  if (row >= 0 && row < static_cast<int>(rows.size())) rows[static_cast<std::size_t>(row)].stops = stops;
}

void FocusOrderModel::MoveDown(int g) {
  auto& rows = rows_.at(static_cast<std::size_t>(g));
  int& sel = selected_[static_cast<std::size_t>(g)];
  if (sel < 0 || sel + 1 >= static_cast<int>(rows.size())) return;
  // Whole rows are swapped, so the stop setting travels with its item.
  std::swap(rows[static_cast<std::size_t>(sel)], rows[static_cast<std::size_t>(sel + 1)]);
  ++sel;
}

void FocusOrderModel::MoveUp(int g) {
  auto& rows = rows_.at(static_cast<std::size_t>(g));
  int& sel = selected_[static_cast<std::size_t>(g)];
  if (sel <= 0 || sel >= static_cast<int>(rows.size())) return;
  std::swap(rows[static_cast<std::size_t>(sel)], rows[static_cast<std::size_t>(sel - 1)]);
  --sel;
}

// The letter after & is the access key of the caption; group 3 keeps M in both editions.
std::string FocusOrderModel::ListLabel(int g) const {
  switch (g) {
    case 0: return "日付(&H):";
    case 1: return "顧客(&I):";
    case 2: return "依頼主(&P):";
    case 3: return s_.Edition != 0 ? s_.FarmLabel + "(&M)" : "明細(&M)";
    default: return "詳細(&J)";
  }
}

std::string FocusOrderModel::ListToolTip(int g) const {
  switch (g) {
    case 0: return "日付の移動順を指定してください。";
    case 1: return "顧客の移動順を指定してください。";
    case 2: return "依頼主の移動順を指定してください。";
    case 3: return (s_.Edition != 0 ? s_.FarmLabel : std::string("明細")) + "の移動順を指定してください。";
    default: return "詳細の移動順を指定してください。";
  }
}

std::string FocusOrderModel::Guide() {
  return "順方向での移動順を指定します。\r\nチェックが付いている項目が移動対象になります。\r\n"
         "移動順の設定は上から下の順に移動します。";
}

bool FocusOrderModel::Write() {
  if (!loaded_) return false;
  RetryRule retry(s_.files);
  HeldLocks locks(s_, slot::kKanri);
  // Both records are locked before either is read, so flags and positions are read and rewritten
  // as a pair. A failed lock or read leaves both as stored.
  if (!locks.Lock(kanri::kFocusFlags) || !locks.Lock(kanri::kFocusOrder)) return false;
  KanriByteRecord flags, order;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kFocusFlags, flags, retry) ||
      !ReadSlotRecord(s_, slot::kKanri, kanri::kFocusOrder, order, retry))
    return false;
  for (int g = 0; g < kGroups; ++g) {
    const auto& rows = rows_[static_cast<std::size_t>(g)];
    // The row number becomes the position: item 4 in row 3 of group 2 sets byte 2 x 25 + 4 = 54 to
    // 3. No list has more than nine rows, so the number fits the byte.
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto at = static_cast<std::size_t>(g * 25 + rows[r].item);
      flags.Set(KanriByteRecord::v[at], rows[r].stops ? 0 : 1);
      order.Set(KanriByteRecord::v[at], static_cast<uint8_t>(r));
    }
  }
  if (!WriteSlotRecord(s_, slot::kKanri, kanri::kFocusFlags, flags, retry) ||
      !WriteSlotRecord(s_, slot::kKanri, kanri::kFocusOrder, order, retry))
    return false;
  return locks.ReleaseAll();
}

Outcome FocusOrderModel::Register(Operator& op) {
  if (!AskRegister(op)) return Outcome::Fail();
  return Registered(Write());
}

// Of the seven slots passed for matching, two have an effect here; the other five end in kNone.
DialogKey FocusOrderModel::ListKeyAction(int vk) const {
  switch (MatchFunctionSlot(s_.FunctionKeyTable, vk, {kFnDelete, kFnList, kFnPrint, kFnRegister, kFnSearch,
                                                      kFnPrevious, kFnNext})) {
    case kFnPrevious: return DialogKey::kPrevious;
    case kFnNext: return DialogKey::kNext;
    default: return DialogKey::kNone;
  }
}

}  // namespace krt
