// Cost of saving the five search keys of one waybill when the tables already hold N
// waybills (N = 1,000, 100,000, 1,000,000), with reception dates that rise as waybills
// are entered day by day, or that are random over a year. Next to it, in the same
// run, SQLite inserting the same rows into a table with the five indexes, each holding
// what the key entry holds, one transaction per save: with its rollback journal (the
// mode that works on a shared folder) and with its write-ahead log. Neither side syncs
// the disk; the key tables are not synced either. The tables and the database of each
// size and order are filled once, untimed, and kept (BenchFills.h); each case works on
// a copy. Each save runs as one write unit through the waybills' journal, as the
// programs do, and in the same run with the journal off (straight to the files) and,
// fewer times, with the journal and the files forced to the disk (fdatasync).
//
// Two cases for both sides: saves back to back on a hot page cache, and one save at a
// time as an operator makes them, the file system's dirty pages written back before
// each save (syncfs, untimed), so that every save dirties clean pages again. A third
// case counts, per save, the statements and bytes of a share-like path (every read a
// statement, the write set opened and closed for each save; SQLite through a counting
// file layer). Every case also gives the processor time per save in user and kernel
// mode, the page faults and the waits, both sides alike.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchFills.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/WaybillKeys.h"

void RegisterPartyBenchmarks();

namespace {

using namespace krt::bench;

constexpr int kTimedSaves = 1000;
// One save at a time waits for the write-back before each (tens of milliseconds on a
// busy disk), so fewer saves.
constexpr int kDeskSaves = 100;
constexpr int kCountedSaves = 300;

// The real disk, with the time each forced write takes, for the journal and for the
// other files apart.
class SyncTimingEnv final : public krt::FileEnv {
 public:
  double journalSeconds = 0, fileSeconds = 0;
  int journalSyncs = 0, fileSyncs = 0;

  int Open(const std::string& path, std::unique_ptr<krt::OpenFile>& out) override {
    std::unique_ptr<krt::OpenFile> real;
    if (int e = krt::FileEnv::Posix().Open(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real), path.ends_with("J.KRT"));
    return 0;
  }
  int OpenExisting(const std::string& path, std::unique_ptr<krt::OpenFile>& out) override {
    std::unique_ptr<krt::OpenFile> real;
    if (int e = krt::FileEnv::Posix().OpenExisting(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real), path.ends_with("J.KRT"));
    return 0;
  }
  krt::PathKind Kind(const std::string& p) override { return krt::FileEnv::Posix().Kind(p); }
  bool IsLocalFolder(const std::string& p) override { return krt::FileEnv::Posix().IsLocalFolder(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return krt::FileEnv::Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return krt::FileEnv::Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return krt::FileEnv::Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return krt::FileEnv::Posix().Rename(a, b); }

 private:
  class File final : public krt::OpenFile {
   public:
    File(SyncTimingEnv& env, std::unique_ptr<krt::OpenFile> real, bool journal)
        : env_(env), real_(std::move(real)), journal_(journal) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override { return real_->ReadAt(o, b, g); }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override { return real_->WriteAt(o, d); }
    int Size(uint64_t& s) override { return real_->Size(s); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }
    int Sync() override { return real_->Sync(); }
    int Truncate(uint64_t size) override { return real_->Truncate(size); }
    int SyncData() override {
      auto t0 = std::chrono::steady_clock::now();
      int e = real_->SyncData();
      double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      (journal_ ? env_.journalSeconds : env_.fileSeconds) += sec;
      ++(journal_ ? env_.journalSyncs : env_.fileSyncs);
      return e;
    }
    int Close() override { return real_->Close(); }
    bool IsAt(const std::string& p) override { return real_->IsAt(p); }
    const uint8_t* MapForRead(uint64_t length) override { return real_->MapForRead(length); }

   private:
    SyncTimingEnv& env_;
    std::unique_ptr<krt::OpenFile> real_;
    bool journal_;
  };
};

// Writes the file system's dirty pages back, outside the timed part of an iteration.
void WriteBack(benchmark::State& state, const std::string& folder) {
  state.PauseTiming();
  WriteBackPages(folder);
  state.ResumeTiming();
}

std::string Shape(const char* what, int n, bool randomDates) {
  return std::string(what) + "-" + std::to_string(n) + (randomDates ? "-random" : "-rising");
}

const std::string* FilledKeys(int n, bool randomDates) {
  return Filled(Shape("keys", n, randomDates), [=](const std::string& f) { return FillKeys(f, n, randomDates); });
}
const std::string* FilledKeysPeer(int n, bool randomDates) {
  return Filled(Shape("keys-sqlite", n, randomDates),
                [=](const std::string& f) { return FillKeysPeer(f, n, randomDates); });
}

void PutCounts(benchmark::State& state, uint64_t statements, uint64_t reads, uint64_t bytesRead, uint64_t writes,
               uint64_t bytesWritten) {
  const double it = static_cast<double>(state.iterations());
  state.counters["statements"] = static_cast<double>(statements) / it;
  state.counters["reads"] = static_cast<double>(reads) / it;
  state.counters["read_KB"] = static_cast<double>(bytesRead) / 1024 / it;
  state.counters["writes"] = static_cast<double>(writes) / it;
  state.counters["written_KB"] = static_cast<double>(bytesWritten) / 1024 / it;
}

// Journal: 0 off, 1 on, 2 on and forced to the disk; desk: one save at a time, the
// pages written back before each; counted: on a share-like path, counted.
void SaveKeys(benchmark::State& state, int n, bool randomDates, int journal, bool desk, bool counted) {
  const auto mode = journal == 0   ? krt::Session::JournalMode::kOff
                    : journal == 1 ? krt::Session::JournalMode::kOn
                                   : krt::Session::JournalMode::kSynced;
  const std::string* filled = FilledKeys(n, randomDates);
  if (!filled) {
    state.SkipWithError("filling the tables failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  SyncTimingEnv timing;
  CountingShareEnv share;
  krt::FileEnv& env = counted ? static_cast<krt::FileEnv&>(share) : timing;
  krt::Session s(folder, env);
  krt::SetDataFolderPaths(s, folder);
  if (!krt::OpenKanriFiles(s) || !krt::OpenWaybillFileSet(s) || !krt::OpenKanriFile2(s) ||
      !krt::OpenWaybillFileSet2(s)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  // The waybill counter as the saves leave it: every record saved here is counted.
  krt::KanriMgmtRecord counter;
  krt::ReadSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter);
  int32_t r = counter.Get(krt::KanriMgmtRecord::a[0]);
  counter.Set(krt::KanriMgmtRecord::a[0], r + 100000);
  krt::PutSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter.Bytes());
  KeyWaybills gen(randomDates);
  for (int32_t k = 1; k <= r; ++k) gen.Next(k);  // the waybills already in the tables
  const krt::WaybillHeadRecord none;
  s.Journals = mode;
  const IoCounts before = share.counts;
  ProcessTimes times;
  times.Start();
  for (auto _ : state) {
    if (desk) {
      times.Stop();
      WriteBack(state, folder);
      times.Start();
    }
    ++r;
    if (!krt::UpdateWaybillKeys(s, none, KeyHead(gen.Next(r)), r, false, 1)) {
      state.SkipWithError("a save failed");
      return;
    }
  }
  times.Stop();
  times.Put(state);
  const IoCounts c = share.counts;
  if (counted)
    PutCounts(state, c.statements - before.statements, c.reads - before.reads, c.bytesRead - before.bytesRead,
              c.writes - before.writes, c.bytesWritten - before.bytesWritten);
  // Back to the counter the records have, for the next case on this copy.
  counter.Set(krt::KanriMgmtRecord::a[0], r);
  krt::PutSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter.Bytes());
  state.counters["waybills"] = r;
  // The journal file keeps the length of the longest journal written into it.
  uint64_t journalBytes = 0;
  if (mode != krt::Session::JournalMode::kOff &&
      krt::FileEnv::Posix().FileSize(folder + "/DHEADJ.KRT", journalBytes) == 0)
    state.counters["journal_KB_max"] = static_cast<double>(journalBytes) / 1024;
  if (timing.journalSyncs > 0) {
    state.counters["journal_sync_us"] = 1e6 * timing.journalSeconds / static_cast<double>(timing.journalSyncs);
    state.counters["file_syncs_us"] = 1e6 * timing.fileSeconds / static_cast<double>(state.iterations());
  }
}

void SqliteSaves(benchmark::State& state, int n, bool randomDates, const char* journalMode, bool desk, bool counted) {
  const std::string* filled = FilledKeysPeer(n, randomDates);
  if (!filled) {
    state.SkipWithError("filling the database failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  sqlite3* db = OpenPeer(folder + "/peer.db", journalMode, counted);
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* last = nullptr;
  if (!db || sqlite3_prepare_v2(db, kKeyInsertSql, -1, &insert, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT max(rec) FROM waybill", -1, &last, nullptr) != SQLITE_OK ||
      sqlite3_step(last) != SQLITE_ROW) {
    state.SkipWithError("cannot open the database");
    sqlite3_finalize(last);
    sqlite3_close(db);
    return;
  }
  int32_t r = sqlite3_column_int(last, 0);
  sqlite3_finalize(last);
  KeyWaybills gen(randomDates);
  for (int32_t k = 1; k <= r; ++k) gen.Next(k);
  const SqliteIoCounts before = SqliteCounts();
  ProcessTimes times;
  times.Start();
  for (auto _ : state) {
    if (desk) {
      times.Stop();
      WriteBack(state, folder);
      times.Start();
    }
    ++r;
    if (!InsertKeyRow(insert, gen.Next(r), r)) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  times.Stop();
  times.Put(state);
  const SqliteIoCounts c = SqliteCounts();
  if (counted)
    PutCounts(state, c.statements - before.statements, c.reads - before.reads, c.bytesRead - before.bytesRead,
              c.writes - before.writes, c.bytesWritten - before.bytesWritten);
  state.counters["waybills"] = r;
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// Every case of one size and order one after another, the suite's and SQLite's, so
// each side's working copy is made once per size and order and only mended between
// its cases.
void RegisterKeyBenchmarks() {
  for (int random : {0, 1})
    for (int n : BenchSizes()) {
      const std::string args = "/N:" + std::to_string(n) + "/random:" + std::to_string(random);
      auto reg = [&](const std::string& name, int iterations, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Iterations(iterations)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      };
      for (int journal : {0, 1})
        reg("SaveKeys" + args + "/journal:" + std::to_string(journal) + "/desk:0", kTimedSaves,
            [=](benchmark::State& st) { SaveKeys(st, n, random, journal, false, false); });
      reg("SaveKeys" + args + "/journal:1/desk:1", kDeskSaves,
          [=](benchmark::State& st) { SaveKeys(st, n, random, 1, true, false); });
      reg("SaveKeysShare" + args + "/journal:1", kCountedSaves,
          [=](benchmark::State& st) { SaveKeys(st, n, random, 1, false, true); });
      // Forced to the disk: every save waits for the disk, so fewer saves.
      if (n != 100000)
        reg("SaveKeys" + args + "/journal:2/desk:0", 100,
            [=](benchmark::State& st) { SaveKeys(st, n, random, 2, false, false); });
      for (int desk : {0, 1}) {
        reg("SqliteRollbackJournal" + args + "/desk:" + std::to_string(desk), desk ? kDeskSaves : kTimedSaves,
            [=](benchmark::State& st) { SqliteSaves(st, n, random, "DELETE", desk, false); });
        reg("SqliteWriteAheadLog" + args + "/desk:" + std::to_string(desk), desk ? kDeskSaves : kTimedSaves,
            [=](benchmark::State& st) { SqliteSaves(st, n, random, "WAL", desk, false); });
      }
      reg("SqliteRollbackJournalShare" + args, kCountedSaves,
          [=](benchmark::State& st) { SqliteSaves(st, n, random, "DELETE", false, true); });
    }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterKeyBenchmarks();
  RegisterPartyBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
