#pragma once
// The five waybill search tables (own number, reception date, planned delivery date,
// desired date, customer with reception date) kept in step with the waybill heads:
// building a waybill's entries, the location and move operations on one table, the
// upkeep of all five when a waybill is saved, its deleted mark, and the move of the
// own-number entry when the number changes.
//
// Writers hold the lock on management record 4 for the whole change; the upkeep and
// the move use the save's write set (slots 100 and 146-162), the deleted mark the
// standing handles. A change runs to its end without giving the window a turn: the
// window shows itself busy while it runs, so no second change can start inside it.
// Every operation returns false when a file statement gave up or the table is damaged
// where it must change; the caller reports the failure. Each change is one write unit
// (Journal.h): the caller's when it has one open (a save that writes its head and lines
// with the keys), else one of its own; nothing of a change that fails is written.

#include <cstdint>
#include <string>

#include "common/Session.h"
#include "common/WaybillRecords.h"
#include "index/SearchRecords.h"

namespace krt {

// The key text of waybill table k for a head: the own number (its digits under
// numbering kind 0, else its 8-character text), the reception, planned delivery or
// desired date, or the customer record number.
std::string WaybillKeyText(int table, const WaybillHeadRecord& head, int numberingKind);
// The entry of a head in table k: key and sub-keys, record number, own number,
// consignee head, both dates, printed flag and line count; deleted 0.
SearchKeyEntry BuildWaybillKeyEntry(int table, const WaybillHeadRecord& head, int32_t recordNo, int lineCount,
                                    int numberingKind);

// Location in table k (0-4) through the standing handles or the write set. The key is
// the table's comparison text (the trimmed key; for table 4 "customer date ").
bool WaybillKeyFind(Session& s, int16_t table, int32_t dirRecord, const std::string& key, int32_t& slot,
                    bool writeSet);
// Block 0 and the record of a first block (slots 101, the key in both keys) for an
// empty table.
bool WaybillKeyFindBlock(Session& s, int16_t table, const std::string& key, int32_t& dirRecord,
                         SearchDirEntry& rec, bool writeSet);
bool WaybillKeyFindPos(Session& s, int16_t table, const std::string& key, int32_t& position, bool writeSet);
// The directory record whose block holds the slot; 0 when no block does.
bool WaybillKeyLocate(Session& s, int16_t table, int32_t slot, int32_t& dirRecord, bool writeSet);

// The moves, each on the write set and written out at once.
bool WaybillKeyRecordGap(Session& s, int16_t table, int32_t position);
bool WaybillKeyInsertAt(Session& s, int16_t table, int32_t dirRecord, int32_t slot);
bool WaybillKeyInsertAfter(Session& s, int16_t table, int32_t dirRecord, int32_t slot);
bool WaybillKeyRemove(Session& s, int16_t table, int32_t slot, int32_t dirRecord);

// Inserts entry e of DHEAD record r into table k at the place of its key.
bool InsertWaybillKey(Session& s, int16_t table, const SearchKeyEntry& e, int32_t recordNo);

// After a save has written head r: for each table, the entry is rewritten in place
// when its key did not change, else moved to the place of its new key; a new waybill
// (or one without an entry in a table) is inserted. New or not, the entry the mirror
// points at is replaced, so a save run again after one that stopped adds nothing. `stored` is the head as it was
// read, `saved` the head as written; whether a key changed is told by the entry in
// place, which is the same for a table in order and stays right when a save stopped
// half-way. An entry that no block holds is left behind and the waybill inserted.
// Stops at the first table that fails.
bool UpdateWaybillKeys(Session& s, const WaybillHeadRecord& stored, const WaybillHeadRecord& saved, int32_t recordNo,
                       bool existed, int lineCount);

// Marks the five entries of waybill r deleted; nothing moves. False when a statement
// gave up or a table holds no entry of the waybill.
bool MarkWaybillKeysDeleted(Session& s, int32_t recordNo);

// Moves the entry at `oldSlot` of table k to the place of the new entry's key
// (removal, then insertion); an old slot of 0 only inserts.
bool WaybillKeyMove(Session& s, int16_t table, int32_t oldSlot, const SearchKeyEntry& newEntry);

}  // namespace krt
