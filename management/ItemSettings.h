#pragma once
// The input-method mode window and the character kind window: one tab per entry screen,
// each listing the screen's items with the value of its byte, and a value list to give
// an item another value. Both windows are this one model over different records and
// value lists.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "management/DialogKeys.h"
#include "management/EntryItems.h"
#include "management/KanriDialog.h"

namespace krt {

enum class ItemSetting {
  kImeMode,   // records 8, 10, 43, 51, 22
  kCharKind,  // records 9, 11, 44, 52, 7
};

class ItemSettingsModel : public KanriDialogModel {
 public:
  struct Line {
    std::string name;
    int index;  // the item's byte
    int value;
  };
  struct Tab {
    EntryScreen screen;
    std::string caption;
    int32_t record;
    std::vector<Line> lines;
  };

  ItemSettingsModel(Session& s, std::string kanriPath, ItemSetting setting);

  // Opens the management file and reads the records of every screen; on failure the
  // open message and no tabs.
  Outcome Load();

  // "入力時IMEモード設定" or "入力文字種設定".
  std::string Caption() const;
  const std::vector<Tab>& Tabs() const { return tabs_; }
  // The value list of a tab: the values 0-8 (input-method modes) or 0-5 (character
  // kinds), and on the waybill entry tab (the last) one more, "follow the ledger".
  std::vector<std::string> ValueLines(int tab) const;
  // An item line as listed: its name, a tab, its value in two places (the last two digits
  // of a larger value).
  std::string LineText(int tab, int line) const;
  // The value-list line of an item's value; -1 when the value has none on that tab (the
  // value list then keeps its selection).
  int ValueLineOf(int tab, int line) const;
  // Gives the item the value of a value-list line; false (nothing changes) without one.
  bool Assign(int tab, int line, int valueLine);

  // Asks the registration question and, on Yes, writes the records screen by screen,
  // each under its own lock; stops at the first record that cannot be locked or read.
  Outcome Register(Operator& op);
  // The write alone; true when every record of the edition was written.
  bool Write();

 private:
  int32_t RecordOf(EntryScreen screen) const;

  ItemSetting setting_;
  std::vector<Tab> tabs_;
};

}  // namespace krt
