#pragma once
// The block scheme of a search table, the same for every ledger and the waybills: the
// searches that place a key (which block, which slot, where a new block's directory
// record goes, which block holds a slot), the moves that open and close gaps with
// their mirror upkeep, and the insertion of an entry with its carries and splits.
//
// All of them work on a TableView: they read and change records in memory, and the
// caller flushes the view when the whole change is done. Every operation returns
// false when a file statement gave up or the table is found damaged where it must
// change it (a block outside its region or larger than 200 entries, a slot outside
// the block it is said to lie in); nothing is ever written outside a block's region.
// Keys are compared by the one order of KeyOrder.h.
//
// The moves renumber only the mirror values of the entries they move (each entry
// carries its record number): on a consistent table that is exactly the set of mirror
// values a scan of the whole mirror would change.

#include <cstdint>
#include <functional>

#include "index/KeyOrder.h"
#include "index/TableView.h"

namespace krt {

// A block as its directory record describes it.
struct BlockRef {
  int32_t dir = 0;    // directory record number
  int32_t first = 0;  // first slot (0: a blank record, no block)
  int32_t last = 0;
  // In 64 bits: a damaged record may hold any two numbers.
  int32_t Count() const {
    if (first == 0) return 0;
    int64_t n = int64_t{last} - first + 1;
    return static_cast<int32_t>(n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n);
  }
};
BlockRef BlockOf(const TableDesc& desc, const SearchDirEntry& rec, int32_t dir);

// The directory record of the block that takes the key: 0 for an empty table.
bool FindBlock(TableView& v, const SortKey& key, int32_t& dir);
// The slot inside block `dir` where a new entry with the key goes: after every equal
// entry, else at the first greater one, else one past the last (a run of equal keys
// that fills a block of 200 gives its last slot). 0 for a blank directory record.
bool FindSlot(TableView& v, int32_t dir, const SortKey& key, int32_t& slot);
// The directory position of a new block whose first key is `key`, among the blocks
// counted in a(0); a split asks before it counts the new block.
bool FindPos(TableView& v, const SortKey& key, int32_t& pos);
// The directory record whose block holds the slot; 0 when none does.
bool Locate(TableView& v, int32_t slot, int32_t& dir);

// Directory records p .. a(1) move up by one; record p keeps its content.
bool RecordGap(TableView& v, int32_t p);
// Entries p .. last of block `dir` move up one slot (the block grows by one).
bool InsertAt(TableView& v, int32_t dir, int32_t p);
// Entries p .. last - 1 of a full block move up one slot, the last one is overwritten.
bool InsertAfter(TableView& v, int32_t dir, int32_t p);
// Removes the entry at slot p from block `dir`: the entries behind it move down, the
// freed slot is blanked, its mirror value becomes 0; a block left empty leaves the
// directory.
bool Remove(TableView& v, int32_t p, int32_t dir);

// Whether the table may be changed: counters with 0 <= a(0) <= a(1) <= kMaxBlocks, a(0)
// directory records in the file, and a table counted empty whose directory holds no
// block. Asked once per view by every change below, at a cost that does not grow with
// the table; the directory records a change reads are checked as they are read (a
// block outside its own allocated region, or one that another record read by the same
// change names, is damage). False (nothing to be written) for a damaged table, which
// the search-key rebuild mends.
bool CheckTableForChange(TableView& v);

// Inserts the entry (record number r) at the place of its key, with the block
// scheme's fill limits (100 for the last block, 200 for every other), carries and
// splits, and points mirror record r at it.
bool InsertEntry(TableView& v, const SearchKeyEntry& e, int32_t r);

// Record r's entry becomes e. When mirror record r points at r's entry inside a block
// and `sameKey(entry in place, e)` holds, e is written in place; otherwise the entry is
// taken out of its block (an entry no block holds, left by a change that stopped
// before its directory record, is left where it lies) and e inserted at its key's
// place. A mirror value of 0 only inserts. False when the mirror points at another
// record's entry (a damaged mirror: writing there would overwrite it) or a statement
// fails. The key in place decides, not one rebuilt from a stored record: after a save
// that stopped half-way the record may already hold the new texts. `former`, when
// given, is the entry the record had before this change: with the mirror value lost,
// the entry is looked for in the run of the new key and then of the former one, so a
// changed key does not leave the old entry beside the new.
bool ReplaceEntry(TableView& v, const SearchKeyEntry& e, int32_t r,
                  const std::function<bool(const SearchKeyEntry&, const SearchKeyEntry&)>& sameKey,
                  const SearchKeyEntry* former = nullptr);

// Copies an entry's key (and sub-keys) into a directory record's first or last key.
void SetFirstKeyFrom(const TableDesc& desc, SearchDirEntry& rec, const SearchKeyEntry& e);
void SetLastKeyFrom(const TableDesc& desc, SearchDirEntry& rec, const SearchKeyEntry& e);

}  // namespace krt
