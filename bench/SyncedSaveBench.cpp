// What it costs to make a save survive a power cut: the whole save of a waybill (two
// goods lines, a new consignee and a new requester, as in bench_save) into a folder of
// N waybills and N customers (N = 1,000, 100,000, 1,000,000), with the journals synced
// at their commit points (the default) and, for the difference, journalled without
// syncs. Beside it, in the same run and on the same disk, SQLite stores the same rows
// in one transaction per save with synchronous=FULL: with its rollback journal (the
// peer), and with its write-ahead log.
//
// The folders are the ones bench_save fills and keeps (BenchFills.h); each case works
// on a copy in the temporary folder (TMPDIR, default /tmp), which must lie on a disk,
// not in memory, for the syncs to mean anything. A folder in use has its journals at
// the length its first saves gave them: each case makes a journal's worth of saves
// before the timed ones, SQLite's as many, and says their mean apart (first_us).
//
// The syncs of a save are counted on both sides, in cases of their own (a counting
// layer costs time): the suite's through a file layer that counts every sync of a file
// or a folder, on a local folder and on a share-like path (reads as statements), and
// SQLite's xSync calls through its counting layer (SqliteSync, rollback journal,
// synchronous=FULL). The counter "syncs" is per save.
//
// Beside each layer's own count, every case counts the system calls that wait for the
// disk the same way on both sides (counter "disk_syncs", per save): this program
// defines fsync, fdatasync, sync_file_range and msync over the C library's, so the
// suite's code and the system's SQLite library both call them (through the dynamic
// linker), and counts a call that waits (sync_file_range with a wait flag, msync with
// MS_SYNC), and the time spent in those calls ("sync_us", per save). A
// sync_file_range that only starts the write-back is counted apart ("writebacks").
// The process's processor time (user_us, kernel_us, all threads) and the slowest save
// of a case (slowest_us) say where the rest goes.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "bench/BenchFills.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "entry/WaybillSave.h"

namespace {

// The system calls of this process that wait for the disk, on any thread.
std::atomic<uint64_t> gDiskSyncs{0};
std::atomic<uint64_t> gWriteBacks{0};
// The nanoseconds spent in them.
std::atomic<uint64_t> gSyncWait{0};

uint64_t Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Calls `real`, counted as a wait for the disk.
template <typename F, typename... A>
int Waited(F real, A... args) {
  gDiskSyncs.fetch_add(1, std::memory_order_relaxed);
  const uint64_t from = Now();
  const int r = real(args...);
  gSyncWait.fetch_add(Now() - from, std::memory_order_relaxed);
  return r;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  return Waited(real, fd);
}

int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  return Waited(real, fd);
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  static const auto real = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  if ((flags & (SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WAIT_AFTER)) != 0)
    return Waited(real, fd, offset, count, flags);
  gWriteBacks.fetch_add(1, std::memory_order_relaxed);
  return real(fd, offset, count, flags);
}

int msync(void* addr, size_t length, int flags) {
  static const auto real = Next<int (*)(void*, size_t, int)>("msync");
  return (flags & MS_SYNC) != 0 ? Waited(real, addr, length, flags) : real(addr, length, flags);
}

}  // extern "C"

namespace {

// The disk's system calls made while it lives, put per save into the case's counters.
class DiskSyncs {
 public:
  DiskSyncs() : syncs_(gDiskSyncs.load()), writeBacks_(gWriteBacks.load()), wait_(gSyncWait.load()) {}
  void Report(benchmark::State& state) const {
    const auto it = static_cast<double>(state.iterations());
    state.counters["disk_syncs"] = static_cast<double>(gDiskSyncs.load() - syncs_) / it;
    state.counters["writebacks"] = static_cast<double>(gWriteBacks.load() - writeBacks_) / it;
    state.counters["sync_us"] = static_cast<double>(gSyncWait.load() - wait_) / 1e3 / it;
  }

 private:
  uint64_t syncs_, writeBacks_, wait_;
};

using namespace krt::bench;
using H = krt::WaybillHeadRecord;
// Before it is timed or counted, each case makes this many saves (SQLite's as many):
// the filled folders stand for folders in use, whose journals have the length a first
// chain gave them (a new folder's first saves make each journal longer a megabyte at a
// time, some milliseconds a step). Their mean is the counter first_us.
constexpr int kFirstSaves = krt::kJournalChainUnits + 2;
// Two full journals of each ledger: the times and the counts include the forcing of
// their files at the rate a folder in use has them.
constexpr int kTimedSaves = 2 * krt::kJournalChainUnits;
constexpr int kCountedSaves = 2 * krt::kJournalChainUnits;

// Makes kFirstSaves saves by `save(i)` from i + 1 on (i ends at the last); their mean
// into the counter `name`. False when one failed.
template <class SaveOne>
bool FirstSaves(benchmark::State& state, int& i, SaveOne save, const char* name = "first_us") {
  const uint64_t from = Now();
  for (int k = 0; k < kFirstSaves; ++k)
    if (!save(++i)) return false;
  state.counters[name] = static_cast<double>(Now() - from) / 1e3 / kFirstSaves;
  return true;
}

// Times one save by `save(i)` from i + 1 on for each iteration of the case, with the
// process's times, the disk's syncs and the slowest save as counters. False when one
// failed (the case is then stopped at it).
template <class SaveOne>
bool TimedSaves(benchmark::State& state, int& i, SaveOne save) {
  const DiskSyncs disk;
  ProcessTimes times;
  times.Start();
  uint64_t slowest = 0;
  for (auto _ : state) {
    const uint64_t from = Now();
    if (!save(++i)) return false;
    slowest = std::max(slowest, Now() - from);
  }
  times.Stop();
  times.Put(state);
  disk.Report(state);
  // The slowest save: one that fills a journal forces its ledger's files (the checkpoint).
  state.counters["slowest_us"] = static_cast<double>(slowest) / 1e3;
  return true;
}

// The peer ready to save with synchronous=FULL, `highest` its highest waybill (asked
// through `last`, which the caller finalizes either way).
bool ReadyPeer(sqlite3* db, const SavePeer& peer, sqlite3_stmt*& last, int& highest) {
  if (!peer.ok || !Exec(db, "PRAGMA synchronous=FULL") ||
      sqlite3_prepare_v2(db, "SELECT max(rec) FROM waybill", -1, &last, nullptr) != SQLITE_OK ||
      sqlite3_step(last) != SQLITE_ROW)
    return false;
  highest = sqlite3_column_int(last, 0);
  return true;
}

bool Open(krt::Session& s, const std::string& folder) {
  krt::SetDataFolderPaths(s, folder);
  return krt::OpenKanriFiles(s) && krt::OpenCustomerFileSet(s) && krt::OpenRequesterFileSet(s) &&
         krt::OpenWaybillFileSet(s);
}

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

int32_t Waybills(krt::Session& s) {
  krt::KanriMgmtRecord counter;
  krt::ReadSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter);
  return counter.Get(krt::KanriMgmtRecord::a[0]);
}

// `counting`, when given, is the file layer the save goes through (syncs counted).
void WholeSave(benchmark::State& state, int n, bool synced, CountingShareEnv* counting = nullptr) {
  const std::string* filled = SavesFolder(n);
  if (!filled) {
    state.SkipWithError("filling the folder failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  krt::Session s(folder, counting ? static_cast<krt::FileEnv&>(*counting) : krt::FileEnv::Posix());
  if (!Open(s, folder)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  if (!synced) s.Journals = krt::Session::JournalMode::kOn;
  int i = Waybills(s);
  if (!FirstSaves(state, i, [&](int k) { return Save(s, k, n); })) {
    state.SkipWithError("a save failed");
    return;
  }
  const uint64_t syncsBefore = counting ? counting->counts.syncs : 0;
  if (!TimedSaves(state, i, [&](int k) { return Save(s, k, n); })) {
    state.SkipWithError("a save failed");
    return;
  }
  if (counting)
    state.counters["syncs"] =
        static_cast<double>(counting->counts.syncs - syncsBefore) / static_cast<double>(state.iterations());
}

void SqliteSave(benchmark::State& state, int n, bool wal, bool counted = false) {
  const std::string* filled = SavesPeer(n);
  if (!filled) {
    state.SkipWithError("filling the database failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  sqlite3* db = OpenPeer(folder + "/peer.db", wal ? "WAL" : "DELETE", counted);
  {
    SavePeer peer(db);
    sqlite3_stmt* last = nullptr;
    int i = 0;
    const auto save = [&](int k) { return peer.Save(k, n, true); };
    if (!ReadyPeer(db, peer, last, i)) {
      state.SkipWithError("cannot open the database");
    } else if (!FirstSaves(state, i, save)) {
      state.SkipWithError(sqlite3_errmsg(db));
    } else if (const uint64_t before = SqliteCounts().syncs; !TimedSaves(state, i, save)) {
      state.SkipWithError(sqlite3_errmsg(db));
    } else if (counted) {
      state.counters["syncs"] =
          static_cast<double>(SqliteCounts().syncs - before) / static_cast<double>(state.iterations());
    }
    sqlite3_finalize(last);
  }
  sqlite3_close(db);
}

// The suite's synced save and SQLite's (rollback journal, synchronous=FULL) by turns in
// one case, each on its own copy: runs of kTurn saves, the side that goes first changing
// from run to run, so that both meet the disk in the same moments (from one case to the
// next its syncs take some tens of percent more or less). Counters: each side's mean
// save (suite_us, sqlite_us) and their ratio.
constexpr int kTurn = 16;

void SavesByTurns(benchmark::State& state, int n) {
  const std::string* filled = SavesFolder(n);
  const std::string* peerFilled = SavesPeer(n);
  if (!filled || !peerFilled) {
    state.SkipWithError("filling the folder or the database failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  const std::string* peerCopy = copy ? CaseCopy(state, *peerFilled, 1) : nullptr;
  if (!copy || !peerCopy) return;
  krt::Session s(*copy, krt::FileEnv::Posix());
  if (!Open(s, *copy)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  sqlite3* db = OpenPeer(*peerCopy + "/peer.db", "DELETE");
  {
    SavePeer peer(db);
    sqlite3_stmt* last = nullptr;
    int i = Waybills(s), k = 0;
    if (!ReadyPeer(db, peer, last, k)) {
      state.SkipWithError("cannot open the database");
    } else if (!FirstSaves(state, i, [&](int x) { return Save(s, x, n); }) ||
               !FirstSaves(state, k, [&](int x) { return peer.Save(x, n, true); }, "sqlite_first_us")) {
      state.SkipWithError("a save failed");
    } else {
      uint64_t suite = 0, sqlite = 0;
      bool ok = true;
      for (auto _ : state) {
        for (int run = 0; ok && run < kTimedSaves / kTurn; ++run) {
          for (int side = 0; ok && side < 2; ++side) {
            const bool ours = (side == 0) == (run % 2 == 0);
            const uint64_t from = Now();
            for (int t = 0; ok && t < kTurn; ++t) ok = ours ? Save(s, ++i, n) : peer.Save(++k, n, true);
            (ours ? suite : sqlite) += Now() - from;
          }
        }
      }
      if (!ok) {
        state.SkipWithError("a save failed");
      } else {
        state.counters["suite_us"] = static_cast<double>(suite) / 1e3 / kTimedSaves;
        state.counters["sqlite_us"] = static_cast<double>(sqlite) / 1e3 / kTimedSaves;
        state.counters["ratio"] = sqlite ? static_cast<double>(suite) / static_cast<double>(sqlite) : 0;
      }
    }
    sqlite3_finalize(last);
  }
  sqlite3_close(db);
}

void Register() {
  for (int n : BenchSizes()) {
    const std::string size = "/N:" + std::to_string(n);
    auto reg = [&](const std::string& name, auto body) {
      benchmark::RegisterBenchmark((name + size).c_str(), body)
          ->Iterations(kTimedSaves)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    };
    reg("WholeSave/synced:1", [=](benchmark::State& st) { WholeSave(st, n, true); });
    reg("WholeSave/synced:0", [=](benchmark::State& st) { WholeSave(st, n, false); });
    reg("SqliteSave/rollback/full", [=](benchmark::State& st) { SqliteSave(st, n, false); });
    reg("SqliteSave/wal/full", [=](benchmark::State& st) { SqliteSave(st, n, true); });
    benchmark::RegisterBenchmark(("SavesByTurns/synced" + size).c_str(),
                                 [=](benchmark::State& st) { SavesByTurns(st, n); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    auto counted = [&](const std::string& name, auto body) {
      benchmark::RegisterBenchmark((name + size).c_str(), body)
          ->Iterations(kCountedSaves)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    };
    counted("WholeSaveSyncs/local", [=](benchmark::State& st) {
      CountingShareEnv local(true);
      WholeSave(st, n, true, &local);
    });
    counted("WholeSaveSyncs/share", [=](benchmark::State& st) {
      CountingShareEnv share(false);
      WholeSave(st, n, true, &share);
    });
    counted("SqliteSaveSyncs/rollback/full", [=](benchmark::State& st) { SqliteSave(st, n, false, true); });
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
