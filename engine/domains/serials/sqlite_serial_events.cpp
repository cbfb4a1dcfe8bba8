// SQLite serial events: status changes, reservations and the lifecycle
// operations, each writing its history entry in the transaction of its
// change; the history query and the lookup of everything known of a unit.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/lots/repository.hpp"
#include "engine/domains/serials/repository.hpp"
#include "engine/domains/serials/rows.hpp"
#include "engine/domains/warranties/repository.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::serials {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Counts the open reservations of a unit: neither released nor confirmed, and either without an
// end or ending after the bound time. The parameters are the serial id, then the current time. The
// end is compared as text, so both sides must be written in the same form, here that of
// to_rfc3339. An end equal to the current time counts as expired.
constexpr std::string_view kActiveReservations =
    "SELECT COUNT(*) FROM serial_reservations\n"
    "             WHERE serial_id = ? AND released_at IS NULL AND confirmed_at IS NULL\n"
    "             AND (expires_at IS NULL OR expires_at > ?)";
// The seven placeholders follow the order of the named columns, and reserve must pass its values
// in that order. confirmed_at and released_at are not named because a new reservation is neither.
constexpr std::string_view kInsertReservation =
    "INSERT INTO serial_reservations (\n"
    "                id, serial_id, reference_type, reference_id, reserved_by,\n"
    "                reserved_at, expires_at\n"
    "            ) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectReservation = "SELECT * FROM serial_reservations WHERE id = ?";
// The largest lifetime whose milliseconds still fit a signed 64-bit count.
constexpr std::int64_t kMaxReservationSeconds = 9223372036854775;

// Carries a storage result over to the public error type: a value is moved through untouched, and
// an error goes through map_sqlite_error. It serves operations that return a record as well as
// those that return only a status.
template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// These two always yield a parameter, holding NULL when the input is empty. Assigned to a
// HistoryWrite field, that still counts as given, so the column is named in the insert and bound
// to NULL.
SqlParam optional_uuid(const std::optional<Uuid>& id) { return storage::optional_uuid_param(id); }
SqlParam optional_i32(const std::optional<std::int32_t>& v) { return storage::optional_i32_param(v); }

// One serial event: "BEGIN IMMEDIATE", the unit read (NotFound without
// one), `change(connection, unit, now)`, the unit read back, "COMMIT".
// Reading back inside the transaction means a call never reports a failure
// for a change it has committed.
template <typename F>
Result<SerialNumber, CommerceError> serial_event(const storage::DbPool& pool, const Uuid& id, F&& change) {
  // The connection is held for the whole event, since the reads, the change and the history entry
  // must share one transaction.
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool));
  return mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<SerialNumber, SqliteAccessError> {
        // One timestamp serves the whole event, so the unit's updated_at and the created_at of its
        // history entry are identical and can be matched.
        const std::string now = Instant::now().to_rfc3339();
        // This copy is taken before the change and handed to it, so the callbacks can still take
        // the old status, location and owner from it after their UPDATE has run. Because the
        // transaction is immediate, no other writer can alter the unit between this read and the
        // change.
        KR_ASSIGN(std::optional<SerialNumber> current, query_serial(c, id));
        if (!current) return boxed(CommerceError::not_found());
        // A refusal from the callback, such as a unit in the wrong state, leaves here before the
        // read back and the commit, so neither the unit nor its history changes.
        KR_TRY(change(c, *current, now));
        KR_ASSIGN(std::optional<SerialNumber> after, query_serial(c, id));
        if (!after) return boxed(CommerceError::not_found());
        return std::move(*after);
      }));
}

// The caller has asked for a particular reservation, so an id without a row is a failure here, not
// an empty result as in query_serial.
Result<SerialReservation, SqliteAccessError> read_reservation(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelectReservation));
  select.bind_text(1, id.to_string());
  return storage::single_row<SerialReservation>(select, map_reservation_row);
}

// The reservation's end instant, or the refusal of a lifetime the instant
// type cannot hold.
Result<std::optional<Instant>, CommerceError> expiry_of(const Instant& now, std::optional<std::int64_t> seconds) {
  // No lifetime means a reservation without an end, stored as NULL, which the count of active
  // reservations treats as still running.
  if (!seconds) return std::optional<Instant>();
  const auto out_of_range = [] {
    return Err(CommerceError::validation_error("Reservation expiry is out of range"));
  };
  // This check must come before the addition below: with the lifetime held to about 9.2e15 seconds
  // either way, adding the present Unix time can't overflow 64 bits. The lower bound is the
  // negated maximum, so both directions are treated alike.
  if (*seconds > kMaxReservationSeconds || *seconds < -kMaxReservationSeconds) return out_of_range();
  // The bounds are the first second of the earliest year and the last second of the latest year
  // that Date accepts. Being static, they are worked out on the first call that gets this far and
  // then kept.
  static const std::int64_t kFirst =
      Instant::from_civil(Date::from_ymd(Date::kMinYear, 1, 1).value(), 0, 0, 0)->unix_seconds();
  static const std::int64_t kLast =
      Instant::from_civil(Date::from_ymd(Date::kMaxYear, 12, 31).value(), 23, 59, 59)->unix_seconds();
  // With a present time of 1700000000 and a lifetime of 3600, the target is 1700003600, well
  // within the bounds. A lifetime of zero or less is accepted too if the target stays in range;
  // the reservation then has already ended when it is made, because only an end later than the
  // present counts as active.
  const std::int64_t target = now.unix_seconds() + *seconds;
  if (target < kFirst || target > kLast) return out_of_range();
  return std::optional<Instant>(now.plus_seconds(*seconds));
}

}  // namespace

// ---- Status changes ----

Result<SerialNumber, CommerceError> SqliteSerialRepository::change_status(ChangeSerialStatus input) const {
  // No rule restricts which status may follow which; the checks on the current state are in the
  // dedicated operations, such as release_quarantine and scrap.
  return serial_event(pool_, input.serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                                  -> Status<SqliteAccessError> {
    // COALESCE keeps the stored value wherever the input is empty and NULL is bound. This call can
    // thus replace a location or an owner but not remove one; mark_returned is the operation that
    // clears the owner.
    KR_TRY(storage::run_statement(
        c,
        "UPDATE serial_numbers SET\n"
        "                    status = ?,\n"
        "                    current_location_id = COALESCE(?, current_location_id),\n"
        "                    current_owner_id = COALESCE(?, current_owner_id),\n"
        "                    current_owner_type = COALESCE(?, current_owner_type),\n"
        "                    updated_at = ?\n"
        "                WHERE id = ?",
        {status_param(input.status), optional_i32(input.location_id), optional_uuid(input.owner_id),
         storage::optional_text_param(input.owner_type), now, s.id.to_string()}));
    // The entry's "to" columns say where the unit is and who holds it after
    // the change, kept values included, so the history alone tells the story.
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::StatusChanged;
    entry.from_status = s.status;
    entry.to_status = input.status;
    entry.reference_type = storage::optional_text_param(input.reference_type);
    entry.reference_id = optional_uuid(input.reference_id);
    entry.from_location_id = optional_i32(s.current_location_id);
    // For a unit at location 5, an input without a location records 5 to 5, and an input of 8
    // records 5 to 8. This has to choose the same value as COALESCE in the UPDATE, or the entry
    // would disagree with the unit.
    entry.to_location_id = optional_i32(input.location_id ? input.location_id : s.current_location_id);
    entry.from_owner_id = optional_uuid(s.current_owner_id);
    entry.to_owner_id = optional_uuid(input.owner_id ? input.owner_id : s.current_owner_id);
    entry.performed_by = storage::optional_text_param(input.performed_by);
    entry.notes = storage::optional_text_param(input.notes);
    return insert_history(c, entry, now);
  });
}

Result<std::vector<SerialHistoryEntry>, CommerceError> SqliteSerialRepository::get_history(
    const Uuid& serial_id, SerialHistoryFilter filter) const {
  // The serial id takes the first placeholder, so it is bound before the filters add theirs. The
  // unit itself isn't looked up: an id without entries, known or not, gives an empty list.
  storage::StatementBuilder q("SELECT * FROM serial_history WHERE serial_id = ?");
  q.bind(serial_id.to_string());
  if (filter.event_type) q.equal("event_type", std::string(serial_event_type_text(*filter.event_type)));
  if (filter.reference_type) q.equal("reference_type", *filter.reference_type);
  // The dates are compared as text with created_at, which insert_history receives as to_rfc3339
  // text, so the bounds are written in the same form.
  if (filter.from_date) q.at_least("created_at", filter.from_date->to_rfc3339());
  if (filter.to_date) q.at_most("created_at", filter.to_date->to_rfc3339());
  // Sorting is by time alone, so entries with the same created_at have no fixed order among
  // themselves. The page is bound last because its placeholders come at the end of the statement.
  q.append(" ORDER BY created_at DESC")
      .bound_page(std::int64_t{filter.limit.value_or(100)}, std::int64_t{filter.offset.value_or(0)});
  return storage::query_rows<SerialHistoryEntry>(pool_, q.sql(), q.params(), map_history_row);
}

// ---- Reservations ----

Result<SerialReservation, CommerceError> SqliteSerialRepository::reserve(ReserveSerial input) const {
  // The time is taken once, ahead of the transaction, and used for reserved_at, the expiry, the
  // unit's updated_at and the history entry. A wait for the database therefore doesn't lengthen
  // the reservation.
  const Instant now = Instant::now();
  // A lifetime that can't be represented is refused before a connection is taken or anything is
  // written.
  KR_ASSIGN(std::optional<Instant> expires_at, expiry_of(now, input.expires_in_seconds));
  // The record is completed up front, and the same object supplies the inserted values and the
  // returned result, so the row needs no read back after the commit.
  SerialReservation r;
  r.id = Uuid::new_v4();
  r.serial_id = input.serial_id;
  r.reference_type = std::move(input.reference_type);
  r.reference_id = input.reference_id;
  r.reserved_by = std::move(input.reserved_by);
  r.reserved_at = now;
  r.expires_at = expires_at;
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
    const std::string now_text = now.to_rfc3339();
    // The status is read under the write lock that the immediate transaction holds. Of two callers
    // reserving the same unit, the second sees it as "reserved" and is refused.
    KR_ASSIGN(std::optional<SerialNumber> serial, query_serial(c, r.serial_id));
    if (!serial) return boxed(CommerceError::not_found());
    if (serial->status != SerialStatus::Available) {
      return invalid("Serial is not available for reservation, current status: " +
                     std::string(serial_status_text(serial->status)));
    }
    // An available status alone doesn't prove that the unit is free: change_status can set a
    // reserved unit to "available" while its reservation stays open. Counting the open
    // reservations catches that case.
    KR_ASSIGN(std::int64_t active, storage::query_count(c, kActiveReservations, {r.serial_id.to_string(), now_text}));
    if (active > 0) return invalid("Serial already has an active reservation");
    KR_TRY(storage::run_statement(
        c, kInsertReservation,
        {r.id.to_string(), r.serial_id.to_string(), r.reference_type, r.reference_id.to_string(),
         storage::optional_text_param(r.reserved_by), now_text,
         r.expires_at ? SqlParam(r.expires_at->to_rfc3339()) : SqlParam(nullptr)}));
    // The reservation, the new status and the history entry are committed together, so a failure
    // in any of them leaves the unit available and without a new reservation.
    KR_TRY(set_serial_status(c, r.serial_id, SerialStatus::Reserved, now_text));
    HistoryWrite entry;
    entry.serial_id = r.serial_id;
    entry.event_type = SerialEventType::Reserved;
    entry.reference_type = SqlParam(r.reference_type);
    entry.reference_id = SqlParam(r.reference_id.to_string());
    // The check above has established the old status, so it can be written as a constant.
    entry.from_status = SerialStatus::Available;
    entry.to_status = SerialStatus::Reserved;
    entry.performed_by = storage::optional_text_param(r.reserved_by);
    return insert_history(c, entry, now_text);
  })));
  return r;
}

// Closes the reservation first and then decides what becomes of the unit, all in one transaction.
// For a unit still "reserved" the entry reads "reserved" to "available"; for one sold in the
// meantime it reads "sold" to "sold".
Status<CommerceError> SqliteSerialRepository::release_reservation(const Uuid& reservation_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(SerialReservation r, read_reservation(c, reservation_id));
    // Release and confirmation are both final. A second release is an error, not a no-op, so it
    // can't overwrite the first released_at or add another "released" entry.
    if (r.released_at || r.confirmed_at) return invalid("Reservation is already released or confirmed");
    KR_TRY(storage::run_statement(c, "UPDATE serial_reservations SET released_at = ? WHERE id = ?",
                                  {now, reservation_id.to_string()}));
    // Only a unit still held by the reservation goes back on sale: one sold,
    // shipped or scrapped since then keeps its status, and the entry says
    // what really happened.
    KR_ASSIGN(std::optional<SerialNumber> serial, query_serial(c, r.serial_id));
    // Failing here also undoes the released_at written just above, since the transaction isn't
    // committed.
    if (!serial) return boxed(CommerceError::not_found());
    const SerialStatus after = serial->status == SerialStatus::Reserved ? SerialStatus::Available : serial->status;
    // When the status stays as it is, the unit's row isn't touched, so its updated_at doesn't move
    // either; only the reservation and the history record the release.
    if (after != serial->status) KR_TRY(set_serial_status(c, r.serial_id, after, now));
    HistoryWrite entry;
    entry.serial_id = r.serial_id;
    entry.event_type = SerialEventType::Released;
    entry.reference_type = SqlParam(r.reference_type);
    entry.reference_id = SqlParam(r.reference_id.to_string());
    entry.from_status = serial->status;
    entry.to_status = after;
    return insert_history(c, entry, now);
  }));
}

Status<CommerceError> SqliteSerialRepository::confirm_reservation(const Uuid& reservation_id) const {
  // The read and the write form one write unit: a reservation released in
  // between is not also confirmed.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // Confirming sets only the reservation's confirmed_at. The unit keeps its status, and no
    // history entry is written.
    KR_ASSIGN(SerialReservation r, read_reservation(c, reservation_id));
    if (r.released_at) return invalid("Reservation has been released");
    // Returning before the UPDATE keeps the time of the first confirmation when the call is
    // repeated.
    if (r.confirmed_at) return Unit{};
    return storage::run_statement(c, "UPDATE serial_reservations SET confirmed_at = ? WHERE id = ?",
                                  {Instant::now().to_rfc3339(), reservation_id.to_string()});
  });
}

// ---- Lifecycle ----

Result<SerialNumber, CommerceError> SqliteSerialRepository::move(MoveSerial input) const {
  // A move leaves the status alone, so the entry carries the current one on both sides. The entry
  // is written even when the unit is already at the given location.
  return serial_event(pool_, input.serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                                  -> Status<SqliteAccessError> {
    KR_TRY(storage::run_statement(c, "UPDATE serial_numbers SET current_location_id = ?, updated_at = ? WHERE id = ?",
                                  {std::int64_t{input.location_id}, now, s.id.to_string()}));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::LocationChanged;
    entry.from_status = s.status;
    entry.to_status = s.status;
    entry.from_location_id = optional_i32(s.current_location_id);
    entry.to_location_id = SqlParam(std::int64_t{input.location_id});
    entry.performed_by = storage::optional_text_param(input.performed_by);
    entry.notes = storage::optional_text_param(input.notes);
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::transfer_ownership(TransferSerialOwnership input) const {
  return serial_event(pool_, input.serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                                  -> Status<SqliteAccessError> {
    // Unlike change_status, this replaces both owner columns outright, so the new owner never
    // keeps the type of the previous one. The status becomes "transferred" whatever it was before.
    KR_TRY(storage::run_statement(c,
                                  "UPDATE serial_numbers SET\n"
                                  "                    current_owner_id = ?,\n"
                                  "                    current_owner_type = ?,\n"
                                  "                    status = ?,\n"
                                  "                    updated_at = ?\n"
                                  "                WHERE id = ?",
                                  {input.owner_id.to_string(), input.owner_type,
                                   status_param(SerialStatus::Transferred), now, s.id.to_string()}));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::Transferred;
    entry.reference_type = storage::optional_text_param(input.reference_type);
    entry.reference_id = optional_uuid(input.reference_id);
    entry.from_status = s.status;
    entry.to_status = SerialStatus::Transferred;
    // The old owner comes from the copy read before the UPDATE; it is NULL for a unit that had
    // none.
    entry.from_owner_id = optional_uuid(s.current_owner_id);
    entry.to_owner_id = SqlParam(input.owner_id.to_string());
    entry.notes = storage::optional_text_param(input.notes);
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::mark_sold(const Uuid& serial_id, const Uuid& customer_id,
                                                                      std::optional<Uuid> order_id) const {
  // Any current status is accepted. The buyer becomes the owner with the fixed type 'customer',
  // and sold_at takes the time of this call, replacing an earlier one if the unit is sold again.
  return serial_event(pool_, serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                            -> Status<SqliteAccessError> {
    KR_TRY(storage::run_statement(c,
                                  "UPDATE serial_numbers SET\n"
                                  "                    status = ?,\n"
                                  "                    current_owner_id = ?,\n"
                                  "                    current_owner_type = 'customer',\n"
                                  "                    sold_at = ?,\n"
                                  "                    updated_at = ?\n"
                                  "                WHERE id = ?",
                                  {status_param(SerialStatus::Sold), customer_id.to_string(), now, now,
                                   s.id.to_string()}));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::Sold;
    // The type and id of the reference are filled together or not at all: a sale without an order
    // records NULL in both.
    entry.reference_type = order_id ? SqlParam(std::string("order")) : SqlParam(nullptr);
    entry.reference_id = optional_uuid(order_id);
    entry.from_status = s.status;
    entry.to_status = SerialStatus::Sold;
    entry.to_owner_id = SqlParam(customer_id.to_string());
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::mark_shipped(const Uuid& serial_id,
                                                                         const Uuid& shipment_id) const {
  // Shipping changes only the status and updated_at. Location and owner stay as they were, so the
  // entry names no columns for them; the shipment is kept as its reference.
  return serial_event(pool_, serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                            -> Status<SqliteAccessError> {
    KR_TRY(set_serial_status(c, s.id, SerialStatus::Shipped, now));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::Shipped;
    entry.reference_type = SqlParam(std::string("shipment"));
    entry.reference_id = SqlParam(shipment_id.to_string());
    entry.from_status = s.status;
    entry.to_status = SerialStatus::Shipped;
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::mark_returned(const Uuid& serial_id,
                                                                          const Uuid& return_id) const {
  return serial_event(pool_, serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                            -> Status<SqliteAccessError> {
    // The owner's id and type are cleared together, so the unit no longer belongs to anyone. It
    // becomes "returned", not "available", and therefore can't be reserved until another operation
    // changes its status.
    KR_TRY(storage::run_statement(c,
                                  "UPDATE serial_numbers SET\n"
                                  "                status = ?,\n"
                                  "                current_owner_id = NULL,\n"
                                  "                current_owner_type = NULL,\n"
                                  "                updated_at = ?\n"
                                  "            WHERE id = ?",
                                  {status_param(SerialStatus::Returned), now, s.id.to_string()}));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::Returned;
    entry.reference_type = SqlParam(std::string("return"));
    entry.reference_id = SqlParam(return_id.to_string());
    entry.from_status = s.status;
    entry.to_status = SerialStatus::Returned;
    // After this call the former owner is gone from the unit, so the entry is where that id
    // remains. to_owner_id is left out because nobody takes over.
    entry.from_owner_id = optional_uuid(s.current_owner_id);
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::activate(const Uuid& serial_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = serial_id.to_string();
  // The test on activated_at makes the first activation stick. If a unit was activated on Monday
  // and the call comes again on Friday, the UPDATE matches no row, and both activated_at and
  // updated_at keep their values.
  KR_TRY(mapped(storage::run_statement(
      *connection, "UPDATE serial_numbers SET activated_at = ?, updated_at = ? WHERE id = ? AND activated_at IS NULL",
      {now, now, id_text})));
  // An UPDATE that matches no row can mean an activated unit or an unknown id. This read tells
  // them apart and stops an unknown id before an entry is written for it.
  KR_ASSIGN(std::optional<SerialNumber> current, mapped(query_serial(*connection, serial_id)));
  if (!current) return Err(CommerceError::not_found());
  HistoryWrite entry;
  entry.serial_id = serial_id;
  entry.event_type = SerialEventType::Activated;
  // Activation is recorded beside the status, not as a status, so both sides of the entry are the
  // same.
  entry.from_status = current->status;
  entry.to_status = current->status;
  KR_TRY(mapped(insert_history(*connection, entry, now)));
  KR_ASSIGN(std::optional<SerialNumber> after, mapped(query_serial(*connection, serial_id)));
  if (!after) return Err(CommerceError::not_found());
  return std::move(*after);
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::quarantine(const Uuid& serial_id,
                                                                       const std::string& reason) const {
  // Works from any status, including "quarantined" itself, in which case another entry is added
  // with the new reason. The reason is kept only in the entry's notes; the unit's own notes don't
  // change.
  return serial_event(pool_, serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                            -> Status<SqliteAccessError> {
    KR_TRY(set_serial_status(c, s.id, SerialStatus::Quarantined, now));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::Quarantined;
    entry.from_status = s.status;
    entry.to_status = SerialStatus::Quarantined;
    entry.notes = SqlParam(reason);
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::release_quarantine(const Uuid& serial_id) const {
  return serial_event(pool_, serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                            -> Status<SqliteAccessError> {
    // Without this check the call would turn a unit in any state, a sold or scrapped one included,
    // into an "available" one.
    if (s.status != SerialStatus::Quarantined) return invalid("Serial is not quarantined");
    // The unit always goes to "available", not back to the status it had before quarantine; that
    // earlier status can be found in the from_status of its "quarantined" entry.
    KR_TRY(set_serial_status(c, s.id, SerialStatus::Available, now));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::QuarantineReleased;
    entry.from_status = SerialStatus::Quarantined;
    entry.to_status = SerialStatus::Available;
    return insert_history(c, entry, now);
  });
}

Result<SerialNumber, CommerceError> SqliteSerialRepository::scrap(const Uuid& serial_id,
                                                                  const std::string& reason) const {
  return serial_event(pool_, serial_id, [&](Connection& c, const SerialNumber& s, const std::string& now)
                                            -> Status<SqliteAccessError> {
    // Scrapped is in the list so that a repeat is refused and adds no second entry. Every other
    // status passes, "reserved" included; releasing that reservation later leaves the unit
    // scrapped.
    if (s.status == SerialStatus::Shipped || s.status == SerialStatus::Sold || s.status == SerialStatus::Scrapped) {
      return invalid("Serial cannot be scrapped in current state");
    }
    KR_TRY(set_serial_status(c, s.id, SerialStatus::Scrapped, now));
    HistoryWrite entry;
    entry.serial_id = s.id;
    entry.event_type = SerialEventType::Scrapped;
    entry.from_status = s.status;
    entry.to_status = SerialStatus::Scrapped;
    entry.notes = SqlParam(reason);
    return insert_history(c, entry, now);
  });
}

// ---- Lookup ----

Result<std::optional<SerialLookup>, CommerceError> SqliteSerialRepository::lookup(const std::string& serial) const {
  // An unknown serial is an ordinary empty answer, not an error. Past this point, a storage
  // failure in any of the reads fails the whole lookup instead of returning a partial answer.
  KR_ASSIGN(std::optional<SerialNumber> found, get_by_serial(serial));
  if (!found) return std::optional<SerialLookup>();
  SerialLookup out;
  out.serial = std::move(*found);
  SerialHistoryFilter recent;
  recent.limit = 10;
  KR_ASSIGN(out.history, get_history(out.serial.id, recent));
  // The name is reached from the SKU through its variant: the product's name is preferred, and the
  // variant's own name stands in when there is no product or it has no name. A SKU without a
  // variant leaves product_name empty.
  KR_ASSIGN(out.product_name,
            storage::query_optional_row<std::string>(
                pool_,
                "SELECT COALESCE(p.name, v.name)\nFROM product_variants v\nLEFT JOIN products p ON p.id = "
                "v.product_id\nWHERE v.sku = ?",
                {out.serial.sku}, [](const Statement& row) { return row.get_text(0); }));
  const lots::SqliteLotRepository lot_store(pool_);
  if (out.serial.lot_id) {
    KR_ASSIGN(out.lot, lot_store.get(*out.serial.lot_id));
  }
  // The lot number is a fallback, tried when the unit has no lot id or when the id led to no lot.
  // A lot already found by id is never replaced.
  if (!out.lot && out.serial.lot_number) {
    KR_ASSIGN(out.lot, lot_store.get_by_number(*out.serial.lot_number));
  }
  if (out.serial.warranty_id) {
    const warranties::SqliteWarrantyRepository warranty_store(pool_);
    KR_ASSIGN(std::optional<warranties::Warranty> warranty, warranty_store.get_warranty(*out.serial.warranty_id));
    // A warranty id that leads to no warranty leaves this part of the answer empty, and the rest
    // of the lookup still succeeds.
    if (warranty) {
      SerialWarrantyInfo info;
      info.warranty_id = *out.serial.warranty_id;
      info.warranty_type = std::string(warranties::warranty_type_text(warranty->warranty_type));
      info.end_date = warranty->end_date;
      info.valid_for_claims = warranty->is_valid_for_claims();
      out.warranty = std::move(info);
    }
  }
  return std::optional<SerialLookup>(std::move(out));
}

}  // namespace kestrune::serials
