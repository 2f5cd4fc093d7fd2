// The main run loop: tasks in order, timers on a manual clock, perform with and without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/RunLoop.h"

namespace {
TEST(RunLoopTest, TasksAndTimersRunInOrderOnTheManualClock) {
  int64_t now = 0;
  host::RunLoop loop([&] { return now; });
  loop.AttachToCurrentThread();
  std::vector<int> ran;
  loop.Post([&] { ran.push_back(1); });
  loop.Post([&] { ran.push_back(2); });
  int once = loop.AddTimer(100, [&] { ran.push_back(10); });
  int repeat = loop.AddTimer(50, [&] { ran.push_back(20); }, 50);
  EXPECT_NE(once, 0);
  loop.RunOnce();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  now = 50;
  loop.RunOnce();
  now = 100;
  loop.RunOnce();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 20, 10, 20}));  // due together: in the order they were made
  now = 1000;  // a late loop fires a repeating timer once, not nineteen times
  loop.RunOnce();
  EXPECT_EQ(ran.size(), 6u);
  loop.CancelTimer(repeat);
  EXPECT_EQ(loop.TimerCount(), 0);
  loop.Stop();
  EXPECT_FALSE(loop.Post([] {}));
}

TEST(RunLoopTest, PerformWaitsForTheLoopThread) {
  host::RunLoop loop;
  std::atomic<bool> ready{false};
  std::thread owner([&] {
    loop.AttachToCurrentThread();
    ready = true;
    loop.Run();
  });
  while (!ready) std::this_thread::yield();
  std::thread::id ranOn;
  int value = 0;
  EXPECT_TRUE(host::PerformOn(loop, [&] {
    ranOn = std::this_thread::get_id();
    value = 42;
  }, true));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ranOn, owner.get_id());
  std::atomic<int> posted{0};
  EXPECT_TRUE(host::PerformOn(loop, [&] { posted = 1; }, false));
  host::PerformOn(loop, [] {}, true);  // everything before it has run
  EXPECT_EQ(posted.load(), 1);
  loop.Stop();
  owner.join();
  // A stopped loop refuses work; a waiting poster is not left hanging.
  EXPECT_FALSE(host::PerformOn(loop, [] {}, true));
}
}  // namespace
