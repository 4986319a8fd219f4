// The whole save of a waybill (two goods lines, a new consignee and a new requester)
// when the folder already holds N waybills and N customers (N = 1,000, 100,000,
// 1,000,000): checks, both party write-backs, numbering, lines, head and the five
// keys, as one write unit, through the entry's save, with the journals on. Each size
// is filled once, untimed, and kept (BenchFills.h); every case starts from a copy of
// that folder. Beside it, in the same run, SQLite stores the same rows (waybill with
// five indexes, two lines, customer and requester with five indexes each) in one
// transaction per save, with its rollback journal (the mode that can serve a share)
// and its write-ahead log. Nothing is synced to disk. Three cases: saves back to back;
// one at a time, the dirty pages written back before each (syncfs, untimed); and on a
// share-like path (every read a statement, write sets opened and closed for each save)
// whose statements and bytes per save are counted (SQLite through a counting layer).
// Every case also gives the processor time per save in user and kernel mode and the
// page faults, both sides alike.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/BenchFills.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "entry/WaybillSave.h"

namespace {

using namespace krt::bench;
using H = krt::WaybillHeadRecord;
constexpr int kTimedSaves = 300;
// One save at a time waits for the write-back before each, so fewer saves.
constexpr int kDeskSaves = 100;
constexpr int kCountedSaves = 100;

bool Open(krt::Session& s, const std::string& folder) {
  krt::SetDataFolderPaths(s, folder);
  return krt::OpenKanriFiles(s) && krt::OpenCustomerFileSet(s) && krt::OpenRequesterFileSet(s) &&
         krt::OpenWaybillFileSet(s);
}

// Waybill i: a new consignee (names of a pool, a phone on every fifth), a new
// requester, two lines.
krt::entry::WaybillBuffers Waybill(int i, int n) {
  krt::entry::WaybillBuffers b;
  H& h = b.Edited();
  h.Set(H::receptionDate, SaveDate(i, n));
  h.Set(H::deliveryDate, SaveDate(i + 1, n));
  h.Set(H::consigneeName, "お届け先" + std::to_string(i % (n / 2 + 1)) + "様");
  h.Set(H::consigneeAddress[0], "東京都千代田区" + std::to_string(i % 100));
  h.Set(H::consigneePhone, i % 5 == 0 ? "03-" + std::to_string(1000 + i % 9000) + "-0000" : "");
  h.Set(H::requesterName, "新しいご依頼主" + std::to_string(i));
  for (int l = 0; l < 2; ++l) b.Line(l, 1).Set(krt::WaybillLineRecord::goodsName, "品名" + std::to_string(l));
  return b;
}

bool Save(krt::Session& s, int i, int n) {
  krt::entry::WaybillBuffers b = Waybill(i, n);
  int32_t r = 0;
  krt::entry::SaveRequest req;
  req.today = {2024, 12, 1};
  return krt::entry::SaveWaybill(s, b, r, req).Saved();
}

const std::string* FilledFolder(int n) { return SavesFolder(n); }
const std::string* FilledPeer(int n) { return SavesPeer(n); }

template <class Counts>
void PutCounts(benchmark::State& state, const Counts& after, const Counts& before) {
  const double it = static_cast<double>(state.iterations());
  state.counters["statements"] = static_cast<double>(after.statements - before.statements) / it;
  state.counters["reads"] = static_cast<double>(after.reads - before.reads) / it;
  state.counters["read_KB"] = static_cast<double>(after.bytesRead - before.bytesRead) / 1024 / it;
  state.counters["writes"] = static_cast<double>(after.writes - before.writes) / it;
  state.counters["written_KB"] = static_cast<double>(after.bytesWritten - before.bytesWritten) / 1024 / it;
}

int32_t Waybills(krt::Session& s) {
  krt::KanriMgmtRecord counter;
  krt::ReadSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter);
  return counter.Get(krt::KanriMgmtRecord::a[0]);
}

void WholeSave(benchmark::State& state, int n, bool desk, bool counted) {
  const std::string* filled = FilledFolder(n);
  if (!filled) {
    state.SkipWithError("filling the folder failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  CountingShareEnv share;
  krt::Session s(folder, counted ? static_cast<krt::FileEnv&>(share) : krt::FileEnv::Posix());
  if (!Open(s, folder)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  s.Journals = krt::Session::JournalMode::kOn;  // journalled, nothing synced (bench_synced_save syncs)
  // The names of an operator's data folder have stood still long before a save; those
  // of a copy made a moment ago have not, and its kept files would be asked after by
  // name at every save until they have (untimed).
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  int i = Waybills(s);
  const IoCounts before = share.counts;
  ProcessTimes times;
  times.Start();
  for (auto _ : state) {
    if (desk) {
      times.Stop();
      state.PauseTiming();
      WriteBackPages(folder);
      state.ResumeTiming();
      times.Start();
    }
    if (!Save(s, ++i, n)) {
      state.SkipWithError("a save failed");
      return;
    }
  }
  times.Stop();
  times.Put(state);
  if (counted) PutCounts(state, share.counts, before);
  state.counters["waybills"] = Waybills(s);
}

void SqliteSave(benchmark::State& state, int n, const char* journalMode, bool desk, bool counted) {
  const std::string* filled = FilledPeer(n);
  if (!filled) {
    state.SkipWithError("filling the database failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  sqlite3* db = OpenPeer(folder + "/peer.db", journalMode, counted);
  {
    SavePeer peer(db);
    sqlite3_stmt* last = nullptr;
    if (!peer.ok || sqlite3_prepare_v2(db, "SELECT max(rec) FROM waybill", -1, &last, nullptr) != SQLITE_OK ||
        sqlite3_step(last) != SQLITE_ROW) {
      state.SkipWithError("cannot open the database");
    } else {
      int i = sqlite3_column_int(last, 0);
      const SqliteIoCounts before = SqliteCounts();
      ProcessTimes times;
      times.Start();
      for (auto _ : state) {
        if (desk) {
          times.Stop();
          state.PauseTiming();
          WriteBackPages(folder);
          state.ResumeTiming();
          times.Start();
        }
        if (!peer.Save(++i, n, true)) {
          state.SkipWithError(sqlite3_errmsg(db));
          break;
        }
      }
      times.Stop();
      times.Put(state);
      if (counted) PutCounts(state, SqliteCounts(), before);
    }
    sqlite3_finalize(last);
  }
  sqlite3_close(db);
}

void Register() {
  for (int n : BenchSizes()) {
    const std::string size = "/N:" + std::to_string(n);
    auto reg = [&](const std::string& name, int iterations, auto body) {
      benchmark::RegisterBenchmark((name + size).c_str(), body)
          ->Iterations(iterations)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    };
    reg("WholeSave/desk:0", kTimedSaves, [=](benchmark::State& st) { WholeSave(st, n, false, false); });
    reg("WholeSave/desk:1", kDeskSaves, [=](benchmark::State& st) { WholeSave(st, n, true, false); });
    reg("WholeSaveShare", kCountedSaves, [=](benchmark::State& st) { WholeSave(st, n, false, true); });
    for (int desk : {0, 1}) {
      reg("SqliteSave/rollback/desk:" + std::to_string(desk), desk ? kDeskSaves : kTimedSaves,
          [=](benchmark::State& st) { SqliteSave(st, n, "DELETE", desk != 0, false); });
      reg("SqliteSave/wal/desk:" + std::to_string(desk), desk ? kDeskSaves : kTimedSaves,
          [=](benchmark::State& st) { SqliteSave(st, n, "WAL", desk != 0, false); });
    }
    reg("SqliteSaveShare/rollback", kCountedSaves,
        [=](benchmark::State& st) { SqliteSave(st, n, "DELETE", false, true); });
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
