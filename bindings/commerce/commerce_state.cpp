// The shared state's per-process share and its lock (see commerce_state.hpp).
#include "bindings/commerce/commerce_state.hpp"

#include <exception>
#include <string>

#include "engine/core/process_id.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::py {

CommerceError made_in_another_process(pid_t maker) {
  // The pool's own text: one refusal, whichever layer meets it first.
  return CommerceError::database(storage::made_in_another_process_text(maker));
}

CommerceState::ProcessShare::ProcessShare(pid_t owner) : pid(owner) {
  events.set_webhooks(std::make_unique<events::Webhooks>());
}

CommerceState::CommerceState(std::optional<std::string> path,
                             std::shared_ptr<database::SqliteDatabase> backend)
    : maker_pid_(current_process_id()),
      share_(new ProcessShare(maker_pid_)),
      db_path_(std::move(path)),
      sqlite_(backend),
      metrics_(std::make_shared<CommerceMetrics>()),
      database_(std::move(backend)) {}

CommerceState::~CommerceState() {
  // The event system goes first, as it always has. Another process's share
  // is left unreleased: its threads, waiters and held locks are that
  // process's, and releasing it here would join or wait on them.
  ProcessShare* share = share_.load(std::memory_order_acquire);
  if (share->pid == current_process_id()) delete share;
  database_.reset();
}

std::optional<CommerceError> CommerceState::refusal_in_this_process() const {
  if (db_path_ || maker_pid_ == current_process_id()) return std::nullopt;
  return made_in_another_process(maker_pid_);
}

CommerceState::ProcessShare& CommerceState::share() {
  const pid_t self = current_process_id();
  ProcessShare* held = share_.load(std::memory_order_acquire);
  while (held->pid != self) {
    // A forked child's first call. Threads of the child may race here; one
    // share wins and the others' are dropped unused.
    auto* fresh = new ProcessShare(self);
    // The poison mark is never cleared, not by a fork either.
    fresh->poisoned.store(held->poisoned.load(std::memory_order_acquire), std::memory_order_relaxed);
    if (share_.compare_exchange_strong(held, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
  }
  return *held;
}

StateLock::StateLock(CommerceState& state)
    : share_(state.share()), exceptions_at_entry_(std::uncaught_exceptions()) {
  share_.mutex.lock();
  if (share_.poisoned.load(std::memory_order_acquire)) {
    share_.mutex.unlock();
    return;
  }
  held_ = true;
}

void StateLock::unlock() {
  if (!held_) return;
  if (std::uncaught_exceptions() > exceptions_at_entry_) {
    share_.poisoned.store(true, std::memory_order_release);
  }
  held_ = false;
  share_.mutex.unlock();
}

void StateLock::poison() { share_.poisoned.store(true, std::memory_order_release); }

}  // namespace kestrune::py
