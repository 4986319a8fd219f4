#pragma once
// The rebuild of a data kind's search tables from its ledger: every record's keys are
// inserted in record-number order into empty tables by the engine's own insertion
// (BlockScheme.h), exactly as one insertion after another into the files would place
// them, but on tables held in memory; each finished file is then written once, from
// its first record to its last.
//
// One lock, the ledger's counter record taken through the management file's write
// handle (slot 100), is held from the clearing of the tables to the end of the run, so
// no writer of the ledger changes it meanwhile. The tables are cleared in place (cut
// to nothing, counters zeroed) and only while no other program has one of their files
// open. After an abort the tables hold records 1 to i - 1, consistent with their
// counters and mirrors; after a failure they are left empty and consistent.

#include <string>

#include "common/Session.h"
#include "maintenance/DataFiles.h"
#include "maintenance/Progress.h"

namespace krt {

enum class RebuildStatus {
  kDone,
  kAborted,      // stopped by the operator between two records
  kLockFailed,   // the ledger's counter record is held by another program
  kFilesInUse,   // another program has a table file open: nothing was cleared
  kFailed,       // a file statement gave up; the tables are left empty
};

// The caption the run shows for record i of count: "<text>(<percent>%)".
std::string RebuildCaption(DataKind kind, int32_t i, int32_t count);

// Clears and rebuilds the kind's tables. The session's data file paths must be set;
// the management file's write handle and the kind's write set are opened and closed
// here (they must not be open already). The bar runs from 1 to the record count (2
// for fewer than two records), and the window is served once per record.
RebuildStatus RebuildSearchKeys(Session& s, DataKind kind, RunProgress& progress);

}  // namespace krt
