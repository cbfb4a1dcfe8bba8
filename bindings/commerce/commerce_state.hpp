// CommerceState: what a Commerce object shares with every API object it hands
// out. One mutex (with a poison mark) guards the database facade, the metrics
// and the direct SQLite handle; API methods hold it from after argument
// conversion until their storage work is done. The state lives until its last
// holder (Commerce, API object, VectorSearch) is gone.
//
// The event system (store, bus, webhook delivery) is shared the same way;
// methods publish on it after their storage work has committed, the mutex
// still held.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/commerce/commerce_metrics.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/events/webhooks.hpp"
#include "engine/database/database.hpp"
#include "engine/database/sqlite_database.hpp"

namespace kestrune::py {

inline constexpr std::string_view kPoisonedLockMessage =
    "Lock error: poisoned lock: another task failed inside";

class CommerceState {
 public:
  CommerceState(std::optional<std::string> path, std::shared_ptr<database::SqliteDatabase> backend)
      : db_path_(std::move(path)),
        sqlite_(backend),
        metrics_(std::make_shared<CommerceMetrics>()),
        database_(std::move(backend)) {
    events_.set_webhooks(std::make_unique<events::Webhooks>());
  }

  // Guarded by the mutex (take a StateLock first).
  const std::optional<std::string>& db_path() const { return db_path_; }
  database::Database& database() { return *database_; }
  const std::shared_ptr<database::Database>& database_handle() const { return database_; }
  const std::shared_ptr<CommerceMetrics>& metrics() const { return metrics_; }
  const std::shared_ptr<database::SqliteDatabase>& sqlite() const { return sqlite_; }
  events::EventBus& events() { return events_; }

 private:
  friend class StateLock;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  // Members are released in reverse order: the facade first, then the
  // metrics, the direct backend handle and the path.
  std::optional<std::string> db_path_;
  std::shared_ptr<database::SqliteDatabase> sqlite_;
  std::shared_ptr<CommerceMetrics> metrics_;
  std::shared_ptr<database::Database> database_;
  events::EventBus events_;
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
  CommerceState& state_;
  int exceptions_at_entry_;
  bool held_ = false;
};

}  // namespace kestrune::py
