// FairMutex: a mutual-exclusion lock that is eventually fair.
//
// A free mutex is taken at once, even while others wait (barging): the
// thread that just released it and calls again keeps running instead of
// sleeping while a sleeping waiter is woken, which is what keeps many
// threads at a plain mutex's throughput. Barging alone lets a caller that
// loops on a long call keep a short call of another thread waiting for many
// of its calls, so waits are bounded: once the longest waiter has waited
// kFairMutexStarvedAfterNs, the next unlock hands the mutex straight to it
// (the mutex never becomes free, so nobody barges, and the caller that
// released it queues behind). A hand-off costs the wake-up of a sleeping
// thread while the mutex waits for it, so there is at most one per bound:
// the starved waiters are served in arrival order, one a bound, and between
// hand-offs everyone barges. (Handing over to every starved waiter in turn
// until none is left costs a wake-up per call once many threads share the
// mutex, where every waiter soon waits past any bound short enough for the
// call beside a long one: it kept 40 threads at half a plain mutex's
// throughput.) A call beside a looping long call then waits for about the
// one running when it began to wait (plus the bound, when that one ends
// within the bound).
//
// Waiters queue in arrival order on nodes that live on their own stacks,
// each sleeping on its own futex word. Released, the mutex wakes the
// longest waiter to try for it, and nobody else while that one has not
// tried. Uncontended, lock() and unlock() are one compare-and-swap each; the
// queue is touched, under a small lock of its own, only while someone waits.
//
// The lock holds no state outside the object (no table shared by all
// locks), so an object made afresh in a forked child is a fresh lock. Not
// reentrant: a holder that locks again waits for itself.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace kestrune {

// How long the longest waiter may wait before the mutex is handed to it,
// and the least time between two hand-offs. Measured from 1 to 40 threads
// on one Commerce: with 1 ms, hand-offs among threads making one-line
// orders (about 0.7 ms each under the mutex) cost a fifth to a third of a
// plain mutex's throughput; from 5 ms on they cost no more than the noise
// between runs. A short call beside a report looping on calls of 40 ms and
// more waits for at most the running call plus this: still well within
// one and a half of the report's calls.
inline constexpr std::uint64_t kFairMutexStarvedAfterNs = 5'000'000;

// What the lock asks of its surroundings: the time, and a point a test can
// stop a woken waiter at before it tries again.
struct FairMutexTraits {
  static std::uint64_t now_ns() noexcept {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
  }
  // A waiter woken to try again (not handed the mutex), before it tries.
  static void woken() noexcept {}
};

namespace fair_mutex_detail {

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while `word` holds `expected` (returns at once if it does not, and
// may return spuriously: callers look again).
inline void sleep_while(const std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept {
  syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

// Wakes one thread asleep on `word`. Only the address is used, never the
// memory: a waiter's word may be gone by now (its owner saw the new value
// and returned), and then at most a thread sleeping at the same address
// wakes spuriously and sleeps again, as every futex waiter allows for.
inline void wake_one(const std::atomic<std::uint32_t>* word) noexcept {
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace fair_mutex_detail

template <class Traits>
class BasicFairMutex {
 public:
  explicit BasicFairMutex(std::uint64_t starved_after_ns = kFairMutexStarvedAfterNs) noexcept
      : starved_after_ns_(starved_after_ns) {}
  BasicFairMutex(const BasicFairMutex&) = delete;
  BasicFairMutex& operator=(const BasicFairMutex&) = delete;

  void lock() noexcept {
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    if (take_if_free(s)) return;
    lock_slow();
  }

  void unlock() noexcept {
    std::uint32_t s = kLocked;
    if (state_.compare_exchange_strong(s, 0, std::memory_order_release, std::memory_order_relaxed)) return;
    unlock_slow();
  }

  // Callers queued for the mutex, the one woken to try again included (an
  // instant's view, for tests and diagnostics).
  std::uint32_t waiting() const noexcept { return waiting_.load(std::memory_order_acquire); }

 private:
  static constexpr std::uint32_t kLocked = 1;  // someone holds the mutex
  static constexpr std::uint32_t kQueued = 2;  // the queue is not empty

  // A waiter's turn word, written under the queue lock.
  static constexpr std::uint32_t kAsleep = 0;
  static constexpr std::uint32_t kTryAgain = 1;    // woken: the mutex was released
  static constexpr std::uint32_t kHandedOver = 2;  // the waiter holds the mutex now

  // How long a caller spins for the queue's lock before it sleeps.
  static constexpr int kQueueLockSpins = 128;

  struct Waiter {
    Waiter* next = nullptr;
    std::uint64_t since_ns = 0;
    std::atomic<std::uint32_t> turn{kAsleep};
  };

  // The queue's own lock: held for a few instructions, never across a
  // wake-up, so a short spin nearly always finds it free.
  class QueueLock {
   public:
    void lock() noexcept {
      for (int i = 0; i < kQueueLockSpins; ++i) {
        std::uint32_t free = 0;
        if (word_.compare_exchange_weak(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        fair_mutex_detail::cpu_relax();
      }
      while (word_.exchange(2, std::memory_order_acquire) != 0) fair_mutex_detail::sleep_while(word_, 2);
    }
    void unlock() noexcept {
      if (word_.exchange(0, std::memory_order_release) == 2) fair_mutex_detail::wake_one(&word_);
    }

   private:
    std::atomic<std::uint32_t> word_{0};  // 0 free, 1 held, 2 held and awaited
  };

  bool take_if_free(std::uint32_t& s) noexcept {
    while (!(s & kLocked)) {
      if (state_.compare_exchange_weak(s, s | kLocked, std::memory_order_acquire, std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }

  bool starved(const Waiter* w, std::uint64_t now) const noexcept {
    return now - w->since_ns >= starved_after_ns_;
  }

  void lock_slow() noexcept {
    Waiter self;
    queue_lock_.lock();
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    for (;;) {
      if (take_if_free(s)) {
        queue_lock_.unlock();
        return;
      }
      // Queued only while the mutex is still held: an unlock that saw no
      // queue has then already failed this exchange, and one that comes
      // later sees the mark and wakes or hands over under the queue lock.
      if ((s & kQueued) ||
          state_.compare_exchange_weak(s, s | kQueued, std::memory_order_relaxed, std::memory_order_relaxed)) {
        break;
      }
    }
    self.since_ns = Traits::now_ns();
    if (tail_) {
      tail_->next = &self;
    } else {
      head_ = &self;
    }
    tail_ = &self;
    waiting_.store(waiting_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    queue_lock_.unlock();

    for (;;) {
      std::uint32_t turn = self.turn.load(std::memory_order_acquire);
      while (turn == kAsleep) {
        fair_mutex_detail::sleep_while(self.turn, kAsleep);
        turn = self.turn.load(std::memory_order_acquire);
      }
      // Handed over: the unlocker is done with this node (at most its
      // wake-up call, which uses only the address, is still to come).
      if (turn == kHandedOver) return;

      // Woken because the mutex was released: this waiter stays first in
      // the queue (its place and its waiting time kept) while it tries.
      Traits::woken();
      s = state_.load(std::memory_order_relaxed);
      const bool took = take_if_free(s);
      queue_lock_.lock();
      if (took) {
        pop_first();
        queue_lock_.unlock();
        return;
      }
      // Handed over while it tried (it had waited past the bound).
      if (self.turn.load(std::memory_order_acquire) == kHandedOver) {
        queue_lock_.unlock();
        return;
      }
      s = state_.load(std::memory_order_relaxed);
      if (take_if_free(s)) {
        pop_first();
        queue_lock_.unlock();
        return;
      }
      // Taken by a barging caller: asleep again in the same place. Its
      // unlock sees the queue mark and wakes this waiter or hands it over.
      self.turn.store(kAsleep, std::memory_order_relaxed);
      queue_lock_.unlock();
    }
  }

  void unlock_slow() noexcept {
    // Wake-ups are made after the queue lock is released, so that nobody
    // waits for the queue while a thread is being woken.
    const std::atomic<std::uint32_t>* wake = nullptr;
    queue_lock_.lock();
    Waiter* first = head_;
    const std::uint64_t now = first ? Traits::now_ns() : 0;
    if (first && starved(first, now) && now - last_handoff_ns_ >= starved_after_ns_) {
      // Starved: the mutex passes to it without ever being free.
      last_handoff_ns_ = now;
      pop_first();
      if (first->turn.exchange(kHandedOver, std::memory_order_release) == kAsleep) wake = &first->turn;
    } else {
      state_.fetch_and(~kLocked, std::memory_order_release);
      // One waiter at a time is woken to try: the one woken last may not
      // have tried yet.
      if (first && first->turn.load(std::memory_order_relaxed) == kAsleep) {
        first->turn.store(kTryAgain, std::memory_order_release);
        wake = &first->turn;
      }
    }
    queue_lock_.unlock();
    if (wake) fair_mutex_detail::wake_one(wake);
  }

  // Under the queue lock.
  void pop_first() noexcept {
    head_ = head_->next;
    if (!head_) {
      tail_ = nullptr;
      state_.fetch_and(~kQueued, std::memory_order_relaxed);
    }
    waiting_.store(waiting_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  }

  std::atomic<std::uint32_t> state_{0};
  QueueLock queue_lock_;
  const std::uint64_t starved_after_ns_;
  // Under the queue lock.
  std::uint64_t last_handoff_ns_ = 0;
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
  std::atomic<std::uint32_t> waiting_{0};
};

using FairMutex = BasicFairMutex<FairMutexTraits>;

}  // namespace kestrune
