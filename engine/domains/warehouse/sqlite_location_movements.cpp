// SQLite location stock changes and the movement ledger: adjustments, moves
// between locations, the stock query, and movement listing and counting.
// Adjustments and moves are one write unit each.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/domains/warehouse/stock_writes.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::decimal_to_string;
using storage::instant_to_string;
using storage::SqliteAccessError;
using storage::Statement;

// Boxes a domain validation error into the storage error type, since the bodies run on a
// connection can return no other error type.
SqliteAccessError invalid(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation_error(std::move(message)));
}

// The FROM, JOIN and WHERE part of the movement list and count, with its
// bound values in order.
storage::StatementBuilder movement_query(const char* select, const MovementFilter& f) {
  // The caller supplies the SELECT list and the FROM table under the alias m, which the clauses
  // below rely on. Paging and order are left to the caller, so the list and the count select the
  // same movements.
  storage::StatementBuilder q(select);
  if (f.warehouse_id) {
    // LEFT JOIN because a movement may name one side alone: an adjustment sets just its
    // destination, and an inner join on l_from would drop it. The joins are added for the
    // warehouse filter alone, as no other clause reads them.
    q.append(" LEFT JOIN locations l_from ON m.from_location_id = l_from.id"
             " LEFT JOIN locations l_to ON m.to_location_id = l_to.id");
  }
  // A condition that is true for each row, so the statement stays valid with no filter set and the
  // clauses below can be added in any combination.
  q.append(" WHERE 1=1");
  if (f.warehouse_id) {
    // Matches when either end lies in the warehouse, so a transfer between two warehouses shows up
    // for both. The parentheses keep the OR from splitting the clauses around it, and the id is
    // given twice because there are two placeholders.
    q.where("(l_from.warehouse_id = ? OR l_to.warehouse_id = ?)",
            {std::int64_t{*f.warehouse_id}, std::int64_t{*f.warehouse_id}});
  }
  if (f.location_id) {
    q.where("(m.from_location_id = ? OR m.to_location_id = ?)",
            {std::int64_t{*f.location_id}, std::int64_t{*f.location_id}});
  }
  if (f.sku) q.equal("m.sku", *f.sku);
  if (f.lot_id) q.equal("m.lot_id", f.lot_id->to_string());
  if (f.movement_type) q.equal("m.movement_type", std::string(movement_type_text(*f.movement_type)));
  // The bounds are turned into text by the same function that makes the timestamps handed to
  // insert_movement, so both sides of the comparison have one format.
  if (f.from_date) q.at_least("m.created_at", instant_to_string(*f.from_date));
  if (f.to_date) q.at_most("m.created_at", instant_to_string(*f.to_date));
  return q;
}

// Runs body on a pooled connection that stays checked out until body has returned. The body speaks
// in SqliteAccessError, and this is the one place where that becomes the CommerceError the
// repository methods return.
template <typename T, typename F>
Result<T, CommerceError> with_connection(const storage::DbPool& pool, F&& body) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto result = body(*connection);
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

}  // namespace

// request.quantity is a signed change, not a new total. The stock row is updated if it exists and
// inserted if not, and the change is then written to the ledger in the same unit, so stock and
// ledger agree.
Result<LocationStock, CommerceError> SqliteWarehouseRepository::adjust_location_stock(
    AdjustLocationStock request) const {
  // One instant serves the stock row, the movement and the returned stock, so the three carry the
  // same time.
  const Instant now = Instant::now();
  const std::string now_text = instant_to_string(now);
  // The read, the update and the insert must all use this same key, or they would address
  // different stock rows for one lot.
  const std::string key = lot_key(request.lot_id);
  const Uuid movement_id = Uuid::new_v4();
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<LocationStock, SqliteAccessError> {
    LocationStock stock;
    stock.location_id = request.location_id;
    stock.sku = request.sku;
    stock.lot_id = request.lot_id;
    stock.updated_at = now;
    KR_ASSIGN(std::optional<StockQuantities> found,
              read_stock_quantities(connection, request.location_id, request.sku, key));
    if (found) {
      // With 10 on hand, a change of -3 gives 7 and a change of -11 gives -1, which is refused
      // before anything is written. Exactly zero is allowed and the row stays. The test looks at
      // the quantity on hand, not at what is available.
      KR_ASSIGN(stock.quantity_on_hand, checked_quantity(found->on_hand.checked_add(request.quantity)));
      if (stock.quantity_on_hand.is_negative())
        return Err(invalid("Adjustment would result in negative inventory"));
      // An adjustment leaves the reservation alone; it is carried over here for the returned stock
      // and for the available quantity below.
      stock.quantity_reserved = found->reserved;
      KR_TRY(write_on_hand(connection, request.location_id, request.sku, key, stock.quantity_on_hand,
                           now_text));
    } else {
      // With no row there is nothing to take from, so a negative change is refused. A change of
      // zero passes and creates a row at zero.
      if (request.quantity.is_negative()) return Err(invalid("Cannot create negative inventory"));
      stock.quantity_on_hand = request.quantity;
      KR_TRY(insert_stock_row(connection, request.location_id, request.sku, key, request.quantity,
                              now_text));
    }
    // Derived for the caller and not passed to any write: 7 on hand with 4 reserved gives 3.
    KR_ASSIGN(stock.quantity_available,
              checked_quantity(stock.quantity_on_hand.checked_sub(stock.quantity_reserved)));
    LocationMovement movement;
    movement.id = movement_id;
    movement.movement_type = MovementType::Adjustment;
    // An adjustment names its location as the destination even when it takes stock away; the sign
    // of the quantity tells the direction. The location and warehouse filters find it through this
    // side.
    movement.to_location_id = request.location_id;
    movement.sku = request.sku;
    movement.lot_id = request.lot_id;
    movement.quantity = request.quantity;
    movement.reference_type = request.reference_type;
    movement.reference_id = request.reference_id;
    movement.reason = request.reason;
    movement.performed_by = request.performed_by;
    KR_TRY(insert_movement(connection, movement, now_text));
    return stock;
  });
}

// Takes stock from one location, adds it to another and records one movement that names both. All
// reads and writes share one write unit, so the quantity cannot leave the source without reaching
// the destination.
Result<LocationMovement, CommerceError> SqliteWarehouseRepository::move_stock(
    MoveLocationStock request) const {
  // Checked before a connection is taken. A negative quantity would pass the availability test
  // below and move stock the wrong way, and zero would leave a movement that moved nothing.
  if (!request.quantity.is_positive())
    return Err(CommerceError::validation_error("Move quantity must be positive"));
  // Built outside the unit because it is also the return value; its timestamp is the one written
  // to both stock rows and the ledger.
  LocationMovement movement;
  movement.id = Uuid::new_v4();
  movement.movement_type = MovementType::Transfer;
  movement.from_location_id = request.from_location_id;
  movement.to_location_id = request.to_location_id;
  movement.sku = request.sku;
  movement.lot_id = request.lot_id;
  movement.quantity = request.quantity;
  movement.reason = request.reason;
  movement.performed_by = request.performed_by;
  movement.created_at = Instant::now();
  const std::string now = instant_to_string(movement.created_at);
  const std::string key = lot_key(request.lot_id);
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(std::optional<StockQuantities> source,
              read_stock_quantities(connection, request.from_location_id, request.sku, key));
    // A missing source row is an error, while a missing destination row is simply created further
    // down.
    if (!source) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(Decimal available, checked_quantity(source->on_hand.checked_sub(source->reserved)));
    // Reserved stock may not be moved. With 10 on hand and 4 reserved, 6 are available: a move of
    // 6 passes and a move of 7 is refused.
    if (request.quantity > available) {
      return Err(invalid("Insufficient available quantity. Requested: " +
                         decimal_to_string(request.quantity) +
                         ", Available: " + decimal_to_string(available)));
    }
    // Cannot fall below the reserved quantity after the test above: 10 less the largest allowed
    // move of 6 leaves the 4 reserved. At zero the row is updated like any other, not deleted.
    KR_ASSIGN(Decimal left, checked_quantity(source->on_hand.checked_sub(request.quantity)));
    KR_TRY(write_on_hand(connection, request.from_location_id, request.sku, key, left, now));
    // Read after the source was written, and the order matters when both locations are the same.
    // Moving 4 of 10 writes 6, reads 6 here and writes 10 again; a read made earlier would end at
    // 14.
    KR_ASSIGN(std::optional<Decimal> destination,
              read_location_on_hand(connection, request.to_location_id, request.sku, key));
    if (destination) {
      KR_ASSIGN(Decimal arrived, checked_quantity(destination->checked_add(request.quantity)));
      KR_TRY(write_on_hand(connection, request.to_location_id, request.sku, key, arrived, now));
    } else {
      KR_TRY(insert_stock_row(connection, request.to_location_id, request.sku, key, request.quantity, now));
    }
    KR_TRY(insert_movement(connection, movement, now));
    return Unit{};
  }));
  return movement;
}

// Lists stock rows, with each filter applied if given. Paging happens in SQL or in the loop below,
// depending on whether rows without stock are to be left out.
Result<std::vector<LocationStock>, CommerceError> SqliteWarehouseRepository::query_location_stock(
    LocationStockQuery query) const {
  return with_connection<std::vector<LocationStock>>(
      pool_, [&](Connection& connection) -> Result<std::vector<LocationStock>, SqliteAccessError> {
        storage::StatementBuilder q("SELECT li.* FROM location_inventory li");
        if (query.warehouse_id) q.append(" JOIN locations l ON li.location_id = l.id");
        q.append(" WHERE 1=1");
        if (query.location_id) q.equal("li.location_id", std::int64_t{*query.location_id});
        if (query.warehouse_id) q.equal("l.warehouse_id", std::int64_t{*query.warehouse_id});
        if (query.sku) q.equal("li.sku", *query.sku);
        if (query.lot_id) q.equal("li.lot_id", query.lot_id->to_string());
        const bool in_stock_only = query.in_stock_only.value_or(false);
        // The stock test is made on parsed quantities after the rows are read, so a LIMIT in SQL
        // would count rows that are later dropped and return short pages. With in_stock_only the
        // loop does the paging instead.
        if (!in_stock_only) q.page(query.limit, query.offset);
        KR_ASSIGN(Statement select, connection.prepare_cached(q.sql()));
        storage::bind_params(select, q.params());
        std::vector<LocationStock> rows;
        std::uint64_t skipped = 0;
        for (;;) {
          KR_ASSIGN(bool has_row, select.step());
          if (!has_row) break;
          KR_ASSIGN(LocationStock stock, map_location_stock_row(select));
          if (in_stock_only) {
            if (!stock.quantity_on_hand.is_positive()) continue;
            // Just rows with stock count towards the offset. For on-hand quantities 0, 5, 0, 8, 2
            // with offset 1 and limit 1, the 5 is skipped, the 8 is returned and the loop stops at
            // the 2.
            if (query.offset && skipped < *query.offset) {
              ++skipped;
              continue;
            }
            if (query.limit && rows.size() >= *query.limit) break;
          }
          rows.push_back(std::move(stock));
        }
        return rows;
      });
}

Result<std::vector<LocationMovement>, CommerceError> SqliteWarehouseRepository::list_movements(
    MovementFilter filter) const {
  return with_connection<std::vector<LocationMovement>>(
      pool_, [&](Connection& connection) -> Result<std::vector<LocationMovement>, SqliteAccessError> {
        storage::StatementBuilder q = movement_query("SELECT m.* FROM inventory_movements m", filter);
        // The order has to come before the paging clause in the SQL text, and it makes the first
        // page the newest movements.
        q.append(" ORDER BY m.created_at DESC").page(filter.limit, filter.offset);
        KR_ASSIGN(Statement select, connection.prepare_cached(q.sql()));
        storage::bind_params(select, q.params());
        std::vector<LocationMovement> rows;
        for (;;) {
          KR_ASSIGN(bool has_row, select.step());
          if (!has_row) break;
          KR_ASSIGN(LocationMovement movement, map_movement_row(select));
          rows.push_back(std::move(movement));
        }
        return rows;
      });
}

// Counts all movements that match the filter; its limit and offset are not used, so the result is
// the total behind the pages of list_movements.
Result<std::int64_t, CommerceError> SqliteWarehouseRepository::count_movements(
    MovementFilter filter) const {
  return with_connection<std::int64_t>(
      pool_, [&](Connection& connection) -> Result<std::int64_t, SqliteAccessError> {
        storage::StatementBuilder q = movement_query("SELECT COUNT(*) FROM inventory_movements m", filter);
        KR_ASSIGN(Statement select, connection.prepare_cached(q.sql()));
        storage::bind_params(select, q.params());
        KR_ASSIGN(bool has_row, select.step());
        // COUNT(*) yields one row even when nothing matches, with the value 0, so a missing row is
        // treated as an error and not as a count of zero.
        if (!has_row) return Err(SqliteAccessError::no_row());
        return select.get_i64(0);
      });
}

}  // namespace kestrune::warehouse
