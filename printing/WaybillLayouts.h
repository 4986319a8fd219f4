#pragma once
// The three waybill layouts (normal, collect, farm edition) as tables of items: where
// each item lies on the form's grid, its font, how it is printed, when it is printed,
// and the test text and name the fit check uses for it. A stored waybill and its
// print settings become placed items through these tables; the fit check walks them.

#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "common/RecordReaders.h"
#include "common/WaybillRecords.h"
#include "printing/PlacedItem.h"
#include "printing/PrintSettings.h"

namespace krt::print {

enum class FontRole { kMain, kPostal, kPhone, kShop1, kShop2, kShop3 };

// When a layout prints an item (and the fit check tests it).
enum class Condition {
  kAlways,
  kReceptionDate,  // the shops record says print the reception date
  kDeliveryDate,   // ... the planned delivery date
  kSender,         // the sender print mode is not 0
  kBranchCode,     // the branch-code print flag is set
  kCustomerCode,   // the customer-code print flag is set
  kShops,          // the shops record says print the shop names
};

struct LayoutRow {
  int item;
  Placement how;
  float column, row;  // marks: the left column and the top row
  FontRole font;
  bool zeroSuppress;
  Condition condition;
  const char* testText;  // fit check; empty for marks and postal codes
  const char* checkName; // fit check message name; empty where built from the farm labels
  float column2 = 0, height = 0, aspect = 0;  // marks
};

// The rows of a kind in print and check order; empty for an unknown kind.
const std::vector<LayoutRow>& LayoutRows(int kind);

// The seven digit cells of a postal code: three before the hyphen, four after it.
inline constexpr float kPostalCellColumns[7] = {12.9f, 15.9f, 18.9f, 22.9f, 25.9f, 28.9f, 31.9f};
constexpr int kMarkLineWidth = 3;

// One stored waybill with the sender data printed on it.
struct WaybillToPrint {
  WaybillHeadRecord head;
  WaybillLines lines{};
  int lineCount = 0;
  SenderDefaultsRecord sender;
  SenderShopsRecord shops;
};

// The placed items of the waybill by the layout of its kind (flags(2) of the head).
// False, with no items, for a kind that has no layout.
bool LayOutWaybill(const WaybillToPrint& w, const PrintSettings& settings, float stdLeft, PlacedItems& out);

// The font of a role in the settings.
FontSpec FontOfRole(const PrintSettings& settings, FontRole role);

// Parts of the printing rules that the tests state on their own.
std::vector<std::string> SplitPostalCells(const std::string& code);  // always 7 cells
std::string SpacedAmount(int64_t currency);  // the collect amount, 12 characters
std::vector<std::string> GoodsTexts(const WaybillLines& lines, int lineCount);  // always 4

// The sender block the mode prints: 0 none, 1 the defaults, 2 the requester, 3 the
// requester unless its five fields are empty, then the defaults; other values none.
struct SenderBlock {
  bool printed = false;
  std::string postal, phone, address1, address2, name;
};
SenderBlock SenderOf(const WaybillHeadRecord& head, const SenderDefaultsRecord& sender);

}  // namespace krt::print
