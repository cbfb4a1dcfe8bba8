// WaitInterrupt: how an opener's long waits learn that they should end
// early. The engine knows nothing of signals or of the host's runtime; the
// host passes a check, and every wait of the opening that can last (the
// pool filling up, another process's write lock or schema upgrade) calls it
// at least once per kInterruptPollInterval, always on the opener's own
// thread. Once the check has answered true the wait ends and the opening
// fails with interrupted_open_error(); the check is not called again by
// that wait. An empty check never interrupts.
#pragma once

#include <chrono>
#include <functional>

#include "engine/core/error.hpp"

namespace kestrune::storage {

using WaitInterrupt = std::function<bool()>;

// The longest an interruptible wait sleeps between two checks.
inline constexpr std::chrono::milliseconds kInterruptPollInterval{100};

// The failure of an opening whose wait was interrupted (the host normally
// shows its own reason instead): DatabaseError "interrupted while waiting
// for the database to open".
inline CommerceError interrupted_open_error() {
  return CommerceError::database("interrupted while waiting for the database to open");
}

}  // namespace kestrune::storage
