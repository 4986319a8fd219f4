/*
 * Keeps the two column lists of an export program in memory while the operator edits them, and
 * writes both back on request. The two record buffers hold the patterns as item codes; the two row
 * lists are a view of the pattern shown. Fill builds that view from a buffer and StoreShown writes
 * it back, so StoreShown has to run before the shown pattern changes or is registered. Each code
 * of the program is in exactly one of the two lists, and the moves between them keep it so.
 */
#include "export/ItemChoice.h"

#include <algorithm>
#include <cstdio>

#include "common/KanriFiles.h"

namespace krt {
namespace {

// The numbered names follow the fixed ones, so their codes depend on how many of those there are:
// after the 10 of a requester, customer 001 is code 11 and customer 200 is code 210.
std::vector<std::string> WithNumbered(std::vector<std::string> names, const char* word) {
  for (int k = 1; k <= 200; ++k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", k);
    names.push_back(std::string(word) + buf);
  }
  return names;
}

}  // namespace

// The position of a name is its stored code, so inserting or reordering names changes the meaning
// of lists already registered. The edition matters too: in the goods list code 3 is the cool item
// in edition 1 and the standard otherwise. The longest list ends at 210, so a code fits the one
// byte it is stored in.
std::vector<std::string> ExportItemNames(const ExportProgramSpec& spec, const Session& s) {
  const bool farm = s.Edition == 1;
  switch (spec.ledger) {
    case ExportLedger::kCustomer:
      return {"顧客№", "顧客名", "フリガナ", "郵便番号", "住所", "電話番号1", "電話番号2", "Fax番号", "E-Mail",
              "消費税有無", "備考"};
    case ExportLedger::kRequester:
      return WithNumbered({"依頼主№", "依頼主名", "フリガナ", "郵便番号", "住所", "電話番号1", "電話番号2", "Fax番号",
                           "E-Mail", "備考"},
                          "顧客");
    case ExportLedger::kFarm:
      return WithNumbered({s.FarmLabel + "№", s.FarmNameLabel, "フリガナ", "郵便番号", "住所", "電話番号", "Fax番号",
                           "E-Mail", "備考"},
                          "商品");
    case ExportLedger::kGoods:
      if (farm) return {"商品№", "品名", "クール"};
      return {"商品№", "品名", "規格", "クール"};
    case ExportLedger::kWaybill: {
      // The party word and the field word apart by an ideographic space.
      std::vector<std::string> n = {"自社送り状№",       "顧客　郵便番号", "顧客　電話番号", "顧客　住所",
                                    "顧客　氏名",         "依頼主　郵便番号", "依頼主　電話番号", "依頼主　住所",
                                    "依頼主　氏名"};
      if (farm) {
        for (const char* w : {"　郵便番号", "　電話番号", "　住所", "　氏名"}) n.push_back(s.FarmLabel + w);
        for (const char* w : {"希望日", "希望時間", "品名", "クール区分"}) n.push_back(w);
      } else {
        for (const char* w : {"希望日", "希望時間", "品名種類", "品名", "規格", "配達種類", "レジャー区分", "クラブ本数",
                              "プレー日", "クール区分", "代金引換額"})
          n.push_back(w);
      }
      return n;
    }
  }
  return {};
}

ItemChoiceModel::ItemChoiceModel(Session& s, const ExportProgramSpec& spec)
    : s_(s), spec_(spec), names_(ExportItemNames(spec, s)) {
  for (int p = 0; p < 2; ++p)
    if (!ReadKanriByteRecord(s_, spec_.listRecords[p], buffers_[static_cast<std::size_t>(p)], kKanri2File))
      buffers_[static_cast<std::size_t>(p)].Clear();
  Fill();
}

// Drops both selections, as the old row indexes mean nothing in the new lists. With three items
// and the bytes 3, 1, 1, 4 the output list becomes 3, 1: the second 1 is a duplicate and 4 is no
// item here. Code 2 goes to the other list.
void ItemChoiceModel::Fill() {
  rows_[0].clear();
  rows_[1].clear();
  selected_[0] = selected_[1] = -1;
  const int n = static_cast<int>(names_.size());
  // Indexed by the code itself, hence one element more than there are names; element 0 stays
  // unused.
  std::vector<bool> used(static_cast<std::size_t>(n) + 1, false);
  const auto bytes = buffers_[static_cast<std::size_t>(shown_)].Bytes();
  for (int i = 0; i <= n && i < static_cast<int>(bytes.size()); ++i) {
    const int code = bytes[static_cast<std::size_t>(i)];
    // A code this program does not have (a list of the other edition) is passed over.
    if (code == 0 || code > n || used[static_cast<std::size_t>(code)]) continue;
    used[static_cast<std::size_t>(code)] = true;
    rows_[kOutput].push_back({names_[static_cast<std::size_t>(code - 1)], code});
  }
  for (int code = 1; code <= n; ++code)
    if (!used[static_cast<std::size_t>(code)]) rows_[kNotOutput].push_back({names_[static_cast<std::size_t>(code - 1)], code});
}

void ItemChoiceModel::StoreShown() {
  KanriByteRecord& rec = buffers_[static_cast<std::size_t>(shown_)];
  // Cleared first, so a list that became shorter leaves none of its old codes behind the new end.
  rec.Clear();
  for (std::size_t i = 0; i < rows_[kOutput].size() && i < KanriByteRecord::v.count; ++i)
    rec.Set(KanriByteRecord::v[i], static_cast<uint8_t>(rows_[kOutput][i].code));
}

void ItemChoiceModel::ShowPattern(int pattern) {
  // Choosing the pattern already shown returns early and so keeps its selections.
  if (pattern < 0 || pattern > 1 || pattern == shown_) return;
  StoreShown();
  shown_ = pattern;
  Fill();
}

void ItemChoiceModel::Select(List list, int row) {
  // A row outside the list becomes -1, on which the single-row moves do nothing.
  selected_[list] = (row >= 0 && row < static_cast<int>(rows_[list].size())) ? row : -1;
}

void ItemChoiceModel::SortNotOutput() {
  // This list is kept in code order, whereas the order of the output list is the operator's column
  // order.
  std::stable_sort(rows_[kNotOutput].begin(), rows_[kNotOutput].end(),
                   [](const Row& a, const Row& b) { return a.code < b.code; });
}

void ItemChoiceModel::MoveToNotOutput() {
  const int r = selected_[kOutput];
  if (r < 0) return;
  // A copy, because the erase below would leave a reference to the row dangling.
  const Row row = rows_[kOutput][static_cast<std::size_t>(r)];
  rows_[kOutput].erase(rows_[kOutput].begin() + r);
  rows_[kNotOutput].push_back(row);
  SortNotOutput();
  // The sort may have put the row anywhere, so it is found again by its code, which is unique.
  for (std::size_t i = 0; i < rows_[kNotOutput].size(); ++i)
    if (rows_[kNotOutput][i].code == row.code) selected_[kNotOutput] = static_cast<int>(i);
  const int left = static_cast<int>(rows_[kOutput].size());
  // The selection stays at the same place, now the following item, and steps back only at the end:
  // removing row 2 of three leaves two rows and selects row 1.
  selected_[kOutput] = left == 0 ? -1 : std::min(r, left - 1);
}

void ItemChoiceModel::MoveToOutput() {
  const int r = selected_[kNotOutput];
  if (r < 0) return;
  // The item becomes the last column. It is copied before its source row is erased, and the erase
  // leaves the other list in code order.
  rows_[kOutput].push_back(rows_[kNotOutput][static_cast<std::size_t>(r)]);
  selected_[kOutput] = static_cast<int>(rows_[kOutput].size()) - 1;
  rows_[kNotOutput].erase(rows_[kNotOutput].begin() + r);
  const int left = static_cast<int>(rows_[kNotOutput].size());
  selected_[kNotOutput] = left == 0 ? -1 : std::min(r, left - 1);
}

void ItemChoiceModel::MoveAllToOutput() {
  rows_[kOutput].insert(rows_[kOutput].end(), rows_[kNotOutput].begin(), rows_[kNotOutput].end());
  rows_[kNotOutput].clear();
  selected_[0] = selected_[1] = -1;
}

void ItemChoiceModel::MoveAllToNotOutput() {
  for (std::size_t i = rows_[kOutput].size(); i-- > 0;) rows_[kNotOutput].push_back(rows_[kOutput][i]);
  rows_[kOutput].clear();
  // The sort alone decides the final order, as no two rows share a code.
  SortNotOutput();
  selected_[0] = selected_[1] = -1;
}

void ItemChoiceModel::MoveDown() {
  // A reference, so the increment below makes the selection follow the moved row and repeated
  // calls carry it further down.
  int& sel = selected_[kOutput];
  if (sel < 0 || sel + 1 >= static_cast<int>(rows_[kOutput].size())) return;
  std::swap(rows_[kOutput][static_cast<std::size_t>(sel)], rows_[kOutput][static_cast<std::size_t>(sel + 1)]);
  ++sel;
}

void ItemChoiceModel::MoveUp() {
  int& sel = selected_[kOutput];
  if (sel <= 0 || sel >= static_cast<int>(rows_[kOutput].size())) return;
  std::swap(rows_[kOutput][static_cast<std::size_t>(sel)], rows_[kOutput][static_cast<std::size_t>(sel - 1)]);
  --sel;
}

bool ItemChoiceModel::Register(Operator& op) {
  // Only the pattern shown is tested; the other one may be empty and is written all the same.
  if (rows_[kOutput].empty()) {
    op.Tell(s_.MessageTitle, "出力項目が設定されていません。", MsgIcon::kWarning);
    return false;
  }
  StoreShown();
  bool ok = true;
  // The write stands before "&& ok", so the second record is written even when the first failed. A
  // failure does not undo the record that was stored.
  for (int p = 0; p < 2; ++p)
    ok = WriteKanriByteRecordLocked(s_, spec_.listRecords[p], buffers_[static_cast<std::size_t>(p)], kKanri2File) && ok;
  if (!ok) op.Tell(s_.MessageTitle, "登録に失敗しました。", MsgIcon::kCritical);
  return ok;
}

}  // namespace krt
