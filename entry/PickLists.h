#pragma once
// The two pick lists of the entry screen: the customers linked to a requester and the
// goods designated for a farm (the farm's list in PLACE1). Each row is read straight
// from its ledger record; a number past the ledger (a blank record) gives no row, and
// a record that cannot be read leaves the list incomplete, for the operator to be told.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"

namespace krt::entry {

struct PickColumn {
  std::string heading;
  int widthTwips = 0;  // 0: the list's default
};

struct PickRow {
  int32_t recordNo = 0;
  std::vector<std::string> texts;  // one per column
};

struct PickList {
  std::string caption, tip;
  std::vector<PickColumn> columns;
  std::vector<PickRow> rows;
  bool complete = true;  // false: a file error left records out
};

// "顧客リスト": the linked customers of requester r in the order of its list.
PickList RequesterCustomerPickList(Session& s, int32_t requesterRecNo);
// "商品リスト": the designated goods of farm r in the order of its list.
PickList FarmGoodsPickList(Session& s, int32_t farmRecNo);

}  // namespace krt::entry
