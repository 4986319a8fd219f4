#pragma once
// The focus order window: for each block of the waybill entry screen, the order in which
// the focus moves forward through its items and whether it stops at each (records 5 and
// 6, byte group x 25 + item).

#include <array>
#include <string>
#include <vector>

#include "management/DialogKeys.h"
#include "management/KanriDialog.h"

namespace krt {

class FocusOrderModel : public KanriDialogModel {
 public:
  struct Row {
    std::string name;
    int item;    // 0-24 within the group
    bool stops;  // checked: record 5 holds 0
  };
  static constexpr int kGroups = 5;

  FocusOrderModel(Session& s, std::string kanriPath);

  // Places each group's items by their stored positions; of two items stored at one
  // position only the later is placed, and items the window does not list get no row.
  // A listed item whose stored position lies outside the group's range is added after
  // the placed rows.
  Outcome Load();

  const std::vector<Row>& Rows(int group) const { return rows_.at(static_cast<std::size_t>(group)); }
  int Selected(int group) const { return selected_.at(static_cast<std::size_t>(group)); }
  void Select(int group, int row);
  void SetStops(int group, int row, bool stops);
  // "▼" and "▲" of a list: the selected row changes places with the next or the
  // previous one and stays selected.
  void MoveDown(int group);
  void MoveUp(int group);

  // Captions and tool tips that depend on the edition.
  std::string ListLabel(int group) const;
  std::string ListToolTip(int group) const;
  static std::string Guide();

  Outcome Register(Operator& op);
  // Locks record 5, then 6, reads both afresh, sets the flag and the position of every
  // listed item (its row number), writes 5 then 6, and releases 6 then 5.
  bool Write();

  // Keys in a list: the previous key moves the selected row up, the next key down.
  DialogKey ListKeyAction(int virtualKey) const;

 private:
  struct Group {
    std::vector<int> items;  // loaded, in table order
    int positions;           // accepted: 0 .. positions - 1
    std::vector<std::pair<int, std::string>> listed;
  };
  Group GroupTable(int group) const;

  std::array<std::vector<Row>, kGroups> rows_;
  std::array<int, kGroups> selected_{-1, -1, -1, -1, -1};
};

}  // namespace krt
