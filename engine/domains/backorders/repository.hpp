// BackorderRepository: backorders, their stock allocations and fulfilment
// history, and the reports over them; with its SQLite implementation.
// Fulfilling, allocating and cancelling each run as one write unit, so none
// of them can half-apply; the other writers are single statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/backorders/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::backorders {

enum class FulfillmentSourceType : std::uint8_t { Inventory, PurchaseOrder, Transfer, Production };
enum class AllocationStatus : std::uint8_t { Reserved, Confirmed, Released, Expired };

// "inventory", "purchase_order", "transfer", "production".
std::string_view fulfillment_source_type_text(FulfillmentSourceType type);
// "reserved", "confirmed", "released", "expired".
std::string_view allocation_status_text(AllocationStatus status);
// The texts, ASCII case ignored; a source type also reads "po" and
// "purchaseorder".
std::optional<FulfillmentSourceType> parse_fulfillment_source_type(std::string_view text);
std::optional<AllocationStatus> parse_allocation_status(std::string_view text);
// The variant names shown to Python ("PartiallyFulfilled", "Critical").
std::string_view backorder_status_name(BackorderStatus status);
std::string_view backorder_priority_name(BackorderPriority priority);

struct CreateBackorder {
  Uuid order_id;
  std::optional<Uuid> order_line_id;
  Uuid customer_id;
  std::string sku;
  Decimal quantity;
  std::optional<BackorderPriority> priority;  // none stores "normal"
  std::optional<Instant> expected_date;
  std::optional<Instant> promised_date;
  std::optional<std::int32_t> source_location_id;
  std::optional<std::string> notes;
};

// Absent fields keep their stored values.
struct UpdateBackorder {
  std::optional<BackorderPriority> priority;
  std::optional<Instant> expected_date;
  std::optional<Instant> promised_date;
  std::optional<std::int32_t> source_location_id;
  std::optional<std::string> notes;
};

struct BackorderFilter {
  std::optional<Uuid> order_id;
  std::optional<Uuid> customer_id;
  std::optional<std::string> sku;
  std::optional<BackorderStatus> status;
  std::optional<BackorderPriority> priority;
  std::optional<std::uint32_t> limit;
};

struct BackorderFulfillment {
  Uuid id;
  Uuid backorder_id;
  Decimal quantity;
  FulfillmentSourceType source_type = FulfillmentSourceType::Inventory;
  std::optional<Uuid> source_id;
  std::optional<std::string> notes;
  Instant fulfilled_at;
  std::optional<std::string> fulfilled_by;
};

struct FulfillBackorder {
  Uuid backorder_id;
  Decimal quantity;
  FulfillmentSourceType source_type = FulfillmentSourceType::Inventory;
  std::optional<Uuid> source_id;
  std::optional<std::string> notes;
  std::optional<std::string> fulfilled_by;
};

struct BackorderAllocation {
  Uuid id;
  Uuid backorder_id;
  std::string sku;
  Decimal quantity;
  std::optional<std::int32_t> location_id;
  std::optional<Uuid> lot_id;
  AllocationStatus status = AllocationStatus::Reserved;
  Instant allocated_at;
  std::optional<Instant> expires_at;
};

struct AllocateBackorder {
  Uuid backorder_id;
  Decimal quantity;
  std::optional<std::int32_t> location_id;
  std::optional<Uuid> lot_id;
  std::optional<Instant> expires_at;
};

struct BackorderSummary {
  std::int32_t total_backorders = 0;
  Decimal total_quantity;
  std::int32_t pending_count = 0;
  std::int32_t allocated_count = 0;
  std::int32_t critical_count = 0;
  std::int32_t overdue_count = 0;
};

struct SkuBackorderSummary {
  std::string sku;
  std::int32_t backorder_count = 0;
  Decimal total_quantity;
  std::optional<Instant> oldest_date;
  std::optional<Instant> earliest_expected;
};

class BackorderRepository {
 public:
  virtual ~BackorderRepository() = default;

  virtual Result<Backorder, CommerceError> create_backorder(CreateBackorder input) const = 0;
  virtual Result<std::optional<Backorder>, CommerceError> get_backorder(const Uuid& id) const = 0;
  virtual Result<std::optional<Backorder>, CommerceError> get_backorder_by_number(const std::string& number) const = 0;
  // NotFound for an unknown id.
  virtual Result<Backorder, CommerceError> update_backorder(const Uuid& id, UpdateBackorder input) const = 0;
  // Critical, high, normal, then the rest; oldest first within a priority.
  virtual Result<std::vector<Backorder>, CommerceError> list_backorders(BackorderFilter filter) const = 0;
  // One write unit: cancelled, with its reserved allocations released.
  // NotFound (nothing written) for an unknown id.
  virtual Result<Backorder, CommerceError> cancel_backorder(const Uuid& id) const = 0;
  virtual Result<std::vector<Backorder>, CommerceError> get_backorders_for_order(const Uuid& order_id) const = 0;
  virtual Result<std::vector<Backorder>, CommerceError> get_backorders_for_customer(const Uuid& customer_id) const = 0;
  virtual Result<std::vector<Backorder>, CommerceError> get_backorders_for_sku(const std::string& sku) const = 0;
  // One write unit: a history row and the quantities and status.
  virtual Result<Backorder, CommerceError> fulfill_backorder(FulfillBackorder input) const = 0;
  virtual Result<std::vector<BackorderFulfillment>, CommerceError> get_fulfillments(const Uuid& backorder_id) const = 0;
  // One write unit: a reserved allocation of the backorder's sku, and a
  // pending backorder becomes allocated.
  virtual Result<BackorderAllocation, CommerceError> allocate(AllocateBackorder input) const = 0;
  // The reserved allocations only.
  virtual Result<std::vector<BackorderAllocation>, CommerceError> get_allocations(const Uuid& backorder_id) const = 0;
  virtual Result<BackorderAllocation, CommerceError> release_allocation(const Uuid& allocation_id) const = 0;
  virtual Result<BackorderAllocation, CommerceError> confirm_allocation(const Uuid& allocation_id) const = 0;
  // Reserved allocations whose expires_at has passed become expired; the count.
  virtual Result<std::uint32_t, CommerceError> expire_allocations() const = 0;
  virtual Result<std::vector<Backorder>, CommerceError> get_pending_for_sku(const std::string& sku) const = 0;
  virtual Result<BackorderSummary, CommerceError> get_summary() const = 0;
  virtual Result<std::optional<SkuBackorderSummary>, CommerceError> get_sku_summary(const std::string& sku) const = 0;
  // Open backorders whose expected_date has passed, earliest first.
  virtual Result<std::vector<Backorder>, CommerceError> get_overdue_backorders() const = 0;
  virtual Result<std::int64_t, CommerceError> count_pending() const = 0;
};

class SqliteBackorderRepository final : public BackorderRepository {
 public:
  explicit SqliteBackorderRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Backorder, CommerceError> create_backorder(CreateBackorder input) const override;
  Result<std::optional<Backorder>, CommerceError> get_backorder(const Uuid& id) const override;
  Result<std::optional<Backorder>, CommerceError> get_backorder_by_number(const std::string& number) const override;
  Result<Backorder, CommerceError> update_backorder(const Uuid& id, UpdateBackorder input) const override;
  Result<std::vector<Backorder>, CommerceError> list_backorders(BackorderFilter filter) const override;
  Result<Backorder, CommerceError> cancel_backorder(const Uuid& id) const override;
  Result<std::vector<Backorder>, CommerceError> get_backorders_for_order(const Uuid& order_id) const override;
  Result<std::vector<Backorder>, CommerceError> get_backorders_for_customer(const Uuid& customer_id) const override;
  Result<std::vector<Backorder>, CommerceError> get_backorders_for_sku(const std::string& sku) const override;
  Result<Backorder, CommerceError> fulfill_backorder(FulfillBackorder input) const override;
  Result<std::vector<BackorderFulfillment>, CommerceError> get_fulfillments(const Uuid& backorder_id) const override;
  Result<BackorderAllocation, CommerceError> allocate(AllocateBackorder input) const override;
  Result<std::vector<BackorderAllocation>, CommerceError> get_allocations(const Uuid& backorder_id) const override;
  Result<BackorderAllocation, CommerceError> release_allocation(const Uuid& allocation_id) const override;
  Result<BackorderAllocation, CommerceError> confirm_allocation(const Uuid& allocation_id) const override;
  Result<std::uint32_t, CommerceError> expire_allocations() const override;
  Result<std::vector<Backorder>, CommerceError> get_pending_for_sku(const std::string& sku) const override;
  Result<BackorderSummary, CommerceError> get_summary() const override;
  Result<std::optional<SkuBackorderSummary>, CommerceError> get_sku_summary(const std::string& sku) const override;
  Result<std::vector<Backorder>, CommerceError> get_overdue_backorders() const override;
  Result<std::int64_t, CommerceError> count_pending() const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::backorders
