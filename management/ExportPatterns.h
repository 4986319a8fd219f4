#pragma once
// The export column patterns window: two patterns (records 17 and 19) of which waybill
// items a spreadsheet output holds and in which column order, f(p) = the item code of
// column p + 1, 0 = none.

#include <array>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "management/DialogKeys.h"
#include "management/KanriDialog.h"

namespace krt {

class ExportPatternModel : public KanriDialogModel {
 public:
  struct Row {
    std::string name;
    int code;
  };
  enum List { kOutput = 0, kNotOutput = 1 };
  static constexpr int kPatterns = 2;

  ExportPatternModel(Session& s, std::string kanriPath);

  // Reads both patterns and shows the first.
  Outcome Load();

  // "パターン1", "パターン2"; none when the load failed.
  std::vector<std::string> PatternNames() const;
  int ShownPattern() const { return shown_; }
  // Shows another pattern; the edits of the one shown until then are kept for Register.
  void ShowPattern(int pattern);

  const std::vector<Row>& Rows(List list) const { return rows_[list]; }
  int Selected(List list) const { return selected_[list]; }
  void Select(List list, int row);

  void MoveToNotOutput();  // "出力不可 ->"
  void MoveToOutput();     // "<- 出力可"
  void MoveAllToOutput();
  void MoveAllToNotOutput();
  void MoveDown();  // "▼" on the selected output row
  void MoveUp();    // "▲"

  // Refuses an empty output list with a warning before the question; then writes each
  // pattern the operator has looked at under its own lock.
  Outcome Register(Operator& op);
  bool Write();

  // Keys in either list: previous acts as "▲", next as "▼".
  DialogKey ListKeyAction(int virtualKey) const;

  // The names of item codes 1-20 (6 to 9 have none); code 0 is no item.
  static std::string ItemName(int code);

 private:
  void Fill();
  void StoreShown();
  void SortNotOutput();

  std::array<KanriMgmtRecord, kPatterns> copies_;
  std::array<bool, kPatterns> seen_{false, false};
  int shown_ = 0;
  std::vector<Row> rows_[2];
  int selected_[2] = {-1, -1};
};

}  // namespace krt
