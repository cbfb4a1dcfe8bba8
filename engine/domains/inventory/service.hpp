// The inventory operations that do more than one repository call: each runs
// its storage operation and, after the commit, publishes the events of the
// change. A failed operation publishes nothing; a failed read for an event
// drops that event and never fails the operation.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::inventory {

// create_item, then InventoryItemCreated (id, SKU, name, created_at).
Result<InventoryItem, CommerceError> create_inventory_item(const InventoryRepository& inventory,
                                                           events::EventBus& bus,
                                                           CreateInventoryItem request);

// adjust, then the balance is read again: InventoryAdjusted (new_quantity =
// the balance's on-hand) and, when the available quantity is strictly below
// the balance's reorder point, LowStockAlert. Without the balance no event.
Status<CommerceError> adjust_inventory(const InventoryRepository& inventory, events::EventBus& bus,
                                       AdjustInventory request);

// reserve, then InventoryReserved (SKU as requested, created_at) and, read
// from the balance afterwards, LowStockAlert as for adjust_inventory.
Result<InventoryReservation, CommerceError> reserve_inventory(const InventoryRepository& inventory,
                                                              events::EventBus& bus,
                                                              ReserveInventory request);

// confirm_reservation / release_reservation, then the reservation and its
// item are read again and InventoryReservationConfirmed / Released is
// published with the item's SKU, the stored quantity and the current time.
Status<CommerceError> confirm_inventory_reservation(const InventoryRepository& inventory,
                                                    events::EventBus& bus, const Uuid& id);
Status<CommerceError> release_inventory_reservation(const InventoryRepository& inventory,
                                                    events::EventBus& bus, const Uuid& id);

}  // namespace kestrune::inventory
