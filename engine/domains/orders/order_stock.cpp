// The stock an order holds: its reservations and backorders, and what the
// order gives back when it is cancelled or deleted.
#include "engine/domains/inventory/reservations.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::orders {

namespace {

// Selects by reference alone, so a reservation is listed whatever its state; oldest first, which
// is the order release_order_stock frees them in.
constexpr std::string_view kReservationIds =
    "SELECT id FROM inventory_reservations WHERE reference_type = ? AND reference_id = ? "
    "ORDER BY created_at";
constexpr std::string_view kCancelBackorders =
    "UPDATE backorders SET status = 'cancelled', updated_at = ? WHERE order_id = ?";
// Finds allocations through their backorder's order, not its status, so it still matches after
// kCancelBackorders has run. Allocations that are not 'reserved' are left alone.
constexpr std::string_view kReleaseAllocations =
    "UPDATE backorder_allocations SET status = 'released' WHERE status = 'reserved' AND "
    "backorder_id IN (SELECT id FROM backorders WHERE order_id = ?)";

}  // namespace

Result<std::vector<Uuid>, SqliteAccessError> list_order_reservation_ids(Connection& connection,
                                                                        std::string_view order_id) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kReservationIds));
  select.bind_text(1, kOrderReferenceType).bind_text(2, order_id);
  std::vector<Uuid> ids;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    // The view points into the current row, which SQLite keeps only until the next step, so it is
    // parsed to a Uuid at once.
    KR_ASSIGN(std::string_view text, select.get_text_view(0));
    auto id = Uuid::parse(text);
    if (!id.ok()) {
      // One unreadable id fails the whole list, so release_order_stock stops before it has
      // released anything.
      return boxed(CommerceError::database("Invalid UUID for inventory_reservation.id: '" + std::string(text) +
                                           "' - " + id.error()));
    }
    ids.push_back(id.value());
  }
  return ids;
}

Status<SqliteAccessError> cancel_order_backorders(Connection& connection, const Uuid& order_id) {
  const std::string id = order_id.to_string();
  {
    KR_ASSIGN(storage::Statement update, connection.prepare_cached(kCancelBackorders));
    update.bind_text(1, Instant::now().to_rfc3339()).bind_text(2, id);
    KR_TRY(update.execute());
  }
  // No transaction is opened here; the two updates take effect together only inside one the caller
  // holds.
  KR_ASSIGN(storage::Statement release, connection.prepare_cached(kReleaseAllocations));
  release.bind_text(1, id);
  KR_TRY(release.execute());
  return Unit{};
}

Status<SqliteAccessError> release_order_stock(Connection& connection, const Uuid& order_id,
                                              const Instant& now, std::vector<Uuid>* event_ids) {
  // The ids are read in full first, so no select is stepping through the table while its rows are
  // changed.
  KR_ASSIGN(std::vector<Uuid> reservations, list_order_reservation_ids(connection, order_id.to_string()));
  for (const Uuid& reservation : reservations) {
    KR_ASSIGN(inventory::ReservationOutcome outcome,
              inventory::release_inventory_reservation_in_tx(connection, reservation, now));
    // event_ids may be null when the ids are not wanted. New ones are appended, and after a
    // failure it may hold ids from the releases made before it.
    if (event_ids && outcome.outbox_event_id) event_ids->push_back(*outcome.outbox_event_id);
  }
  // Reached also when the order has no reservations, since it may hold backorders alone.
  return cancel_order_backorders(connection, order_id);
}

}  // namespace kestrune::orders
