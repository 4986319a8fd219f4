#pragma once
// The item choice of an export program: for each of its two patterns, which items a
// workbook holds and in which column order, kept in this PC's management file (the
// ledger's two item-list records, byte i = the item code of column i + 1, 0 ends the
// list). The dialog shows one pattern at a time; the edits of both survive switching
// and are written together by the register button.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "common/Session.h"
#include "export/ExportProgram.h"

namespace krt {

// The names of the items 1 to N of a ledger's program (index 0 is code 1).
std::vector<std::string> ExportItemNames(const ExportProgramSpec& spec, const Session& s);

class ItemChoiceModel {
 public:
  struct Row {
    std::string name;
    int code;
    bool operator==(const Row&) const = default;
  };
  enum List { kOutput = 0, kNotOutput = 1 };

  // Reads both records; one that cannot be read opens with no output item.
  ItemChoiceModel(Session& s, const ExportProgramSpec& spec);

  int ShownPattern() const { return shown_; }
  // Shows another pattern; the edits of the one shown until then are kept.
  void ShowPattern(int pattern);

  const std::vector<Row>& Rows(List list) const { return rows_[list]; }
  int Selected(List list) const { return selected_[list]; }
  void Select(List list, int row);

  void MoveToNotOutput();     // "出力不可(&R) ->"
  void MoveToOutput();        // "<- 出力可(&A)"
  void MoveAllToOutput();     // "<-全出力可(&P)"
  void MoveAllToNotOutput();  // "全出力不可(&C) ->"
  void MoveDown();            // "▼"
  void MoveUp();              // "▲"

  // "登録": an empty output list is refused with a warning; else both patterns are
  // written, each under its own lock. True when the dialog is to close.
  bool Register(Operator& op);

 private:
  void Fill();
  void StoreShown();
  void SortNotOutput();

  Session& s_;
  ExportProgramSpec spec_;
  std::vector<std::string> names_;
  std::array<KanriByteRecord, 2> buffers_;
  int shown_ = 0;
  std::vector<Row> rows_[2];
  int selected_[2] = {-1, -1};
};

}  // namespace krt
