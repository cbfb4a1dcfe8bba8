// ActivityLogRepository: append and read activity log entries, with its
// SQLite implementation. Nothing is validated: empty texts and any subject
// id are stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/customers/activity_logs/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::customers {

class ActivityLogRepository {
 public:
  virtual ~ActivityLogRepository() = default;

  // One autocommit insert, then the row read back.
  virtual Result<ActivityLogEntry, CommerceError> record(NewActivityLogEntry entry) const = 0;
  virtual Result<std::optional<ActivityLogEntry>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<ActivityLogEntry>, CommerceError> list(
      ActivityLogFilter filter) const = 0;
  // Every entry of the subject, newest first, without a limit.
  virtual Result<std::vector<ActivityLogEntry>, CommerceError> history_for_subject(
      const std::string& subject_type, const Uuid& subject_id) const = 0;
};

class SqliteActivityLogRepository final : public ActivityLogRepository {
 public:
  explicit SqliteActivityLogRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<ActivityLogEntry, CommerceError> record(NewActivityLogEntry entry) const override;
  Result<std::optional<ActivityLogEntry>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<ActivityLogEntry>, CommerceError> list(ActivityLogFilter filter) const override;
  Result<std::vector<ActivityLogEntry>, CommerceError> history_for_subject(
      const std::string& subject_type, const Uuid& subject_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::customers
