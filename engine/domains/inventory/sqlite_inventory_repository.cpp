// SQLite inventory: items, stock levels, balances, adjustments, and the
// reservation operations that wrap the in-transaction routines in a unit.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/error_fields.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/domains/inventory/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::inventory {

namespace {

using storage::decimal_to_string;
using storage::get_pooled_connection;
using storage::instant_to_string;
using storage::map_sqlite_error;
using storage::PooledConnection;

// New items start active. RETURNING hands the new id back as a result row, so this statement is
// stepped and read, not just executed.
constexpr const char* kInsertItem =
    "INSERT INTO inventory_items (sku, name, description, unit_of_measure, is_active, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?) RETURNING id";
// A new balance has nothing allocated and starts at version 1, the number that later guarded
// updates compare against and raise.
constexpr const char* kInsertBalance =
    "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
    "quantity_available, reorder_point, safety_stock, version, updated_at) "
    "VALUES (?, ?, ?, '0', ?, ?, ?, 1, ?)";
constexpr const char* kInsertMovement =
    "INSERT INTO inventory_transactions (item_id, location_id, transaction_type, quantity, "
    "reference_type, reference_id, reason, created_by, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?) RETURNING id";
// The version in the WHERE clause is an optimistic lock: the row changes only if nobody has
// updated it since it was read, and a lost race shows as zero changed rows. The allocated quantity
// is left alone, as on-hand changes do not touch it.
constexpr const char* kUpdateOnHand =
    "UPDATE inventory_balances SET quantity_on_hand = ?, quantity_available = ?, "
    "version = version + 1, updated_at = ? WHERE item_id = ? AND location_id = ? AND version = ?";
// The LEFT JOIN keeps a balance whose location row is missing, with a null name, so its stock
// still counts in the totals. get_stock reads these columns by position, so their order matters.
constexpr const char* kSelectLocationStock =
    "SELECT b.location_id, l.name, b.quantity_on_hand, b.quantity_allocated, "
    "b.quantity_available FROM inventory_balances b "
    "LEFT JOIN inventory_locations l ON l.id = b.location_id "
    "WHERE b.item_id = ? ORDER BY b.location_id";

constexpr std::string_view kBalance = "inventory_balance";

// Carries a domain error through a unit body, whose error type is SqliteAccessError, so that
// bodies can report things like a duplicate sku or short stock.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Looks at the entity as well as the kind of error, so a version conflict on anything but a
// balance is not retried.
bool is_balance_version_conflict(const CommerceError& error) {
  const auto* conflict = commerce_error::get_if<commerce_error::VersionConflict>(error);
  return conflict != nullptr && conflict->entity == kBalanceEntity;
}

// Runs a reservation write unit; a lost balance race reruns the whole unit
// with the pauses and the attempt limit of the busy-retry rule. A locked
// database is already rerun under that rule by the write unit itself, so it
// is not counted twice here.
template <typename F>
auto run_reservation_unit(const storage::DbPool& pool, F&& body)
    -> decltype(storage::run_write_unit(pool, body)) {
  // The pause doubles after each lost race up to a cap. With a base of 10 and a cap of 50, the
  // pauses before jitter would be 10, 20, 40, 50, 50.
  std::uint64_t base_ms = storage::kRetryBaseDelayMs;
  for (std::uint64_t restart = 1;; ++restart) {
    // The body is passed again on every turn, so it must be repeatable: it may not move from what
    // it captures or rely on results of an earlier run. Rerunning all of it matters, because the
    // balance and its version have to be read afresh.
    auto result = storage::run_write_unit(pool, body);
    if (result.ok()) return result;
    const CommerceError& error = result.error();
    const bool rerun = is_balance_version_conflict(error);
    // The limit counts reruns, not runs: a limit of 3 allows four runs, and the fourth conflict
    // goes back to the caller. Errors of other kinds return at once.
    if (!rerun || restart > static_cast<std::uint64_t>(storage::kWriteUnitMaxRetries)) return result;
    // Jitter is added on top of the capped base, so a pause can be longer than the cap. It keeps
    // writers that collided from waking in step and colliding again.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(base_ms + storage::next_retry_jitter_ms(restart)));
    base_ms = std::min(base_ms * 2, storage::kRetryMaxDelayMs);
  }
}

// Gives callers one error for an unknown item, naming the sku they asked for. Both kinds of
// not-found become that error, so a body whose result passes through here cannot report some other
// missing entity by NotFound; other errors pass unchanged.
CommerceError not_found_as_item(CommerceError error, const std::string& sku) {
  if (error.kind() == CommerceError::Kind::NotFound ||
      error.kind() == CommerceError::Kind::InventoryItemNotFound)
    return CommerceError::inventory_item_not_found(sku);
  return error;
}

// Shared path for single-row lookups: takes a connection, prepares, lets `bind` fill the
// parameters, steps once and maps the row. No row is an empty optional, and rows after the first
// are ignored. `map` is a plain function pointer, so a capturing lambda will not fit there.
template <typename T, typename F>
Result<std::optional<T>, CommerceError> read_one(const storage::DbPool& pool, const char* sql,
                                                 F&& bind,
                                                 Result<T, SqliteAccessError> (*map)(const Statement&)) {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool));
  auto run = [&]() -> Result<std::optional<T>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    bind(select);
    KR_ASSIGN(bool found, select.step());
    if (!found) return std::optional<T>();
    KR_ASSIGN(T value, map(select));
    return std::optional<T>(std::move(value));
  };
  auto result = run();
  if (!result.ok()) return Err(map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

// Writes one entry of the stock history and returns its id. It does not touch the balance, so
// callers must change both in the same write unit to keep history and stock in agreement.
Result<std::int64_t, SqliteAccessError> insert_movement(Connection& connection, std::int64_t item_id,
                                                        std::int32_t location_id,
                                                        TransactionType type,
                                                        const Decimal& quantity,
                                                        const std::optional<std::string>& reference_type,
                                                        const std::optional<std::string>& reference_id,
                                                        const std::optional<std::string>& reason,
                                                        const Instant& now) {
  KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertMovement));
  insert.bind_int(1, item_id)
      .bind_int(2, location_id)
      .bind_text(3, transaction_type_text(type))
      .bind_text(4, decimal_to_string(quantity))
      .bind_optional_text(5, reference_type)
      .bind_optional_text(6, reference_id)
      .bind_optional_text(7, reason)
      .bind_text(8, instant_to_string(now));
  // The insert happens on this step, which also yields the RETURNING row.
  KR_ASSIGN(bool has_row, insert.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  return insert.get_i64(0);
}

// Creates the balance row for an item at a location. The caller makes sure that none exists yet.
Status<SqliteAccessError> insert_balance(Connection& connection, std::int64_t item_id,
                                         std::int32_t location_id, const Decimal& on_hand,
                                         const std::optional<Decimal>& reorder_point,
                                         const std::optional<Decimal>& safety_stock,
                                         const Instant& now) {
  KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertBalance));
  const std::string quantity = decimal_to_string(on_hand);
  // The same text is bound as on-hand and available: with allocated fixed at zero in the SQL,
  // available equals on hand. Opening with 12 stores 12, 0 and 12.
  insert.bind_int(1, item_id).bind_int(2, location_id).bind_text(3, quantity).bind_text(4, quantity);
  // An absent reorder point or safety stock is stored as NULL, which keeps "not set" apart from a
  // threshold of zero.
  if (reorder_point) insert.bind_text(5, decimal_to_string(*reorder_point));
  else insert.bind_null(5);
  if (safety_stock) insert.bind_text(6, decimal_to_string(*safety_stock));
  else insert.bind_null(6);
  insert.bind_text(7, instant_to_string(now));
  KR_TRY(insert.execute());
  return Unit{};
}

}  // namespace

// Writes the item, its balance and, if there is opening stock, a receipt in one write unit, so an
// item is not left without a balance if a later step fails.
Result<InventoryItem, CommerceError> SqliteInventoryRepository::create_item(
    CreateInventoryItem request) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<InventoryItem, SqliteAccessError> {
    // The lookup runs on the unit's own connection, so the check and the insert belong to the same
    // transaction, and a taken sku is reported as duplicate_sku.
    KR_ASSIGN(std::optional<InventoryItem> existing, find_item_by_sku(connection, request.sku));
    if (existing) return Err(boxed(CommerceError::duplicate_sku(request.sku)));
    // One instant serves the item, the balance and the movement, so their timestamps match
    // exactly.
    const Instant now = Instant::now();
    const std::string now_text = instant_to_string(now);
    const std::int32_t location_id = request.location_id.value_or(kDefaultLocationId);
    // Declared outside the block because the insert statement ends with the block while the id is
    // needed by the balance and the movement.
    std::int64_t item_id = 0;
    {
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertItem));
      insert.bind_text(1, request.sku)
          .bind_text(2, request.name)
          .bind_optional_text(3, request.description)
          .bind_text(4, request.unit_of_measure ? std::string_view(*request.unit_of_measure)
                                                : kDefaultUnitOfMeasure)
          .bind_text(5, now_text)
          .bind_text(6, now_text);
      KR_ASSIGN(bool has_row, insert.step());
      if (!has_row) return Err(SqliteAccessError::no_row());
      KR_ASSIGN(item_id, insert.get_i64(0));
    }
    const Decimal initial = request.initial_quantity.value_or(Decimal::zero());
    // The balance is created even when no quantity was given, so the item shows up with zero stock
    // at its location.
    KR_TRY(insert_balance(connection, item_id, location_id, initial, request.reorder_point,
                          request.safety_stock, now));
    // An opening quantity of zero leaves no movement, as no stock came in.
    if (initial.is_positive()) {
      KR_TRY(insert_movement(connection, item_id, location_id, TransactionType::Receipt, initial,
                             std::nullopt, std::nullopt, std::string("Initial stock"), now));
    }
    // The result is put together from the request instead of being read back. The active flag and
    // the default unit of measure therefore have to agree with what the insert wrote.
    InventoryItem item;
    item.id = item_id;
    item.sku = request.sku;
    item.name = request.name;
    item.description = request.description;
    item.unit_of_measure = request.unit_of_measure.value_or(std::string(kDefaultUnitOfMeasure));
    item.is_active = true;
    item.created_at = now;
    item.updated_at = now;
    return item;
  });
}

// Adds up an item's balances over its locations. An unknown sku gives an empty optional, while a
// known item without balances gives a level with no locations.
Result<std::optional<StockLevel>, CommerceError> SqliteInventoryRepository::get_stock(
    const std::string& sku) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::optional<StockLevel>, SqliteAccessError> {
    KR_ASSIGN(std::optional<InventoryItem> item, find_item_by_sku(*connection, sku));
    if (!item) return std::optional<StockLevel>();
    StockLevel level;
    level.item_id = item->id;
    level.sku = item->sku;
    level.name = item->name;
    KR_ASSIGN(Statement select, connection->prepare_cached(kSelectLocationStock));
    select.bind_int(1, item->id);
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      LocationStock stock;
      // The indexes follow the column list of kSelectLocationStock, counted from zero.
      KR_ASSIGN(stock.location_id, select.get_i32(0));
      KR_ASSIGN(std::optional<std::string> name, select.get_optional_text(1));
      stock.location_name = name.value_or("");
      // Each view is parsed at once, before the statement steps again, because SQLite's column
      // text does not outlive the current row.
      KR_ASSIGN(std::string_view on_hand, select.get_text_view(2));
      KR_ASSIGN(stock.quantity_on_hand, storage::parse_decimal_sql(on_hand, kBalance, "quantity_on_hand"));
      KR_ASSIGN(std::string_view allocated, select.get_text_view(3));
      KR_ASSIGN(stock.quantity_allocated,
                storage::parse_decimal_sql(allocated, kBalance, "quantity_allocated"));
      KR_ASSIGN(std::string_view available, select.get_text_view(4));
      KR_ASSIGN(stock.quantity_available,
                storage::parse_decimal_sql(available, kBalance, "quantity_available"));
      // All three sums are worked out and checked before any total is changed. An overflow here
      // comes from stored data and not from the caller's input, so it is reported as a database
      // error.
      auto on_hand_sum = level.total_on_hand.checked_add(stock.quantity_on_hand);
      auto allocated_sum = level.total_allocated.checked_add(stock.quantity_allocated);
      auto available_sum = level.total_available.checked_add(stock.quantity_available);
      for (auto* sum : {&on_hand_sum, &allocated_sum, &available_sum}) {
        if (!sum->ok()) return Err(boxed(CommerceError::database_error(sum->error())));
      }
      level.total_on_hand = on_hand_sum.value();
      level.total_allocated = allocated_sum.value();
      level.total_available = available_sum.value();
      level.locations.push_back(std::move(stock));
    }
    return std::optional<StockLevel>(std::move(level));
  };
  auto result = run();
  if (!result.ok()) return Err(map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

// A missing balance gives an empty optional, so callers can tell "never stocked here" from a
// balance of zero.
Result<std::optional<InventoryBalance>, CommerceError> SqliteInventoryRepository::get_balance_at_location(
    std::int64_t item_id, std::int32_t location_id) const {
  return read_one<InventoryBalance>(
      pool_, kSelectBalance,
      [&](Statement& s) { s.bind_int(1, item_id).bind_int(2, location_id); },
      &map_inventory_balance);
}

Result<std::optional<InventoryReservation>, CommerceError> SqliteInventoryRepository::get_reservation(
    const Uuid& id) const {
  // The text is kept in a local because the lambda refers to it; it outlives the statement, which
  // exists only inside read_one.
  const std::string text = id.to_string();
  return read_one<InventoryReservation>(
      pool_, kSelectReservation, [&](Statement& s) { s.bind_text(1, text); },
      &map_inventory_reservation);
}

Result<std::optional<InventoryItem>, CommerceError> SqliteInventoryRepository::get_item(
    std::int64_t id) const {
  return read_one<InventoryItem>(
      pool_, kSelectItemById, [&](Statement& s) { s.bind_int(1, id); }, &map_inventory_item);
}

// Takes its own pooled connection. Code inside a write unit uses find_item_by_sku on the unit's
// connection instead, which also sees that unit's uncommitted changes.
Result<std::optional<InventoryItem>, CommerceError> SqliteInventoryRepository::get_item_by_sku(
    const std::string& sku) const {
  return read_one<InventoryItem>(
      pool_, kSelectItemBySku, [&](Statement& s) { s.bind_text(1, sku); }, &map_inventory_item);
}

// Applies a signed change to on-hand stock and records it as a movement. With 10 on hand and 4
// allocated, a quantity of -3 leaves 7 on hand and 3 available. A quantity of -7 would leave 3 on
// hand but -1 available, so it is refused.
Result<InventoryTransaction, CommerceError> SqliteInventoryRepository::adjust(
    AdjustInventory request) const {
  if (request.quantity.is_zero())
    return Err(CommerceError::validation_error("Adjustment quantity cannot be zero"));
  const std::int32_t location_id = request.location_id.value_or(kDefaultLocationId);
  auto result = storage::run_write_unit(
      pool_, [&](Connection& connection) -> Result<InventoryTransaction, SqliteAccessError> {
        const Instant now = Instant::now();
        KR_ASSIGN(std::optional<InventoryItem> item, find_item_by_sku(connection, request.sku));
        // An unknown sku leaves the body as a missing row; the not_found_as_item call after the
        // unit restates not-found errors in terms of the sku.
        if (!item) return Err(SqliteAccessError::no_row());
        KR_ASSIGN(std::optional<InventoryBalance> found, find_balance(connection, item->id, location_id));
        // The first adjustment at a location creates a zero balance and reads it back, so the rest
        // of the body works from a stored row and its version in both cases.
        if (!found) {
          KR_TRY(insert_balance(connection, item->id, location_id, Decimal::zero(), std::nullopt,
                                std::nullopt, now));
          KR_ASSIGN(found, find_balance(connection, item->id, location_id));
          if (!found) return Err(SqliteAccessError::no_row());
        }
        const InventoryBalance& balance = *found;
        auto on_hand = balance.quantity_on_hand.checked_add(request.quantity);
        if (!on_hand.ok()) return Err(boxed(CommerceError::validation_error(on_hand.error())));
        // Available is worked out again from on hand minus allocated and not by shifting the
        // stored figure, so the stored row keeps that relation after every adjustment.
        auto available = on_hand.value().checked_sub(balance.quantity_allocated);
        if (!available.ok()) return Err(boxed(CommerceError::validation_error(available.error())));
        // The error messages give the size of the change without its sign, so a change of -7 is
        // reported as 7 requested.
        const std::string requested = decimal_to_string(request.quantity.abs());
        // On hand is tested first so that taking more than physically exists is reported against
        // the on-hand figure. The second test catches stock that exists but is allocated, and
        // reports the available figure.
        if (on_hand.value().is_negative()) {
          return Err(boxed(CommerceError::insufficient_stock(
              request.sku, requested, decimal_to_string(balance.quantity_on_hand))));
        }
        if (available.value().is_negative()) {
          return Err(boxed(CommerceError::insufficient_stock(
              request.sku, requested, decimal_to_string(balance.quantity_available))));
        }
        {
          KR_ASSIGN(Statement update, connection.prepare_cached(kUpdateOnHand));
          update.bind_text(1, decimal_to_string(on_hand.value()))
              .bind_text(2, decimal_to_string(available.value()))
              .bind_text(3, instant_to_string(now))
              .bind_int(4, item->id)
              .bind_int(5, location_id)
              .bind_int(6, balance.version);
          KR_ASSIGN(std::int64_t changed, update.execute());
          // No changed row means the version has moved on since the read. This unit does not go
          // through run_reservation_unit, so the conflict reaches the caller, who has to decide
          // whether to try again.
          if (changed == 0) {
            return Err(boxed(CommerceError::version_conflict(
                std::string(kBalanceEntity), balance_key(item->id, location_id), balance.version)));
          }
        }
        InventoryTransaction movement;
        movement.item_id = item->id;
        movement.location_id = location_id;
        // The sign picks the type: +5 is recorded as a Receipt and -5 as an Adjustment. The
        // quantity keeps its sign in the movement.
        movement.transaction_type = request.quantity.is_positive() ? TransactionType::Receipt
                                                                   : TransactionType::Adjustment;
        movement.quantity = request.quantity;
        movement.reference_type = request.reference_type;
        movement.reference_id = request.reference_id;
        movement.reason = request.reason;
        movement.created_at = now;
        // Comes after the balance update, so a lost version race ends the body before any history
        // is written.
        KR_ASSIGN(movement.id, insert_movement(connection, item->id, location_id,
                                               movement.transaction_type, request.quantity,
                                               request.reference_type, request.reference_id,
                                               movement.reason, now));
        return movement;
      });
  if (!result.ok()) return Err(not_found_as_item(std::move(result).error(), request.sku));
  return std::move(result).value();
}

// Wraps the in-transaction routine in a unit that is rerun when another writer changes the balance
// first. The request is passed on without being moved from, because a rerun needs it whole.
Result<InventoryReservation, CommerceError> SqliteInventoryRepository::reserve(
    ReserveInventory request) const {
  auto result = run_reservation_unit(
      pool_, [&](Connection& connection) -> Result<InventoryReservation, SqliteAccessError> {
        KR_ASSIGN(ReservationCreated created, reserve_inventory_in_tx(connection, request));
        // Moving is fine here, since `created` belongs to this run alone.
        return std::move(created.reservation);
      });
  if (!result.ok()) return Err(not_found_as_item(std::move(result).error(), request.sku));
  return std::move(result).value();
}

// A lapsed reservation is a normal result of the unit and becomes an error only afterwards.
// Returning the error from inside the body would make the unit fail, and with it whatever the
// routine recorded about the lapse.
Status<CommerceError> SqliteInventoryRepository::confirm_reservation(const Uuid& id) const {
  KR_ASSIGN(ReservationOutcome outcome,
            run_reservation_unit(pool_, [&](Connection& connection) {
              // The clock is read inside the body, so a rerun after a pause passes the current
              // time and not that of the first try.
              return confirm_inventory_reservation_in_tx(connection, id, Instant::now());
            }));
  if (outcome.lapsed) return Err(CommerceError::reservation_expired(id.to_string()));
  return Unit{};
}

// Only the error matters here: the routine's success value is dropped, and a lost balance race is
// retried as in reserve and confirm_reservation.
Status<CommerceError> SqliteInventoryRepository::release_reservation(const Uuid& id) const {
  KR_TRY(run_reservation_unit(pool_, [&](Connection& connection) {
    return release_inventory_reservation_in_tx(connection, id, Instant::now());
  }));
  return Unit{};
}

}  // namespace kestrune::inventory
