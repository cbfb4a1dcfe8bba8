// Snapshots kept by the inventory area: stock snapshots (per-SKU quantities
// supplied by the caller, with their totals) and operational topology
// snapshots (counts supplied by the caller, graded for health).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::inventory {

// ---- Stock snapshots ----

struct StockSnapshotLine {
  Uuid id;
  Uuid stock_snapshot_id;
  Uuid product_id;
  std::string sku;
  Decimal quantity_on_hand;
  Decimal quantity_available;
  std::optional<std::string> location;
};

struct StockSnapshot {
  Uuid id;
  std::optional<std::string> label;
  std::int64_t total_skus = 0;  // lines captured (a SKU on two lines counts twice)
  Decimal total_units;          // sum of the lines' on-hand quantities
  std::vector<StockSnapshotLine> lines;  // by SKU; empty in lists
  Instant captured_at;
};

struct CaptureStockLine {
  Uuid product_id;
  std::string sku;
  Decimal quantity_on_hand;
  Decimal quantity_available;
  std::optional<std::string> location;
};

struct CaptureStockSnapshot {
  std::vector<CaptureStockLine> lines;
  std::optional<std::string> label;
};

// ---- Topology snapshots ----

enum class HealthGrade : std::uint8_t { Unknown, Healthy, Degraded, Critical };
inline constexpr std::size_t kHealthGradeCount = 4;

// "unknown", "healthy", "degraded", "critical".
std::string_view health_grade_text(HealthGrade grade);
// One of the four texts, ASCII case ignored; nothing otherwise.
std::optional<HealthGrade> parse_health_grade(std::string_view text);

inline constexpr std::string_view kHealthGradeTypePath =
    "kestrune_core::models::topology::HealthGrade";

struct CaptureTopologySnapshot {
  json::Value signals;  // null when none were given
  std::uint64_t channels_total = 0;
  std::uint64_t channels_active = 0;
  std::uint64_t warehouses_total = 0;
  std::uint64_t products_total = 0;
  std::uint64_t open_orders = 0;
};

// The grade of a set of counts: nothing at all is unknown; no active channel
// is critical; warehouses and products both present is healthy; else
// degraded. Open orders play no part.
HealthGrade grade_topology(const CaptureTopologySnapshot& counts);

struct TopologySnapshot {
  Uuid id;
  std::uint64_t channels_total = 0;
  std::uint64_t channels_active = 0;
  std::uint64_t warehouses_total = 0;
  std::uint64_t products_total = 0;
  std::uint64_t open_orders = 0;
  HealthGrade health = HealthGrade::Unknown;
  json::Value signals;
  Instant captured_at;
};

struct TopologySnapshotFilter {
  std::optional<HealthGrade> health;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::inventory
