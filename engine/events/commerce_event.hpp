// CommerceEvent: the record of one domain change, as it is published on the
// event bus and kept by the event store. Each kind is a plain struct with its
// fields in their fixed order; the event-type name ("product_created", ...) is
// the kind's stable identifier.
//
// Only the kinds of the areas built so far exist (catalog, customers,
// inventory); every later area adds its kinds to the payload variant and to
// event_type().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::events {

struct ProductCreated {
  Uuid product_id;
  std::string name;
  std::string slug;
  Instant timestamp;
};

struct CustomObjectTypeCreated {
  Uuid type_id;
  std::string handle;
  Instant timestamp;
};

struct CustomObjectTypeUpdated {
  Uuid type_id;
  std::string handle;
  std::vector<std::string> fields_changed;
  Instant timestamp;
};

struct CustomObjectTypeDeleted {
  Uuid type_id;
  std::string handle;
  Instant timestamp;
};

struct CustomObjectCreated {
  Uuid object_id;
  std::string type_handle;
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  Instant timestamp;
};

struct CustomObjectUpdated {
  Uuid object_id;
  std::string type_handle;
  std::vector<std::string> fields_changed;
  Instant timestamp;
};

struct CustomObjectDeleted {
  Uuid object_id;
  std::string type_handle;
  Instant timestamp;
};

struct CustomerCreated {
  Uuid customer_id;
  std::string email;
  Instant timestamp;
};

struct InventoryItemCreated {
  std::int64_t item_id = 0;
  std::string sku;
  std::string name;
  Instant timestamp;
};

struct InventoryAdjusted {
  std::int64_t item_id = 0;
  std::string sku;
  std::int32_t location_id = 0;
  Decimal quantity_change;
  Decimal new_quantity;
  std::string reason;
  Instant timestamp;
};

struct InventoryReserved {
  Uuid reservation_id;
  std::string sku;
  Decimal quantity;
  std::string reference_type;
  std::string reference_id;
  Instant timestamp;
};

struct InventoryReservationReleased {
  Uuid reservation_id;
  std::string sku;
  Decimal quantity;
  Instant timestamp;
};

struct InventoryReservationConfirmed {
  Uuid reservation_id;
  std::string sku;
  Decimal quantity;
  Instant timestamp;
};

struct LowStockAlert {
  std::string sku;
  std::int32_t location_id = 0;
  Decimal current_quantity;
  Decimal reorder_point;
  Instant timestamp;
};

struct CycleCountCompleted {
  Uuid cycle_count_id;
  std::int32_t warehouse_id = 0;
  std::uint64_t line_count = 0;
  std::uint64_t variance_line_count = 0;
  Decimal total_variance;
  Instant timestamp;
};

class CommerceEvent {
 public:
  using Payload = std::variant<ProductCreated, CustomObjectTypeCreated, CustomObjectTypeUpdated,
                               CustomObjectTypeDeleted, CustomObjectCreated, CustomObjectUpdated,
                               CustomObjectDeleted, CustomerCreated, InventoryItemCreated,
                               InventoryAdjusted, InventoryReserved, InventoryReservationReleased,
                               InventoryReservationConfirmed, LowStockAlert, CycleCountCompleted>;

  template <typename Kind>
  CommerceEvent(Kind kind) : payload_(std::move(kind)) {}

  // The kind's event-type name, e.g. "custom_object_type_updated".
  std::string_view event_type() const;
  // When the change happened (every kind carries it).
  const Instant& timestamp() const;

  const Payload& payload() const { return payload_; }
  // The kind's fields, or null when the event is of another kind.
  template <typename Kind>
  const Kind* get() const {
    return std::get_if<Kind>(&payload_);
  }

 private:
  Payload payload_;
};

}  // namespace kestrune::events
