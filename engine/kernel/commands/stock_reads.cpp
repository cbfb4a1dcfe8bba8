/*
 * Runs single-row lookups by key on the caller's connection, through cached prepared statements
 * with bound values. The functions differ in how they report absence: a missing reservation is a
 * success holding an empty optional, a missing balance is an error, and the outbox lookup answers
 * none for both absence and failure. No transaction is opened or closed here, so the reads see
 * whatever the caller's connection sees at that point.
 */
#include "engine/kernel/commands/stock_reads.hpp"

#include "engine/domains/inventory/rows.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

Result<std::optional<inventory::InventoryReservation>, storage::SqliteAccessError> load_inventory_reservation(
    storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(inventory::kSelectReservation));
  select.bind_text(1, id.to_string());
  KR_ASSIGN(bool row, select.step());
  if (!row) return std::optional<inventory::InventoryReservation>();
  KR_ASSIGN(inventory::InventoryReservation reservation, inventory::map_inventory_reservation(select));
  return std::optional<inventory::InventoryReservation>(std::move(reservation));
}

Result<std::int32_t, storage::SqliteAccessError> read_inventory_balance_version(storage::Connection& connection,
                                                                                std::int64_t item_id,
                                                                                std::int32_t location_id) {
  KR_ASSIGN(storage::Statement select,
            connection.prepare_cached("SELECT version FROM inventory_balances WHERE item_id = ? AND location_id = ?"));
  select.bind_int(1, item_id).bind_int(2, location_id);
  KR_ASSIGN(bool row, select.step());
  // Absence is a failure here, so a caller never has to tell a made-up version number from a
  // stored one.
  if (!row) return Err(storage::SqliteAccessError::no_row());
  return select.get_i32(0);
}

// Errors are tested by hand because the return type has no place for them.
std::optional<std::string> read_outbox_aggregate_id(storage::Connection& connection, const Uuid& row_id) {
  auto select = connection.prepare_cached("SELECT aggregate_id FROM kernel_outbox WHERE id = ?");
  if (!select.ok()) return std::nullopt;
  storage::Statement& statement = select.value();
  statement.bind_text(1, row_id.to_string());
  auto row = statement.step();
  if (!row.ok() || !row.value()) return std::nullopt;
  auto text = statement.get_optional_text(0);
  if (!text.ok()) return std::nullopt;
  return text.value();
}

}  // namespace kestrune::kernel
