// Event-type names and the shared timestamp accessor of CommerceEvent.
#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

namespace {

struct TypeName {
  std::string_view operator()(const ProductCreated&) const { return "product_created"; }
  std::string_view operator()(const CustomObjectTypeCreated&) const {
    return "custom_object_type_created";
  }
  std::string_view operator()(const CustomObjectTypeUpdated&) const {
    return "custom_object_type_updated";
  }
  std::string_view operator()(const CustomObjectTypeDeleted&) const {
    return "custom_object_type_deleted";
  }
  std::string_view operator()(const CustomObjectCreated&) const { return "custom_object_created"; }
  std::string_view operator()(const CustomObjectUpdated&) const { return "custom_object_updated"; }
  std::string_view operator()(const CustomObjectDeleted&) const { return "custom_object_deleted"; }
  std::string_view operator()(const CustomerCreated&) const { return "customer_created"; }
  std::string_view operator()(const InventoryItemCreated&) const { return "inventory_item_created"; }
  std::string_view operator()(const InventoryAdjusted&) const { return "inventory_adjusted"; }
  std::string_view operator()(const InventoryReserved&) const { return "inventory_reserved"; }
  std::string_view operator()(const InventoryReservationReleased&) const {
    return "inventory_reservation_released";
  }
  std::string_view operator()(const InventoryReservationConfirmed&) const {
    return "inventory_reservation_confirmed";
  }
  std::string_view operator()(const LowStockAlert&) const { return "low_stock_alert"; }
  std::string_view operator()(const CycleCountCompleted&) const { return "cycle_count_completed"; }
};

}  // namespace

std::string_view CommerceEvent::event_type() const { return std::visit(TypeName{}, payload_); }

const Instant& CommerceEvent::timestamp() const {
  return std::visit([](const auto& kind) -> const Instant& { return kind.timestamp; }, payload_);
}

}  // namespace kestrune::events
