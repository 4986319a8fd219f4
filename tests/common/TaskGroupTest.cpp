// The pool a write unit's files are written on: every task runs once, the group waits
// for all of them, whether the pool was told of them ahead or not, and a process forked
// from one whose pool had started (a kill sweep's child) runs every task itself, waiting
// neither for its parent's threads nor for threads of its own that may never start.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/TaskGroup.h"

namespace krt {
namespace {

// With `expected`, the pool is told of that many tasks before they are run (a unit
// before its journal is written).
bool RunsEachTaskOnce(int tasks, int expected = 0) {
  std::vector<std::atomic<int>> ran(static_cast<std::size_t>(tasks));
  {
    TaskGroup::Expect(static_cast<std::size_t>(expected));
    TaskGroup group;
    for (auto& r : ran) group.Run([&r] { ++r; });
    group.Wait();
    for (auto& r : ran)
      if (r != 1) return false;
    group.Run([&ran] { ++ran[0]; });
  }  // waits as it ends
  return ran[0] == 2;
}

TEST(TaskGroup, EveryTaskRunsOnceAndTheGroupWaitsForAll) {
  // Told of the tasks ahead or not, of fewer or more than come, or of none that come.
  const struct {
    int tasks, expected;
  } cases[] = {{1, 0}, {3, 0}, {50, 0}, {1, 1}, {3, 3}, {3, 1}, {50, 3}, {1, 5}};
  for (const auto& c : cases) EXPECT_TRUE(RunsEachTaskOnce(c.tasks, c.expected)) << c.tasks << " " << c.expected;
  TaskGroup::Expect(2);
  TaskGroup unused;
  unused.Wait();
}

TEST(TaskGroup, EveryThreadToldOfWakesFromItsSleep) {
  // The caller wakes one sleeping thread and each woken thread the next: all three must
  // be up and take a task while the caller does not wait yet, each task waiting for the
  // others to run beside it.
  ASSERT_TRUE(RunsEachTaskOnce(3, 3));  // the threads are started
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // long asleep
    TaskGroup::Expect(TaskGroup::kThreads);
    std::atomic<std::size_t> running = 0, together = 0;
    TaskGroup group;
    for (std::size_t i = 0; i < TaskGroup::kThreads; ++i)
      group.Run([&] {
        ++running;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (running < TaskGroup::kThreads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (running == TaskGroup::kThreads) ++together;
      });
    // Within the threads' look-ahead, before the caller would take a task itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running < TaskGroup::kThreads && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    group.Wait();
    EXPECT_EQ(group.TakenByPool(), TaskGroup::kThreads) << "round " << round;
    EXPECT_EQ(together, TaskGroup::kThreads) << "round " << round;
  }
}

TEST(TaskGroup, AForkedProcessRunsEveryTaskItselfAndWaitsForNoThreadOfItsParent) {
  ASSERT_TRUE(RunsEachTaskOnce(8));  // the parent's pool has started
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a task left for a thread that never runs would wait for ever
    std::atomic<int> ran = 0;
    std::size_t taken = 0;
    for (int round = 0; round < 3; ++round) {
      TaskGroup::Expect(4);  // starts and wakes no thread
      TaskGroup group;
      for (int i = 0; i < 4; ++i) group.Run([&ran] { ++ran; });
      group.Wait();
      taken += group.TakenByPool();
    }
    ::_exit(ran == 12 && taken == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not end (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent's own threads still take its tasks.
  EXPECT_TRUE(RunsEachTaskOnce(8));
}

}  // namespace
}  // namespace krt
