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
  if (b.last - b.first + 1 > kBlockSlots) b.last = b.first + kBlockSlots - 1;
  return v.LoadEntries(b.first, b.last);
}

}  // namespace krt
