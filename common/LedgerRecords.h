#pragma once
// Record shapes of the four ledgers: goods, customers (two parts), requesters (with
// their customer list) and farms (with their goods list). A record and its second part
// or list lie at the same record number in their two files.

#include "common/PackedRecord.h"

namespace krt {

struct GoodsRecord : PackedRecord<188> {
  static constexpr TextField goodsNo{48, 8};
  static constexpr TextField goodsCode{56, 8};
  static constexpr TextField goodsName{64, 60};
  static constexpr TextField spec{124, 60};
  static constexpr Int32Field coolKind{184};  // 0 none, 1 frozen, 2 chilled
};

struct CustomerRecord : PackedRecord<126> {
  static constexpr TextField name{8, 50};
  static constexpr TextField partyNo{58, 8};
  static constexpr TextField reading{66, 50};
};

struct CustomerRecord2 : PackedRecord<392> {
  static constexpr TextField postal{0, 8};
  static constexpr TextArray address{8, 50, 3};
  static constexpr TextArray phone{158, 20, 2};
  static constexpr TextField fax{198, 20};
  static constexpr TextField email{218, 50};
  static constexpr TextArray remarks{268, 50, 2};
  static constexpr ByteArray flags{382, 10};
  static constexpr ByteField taxFlag = flags[1];  // 1 = consumption tax applies
};

struct RequesterRecord : PackedRecord<530> {
  static constexpr TextField name{8, 50};
  static constexpr TextField partyNo{58, 8};
  static constexpr TextField reading{66, 50};
  static constexpr TextField postal{122, 8};
  static constexpr TextArray address{130, 50, 2};
  static constexpr TextArray phone{230, 20, 2};
  static constexpr TextField fax{270, 20};
  static constexpr TextField email{290, 50};
  static constexpr TextArray remarks{340, 50, 2};
  // Customer list of data version 2; only the upgrade of restored old data reads it.
  static constexpr Int32Array oldCustomerList{450, 20};
};

// A list of up to 200 record numbers, 0 = empty place; read and written as one block.
struct RecordNoList : PackedRecord<1024> {
  static constexpr std::size_t kPlaces = 200;
  static constexpr Int32Array list{0, kPlaces};
};

// The requester's customers: TOKUI record numbers.
struct RequesterRecord1 : RecordNoList {
  static constexpr Int32Array customerList = list;
};

struct FarmRecord : PackedRecord<460> {
  static constexpr TextField name{8, 50};
  static constexpr TextField partyNo{58, 8};
  static constexpr TextField reading{66, 50};
  static constexpr TextField postal{122, 8};
  static constexpr TextField address{130, 50};
  static constexpr TextField phone{180, 20};
  static constexpr TextField fax{200, 20};
  static constexpr TextField email{220, 50};
  static constexpr TextArray remarks{270, 50, 2};
  // Twenty goods numbers kept inside the record; carried unchanged, the farm's
  // designated goods are the list in PLACE1.
  static constexpr Int32Array goodsList20{380, 20};
};

// The farm's designated goods: GOODS record numbers.
struct FarmRecord1 : RecordNoList {
  static constexpr Int32Array goodsList = list;
};

inline GoodsRecord BlankGoodsRecord() { return {}; }
inline CustomerRecord BlankCustomerRecord() { return {}; }
inline CustomerRecord2 BlankCustomerRecord2() { return {}; }
inline RequesterRecord BlankRequesterRecord() { return {}; }
inline RequesterRecord1 BlankRequesterRecord1() { return {}; }
inline FarmRecord BlankFarmRecord() { return {}; }
inline FarmRecord1 BlankFarmRecord1() { return {}; }

}  // namespace krt
