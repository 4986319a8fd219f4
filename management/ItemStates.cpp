/*
 * Splits the waybill items over two lists by the byte each holds in record 1, lets rows move
 * between them, and turns list and mandatory flag back into bytes on registration. A row carries
 * its byte number throughout, and that number is its identity, its sort key and its position in
 * the record. Selections are plain list indexes, so a move that shifts rows also sets them anew.
 * Registration writes only after a load that succeeded.
 */
#include "management/ItemStates.h"

#include <algorithm>

#include "common/FileSets.h"
#include "management/KanriDefaults.h"

namespace krt {

ItemStatesModel::ItemStatesModel(Session& s, std::string kanriPath) : KanriDialogModel(s, std::move(kanriPath)) {}

std::vector<ItemStatesModel::Row> ItemStatesModel::ItemTable(int edition, const std::string& farm,
                                                             const std::string& farmName) {
  // The number is the item's byte in record 1. These fourteen rows are common to the editions; the
  // bytes after them are not, so 20 is 商品名 in edition 0 and the farm address otherwise.
  std::vector<Row> t = {{"受付日", 0},          {"お届け予定日", 1},     {"顧客名", 3},
                        {"顧客 フリガナ", 4},   {"顧客 郵便番号", 5},    {"顧客 電話番号", 6},
                        {"顧客 E-Mail", 8},     {"顧客 住所", 9},        {"依頼主名", 12},
                        {"依頼主 フリガナ", 13}, {"依頼主 郵便番号", 14}, {"依頼主 電話番号", 15},
                        {"依頼主 E-Mail", 17},  {"依頼主 住所", 18}};
  if (edition == 0) {
    for (Row r : std::initializer_list<Row>{{"商品名", 20},
                                            {"規格", 21},
                                            {"配達種類", 33},
                                            {"希望日", 34},
                                            {"希望時間", 35},
                                            {"品名種類", 36},
                                            {"レジャー種類", 37},
                                            {"クラブ本数", 38},
                                            {"レジャー日", 39},
                                            {"クール種類", 40},
                                            {"合計", 46}})
      t.push_back(r);
  } else {
    t.push_back({farmName, 21});
    t.push_back({farm + " 郵便番号", 19});
    t.push_back({farm + " 住所", 20});
    t.push_back({farm + " 電話番号", 22});
    for (Row r : std::initializer_list<Row>{{"希望日", 23}, {"希望時間", 24}, {"品名", 25}, {"クール", 26}})
      t.push_back(r);
  }
  return t;
}

Outcome ItemStatesModel::Load() {
  rows_[0].clear();
  rows_[1].clear();
  selected_[0] = selected_[1] = -1;
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  KanriByteRecord rec;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kItemStates, rec)) return ReadFailed();
  for (Row r : ItemTable(s_.Edition, s_.FarmLabel, s_.FarmNameLabel)) {
    uint8_t v = rec.Get(KanriByteRecord::v[static_cast<std::size_t>(r.byte)]);
    if (v == 2) {
      rows_[kNotEnterable].push_back(r);
    } else {
      // A stray value such as 7 also lands here as not mandatory, and the next Write stores it as
      // 0.
      r.mandatory = v == 1;
      rows_[kEnterable].push_back(r);
    }
  }
  loaded_ = true;
  return Outcome::Ok();
}

void ItemStatesModel::Select(List list, int row) {
  // A row outside the list becomes -1, so the moves can use a selection of 0 or more as an index
  // without a further check.
  selected_[list] = (row >= 0 && row < static_cast<int>(rows_[list].size())) ? row : -1;
}

void ItemStatesModel::SetMandatory(int row, bool mandatory) {
  if (row >= 0 && row < static_cast<int>(rows_[kEnterable].size()))
    rows_[kEnterable][static_cast<std::size_t>(row)].mandatory = mandatory;
}

// Byte order can differ from the order Load gives: outside edition 0, ItemTable lists 21 before 19
// and 20. Row indexes taken before the call are stale after it.
void ItemStatesModel::Sort(List list) {
  std::stable_sort(rows_[list].begin(), rows_[list].end(), [](const Row& a, const Row& b) { return a.byte < b.byte; });
}

int ItemStatesModel::RowOfByte(List list, int byte) const {
  for (std::size_t i = 0; i < rows_[list].size(); ++i)
    if (rows_[list][i].byte == byte) return static_cast<int>(i);
  return -1;
}

Outcome ItemStatesModel::MoveToNotEnterable() {
  int r = selected_[kEnterable];
  if (r < 0) return Outcome::Ok();
  // Copied before the erase, which would leave a reference on another row or past the end.
  Row row = rows_[kEnterable][static_cast<std::size_t>(r)];
  if (row.mandatory) return Outcome::Fail(s_.MessageTitle, "必須入力に指定されています。", MsgIcon::kWarning);
  row.mandatory = false;
  rows_[kEnterable].erase(rows_[kEnterable].begin() + r);
  rows_[kNotEnterable].push_back(row);
  Sort(kNotEnterable);
  selected_[kNotEnterable] = RowOfByte(kNotEnterable, row.byte);
  selected_[kEnterable] = -1;
  focus_ = kEnterable;
  return Outcome::Ok();
}

void ItemStatesModel::MoveToEnterable() {
  int r = selected_[kNotEnterable];
  if (r < 0) return;
  Row row = rows_[kNotEnterable][static_cast<std::size_t>(r)];
  row.mandatory = false;
  rows_[kNotEnterable].erase(rows_[kNotEnterable].begin() + r);
  rows_[kEnterable].push_back(row);
  Sort(kEnterable);
  selected_[kEnterable] = RowOfByte(kEnterable, row.byte);
  // The row after the removed one moves up to index r and gets selected. Removing index 2 of three
  // rows leaves two, so the selection falls back to min(2, 1) = 1.
  int left = static_cast<int>(rows_[kNotEnterable].size());
  selected_[kNotEnterable] = left == 0 ? -1 : std::min(r, left - 1);
  focus_ = kNotEnterable;
}

void ItemStatesModel::MoveAllToEnterable() {
  for (Row row : rows_[kNotEnterable]) {
    row.mandatory = false;
    rows_[kEnterable].push_back(row);
  }
  rows_[kNotEnterable].clear();
  Sort(kEnterable);
  selected_[kEnterable] = selected_[kNotEnterable] = -1;
}

void ItemStatesModel::MoveAllToNotEnterable() {
  // Mandatory rows are collected in their existing order, so only the receiving list needs
  // sorting.
  std::vector<Row> stay;
  for (const Row& row : rows_[kEnterable]) {
    if (row.mandatory) stay.push_back(row);
    else rows_[kNotEnterable].push_back(row);
  }
  rows_[kEnterable] = std::move(stay);
  Sort(kNotEnterable);
  selected_[kEnterable] = selected_[kNotEnterable] = -1;
}

bool ItemStatesModel::Write() {
  if (!loaded_) return false;
  RetryRule retry(s_.files);
  HeldLocks locks(s_, slot::kKanri);
  if (!locks.Lock(kanri::kItemStates)) return false;
  KanriByteRecord rec;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kItemStates, rec, retry)) return false;
  // Bytes without a row in the edition's table, such as 2, keep what was just read under the lock.
  for (const Row& r : rows_[kEnterable])
    rec.Set(KanriByteRecord::v[static_cast<std::size_t>(r.byte)], r.mandatory ? 1 : 0);
  for (const Row& r : rows_[kNotEnterable]) rec.Set(KanriByteRecord::v[static_cast<std::size_t>(r.byte)], 2);
  if (!WriteSlotRecord(s_, slot::kKanri, kanri::kItemStates, rec, retry)) return false;
  // Released here rather than left to the destructor, so that a failed unlock makes the result
  // false, although the record is already written by then.
  return locks.ReleaseAll();
}

Outcome ItemStatesModel::Register(Operator& op) {
  if (!AskRegister(op)) return Outcome::Fail();
  return Registered(Write());
}

}  // namespace krt
