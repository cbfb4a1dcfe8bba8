// Pool maintenance (opening, retiring, replacing) and hand-out. Besides
// what the header says of a file gone: writes fail with its text as soon as
// the path names another file or none, as each connection checks it when it
// commits (commit_check.hpp); reads go on with the connections left. The
// first opening, the only one that may create the file, never does so
// beside a "-wal" or "-shm" whose main file is missing.
#include "engine/storage/connection_pool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/core/process_id.hpp"
#include "engine/storage/opening/callers_path.hpp"
#include "engine/storage/opening/commit_check.hpp"
#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/connection_setup.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/folder_rule.hpp"
#include "engine/storage/fork_quiesce.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/log_of_another_file.hpp"
#include "engine/storage/opening/opening_checks.hpp"
#include "engine/storage/opening/opening_reach.hpp"

namespace kestrune::storage {

namespace {
constexpr const char* kTimeoutText = "timed out waiting for connection";
constexpr const char* kInterruptedText = "interrupted";
}  // namespace

std::string made_in_another_process_text(pid_t maker) {
  return "this Commerce(\":memory:\") was made in another process (pid " +
         std::to_string(static_cast<long long>(maker)) +
         ") and its database is that process's: make a new Commerce in this process";
}

// ---- PooledConnection ------------------------------------------------------

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool,
                                   std::unique_ptr<Connection> connection,
                                   Clock::time_point created_at, bool for_search,
                                   PoolActivities::iterator activity)
    : pool_(std::move(pool)),
      connection_(std::move(connection)),
      created_at_(created_at),
      for_search_(for_search),
      activity_(activity) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
    created_at_ = other.created_at_;
    for_search_ = other.for_search_;
    activity_ = other.activity_;
  }
  return *this;
}

PooledConnection::~PooledConnection() { give_back(); }

void PooledConnection::give_back() {
  if (pool_ && connection_) pool_->put_back(std::move(connection_), created_at_, for_search_, activity_);
  connection_.reset();
  pool_.reset();  // may be the pool's last holder: it shuts down here
}

// ---- ConnectionPool --------------------------------------------------------

ConnectionPool::ConnectionPool(ConnectionFactory factory, std::uint32_t max_connections,
                               PoolSettings settings, std::optional<FileIdentity> known_file,
                               std::optional<PathEntry> known_entry)
    : factory_(std::move(factory)),
      parallel_openings_(sqlite_allocation_statistics_off()),
      max_connections_(max_connections),
      settings_(settings),
      open_retry_delay_(settings.open_retry_first_delay),
      next_sweep_at_(Clock::now() + settings.sweep_interval),
      file_(std::move(known_file)),
      entry_(std::move(known_entry)),
      owner_pid_(current_process_id()) {
  if (factory_.memdb_guard) {
    file_ = factory_.memdb_guard->identity();
  } else {
    refusal_ = inherited_file_refusal(factory_.path, path());
  }
  list_in_process();
}

std::shared_ptr<ConnectionPool> ConnectionPool::launch(ConnectionPool* raw) {
  std::shared_ptr<ConnectionPool> pool(raw, &ConnectionPool::release);
  // A refused pool opens nothing. The threads see the pool by plain
  // pointer: they never keep it alive, and its destructor joins them before
  // anything they use goes away.
  if (pool->refusal_) return pool;
  for (int i = 0; i < kPoolMaintenanceThreads; ++i)
    pool->threads_.emplace_back([p = pool.get()] { p->maintenance_loop(); });
  return pool;
}

std::shared_ptr<ConnectionPool> ConnectionPool::start(ConnectionFactory factory,
                                                      std::uint32_t max_connections,
                                                      PoolSettings settings) {
  // In a forked child, what SQLite records of the inherited connections'
  // files goes before this pool opens any (see the header).
  disown_inherited_pools();
  return launch(new ConnectionPool(std::move(factory), max_connections, settings));
}

bool ConnectionPool::started_here() const { return owner_pid_ == current_process_id(); }

void ConnectionPool::release(ConnectionPool* pool) {
  if (pool->started_here()) {
    delete pool;
    return;
  }
  // A forked child: the threads, mutex and waiters are the parent's, and
  // its connections were closed in SQLite before the child opened its own
  // (disown_inherited_pools) or are left alone. Joining would wait for
  // threads that do not exist, and a condition variable with the parent's
  // waiters cannot be destroyed: all of it is left as it is. Only the
  // child's own pool is released.
  ProcessPool* own = pool->process_pool_.load(std::memory_order_acquire);
  if (own != nullptr && own->pid == current_process_id()) {
    pool->process_pool_.store(nullptr, std::memory_order_release);
    delete own;
  }
}

Result<std::shared_ptr<ConnectionPool>, std::string> ConnectionPool::this_process_pool() {
  if (factory_.memdb_guard) return Err(made_in_another_process_text(owner_pid_));
  disown_inherited_pools();
  if (inherited_refusal_) return Err(*inherited_refusal_);
  const pid_t self = current_process_id();
  ProcessPool* held = process_pool_.load(std::memory_order_acquire);
  while (held == nullptr || held->pid != self) {
    // The parent's knowledge of its file is read without its mutex (held
    // across the fork, and let go after it); no thread of this process
    // writes it. The new pool never creates the file and uses only
    // connections that reach it.
    auto* fresh = new ProcessPool{
        self, launch(new ConnectionPool(factory_, max_connections_, settings_, file_, entry_))};
    // Threads of the child may race here; one pool wins, the others go.
    if (process_pool_.compare_exchange_strong(held, fresh, std::memory_order_acq_rel)) {
      held = fresh;
      break;
    }
    delete fresh;
  }
  return held->pool;
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  threads_.clear();  // joins
  {
    // Closed as an activity (a fork waits for it) and before the pool
    // leaves the process's list.
    std::deque<IdleConnection> closing;
    PoolActivities::iterator activity;
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing.swap(idle_);
      activity = begin_activity_locked(nullptr);
    }
    // Nothing is opening or handed out now. The log goes into the file the
    // connections' descriptors hold; where the path names another file, it
    // is marked before that (a release killed while it writes back leaves
    // it marked), and stays marked while another connection may still use
    // it, emptied or not. Nothing is renamed (companion_files.hpp).
    if (!factory_.memdb_guard && file_ && !closing.empty()) {
      std::vector<CompanionUser> last;
      for (IdleConnection& idle : closing)
        last.push_back(CompanionUser{idle.connection->handle(), &idle.connection->kept<CompanionFiles>()});
      write_log_back_and_close(factory_.path, *file_, last, [&closing] { closing.clear(); });
    }
    closing.clear();
    std::lock_guard<std::mutex> lock(mu_);
    end_activity_locked(activity);
  }
  unlist_from_process();
  // factory_ (and an in-memory database's guard) goes last, with the members.
}

Result<ConnectionPool::OpenedConnection, ConnectionPool::OpenFailure> ConnectionPool::make_connection(
    const std::optional<FileIdentity>& known, const std::optional<PathEntry>& known_entry,
    PoolActivity& activity) const {
  const auto gone = [this](bool file_gone) {
    return OpenFailure{database_file_gone_text(path()), file_gone};
  };
  const auto changed = [this] {
    OpenFailure failure{name_changed_while_opening_text(path())};
    failure.refuses_opening = true;
    return failure;
  };
  const auto out_of_descriptors = [this] {
    return OpenFailure{out_of_descriptors_text(path(), max_connections_), false, true};
  };
  // The file the pool knows, looked up in the held folder: a look this
  // process may not make (privileges dropped in a forked worker) is no
  // move, and is said as what it is.
  const auto not_the_known_file = [&](OpenFailure* failure) {
    const std::optional<FileIdentity> now = file_identity_at(factory_.path);
    if (now == known) return false;
    const int failed = now ? 0 : errno;
    *failure = failed == 0 || failed == ENOENT || failed == ENOTDIR
                   ? gone(true)
                   : OpenFailure{lookup_denied_text(path(), factory_.path, failed, false), true};
    return true;
  };
  OpenFailure failure;
  (void)take_descriptors_ran_out();  // a note of an earlier opening on this thread
  if (known && not_the_known_file(&failure)) return Err(std::move(failure));
  // The one opening that may create the file never does so beside a "-wal"
  // whose main file is missing, nor through a link beside a "-wal" that is
  // not the one of the file it leads to; it makes the file private.
  // No opening reads companions another user put beside the file: a
  // replacement may find one put there after the pool's last connection
  // closed and SQLite removed its log.
  // The file the checks look at: the name's entry before them, and after
  // the making of a new file. A link there, or another entry after the
  // checks than before, is a name changed under the opening (the path
  // itself has none: the caller's was resolved once).
  std::optional<FileIdentity> checked = known;
  // Whether the file is held, asked once SQLite has the file open (below).
  LocksAskedOnOpen on_open;
  if (!known) {
    const std::optional<PathEntry> before = path_entry_at(factory_.path);
    const std::shared_ptr<GroupMembers> members = factory_.group_members.lock();
    if (auto unsafe = unsafe_opening_text(factory_.path, path(), members.get(), nullptr, &on_open)) {
      // Read while a link or another file stood at the name for a moment:
      // not a cause of the shop's.
      const std::optional<PathEntry> now = path_entry_at(factory_.path);
      if ((before && before->is_link) || before != now || (now && now->is_link)) return Err(changed());
      return Err(OpenFailure{std::move(*unsafe)});
    }
    if (factory_.flags != flags_without_create(factory_.flags)) create_private_database_file(factory_.path);
    const std::optional<PathEntry> after = path_entry_at(factory_.path);
    if ((before && before != after) || (after && after->is_link)) return Err(changed());
    if (after) checked = after->identity;
  } else if (!factory_.memdb_guard) {
    if (auto foreign = foreign_companions_text(factory_.path, path())) return Err(OpenFailure{std::move(*foreign)});
    // Companions marked at another process's release while this pool's
    // connections went on with them are this pool's own again (their mode
    // put back) before SQLite opens them by name: a replacement would
    // otherwise be refused them, by that check or by their mode.
    if (auto left = marked_companions_text(factory_.path, path())) return Err(OpenFailure{std::move(*left)});
  }
  // Companions of this user's that another member of the shop's group
  // could not open (its own group, a mode from before the file was widened).
  if (!factory_.memdb_guard) share_companions_with_main_file(factory_.path);
  // SQLite opens the name without following a link in it
  // (SQLITE_OPEN_NOFOLLOW and guarded_open.hpp), and tells which file its
  // own descriptor holds.
  std::optional<FileIdentity> reached;
  int descriptor = -1;
  bool link_met = false;
  auto opened = [&] {
    const OpenedFileCapture capture;
    // A held shop file by the held folder's own name for it, so that every
    // step SQLite takes on it and its companions goes through that folder.
    const std::string& name =
        factory_.guarded && factory_.guarded->held() ? factory_.guarded->sqlite_name() : factory_.path;
    auto result = Connection::open(name, known ? flags_without_create(factory_.flags) : factory_.flags,
                                   factory_.vfs);
    reached = capture.file();
    descriptor = capture.descriptor();
    link_met = capture.link_met();
    return result;
  }();
  if (!opened.ok()) {
    if (take_descriptors_ran_out()) return Err(out_of_descriptors());
    if (link_met) return Err(known ? gone(true) : changed());
    if (known && not_the_known_file(&failure)) return Err(std::move(failure));
    const std::optional<PathEntry> now = path_entry_at(factory_.path);
    if (!factory_.memdb_guard && now && now->is_link) return Err(known ? gone(true) : changed());
    return Err(OpenFailure{opened.error().render()});
  }
  std::unique_ptr<Connection> connection = std::move(opened).value();
  activity.connection.store(connection.get(), std::memory_order_relaxed);
  // The file the connection reached is the one the checks saw, or the
  // connection closes before it reads anything. Without `known` it is the
  // file this first connection opened or made (gone again at once: try
  // again, the pool knows no file yet).
  if (!reached) return Err(changed());
  if (known && *reached != *known) return Err(gone(true));
  if (checked && *reached != *checked) return Err(changed());
  // The name's own entry, which the commit check compares as well: a file
  // replaced by a link to it is no longer the name the pool opened.
  const std::optional<PathEntry> entry = path_entry_at(factory_.path);
  // Gone under a first connection is a name changed while it opened: the
  // caller holds no Commerce yet to release.
  if (!entry) return Err(known ? gone(true) : changed());
  if (entry->is_link || entry->identity != *reached) return Err(known ? gone(true) : changed());
  if (known_entry && *entry != *known_entry) return Err(gone(true));
  // The question the checks left (no "-shm" was beside the file): asked on
  // SQLite's own descriptor of the file, in this process, before the
  // connection reads anything (its first read joins a log and index beside
  // the name). Nothing of this process's is opened or closed for it, so no
  // lock of its connections is dropped, and no child is started. Refused at
  // once, as the opening's checks refuse.
  if (on_open.left) {
    if (std::optional<std::string> held = log_of_another_file_text(factory_.path, path(), descriptor)) {
      OpenFailure refused{std::move(*held)};
      refused.refuses_opening = true;
      return Err(std::move(refused));
    }
  }
  // The same file, with its birth time where the file system keeps one
  // (SQLite's fstat gives none), which later looks by name compare.
  reached = entry->identity;
  // A switch to WAL mode that waits for another process's lock ends when
  // the pool is being destroyed: its last holder (an opening given up, say)
  // does not wait out the busy time.
  // An in-memory database's file dies with the process: never synced.
  auto set_up = setup_connection(
      *connection,
      [this] {
        std::lock_guard<std::mutex> lock(mu_);
        return stopping_;
      },
      factory_.memdb_guard ? FileLife::kProcessOnly : FileLife::kOutlivesProcess);
  if (!set_up.ok()) {
    if (take_descriptors_ran_out()) return Err(out_of_descriptors());
    return Err(OpenFailure{set_up.error().render()});
  }
  if (!factory_.memdb_guard) {
    note_companion_files(connection->handle(), connection->kept<CompanionFiles>(), factory_.path, *reached);
    // The ones SQLite has just made, of this user's group.
    share_companions_with_main_file(factory_.path);
    // Looked at again once the connection has its companions open: one put
    // there between the look above and SQLite's opening is refused as well,
    // the connection closing without a checkpoint that would write it into
    // the file.
    if (auto foreign = foreign_companions_text(factory_.path, path())) {
      close_without_checkpoint(connection->handle());
      return Err(OpenFailure{std::move(*foreign)});
    }
  }
  refuse_commits_once_file_moves(connection->handle(), connection->kept<CommitCheck>(), factory_.path, path(),
                                 *reached);
  return OpenedConnection{std::move(connection), *reached, *entry};
}

bool ConnectionPool::kept_for_its_companions_locked(Connection& connection) const {
  return open_ == 1 && !factory_.memdb_guard && file_ && path_names_another_file(factory_.path, *file_) &&
         companion_files_beside(connection.kept<CompanionFiles>(), factory_.path);
}

void ConnectionPool::wake_waiters_if_none_left_locked() {
  if (!none_left_of_a_gone_file_locked()) return;
  available_cv_.notify_all();
  search_cv_.notify_all();
  full_cv_.notify_all();
}

void ConnectionPool::maintenance_loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    if (fork_in_progress()) {
      wait_out_fork_locked(lock);
      continue;
    }
    const auto now = Clock::now();
    if (now >= next_sweep_at_) {
      next_sweep_at_ = now + settings_.sweep_interval;
      std::vector<std::unique_ptr<Connection>> expired;
      for (auto it = idle_.begin(); it != idle_.end();) {
        if ((now - it->created_at >= settings_.max_lifetime ||
             now - it->idle_since >= settings_.idle_timeout) &&
            !kept_for_its_companions_locked(*it->connection)) {
          expired.push_back(std::move(it->connection));
          it = idle_.erase(it);
          --open_;
        } else {
          ++it;
        }
      }
      wake_waiters_if_none_left_locked();
      if (!expired.empty()) {
        const auto closing = begin_activity_locked(nullptr);
        lock.unlock();
        expired.clear();
        lock.lock();
        end_activity_locked(closing);
      }
      continue;
    }
    // See kPoolMaxConcurrentOpenings for when openings run alone. Whether
    // the file is already in WAL mode is never read off the file itself:
    // a descriptor of our own, once closed, would drop the POSIX locks of
    // every SQLite connection this process holds on it. The first
    // connection's setup leaves the file in WAL mode, so the others follow
    // it side by side.
    const bool alone = !parallel_openings_ || open_ == 0;
    const std::uint32_t opening_slots = alone ? 1 : kPoolMaxConcurrentOpenings;
    const bool opening_slots_full = opening_ >= opening_slots;
    if (open_ + opening_ < max_connections_ && now >= next_open_at_ && !opening_slots_full) {
      const std::optional<FileIdentity> known = file_;
      const std::optional<PathEntry> known_entry = entry_;
      ++opening_;
      const auto activity = begin_activity_locked(nullptr);
      lock.unlock();
      auto made = make_connection(known, known_entry, *activity);
      lock.lock();
      --opening_;
      if (made.ok()) {
        if (stopping_) {
          lock.unlock();
          made.value().connection.reset();
          lock.lock();
          end_activity_locked(activity);
          break;
        }
        end_activity_locked(activity);
        // Only the first connection can tell the file (openings run alone
        // until it is there).
        if (!file_) file_ = made.value().file;
        if (!entry_) entry_ = made.value().entry;
        file_gone_ = false;
        out_of_descriptors_ = false;
        opening_refused_ = false;
        const auto t = Clock::now();
        idle_.push_back(IdleConnection{std::move(made.value().connection), t, t});
        ++open_;
        open_retry_delay_ = settings_.open_retry_first_delay;
        available_cv_.notify_all();
        search_cv_.notify_all();
        full_cv_.notify_all();
        work_cv_.notify_all();  // an opening held back may start
      } else {
        end_activity_locked(activity);
        last_error_ = made.error().text;
        out_of_descriptors_ = made.error().out_of_descriptors;
        opening_refused_ = made.error().refuses_opening && open_ == 0;
        if (out_of_descriptors_ || opening_refused_) full_cv_.notify_all();
        if (made.error().file_gone) {
          file_gone_ = true;
          gone_text_ = made.error().text;
          full_cv_.notify_all();
          wake_waiters_if_none_left_locked();
        }
        work_cv_.notify_all();
        next_open_at_ = Clock::now() + open_retry_delay_;
        open_retry_delay_ = std::min(open_retry_delay_ * 2, settings_.open_retry_max_delay);
      }
      continue;
    }
    auto wake = next_sweep_at_;
    if (open_ + opening_ < max_connections_ && !opening_slots_full)
      wake = std::min(wake, next_open_at_);
    work_cv_.wait_until(lock, wake);
  }
}

std::string ConnectionPool::timeout_text_locked() const {
  if (last_error_) return std::string(kTimeoutText) + ": " + *last_error_;
  return kTimeoutText;
}

bool is_connection_wait_timeout(const std::string& text) { return text.rfind(kTimeoutText, 0) == 0; }

Result<PooledConnection, std::string> ConnectionPool::get() {
  if (!started_here()) {
    auto own = this_process_pool();
    if (!own.ok()) return Err(std::move(own).error());
    return own.value()->get();
  }
  if (refusal_) return Err(*refusal_);
  std::unique_lock<std::mutex> lock(mu_);
  // The clock is read only when there is something to wait for.
  std::optional<Clock::time_point> deadline;
  for (;;) {
    if (fork_in_progress()) {
      wait_out_fork_locked(lock);
      continue;
    }
    if (!idle_.empty()) break;
    if (none_left_of_a_gone_file_locked()) return Err(gone_text_);
    if (!deadline) deadline = Clock::now() + settings_.connection_wait;
    const bool timed_out = available_cv_.wait_until(lock, *deadline) == std::cv_status::timeout;
    if (timed_out && idle_.empty() && !fork_in_progress()) {
      if (none_left_of_a_gone_file_locked()) return Err(gone_text_);
      return Err(timeout_text_locked());
    }
  }
  return hand_out_locked(lock, false);
}

Result<PooledConnection, std::string> ConnectionPool::get_for_search(Clock::time_point deadline) {
  if (!started_here()) {
    auto own = this_process_pool();
    if (!own.ok()) return Err(std::move(own).error());
    return own.value()->get_for_search(deadline);
  }
  if (refusal_) return Err(*refusal_);
  std::unique_lock<std::mutex> lock(mu_);
  const auto may_take = [this] { return !idle_.empty() && searching_ < search_share(); };
  for (;;) {
    if (fork_in_progress()) {
      wait_out_fork_locked(lock);
      continue;
    }
    if (may_take()) break;
    if (none_left_of_a_gone_file_locked()) return Err(gone_text_);
    if (search_cv_.wait_until(lock, deadline) == std::cv_status::timeout && !may_take() &&
        !fork_in_progress()) {
      if (none_left_of_a_gone_file_locked()) return Err(gone_text_);
      return Err(timeout_text_locked());
    }
  }
  ++searching_;
  return hand_out_locked(lock, true);
}

PooledConnection ConnectionPool::hand_out_locked(std::unique_lock<std::mutex>& lock, bool for_search) {
  // Most recently returned first: its cache is the warmest.
  IdleConnection entry = std::move(idle_.back());
  idle_.pop_back();
  const auto activity = begin_activity_locked(entry.connection.get());
  lock.unlock();
  return PooledConnection(shared_from_this(), std::move(entry.connection), entry.created_at, for_search,
                          activity);
}

Status<std::string> ConnectionPool::wait_until_full(const WaitInterrupt& interrupt) {
  if (refusal_) return Err(*refusal_);
  std::unique_lock<std::mutex> lock(mu_);
  const auto deadline = Clock::now() + settings_.connection_wait;
  while (open_ < max_connections_) {
    if (none_left_of_a_gone_file_locked()) return Err(gone_text_);
    // A connection of the opening found no descriptor left: said at
    // once, not after the wait, which is for another process's lock.
    if ((out_of_descriptors_ || opening_refused_) && last_error_) return Err(*last_error_);
    // A later connection of the opening found the name leading elsewhere
    // or nowhere: the caller holds no Commerce yet to release or put a file
    // back under, so the name changed while it opened.
    if (file_gone_) return Err(name_changed_while_opening_text(path()));
    const auto until = interrupt ? std::min(deadline, Clock::now() + kInterruptPollInterval) : deadline;
    full_cv_.wait_until(lock, until);
    if (open_ >= max_connections_) break;
    if (interrupt) {
      // The check may wait for the host (its interpreter lock): never
      // with the pool's mutex held.
      lock.unlock();
      const bool stop = interrupt();
      lock.lock();
      if (stop) return Err(std::string(kInterruptedText));
      if (open_ >= max_connections_) break;
    }
    if (Clock::now() >= deadline) return Err(timeout_text_locked());
  }
  return Unit{};
}

void ConnectionPool::put_back(std::unique_ptr<Connection> connection,
                              Clock::time_point created_at, bool for_search,
                              PoolActivities::iterator activity) {
  // A connection of an inherited pool that a thread carried across a fork:
  // in the child it was closed in SQLite, or must be left alone, and the
  // pool's lists are the parent's.
  if (!started_here()) {
    (void)connection.release();
    return;
  }
  // A holder that left a transaction open must not pass it on.
  if (connection->in_transaction()) (void)connection->execute_batch("ROLLBACK");
  const auto now = Clock::now();
  if (now - created_at >= settings_.max_lifetime) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!kept_for_its_companions_locked(*connection)) {
      // Counted out under the lock that decided it, so two retiring at once
      // never both take the last connection; the activity stays open over
      // the close, which a fork waits for.
      --open_;
      if (for_search) --searching_;
      lock.unlock();
      connection.reset();  // retired; a maintenance thread opens a replacement
      lock.lock();
      end_activity_locked(activity);
      work_cv_.notify_one();
      wake_waiters_if_none_left_locked();
      // A search held back by the share may take an idle one now.
      if (for_search && !idle_.empty()) search_cv_.notify_one();
      return;
    }
  }
  bool search_may_take = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(IdleConnection{std::move(connection), created_at, now});
    end_activity_locked(activity);
    if (for_search) --searching_;
    search_may_take = searching_ < search_share();
  }
  // One waiter of each kind that may take it: a plain caller always may, a
  // search only within the share. Waking every waiter instead (searches
  // queued for their share, most of the time) made each call of a Commerce
  // whose other threads search wake all of them, and wait for the pool's
  // mutex behind them on its next call. A waiter woken for a connection that
  // another took meanwhile waits again for the next one to come back.
  available_cv_.notify_one();
  if (search_may_take) search_cv_.notify_one();
}

std::size_t ConnectionPool::idle_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return idle_.size();
}

std::size_t ConnectionPool::open_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return open_;
}

std::optional<std::string> ConnectionPool::last_error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_error_;
}

}  // namespace kestrune::storage
