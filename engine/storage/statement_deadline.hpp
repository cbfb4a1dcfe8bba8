// A time budget for the statements run on one connection while a
// StatementDeadline lives: SQLite calls a progress handler every few
// thousand virtual-machine steps, and past the deadline the handler stops
// the running statement, which then fails with SQLITE_INTERRUPT. Used where
// a caller's text decides how much work one statement does (full-text
// queries), so that no single call can hold a connection for long.
#pragma once

#include <sqlite3.h>

#include <chrono>

namespace kestrune::storage {

// Steps between two looks at the clock: often enough that a statement
// overruns its budget by well under a millisecond, rarely enough that the
// look costs nothing measurable.
inline constexpr int kDeadlineCheckSteps = 1000;

class StatementDeadline {
 public:
  StatementDeadline(sqlite3* db, std::chrono::milliseconds budget);
  // A deadline fixed before the connection was taken, so that the wait for
  // it counts too.
  StatementDeadline(sqlite3* db, std::chrono::steady_clock::time_point deadline);
  ~StatementDeadline();
  StatementDeadline(const StatementDeadline&) = delete;
  StatementDeadline& operator=(const StatementDeadline&) = delete;

  // True once the handler has stopped a statement for the deadline.
  bool expired() const { return expired_; }

 private:
  static int check(void* self);

  sqlite3* db_;
  std::chrono::steady_clock::time_point deadline_;
  bool expired_ = false;
};

}  // namespace kestrune::storage
