// The statements that change location stock and append to its movement
// ledger, shared by adjustments, moves and cycle-count completion. Each runs
// on the caller's connection inside the caller's write unit. A stock row is
// addressed by location, SKU and lot key ('' for stock without a lot,
// matching a NULL lot column too); a movement stores NULL for no lot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/warehouse/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::warehouse {

struct StockQuantities {
  Decimal on_hand;
  Decimal reserved;
};

// The row's on-hand and reserved quantities, or none without a row. A read
// that fails (a quantity that is not text, a statement failure) is that
// failure, never "no row".
Result<std::optional<StockQuantities>, storage::SqliteAccessError> read_stock_quantities(
    storage::Connection& connection, std::int32_t location_id, const std::string& sku,
    const std::string& lot_key);

// The row's on-hand quantity alone, or none without a row (the reserved
// quantity of a destination plays no part in a move).
Result<std::optional<Decimal>, storage::SqliteAccessError> read_location_on_hand(
    storage::Connection& connection, std::int32_t location_id, const std::string& sku,
    const std::string& lot_key);

// Sets the row's on-hand quantity and updated_at.
Status<storage::SqliteAccessError> write_on_hand(storage::Connection& connection,
                                                 std::int32_t location_id, const std::string& sku,
                                                 const std::string& lot_key, const Decimal& on_hand,
                                                 const std::string& now);

// A new row with `on_hand` and nothing reserved.
Status<storage::SqliteAccessError> insert_stock_row(storage::Connection& connection,
                                                    std::int32_t location_id, const std::string& sku,
                                                    const std::string& lot_key, const Decimal& on_hand,
                                                    const std::string& now);

// Appends `movement` (its created_at written as `now`).
Status<storage::SqliteAccessError> insert_movement(storage::Connection& connection,
                                                   const LocationMovement& movement,
                                                   const std::string& now);

// A sum or difference of quantities, its overflow as a validation error.
Result<Decimal, storage::SqliteAccessError> checked_quantity(Result<Decimal, std::string> value);

}  // namespace kestrune::warehouse
