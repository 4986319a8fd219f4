#pragma once
// The fit check: before any waybill is printed, whether the checked items of one kind
// land inside the printable area with the kind's fonts, margins, adjustments and
// StdLeft. It walks the kind's layout rows in order with fixed test texts and names
// the first item that does not fit. No waybill is read and nothing is printed.

#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "printing/PrintGrid.h"
#include "printing/PrintSettings.h"

namespace krt::print {

struct FitCheckInput {
  int kind = 0;
  std::vector<bool> checked;  // by item number; an item beyond the end is not checked
  SenderDefaultsRecord sender;
  SenderShopsRecord shops;
  PrintSettings settings;
  float stdLeft = 0;
  bool xyNoCheck = false;
  PrintableArea area;
  std::string farmLabel, farmNameLabel;
};

// True with an empty message when every checked item fits; false with the message
// "<name>が正常に印刷できません。" of the first that does not, or "確認ができません。" for
// a kind that has no layout.
bool CheckWaybillFit(const FitCheckInput& in, std::string& message);

// The items the check tests, in walk order, with their message names (for tests and
// for showing what a check covers).
struct CheckedItem {
  PlacedItem placed;
  std::string name;
};
std::vector<CheckedItem> FitCheckItems(const FitCheckInput& in);

// The entries of the print check list of a kind: item number and label, in list order.
struct CheckListEntry {
  int item;
  std::string label;
};
std::vector<CheckListEntry> CheckListEntries(int kind, const std::string& farmLabel, const std::string& farmNameLabel);
// The highest item number the list of a kind keeps a flag for (51, or 43 for the farm edition).
int LastCheckItem(int kind);

}  // namespace krt::print
