#pragma once
// The rebuild of a data kind's search tables from its ledger: every record's keys are
// inserted in record-number order into empty tables by the engine's own insertion
// (BlockScheme.h), exactly as one insertion after another into the files would place
// them, but on tables held in memory beside the files; the new tables then replace the
// old ones as one write unit of the ledger (Journal.h): each file written whole and cut
// to its new length, with the table counter records. A run killed before the unit's
// journal was whole leaves the old tables; one killed after it leaves the new tables
// to the next writer of the ledger, which completes the unit before it writes.
//
// One lock, the ledger's counter record taken through the management file's write
// handle (slot 100), is held from the reading of the ledger to the end of the run, so
// no writer of the ledger changes it meanwhile. The tables are replaced only while no
// other program has one of their files open. After an abort the tables hold records 1
// to i - 1, consistent with their counters and mirrors, and the ledger's keys mark
// (FileSets.h) stands, so no writer registers a number the tables miss; after a failure
// they are as they were. A whole run removes the mark.

#include <string>

#include "common/Session.h"
#include "maintenance/DataFiles.h"
#include "maintenance/Progress.h"

namespace krt {

enum class RebuildStatus {
  kDone,
  kAborted,      // stopped by the operator between two records
  kLockFailed,   // the ledger's counter record is held by another program
  kFilesInUse,   // another program has a table file open: nothing was changed
  kDamaged,      // the ledger's counter lies past the records its file holds: nothing was changed
  kFailed,       // a file statement gave up; the tables are as they were (or, when
                 // the unit's journal was whole, completed by the next writer)
};

// The caption the run shows for record i of count: "<text>(<percent>%)".
std::string RebuildCaption(DataKind kind, int32_t i, int32_t count);

// Rebuilds the kind's tables. The session's data file paths must be set;
// the management file's write handle and the kind's write set are opened and closed
// here (they must not be open already). The bar runs from 1 to the record count (2
// for fewer than two records), and the window is served once per record, on the
// calling thread. The tables are built side by side on `threads` threads (0: one per
// table, as many as the machine runs at once; TableFeed.h), each the same bytes, the
// ledger read at most `places` records ahead of the slowest table (0: the whole ledger
// up to 262,144 records; every record is kept packed for the run, and each table makes
// its entries from it), and
// each table's files are written in place by its own thread as soon as it is built.
RebuildStatus RebuildSearchKeys(Session& s, DataKind kind, RunProgress& progress, unsigned threads = 0,
                                int32_t places = 0);
// The same for a caller that has opened the management file's write handle and holds
// the kind's counter lock through it (a longer change of the ledger that ends with the
// rebuild); both are left as they are.
RebuildStatus RebuildSearchKeysHeld(Session& s, DataKind kind, RunProgress& progress, unsigned threads = 0,
                                    int32_t places = 0);

}  // namespace krt
