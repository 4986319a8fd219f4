#pragma once
// What the lookups trust of a table another program may be changing while they read
// it: no more blocks than a(0) says and the directory file holds, no block record
// whose slots are 0 or run backwards, no more than 200 entries in a block. Whatever
// else a half-done change leaves, the lookups read it as it is and carry on.

#include <algorithm>
#include <cstdint>

#include "index/BlockScheme.h"
#include "index/TableView.h"

namespace krt {

// The number of directory records a lookup walks: a(0), cut to what the file holds.
inline bool LiveBlockCount(TableView& v, int32_t& blocks) {
  int32_t inFile = 0;
  if (!v.LoadCounter() || !v.DirRecordsInFile(inFile)) return false;
  blocks = std::max(0, std::min(v.A0(), inFile));
  return true;
}

// Directory record d as a lookup reads it; `usable` is false for a record that
// describes no block. The slots are fetched in one read.
inline bool ReadLookupBlock(TableView& v, int32_t d, SearchDirEntry& rec, BlockRef& b, bool& usable) {
  if (!v.GetDir(d, rec)) return false;
  b = BlockOf(v.Desc(), rec, d);
  usable = b.first >= 1 && b.last >= b.first;
  if (!usable) return true;
  if (b.last - b.first + 1 > kBlockSlots) b.last = static_cast<int32_t>(int64_t{b.first} + kBlockSlots - 1);
  return v.LoadEntries(b.first, b.last);
}

// The directory record a search starts at: the first block that can hold the key,
// the one before the first record whose first key does not lie below the key; 1 at
// least, 0 for a table without blocks. A run of blocks that begin with the key (every
// customer without a phone number) is entered at its start, not wherever a bisection
// meets it. `compare(rec)` is the sign of (the record's first key - the key). `blocks`
// is the number of directory records the walk from there may go to (LiveBlockCount).
template <class Compare>
bool FindStartBlock(TableView& v, Compare compare, int32_t& position, int32_t& blocks) {
  if (!LiveBlockCount(v, blocks)) return false;
  if (blocks == 0) {
    position = 0;
    return true;
  }
  int32_t lo = 1, hi = blocks;
  SearchDirEntry rec;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (!v.GetDir(mid, rec)) return false;
    if (compare(rec) < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  position = lo > 1 ? lo - 1 : 1;
  return true;
}

template <class Compare>
bool FindStartBlock(TableView& v, Compare compare, int32_t& position) {
  int32_t blocks = 0;
  return FindStartBlock(v, compare, position, blocks);
}

// The first place (1 = the block's first entry) of the block whose entry does not lie
// below the key; `hit` when that entry equals it. `compare(entry)` is the sign of (the
// entry's key - the key).
template <class Compare>
bool FirstNotBelow(TableView& v, const BlockRef& b, Compare compare, int32_t& p, bool& hit) {
  int32_t lo = 1, hi = b.last - b.first + 1;
  SearchKeyEntry e;
  p = 0;
  hit = false;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (!v.GetEntry(b.first + mid - 1, e)) return false;
    int c = compare(e);
    if (c == 0) {
      hit = true;
      p = mid;
      break;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (!hit) {
    p = lo;
    return true;
  }
  while (p > 1) {
    if (!v.GetEntry(b.first + p - 2, e)) return false;
    if (compare(e) != 0) break;
    --p;
  }
  return true;
}

}  // namespace krt
