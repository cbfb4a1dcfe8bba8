// InterruptibleBusyWait: SQLite's wait for a locked database, for the waits
// that must be able to end before their time. The opener's wait for another
// process's schema upgrade lasts up to minutes and must end when the host
// asks (Ctrl-C); a pool's setup of a new connection may wait for another
// process's lock (a file not yet in WAL mode) and must end when the pool is
// being destroyed, or the last holder's release would wait it out.
//
// While it is installed, each lock is waited for up to the given time, in
// sleeps of 1, 2, 5, ... ms growing to kInterruptPollInterval (as SQLite's
// own wait, so a short lock is taken soon after it goes), and the check is
// asked before every sleep. Once the check has answered true, this and every
// later wait of the connection ends at once with SQLITE_BUSY, and the check
// is not asked again.
#pragma once

#include <chrono>

#include "engine/storage/connection.hpp"
#include "engine/storage/wait_interrupt.hpp"

namespace kestrune::storage {

class InterruptibleBusyWait {
 public:
  InterruptibleBusyWait(Connection& connection, std::chrono::milliseconds wait,
                        WaitInterrupt interrupt);
  // Puts back the plain busy time the connection had before.
  ~InterruptibleBusyWait();
  InterruptibleBusyWait(const InterruptibleBusyWait&) = delete;
  InterruptibleBusyWait& operator=(const InterruptibleBusyWait&) = delete;

  // Whether the check has answered true.
  bool interrupted() const { return interrupted_; }

 private:
  using Clock = std::chrono::steady_clock;
  static int on_busy(void* context, int count);

  Connection& connection_;
  int previous_ms_;
  std::chrono::milliseconds wait_;
  WaitInterrupt interrupt_;
  Clock::time_point lock_wait_began_{};
  bool interrupted_ = false;
};

}  // namespace kestrune::storage
