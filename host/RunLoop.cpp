// RunLoop: tasks, timers and the perform-and-wait handshake.
#include "host/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace host {
namespace {
// Runs posted tasks and timers on one thread. Post and AddTimer fill two lists under one mutex;
// RunOnce takes the work out and calls it with the mutex free, so a task may post, add or cancel
// timers, or stop the loop. Stop drops what is queued and refuses new work until Restart.
// PerformOn builds a blocking call on top of Post: a shared Notifier travels inside the queued
// task, and its destruction wakes the poster.
int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Signals a waiting poster when the task that owns it is destroyed, run or dropped alike.
struct DoneSignal {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};
struct Notifier {
  explicit Notifier(std::shared_ptr<DoneSignal> s) : signal(std::move(s)) {}
  ~Notifier() {
    std::lock_guard<std::mutex> lock(signal->mutex);
    signal->done = true;
    signal->cv.notify_all();
  }
  std::shared_ptr<DoneSignal> signal;
};
}  // namespace

RunLoop::RunLoop(Clock clock) : m_clock(std::move(clock)) {}

RunLoop::~RunLoop() { Stop(); }

void RunLoop::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clock = std::move(clock);
}

int64_t RunLoop::Now() const {
  Clock clock;
  {
    // The clock is copied under the lock and called outside it, so it may itself use the loop.
    std::lock_guard<std::mutex> lock(m_mutex);
    clock = m_clock;
  }
  return clock ? clock() : SteadyMs();
}

bool RunLoop::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) return false;
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_all();
  return true;
}

int RunLoop::AddTimer(int64_t delayMs, Task task, int64_t intervalMs) {
  int64_t now = Now();
  int id;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) return 0;
    id = m_nextTimerId++;
    if (m_nextTimerId <= 0) m_nextTimerId = 1;
    Timer t;
    t.id = id;
    t.due = now + std::max<int64_t>(delayMs, 0);
    t.interval = std::max<int64_t>(intervalMs, 0);
    t.task = std::move(task);
    m_timers.push_back(std::move(t));
  }
  m_wake.notify_all();
  return id;
}

void RunLoop::CancelTimer(int id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; }),
                 m_timers.end());
}

int RunLoop::TimerCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_timers.size());
}

int64_t RunLoop::NextDueLocked() const {
  int64_t next = INT64_MAX;
  for (const Timer& t : m_timers) next = std::min(next, t.due);
  return next;
}

int RunLoop::RunOnce(int64_t maxWaitMs) {
  int64_t now = Now();
  std::deque<Task> tasks;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_tasks.empty() && maxWaitMs > 0 && !m_stopped) {
      int64_t wait = maxWaitMs;
      int64_t next = NextDueLocked();
      // A timer 20 ms away cuts a 50 ms wait to 20; an overdue one gives 0, and there is no wait.
      if (next != INT64_MAX) wait = std::min(wait, std::max<int64_t>(next - now, 0));
      if (wait > 0)
        m_wake.wait_for(lock, std::chrono::milliseconds(wait), [this] { return !m_tasks.empty() || m_stopped; });
      // Now locks m_mutex itself and would deadlock here; the fresh time lets timers that came due
      // during the wait fire in this call.
      lock.unlock();
      now = Now();
      lock.lock();
    }
    // Tasks posted while these run land in the emptied queue and wait for the next call, so a task
    // that reposts itself cannot hold this one forever.
    tasks.swap(m_tasks);
  }
  int ran = 0;
  for (Task& task : tasks) {
    if (task) task();
    ++ran;
  }
  // Timers: each due timer fires once per call; a repeating one is moved on by whole intervals
  // so a late loop does not fire a burst.
  std::vector<Timer> due;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end();) {
      if (it->due <= now) {
        due.push_back(*it);
        if (it->interval > 0) {
          // Due at 100 every 50 and seen at 230: 130 / 50 + 1 = 3 intervals, so it fires once and
          // is next due at 250.
          int64_t behind = (now - it->due) / it->interval + 1;
          it->due += behind * it->interval;
          ++it;
        } else {
          it = m_timers.erase(it);
        }
      } else {
        ++it;
      }
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
  for (Timer& t : due) {
    if (t.task) t.task();
    ++ran;
  }
  return ran;
}

void RunLoop::Run() {
  AttachToCurrentThread();
  while (!IsStopped()) RunOnce(50);
}

void RunLoop::Stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    // A batch that RunOnce has already taken out is not touched and still runs to its end.
    dropped.swap(m_tasks);
    m_timers.clear();
  }
  m_wake.notify_all();
  // dropped goes out of scope here, outside the lock, releasing any waiting poster
}

bool RunLoop::IsStopped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stopped;
}

void RunLoop::Restart() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stopped = false;
}

void RunLoop::AttachToCurrentThread() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_thread = std::this_thread::get_id();
}

// False on every thread until one has attached, since a default thread id matches no running
// thread.
bool RunLoop::IsLoopThread() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_thread == std::this_thread::get_id();
}

RunLoop& MainRunLoop() {
  static RunLoop loop;
  return loop;
}

bool PerformOn(RunLoop& loop, RunLoop::Task task, bool wait) {
  // Waiting here would block the very thread that has to run the task.
  if (wait && loop.IsLoopThread()) {
    if (task) task();
    return true;
  }
  if (!wait) return loop.Post(std::move(task));
  auto signal = std::make_shared<DoneSignal>();
  auto notifier = std::make_shared<Notifier>(signal);
  bool posted = loop.Post([task = std::move(task), notifier]() mutable {
    if (task) task();
    // Wakes the poster as soon as its task is done, not when RunOnce frees the whole batch after
    // the timers.
    notifier.reset();
  });
  // The queued task must hold the last reference; with this one kept, the wait below would never
  // end.
  notifier.reset();
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(signal->mutex);
  signal->cv.wait(lock, [&] { return signal->done; });
  return true;
}

bool PerformOnMainThread(RunLoop::Task task, bool wait) { return PerformOn(MainRunLoop(), std::move(task), wait); }

}  // namespace host
