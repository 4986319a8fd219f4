#pragma once
// What the block-scheme engine needs to know of one search table: where its three
// files and its counter record are, where the key, the record number and the shown
// texts lie in an entry, how its directory records are laid out, and how its keys are
// ordered. Every ledger's tables and the waybill tables are descriptions of this one
// shape; the engine has no other knowledge of ledgers.

#include <cstdint>
#include <string>

#include "common/PackedRecord.h"

namespace krt {

enum class KeyOrder {
  kText,     // trimmed decoded text, code point by code point, empty first
  kNumeric,  // the key's value as a number; a key that is no number counts as 0
};

struct TableDesc {
  std::string name;  // key-table base name, "DHEADS1"
  int tableIndex = 0;
  // Standing slots of the key table, mirror and directory; the write set is + 100.
  int keySlot = 0, mirrorSlot = 0, dirSlot = 0;
  int32_t counterRecord = 0;        // KANRI record: a(0) blocks in the directory, a(1) allocated
  int32_t lockRecord = 0;           // KANRI record whose lock every writer of the table holds
  int32_t ledgerCounterRecord = 0;  // KANRI record whose a(0) is the last ledger record number

  // Entry layout.
  TextField key{};
  Int32Field recordNo{};
  TextField subKeyA{};  // width 0: the layout has none
  TextField subKeyB{};
  bool compositeKey = false;  // compares "key subKeyA subKeyB"
  ByteField deleted{};
  bool hasDeleted = false;
  TextField text1{}, text2{};  // the two texts a ledger lookup lists

  // Directory layout.
  Int32Field firstSlot{}, lastSlot{};
  TextField firstKey{}, lastKey{};
  TextField firstSubKeyA{}, lastSubKeyA{}, firstSubKeyB{}, lastSubKeyB{};  // width 0: none

  KeyOrder order = KeyOrder::kText;

  bool HasSubKeys() const { return subKeyA.width != 0; }
  int KeySlot(bool writeSet) const { return keySlot + (writeSet ? 100 : 0); }
  int MirrorSlot(bool writeSet) const { return mirrorSlot + (writeSet ? 100 : 0); }
  int DirSlot(bool writeSet) const { return dirSlot + (writeSet ? 100 : 0); }
};

constexpr int kWaybillTables = 5;
constexpr int kGoodsTables = 3;
constexpr int kPartyTables = 5;

// The waybill tables 0 to 4 (own number, reception date, planned delivery date,
// desired date, customer and reception date). Table 0 is ordered by number under
// numbering kind 0 (running numbers) and as text under any other kind.
TableDesc WaybillTableDesc(int table, int numberingKind);
// The ledgers' tables: goods 0-2 (No., code, name), customers, requesters and farms
// 0-4 (No., name, phone, e-mail, reading).
TableDesc GoodsTableDesc(int table);
TableDesc CustomerTableDesc(int table);
TableDesc RequesterTableDesc(int table);
TableDesc FarmTableDesc(int table);

}  // namespace krt
