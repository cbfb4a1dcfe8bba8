// FairMutex: a mutual-exclusion lock handed off in the order its callers
// began to wait (a ticket lock). A plain mutex lets the thread that unlocks
// take it back at once, ahead of a thread already waiting: a caller that
// loops on a long call then keeps a short call of another thread waiting
// for several of its calls, not one. Here each lock() draws the next ticket
// and waits until the tickets before it have been served, so a caller waits
// at most for the holders queued before it.
//
// Uncontended, lock() and unlock() are one atomic add each; waiters sleep
// on the futex of the ticket being served and are woken by every unlock
// (each then checks whether its ticket came up). Not reentrant: a holder
// that locks again waits for itself.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrune {

class FairMutex {
 public:
  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  void lock() noexcept {
    // The counters wrap; only equality is ever asked, so fewer than 2^32
    // callers waiting at once are served in order.
    const std::uint32_t ticket = next_ticket_.fetch_add(1, std::memory_order_relaxed);
    std::uint32_t serving = serving_.load(std::memory_order_acquire);
    while (serving != ticket) {
      serving_.wait(serving, std::memory_order_acquire);
      serving = serving_.load(std::memory_order_acquire);
    }
  }

  void unlock() noexcept {
    serving_.fetch_add(1, std::memory_order_release);
    serving_.notify_all();
  }

  // Callers that hold the lock or have drawn a ticket for it (an instant's
  // view, for tests and diagnostics).
  std::uint32_t queued() const noexcept {
    return next_ticket_.load(std::memory_order_acquire) - serving_.load(std::memory_order_acquire);
  }

 private:
  std::atomic<std::uint32_t> next_ticket_{0};
  std::atomic<std::uint32_t> serving_{0};
};

}  // namespace kestrune
