// The connection pool's part in forks (see connection_pool.hpp and
// fork_quiesce.hpp): the list of the process's pools, the prepare handler
// that waits for their activities and holds their mutexes across the fork,
// and a child's closing of the connections it inherited.
#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/process_id.hpp"
#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/fork_quiesce.hpp"

namespace kestrune::storage {

namespace {

// A file an inherited pool could not let go of in this process, and the
// process whose fork left it so.
struct RefusedFile {
  FileIdentity file;
  pid_t forked_from;
};

// Never destroyed: pools and forks may outlive static destruction.
struct ForkState {
  // Taken in this order; the prepare handler holds all three (and the
  // mutexes of this process's pools) across the fork.
  std::mutex disown_mutex;
  std::mutex pools_mutex;
  std::vector<ConnectionPool*> pools;  // guarded by pools_mutex
  std::vector<ConnectionPool*> held;   // the pools whose mutex the fork holds
  // Guarded by disown_mutex.
  std::atomic<pid_t> disowned_in{0};
  std::vector<RefusedFile> refused_files;
};

ForkState& fork_state() {
  static ForkState* const state = new ForkState;
  return *state;
}

}  // namespace

void ConnectionPool::list_in_process() {
  // The prepare handlers run last registered first: this one, registered
  // after SQLite's own (connection.cpp, at the first opening or pool), runs
  // before those take SQLite's mutexes, which the threads it waits for may
  // need to finish.
  static const bool handlers_set =
      (prepare_companion_list_for_forks(), ::pthread_atfork(&ConnectionPool::quiesce_before_fork, &ConnectionPool::resume_after_fork,
                       &ConnectionPool::resume_in_child) == 0);
  (void)handlers_set;  // without them every child refuses the inherited files
  ForkState& state = fork_state();
  std::lock_guard<std::mutex> lock(state.pools_mutex);
  state.pools.push_back(this);
}

void ConnectionPool::unlist_from_process() {
  ForkState& state = fork_state();
  std::lock_guard<std::mutex> lock(state.pools_mutex);
  const auto it = std::find(state.pools.begin(), state.pools.end(), this);
  if (it != state.pools.end()) state.pools.erase(it);
}

PoolActivities::iterator ConnectionPool::begin_activity_locked(Connection* connection) {
  if (spare_activities_.empty()) spare_activities_.emplace_back();
  activities_.splice(activities_.end(), spare_activities_, spare_activities_.begin());
  const auto activity = std::prev(activities_.end());
  activity->connection.store(connection, std::memory_order_relaxed);
  activity->holder = this_thread_park();
  return activity;
}

void ConnectionPool::end_activity_locked(PoolActivities::iterator activity) {
  activity->connection.store(nullptr, std::memory_order_relaxed);
  activity->holder.reset();
  spare_activities_.splice(spare_activities_.end(), activities_, activity);
}

void ConnectionPool::wait_out_fork_locked(std::unique_lock<std::mutex>& lock) {
  while (fork_in_progress()) {
    lock.unlock();
    std::this_thread::sleep_for(kForkPollInterval);
    lock.lock();
  }
}

bool ConnectionPool::quiet_for_fork_locked() const {
  return std::all_of(activities_.begin(), activities_.end(),
                     [](const PoolActivity& activity) { return activity.holder->depth.load() > 0; });
}

void ConnectionPool::quiesce_before_fork() {
  ForkState& state = fork_state();
  state.disown_mutex.lock();
  // The forking thread is in fork(), not in SQLite: its own connections are
  // as good as parked.
  this_thread_park()->depth.fetch_add(1);
  // From here no thread takes a connection, starts an opening or a close,
  // or leaves its park; the ones in flight finish and give back.
  set_fork_in_progress(true);
  const pid_t self = current_process_id();
  const auto deadline = Clock::now() + kForkQuiesceWait;
  for (;;) {
    state.pools_mutex.lock();
    bool quiet = true;
    for (ConnectionPool* pool : state.pools) {
      // An inherited pool is used by no thread of this process.
      if (pool->owner_pid_ != self) continue;
      pool->mu_.lock();
      state.held.push_back(pool);
      pool->quiet_at_fork_ = pool->quiet_for_fork_locked();
      pool->quiesced_in_ = self;
      quiet = quiet && pool->quiet_at_fork_;
    }
    // Held across the fork: the child finds every list whole.
    if (quiet || Clock::now() >= deadline) return;
    for (ConnectionPool* pool : state.held) pool->mu_.unlock();
    state.held.clear();
    state.pools_mutex.unlock();
    std::this_thread::sleep_for(kForkPollInterval);
  }
}

void ConnectionPool::resume_after_fork() {
  // In the child the threads that waited are gone, and nothing is woken:
  // a condition variable with the parent's waiters must not be signalled.
  // The waits for a fork poll instead.
  ForkState& state = fork_state();
  for (ConnectionPool* pool : state.held) pool->mu_.unlock();
  state.held.clear();
  state.pools_mutex.unlock();
  set_fork_in_progress(false);
  this_thread_park()->depth.fetch_sub(1);
  state.disown_mutex.unlock();
}

void ConnectionPool::resume_in_child() {
  resume_after_fork();
  // At once, not at the child's first call: a connection the host opens in
  // the child first (Python's sqlite3 on the same file) would otherwise
  // join SQLite's inherited record of the file and hold none of its locks.
  // The child handlers run in the order they were set, so SQLite's own
  // mutexes, set before this (connection.cpp), are free again here.
  disown_inherited_pools();
}

void ConnectionPool::disown_inherited_pools() {
  ForkState& state = fork_state();
  const pid_t self = current_process_id();
  if (state.disowned_in.load(std::memory_order_acquire) == self) return;
  std::lock_guard<std::mutex> disowning(state.disown_mutex);
  if (state.disowned_in.load(std::memory_order_relaxed) == self) return;
  {
    std::lock_guard<std::mutex> listed(state.pools_mutex);
    for (ConnectionPool* pool : state.pools) {
      if (pool->owner_pid_ == self || pool->disowned_) continue;
      std::lock_guard<std::mutex> lock(pool->mu_);
      pool->disown_locked();
      if (pool->inherited_refusal_ && pool->file_ && !pool->factory_.memdb_guard)
        state.refused_files.push_back(
            RefusedFile{*pool->file_, pool->quiesced_in_ != 0 ? pool->quiesced_in_ : pool->owner_pid_});
    }
  }
  state.disowned_in.store(self, std::memory_order_release);
}

void ConnectionPool::disown_locked() {
  disowned_ = true;
  // Safe to close: a connection that no thread was in the middle of using
  // at the fork. One in a write transaction is not: the rollback of its
  // close would undo, in the wal-index the parent shares, frames its
  // parent's thread goes on committing.
  bool closable = quiesced_in_ != 0 && quiet_at_fork_;
  for (const PoolActivity& activity : activities_) {
    if (!closable) break;
    Connection* connection = activity.connection.load(std::memory_order_relaxed);
    closable = connection != nullptr &&
               (connection->handle() == nullptr ||
                sqlite3_txn_state(connection->handle(), nullptr) != SQLITE_TXN_WRITE);
  }
  if (!closable) {
    refuse_inherited_file_locked();
    return;
  }
  bool all_closed = true;
  for (IdleConnection& idle : idle_) all_closed = idle.connection->abandon_inherited() && all_closed;
  for (PoolActivity& activity : activities_)
    all_closed = activity.connection.load(std::memory_order_relaxed)->abandon_inherited() && all_closed;
  if (!all_closed) refuse_inherited_file_locked();
}

void ConnectionPool::refuse_inherited_file_locked() {
  // The file keeps SQLite's inherited record in this process: no
  // connection here could hold its locks. The pool's file when it knows
  // one, else whatever the path names now.
  if (!file_) file_ = file_identity_at(factory_.path);
  inherited_refusal_ = forked_during_call_text(path(), quiesced_in_ != 0 ? quiesced_in_ : owner_pid_);
}

std::optional<std::string> ConnectionPool::inherited_file_refusal(const std::string& path,
                                                                  const std::string& shown) {
  ForkState& state = fork_state();
  std::lock_guard<std::mutex> disowning(state.disown_mutex);
  if (state.refused_files.empty()) return std::nullopt;
  const std::optional<FileIdentity> file = file_identity_at(path);
  if (!file) return std::nullopt;
  for (const RefusedFile& refused : state.refused_files)
    if (refused.file == *file) return forked_during_call_text(shown, refused.forked_from);
  return std::nullopt;
}

}  // namespace kestrune::storage
