/*
 * Hands out 17 keys among the function slots. Load makes a row for each listed slot, and
 * RefreshFree derives the unused keys from the rows, so it has to run after a row's key changes.
 * Assign exchanges keys in memory, Write stores the rows in the record, and Register then copies
 * the stored table into the session.
 */
#include "management/FunctionKeys.h"

#include "common/FileSets.h"
#include "common/KanriFiles.h"

namespace krt {

FunctionKeyModel::FunctionKeyModel(Session& s, std::string kanriPath) : KanriDialogModel(s, std::move(kanriPath)) {}

std::string FunctionKeyModel::KeyName(int n) {
  // Key numbers count from 0: 0 is F1 and 15 is F16.
  if (n >= 0 && n <= 15) return "<F" + std::to_string(n + 1) + ">";
  if (n == kKeyNumberEsc) return "<ESC>";
  return {};
}

std::string FunctionKeyModel::SlotName(int slot) {
  static const char* const kNames[10] = {"[削除]",         "[一覧]",         "[印刷]", "[新規]",
                                         "[登録] & [初期化]", "[参照] & [検索]", "[▲](前データ)", "[▼](次データ)",
                                         "[行挿入]",       "[閉じる] & [戻る]"};
  return (slot >= 0 && slot < 10) ? kNames[slot] : "";
}

Outcome FunctionKeyModel::Load() {
  rows_.clear();
  free_.clear();
  selectedRow_ = selectedFree_ = -1;
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  if (!ReadFunctionKeys(s_, keys_)) return ReadFailed();
  for (int slot = 0; slot < 10; ++slot) {
    // The skipped slot has no row, so its key counts as free and Write leaves its stored fields
    // alone.
    if (slot == kFnInsertLine && s_.Edition != 0) continue;
    rows_.push_back({slot, keys_.Get(FunctionKeyRecord::KeyNumber(static_cast<std::size_t>(slot)))});
  }
  selectedRow_ = 0;
  RefreshFree();
  loaded_ = true;
  return Outcome::Ok();
}

std::string FunctionKeyModel::RowText(int row) const {
  const Row& r = rows_.at(static_cast<std::size_t>(row));
  return SlotName(r.slot) + "\t" + KeyName(r.key);
}

// A key outside 0 to 16 marks nothing and stays with its row. With ten rows at most, seven or more
// of the 17 keys remain, and the first of them becomes selected.
void FunctionKeyModel::RefreshFree() {
  bool used[kKeyCount] = {};
  for (const Row& r : rows_)
    if (r.key >= 0 && r.key < kKeyCount) used[r.key] = true;
  free_.clear();
  for (int n = 0; n < kKeyCount; ++n)
    if (!used[n]) free_.push_back(n);
  selectedFree_ = free_.empty() ? -1 : 0;
}

void FunctionKeyModel::SelectRow(int row) { selectedRow_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1; }
void FunctionKeyModel::SelectFree(int i) { selectedFree_ = (i >= 0 && i < static_cast<int>(free_.size())) ? i : -1; }

void FunctionKeyModel::Assign() {
  if (selectedRow_ < 0 || selectedFree_ < 0) return;
  // When a row with key 1 takes free key 5, the rebuild drops 5 from the free list and adds 1,
  // unless another row also holds 1.
  rows_[static_cast<std::size_t>(selectedRow_)].key = free_[static_cast<std::size_t>(selectedFree_)];
  RefreshFree();
}

bool FunctionKeyModel::Write() {
  if (!loaded_) return false;
  RetryRule retry(s_.files);
  HeldLocks locks(s_, slot::kKanri);
  if (!locks.Lock(kanri::kFunctionKeys)) return false;
  FunctionKeyRecord rec;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kFunctionKeys, rec, retry)) return false;
  for (const Row& r : rows_) {
    auto slot = static_cast<std::size_t>(r.slot);
    rec.Set(FunctionKeyRecord::KeyNumber(slot), static_cast<int16_t>(r.key));
    // A key number this window never offers keeps the code stored with it.
    if (r.key >= 0 && r.key < kKeyCount)
      rec.Set(FunctionKeyRecord::KeyCode(slot), static_cast<int16_t>(VirtualKeyOfKeyNumber(r.key)));
  }
  if (!WriteSlotRecord(s_, slot::kKanri, kanri::kFunctionKeys, rec, retry)) return false;
  if (!locks.ReleaseAll()) return false;
  // Set after the release has succeeded, so a failed Write leaves keys_ as it was.
  keys_ = rec;
  return true;
}

Outcome FunctionKeyModel::Register(Operator& op) {
  if (!AskRegister(op)) return Outcome::Fail();
  bool ok = Write();
  // Key handling elsewhere matches against this session table, so it changes only once the record
  // is stored.
  if (ok) s_.FunctionKeyTable = keys_;
  return Registered(ok);
}

}  // namespace krt
