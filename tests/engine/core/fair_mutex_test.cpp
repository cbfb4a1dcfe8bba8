// FairMutex: one holder at a time, served in the order the callers began to
// wait, a holder that releases and asks again at once included.
#include "engine/core/fair_mutex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

// Waits until `count` callers hold or wait for `m`: each waiter below has
// drawn its ticket before the next one starts, so the order they queued in
// is known without any timing.
void wait_until_queued(const FairMutex& m, std::uint32_t count) {
  while (m.queued() != count) std::this_thread::yield();
}

TEST(FairMutex, HandsOffInArrivalOrderAheadOfAHolderThatAsksAgainAtOnce) {
  FairMutex m;
  std::vector<int> order;  // written under m
  m.lock();                // this thread: the caller that loops on its calls
  std::vector<std::thread> waiters;
  for (int i = 1; i <= 4; ++i) {
    waiters.emplace_back([&m, &order, i] {
      m.lock();
      order.push_back(i);
      m.unlock();
    });
    wait_until_queued(m, static_cast<std::uint32_t>(i + 1));
  }
  // Released and asked for again at once, as a loop of calls does: a plain
  // mutex lets this thread take it back before the waiters wake.
  m.unlock();
  m.lock();
  order.push_back(0);
  m.unlock();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(m.queued(), 0u);
}

TEST(FairMutex, KeepsOneHolderAtATime) {
  FairMutex m;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  long long counter = 0;  // not atomic: only the lock keeps it whole
  int inside = 0;
  bool overlapped = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        m.lock();
        if (++inside != 1) overlapped = true;
        ++counter;
        --inside;
        m.unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, static_cast<long long>(kThreads) * kRounds);
  EXPECT_EQ(m.queued(), 0u);
}

}  // namespace
}  // namespace kestrune
