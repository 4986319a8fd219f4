#pragma once
// The Enter order of each field group of the entry screen, built once from the
// management file's focus records: record 5 (0 the focus stops at the item, 1 it
// passes over) and record 6 (the item's place in its group). Screen item numbers are
// 25 x group + position.
//
// Whatever the records hold, every field of a group stands exactly once in its order:
// items sharing a place keep their item order, and an item whose place lies outside
// the group follows the placed ones. So every walk along the order ends.

#include <array>
#include <cstdint>
#include <vector>

#include "common/KanriRecords.h"

namespace krt::entry {

struct FieldOrderTable {
  bool built = false;
  std::vector<int16_t> stopFlagAt;   // by entry position
  std::vector<int16_t> fieldAt;      // by entry position
  std::vector<int16_t> stopFlagOf;   // by field number
  std::vector<int16_t> nextFieldOf;  // by field number; -1 after the last entry
  int Entries() const { return static_cast<int>(fieldAt.size()); }
  bool HasField(int field) const { return field >= 0 && field < static_cast<int>(nextFieldOf.size()); }
};

// The seven groups' tables; only those of the running edition are built.
struct FieldOrderTables {
  FieldOrderTable header, customer, requester, goods, option, place, placeDetail;
};

FieldOrderTables BuildFieldOrderTables(int edition, int lineCount, const KanriByteRecord& stop,
                                       const KanriByteRecord& order);

}  // namespace krt::entry
