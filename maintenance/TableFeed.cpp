#include "maintenance/TableFeed.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace krt {
namespace {

// Records the calling thread builds between two hand-offs, and a table places between
// two reports of how far it got.
constexpr int32_t kHandOff = 256;

// The state the calling thread and the tables' threads share, under `m`.
struct Shared {
  std::mutex m;
  std::condition_variable work;  // to the tables: more records, the last one, or stop
  std::condition_variable room;  // to the calling thread: a table placed a run
  int32_t limit = 0;             // records 1 to limit are in the ring
  bool last = false;             // limit is the last record the tables get
  bool stop = false;             // a failure: every thread stops at once
  bool failed = false;
  std::exception_ptr error;
  std::vector<int32_t> placed;   // records each thread has placed in all of its tables

  int32_t Slowest() const { return *std::min_element(placed.begin(), placed.end()); }
  void Stop(bool failure) {
    {
      std::lock_guard lock(m);
      stop = true;
      failed = failed || failure;
    }
    work.notify_all();
    room.notify_all();
  }
};

// Thread w's part: tables w, w + n, ... of every record it is given, then their finish.
void Insert(const TableFeed& f, Shared& sh, unsigned w, unsigned n) {
  try {
    // The tables are started once the run has begun (a thread that stops before, when
    // no other thread could be had, leaves them as they were).
    bool started = false;
    auto start = [&] {
      if (started || !f.start) return true;
      started = true;
      for (int k = static_cast<int>(w); k < f.tables; k += static_cast<int>(n))
        if (!f.start(k)) return false;
      return true;
    };
    int32_t done = 0;
    for (;;) {
      int32_t upTo = 0;
      {
        std::unique_lock lock(sh.m);
        sh.placed[w] = done;
        sh.room.notify_one();
        sh.work.wait(lock, [&] { return sh.stop || sh.limit > done || sh.last; });
        if (sh.stop) return;
        if (sh.limit == done) break;  // the last record is placed
        // A run at a time, so the calling thread soon sees the room it leaves.
        upTo = std::min(sh.limit, done + kHandOff);
      }
      if (!start()) return sh.Stop(true);
      // Table by table through the run: each keeps its own memory warm.
      for (int k = static_cast<int>(w); k < f.tables; k += static_cast<int>(n))
        for (int32_t i = done + 1; i <= upTo; ++i)
          if (!f.insert(k, FeedPlace(i, f.places), i)) return sh.Stop(true);
      done = upTo;
    }
    if (!start()) return sh.Stop(true);
    for (int k = static_cast<int>(w); k < f.tables; k += static_cast<int>(n)) {
      if (!f.finish(k)) return sh.Stop(true);
      std::lock_guard lock(sh.m);
      if (sh.stop) return;
    }
  } catch (...) {
    {
      std::lock_guard lock(sh.m);
      if (!sh.error) sh.error = std::current_exception();
    }
    sh.Stop(true);
  }
}

bool Show(const TableFeed& f, RunProgress& progress, int32_t i) {
  progress.SetCaption(f.caption(i));
  progress.SetValue(i);
  progress.Serve();
  return !progress.AbortRequested();
}

FeedOutcome FeedOnThisThread(const TableFeed& f, RunProgress& progress) {
  for (int k = 0; f.start && k < f.tables; ++k)
    if (!f.start(k)) return FeedOutcome::kFailed;
  bool aborted = false;
  for (int32_t i = 1; i <= f.records; ++i) {
    if (!Show(f, progress, i)) {
      aborted = true;
      break;
    }
    if (!f.read(i, FeedPlace(i, f.places))) return FeedOutcome::kFailed;
    for (int k = 0; k < f.tables; ++k)
      if (!f.insert(k, FeedPlace(i, f.places), i)) return FeedOutcome::kFailed;
  }
  if (f.placed) f.placed();
  for (int k = 0; k < f.tables; ++k)
    if (!f.finish(k)) return FeedOutcome::kFailed;
  return aborted ? FeedOutcome::kAborted : FeedOutcome::kDone;
}

}  // namespace

unsigned RebuildThreads(int tables) {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(static_cast<unsigned>(std::max(tables, 1)), 1u, machine);
}

FeedOutcome FeedTables(const TableFeed& f, RunProgress& progress) {
  const unsigned n = std::min(f.threads, static_cast<unsigned>(std::max(f.tables, 0)));
  if (n <= 1) return FeedOnThisThread(f, progress);

  Shared sh;
  sh.placed.assign(n, 0);
  std::vector<std::jthread> threads;
  // Whatever way this returns (an exception of the progress or the reading too), the
  // threads are told to stop before they are joined.
  struct Joiner {
    Shared& sh;
    std::vector<std::jthread>& threads;
    ~Joiner() {
      sh.Stop(false);
      threads.clear();
    }
  } joiner{sh, threads};
  try {
    for (unsigned w = 0; w < n; ++w) threads.emplace_back([&f, &sh, w, n] { Insert(f, sh, w, n); });
  } catch (const std::system_error&) {
    // No thread to be had: the threads started have placed nothing yet.
    sh.Stop(false);
    threads.clear();
    return FeedOnThisThread(f, progress);
  }

  const int32_t ring = std::max(f.places, int32_t{1});
  bool aborted = false, readFailed = false;
  int32_t given = 0, slowest = 0;  // records handed to the tables; the slowest thread's, as last seen
  int32_t i = 1;
  for (; i <= f.records; ++i) {
    if (i - slowest > ring) {
      // Record i goes where record i - ring lies: every table must have placed it.
      std::unique_lock lock(sh.m);
      sh.limit = given = i - 1;
      sh.work.notify_all();
      sh.room.wait(lock, [&] { return sh.stop || sh.Slowest() > i - 1 - ring; });
      if (sh.stop) break;
      slowest = sh.Slowest();
    }
    if (!Show(f, progress, i)) {
      aborted = true;
      break;
    }
    if (!f.read(i, FeedPlace(i, ring))) {
      readFailed = true;
      break;
    }
    if (i - given >= kHandOff) {
      std::lock_guard lock(sh.m);
      if (sh.stop) break;
      sh.limit = given = i;
      slowest = sh.Slowest();
      sh.work.notify_all();
    }
  }
  if (readFailed) {
    sh.Stop(true);
  } else {
    // After a stop before record i the tables get records 1 to i - 1.
    std::unique_lock lock(sh.m);
    sh.limit = std::min(i - 1, f.records);
    sh.last = true;
    sh.work.notify_all();
    if (f.placed) {
      // While the tables are finished, the ring goes once they no longer read it.
      sh.room.wait(lock, [&] { return sh.stop || sh.Slowest() >= sh.limit; });
      if (!sh.stop) {
        lock.unlock();
        f.placed();
      }
    }
  }
  for (std::jthread& t : threads) t.join();
  if (sh.error) std::rethrow_exception(sh.error);
  if (sh.failed) return FeedOutcome::kFailed;
  return aborted ? FeedOutcome::kAborted : FeedOutcome::kDone;
}

}  // namespace krt
