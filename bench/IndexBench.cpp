// Cost of saving the five search keys of one waybill when the tables already hold N
// waybills (N = 1,000, 10,000, 100,000), with reception dates that rise as waybills
// are entered day by day, or that are random over a year. Next to it, in the same
// run, SQLite inserting the same rows into a table with five indexes, one transaction
// per save: with its rollback journal (the mode that works on a shared folder) and
// with its write-ahead log. Neither side syncs the disk; the key tables are not
// synced either. Each benchmark fills the tables to N untimed, then times further
// saves. Each save runs as one write unit through the waybills' journal, as the
// programs do, and in the same run with the journal off (straight to the files, as
// before the journals) and, fewer times, with the journal and the files forced to the
// disk (fdatasync) as a unit against power loss does.
//
// Two cases for both sides: saves back to back on a hot page cache, and one save at a
// time as an operator makes them, the file system's dirty pages written back before
// each save (syncfs, untimed), so that every save dirties clean pages again.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"

namespace {

constexpr int kTimedSaves = 1000;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "krt-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(path_ + "/Data");
    // A data set is a folder with the management file, as the registration leaves it.
    std::ofstream(path_ + "/KANRI.KRT", std::ios::binary);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The keys of waybill r: own number r, a reception date (50 waybills a day, or random
// over a year), delivery one to three days later, a desired date on every fourth, one
// of 500 customers.
struct Waybill {
  int64_t ownNo;
  std::string reception, delivery, desired;
  int32_t customer;
};

std::string DateText(int dayOffset) {
  using namespace std::chrono;
  year_month_day d{sys_days{year{2024} / January / 1} + days{dayOffset}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

class Waybills {
 public:
  explicit Waybills(bool randomDates) : random_(randomDates), rng_(42) {}
  Waybill Next(int32_t r) {
    int day = random_ ? static_cast<int>(rng_() % 365) : r / 50;
    Waybill w{r, DateText(day), DateText(day + 1 + static_cast<int>(rng_() % 3)), "",
              static_cast<int32_t>(1 + rng_() % 500)};
    if (r % 4 == 0) w.desired = w.delivery;
    return w;
  }

 private:
  bool random_;
  std::mt19937 rng_;
};

krt::WaybillHeadRecord HeadOf(const Waybill& w) {
  krt::WaybillHeadRecord h;
  h.Set(krt::WaybillHeadRecord::ownNo, krt::CurrencyFromWhole(w.ownNo));
  h.Set(krt::WaybillHeadRecord::receptionDate, w.reception);
  h.Set(krt::WaybillHeadRecord::deliveryDate, w.delivery);
  h.Set(krt::WaybillHeadRecord::desiredDate, w.desired);
  h.Set(krt::WaybillHeadRecord::customerRecNo, w.customer);
  h.Set(krt::WaybillHeadRecord::consigneeName, "お届け先様");
  return h;
}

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
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
  state.ResumeTiming();
}

void CopyFolder(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
}

// A folder whose tables hold the keys of waybills 1..n, made once per size and order
// (without the journal: the files come out the same, sooner).
const std::string* FillKeys(std::unique_ptr<TempFolder>& f, int n, bool randomDates) {
  f = std::make_unique<TempFolder>();
  krt::Session s(f->Path());
  krt::SetDataFolderPaths(s, f->Path());
  if (!krt::OpenKanriFiles(s) || !krt::OpenWaybillFileSet(s) || !krt::OpenKanriFile2(s) ||
      !krt::OpenWaybillFileSet2(s))
    return nullptr;
  s.Journals = krt::Session::JournalMode::kOff;
  // The waybill counter first: the tables refuse mirror records past it.
  krt::KanriMgmtRecord counter;
  counter.Set(krt::KanriMgmtRecord::a[0], n);
  if (krt::PutSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter.Bytes()) != krt::kErrNone)
    return nullptr;
  Waybills gen(randomDates);
  const krt::WaybillHeadRecord none;
  for (int32_t r = 1; r <= n; ++r)
    if (!krt::UpdateWaybillKeys(s, none, HeadOf(gen.Next(r)), r, false, 1)) return nullptr;
  return &f->Path();
}

// A fill that failed is not kept: the next case must not time an empty table.
const std::string* FilledKeys(int n, bool randomDates) {
  static std::map<std::pair<int, bool>, std::unique_ptr<TempFolder>> filled;
  auto& f = filled[{n, randomDates}];
  if (f) return &f->Path();
  const std::string* path = FillKeys(f, n, randomDates);
  if (!path) f.reset();
  return path;
}

// Journal: 0 off, 1 on, 2 on and forced to the disk; desk: one save at a time, the
// pages written back before each.
void SaveKeys(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool randomDates = state.range(1) != 0;
  const auto mode = state.range(2) == 0   ? krt::Session::JournalMode::kOff
                    : state.range(2) == 1 ? krt::Session::JournalMode::kOn
                                          : krt::Session::JournalMode::kSynced;
  const bool desk = state.range(3) != 0;
  const std::string* filled = FilledKeys(n, randomDates);
  if (!filled) {
    state.SkipWithError("filling the tables failed");
    return;
  }
  TempFolder folder;
  CopyFolder(*filled, folder.Path());
  SyncTimingEnv env;
  krt::Session s(folder.Path(), env);
  krt::SetDataFolderPaths(s, folder.Path());
  if (!krt::OpenKanriFiles(s) || !krt::OpenWaybillFileSet(s) || !krt::OpenKanriFile2(s) ||
      !krt::OpenWaybillFileSet2(s)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  // The waybill counter as the saves leave it: every record saved here is counted.
  krt::KanriMgmtRecord counter;
  counter.Set(krt::KanriMgmtRecord::a[0], krt::TableView::kMaxLedgerRecords);
  krt::PutSlotRecord(s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter.Bytes());
  Waybills gen(randomDates);
  const krt::WaybillHeadRecord none;
  int32_t r = 0;
  while (r < n) gen.Next(++r);  // the waybills already in the tables
  s.Journals = mode;
  for (auto _ : state) {
    if (desk) WriteBack(state, folder.Path());
    ++r;
    if (!krt::UpdateWaybillKeys(s, none, HeadOf(gen.Next(r)), r, false, 1)) {
      state.SkipWithError("a save failed");
      return;
    }
  }
  state.counters["waybills"] = r;
  // The journal file keeps the length of the longest journal written into it.
  uint64_t journalBytes = 0;
  if (mode != krt::Session::JournalMode::kOff && krt::FileEnv::Posix().FileSize(folder.Path() + "/DHEADJ.KRT", journalBytes) == 0)
    state.counters["journal_KB_max"] = static_cast<double>(journalBytes) / 1024;
  if (env.journalSyncs > 0) {
    state.counters["journal_sync_us"] = 1e6 * env.journalSeconds / static_cast<double>(env.journalSyncs);
    state.counters["file_syncs_us"] = 1e6 * env.fileSeconds / static_cast<double>(state.iterations());
  }
}

void SqliteSaves(benchmark::State& state, const char* journalMode) {
  const int n = static_cast<int>(state.range(0));
  const bool randomDates = state.range(1) != 0;
  const bool desk = state.range(2) != 0;
  TempFolder folder;
  sqlite3* db = nullptr;
  if (sqlite3_open((folder.Path() + "/waybills.db").c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    return;
  }
  auto exec = [&](const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
  bool ok = exec(std::string("PRAGMA journal_mode=") + journalMode) && exec("PRAGMA synchronous=OFF") &&
            exec("CREATE TABLE waybill(rec INTEGER PRIMARY KEY, own_no INTEGER, reception TEXT, delivery TEXT,"
                 " desired TEXT, customer INTEGER, consignee TEXT, deleted INTEGER, printed INTEGER, lines INTEGER)") &&
            exec("CREATE INDEX by_own_no ON waybill(own_no)") && exec("CREATE INDEX by_reception ON waybill(reception)") &&
            exec("CREATE INDEX by_delivery ON waybill(delivery)") && exec("CREATE INDEX by_desired ON waybill(desired)") &&
            exec("CREATE INDEX by_customer ON waybill(customer, reception)");
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO waybill VALUES(?,?,?,?,?,?,?,0,0,1)", -1, &insert, nullptr) == SQLITE_OK;
  Waybills gen(randomDates);
  auto save = [&](int32_t r) {
    Waybill w = gen.Next(r);
    sqlite3_bind_int(insert, 1, r);
    sqlite3_bind_int64(insert, 2, w.ownNo);
    sqlite3_bind_text(insert, 3, w.reception.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, w.delivery.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, w.desired.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 6, w.customer);
    sqlite3_bind_text(insert, 7, "お届け先様", -1, SQLITE_STATIC);
    bool done = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    return done;
  };
  int32_t r = 0;
  ok = ok && exec("BEGIN");
  while (ok && r < n) ok = save(++r);
  ok = ok && exec("COMMIT");
  if (!ok) {
    state.SkipWithError(sqlite3_errmsg(db));
  } else {
    for (auto _ : state) {
      if (desk) WriteBack(state, folder.Path());
      if (!save(++r)) {
        state.SkipWithError(sqlite3_errmsg(db));
        break;
      }
    }
  }
  state.counters["waybills"] = r;
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

void SqliteRollbackJournal(benchmark::State& state) { SqliteSaves(state, "DELETE"); }
void SqliteWriteAheadLog(benchmark::State& state) { SqliteSaves(state, "WAL"); }

// One save at a time waits for the write-back before each, so fewer saves.
constexpr int kDeskSaves = 300;

// SQLite back to back and one save at a time.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int dates : {0, 1})
    for (int n : {1000, 10000, 100000}) b->Args({n, dates, 0});
  b->ArgNames({"N", "random", "desk"})->Iterations(kTimedSaves)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
void DeskSizes(benchmark::internal::Benchmark* b) {
  for (int dates : {0, 1})
    for (int n : {1000, 10000, 100000}) b->Args({n, dates, 1});
  b->ArgNames({"N", "random", "desk"})->Iterations(kDeskSaves)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// The keys with the journal off and on back to back, in one run.
void KeySizes(benchmark::internal::Benchmark* b) {
  for (int dates : {0, 1})
    for (int n : {1000, 10000, 100000})
      for (int journal : {0, 1}) b->Args({n, dates, journal, 0});
  b->ArgNames({"N", "random", "journal", "desk"})->Iterations(kTimedSaves)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
// The keys with the journal on, one save at a time.
void KeyDeskSizes(benchmark::internal::Benchmark* b) {
  for (int dates : {0, 1})
    for (int n : {1000, 10000, 100000}) b->Args({n, dates, 1, 1});
  b->ArgNames({"N", "random", "journal", "desk"})->Iterations(kDeskSaves)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// Forced to the disk: every save waits for the disk, so fewer saves.
void SyncedSizes(benchmark::internal::Benchmark* b) {
  for (int dates : {0, 1})
    for (int n : {1000, 100000}) b->Args({n, dates, 2, 0});
  b->ArgNames({"N", "random", "journal", "desk"})->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(SaveKeys)->Apply(KeySizes);
BENCHMARK(SaveKeys)->Apply(KeyDeskSizes);
BENCHMARK(SaveKeys)->Apply(SyncedSizes);
BENCHMARK(SqliteRollbackJournal)->Apply(Sizes);
BENCHMARK(SqliteRollbackJournal)->Apply(DeskSizes);
BENCHMARK(SqliteWriteAheadLog)->Apply(Sizes);
BENCHMARK(SqliteWriteAheadLog)->Apply(DeskSizes);

}  // namespace

BENCHMARK_MAIN();
