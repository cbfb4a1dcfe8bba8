// Row mappers of items, balances and reservations.
#include "engine/domains/inventory/rows.hpp"

#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::inventory {

namespace {

// Turns SQLite rows into items, balances and reservations, and looks up one item or one balance by
// its key. Each mapper fills its struct column by column and hands back the first failure instead
// of a partly filled value. The two finders prepare a cached statement, bind the key, step once
// and map the row while the statement still stands on it. A missing row is a successful result
// holding an empty optional, which keeps it apart from a stored value that does not read.
constexpr std::string_view kItem = "inventory_item";
constexpr std::string_view kBalance = "inventory_balance";
constexpr std::string_view kReservation = "inventory_reservation";

using storage::decimal_of, storage::opt_decimal_of;

}  // namespace

// Joins type path, record, column and value in that order. For record "inventory_reservation",
// column "status" and value "held" the text runs "... for inventory_reservation.status: 'held' - "
// and ends with the shared suffix constant.
SqliteAccessError enum_column_failure(std::string_view type_path, std::string_view record,
                                      std::string_view column, std::string_view value) {
  std::string message = "Invalid ";
  message.append(type_path).append(" for ").append(record).append(".").append(column);
  message.append(": '").append(value).append("\' - ").append(kMatchingVariantNotFound);
  return storage::row_parse_failure(std::move(message));
}

Result<InventoryItem, SqliteAccessError> map_inventory_item(const Statement& row) {
  InventoryItem item;
  KR_ASSIGN(item.id, i64_column(row, "id"));
  KR_ASSIGN(item.sku, text_column(row, "sku"));
  KR_ASSIGN(item.name, text_column(row, "name"));
  KR_ASSIGN(item.description, optional_text_column(row, "description"));
  KR_ASSIGN(item.unit_of_measure, text_column(row, "unit_of_measure"));
  KR_ASSIGN(std::int64_t active, i64_column(row, "is_active"));
  // Any nonzero integer counts as active: 0 gives false, 1 and 2 both give true.
  item.is_active = active != 0;
  KR_ASSIGN(item.created_at, storage::instant_of(row, kItem, "created_at"));
  KR_ASSIGN(item.updated_at, storage::instant_of(row, kItem, "updated_at"));
  return item;
}

// The three quantities are taken as stored; available is neither recomputed from on-hand minus
// allocated nor checked against it, so whoever writes a balance must keep them in step.
Result<InventoryBalance, SqliteAccessError> map_inventory_balance(const Statement& row) {
  InventoryBalance balance;
  KR_ASSIGN(balance.id, i64_column(row, "id"));
  KR_ASSIGN(balance.item_id, i64_column(row, "item_id"));
  KR_ASSIGN(balance.location_id, storage::i32_column(row, "location_id"));
  KR_ASSIGN(balance.quantity_on_hand, decimal_of(row, kBalance, "quantity_on_hand"));
  KR_ASSIGN(balance.quantity_allocated, decimal_of(row, kBalance, "quantity_allocated"));
  KR_ASSIGN(balance.quantity_available, decimal_of(row, kBalance, "quantity_available"));
  KR_ASSIGN(balance.reorder_point, opt_decimal_of(row, kBalance, "reorder_point"));
  KR_ASSIGN(balance.safety_stock, opt_decimal_of(row, kBalance, "safety_stock"));
  // Read from the same row as the quantities, so that a write guarded by this version fails when
  // those quantities have since moved.
  KR_ASSIGN(balance.version, storage::i32_column(row, "version"));
  KR_ASSIGN(balance.last_counted_at, storage::opt_instant_of(row, kBalance, "last_counted_at"));
  KR_ASSIGN(balance.updated_at, storage::instant_of(row, kBalance, "updated_at"));
  return balance;
}

Result<InventoryReservation, SqliteAccessError> map_inventory_reservation(const Statement& row) {
  InventoryReservation reservation;
  // Read as text first, then parsed, so that a malformed id is reported under its record and
  // column.
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(reservation.id, storage::parse_uuid_sql(id, kReservation, "id"));
  KR_ASSIGN(reservation.item_id, i64_column(row, "item_id"));
  KR_ASSIGN(reservation.location_id, storage::i32_column(row, "location_id"));
  KR_ASSIGN(reservation.quantity, decimal_of(row, kReservation, "quantity"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  // The parser gives no reason when it finds no match, so the failure is built here from the raw
  // text.
  auto parsed = parse_reservation_status(status);
  if (!parsed) return Err(enum_column_failure(kReservationStatusTypePath, kReservation, "status", status));
  reservation.status = *parsed;
  KR_ASSIGN(reservation.reference_type, text_column(row, "reference_type"));
  KR_ASSIGN(reservation.reference_id, text_column(row, "reference_id"));
  KR_ASSIGN(reservation.expires_at, storage::opt_instant_of(row, kReservation, "expires_at"));
  KR_ASSIGN(reservation.created_at, storage::instant_of(row, kReservation, "created_at"));
  return reservation;
}

Result<std::optional<InventoryItem>, SqliteAccessError> find_item_by_sku(Connection& connection,
                                                                          std::string_view sku) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectItemBySku));
  select.bind_text(1, sku);
  KR_ASSIGN(bool found, select.step());
  if (!found) return std::optional<InventoryItem>();
  KR_ASSIGN(InventoryItem item, map_inventory_item(select));
  return std::optional<InventoryItem>(std::move(item));
}

Result<std::optional<InventoryBalance>, SqliteAccessError> find_balance(Connection& connection,
                                                                        std::int64_t item_id,
                                                                        std::int32_t location_id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectBalance));
  // Both keys are integers, so a swapped pair would still compile and look up another balance:
  // item first, then location, as in kSelectBalance.
  select.bind_int(1, item_id).bind_int(2, location_id);
  KR_ASSIGN(bool found, select.step());
  if (!found) return std::optional<InventoryBalance>();
  KR_ASSIGN(InventoryBalance balance, map_inventory_balance(select));
  return std::optional<InventoryBalance>(std::move(balance));
}

}  // namespace kestrune::inventory
