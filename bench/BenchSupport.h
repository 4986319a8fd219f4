#pragma once
// What the benchmarks share: folders filled once and kept between runs, working copies
// of them, the file environment of a share-like path that counts every statement and
// byte, and the same count for SQLite through a counting file layer.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/FileEnv.h"

namespace krt::bench {

// A fresh folder, removed with everything in it afterwards; a data set (a "Data"
// folder and an empty management file, as the registration leaves it) unless `bare`.
class TempFolder {
 public:
  explicit TempFolder(bool bare = false);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The folder of a shape, filled once by `fill` (given an empty data-set folder) and
// kept under the cache folder (WS_BENCH_CACHE, else the build folder's "bench-cache"),
// named by the shape and by a hash of the fill code, so a changed fill fills again.
// Null when the fill failed (nothing is kept then). Nothing writes into it afterwards:
// the cases work on working copies of it.
const std::string* Filled(const std::string& shape, const std::function<bool(const std::string&)>& fill);

// The folder a case works on, the same bytes as the kept folder `filled` when handed
// out, at every size: each case starts from the folder as it was filled, whatever the
// cases before it saved. The copy of the folder asked for last is kept, any other
// removed (a million records' copy is some gigabytes: the cases of one size and side
// run one after another); asked for again, it is made equal to its kept folder by
// writing only the pages that differ (a few megabytes where a new copy of a million
// records writes some gigabytes). Its pages are
// written back to the disk before it is handed out. Null when it cannot be made.
// `slot`: a case that works on two copies at once (both sides of a comparison) keeps
// the second in slot 1.
const std::string* WorkingCopy(const std::string& filled, int slot = 0);
// WorkingCopy for a case: null, with the case skipped as failed, where it cannot be made.
const std::string* CaseCopy(benchmark::State& state, const std::string& filled, int slot = 0);

// Makes the folder `to` hold the same folders and files, with the same bytes and
// lengths, as `from` (what `from` lacks removed), writing only the pages that differ;
// the bytes it wrote, or -1 when a file could not be read or written.
int64_t MatchFolder(const std::string& from, const std::string& to);

// Writes the dirty pages of the file system holding `folder` back (syncfs).
void WriteBackPages(const std::string& folder);

// The sizes every suite-beside-SQLite case runs at (1,000, 100,000, 1,000,000);
// WS_BENCH_SIZES (a comma list) picks others, for a quick run.
std::vector<int> BenchSizes();

// YYYYMMDD of the day `dayOffset` days after 2024-01-01.
std::string DateText(int dayOffset);

// The process's own processor time in user and kernel mode, its page faults, the times
// it waited and the times it was made to give up the processor (voluntary and
// involuntary context switches) over the timed operations only (what a case does
// between them, such as the write-back of the dirty pages before each save one at a
// time, is left out): where an operation's time goes, beside SQLite's in the same run.
class ProcessTimes {
 public:
  void Start() { getrusage(RUSAGE_SELF, &from_); }
  void Stop() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    user_ += Us(now.ru_utime) - Us(from_.ru_utime);
    kernel_ += Us(now.ru_stime) - Us(from_.ru_stime);
    faults_ += static_cast<double>(now.ru_minflt - from_.ru_minflt + now.ru_majflt - from_.ru_majflt);
    waits_ += static_cast<double>(now.ru_nvcsw - from_.ru_nvcsw);
    preempted_ += static_cast<double>(now.ru_nivcsw - from_.ru_nivcsw);
  }
  void Put(benchmark::State& state) const {
    const double it = static_cast<double>(state.iterations());
    state.counters["user_us"] = user_ / it;
    state.counters["kernel_us"] = kernel_ / it;
    state.counters["faults"] = faults_ / it;
    // Where the wall clock runs ahead of the processor time: waits for the disk or a
    // lock, or the processor given to other programs meanwhile (on a loaded machine one
    // such switch can cost several milliseconds).
    state.counters["waits"] = waits_ / it;
    state.counters["preempted"] = preempted_ / it;
  }

 private:
  static double Us(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); }
  rusage from_{};
  double user_ = 0, kernel_ = 0, faults_ = 0, waits_ = 0, preempted_ = 0;
};

// What a share-like path does per operation, counted where the suite meets the disk.
struct IoCounts {
  uint64_t statements = 0;  // every call that is a system call on a share
  uint64_t reads = 0, bytesRead = 0;
  uint64_t writes = 0, bytesWritten = 0;
  uint64_t opens = 0, closes = 0;
  uint64_t syncs = 0;  // a file's or a folder's sync (each a wait for the disk)
};

// The real disk, taken for a network share (write sets opened and closed for each
// save, no reading in place), counting every statement. Taken for a local folder
// instead where `local` (reads still statements): to count a local path's syncs.
class CountingShareEnv final : public FileEnv {
 public:
  explicit CountingShareEnv(bool local = false) : local_(local) {}
  IoCounts counts;
  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override;
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override;
  int OpenForReading(const std::string& path, std::unique_ptr<OpenFile>& out) override;
  PathKind Kind(const std::string& path) override;
  int FileSize(const std::string& path, uint64_t& size) override;
  int CreateFolder(const std::string& path) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int SyncFolder(const std::string& path) override;
  bool IsLocalFolder(const std::string&) override { return local_; }

 private:
  int Wrap(int e, std::unique_ptr<OpenFile>& out, const std::string& path);
  bool local_;
};

// The real disk taken for a share, without counting.
class ShareEnv final : public FileEnv {
 public:
  int Open(const std::string& p, std::unique_ptr<OpenFile>& out) override { return Posix().Open(p, out); }
  int OpenExisting(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenExisting(p, out);
  }
  int OpenForReading(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenForReading(p, out);
  }
  PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return Posix().Rename(a, b); }
  int RenameNoReplace(const std::string& a, const std::string& b) override { return Posix().RenameNoReplace(a, b); }
  int SyncFolder(const std::string& p) override { return Posix().SyncFolder(p); }
  bool IsLocalFolder(const std::string&) override { return false; }
};

// SQLite's file layer calls (its statements to the disk) and bytes, counted by a
// layer over the default one, named "counting" (registered by the first call).
struct SqliteIoCounts {
  uint64_t statements = 0;
  uint64_t reads = 0, bytesRead = 0;
  uint64_t writes = 0, bytesWritten = 0;
  uint64_t syncs = 0;  // xSync calls (a rollback journal's may sync its folder as well)
};
SqliteIoCounts& SqliteCounts();
const char* CountingVfs();

// sqlite3_exec that says whether it worked.
bool Exec(sqlite3* db, const std::string& sql);
// Opens a copy of a filled database in the journal mode given ("DELETE" or "WAL"),
// not synced; through the counting layer when `counted`. Null on failure.
sqlite3* OpenPeer(const std::string& path, const char* journalMode, bool counted = false);

}  // namespace krt::bench
