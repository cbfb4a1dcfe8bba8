// The shared state's lock (see commerce_state.hpp).
#include "bindings/commerce/commerce_state.hpp"

#include <exception>


namespace kestrune::py {

StateLock::StateLock(CommerceState& state)
    : state_(state), exceptions_at_entry_(std::uncaught_exceptions()) {
  state_.mutex_.lock();
  if (state_.poisoned_.load(std::memory_order_acquire)) {
    state_.mutex_.unlock();
    return;
  }
  held_ = true;
}

void StateLock::unlock() {
  if (!held_) return;
  if (std::uncaught_exceptions() > exceptions_at_entry_) {
    state_.poisoned_.store(true, std::memory_order_release);
  }
  held_ = false;
  state_.mutex_.unlock();
}

void StateLock::poison() { state_.poisoned_.store(true, std::memory_order_release); }

}  // namespace kestrune::py
