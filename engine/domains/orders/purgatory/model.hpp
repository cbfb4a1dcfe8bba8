// Purgatory: orders ingested from outside sales channels, staged until every
// line is mapped to a product, ignored or marked non-physical, then posted.
// Posting only marks the staged order; nothing else reads these records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::orders {

struct PurgatoryLineItem {
  Uuid id;
  Uuid purgatory_order_id;
  std::string external_sku;
  std::optional<Uuid> product_id;
  Decimal quantity;
  bool ignore_item = false;
  bool non_physical = false;

  // Mapped to a product, ignored, or non-physical.
  bool is_resolved() const { return product_id.has_value() || ignore_item || non_physical; }
};

struct PurgatoryOrder {
  Uuid id;
  std::optional<Uuid> channel_id;
  std::string external_order_id;
  std::optional<std::string> external_status;
  bool is_posted = false;
  std::optional<std::string> hold_reason;
  json::Value metadata;
  std::vector<PurgatoryLineItem> items;  // ascending external_sku
  Instant created_at;
  Instant updated_at;

  std::uint64_t unresolved_count() const;
  // At least one line, and all of them resolved.
  bool is_ready_to_post() const;
};

struct IngestPurgatoryLine {
  std::string external_sku;
  Decimal quantity;
  std::optional<Uuid> product_id;
};

struct IngestPurgatoryOrder {
  std::string external_order_id;
  std::optional<Uuid> channel_id;
  std::optional<std::string> external_status;
  json::Value metadata;  // null when none was given
  std::vector<IngestPurgatoryLine> lines;
};

// Absent fields leave their columns as they are.
struct MapPurgatoryLine {
  std::optional<Uuid> product_id;
  std::optional<bool> ignore_item;
  std::optional<bool> non_physical;
};

struct PurgatoryOrderFilter {
  std::optional<Uuid> channel_id;
  std::optional<bool> is_posted;  // absent: unposted orders only
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::orders
