/*
 * Edits two stored column layouts as a pair of lists: the items put out, in column order, and the
 * rest, in code order. Load copies both records and Fill turns the copy on show into the lists;
 * the move methods then change the lists alone. StoreShown puts the lists back into that copy and
 * has to run before another pattern is shown or anything is written. Write merges the copies into
 * freshly read records under lock, and does nothing until Load has succeeded.
 */
#include "management/ExportPatterns.h"

#include <algorithm>

#include "common/FileSets.h"
#include "management/KanriDefaults.h"

namespace krt {
namespace {

using M = KanriMgmtRecord;
constexpr int kLastCode = 20;
// Fill looks at f(0) to f(20), while StoreShown sets the whole of M::f, so whatever lies past the
// rows becomes 0.
constexpr int kReadPositions = 21;
int32_t RecordOf(int pattern) { return pattern == 0 ? kanri::kExportPattern1 : kanri::kExportPattern2; }

}  // namespace

ExportPatternModel::ExportPatternModel(Session& s, std::string kanriPath) : KanriDialogModel(s, std::move(kanriPath)) {}

// The code is the index into the table. Codes 6 to 9 give an empty name but still get rows, since
// Fill goes by the code; -1 and 21 are outside the table and give an empty name too.
std::string ExportPatternModel::ItemName(int code) {
  static const char* const kNames[kLastCode + 1] = {
      "",       "自社送り状№", "郵便番号", "電話番号", "住所",       "氏名",       "",
      "",       "",           "",        "希望日",   "希望時間",   "品名種類",   "品名",
      "規格",   "配達種類",   "レジャー区分", "クラブ本数", "プレー日", "クール区分", "代金引換額"};
  return (code >= 0 && code <= kLastCode) ? kNames[code] : "";
}

Outcome ExportPatternModel::Load() {
  rows_[0].clear();
  rows_[1].clear();
  seen_ = {false, false};
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  for (int p = 0; p < kPatterns; ++p)
    if (!ReadSlotRecord(s_, slot::kKanri, RecordOf(p), copies_[static_cast<std::size_t>(p)])) return ReadFailed();
  loaded_ = true;
  shown_ = 0;
  Fill();
  return Outcome::Ok();
}

std::vector<std::string> ExportPatternModel::PatternNames() const {
  if (!loaded_) return {};
  return {"パターン1", "パターン2"};
}

// Empty columns and codes above 20 are passed over, so the rows close up: f = 3, 0, 5 shows items
// 3 and 5 in rows 0 and 1, and StoreShown later writes 3, 5, 0. The codes from 1 to 20 that were
// not met go to the other list, already ascending.
void ExportPatternModel::Fill() {
  rows_[0].clear();
  rows_[1].clear();
  selected_[0] = selected_[1] = -1;
  const KanriMgmtRecord& rec = copies_[static_cast<std::size_t>(shown_)];
  bool used[kLastCode + 1] = {};
  for (int p = 0; p < kReadPositions; ++p) {
    int code = rec.Get(M::f[static_cast<std::size_t>(p)]);
    if (code == 0 || code > kLastCode) continue;
    used[code] = true;
    rows_[kOutput].push_back({ItemName(code), code});
  }
  for (int code = 1; code <= kLastCode; ++code)
    if (!used[code]) rows_[kNotOutput].push_back({ItemName(code), code});
  // This mark lets Write store the pattern; the first pattern gets it from Load.
  seen_[static_cast<std::size_t>(shown_)] = true;
}

void ExportPatternModel::StoreShown() {
  KanriMgmtRecord& rec = copies_[static_cast<std::size_t>(shown_)];
  for (std::size_t p = 0; p < M::f.count; ++p)
    rec.Set(M::f[p], p < rows_[kOutput].size() ? static_cast<uint8_t>(rows_[kOutput][p].code) : 0);
}

void ExportPatternModel::ShowPattern(int pattern) {
  if (!loaded_ || pattern < 0 || pattern >= kPatterns || pattern == shown_) return;
  // StoreShown and Fill both work on copies_[shown_], so the edits must be saved before shown_
  // changes and the lists refilled after it.
  StoreShown();
  shown_ = pattern;
  Fill();
}

void ExportPatternModel::Select(List list, int row) {
  selected_[list] = (row >= 0 && row < static_cast<int>(rows_[list].size())) ? row : -1;
}

void ExportPatternModel::SortNotOutput() {
  std::stable_sort(rows_[kNotOutput].begin(), rows_[kNotOutput].end(),
                   [](const Row& a, const Row& b) { return a.code < b.code; });
}

void ExportPatternModel::MoveToNotOutput() {
  int r = selected_[kOutput];
  if (r < 0) return;
  Row row = rows_[kOutput][static_cast<std::size_t>(r)];
  rows_[kOutput].erase(rows_[kOutput].begin() + r);
  rows_[kNotOutput].push_back(row);
  SortNotOutput();
  selected_[kNotOutput] = -1;
  // The sort may have put the row anywhere, so it is looked up by its code; running downwards
  // without a stop leaves the topmost match selected.
  for (std::size_t i = rows_[kNotOutput].size(); i-- > 0;)
    if (rows_[kNotOutput][i].code == row.code) selected_[kNotOutput] = static_cast<int>(i);
  int left = static_cast<int>(rows_[kOutput].size());
  // Selects the row that closed the gap, or the new last one: with three rows and r = 2, two are
  // left and min(2, 1) selects row 1.
  selected_[kOutput] = left == 0 ? -1 : std::min(r, left - 1);
}

void ExportPatternModel::MoveToOutput() {
  int r = selected_[kNotOutput];
  if (r < 0) return;
  // Appended and not sorted, because the row order of this list is the column order.
  rows_[kOutput].push_back(rows_[kNotOutput][static_cast<std::size_t>(r)]);
  selected_[kOutput] = static_cast<int>(rows_[kOutput].size()) - 1;
  rows_[kNotOutput].erase(rows_[kNotOutput].begin() + r);
  int left = static_cast<int>(rows_[kNotOutput].size());
  selected_[kNotOutput] = left == 0 ? -1 : std::min(r, left - 1);
}

void ExportPatternModel::MoveAllToOutput() {
  rows_[kOutput].insert(rows_[kOutput].end(), rows_[kNotOutput].begin(), rows_[kNotOutput].end());
  rows_[kNotOutput].clear();
  selected_[0] = selected_[1] = -1;
}

void ExportPatternModel::MoveAllToNotOutput() {
  for (std::size_t i = rows_[kOutput].size(); i-- > 0;) rows_[kNotOutput].push_back(rows_[kOutput][i]);
  rows_[kOutput].clear();
  SortNotOutput();
  selected_[0] = selected_[1] = -1;
}

void ExportPatternModel::MoveDown() {
  // A reference, so stepping it keeps the selection on the row that was swapped.
  int& sel = selected_[kOutput];
  if (sel < 0 || sel + 1 >= static_cast<int>(rows_[kOutput].size())) return;
  std::swap(rows_[kOutput][static_cast<std::size_t>(sel)], rows_[kOutput][static_cast<std::size_t>(sel + 1)]);
  ++sel;
}

void ExportPatternModel::MoveUp() {
  int& sel = selected_[kOutput];
  if (sel <= 0 || sel >= static_cast<int>(rows_[kOutput].size())) return;
  std::swap(rows_[kOutput][static_cast<std::size_t>(sel)], rows_[kOutput][static_cast<std::size_t>(sel - 1)]);
  --sel;
}

bool ExportPatternModel::Write() {
  if (!loaded_) return false;
  StoreShown();
  RetryRule retry(s_.files);
  bool ok = true;
  for (int p = 0; p < kPatterns; ++p) {
    // A pattern the operator never looked at is not the window's to write.
    if (!seen_[static_cast<std::size_t>(p)]) continue;
    // The record is read again under its lock, so that the f fields come from the edited copy and
    // the rest of the record stays as now stored.
    HeldLocks locks(s_, slot::kKanri);
    KanriMgmtRecord rec;
    if (!locks.Lock(RecordOf(p)) || !ReadSlotRecord(s_, slot::kKanri, RecordOf(p), rec, retry)) {
      ok = false;
      continue;
    }
    const KanriMgmtRecord& edited = copies_[static_cast<std::size_t>(p)];
    for (std::size_t i = 0; i < M::f.count; ++i) rec.Set(M::f[i], edited.Get(M::f[i]));
    // The call stands before "&& ok" so that it runs even when the other pattern has failed; one
    // failure makes the result false without keeping the other pattern from being written.
    ok = WriteSlotRecord(s_, slot::kKanri, RecordOf(p), rec, retry) && ok;
    ok = locks.ReleaseAll() && ok;
  }
  return ok;
}

Outcome ExportPatternModel::Register(Operator& op) {
  if (rows_[kOutput].empty()) return Outcome::Fail(s_.MessageTitle, "出力項目が設定されていません。", MsgIcon::kWarning);
  if (!AskRegister(op)) return Outcome::Fail();
  return Registered(Write());
}

DialogKey ExportPatternModel::ListKeyAction(int vk) const {
  switch (MatchFunctionSlot(s_.FunctionKeyTable, vk, {kFnPrevious, kFnNext})) {
    case kFnPrevious: return DialogKey::kPrevious;
    case kFnNext: return DialogKey::kNext;
    default: return DialogKey::kNone;
  }
}

}  // namespace krt
