#include "engine/storage/statement_deadline.hpp"

namespace kestrune::storage {

StatementDeadline::StatementDeadline(sqlite3* db, std::chrono::milliseconds budget)
    : StatementDeadline(db, std::chrono::steady_clock::now() + budget) {}

StatementDeadline::StatementDeadline(sqlite3* db, std::chrono::steady_clock::time_point deadline)
    : db_(db), deadline_(deadline) {
  sqlite3_progress_handler(db_, kDeadlineCheckSteps, &StatementDeadline::check, this);
}

// The connection goes back to the pool without the handler: the next user
// of it has no deadline it did not ask for.
StatementDeadline::~StatementDeadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

int StatementDeadline::check(void* self) {
  auto* d = static_cast<StatementDeadline*>(self);
  if (std::chrono::steady_clock::now() < d->deadline_) return 0;
  d->expired_ = true;
  return 1;
}

}  // namespace kestrune::storage
