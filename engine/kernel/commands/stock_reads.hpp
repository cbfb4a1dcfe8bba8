// Reads the stock and order commands share inside their write unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::kernel {

// The reservation, or none when no row has the id.
Result<std::optional<inventory::InventoryReservation>, storage::SqliteAccessError> load_inventory_reservation(
    storage::Connection& connection, const Uuid& id);

// The balance version of an item at a location; a missing balance is the
// no-row failure.
Result<std::int32_t, storage::SqliteAccessError> read_inventory_balance_version(storage::Connection& connection,
                                                                                std::int64_t item_id,
                                                                                std::int32_t location_id);

// The aggregate id of an outbox row; none when it cannot be read.
std::optional<std::string> read_outbox_aggregate_id(storage::Connection& connection, const Uuid& row_id);

}  // namespace kestrune::kernel
