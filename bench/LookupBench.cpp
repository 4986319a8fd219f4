// Cost of a lookup dialog's search of 200 rows at N stored waybills and N customers
// (N = 1,000, 100,000, 1,000,000; the saves' folder of BenchFills.h, each day's
// waybills spread over the whole head file): the waybills from a reception date on and from the start
// of the own-number table, and the customers from the start of the name table, each
// row read from its records as the list shows it. Next to it, in the same run, SQLite
// answering the same question from tables of the same rows whose indexes hold what the
// key entries hold (rollback journal; the mode does not change a read). A third case
// counts the statements and bytes of one search on a share-like path (every read a
// statement), SQLite's through a counting file layer. The data is filled once,
// untimed, and kept.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "bench/BenchFills.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/Settings.h"
#include "lookup/LookupList.h"

namespace {

using namespace krt::bench;

// What a case asks: 0 waybills from the first own number, 1 waybills from a date in
// the middle of the days, 2 customers from the first name. Within a date the list goes
// by record number, which is the own number here: SQLite's order by the own number
// follows its index without a sort.
struct Question {
  krt::LookupKind kind;
  int16_t searchKind;
  const char* typed;
  const char* sql;
};
const Question kQuestions[] = {
    {krt::LookupKind::kWaybills, 0, "",
     "SELECT rec, own, consignee, requester_name, reception, delivery FROM waybill"
     " WHERE own >= ? AND deleted = 0 ORDER BY own, rec LIMIT 200"},
    {krt::LookupKind::kWaybills, 1, "2024/02/20",
     "SELECT rec, reception, own, consignee, requester_name, delivery FROM waybill"
     " WHERE reception >= ? AND deleted = 0 ORDER BY reception, own LIMIT 200"},
    {krt::LookupKind::kCustomers, 1, "",
     "SELECT rec, name, reading, phone, address, no FROM customer WHERE name >= ? ORDER BY name, rec LIMIT 200"},
};

const std::string* FilledFolder(int n, int) { return SavesFolder(n); }
const std::string* FilledPeer(int n, int) { return SavesPeer(n); }

template <class Counts>
void PutCounts(benchmark::State& state, const Counts& after, const Counts& before) {
  const double it = static_cast<double>(state.iterations());
  state.counters["statements"] = static_cast<double>(after.statements - before.statements) / it;
  state.counters["reads"] = static_cast<double>(after.reads - before.reads) / it;
  state.counters["read_KB"] = static_cast<double>(after.bytesRead - before.bytesRead) / 1024 / it;
}

// The reads never change the folder: the filled one is read where it lies (opening only
// the files it holds).
void Lookup(benchmark::State& state, int n, int q, bool counted) {
  const std::string* folder = FilledFolder(n, q);
  if (!folder) {
    state.SkipWithError("cannot fill the data files");
    return;
  }
  CountingShareEnv share;
  krt::Session s(*folder, counted ? static_cast<krt::FileEnv&>(share) : krt::FileEnv::Posix());
  krt::SetDataFolderPaths(s, *folder);
  if (!krt::OpenKanriFiles(s) || !(q == 2 ? krt::OpenCustomerFileSet(s) : krt::OpenWaybillFileSet(s))) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  const Question& question = kQuestions[q];
  krt::LookupMemory memory;
  krt::LookupList list(s, question.kind, memory);
  list.ChooseKind(question.searchKind);
  const std::size_t rows = static_cast<std::size_t>(std::min(n, 200));
  // One search untimed first, on both sides: a page cache another program emptied would
  // otherwise make one cold search the whole figure.
  list.Search(question.typed);
  const IoCounts before = share.counts;
  for (auto _ : state) {
    if (!list.Search(question.typed) || list.Rows().size() != rows) {
      state.SkipWithError("the search did not give its rows");
      return;
    }
    benchmark::DoNotOptimize(list.Rows().back().cells[0]);
  }
  if (counted) PutCounts(state, share.counts, before);
}

void SqliteLookup(benchmark::State& state, int n, int q, bool counted) {
  const std::string* folder = FilledPeer(n, q);
  sqlite3* db = folder ? OpenPeer(*folder + "/peer.db", "DELETE", counted) : nullptr;
  sqlite3_stmt* st = nullptr;
  if (!db || sqlite3_prepare_v2(db, kQuestions[q].sql, -1, &st, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  const std::string from = q == 1 ? "20240220" : "";
  const int rows = std::min(n, 200);
  auto query = [&](std::string& last) {
    if (q == 0) {
      sqlite3_bind_int(st, 1, 0);
    } else {
      sqlite3_bind_text(st, 1, from.c_str(), -1, SQLITE_STATIC);
    }
    int got = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++got;
      for (int c = 1; c < 6; ++c) last = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    }
    sqlite3_reset(st);
    return got;
  };
  std::string last;
  query(last);  // untimed, as the suite's first search
  const SqliteIoCounts before = SqliteCounts();
  for (auto _ : state) {
    if (query(last) != rows) {
      state.SkipWithError("the query did not give its rows");
      break;
    }
    benchmark::DoNotOptimize(last);
  }
  if (counted) PutCounts(state, SqliteCounts(), before);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void Register() {
  const char* names[] = {"FromFirstOwnNumber", "FromReceptionDate", "CustomersFromFirstName"};
  for (int n : BenchSizes())
    for (int q = 0; q < 3; ++q) {
      const std::string args = std::string("/") + names[q] + "/N:" + std::to_string(n);
      auto reg = [&](const std::string& name, auto body) {
        benchmark::RegisterBenchmark((name + args).c_str(), body)->Unit(benchmark::kMillisecond);
      };
      reg("Lookup200", [=](benchmark::State& st) { Lookup(st, n, q, false); });
      reg("SqliteLookup200", [=](benchmark::State& st) { SqliteLookup(st, n, q, false); });
      reg("Lookup200Share", [=](benchmark::State& st) { Lookup(st, n, q, true); });
      reg("SqliteLookup200Share", [=](benchmark::State& st) { SqliteLookup(st, n, q, true); });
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
