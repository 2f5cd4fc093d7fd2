// HTTP exchanges on worker threads whose answers run on a run loop: how the ad mediator and the
// ad clients stand in for the platform's asynchronous URL connections. Each request may replace
// the ones before it (their answers are then dropped, as a cancelled connection's would be).
// Destroying it cancels what is in flight and waits for the workers.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "host/net/HttpFetch.h"

namespace host {

class RunLoop;

class AsyncHttp {
 public:
  explicit AsyncHttp(RunLoop* loop) : m_loop(loop), m_shared(std::make_shared<Shared>()) {}
  ~AsyncHttp();
  AsyncHttp(const AsyncHttp&) = delete;
  AsyncHttp& operator=(const AsyncHttp&) = delete;

  void SetLoop(RunLoop* loop) { m_loop = loop; }
  using Answer = std::function<void(const HttpResult& result)>;
  // Starts the exchange; `answer` runs on the loop. With replaceOlder, answers of requests
  // started earlier are dropped. False (nothing started) when there is no loop.
  bool Start(HttpRequest request, Answer answer, bool replaceOlder);
  // Drops every pending answer (the connection is cancelled).
  void Cancel();
  // A request whose answer has not run yet (the newest one).
  bool InFlight() const { return m_shared->pending > 0; }
  int StartedCount() const { return m_started; }

 private:
  struct Shared {
    std::atomic<bool> alive{true};
    std::atomic<bool> cancel{false};
    std::atomic<int> generation{0};
    std::atomic<int> pending{0};
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  RunLoop* m_loop;
  std::shared_ptr<Shared> m_shared;
  std::vector<Worker> m_workers;
  int m_started = 0;
};

}  // namespace host
