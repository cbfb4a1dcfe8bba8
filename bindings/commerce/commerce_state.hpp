// CommerceState: what a Commerce object shares with every API object it hands
// out. One mutex (with a poison mark) guards the database facade, the metrics
// and the direct SQLite handle; API methods hold it from after argument
// conversion until their storage work is done. The state lives until its last
// holder (Commerce, API object, VectorSearch) is gone.
//
// The event system (store, bus, webhook delivery) is shared the same way;
// methods publish on it after their storage work has committed, the mutex
// still held.
//
// The mutex is eventually fair (FairMutex): a free mutex is taken at once,
// but a call that has waited past its bound is handed the mutex ahead of a
// thread that calls in a loop. A build configured with KESTRUNE_PLAIN_MUTEX
// uses a plain std::mutex instead, the baseline bench/fair_turns_bench.py
// measures the fair lock against.
//
// A host may fork. The mutex, its poison mark and the event system (whose
// delivery threads exist only in the process that started them) belong to
// the process that made them: the state notes that process, and a forked
// child that calls gets a fresh set of its own on its first call, so it
// never waits on a lock that a thread of its parent held at the fork, never
// publishes into the parent's event store and never joins the parent's
// threads (the parent's set is left untouched in the child). A file
// database serves the child through connections of its own (the pool sees
// the new process, connection_pool.hpp); an in-memory database is the
// parent's file, and every call in a child is refused with
// made_in_another_process().
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/commerce/commerce_metrics.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/events/webhooks.hpp"
#include "engine/database/database.hpp"
#include "engine/database/sqlite_database.hpp"
#include "engine/core/fair_mutex.hpp"

#ifdef KESTRUNE_PLAIN_MUTEX
#include <mutex>
#endif

namespace kestrune::py {

inline constexpr std::string_view kPoisonedLockMessage =
    "Lock error: poisoned lock: another task failed inside";

// The text of every call on an in-memory Commerce in a process other than
// the one that made it (with the method's prefix and "Database error: ").
CommerceError made_in_another_process(pid_t maker);

class CommerceState {
 public:
  CommerceState(std::optional<std::string> path, std::shared_ptr<database::SqliteDatabase> backend);
  // In a forked child the parent's share is left as it is (see above).
  ~CommerceState();
  CommerceState(const CommerceState&) = delete;
  CommerceState& operator=(const CommerceState&) = delete;

  // The refusal of an in-memory database in a process that did not make
  // it; none otherwise. Asked before the mutex.
  std::optional<CommerceError> refusal_in_this_process() const;

  // Guarded by the mutex (take a StateLock first).
  const std::optional<std::string>& db_path() const { return db_path_; }
  database::Database& database() { return *database_; }
  const std::shared_ptr<CommerceMetrics>& metrics() const { return metrics_; }
  const std::shared_ptr<database::SqliteDatabase>& sqlite() const { return sqlite_; }
  events::EventBus& events() { return share_.load(std::memory_order_acquire)->events; }

 private:
  friend class StateLock;
  // What belongs to one process: made with the state, and again by a
  // forked child on its first call.
  struct ProcessShare {
    explicit ProcessShare(pid_t owner);
    const pid_t pid;
#ifdef KESTRUNE_PLAIN_MUTEX
    std::mutex mutex;
#else
    FairMutex mutex;
#endif
    std::atomic<bool> poisoned{false};
    events::EventBus events;
  };
  // This process's share, made when the one held is another process's.
  ProcessShare& share();

  const pid_t maker_pid_;
  std::atomic<ProcessShare*> share_;
  // Members are released in reverse order: the facade first, then the
  // metrics, the direct backend handle and the path.
  std::optional<std::string> db_path_;
  std::shared_ptr<database::SqliteDatabase> sqlite_;
  std::shared_ptr<CommerceMetrics> metrics_;
  std::shared_ptr<database::Database> database_;
};

// Holds the state's mutex for one call. A poisoned mutex is released again at
// once and ok() is false (the caller raises kPoisonedLockMessage). If the
// holder unwinds from a C++ exception, the mutex is poisoned for good.
class StateLock {
 public:
  explicit StateLock(CommerceState& state);
  ~StateLock() { unlock(); }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  bool ok() const { return held_; }
  // Releases early, before the Python result is built.
  void unlock();
  // Marks the state poisoned for good (an internal failure while held).
  void poison();

 private:
  CommerceState::ProcessShare& share_;
  int exceptions_at_entry_;
  bool held_ = false;
};

}  // namespace kestrune::py
