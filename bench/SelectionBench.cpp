// The batch print selection at N stored waybills (N = 1,000, 100,000, 1,000,000;
// the saves' folder of BenchFills.h: 100 days, each day's waybills spread over the
// whole head file, every second one printed): the waybills of ten days (a tenth of them), every
// printed state and new issue only. Next to it, in the same run, SQLite answering the
// same question from a table of the same rows with an index on the reception date that
// holds what the key entry holds (the marks and the line count), so that it answers
// from the index alone. A third case counts the statements and bytes of one selection
// on a share-like path, SQLite's through a counting file layer. The data is filled
// once, untimed, and kept.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "batchprint/WaybillSelection.h"
#include "bench/BenchFills.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/Settings.h"

namespace {

using namespace krt::bench;

const std::string* FilledFolder(int n) { return SavesFolder(n); }
const std::string* FilledPeer(int n) { return SavesPeer(n); }

// Days 40 to 49: the records r with (r * 37) % 100 in that range; half of them new.
int Expected(int n, bool newIssue) {
  int count = 0;
  for (int r = 1; r <= n; ++r) {
    const int day = (r * 37) % kReadDays;
    if (day >= 40 && day <= 49 && (!newIssue || r % 2 == 0)) ++count;
  }
  return count;
}

template <class Counts>
void PutCounts(benchmark::State& state, const Counts& after, const Counts& before) {
  const double it = static_cast<double>(state.iterations());
  state.counters["statements"] = static_cast<double>(after.statements - before.statements) / it;
  state.counters["reads"] = static_cast<double>(after.reads - before.reads) / it;
  state.counters["read_KB"] = static_cast<double>(after.bytesRead - before.bytesRead) / 1024 / it;
}

// issue 2: every printed state; 0: new issue only.
void Select(benchmark::State& state, int n, int16_t issue, bool counted) {
  const std::string* folder = FilledFolder(n);
  if (!folder) {
    state.SkipWithError("cannot fill the data files");
    return;
  }
  CountingShareEnv share;
  krt::Session s(*folder, counted ? static_cast<krt::FileEnv&>(share) : krt::FileEnv::Posix());
  krt::SetDataFolderPaths(s, *folder);
  if (!krt::OpenKanriFiles(s) || !krt::OpenWaybillFileSet(s)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  const std::string from = DateText(40), to = DateText(49);
  const int expected = Expected(n, issue == 0);
  // One selection untimed first, on both sides: a page cache another program emptied
  // would otherwise make one cold selection the whole figure.
  {
    std::vector<int32_t> list;
    int32_t count = 0;
    int64_t lines = 0;
    krt::SearchWaybillsForPrint(s, 1, from, to, list, count, issue, lines);
  }
  const IoCounts before = share.counts;
  for (auto _ : state) {
    std::vector<int32_t> list;
    int32_t count = 0;
    int64_t lines = 0;
    if (!krt::SearchWaybillsForPrint(s, 1, from, to, list, count, issue, lines) || count != expected) {
      state.SkipWithError("the selection did not give the waybills of the ten days");
      return;
    }
    benchmark::DoNotOptimize(list.back());
  }
  if (counted) PutCounts(state, share.counts, before);
  state.counters["selected"] = expected;
}

void SqliteSelect(benchmark::State& state, int n, bool newIssue, bool counted) {
  const std::string* folder = FilledPeer(n);
  sqlite3* db = folder ? OpenPeer(*folder + "/peer.db", "DELETE", counted) : nullptr;
  // Within a date by record number, which is the own number here: the index's order.
  const char* sql = newIssue ? "SELECT rec, lines FROM waybill WHERE reception BETWEEN ? AND ? AND deleted = 0"
                               " AND printed = 0 ORDER BY reception, own"
                             : "SELECT rec, lines FROM waybill WHERE reception BETWEEN ? AND ? AND deleted = 0"
                               " ORDER BY reception, own";
  sqlite3_stmt* q = nullptr;
  if (!db || sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  const std::string from = DateText(40), to = DateText(49);
  const std::size_t expected = static_cast<std::size_t>(Expected(n, newIssue));
  auto query = [&](std::vector<int32_t>& list) {
    sqlite3_bind_text(q, 1, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 2, to.c_str(), -1, SQLITE_STATIC);
    int64_t lines = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      list.push_back(sqlite3_column_int(q, 0));
      lines += sqlite3_column_int(q, 1);
    }
    sqlite3_reset(q);
    benchmark::DoNotOptimize(lines);
  };
  {
    std::vector<int32_t> list;
    query(list);  // untimed, as the suite's first selection
  }
  const SqliteIoCounts before = SqliteCounts();
  for (auto _ : state) {
    std::vector<int32_t> list;
    query(list);
    if (list.size() != expected) {
      state.SkipWithError("the query did not give the waybills of the ten days");
      break;
    }
    benchmark::DoNotOptimize(list.back());
  }
  if (counted) PutCounts(state, SqliteCounts(), before);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void Register() {
  for (int n : BenchSizes())
    for (int issue : {2, 0}) {
      const std::string args = std::string(issue == 0 ? "/new" : "/all") + "/N:" + std::to_string(n);
      auto reg = [&](const std::string& name, auto body) {
        benchmark::RegisterBenchmark((name + args).c_str(), body)->Unit(benchmark::kMillisecond);
      };
      reg("SelectTenDays", [=](benchmark::State& st) { Select(st, n, static_cast<int16_t>(issue), false); });
      reg("SqliteTenDays", [=](benchmark::State& st) { SqliteSelect(st, n, issue == 0, false); });
      reg("SelectTenDaysShare", [=](benchmark::State& st) { Select(st, n, static_cast<int16_t>(issue), true); });
      reg("SqliteTenDaysShare", [=](benchmark::State& st) { SqliteSelect(st, n, issue == 0, true); });
    }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
