/*
 * Fills in the descriptions that tell the block-scheme engine where each search table lies and how
 * it is laid out. Small helpers set what tables share, the file slots and the directory layout,
 * and the public functions add counters, entry fields and key order. Nothing is read from disk,
 * and the table number is used without a range check.
 */
#include "index/TableDesc.h"

#include "common/FileSlots.h"
#include "common/KanriRecords.h"
#include "index/SearchRecords.h"

namespace krt {
namespace {

// Only the standing slots are stored; TableDesc adds 100 when the write set is asked for.
void SetSlots(TableDesc& d, const FileFamily& family, int table) {
  d.tableIndex = table;
  d.keySlot = family.KeySlot(table);
  d.mirrorSlot = family.MirrorSlot(table);
  d.dirSlot = family.DirSlot(table);
}

// The sub-key fields are left at width 0, which HasSubKeys() reads as having none.
void SetPartyDir(TableDesc& d) {
  d.firstSlot = PartyDirFields::firstSlot;
  d.lastSlot = PartyDirFields::lastSlot;
  d.firstKey = PartyDirFields::firstKey;
  d.lastKey = PartyDirFields::lastKey;
}

void SetGoodsDir(TableDesc& d) {
  d.firstSlot = GoodsDirFields::firstSlot;
  d.lastSlot = GoodsDirFields::lastSlot;
  d.firstKey = GoodsDirFields::firstKey;
  d.lastKey = GoodsDirFields::lastKey;
}

// Counter records follow one another by table: customer table 2 is named TOKUIS3 and uses record
// 28 + 2 = 30. The lock is the ledger's own counter record, so writers of any table of one ledger
// share it.
TableDesc PartyDesc(const FileFamily& family, const std::string& base, int table, int32_t firstCounter,
                    int32_t ledgerCounter) {
  TableDesc d;
  d.name = base + "S" + std::to_string(table + 1);
  SetSlots(d, family, table);
  d.counterRecord = firstCounter + table;
  d.lockRecord = ledgerCounter;
  d.ledgerCounterRecord = ledgerCounter;
  d.key = PartyKeyFields::key;
  d.recordNo = PartyKeyFields::recordNo;
  d.text1 = PartyKeyFields::shownText;
  d.text2 = PartyKeyFields::nameHead;
  SetPartyDir(d);
  return d;
}

}  // namespace

TableDesc WaybillTableDesc(int table, int numberingKind) {
  TableDesc d;
  d.name = "DHEADS" + std::to_string(table + 1);
  SetSlots(d, kWaybillFamily, table);
  d.counterRecord = 33 + table;
  d.lockRecord = kanri::kWaybillCounter;
  d.ledgerCounterRecord = kanri::kWaybillCounter;
  d.key = WaybillKeyFields::key;
  d.recordNo = WaybillKeyFields::recordNo;
  d.subKeyA = WaybillKeyFields::subKeyA;
  d.subKeyB = WaybillKeyFields::subKeyB;
  // All waybill tables carry the sub-key fields, but only table 4 compares by them.
  d.compositeKey = table == 4;
  d.deleted = WaybillKeyFields::deleted;
  d.hasDeleted = true;
  d.text1 = WaybillKeyFields::key;
  d.text2 = WaybillKeyFields::consigneeHead;
  d.firstSlot = WaybillDirFields::firstSlot;
  d.lastSlot = WaybillDirFields::lastSlot;
  d.firstKey = WaybillDirFields::firstKey;
  d.lastKey = WaybillDirFields::lastKey;
  d.firstSubKeyA = WaybillDirFields::firstSubKeyA;
  d.lastSubKeyA = WaybillDirFields::lastSubKeyA;
  d.firstSubKeyB = WaybillDirFields::firstSubKeyB;
  d.lastSubKeyB = WaybillDirFields::lastSubKeyB;
  // The order must match the one the stored entries were sorted by: as text "10" comes before "9",
  // as numbers after it.
  d.order = (table == 0 && numberingKind == 0) ? KeyOrder::kNumeric : KeyOrder::kText;
  return d;
}

TableDesc GoodsTableDesc(int table) {
  TableDesc d;
  d.name = "GOODSS" + std::to_string(table + 1);
  SetSlots(d, kGoodsFamily, table);
  // Goods tables use counter records 25 to 27. A table number of 3 would give 28, the first
  // customer table's counter.
  d.counterRecord = 25 + table;
  d.lockRecord = kanri::kGoodsCounter;
  d.ledgerCounterRecord = kanri::kGoodsCounter;
  d.key = GoodsKeyFields::key;
  d.recordNo = GoodsKeyFields::recordNo;
  d.text1 = GoodsKeyFields::key;
  d.text2 = GoodsKeyFields::nameHead;
  SetGoodsDir(d);
  return d;
}

TableDesc CustomerTableDesc(int table) {
  return PartyDesc(kCustomerFamily, "TOKUI", table, 28, kanri::kCustomerCounter);
}

TableDesc RequesterTableDesc(int table) {
  return PartyDesc(kRequesterFamily, "IRAINUSHI", table, 45, kanri::kRequesterCounter);
}

TableDesc FarmTableDesc(int table) {
  // Farms keep the party directory layout and counters, but their entries are laid out
  // differently, so the entry fields are replaced after the shared setup.
  TableDesc d = PartyDesc(kFarmFamily, "PLACE", table, 53, kanri::kFarmCounter);
  d.key = FarmKeyFields::key;
  d.recordNo = FarmKeyFields::recordNo;
  d.text1 = FarmKeyFields::shownText;
  d.text2 = FarmKeyFields::name;
  return d;
}

}  // namespace krt
