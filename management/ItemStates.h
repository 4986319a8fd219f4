#pragma once
// The waybill item states window: which waybill items may be entered (and of those,
// which must be), and which may not, kept in record 1 (0 enterable, 1 mandatory, 2 not
// enterable) under a numbering of its own.

#include <string>
#include <vector>

#include "management/DialogKeys.h"
#include "management/KanriDialog.h"

namespace krt {

class ItemStatesModel : public KanriDialogModel {
 public:
  struct Row {
    std::string name;
    int byte;
    bool mandatory = false;  // enterable list only
  };
  enum List { kEnterable = 0, kNotEnterable = 1 };

  ItemStatesModel(Session& s, std::string kanriPath);

  // Fills both lists from record 1 in the edition's item order; no row selected. An
  // item holding a value other than 0, 1 or 2 is listed as enterable.
  Outcome Load();

  const std::vector<Row>& Rows(List list) const { return rows_[list]; }
  int Selected(List list) const { return selected_[list]; }
  void Select(List list, int row);
  // The list that has the focus after a move.
  List FocusList() const { return focus_; }
  void SetMandatory(int enterableRow, bool mandatory);

  // "入力不可 ->": the selected enterable row to the not-enterable list; a mandatory row
  // stays with a warning.
  Outcome MoveToNotEnterable();
  // "<- 入力可": the selected not-enterable row to the enterable list, not mandatory.
  void MoveToEnterable();
  void MoveAllToEnterable();
  // Moves every row but the mandatory ones.
  void MoveAllToNotEnterable();

  Outcome Register(Operator& op);
  // Locks record 1, reads it afresh, sets the bytes of the listed items, writes it.
  bool Write();

  // The edition's listed items, in list order.
  static std::vector<Row> ItemTable(int edition, const std::string& farmLabel, const std::string& farmNameLabel);

 private:
  void Sort(List list);
  int RowOfByte(List list, int byte) const;

  std::vector<Row> rows_[2];
  int selected_[2] = {-1, -1};
  List focus_ = kEnterable;
};

}  // namespace krt
