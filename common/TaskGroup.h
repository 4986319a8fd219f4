#pragma once
// Tasks run beside the calling thread's own work on a few threads kept for the process
// (started at the first task that finds none free, never one per call): a write unit's
// large files are written side by side, since the file system makes a write wait only
// for the writes to its own file.
//
//   TaskGroup group;
//   group.Run([&] { ... });   // taken by a free thread of the pool
//   ... the caller's own share ...
//   group.Wait();             // the caller takes what no thread took yet, then waits
//
// A task touches only what the caller gave it for the purpose and nothing else shares
// meanwhile. The group waits for its tasks when it ends.

#include <atomic>
#include <cstddef>
#include <functional>

namespace krt {

class TaskGroup {
 public:
  // The pool's threads: enough for a write unit's files beside the caller.
  static constexpr std::size_t kThreads = 3;

  TaskGroup() = default;
  ~TaskGroup() { Wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void Run(std::function<void()> task);
  void Wait();
  // About to run `tasks` tasks (a write unit before its journal is written): wakes that
  // many of the pool's threads now, to look for them a while, so that the wake (tens of
  // microseconds here, for the caller and for the thread) passes while the caller
  // writes the journal, not when it hands the tasks out.
  static void Expect(std::size_t tasks);
  // Tasks of the group a thread of the pool began (not the caller): for tests.
  std::size_t TakenByPool() const { return takenByPool_; }

 private:
  friend struct TaskPool;
  bool used_ = false;        // the caller's own: whether Run was called
  // Run and not yet ended: changed under the pool's lock, looked at without it.
  std::atomic<std::size_t> pending_ = 0;
  std::size_t takenByPool_ = 0;
};

}  // namespace krt
