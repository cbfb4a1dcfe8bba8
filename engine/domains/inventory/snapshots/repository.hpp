// The snapshot stores: StockSnapshotRepository and TopologySnapshotRepository,
// with their SQLite implementations (each holds nothing but the pool handle).
// Snapshots are never changed after capture; none publishes an event or
// writes an outbox row.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/snapshots/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::inventory {

class StockSnapshotRepository {
 public:
  virtual ~StockSnapshotRepository() = default;

  // ValidationError "a stock snapshot requires at least one line"; nothing
  // is looked up or checked. The header and lines in one write unit.
  virtual Result<StockSnapshot, CommerceError> capture(CaptureStockSnapshot request) const = 0;
  // With its lines by SKU.
  virtual Result<std::optional<StockSnapshot>, CommerceError> get(const Uuid& id) const = 0;
  // The latest captured_at, with its lines.
  virtual Result<std::optional<StockSnapshot>, CommerceError> latest() const = 0;
  // Latest first, each with no lines; 500 by default, at most 1000.
  virtual Result<std::vector<StockSnapshot>, CommerceError> list(
      std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset) const = 0;
  // The snapshot and its lines; an unknown id is no error.
  virtual Status<CommerceError> delete_snapshot(const Uuid& id) const = 0;
};

class TopologySnapshotRepository {
 public:
  virtual ~TopologySnapshotRepository() = default;

  // Grades the counts (grade_topology) and stores the snapshot with its
  // signals as compact JSON.
  virtual Result<TopologySnapshot, CommerceError> capture(CaptureTopologySnapshot request) const = 0;
  virtual Result<std::optional<TopologySnapshot>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<std::optional<TopologySnapshot>, CommerceError> latest() const = 0;
  // Latest first, of the grade when one is given; 500 by default, at most 1000.
  virtual Result<std::vector<TopologySnapshot>, CommerceError> list(
      TopologySnapshotFilter filter) const = 0;
  // An unknown id is no error.
  virtual Status<CommerceError> delete_snapshot(const Uuid& id) const = 0;
};

class SqliteStockSnapshotRepository final : public StockSnapshotRepository {
 public:
  explicit SqliteStockSnapshotRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<StockSnapshot, CommerceError> capture(CaptureStockSnapshot request) const override;
  Result<std::optional<StockSnapshot>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<StockSnapshot>, CommerceError> latest() const override;
  Result<std::vector<StockSnapshot>, CommerceError> list(
      std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset) const override;
  Status<CommerceError> delete_snapshot(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

class SqliteTopologySnapshotRepository final : public TopologySnapshotRepository {
 public:
  explicit SqliteTopologySnapshotRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<TopologySnapshot, CommerceError> capture(CaptureTopologySnapshot request) const override;
  Result<std::optional<TopologySnapshot>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<TopologySnapshot>, CommerceError> latest() const override;
  Result<std::vector<TopologySnapshot>, CommerceError> list(TopologySnapshotFilter filter) const override;
  Status<CommerceError> delete_snapshot(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::inventory
