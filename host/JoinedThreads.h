// Background jobs on threads that are joined, not detached: a thread the TLS library has touched
// frees its per-thread state only as it exits, which a detached thread may not reach before the
// program does (the exit handlers then clean the library up under it).
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host {
class JoinedThreads {
 public:
  JoinedThreads() = default;
  JoinedThreads(const JoinedThreads&) = delete;
  JoinedThreads& operator=(const JoinedThreads&) = delete;
  // Leaves threads still running to the program's end; call JoinAll first to wait for them.
  ~JoinedThreads();

  // Runs the job on a thread of its own, joining first the jobs that are done.
  void Start(std::function<void()> job);
  // Joins the jobs that are done; with `all`, waits for every one.
  void Join(bool all);
  size_t Count();

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex m_mutex;
  std::vector<Job> m_jobs;
};
}  // namespace host
