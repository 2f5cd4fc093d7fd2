// The main thread's run loop (in place of the platform's): a queue of tasks and timers that
// one thread runs. Any thread may post to it; "perform on the main thread" is a post, with or
// without waiting until the task has run. Timers read a replaceable millisecond clock, so
// tests fire them by moving a manual clock instead of sleeping.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using Clock = std::function<int64_t()>;

  // With no clock the loop reads a monotonic millisecond clock.
  explicit RunLoop(Clock clock = Clock());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void SetClock(Clock clock);
  int64_t Now() const;

  // Queues a task; false (and the task is dropped) once the loop has stopped.
  bool Post(Task task);
  // A timer that fires after delayMs and, when intervalMs > 0, every intervalMs after that.
  // Returns its id (never 0); 0 when the loop has stopped.
  int AddTimer(int64_t delayMs, Task task, int64_t intervalMs = 0);
  void CancelTimer(int id);
  int TimerCount() const;

  // Runs the queued tasks and the due timers, waiting up to maxWaitMs (real time) for work
  // when there is none. Returns how many ran.
  int RunOnce(int64_t maxWaitMs = 0);
  // Runs until Stop; the calling thread becomes the loop's thread.
  void Run();
  // Ends Run; queued tasks are dropped (a waiting poster is released). Any thread.
  void Stop();
  bool IsStopped() const;
  // Lets the loop accept work again after Stop.
  void Restart();

  // The thread that runs the loop (set by Run, or by hand before RunOnce calls).
  void AttachToCurrentThread();
  bool IsLoopThread() const;

 private:
  struct Timer {
    int id = 0;
    int64_t due = 0;
    int64_t interval = 0;
    Task task;
  };
  int64_t NextDueLocked() const;

  Clock m_clock;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Task> m_tasks;
  std::vector<Timer> m_timers;
  int m_nextTimerId = 1;
  bool m_stopped = false;
  std::thread::id m_thread;
};

// The process's main run loop.
RunLoop& MainRunLoop();
// Runs the task on the main run loop's thread. With wait, blocks until it has run (or was
// dropped because the loop stopped); called on the main thread itself it runs at once.
// Returns false when the task could not be queued.
bool PerformOnMainThread(RunLoop::Task task, bool wait);
// The same for any loop.
bool PerformOn(RunLoop& loop, RunLoop::Task task, bool wait);

}  // namespace host
