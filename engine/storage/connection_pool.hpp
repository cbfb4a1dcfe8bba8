// The connection pool behind DbPool. It opens all of its connections
// eagerly on three maintenance threads (each connection is set up once, see
// connection_setup.hpp), keeps them open, hands them out one holder at a
// time, and retires connections past their life or idle too long, opening
// replacements. Idle connections are handed out most recently returned
// first, so a light load keeps reusing one warm connection (its page cache
// and prepared statements). A failed opening is retried after a delay that
// starts at 400 ms and doubles up to 15 s; its text is kept as the pool's
// last error and is quoted when a wait for a connection times out.
//
// Only the pool's first connection may create the file (an in-memory
// database's file is made before, by its guard), and it makes it 0600
// before SQLite opens it (file_ownership.hpp). No connection opens beside a
// "-wal", "-shm" or "-journal" owned by a user who may not write the file,
// looked at before SQLite opens it and again once it has. From then on the pool knows
// its file by device and inode, and every later connection, a replacement
// above all, opens without SQLITE_OPEN_CREATE and is used only when the path
// still names that file before and after it is opened (before its setup,
// which would switch a stranger to WAL). A file removed meanwhile (by a
// temporary-folder cleaner, an operator) or replaced by another is never
// made anew or adopted: the pool keeps serving with the connections it still
// has, keeps retrying with the usual delays (the file may come back), and a
// call that finds no connection left fails at once with
// database_file_gone_text instead of reaching a new, empty database. While
// the path names another file, the pool keeps its last connection for as
// long as the "-wal" or "-shm" it uses are beside that file, and marks them
// there when it ends (companion_files.hpp).
//
// Searches (whose cost a caller's text decides) take their connections
// through get_for_search, which hands out at most all but one of the pool's
// connections to searches at a time: however many threads search, a write
// or an ordinary read never waits behind them for a connection. A returned
// connection wakes one waiter of each kind that may take it, never every
// waiter: searches queued for their share would otherwise all wake, and
// take the pool's mutex, at every call of the Commerce they share.
//
// The pool lives as long as any DbPool handle or any connection it handed
// out; its threads are joined and its connections closed when the last one
// goes (an opening that waits for another process's lock meanwhile gives up
// within kInterruptPollInterval).
//
// A host may fork. The pool notes the process that started it; in a forked
// child its threads, waiters and connections are the parent's (an SQLite
// connection must not be used across fork(): the child holds none of the
// parent's POSIX locks, and the two would write the file at once), so the
// child never uses them: its calls are served by a pool of the child's own
// on the same file, started on the child's first call (without
// SQLITE_OPEN_CREATE, on the file the parent's pool knows), and releasing
// the parent's pool there abandons it (nothing joined, nothing given back).
// But SQLite keeps one record per file and process of the locks its
// connections hold and of the wal-index they map, and the child inherits
// it: a connection the child opens beside inherited ones takes none of the
// file locks by which other processes tell the file in use, and may wait
// for ever on a lock the record says a parent's thread holds. So before the
// child's first connection of its own (of any pool: a Commerce the child
// makes itself too), the child closes every connection of every pool it
// inherited (Connection::abandon_inherited), and SQLite's record goes with
// the last of them. To make those closes safe, a fork waits (up to
// kForkQuiesceWait, fork_quiesce.hpp) until no thread of the process is in
// the middle of using, opening or closing a pooled connection, other than
// parked in a wait for another process's lock, and takes no connection
// meanwhile. A pool whose connections the child cannot all close (a call
// still running at the bound, or a write transaction open across the fork)
// leaves its file refused in the child, forked_during_call_text, as is any
// new pool the child starts on that file. An in-memory database's file is
// the parent's: a child's call fails with made_in_another_process_text.
#pragma once

#include <sys/stat.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/opening/file_gone.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/memdb_file.hpp"
#include "engine/storage/wait_interrupt.hpp"

namespace kestrune::storage {

inline constexpr std::chrono::milliseconds kConnectionWait{30000};
inline constexpr std::chrono::seconds kConnectionMaxLifetime{1800};
inline constexpr std::chrono::seconds kConnectionIdleTimeout{600};
inline constexpr std::chrono::seconds kPoolSweepInterval{30};
inline constexpr std::chrono::milliseconds kOpenRetryFirstDelay{400};
inline constexpr std::chrono::milliseconds kOpenRetryMaxDelay{15000};  // half the wait
inline constexpr int kPoolMaintenanceThreads = 3;
// Connections being opened at the same time. Each opening of an existing
// database is mostly the parse of its schema, which runs well in parallel,
// but only while SQLite keeps no allocation statistics (otherwise the
// parsers queue on one global mutex and take longer than one after the
// other: then one opening at a time). While the pool holds no connection,
// its next opening runs alone: on a file not yet in WAL mode it switches
// the file to WAL, and openings beside it would wait in SQLite's busy
// handler or fail outright with "database is locked".
inline constexpr std::uint32_t kPoolMaxConcurrentOpenings = 3;

// The timing of a pool; the defaults are the production values. Tests and
// benchmarks may shorten the waits.
struct PoolSettings {
  std::chrono::milliseconds connection_wait = kConnectionWait;
  std::chrono::milliseconds max_lifetime = kConnectionMaxLifetime;
  std::chrono::milliseconds idle_timeout = kConnectionIdleTimeout;
  std::chrono::milliseconds sweep_interval = kPoolSweepInterval;
  std::chrono::milliseconds open_retry_first_delay = kOpenRetryFirstDelay;
  std::chrono::milliseconds open_retry_max_delay = kOpenRetryMaxDelay;
};

// What every new connection is made from: the file, the open flags of the
// opening (a connection opened once the file is known drops
// SQLITE_OPEN_CREATE from them), and the guard of an in-memory database's
// file (held so that the file lives as long as the pool; it also tells the
// pool which file it made). `path` is the name SQLite opens and the pool
// looks up (for an in-memory database a name through a descriptor of its
// folder, opened with the VFS `vfs`); `shown_path`, when not empty, the path
// texts name. A file's `path` has no link in it (the caller's resolved once)
// and is held as `guarded` (guarded_open.hpp) for as long as a pool made
// from it lives.
struct ConnectionFactory {
  std::string path;
  int flags = 0;
  std::shared_ptr<MemDbGuard> memdb_guard;
  std::string shown_path;
  const char* vfs = nullptr;
  std::shared_ptr<GuardedShopPath> guarded;
  // The opening's look-ups of who is of a group (group_members.hpp), for
  // the checks of its first connection; gone once the opening is over, so
  // a later check reads the databases afresh.
  std::weak_ptr<GroupMembers> group_members;
};

// Whether a text of get() or get_for_search() is a wait for a connection
// that timed out: a busy pool, worth a retry. Every other text (the file
// gone, a forked child's refusal) holds for good.
bool is_connection_wait_timeout(const std::string& text);
// The text of a call in a forked child on an in-memory database that the
// process `maker` made.
std::string made_in_another_process_text(pid_t maker);

class ConnectionPool;
struct ThreadPark;  // fork_quiesce.hpp

// One thread's use of a pooled connection that a fork must not copy half
// done: a connection handed out, one being opened (the connection once it
// exists) or closed (none). `holder` is the thread's park.
struct PoolActivity {
  std::atomic<Connection*> connection{nullptr};
  std::shared_ptr<ThreadPark> holder;
};
using PoolActivities = std::list<PoolActivity>;

// A connection taken from the pool; it goes back when this object is
// destroyed (an open transaction is rolled back first).
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) noexcept;
  ~PooledConnection();
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }
  Connection& get() const { return *connection_; }

 private:
  friend class ConnectionPool;
  using Clock = std::chrono::steady_clock;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection,
                   Clock::time_point created_at, bool for_search, PoolActivities::iterator activity);
  void give_back();

  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<Connection> connection_;
  Clock::time_point created_at_;
  bool for_search_ = false;  // counted in the pool's search share until it goes back
  PoolActivities::iterator activity_;  // in the pool's list until it goes back
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  using Clock = std::chrono::steady_clock;

  // Builds the pool and starts its maintenance threads, which begin opening
  // `max_connections` connections at once. The handle's last release
  // destroys the pool in the process that started it and abandons it in
  // any other (above).
  static std::shared_ptr<ConnectionPool> start(ConnectionFactory factory,
                                               std::uint32_t max_connections,
                                               PoolSettings settings = {});
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Waits up to the connection wait for a free connection. On time-out the
  // error is the text "timed out waiting for connection", followed by ": "
  // and the last opening error when there is one. When the pool holds no
  // connection and its file is gone (above), database_file_gone_text at once.
  Result<PooledConnection, std::string> get();
  // A connection for a search: waits until `deadline` for one that leaves
  // the rest of the pool free of searches, that is until a connection is
  // idle and fewer than search_share() are out to searches. On time-out the
  // same text as get().
  Result<PooledConnection, std::string> get_for_search(Clock::time_point deadline);
  // Connections that searches may hold at a time: all but one (a pool of
  // one connection has none to spare, and lets a search have it).
  std::uint32_t search_share() const { return max_connections_ > 1 ? max_connections_ - 1 : 1; }
  // Waits up to the connection wait until the pool holds all its
  // connections; the same text on time-out. A non-empty `interrupt` is
  // asked every kInterruptPollInterval while the wait lasts (without the
  // pool's mutex held); when it answers true the wait ends with the text
  // "interrupted".
  Status<std::string> wait_until_full(const WaitInterrupt& interrupt = {});

  // The file as texts name it.
  const std::string& path() const { return factory_.shown_path.empty() ? factory_.path : factory_.shown_path; }
  std::uint32_t max_connections() const { return max_connections_; }
  const PoolSettings& settings() const { return settings_; }
  std::size_t idle_count() const;
  std::size_t open_count() const;  // idle plus handed out
  std::optional<std::string> last_error() const;

 private:
  friend class PooledConnection;
  struct IdleConnection {
    std::unique_ptr<Connection> connection;
    Clock::time_point created_at;
    Clock::time_point idle_since;
  };

  // Why an opening gave no connection: the text kept as the last error, and
  // whether the path no longer names the pool's file.
  struct OpenFailure {
    std::string text;
    bool file_gone = false;
    // SQLite found no descriptor left: no retry of the first opening helps
    // before the host closes something, so the opening is refused at once.
    bool out_of_descriptors = false;
    // The name changed under the pool's first opening, or its question
    // whether the file is held refused it (opening_checks.hpp): the
    // opening is refused at once with the text (no later try is what was
    // checked).
    bool refuses_opening = false;
  };
  struct OpenedConnection {
    std::unique_ptr<Connection> connection;
    FileIdentity file;
    PathEntry entry;
  };

  // A forked child's own pool on this pool's file, started on first use;
  // made_in_another_process_text for an in-memory database.
  struct ProcessPool {
    pid_t pid;
    std::shared_ptr<ConnectionPool> pool;
  };
  Result<std::shared_ptr<ConnectionPool>, std::string> this_process_pool();
  bool started_here() const;

  // Forks (connection_pool_fork.cpp). Every pool is listed, from its
  // construction to the end of its destruction, in the process that made it
  // and in every child (where it is never destroyed).
  void list_in_process();
  void unlist_from_process();
  // The prepare handler: waits for the activities of this process's pools
  // (see the header), then holds their mutexes across the fork; the
  // handlers after it let them go on each side.
  static void quiesce_before_fork();
  static void resume_after_fork();
  // The child's handler: resume_after_fork, then disown_inherited_pools.
  static void resume_in_child();
  // Whether every activity's thread is parked.
  bool quiet_for_fork_locked() const;
  // In a forked child, before its first connection of its own: closes the
  // connections of every pool inherited and not yet closed (once per
  // process), or notes the pool's file refused.
  static void disown_inherited_pools();
  void disown_locked();
  void refuse_inherited_file_locked();
  // The refusal of a new pool on `path` in this process (its file is one an
  // inherited pool could not let go of).
  static std::optional<std::string> inherited_file_refusal(const std::string& path,
                                                          const std::string& shown);
  // An activity of the calling thread, in the list until it ends.
  PoolActivities::iterator begin_activity_locked(Connection* connection);
  void end_activity_locked(PoolActivities::iterator activity);
  // Returns with the mutex held once no fork is in progress.
  void wait_out_fork_locked(std::unique_lock<std::mutex>& lock);
  // The handle's deleter: destroys, or in another process abandons.
  static void release(ConnectionPool* pool);
  // Takes `pool` into a handle and starts its maintenance threads.
  static std::shared_ptr<ConnectionPool> launch(ConnectionPool* pool);

  ConnectionPool(ConnectionFactory factory, std::uint32_t max_connections, PoolSettings settings,
                 std::optional<FileIdentity> known_file = std::nullopt,
                 std::optional<PathEntry> known_entry = std::nullopt);
  void maintenance_loop();
  // Opens and sets up one connection. With `known` (the pool's file) the
  // connection opens without SQLITE_OPEN_CREATE and must reach that file.
  // With `known_entry` the path's own entry must be that one too.
  // The connection is noted in `activity` as soon as it exists.
  Result<OpenedConnection, OpenFailure> make_connection(const std::optional<FileIdentity>& known,
                                                        const std::optional<PathEntry>& known_entry,
                                                        PoolActivity& activity) const;
  // Whether a caller waiting for a connection can only be told the file is
  // gone: none is left and the last opening found the file gone.
  bool none_left_of_a_gone_file_locked() const { return file_gone_ && open_ == 0; }
  // Whether `connection`, due to retire, stays instead: it is the pool's
  // last while the path names another file beside the "-wal" or "-shm" it
  // uses, whose log its last connection writes into its own file when it
  // ends (companion_files.hpp).
  bool kept_for_its_companions_locked(Connection& connection) const;
  void wake_waiters_if_none_left_locked();
  void put_back(std::unique_ptr<Connection> connection, Clock::time_point created_at, bool for_search,
                PoolActivities::iterator activity);
  PooledConnection hand_out_locked(std::unique_lock<std::mutex>& lock, bool for_search);
  std::string timeout_text_locked() const;

  const ConnectionFactory factory_;
  // Whether openings may run side by side at all.
  const bool parallel_openings_;
  const std::uint32_t max_connections_;
  const PoolSettings settings_;

  mutable std::mutex mu_;
  std::condition_variable work_cv_;       // maintenance threads
  std::condition_variable available_cv_;  // plain callers waiting for a connection
  std::condition_variable search_cv_;     // searches waiting for a connection within the share
  std::condition_variable full_cv_;       // wait_until_full
  std::deque<IdleConnection> idle_;
  std::uint32_t open_ = 0;     // connections that exist (idle or handed out)
  std::uint32_t opening_ = 0;  // openings in progress
  std::uint32_t searching_ = 0;  // connections out to searches
  Clock::time_point next_open_at_{};
  std::chrono::milliseconds open_retry_delay_;
  Clock::time_point next_sweep_at_;
  std::optional<std::string> last_error_;
  // The file the pool's connections open, once the first one has opened it
  // (for an in-memory database, the file its guard made).
  std::optional<FileIdentity> file_;
  // The path's own entry the first connection opened it through.
  std::optional<PathEntry> entry_;
  bool file_gone_ = false;  // the last opening found the path naming another file or none
  bool opening_refused_ = false;  // the first connection's last opening found the name changed under it
  // What a call is told once none is left: database_file_gone_text, or why
  // this process may not look the file up (a denied look-up is no move).
  std::string gone_text_;
  // The last opening found no descriptor left (last_error_ says so).
  bool out_of_descriptors_ = false;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
  const pid_t owner_pid_;
  // Every call's answer when this process cannot use the file (set before
  // the threads start, which then open nothing).
  std::optional<std::string> refusal_;
  // Guarded by the mutex: the activities in flight and spare list nodes.
  PoolActivities activities_;
  PoolActivities spare_activities_;
  // Written by the last fork's quiesce, read in the child: whether every
  // activity's thread was parked, and in which process (0: never asked).
  bool quiet_at_fork_ = false;
  pid_t quiesced_in_ = 0;
  // In a forked child: the connections were closed, or the file refused
  // (inherited_refusal_), once for this process and its own children.
  bool disowned_ = false;
  std::optional<std::string> inherited_refusal_;
  // Set only in a forked child (never read by the process that started the
  // pool); a grandchild replaces its parent's, which it abandons.
  std::atomic<ProcessPool*> process_pool_{nullptr};
};

// The shared handle of one pool; copies refer to the same pool.
using DbPool = std::shared_ptr<ConnectionPool>;

}  // namespace kestrune::storage
