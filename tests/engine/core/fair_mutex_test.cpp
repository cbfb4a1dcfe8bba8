// FairMutex: one holder at a time; a free mutex is taken at once while no
// waiter has waited past the bound, and handed to the longest waiter once
// it has (in arrival order, at most one hand-off a bound). The order is shown by what each thread
// records under the lock, with the clock and the woken waiters' progress in
// the test's hands, never by timing.
#include "engine/core/fair_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

constexpr std::uint64_t kBound = 1000;

// A clock the test sets, and a gate that holds every waiter woken to try
// again until the test opens it. Each test gets its own (the tag), so
// nothing leaks from one to the next.
template <int Tag>
struct ScriptedTraits {
  static inline std::atomic<std::uint64_t> now{0};
  static inline std::atomic<bool> gate_open{true};
  static inline std::atomic<int> woken_count{0};
  static inline std::function<void()> on_woken;  // set before any thread starts

  // At the start of each test (which may be repeated in one process).
  static void reset() {
    now = 0;
    gate_open = true;
    woken_count = 0;
    on_woken = nullptr;
  }

  static std::uint64_t now_ns() noexcept { return now.load(); }
  static void woken() noexcept {
    if (on_woken) on_woken();
    woken_count.fetch_add(1);
    while (!gate_open.load()) std::this_thread::yield();
  }
};

// What the threads did, in the order they did it: "n" for thread n holding
// the mutex, "wn" for thread n woken to try again.
class Log {
 public:
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_;
  }
  std::size_t size() const { return entries().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

thread_local int this_thread_name = -1;

// A thread that runs its steps one at a time, each when the test allows it.
class Scripted {
 public:
  Scripted(int name, std::vector<std::function<void()>> steps)
      : thread_([this, name, steps = std::move(steps)] {
          this_thread_name = name;
          for (std::size_t i = 0; i < steps.size(); ++i) {
            while (allowed_.load() <= static_cast<int>(i)) std::this_thread::yield();
            steps[i]();
            done_.store(static_cast<int>(i) + 1);
          }
        }) {}
  ~Scripted() { thread_.join(); }
  // Lets the next step run (it may block inside the mutex).
  void step() { allowed_.fetch_add(1); }
  int done() const { return done_.load(); }

 private:
  std::atomic<int> allowed_{0};
  std::atomic<int> done_{0};
  std::thread thread_;
};

void wait_for(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(FairMutex, AFreeMutexIsTakenAtOnceAheadOfWaitersNotPastTheBound) {
  using Traits = ScriptedTraits<1>;
  Traits::reset();
  BasicFairMutex<Traits> m(kBound);
  Log log;
  Traits::gate_open = false;

  m.lock();  // this thread: the caller that loops on its calls
  Scripted waiter(1, {[&] {
    m.lock();
    log.add("1");
    m.unlock();
  }});
  waiter.step();
  wait_for([&] { return m.waiting() == 1; });

  // Released and asked for again at once, twice, before the waiter has
  // waited past the bound: the loop keeps the mutex, and the waiter, woken
  // once, is not woken again while it has not tried.
  Traits::now = kBound - 1;
  for (int round = 0; round < 2; ++round) {
    m.unlock();
    m.lock();
    log.add("0");
  }
  EXPECT_EQ(m.waiting(), 1u);
  m.unlock();
  Traits::gate_open = true;
  wait_for([&] { return waiter.done() == 1; });
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"0", "0", "1"}));
  EXPECT_EQ(Traits::woken_count.load(), 1);
  EXPECT_EQ(m.waiting(), 0u);
}

TEST(FairMutex, HandsOffToWaitersPastTheBoundInArrivalOrderOneABoundAheadOfAHolderThatAsksAgain) {
  using Traits = ScriptedTraits<2>;
  Traits::reset();
  BasicFairMutex<Traits> m(kBound);
  Log log;
  Traits::on_woken = [&] { log.add("w" + std::to_string(this_thread_name)); };

  // Each waiter records that it holds the mutex, then keeps it until the
  // test lets it go, so the queue can be read between hand-offs.
  auto hold = [&](int name) {
    return std::vector<std::function<void()>>{[&m, &log, name] {
                                                m.lock();
                                                log.add(std::to_string(name));
                                              },
                                              [&m] { m.unlock(); }};
  };
  // The looping caller: holds, then releases and asks again at once.
  Scripted looping(0, {[&] { m.lock(); },
                       [&] {
                         m.unlock();
                         m.lock();
                         log.add("0");
                         m.unlock();
                       }});
  looping.step();
  wait_for([&] { return looping.done() == 1; });

  // Threads 1 and 2 begin to wait at 0, thread 3 at 600.
  Scripted w1(1, hold(1));
  w1.step();
  wait_for([&] { return m.waiting() == 1; });
  Scripted w2(2, hold(2));
  w2.step();
  wait_for([&] { return m.waiting() == 2; });
  Traits::now = 600;
  Scripted w3(3, hold(3));
  w3.step();
  wait_for([&] { return m.waiting() == 3; });

  // At 1100 threads 1 and 2 are past the bound.
  Traits::now = 1100;
  looping.step();
  // Handed to thread 1, the longest waiter; the looping caller queues
  // behind thread 3.
  wait_for([&] { return log.size() == 1 && m.waiting() == 3; });
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"1"}));

  // Thread 2 is past the bound too, but a hand-off was made this instant:
  // released, and thread 2 (first in the queue) woken to try.
  w1.step();
  wait_for([&] { return log.size() == 3; });
  // At 2100 thread 3 (waiting since 600) is handed the mutex.
  Traits::now = 2100;
  w2.step();
  wait_for([&] { return log.size() == 4; });
  // The looping caller (waiting since 1100) is past the bound, but a
  // hand-off was made this instant: woken to try.
  w3.step();
  wait_for([&] { return looping.done() == 2; });
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"1", "w2", "2", "3", "w0", "0"}));
  EXPECT_EQ(m.waiting(), 0u);
}

TEST(FairMutex, AWaiterWokenToTryIsHandedTheMutexOnceItIsPastTheBound) {
  using Traits = ScriptedTraits<3>;
  Traits::reset();
  BasicFairMutex<Traits> m(kBound);
  Log log;
  Traits::on_woken = [&] { log.add("w" + std::to_string(this_thread_name)); };
  Traits::gate_open = false;

  m.lock();
  Scripted waiter(1, {[&] {
    m.lock();
    log.add("1");
    m.unlock();
  }});
  waiter.step();
  wait_for([&] { return m.waiting() == 1; });
  m.unlock();  // not past the bound: woken to try, held at the gate
  wait_for([&] { return Traits::woken_count.load() == 1; });
  m.lock();    // barges
  log.add("0");
  Traits::now = kBound;
  m.unlock();  // now past the bound: handed over while it is still at the gate
  Traits::gate_open = true;
  wait_for([&] { return waiter.done() == 1; });
  // Its own try found the mutex held (for it): it was not woken again.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"w1", "0", "1"}));
  EXPECT_EQ(Traits::woken_count.load(), 1);
  EXPECT_EQ(m.waiting(), 0u);
}

// One holder at a time, whichever way the mutex passes: always barging (a
// bound never reached), always handed over (a bound of zero), and the
// production bound on the real clock.
class FairMutexHolders : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FairMutexHolders, KeepsOneHolderAtATime) {
  FairMutex m(GetParam());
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
  EXPECT_EQ(m.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, FairMutexHolders,
                         ::testing::Values(UINT64_MAX, 0, kFairMutexStarvedAfterNs),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                           return info.param == UINT64_MAX ? std::string("NeverHandedOver")
                                  : info.param == 0        ? std::string("AlwaysHandedOver")
                                                           : std::string("ProductionBound");
                         });

}  // namespace
}  // namespace kestrune
