// Inventory operations with their events.
#include "engine/domains/inventory/service.hpp"

#include <utility>

namespace kestrune::inventory {

namespace {

// Runs each inventory write through the repository first and publishes on the bus only once it has
// succeeded, so a failed write returns before any event. Event fields come from the value the
// write returned or from a read made after it, and such a read can only cost events, never turn
// the result into an error. Confirm and release share one publishing helper, which this enum
// steers; adjust and reserve share the low-stock rule.
enum class ReservationEvent { Confirmed, Released };

// Reads the reservation and its item again; publishes nothing when either is
// missing or unreadable.
void publish_reservation_event(const InventoryRepository& inventory, events::EventBus& bus,
                               const Uuid& id, ReservationEvent kind) {
  auto reservation = inventory.get_reservation(id);
  // Two separate cases end here: the read failed, or it succeeded and found no row. ok() has to be
  // tested before value() is looked into.
  if (!reservation.ok() || !reservation.value()) return;
  auto item = inventory.get_item(reservation.value()->item_id);
  if (!item.ok() || !item.value()) return;
  // The time of publishing, taken after both reads, not the moment the reservation changed.
  const Instant now = Instant::now();
  const Decimal& quantity = reservation.value()->quantity;
  // The item is a local copy not used again, so its SKU can be moved out; the quantity stays a
  // reference into the reservation, which lives until the function returns.
  std::string sku = std::move(item.value()->sku);
  if (kind == ReservationEvent::Confirmed)
    bus.publish(events::InventoryReservationConfirmed{id, std::move(sku), quantity, now});
  else
    bus.publish(events::InventoryReservationReleased{id, std::move(sku), quantity, now});
}

// The low-stock rule after an adjustment or a reservation: an alert, with
// the timestamp of the event just published, whenever the balance's
// available quantity is strictly below its reorder point. No memory: every
// such change alerts again.
void publish_low_stock(events::EventBus& bus, const InventoryBalance& balance, const std::string& sku,
                       std::int32_t location_id, const Instant& at) {
  // With a reorder point of 10, an available quantity of 10 stays silent and 9 alerts; a balance
  // without a reorder point never does.
  if (balance.reorder_point && balance.quantity_available < *balance.reorder_point)
    bus.publish(events::LowStockAlert{sku, location_id, balance.quantity_available, *balance.reorder_point, at});
}

}  // namespace

Result<InventoryItem, CommerceError> create_inventory_item(const InventoryRepository& inventory,
                                                           events::EventBus& bus,
                                                           CreateInventoryItem request) {
  KR_ASSIGN(InventoryItem item, inventory.create_item(std::move(request)));
  bus.publish(events::InventoryItemCreated{item.id, item.sku, item.name, item.created_at});
  return item;
}

Status<CommerceError> adjust_inventory(const InventoryRepository& inventory, events::EventBus& bus,
                                       AdjustInventory request) {
  // Passed without a move, because the SKU and reason are read from the request again below.
  KR_ASSIGN(InventoryTransaction movement, inventory.adjust(request));
  auto balance = inventory.get_balance_at_location(movement.item_id, movement.location_id);
  // Still a success: the movement is already stored, and an error here could lead a caller to
  // adjust the stock twice.
  if (!balance.ok() || !balance.value()) return Unit{};
  const InventoryBalance& b = *balance.value();
  bus.publish(events::InventoryAdjusted{movement.item_id, request.sku, movement.location_id,
                                        movement.quantity, b.quantity_on_hand, request.reason,
                                        movement.created_at});
  // Comes after the adjustment event and reuses the movement's timestamp, so both carry the same
  // time.
  publish_low_stock(bus, b, request.sku, movement.location_id, movement.created_at);
  return Unit{};
}

Result<InventoryReservation, CommerceError> reserve_inventory(const InventoryRepository& inventory,
                                                              events::EventBus& bus,
                                                              ReserveInventory request) {
  KR_ASSIGN(InventoryReservation reservation, inventory.reserve(request));
  // Published before the balance is read, so a failed read loses only the alert, whereas in
  // adjust_inventory it drops both events.
  bus.publish(events::InventoryReserved{reservation.id, request.sku, reservation.quantity,
                                        reservation.reference_type, reservation.reference_id,
                                        reservation.created_at});
  auto balance = inventory.get_balance_at_location(reservation.item_id, reservation.location_id);
  if (balance.ok() && balance.value())
    publish_low_stock(bus, *balance.value(), request.sku, reservation.location_id, reservation.created_at);
  return reservation;
}

Status<CommerceError> confirm_inventory_reservation(const InventoryRepository& inventory,
                                                    events::EventBus& bus, const Uuid& id) {
  KR_TRY(inventory.confirm_reservation(id));
  // The write hands back no reservation here, so only the id is passed on and the helper reads the
  // rest.
  publish_reservation_event(inventory, bus, id, ReservationEvent::Confirmed);
  return Unit{};
}

Status<CommerceError> release_inventory_reservation(const InventoryRepository& inventory,
                                                    events::EventBus& bus, const Uuid& id) {
  KR_TRY(inventory.release_reservation(id));
  publish_reservation_event(inventory, bus, id, ReservationEvent::Released);
  return Unit{};
}

}  // namespace kestrune::inventory
