// Reservations inside a caller's write transaction: reserve, expire, confirm,
// release and split, each with its balance move and outbox row.
#include "engine/domains/inventory/reservations.hpp"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/domains/inventory/rows.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::inventory {

namespace {

using storage::decimal_to_string;
using storage::instant_to_string;

// Moves stock between available and allocated as reservations are created, expired, confirmed,
// released or split. The functions run on the caller's connection and write several rows each, so
// the caller's transaction is what keeps reservation, balance and outbox row together. An open
// reservation's quantity is counted in its balance's allocated quantity: reserving adds it,
// expiring and releasing take it back, and confirming or splitting leaves the balance alone.
// Balance writes go through move_balance, which checks the version read before. Status changes
// start from read_for_change and test for a lapse before acting.
constexpr std::string_view kReservation = "inventory_reservation";

// Instants whose RFC 3339 text has a four-digit year; an expiry beyond them
// could neither be written nor compared as stored text.
constexpr std::int32_t kMinExpiryYear = 1;
constexpr std::int32_t kMaxExpiryYear = 9999;
// Larger lifetimes leave that range whatever the clock says; refusing them
// first keeps the instant arithmetic away from its limits.
constexpr std::int64_t kMaxExpirySpanSeconds = std::int64_t{10000} * 366 * 86400;

// The terms after the item and location repeat the WHERE of the partial
// index idx_inventory_reservations_lapse word for word: SQLite takes a
// partial index only for a query that holds its terms, and without it the
// sweep would walk every live reservation of the item inside the write lock.
constexpr const char* kSelectLapsed =
    "SELECT id, quantity FROM inventory_reservations WHERE item_id = ? AND location_id = ? "
    "AND status IN ('pending', 'confirmed', 'allocated') AND expires_at IS NOT NULL "
    "AND expires_at < ? ORDER BY expires_at";
// Shared by reserve and split, which both bind the nine values in this column order.
constexpr const char* kInsertReservation =
    "INSERT INTO inventory_reservations (id, item_id, location_id, quantity, status, "
    "reference_type, reference_id, expires_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Matches only while the row still has the version that was read, so a balance changed in between
// is not overwritten. On-hand is not written: a reservation sets stock aside without removing it.
constexpr const char* kUpdateBalance =
    "UPDATE inventory_balances SET quantity_allocated = ?, quantity_available = ?, "
    "version = version + 1, updated_at = ? WHERE item_id = ? AND location_id = ? AND version = ?";
// The column order is fixed by the indexes 0 to 6 in read_for_change.
constexpr const char* kSelectForChange =
    "SELECT item_id, location_id, quantity, status, expires_at, reference_type, reference_id "
    "FROM inventory_reservations WHERE id = ?";
constexpr const char* kSetStatus = "UPDATE inventory_reservations SET status = ? WHERE id = ?";
constexpr const char* kSetQuantity = "UPDATE inventory_reservations SET quantity = ? WHERE id = ?";

// Carries a domain error inside the storage error type, so that rule failures and SQLite failures
// leave these functions through the same Result.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Names the version the caller expected, not the one now stored.
SqliteAccessError version_conflict(std::int64_t item_id, std::int32_t location_id,
                                   std::int32_t version) {
  return boxed(CommerceError::version_conflict(std::string(kBalanceEntity),
                                               balance_key(item_id, location_id), version));
}

// Decimal arithmetic reports failure as a plain string; this turns it into a ValidationError, so a
// sum that cannot be represented ends the operation instead of reaching the balance.
Result<Decimal, SqliteAccessError> checked(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(boxed(CommerceError::validation_error(std::move(value).error())));
  return std::move(value).value();
}

// Writes new allocated and available quantities under the version read;
// gives the balance's new version.
Result<std::int32_t, SqliteAccessError> move_balance(Connection& connection,
                                                     const InventoryBalance& balance,
                                                     const Decimal& allocated,
                                                     const Decimal& available,
                                                     const Instant& now) {
  KR_ASSIGN(Statement update, connection.prepare_cached(kUpdateBalance));
  update.bind_text(1, decimal_to_string(allocated))
      .bind_text(2, decimal_to_string(available))
      .bind_text(3, instant_to_string(now))
      .bind_int(4, balance.item_id)
      .bind_int(5, balance.location_id)
      .bind_int(6, balance.version);
  // No changed row means that the balance has moved on from the version read, or that its row is
  // gone. Both are reported as a version conflict, which InventoryRepository::reserve answers by
  // rerunning the unit.
  KR_ASSIGN(std::int64_t changed, update.execute());
  if (changed == 0) return Err(version_conflict(balance.item_id, balance.location_id, balance.version));
  // The same step as "version + 1" in the SQL, so the new version is known without reading the row
  // again: version 4 gives 5.
  return balance.version + 1;
}

Result<InventoryBalance, SqliteAccessError> require_balance(Connection& connection,
                                                            std::int64_t item_id,
                                                            std::int32_t location_id) {
  KR_ASSIGN(std::optional<InventoryBalance> balance, find_balance(connection, item_id, location_id));
  // A balance that does not exist is an error here, not an empty stock; reserving never creates
  // the row.
  if (!balance) return Err(SqliteAccessError::no_row());
  return std::move(*balance);
}

// The old status is not part of the WHERE, so the caller must have decided beforehand that the
// change is allowed.
Status<SqliteAccessError> set_status(Connection& connection, const std::string& id,
                                     ReservationStatus status) {
  KR_ASSIGN(Statement update, connection.prepare_cached(kSetStatus));
  update.bind_text(1, reservation_status_text(status)).bind_text(2, id);
  KR_TRY(update.execute());
  return Unit{};
}

// The columns of a reservation that the status changes need.
struct StoredReservation {
  Uuid id;
  // The id as bound in SQL and written to payloads and errors, formatted once when the row is
  // read.
  std::string id_text;
  std::int64_t item_id = 0;
  std::int32_t location_id = kDefaultLocationId;
  Decimal quantity;
  ReservationStatus status = ReservationStatus::Pending;
  std::optional<Instant> expires_at;
  std::string reference_type;
  std::string reference_id;

  // Strictly before, as in the "expires_at < ?" of kSelectLapsed: a reservation expiring exactly
  // at `now` is still live. Without an expiry it never lapses.
  bool lapsed_at(const Instant& now) const { return expires_at && *expires_at < now; }
};

// Loads the row that confirm, release and split decide on. An unknown id ends the call with
// reservation_not_found, so those functions can rely on a fully parsed record.
Result<StoredReservation, SqliteAccessError> read_for_change(Connection& connection,
                                                             const Uuid& id) {
  StoredReservation r;
  r.id = id;
  r.id_text = id.to_string();
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectForChange));
  select.bind_text(1, r.id_text);
  KR_ASSIGN(bool found, select.step());
  if (!found) return Err(boxed(CommerceError::reservation_not_found(r.id_text)));
  KR_ASSIGN(r.item_id, select.get_i64(0));
  KR_ASSIGN(r.location_id, select.get_i32(1));
  KR_ASSIGN(std::string_view quantity, select.get_text_view(2));
  KR_ASSIGN(r.quantity, storage::parse_decimal_sql(quantity, kReservation, "quantity"));
  KR_ASSIGN(std::string_view status, select.get_text_view(3));
  auto parsed = parse_reservation_status(status);
  // An unknown status text fails the call rather than falling back to the Pending default, which
  // would let the row be treated as open.
  if (!parsed) {
    return Err(boxed(CommerceError::database_error("Invalid inventory_reservation.status '" +
                                                   std::string(status) +
                                                   "\': " + std::string(kMatchingVariantNotFound))));
  }
  r.status = *parsed;
  KR_ASSIGN(std::optional<std::string> expires, select.get_optional_text(4));
  // Both NULL and an empty text mean that the reservation has no expiry.
  if (expires && !expires->empty()) {
    KR_ASSIGN(Instant at, storage::parse_stored_instant(*expires, kReservation, "expires_at"));
    r.expires_at = at;
  }
  KR_ASSIGN(r.reference_type, select.get_text(5));
  KR_ASSIGN(r.reference_id, select.get_text(6));
  return r;
}

// Builds the five fields that the created, confirmed and released events share; callers add their
// own after them. The quantity goes in as text, so "2.50" keeps its scale.
json::Value reservation_payload(const std::string& reservation_id, std::int64_t item_id,
                                std::int32_t location_id, const Decimal& quantity,
                                ReservationStatus status) {
  json::Value payload = json::Value::object();
  payload.add("item_id", json::Value::from_i64(item_id));
  payload.add("location_id", json::Value::from_i64(location_id));
  payload.add("quantity", decimal_to_string(quantity));
  payload.add("reservation_id", reservation_id);
  payload.add("status", std::string(reservation_status_text(status)));
  return payload;
}

// Written through the same connection as the stock change, so the event row is committed or rolled
// back with it.
Result<Uuid, SqliteAccessError> write_reservation_row(Connection& connection,
                                                      std::string_view event_type,
                                                      const std::string& reservation_id,
                                                      const json::Value& payload) {
  return events::write_kernel_outbox_event(connection, event_type, kReservationAggregateType,
                                           reservation_id, payload, std::nullopt);
}

// Expires `r` when it is open and lapsed at `now`; true when it did.
Result<bool, SqliteAccessError> expire_if_lapsed(Connection& connection, const StoredReservation& r,
                                                 const Instant& now) {
  // The status test keeps the balance right: a closed reservation has already given its quantity
  // back or no longer holds it, and expiring it would add that quantity to available a second
  // time.
  if (!is_open_reservation_status(r.status) || !r.lapsed_at(now)) return false;
  KR_TRY(expire_inventory_reservation(connection, r.id, r.item_id, r.location_id, r.quantity, now));
  return true;
}

// Status handling and lapse test shared by confirm and split: a value when
// the call ends here, none when the reservation is open and may be confirmed.
Result<std::optional<ReservationOutcome>, SqliteAccessError> confirm_precheck(
    Connection& connection, const StoredReservation& r, const Instant& now) {
  switch (r.status) {
    // Nothing is left to do, so the outcome carries no outbox id and a repeated confirm writes no
    // second event. These statuses return before the lapse test.
    case ReservationStatus::Confirmed:
    case ReservationStatus::Cancelled:
    case ReservationStatus::Released:
      return std::optional<ReservationOutcome>(ReservationOutcome{});
    // Reported with the same flag as a reservation that expires during this call, so the caller
    // need not tell the two apart.
    case ReservationStatus::Expired:
      return std::optional<ReservationOutcome>(ReservationOutcome{true, std::nullopt});
    // Allocated goes on exactly as Pending does, and confirm_whole then sets it to Confirmed.
    case ReservationStatus::Pending:
    case ReservationStatus::Allocated:
      break;
  }
  KR_ASSIGN(bool expired, expire_if_lapsed(connection, r, now));
  if (expired) return std::optional<ReservationOutcome>(ReservationOutcome{true, std::nullopt});
  return std::optional<ReservationOutcome>();
}

// The balance needs no move, because the quantity has counted as allocated since the reservation
// was made. The stored expiry is left as it was.
Result<ReservationOutcome, SqliteAccessError> confirm_whole(Connection& connection,
                                                            const StoredReservation& r) {
  KR_TRY(set_status(connection, r.id_text, ReservationStatus::Confirmed));
  KR_ASSIGN(Uuid outbox_id,
            write_reservation_row(connection, kReservationConfirmedEvent, r.id_text,
                                  reservation_payload(r.id_text, r.item_id, r.location_id,
                                                      r.quantity, ReservationStatus::Confirmed)));
  return ReservationOutcome{false, outbox_id};
}

}  // namespace

Result<Instant, CommerceError> reservation_expiry(const Instant& now, std::int64_t seconds) {
  // The limit is 316,224,000,000 seconds in either direction. Both sides are compared directly,
  // which avoids negating `seconds`; the smallest 64-bit value has no positive counterpart.
  const bool in_span = seconds <= kMaxExpirySpanSeconds && seconds >= -kMaxExpirySpanSeconds;
  // Outside the span `now` only fills the variable, since the next test refuses the call anyway.
  // The year test is still needed inside the span: 300,000,000,000 seconds is about 9,500 years,
  // which from the year 2000 ends well past 9999. A value of -60 passes and gives an expiry one
  // minute ago.
  const Instant at = in_span ? now.plus_seconds(seconds) : now;
  if (!in_span || at.date().year() < kMinExpiryYear || at.date().year() > kMaxExpiryYear)
    return Err(CommerceError::validation_error("expires_in_seconds " + std::to_string(seconds) + " is out of range"));
  return at;
}

// Returns the whole list before anything is changed, because the expiry that follows updates the
// very rows this query selects on. One unreadable id or quantity fails the call, so no partial
// list is handed out.
Result<std::vector<LapsedReservation>, SqliteAccessError> find_lapsed_reservations(
    Connection& connection, std::int64_t item_id, std::int32_t location_id, const Instant& now) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectLapsed));
  // The comparison in SQL is between texts, so `now` is written by the same function that writes
  // expires_at in reserve_inventory_in_tx.
  select.bind_int(1, item_id).bind_int(2, location_id).bind_text(3, instant_to_string(now));
  std::vector<LapsedReservation> rows;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(std::string_view id_text, select.get_text_view(0));
    auto id = Uuid::parse(id_text);
    if (!id.ok()) {
      return Err(boxed(CommerceError::database_error("Invalid UUID for inventory_reservation.id: '" +
                                                     std::string(id_text) + "' - " + id.error())));
    }
    KR_ASSIGN(std::string_view quantity, select.get_text_view(1));
    KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(quantity, kReservation, "quantity"));
    rows.push_back(LapsedReservation{id.value(), amount});
  }
  return rows;
}

// Each expiry reads the balance afresh, since the one before it raised the version. With 10
// allocated at version 4, lapsed reservations of 2 and 3 lead to 8 at version 5 and then 5 at
// version 6. The first failure stops the loop.
Status<SqliteAccessError> expire_lapsed_reservations(Connection& connection, std::int64_t item_id,
                                                     std::int32_t location_id, const Instant& now) {
  KR_ASSIGN(std::vector<LapsedReservation> lapsed, find_lapsed_reservations(connection, item_id, location_id, now));
  for (const LapsedReservation& row : lapsed)
    KR_TRY(expire_inventory_reservation(connection, row.id, item_id, location_id, row.quantity, now));
  return Unit{};
}

// Sweeps lapsed reservations, tests the available quantity, inserts a Pending row, moves the
// balance and writes the created event, in that order. A failure can come after some of these
// writes, so the caller must not commit when an error is returned.
Result<ReservationCreated, SqliteAccessError> reserve_inventory_in_tx(
    Connection& connection, const ReserveInventory& request) {
  if (!request.quantity.is_positive())
    return Err(boxed(CommerceError::validation_error("Quantity must be greater than zero")));
  // Read once, so that the sweep, the creation time, the expiry and the balance's update time all
  // refer to the same moment.
  const Instant now = Instant::now();
  const std::int32_t location_id = request.location_id.value_or(kDefaultLocationId);

  KR_ASSIGN(std::optional<InventoryItem> item, find_item_by_sku(connection, request.sku));
  if (!item) return Err(boxed(CommerceError::inventory_item_not_found(request.sku)));

  // Must come before the balance is read. The sweep gives lapsed quantities back to available,
  // which may be what makes this request fit, and it raises the version, so a balance read earlier
  // would fail in move_balance.
  KR_TRY(expire_lapsed_reservations(connection, item->id, location_id, now));

  KR_ASSIGN(InventoryBalance balance, require_balance(connection, item->id, location_id));
  // Equal quantities pass, so a request may take all that is available.
  if (balance.quantity_available < request.quantity) {
    return Err(boxed(CommerceError::insufficient_stock(request.sku,
                                                       decimal_to_string(request.quantity),
                                                       decimal_to_string(balance.quantity_available))));
  }

  InventoryReservation reservation;
  reservation.id = Uuid::new_v4();
  reservation.item_id = item->id;
  reservation.location_id = location_id;
  reservation.quantity = request.quantity;
  reservation.status = ReservationStatus::Pending;
  reservation.reference_type = request.reference_type;
  reservation.reference_id = request.reference_id;
  reservation.created_at = now;
  // The expiry is worked out before the insert, so an out-of-range lifetime is refused before a
  // reservation row is written.
  if (request.expires_in_seconds) {
    auto at = reservation_expiry(now, *request.expires_in_seconds);
    if (!at.ok()) return Err(boxed(std::move(at).error()));
    reservation.expires_at = at.value();
  }
  const std::string id_text = reservation.id.to_string();
  {
    KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertReservation));
    insert.bind_text(1, id_text)
        .bind_int(2, reservation.item_id)
        .bind_int(3, location_id)
        .bind_text(4, decimal_to_string(request.quantity))
        .bind_text(5, reservation_status_text(ReservationStatus::Pending))
        .bind_text(6, request.reference_type)
        .bind_text(7, request.reference_id);
    // NULL stands for a reservation that never lapses; "expires_at IS NOT NULL" in kSelectLapsed
    // passes over it.
    if (reservation.expires_at) insert.bind_text(8, instant_to_string(*reservation.expires_at));
    else insert.bind_null(8);
    insert.bind_text(9, instant_to_string(now));
    KR_TRY(insert.execute());
  }

  // With 10 on hand and 4 allocated, a request for 3 gives 7 allocated and 3 available. Available
  // is derived anew from on-hand here, whereas expire and release add the quantity back to the
  // stored value.
  KR_ASSIGN(Decimal allocated, checked(balance.quantity_allocated.checked_add(request.quantity)));
  KR_ASSIGN(Decimal available, checked(balance.quantity_on_hand.checked_sub(allocated)));
  KR_ASSIGN(std::int32_t new_version, move_balance(connection, balance, allocated, available, now));

  json::Value payload = reservation_payload(id_text, item->id, location_id, request.quantity,
                                            ReservationStatus::Pending);
  // The version after the move, not the one that was read.
  payload.add("balance_version", json::Value::from_i64(new_version));
  payload.add("reference_id", request.reference_id);
  payload.add("reference_type", request.reference_type);
  payload.add("sku", request.sku);
  KR_ASSIGN(Uuid outbox_id, write_reservation_row(connection, kReservationCreatedEvent, id_text, payload));
  return ReservationCreated{std::move(reservation), outbox_id};
}

// Gives the quantity back to available and marks the reservation Expired, without writing an
// outbox row. It does not read the reservation itself: the caller must know that it is open and
// lapsed and pass its stored quantity, as a second call would give the same stock back twice.
Status<SqliteAccessError> expire_inventory_reservation(Connection& connection,
                                                       const Uuid& reservation_id,
                                                       std::int64_t item_id,
                                                       std::int32_t location_id,
                                                       const Decimal& quantity,
                                                       const Instant& now) {
  KR_ASSIGN(InventoryBalance balance, require_balance(connection, item_id, location_id));
  KR_ASSIGN(Decimal allocated, checked(balance.quantity_allocated.checked_sub(quantity)));
  KR_ASSIGN(Decimal available, checked(balance.quantity_available.checked_add(quantity)));
  KR_TRY(move_balance(connection, balance, allocated, available, now));
  KR_TRY(set_status(connection, reservation_id.to_string(), ReservationStatus::Expired));
  return Unit{};
}

Result<ReservationOutcome, SqliteAccessError> confirm_inventory_reservation_in_tx(
    Connection& connection, const Uuid& reservation_id, const Instant& now) {
  KR_ASSIGN(StoredReservation r, read_for_change(connection, reservation_id));
  // A value here is final, including the case where the precheck has just expired the reservation.
  // Only an open, unlapsed one goes on to confirm_whole.
  KR_ASSIGN(std::optional<ReservationOutcome> settled, confirm_precheck(connection, r, now));
  if (settled) return *settled;
  return confirm_whole(connection, r);
}

Result<ReservationOutcome, SqliteAccessError> release_inventory_reservation_in_tx(
    Connection& connection, const Uuid& reservation_id, const Instant& now) {
  KR_ASSIGN(StoredReservation r, read_for_change(connection, reservation_id));
  // Releasing a closed reservation succeeds and changes nothing, so the call can be repeated. An
  // already Expired one also gets the plain outcome here, unlike in confirm, which sets the flag.
  if (!is_open_reservation_status(r.status)) return ReservationOutcome{};
  // Comes before the release so that a lapsed reservation ends as Expired, with no released event.
  // Its quantity has then been returned already, and going on would return it again.
  KR_ASSIGN(bool expired, expire_if_lapsed(connection, r, now));
  if (expired) return ReservationOutcome{true, std::nullopt};

  // Undoes the reserve: with 7 allocated and 3 available, releasing 3 gives 4 and 6.
  KR_ASSIGN(InventoryBalance balance, require_balance(connection, r.item_id, r.location_id));
  KR_ASSIGN(Decimal allocated, checked(balance.quantity_allocated.checked_sub(r.quantity)));
  KR_ASSIGN(Decimal available, checked(balance.quantity_available.checked_add(r.quantity)));
  KR_ASSIGN(std::int32_t new_version, move_balance(connection, balance, allocated, available, now));
  KR_TRY(set_status(connection, r.id_text, ReservationStatus::Released));

  json::Value payload = reservation_payload(r.id_text, r.item_id, r.location_id, r.quantity,
                                            ReservationStatus::Released);
  payload.add("balance_version", json::Value::from_i64(new_version));
  KR_ASSIGN(Uuid outbox_id, write_reservation_row(connection, kReservationReleasedEvent, r.id_text, payload));
  return ReservationOutcome{false, outbox_id};
}

// Confirms part of an open reservation by moving that part into a new Confirmed row, while the
// original keeps the rest. The balance is not touched, because the two rows together hold what the
// one held before.
Result<ReservationOutcome, SqliteAccessError> split_inventory_reservation(
    Connection& connection, const Uuid& reservation_id, const Decimal& quantity,
    const Instant& now) {
  KR_ASSIGN(StoredReservation r, read_for_change(connection, reservation_id));
  KR_ASSIGN(std::optional<ReservationOutcome> settled, confirm_precheck(connection, r, now));
  if (settled) return *settled;
  // Asking for the whole quantity or more confirms the original row, so no row with a zero or
  // negative remainder arises. The caller gets no more than was reserved.
  if (quantity >= r.quantity) return confirm_whole(connection, r);
  // Zero or less splits nothing off and is not an error; the outcome has no outbox id.
  if (!quantity.is_positive()) return ReservationOutcome{};

  // Splitting 4 from a reservation of 10 leaves 6 here and puts 4 in the new row.
  KR_ASSIGN(Decimal remaining, checked(r.quantity.checked_sub(quantity)));
  {
    // Only the quantity changes: the original keeps its status and expiry, so the remainder can
    // still lapse, and the sweep then returns just that remainder.
    KR_ASSIGN(Statement update, connection.prepare_cached(kSetQuantity));
    update.bind_text(1, decimal_to_string(remaining)).bind_text(2, r.id_text);
    KR_TRY(update.execute());
  }
  const std::string split_id = Uuid::new_v4().to_string();
  {
    // The new row takes item, location and reference from the original but has a NULL expiry, so
    // the confirmed part does not lapse with the rest. Its creation time is that of the split.
    KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertReservation));
    insert.bind_text(1, split_id)
        .bind_int(2, r.item_id)
        .bind_int(3, r.location_id)
        .bind_text(4, decimal_to_string(quantity))
        .bind_text(5, reservation_status_text(ReservationStatus::Confirmed))
        .bind_text(6, r.reference_type)
        .bind_text(7, r.reference_id)
        .bind_null(8)
        .bind_text(9, instant_to_string(now));
    KR_TRY(insert.execute());
  }
  // The event is filed under the new row's id, since that is the part confirmed;
  // source_reservation_id leads back to the original and remaining_quantity tells what it still
  // holds.
  json::Value payload = reservation_payload(split_id, r.item_id, r.location_id, quantity,
                                            ReservationStatus::Confirmed);
  payload.add("remaining_quantity", decimal_to_string(remaining));
  payload.add("source_reservation_id", r.id_text);
  KR_ASSIGN(Uuid outbox_id, write_reservation_row(connection, kReservationConfirmedEvent, split_id, payload));
  return ReservationOutcome{false, outbox_id};
}

}  // namespace kestrune::inventory
