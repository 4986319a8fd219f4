#pragma once
// The records of a ledger fed to the search tables a rebuild builds from empty, the
// tables side by side on threads of their own. Each table takes record 1, then 2, and
// so on, on one thread, so it is built exactly as on the calling thread alone; no table
// waits for another's placement. The calling thread reads the records (a run of them
// ahead of the tables, into places of a ring the caller keeps and the tables read;
// each table makes its own entry of a record from its place) and keeps the run's
// progress: before record i it shows i and asks whether the operator wants to stop,
// as the rebuild on one thread does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "maintenance/Progress.h"

namespace krt {

// The ring's places unless a feed says otherwise: the records the calling thread builds
// at most ahead of the slowest table, which bounds the ring's memory, how far the
// progress runs ahead of the tables, and what a table still places after the operator's
// stop.
constexpr int32_t kFeedAhead = 2048;

// The place of the ring record i is read into (0 to places - 1).
constexpr std::size_t FeedPlace(int32_t i, int32_t places = kFeedAhead) {
  return places > 1 ? static_cast<std::size_t>((i - 1) % places) : 0;
}

struct TableFeed {
  int32_t records = 0;
  int tables = 0;
  // Threads that insert: 1 inserts on the calling thread; more (at most one per table)
  // each take every n-th table.
  unsigned threads = 1;
  // The places of the caller's ring (at least 1). A table that places its records
  // faster than another runs ahead of it by up to this many records, so a ring as long
  // as the run lets each table end at its own pace.
  int32_t places = kFeedAhead;
  // Record i into place `at` of the caller's ring (FeedPlace(i, places)), on the calling thread.
  // False: a statement gave up.
  std::function<bool(int32_t i, std::size_t at)> read;
  // Table k before its first record and before its finish, once, on table k's thread
  // (optional): what the table keeps for the whole run is made there, beside the other
  // tables', instead of on the calling thread before the first record is read. Not
  // called for a table whose thread stopped first (a failure elsewhere). False: a
  // statement gave up.
  std::function<bool(int k)> start;
  // Makes table k's entry of record i from place `at` and inserts it, on table k's
  // thread; the place is not read again for another record until every table has
  // placed record i. False: a statement gave up.
  std::function<bool(int k, std::size_t at, int32_t i)> insert;
  // Table k after its last record (also after the operator's stop), on its thread:
  // the table written out. Called only once the calling thread has read the last
  // record it reads, so a finish may use what the reading uses (the rebuild hands the
  // table's files to the ledger's unit). False: a statement gave up.
  std::function<bool(int k)> finish;
  // Once every table has placed every record it gets, on the calling thread while the
  // tables are finished (optional): the ring's places are read no more.
  std::function<void()> placed;
  // The caption shown before record i (valid until the next call).
  std::function<const std::string&(int32_t i)> caption;
};

enum class FeedOutcome {
  kDone,
  kAborted,  // stopped before record i: every table holds records 1 to i - 1, finished
  kFailed,   // a read, an insertion or a finish gave up; the others stopped
};

// Feeds records 1 to feed.records to every table. The window is served once per
// record, on the calling thread. When this returns every thread it started has ended;
// an exception of one of them is thrown again here.
FeedOutcome FeedTables(const TableFeed& feed, RunProgress& progress);

// The threads a rebuild of `tables` tables uses: one per table, at most as many as
// the machine runs at once (1 on a machine of one processor).
unsigned RebuildThreads(int tables);

}  // namespace krt
