// The interruptible busy handler and the busy time it puts back.
#include "engine/storage/busy_wait.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <thread>

#include "engine/storage/connection_setup.hpp"
#include "engine/storage/fork_quiesce.hpp"

namespace kestrune::storage {

namespace {

// SQLite's own sleeps between tries, then every kInterruptPollInterval.
constexpr int kBusySleepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
static_assert(kBusySleepsMs[std::size(kBusySleepsMs) - 1] <= kInterruptPollInterval.count());

int current_busy_ms(Connection& connection) {
  auto stmt = connection.prepare("PRAGMA busy_timeout");
  if (stmt.ok()) {
    auto row = stmt->step();
    if (row.ok() && row.value()) {
      auto ms = stmt->get_i64(0);
      if (ms.ok() && ms.value() >= 0 && ms.value() <= INT_MAX) return static_cast<int>(ms.value());
    }
  }
  return kBusyTimeoutMs;
}

}  // namespace

InterruptibleBusyWait::InterruptibleBusyWait(Connection& connection,
                                             std::chrono::milliseconds wait,
                                             WaitInterrupt interrupt)
    : connection_(connection),
      previous_ms_(current_busy_ms(connection)),
      wait_(wait),
      interrupt_(std::move(interrupt)) {
  sqlite3_busy_handler(connection_.handle(), &InterruptibleBusyWait::on_busy, this);
}

InterruptibleBusyWait::~InterruptibleBusyWait() {
  sqlite3_busy_timeout(connection_.handle(), previous_ms_);
}

// `count` is the number of earlier calls for the same lock; 0 ends the wait
// with SQLITE_BUSY.
int InterruptibleBusyWait::on_busy(void* context, int count) {
  auto* self = static_cast<InterruptibleBusyWait*>(context);
  const Clock::time_point now = Clock::now();
  if (count == 0) self->lock_wait_began_ = now;
  if (self->interrupted_) return 0;
  // Parked as in SQLite's own busy wait (fork_quiesce.hpp): the check may
  // wait for the host's interpreter lock, which a forking thread holds.
  ParkedForFork parked;
  if (self->interrupt_ && self->interrupt_()) {
    self->interrupted_ = true;
    return 0;
  }
  const auto waited = now - self->lock_wait_began_;
  if (waited >= self->wait_) return 0;
  constexpr int kSteps = static_cast<int>(std::size(kBusySleepsMs));
  const std::chrono::milliseconds step{kBusySleepsMs[std::min(count, kSteps - 1)]};
  std::this_thread::sleep_for(
      std::min(step, std::chrono::ceil<std::chrono::milliseconds>(self->wait_ - waited)));
  return 1;
}

}  // namespace kestrune::storage
