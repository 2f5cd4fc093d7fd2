/*
 * Runs each job on its own thread with a shared done flag, which later Start and Join calls read
 * to collect finished threads.
 */
#include "host/JoinedThreads.h"

namespace host {
JoinedThreads::~JoinedThreads() {
  Join(false);
  // Destroying a joinable std::thread terminates the program, so jobs still running are detached.
  for (Job& job : m_jobs) job.thread.detach();
}

void JoinedThreads::Start(std::function<void()> job) {
  Join(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([job = std::move(job), done] {
    job();
    *done = true;
  });
  std::lock_guard<std::mutex> lock(m_mutex);
  m_jobs.push_back({std::move(thread), done});
}

void JoinedThreads::Join(bool all) {
  std::vector<Job> finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
      if (all || *it->done) {
        finished.push_back(std::move(*it));
        it = m_jobs.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined after the lock is released, so waiting on a long job does not block Start or Count.
  for (Job& job : finished) job.thread.join();
}

size_t JoinedThreads::Count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_jobs.size();
}
}  // namespace host
