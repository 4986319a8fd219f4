#pragma once
// The function key window: which key (F1-F16 or Esc) each function slot has, kept in
// record 23. A slot is given a key not yet in use, so no two listed slots share one.

#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "management/DialogKeys.h"
#include "management/KanriDialog.h"

namespace krt {

class FunctionKeyModel : public KanriDialogModel {
 public:
  struct Row {
    int slot;
    int key;  // key number 0-16
  };
  static constexpr int kKeyCount = 17;

  FunctionKeyModel(Session& s, std::string kanriPath);

  // Reads record 23 (the defaults of a new file when it holds no keys); the first slot
  // selected and the free keys listed.
  Outcome Load();

  // The listed slots: all ten in the standard edition, all but insert line in the farm
  // edition.
  const std::vector<Row>& Rows() const { return rows_; }
  // "[削除]", tab, "<F2>"
  std::string RowText(int row) const;
  // Key numbers in use by no listed slot, ascending.
  const std::vector<int>& FreeKeys() const { return free_; }
  int SelectedRow() const { return selectedRow_; }
  int SelectedFree() const { return selectedFree_; }
  void SelectRow(int row);
  void SelectFree(int index);
  // Gives the selected slot the selected free key; its old key becomes free.
  void Assign();

  // On success the program's own function keys become the registered ones at once.
  Outcome Register(Operator& op);
  // Locks record 23, reads it afresh, sets key number and code of every listed slot.
  bool Write();

  // "<F1>" to "<F16>", "<ESC>"; empty for any other number.
  static std::string KeyName(int keyNumber);
  static std::string SlotName(int slot);

 private:
  void RefreshFree();

  FunctionKeyRecord keys_;
  std::vector<Row> rows_;
  std::vector<int> free_;
  int selectedRow_ = -1;
  int selectedFree_ = -1;
};

}  // namespace krt
