#pragma once
// The invariant check of one search table, for tests and for telling whether a table
// needs its rebuild: the counters, every live block inside its own region with 1 to
// 200 entries, entries sorted inside each block and from block to block, directory
// records past a(0) blank, and the mirror exact both ways (mirror[r] = s exactly when
// slot s of a live block holds record r's entry). Reads the files whole through the
// given file set; writes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"
#include "index/TableDesc.h"

namespace krt {

// Appends one line per broken rule (at most `limit` lines); true when none is broken.
// `recordCount` is the ledger's highest record number (the mirror records checked).
bool CheckTable(Session& s, const TableDesc& desc, int32_t recordCount, std::vector<std::string>& problems,
                bool writeSet = false, std::size_t limit = 20);

}  // namespace krt
