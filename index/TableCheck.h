#pragma once
// The invariant check of one search table, for tests and for telling whether a table
// needs its rebuild: the counters, every live block inside its own region with 1 to
// 200 entries, entries sorted inside each block and from block to block, directory
// records past a(0) blank, the mirror exact both ways (mirror[r] = s exactly when slot
// s of a live block holds record r's entry), and every record of the ledger listed
// once. Reads the files in runs through the given file set, never a whole file, and
// walks no more directory records than the file holds; writes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Session.h"
#include "index/TableDesc.h"

namespace krt {

// Appends one line per broken rule (at most `limit` lines); true when none is broken.
// `recordCount` is the ledger's highest record number (the mirror records checked).
// `listed(r)`, when given, tells which records must have an entry (a test that takes
// entries out on purpose); otherwise every record 1 to recordCount must.
bool CheckTable(Session& s, const TableDesc& desc, int32_t recordCount, std::vector<std::string>& problems,
                bool writeSet = false, std::size_t limit = 20, const std::function<bool(int32_t)>& listed = {});

}  // namespace krt
