// What a fork waits for. SQLite keeps, per process, one record of each open
// file (the locks its connections hold, the wal-index it maps) which a forked
// child inherits though it holds none of the file locks behind it (POSIX locks
// are not inherited), so the child closes every connection it inherited
// before it opens one of its own (connection_pool.hpp). Such a close is safe
// only for a connection no thread was in the middle of using at the fork. So
// a fork first waits, up to kForkQuiesceWait, until every thread that holds,
// opens or closes a pooled connection of this process either gave it back
// or is parked: asleep in a wait for another process's lock, at a point
// where SQLite's state of the connection is whole (SQLite's own busy waits,
// the engine's interruptible ones). Meanwhile no thread takes a connection
// or wakes from its park. The forking thread counts as parked: it is in
// fork(), not in SQLite.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace kestrune::storage {

// How long a fork waits for the calls in flight. A call still running then
// (a long report, a host thread that forked while holding a connection in a
// write) leaves its file refused in the child (forked_during_call_text).
inline constexpr std::chrono::milliseconds kForkQuiesceWait{2000};
// The step of every wait for a fork to end: the wait happens only during a
// fork, and a condition variable cannot be used across one (its waiters
// would be the parent's in the child).
inline constexpr std::chrono::microseconds kForkPollInterval{100};

// One thread's park: above zero while it is parked.
struct ThreadPark {
  std::atomic<int> depth{0};
};

// The calling thread's park, made on its first use (shared: a pool notes it
// with each connection the thread holds).
const std::shared_ptr<ThreadPark>& this_thread_park();

// Whether a fork is waiting for the calls in flight, or under way.
bool fork_in_progress();
// Set by the fork's prepare handler, cleared after the fork on both sides.
void set_fork_in_progress(bool in_progress);
// Returns once no fork is in progress.
void wait_out_fork();

// Parks the calling thread for a scope: a sleep in a wait for a lock. On
// leaving, a thread that finds a fork in progress stays parked until it
// ends, so that it never runs on into SQLite while the fork copies it.
class ParkedForFork {
 public:
  ParkedForFork();
  ~ParkedForFork();
  ParkedForFork(const ParkedForFork&) = delete;
  ParkedForFork& operator=(const ParkedForFork&) = delete;

 private:
  ThreadPark& park_;
};

// The text of every call on `path` in a process forked from `parent` while a
// thread there was in the middle of a call on that file that the child
// cannot close the connection of (still running at kForkQuiesceWait, a write
// transaction open, a statement of its own open): SQLite's record of that
// call's locks came with the fork, and no connection of this process could
// hold the file's locks.
std::string forked_during_call_text(const std::string& path, pid_t parent);

}  // namespace kestrune::storage
