// Background jobs on joined threads: every job runs, done ones are joined as later ones start,
// and joining all waits for one still running.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "host/JoinedThreads.h"

TEST(JoinedThreadsTest, DoneJobsAreJoinedAsOthersStartAndJoinAllWaits) {
  host::JoinedThreads threads;
  std::atomic<int> ran{0};
  threads.Start([&] { ++ran; });
  threads.Join(true);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(threads.Count(), 0u);

  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  threads.Start([&, gate] {
    gate.wait();
    ++ran;
  });
  threads.Join(false);
  EXPECT_EQ(threads.Count(), 1u) << "a running job is not joined";
  release.set_value();
  threads.Join(true);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(threads.Count(), 0u);
}
