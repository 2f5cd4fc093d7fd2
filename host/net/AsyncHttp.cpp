// Worker threads for HTTP exchanges, answered on a run loop.
#include "host/net/AsyncHttp.h"

#include "host/RunLoop.h"

namespace host {

AsyncHttp::~AsyncHttp() {
  m_shared->alive = false;
  m_shared->cancel = true;
  for (Worker& w : m_workers) w.thread.join();
}

void AsyncHttp::Cancel() {
  ++m_shared->generation;
  m_shared->pending = 0;
}

bool AsyncHttp::Start(HttpRequest request, Answer answer, bool replaceOlder) {
  if (!m_loop) return false;
  // Finished workers are joined here, so a long run keeps only the ones in flight.
  for (size_t i = 0; i < m_workers.size();) {
    if (*m_workers[i].done) {
      m_workers[i].thread.join();
      m_workers.erase(m_workers.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  ++m_started;
  const int generation = replaceOlder ? ++m_shared->generation : m_shared->generation.load();
  if (replaceOlder) m_shared->pending = 1;
  std::shared_ptr<Shared> shared = m_shared;
  RunLoop* loop = m_loop;
  auto done = std::make_shared<std::atomic<bool>>(false);
  request.cancel = &shared->cancel;
  std::thread worker([request, answer, shared, loop, generation, done] {
    auto result = std::make_shared<HttpResult>(HttpFetch(request));
    loop->Post([shared, answer, generation, result] {
      if (!shared->alive || generation != shared->generation) return;
      shared->pending = 0;
      answer(*result);
    });
    *done = true;
  });
  m_workers.push_back(Worker{std::move(worker), done});
  return true;
}

}  // namespace host
