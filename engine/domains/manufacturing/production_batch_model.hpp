// Production batches: a named group of work orders produced together, with
// an optional vendor and planned window. The batch keeps only the ids of its
// work orders (in order, duplicates kept when given so at creation); nothing
// ties them, or the vendor, to another table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::manufacturing {

enum class ProductionBatchStatus : std::uint8_t { Planned, InProgress, Completed, Cancelled };
inline constexpr std::size_t kProductionBatchStatusCount = 4;
// "planned", "in_progress", "completed", "cancelled".
std::string_view production_batch_status_text(ProductionBatchStatus status);
// The four words in any ASCII letter case, nothing else.
Result<ProductionBatchStatus, std::string> parse_production_batch_status(std::string_view text);
inline constexpr std::string_view kProductionBatchStatusTypePath =
    "kestrune_core::models::production_batch::ProductionBatchStatus";

struct ProductionBatch {
  Uuid id;
  std::string name;
  ProductionBatchStatus status = ProductionBatchStatus::Planned;
  std::optional<Uuid> vendor_id;
  std::vector<Uuid> work_order_ids;
  std::optional<std::string> notes;
  std::optional<Instant> scheduled_start;
  std::optional<Instant> scheduled_end;
  Instant created_at;
  Instant updated_at;
};

struct CreateProductionBatch {
  std::string name;
  std::optional<Uuid> vendor_id;
  std::vector<Uuid> work_order_ids;
  std::optional<std::string> notes;
  std::optional<Instant> scheduled_start;
  std::optional<Instant> scheduled_end;
};

// A given field replaces the stored value; nothing can be cleared.
struct UpdateProductionBatch {
  std::optional<std::string> name;
  std::optional<Uuid> vendor_id;
  std::optional<ProductionBatchStatus> status;
  std::optional<std::string> notes;
  std::optional<Instant> scheduled_start;
  std::optional<Instant> scheduled_end;
};

struct ProductionBatchFilter {
  std::optional<ProductionBatchStatus> status;
  std::optional<Uuid> vendor_id;
  std::optional<std::uint32_t> limit;   // absent: 500; at most 1000
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::manufacturing
