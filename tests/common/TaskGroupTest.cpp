// The pool a write unit's large files are written on: every task runs once, the group
// waits for all of them, and a process forked from one whose pool had started (a kill
// sweep's child) gets threads of its own instead of waiting for its parent's.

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

bool RunsEachTaskOnce(int tasks) {
  std::vector<std::atomic<int>> ran(static_cast<std::size_t>(tasks));
  {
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
  for (int tasks : {1, 3, 50}) EXPECT_TRUE(RunsEachTaskOnce(tasks)) << tasks;
  TaskGroup unused;
  unused.Wait();
}

TEST(TaskGroup, AForkedProcessRunsItsTasksOnThreadsOfItsOwn) {
  ASSERT_TRUE(RunsEachTaskOnce(8));  // the parent's pool has started
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a task left for the parent's threads would wait for ever
    std::atomic<int> ran = 0;
    int taken = 0;
    for (int round = 0; round < 20 && taken == 0; ++round) {
      TaskGroup group;
      // Each a while, so that a thread started for the first is there for the next.
      for (int i = 0; i < 4; ++i)
        group.Run([&ran] {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          ++ran;
        });
      group.Wait();
      taken += static_cast<int>(group.TakenByPool());
    }
    ::_exit(ran >= 4 && ran % 4 == 0 && taken > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not end (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace krt
