#include "common/TaskGroup.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace krt {

constexpr int kPoolThreads = static_cast<int>(TaskGroup::kThreads);

using Clock = std::chrono::steady_clock;
// How long a thread that ended a task looks for the next one (a unit hands out its
// tasks at once), and how long a caller waiting for the pool's last tasks looks before
// it sleeps: waking a sleeping thread again costs more than this here.
constexpr auto kLookAfterTask = std::chrono::microseconds(30);
constexpr auto kLookForEnd = std::chrono::microseconds(2000);
// How long threads woken ahead of a unit's tasks look for them: the unit writes its
// journal meanwhile (tens to hundreds of microseconds).
constexpr auto kLookAhead = std::chrono::microseconds(1000);

namespace {
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Until `done` says so or the time `until()` gives is up (asked again as it goes);
// whether it did.
template <class Until, class Done>
bool LookUntil(Until until, Done done) {
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      Pause();
    }
    if (Clock::now() >= until()) return done();
  }
}
}  // namespace

struct TaskPool {
  struct Item {
    TaskGroup* group;
    std::function<void()> task;
  };
  TaskPool(pid_t owner, TaskPool* before) : pid(owner), parent(before) { handles.reserve(kPoolThreads); }
  const pid_t pid;
  // The pool of the process this one was forked from, whose threads are not in this
  // one: left untouched (its lock may have been held at the fork), and kept reachable.
  TaskPool* const parent;
  // A process forked from one that had threads may not start threads of its own (a
  // lock of the runtime or of a sanitizer may have been held at the fork, and a new
  // thread then waits for it for ever): its caller runs every task itself.
  bool Threadless() const { return parent != nullptr; }
  std::mutex m;
  std::condition_variable work, done;
  std::deque<Item> queue;
  // The queue's length, for threads that look for a task without the lock.
  std::atomic<std::size_t> queued{0};
  int threads = 0, idle = 0, looking = 0;
  // Threads woken ahead of tasks (Expect) look for them until then (or until the caller
  // waits for them): `ahead` of them. Read by the looking threads without the lock.
  std::atomic<Clock::rep> awakeUntil{0};
  int ahead = 0;
  // Sleeping threads still to be woken for them: each woken thread wakes the next, so
  // that the caller pays for one wake, not for each (a wake of a thread that sleeps on
  // an idle processor costs its waker some tens of microseconds here).
  int toWake = 0;
  Clock::time_point AwakeUntil() const {
    return Clock::time_point(Clock::duration(awakeUntil.load(std::memory_order_relaxed)));
  }
  std::vector<pthread_t> handles;
  int awayFrom = -1;  // the processor the threads were last kept off

  void Serve() {
    std::unique_lock lock(m);
    Clock::time_point until = Clock::now();
    for (;;) {
      while (queue.empty()) {
        if (Clock::now() < std::max(until, AwakeUntil())) {
          // Awake anyway: looking costs less than a sleep and a wake.
          ++looking;
          lock.unlock();
          // Until a task comes or the time is up, asked again as it goes: the tasks told
          // of may come and be taken by the others meanwhile.
          LookUntil([&] { return std::max(until, AwakeUntil()); },
                    [&] { return queued.load(std::memory_order_relaxed) != 0; });
          lock.lock();
          --looking;
          continue;
        }
        ++idle;
        work.wait(lock, [&] { return !queue.empty() || Clock::now() < AwakeUntil(); });
        --idle;
        if (toWake > 0) {
          --toWake;
          if (idle > 0) work.notify_one();
        }
      }
      Item item = std::move(queue.front());
      queue.pop_front();
      queued.store(queue.size(), std::memory_order_relaxed);
      ++item.group->takenByPool_;
      lock.unlock();
      item.task();
      item.task = nullptr;  // what it holds goes before the group hears it ended
      lock.lock();
      if (item.group->pending_.fetch_sub(1) == 1) done.notify_all();
      until = Clock::now() + kLookAfterTask;
    }
  }

  // Under the lock: starts a thread where fewer are free than tasks wait (up to the
  // pool's size).
  void StartThreadsFor(std::size_t tasks) {
    for (std::size_t started = 0;
         threads < kPoolThreads && static_cast<std::size_t>(idle + looking) + started < tasks; ++started) {
      try {
        std::thread t([this] { Serve(); });
        handles.push_back(t.native_handle());
        t.detach();
        ++threads;
        awayFrom = -1;
      } catch (const std::system_error&) {
        return;  // no thread to be had: the caller takes the task at its Wait
      }
    }
  }

  // A thread woken from a long sleep is put, on this system, on the processor of the
  // thread that woke it, where it either stops that thread until it is done or waits
  // for it: the two would take turns instead of running side by side. So the pool's
  // threads are kept off the caller's present processor (asked again only when the
  // caller is found on another).
  void KeepOff(int cpu) {
    if (cpu < 0 || cpu == awayFrom || handles.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    CPU_CLR(cpu, &set);
    if (CPU_COUNT(&set) == 0) return;
    for (pthread_t h : handles) pthread_setaffinity_np(h, sizeof set, &set);
    awayFrom = cpu;
  }

  static TaskPool& OfProcess() {
    static std::atomic<TaskPool*> current{nullptr};
    TaskPool* p = current.load(std::memory_order_acquire);
    const pid_t me = ::getpid();
    while (p == nullptr || p->pid != me) {
      auto* fresh = new TaskPool(me, p);
      if (current.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) return *fresh;
      delete fresh;
    }
    return *p;
  }
};

void TaskGroup::Run(std::function<void()> task) {
  TaskPool& pool = TaskPool::OfProcess();
  used_ = true;
  std::lock_guard lock(pool.m);
  pool.queue.push_back({this, std::move(task)});
  pool.queued.store(pool.queue.size(), std::memory_order_relaxed);
  ++pending_;
  if (pool.Threadless()) return;
  pool.StartThreadsFor(pool.queue.size());
  pool.KeepOff(sched_getcpu());
  // A looking thread finds the task without being woken, and so does one woken ahead.
  const int awake = Clock::now() < pool.AwakeUntil() ? std::max(pool.looking, pool.ahead) : pool.looking;
  if (pool.idle > 0 && pool.queue.size() > static_cast<std::size_t>(awake)) pool.work.notify_one();
}

void TaskGroup::Expect(std::size_t tasks) {
  if (tasks == 0) return;
  TaskPool& pool = TaskPool::OfProcess();
  std::lock_guard lock(pool.m);
  if (pool.Threadless()) return;
  pool.StartThreadsFor(tasks);  // a thread started now looks before it sleeps
  pool.KeepOff(sched_getcpu());
  pool.awakeUntil.store((Clock::now() + kLookAhead).time_since_epoch().count(), std::memory_order_relaxed);
  pool.ahead = static_cast<int>(std::min<std::size_t>(tasks, kPoolThreads));
  const int wake = std::min(pool.ahead - pool.looking, pool.idle);
  if (wake <= 0) return;
  pool.toWake = wake - 1;
  pool.work.notify_one();
}

void TaskGroup::Wait() {
  if (!used_) return;
  TaskPool& pool = TaskPool::OfProcess();
  std::unique_lock lock(pool.m);
  // Every task told of has been handed out: no thread looks for more of them.
  pool.awakeUntil.store(0, std::memory_order_relaxed);
  pool.toWake = 0;
  for (auto it = pool.queue.begin(); it != pool.queue.end();) {
    if (it->group != this) {
      ++it;
      continue;
    }
    std::function<void()> task = std::move(it->task);
    pool.queue.erase(it);
    pool.queued.store(pool.queue.size(), std::memory_order_relaxed);
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    --pending_;
    it = pool.queue.begin();
  }
  if (pending_ == 0) return;
  // The last tasks are near their end: looked for a while before sleeping.
  lock.unlock();
  if (LookUntil([end = Clock::now() + kLookForEnd] { return end; }, [&] { return pending_.load() == 0; })) {
    lock.lock();  // the thread that ended the last task has let the lock go
    return;
  }
  lock.lock();
  pool.done.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace krt
