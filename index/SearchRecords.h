#pragma once
// The three record shapes of a search table and the field layouts each ledger gives
// them. A key table holds one 256-byte entry per ledger record in sorted blocks, the
// block directory one 128-byte record per block, the mirror one 32-bit slot number per
// ledger record (0 = the record has no entry).

#include <cstdint>
#include <limits>

#include "common/PackedRecord.h"

namespace krt {

struct SearchKeyEntry : PackedRecord<256> {};
struct SearchDirEntry : PackedRecord<128> {};
struct SearchMirrorEntry : PackedRecord<4> {
  static constexpr Int32Field slot{0};
};

constexpr int kKeyEntryLength = 256;
constexpr int kDirEntryLength = 128;
constexpr int kMirrorEntryLength = 4;

// Key-table entry of the waybill tables: the key and copies of the head's list columns.
struct WaybillKeyFields {
  static constexpr TextField key{50, 25};
  static constexpr Int32Field recordNo{75};
  static constexpr CurrencyField ownNo{79};
  static constexpr TextField consigneeHead{87, 20};
  static constexpr TextField reserved107{107, 20};
  static constexpr TextField reserved127{127, 11};
  static constexpr TextField receptionDate{138, 8};
  static constexpr TextField reserved146{146, 8};
  static constexpr TextField deliveryDate{154, 8};
  static constexpr ByteField deleted{162};
  static constexpr ByteField printed{163};
  static constexpr ByteField lineCount{164};
  static constexpr TextField subKeyA{173, 10};
  static constexpr TextField subKeyB{183, 10};
};

// Directory record of the waybill tables: the goods layout plus the sub-keys of the
// block's first and last entry.
struct WaybillDirFields {
  static constexpr Int32Field firstSlot{8};
  static constexpr Int32Field lastSlot{12};
  static constexpr TextField firstKey{16, 25};
  static constexpr TextField lastKey{41, 25};
  static constexpr TextField firstSubKeyA{66, 10};
  static constexpr TextField lastSubKeyA{76, 10};
  static constexpr TextField firstSubKeyB{86, 10};
  static constexpr TextField lastSubKeyB{96, 10};
};

// Key-table entry of the customer and requester tables.
struct PartyKeyFields {
  static constexpr TextField key{10, 50};
  static constexpr Int32Field recordNo{100};
  static constexpr TextField nameHead{104, 20};
  static constexpr TextField shownText{124, 50};
};

// Key-table entry of the farm tables.
struct FarmKeyFields {
  static constexpr TextField key{10, 50};
  static constexpr Int32Field recordNo{100};
  static constexpr TextField name{104, 50};
  static constexpr TextField shownText{154, 50};
};

// Key-table entry of the goods tables.
struct GoodsKeyFields {
  static constexpr TextField key{50, 25};
  static constexpr Int32Field recordNo{75};
  static constexpr TextField nameHead{79, 25};
};

// Directory record of the customer, requester and farm tables.
struct PartyDirFields {
  static constexpr Int32Field firstSlot{8};
  static constexpr TextField firstKey{12, 50};
  static constexpr Int32Field lastSlot{62};
  static constexpr TextField lastKey{66, 50};
};

// Directory record of the goods tables.
struct GoodsDirFields {
  static constexpr Int32Field firstSlot{8};
  static constexpr Int32Field lastSlot{12};
  static constexpr TextField firstKey{16, 25};
  static constexpr TextField lastKey{41, 25};
};

// Blank entries: every text NUL, every number 0.
inline SearchKeyEntry BlankGoodsKeyEntry() { return {}; }
inline SearchDirEntry BlankGoodsDirEntry() { return {}; }
inline SearchKeyEntry BlankCustomerKeyEntry() { return {}; }
inline SearchDirEntry BlankCustomerDirEntry() { return {}; }
inline SearchKeyEntry BlankRequesterKeyEntry() { return {}; }
inline SearchDirEntry BlankRequesterDirEntry() { return {}; }
inline SearchKeyEntry BlankFarmKeyEntry() { return {}; }
inline SearchDirEntry BlankFarmDirEntry() { return {}; }
inline SearchKeyEntry BlankWaybillKeyEntry() { return {}; }
inline SearchDirEntry BlankWaybillDirEntry() { return {}; }
inline SearchKeyEntry CopyKeyEntry(const SearchKeyEntry& e) { return e; }

// Block b (the b-th allocated) owns the 200 slots from 200b - 99; slots 1 to 100 are
// never used.
constexpr int32_t kBlockSlots = 200;
constexpr int32_t kLastBlockFill = 100;  // the last block of the directory splits here
// The highest block number whose region lies within the 32-bit slot numbers; a
// counter beyond it is damage.
constexpr int32_t kMaxBlocks = (INT32_MAX - 100) / kBlockSlots;
constexpr int32_t BlockFirstSlot(int32_t block) {
  return static_cast<int32_t>(int64_t{kBlockSlots} * block - 99);
}
// The block whose region holds the slot (0 for slots 1 to 100).
constexpr int32_t BlockOfSlot(int32_t slot) { return static_cast<int32_t>((int64_t{slot} + 99) / kBlockSlots); }

}  // namespace krt
