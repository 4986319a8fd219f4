// The feeding of a ledger's records to tables built side by side: every table gets
// every record once, in order, from the ring's place that still holds that record,
// whatever the number of threads and however far one table lags; a stop before record i leaves every
// table exactly records 1 to i - 1; a failure or an exception anywhere ends the run
// with every thread ended.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "maintenance/TableFeed.h"

namespace krt::test {
namespace {

int ThreadsOfProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A joined thread may stay listed a moment after its join: asked until it is gone.
void ExpectThreadsBackTo(int before) {
  for (int i = 0; i < 2000 && ThreadsOfProcess() != before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ThreadsOfProcess(), before);
}

// Tables that note what they are given and on which thread. Each table's notes are
// written by its own thread only. The ring's places note the record read into them
// (atomics: a feed that overwrote a place a table still reads shows as a wrong record,
// not as a race).
struct FakeTables {
  explicit FakeTables(int tables, int32_t ring = kFeedAhead)
      : got(static_cast<std::size_t>(tables)), finished(static_cast<std::size_t>(tables)),
        started(static_cast<std::size_t>(tables)), owners(static_cast<std::size_t>(tables)),
        places(static_cast<std::size_t>(ring)), ring(ring) {
    for (int k = 0; k < tables; ++k) placed.push_back(std::make_unique<std::atomic<int32_t>>(0));
  }
  std::vector<std::vector<int32_t>> got;
  std::vector<int> finished, started;
  std::vector<std::set<std::thread::id>> owners;
  std::vector<std::unique_ptr<std::atomic<int32_t>>> placed;
  std::vector<std::atomic<int32_t>> places;
  int32_t ring;
  std::atomic<int32_t> reads{0};
  std::atomic<bool> outOfOrderRead{false}, tooFarAhead{false}, wrongEntry{false}, wrongPlace{false};
  // A table given a record or finished before it was started, or started twice or late.
  std::atomic<bool> unstarted{false}, startedAgain{false};
  // The ring given up (placed) before a table had placed every record read.
  int placedCalls = 0;
  std::thread::id placedThread;
  std::atomic<bool> placedEarly{false};
  // Before record i goes into table k: false fails it (the test's fault).
  std::function<bool(int k, int32_t i)> beforeInsert = [](int, int32_t) { return true; };
  std::function<bool(int32_t i)> beforeRead = [](int32_t) { return true; };
  std::function<bool(int k)> beforeFinish = [](int) { return true; };
  std::function<bool(int k)> beforeStart = [](int) { return true; };
  std::string caption;

  TableFeed Feed(int32_t records, unsigned threads) {
    TableFeed f;
    f.records = records;
    f.tables = static_cast<int>(got.size());
    f.threads = threads;
    f.places = ring;
    f.read = [this](int32_t i, std::size_t at) {
      if (i != reads + 1) outOfOrderRead = true;
      for (auto& p : placed)
        if (*p < i - ring) tooFarAhead = true;
      if (at >= places.size() || at != FeedPlace(i, ring)) wrongPlace = true;
      if (!beforeRead(i)) return false;
      if (at < places.size()) places[at].store(i, std::memory_order_relaxed);
      reads = i;
      return true;
    };
    f.start = [this](int k) {
      const auto t = static_cast<std::size_t>(k);
      owners[t].insert(std::this_thread::get_id());
      if (started[t] != 0 || !got[t].empty() || finished[t] != 0) startedAgain = true;
      if (!beforeStart(k)) return false;
      ++started[t];
      return true;
    };
    f.insert = [this](int k, std::size_t at, int32_t i) {
      const auto t = static_cast<std::size_t>(k);
      owners[t].insert(std::this_thread::get_id());
      if (started[t] != 1) unstarted = true;
      if (!beforeInsert(k, i)) return false;
      // The place still holds record i: no later record was read over it.
      if (at >= places.size() || places[at].load(std::memory_order_relaxed) != i) wrongEntry = true;
      got[t].push_back(i);
      *placed[t] = i;
      return true;
    };
    f.finish = [this](int k) {
      owners[static_cast<std::size_t>(k)].insert(std::this_thread::get_id());
      if (started[static_cast<std::size_t>(k)] != 1) unstarted = true;
      if (!beforeFinish(k)) return false;
      ++finished[static_cast<std::size_t>(k)];
      return true;
    };
    f.caption = [this](int32_t i) -> const std::string& { return caption = std::to_string(i); };
    f.placed = [this] {
      ++placedCalls;
      placedThread = std::this_thread::get_id();
      for (auto& p : placed)
        if (*p != reads) placedEarly = true;
    };
    return f;
  }
};

std::vector<int32_t> OneTo(int32_t n) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

struct Window : RunProgress {
  int serves = 0, value = 0, stopAt = 0, throwAt = 0;
  bool inOrder = true;
  std::thread::id thread = std::this_thread::get_id();
  bool otherThread = false;
  void SetValue(int v) override {
    inOrder = inOrder && v == value + 1;
    value = v;
  }
  void Serve() override {
    ++serves;
    otherThread = otherThread || std::this_thread::get_id() != thread;
    if (throwAt != 0 && value == throwAt) throw std::runtime_error("the window went away");
  }
  bool AbortRequested() override { return stopAt != 0 && value >= stopAt; }
};

TEST(TableFeed, EveryTableGetsEveryRecordInOrderFromItsPlaceOnOneThread) {
  struct Case {
    int32_t records;
    int tables;
    unsigned threads;
    int32_t ring = kFeedAhead;
  };
  for (const Case& c : {Case{0, 5, 5}, Case{1, 5, 5}, Case{2047, 5, 2}, Case{2049, 3, 3}, Case{5000, 5, 5},
                        Case{5000, 5, 2}, Case{5000, 1, 4}, Case{4500, 3, 8}, Case{3000, 5, 1}, Case{5000, 5, 5, 700},
                        Case{3000, 3, 3, 1}, Case{3000, 5, 5, 3000}, Case{2000, 5, 2, 9000}}) {
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.tables) + " tables, " +
                 std::to_string(c.threads) + " threads, ring " + std::to_string(c.ring));
    const int before = ThreadsOfProcess();
    FakeTables t(c.tables, c.ring);
    // Table 0 places nothing until the calling thread has built as far ahead as it
    // may: the ring is full when the others go on.
    if (c.threads > 1 && c.tables > 1)
      t.beforeInsert = [&](int k, int32_t i) {
        for (int w = 0; k == 0 && i == 1 && w < 20000 && t.reads < std::min(c.records, c.ring); ++w)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
      };
    Window window;
    ASSERT_EQ(FeedTables(t.Feed(c.records, c.threads), window), FeedOutcome::kDone);
    for (int k = 0; k < c.tables; ++k) {
      const auto i = static_cast<std::size_t>(k);
      EXPECT_EQ(t.got[i], OneTo(c.records)) << "table " << k;
      EXPECT_EQ(t.finished[i], 1) << "table " << k;
      EXPECT_EQ(t.started[i], 1) << "table " << k;
      EXPECT_EQ(t.owners[i].size(), 1u) << "table " << k;
      if (c.threads > 1 && c.tables > 1) {
        EXPECT_EQ(t.owners[i].count(std::this_thread::get_id()), 0u);
      }
    }
    std::set<std::thread::id> all;
    for (const auto& o : t.owners) all.insert(o.begin(), o.end());
    EXPECT_EQ(all.size(), c.tables > 1 ? std::min<std::size_t>(c.threads, static_cast<std::size_t>(c.tables)) : 1u);
    EXPECT_FALSE(t.wrongEntry);
    EXPECT_FALSE(t.wrongPlace);
    EXPECT_FALSE(t.outOfOrderRead);
    EXPECT_FALSE(t.tooFarAhead);
    EXPECT_FALSE(t.unstarted);
    EXPECT_FALSE(t.startedAgain);
    EXPECT_EQ(t.placedCalls, 1);
    EXPECT_EQ(t.placedThread, std::this_thread::get_id());
    EXPECT_FALSE(t.placedEarly);
    EXPECT_EQ(window.serves, c.records);
    EXPECT_EQ(window.value, c.records);
    EXPECT_TRUE(window.inOrder);
    EXPECT_FALSE(window.otherThread);
    ExpectThreadsBackTo(before);
  }
  EXPECT_EQ(RebuildThreads(5), std::min(5u, std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_GE(RebuildThreads(0), 1u);
}

// With a ring as long as the run no table waits for a slower one: the others place
// every record and are finished while the slowest has placed none, and it then places
// them all from places still holding them.
TEST(TableFeed, ARingAsLongAsTheRunLetsEveryTableEndAtItsOwnPace) {
  constexpr int32_t kRecords = 6000;
  const int before = ThreadsOfProcess();
  FakeTables t(5, kRecords);
  std::atomic<int> finishedFirst{0};
  std::atomic<bool> slowWaited{false};
  t.beforeFinish = [&](int k) {
    if (k != 0) ++finishedFirst;
    return true;
  };
  t.beforeInsert = [&](int k, int32_t i) {
    if (k != 0 || i != 1) return true;
    // At most 20 s: a feed that holds the others back fails the test, not the run.
    for (int w = 0; w < 20000 && finishedFirst < 4; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    slowWaited = finishedFirst == 4;
    return true;
  };
  NoProgress quiet;
  ASSERT_EQ(FeedTables(t.Feed(kRecords, 5), quiet), FeedOutcome::kDone);
  EXPECT_TRUE(slowWaited) << "the other tables were finished before the slowest placed its first record";
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(t.got[static_cast<std::size_t>(k)], OneTo(kRecords)) << "table " << k;
    EXPECT_EQ(t.finished[static_cast<std::size_t>(k)], 1) << "table " << k;
  }
  EXPECT_FALSE(t.wrongEntry);
  EXPECT_FALSE(t.tooFarAhead);
  ExpectThreadsBackTo(before);
}

TEST(TableFeed, AStopBeforeRecordIGivesEveryTableRecordsOneToIMinusOneAndFinishesThem) {
  constexpr int32_t kRecords = 5000;
  for (unsigned threads : {1u, 2u, 5u}) {
    for (int32_t stopAt : {1, 2, 257, 2049, 4000, kRecords}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stop at " + std::to_string(stopAt));
      const int before = ThreadsOfProcess();
      FakeTables t(5);
      Window window;
      window.stopAt = stopAt;
      ASSERT_EQ(FeedTables(t.Feed(kRecords, threads), window), FeedOutcome::kAborted);
      for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(t.got[k], OneTo(stopAt - 1)) << "table " << k;
        EXPECT_EQ(t.finished[k], 1) << "table " << k;
        EXPECT_EQ(t.started[k], 1) << "table " << k;
      }
      EXPECT_FALSE(t.unstarted);
      EXPECT_FALSE(t.startedAgain);
      EXPECT_EQ(t.reads, stopAt - 1) << "the record at the stop is not read";
      EXPECT_EQ(t.placedCalls, 1);
      EXPECT_FALSE(t.placedEarly);
      EXPECT_EQ(window.serves, stopAt);
      ExpectThreadsBackTo(before);
    }
  }
}

TEST(TableFeed, AFailureAnywhereFailsTheRunAndEndsEveryThread) {
  constexpr int32_t kRecords = 6000;
  struct Case {
    const char* what;
    int table;        // the table whose insertion or finish fails (-1: none)
    int32_t record;   // the record whose insertion or reading fails (0: none)
  };
  for (unsigned threads : {1u, 2u, 5u}) {
    for (const Case& c : {Case{"insertion", 3, 1}, Case{"insertion", 0, 2600}, Case{"insertion", 4, kRecords},
                          Case{"reading", -1, 1}, Case{"reading", -1, 3000}, Case{"finish", 2, 0},
                          Case{"start", 1, 0}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + c.what + " of table " + std::to_string(c.table) +
                   " record " + std::to_string(c.record));
      const int before = ThreadsOfProcess();
      FakeTables t(5);
      const std::string what = c.what;
      if (what == "insertion") t.beforeInsert = [&](int k, int32_t i) { return !(k == c.table && i == c.record); };
      if (what == "reading") t.beforeRead = [&](int32_t i) { return i != c.record; };
      if (what == "finish") t.beforeFinish = [&](int k) { return k != c.table; };
      if (what == "start") t.beforeStart = [&](int k) { return k != c.table; };
      Window window;
      EXPECT_EQ(FeedTables(t.Feed(kRecords, threads), window), FeedOutcome::kFailed);
      if (what == "insertion") {
        const auto& got = t.got[static_cast<std::size_t>(c.table)];
        EXPECT_EQ(got, OneTo(c.record - 1)) << "the failed table takes nothing more";
        EXPECT_EQ(t.finished[static_cast<std::size_t>(c.table)], 0);
      }
      if (what == "reading") {
        EXPECT_EQ(t.reads, c.record - 1);
        for (const auto& got : t.got) EXPECT_LE(got.size(), static_cast<std::size_t>(c.record - 1));
        for (int f : t.finished) EXPECT_EQ(f, 0);
      }
      if (what == "finish") {
        // The others stop where they are: they may not have reached the last record.
        EXPECT_EQ(t.finished[static_cast<std::size_t>(c.table)], 0);
        EXPECT_EQ(t.got[static_cast<std::size_t>(c.table)], OneTo(kRecords));
      }
      if (what == "start") {
        EXPECT_TRUE(t.got[static_cast<std::size_t>(c.table)].empty()) << "a table not started takes nothing";
        EXPECT_EQ(t.finished[static_cast<std::size_t>(c.table)], 0);
      }
      EXPECT_FALSE(t.unstarted);
      ExpectThreadsBackTo(before);
    }
  }
}

TEST(TableFeed, AnExceptionOfATableOrOfTheWindowReachesTheCallerAfterEveryThreadEnded) {
  for (unsigned threads : {1u, 5u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const int before = ThreadsOfProcess();
    {
      FakeTables t(5);
      t.beforeInsert = [](int k, int32_t i) {
        if (k == 2 && i == 1000) throw std::bad_alloc();
        return true;
      };
      NoProgress quiet;
      EXPECT_THROW(FeedTables(t.Feed(4000, threads), quiet), std::bad_alloc);
      EXPECT_EQ(t.got[2], OneTo(999));
      ExpectThreadsBackTo(before);
    }
    {
      // The memory a table keeps for the run is taken when it starts.
      FakeTables t(5);
      t.beforeStart = [](int k) -> bool {
        if (k == 3) throw std::bad_alloc();
        return true;
      };
      NoProgress quiet;
      EXPECT_THROW(FeedTables(t.Feed(4000, threads), quiet), std::bad_alloc);
      EXPECT_TRUE(t.got[3].empty());
      for (int f : t.finished) EXPECT_EQ(f, 0);
      ExpectThreadsBackTo(before);
    }
    {
      FakeTables t(5);
      Window window;
      window.throwAt = 2700;
      EXPECT_THROW(FeedTables(t.Feed(4000, threads), window), std::runtime_error);
      for (int f : t.finished) EXPECT_EQ(f, 0);
      ExpectThreadsBackTo(before);
    }
  }
}

}  // namespace
}  // namespace krt::test
