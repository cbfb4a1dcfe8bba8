// SQLite lot quantities: manual adjustment, consumption, and reservations
// with their release and confirmation. Each is one lot unit; the write lock
// is taken before the lot is read, so the tests and the writes they allow
// cannot interleave with another writer.
#include <string>
#include <utility>

#include "engine/domains/lots/repository.hpp"
#include "engine/domains/lots/rows.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::lots {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// The four lot updates in this group bind finished quantities worked out in C++, not a difference
// added in SQL, because quantities are kept as decimal text. The new value is only right if the
// lot was read in the same unit: a change made between read and write would be overwritten.
constexpr std::string_view kUpdateRemaining = "UPDATE lots SET quantity_remaining = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kUpdateRemainingAndStatus =
    "UPDATE lots SET quantity_remaining = ?, status = ?, updated_at = ? WHERE id = ?";
// Shared by reserve and release. The remaining quantity is left alone, since stock that is set
// aside has not left the lot yet.
constexpr std::string_view kUpdateReserved = "UPDATE lots SET quantity_reserved = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kUpdateReservedAndRemaining =
    "UPDATE lots SET quantity_reserved = ?, quantity_remaining = ?, updated_at = ? WHERE id = ?";
// released_at and confirmed_at are left out of the column list. A reservation counts as active
// only while both are NULL, so a new row must start that way.
constexpr std::string_view kInsertReservation =
    "INSERT INTO lot_reservations (id, lot_id, quantity, reference_type, reference_id, reserved_at, expires_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// Both marks must be NULL, so a reservation can be ended once: after a release or a confirmation
// this query no longer finds it. The column order is what active_reservation reads by position.
constexpr std::string_view kSelectActiveReservation =
    "SELECT lot_id, quantity, reference_type, reference_id FROM lot_reservations "
    "WHERE id = ? AND released_at IS NULL AND confirmed_at IS NULL";
// Neither mark statement tests whether the reservation is still active. The caller has to
// establish that with active_reservation in the same unit first.
constexpr std::string_view kMarkReleased = "UPDATE lot_reservations SET released_at = ? WHERE id = ?";
constexpr std::string_view kMarkConfirmed = "UPDATE lot_reservations SET confirmed_at = ? WHERE id = ?";

// Handed to the field parsers as the record name that goes with the column name when stored text
// does not parse.
constexpr std::string_view kReservationRecord = "lot_reservation";
constexpr std::string_view kManualAdjustment = "manual_adjustment";

// The largest reservation lifetime in seconds: the largest signed 64-bit
// number of milliseconds.
constexpr std::int64_t kMaxLifetimeSeconds = 9223372036854775;
// Stored instants are compared and read back as RFC 3339 text, which has a
// four-digit year.
constexpr std::int32_t kLastStoredYear = 9999;

// The lot by id inside the unit; no row is "Lot not found".
Result<Lot, SqliteAccessError> lot_for_change(Connection& c, const Uuid& id) {
  // Only the no-row case is turned into a message for the caller. Any other failure is passed on
  // unchanged, so a database error is not reported as a missing lot.
  auto lot = query_lot_by_id(c, id);
  if (!lot.ok() && lot.error().kind() == SqliteAccessError::Kind::NoRow) return invalid("Lot not found");
  return lot;
}

// Consume and reserve take only from an active lot and only what is free.
Status<SqliteAccessError> check_available(const Lot& lot, const Decimal& requested) {
  KR_ASSIGN(Decimal available, checked(lot.available_quantity()));
  // Taking exactly what is available passes: 5 requested of 5 is accepted, 5.01 is not. A lot that
  // is not active gives the same insufficient-stock error, so the available figure in it can be
  // larger than the requested one.
  if (lot.status != LotStatus::Active || requested > available) {
    return boxed(CommerceError::insufficient_stock(lot.sku, requested.to_string(), available.to_string()));
  }
  return Unit{};
}

// An active reservation as stored.
struct ActiveReservation {
  Uuid lot_id;
  Decimal quantity;
  // The reference given when the reservation was made. It is copied to the journal row that ends
  // the reservation, so both rows point at the same origin.
  std::string reference_type;
  Uuid reference_id;
};

// NotFound (the no-row failure) unless the reservation is still active.
Result<ActiveReservation, SqliteAccessError> active_reservation(Connection& c, const std::string& id_text) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelectActiveReservation));
  select.bind_text(1, id_text);
  KR_ASSIGN(bool found, select.step());
  // An unknown id, a released reservation and a confirmed one all end here and look the same to
  // the caller.
  if (!found) return Err(SqliteAccessError::no_row());
  // The indexes follow the column order of kSelectActiveReservation; a change to that list has to
  // be made here as well.
  KR_ASSIGN(std::string lot_id, select.get_text(0));
  KR_ASSIGN(std::string quantity, select.get_text(1));
  KR_ASSIGN(std::string reference_type, select.get_text(2));
  KR_ASSIGN(std::string reference_id, select.get_text(3));
  ActiveReservation r;
  // Wraps a domain error in the error type of the unit, which also carries SQLite failures.
  auto fail = [](CommerceError e) { return boxed(std::move(e)); };
  auto lot = storage::parse_uuid_field(lot_id, kReservationRecord, "lot_id");
  if (!lot.ok()) return fail(std::move(lot).error());
  auto amount = storage::parse_decimal_field(quantity, kReservationRecord, "quantity");
  if (!amount.ok()) return fail(std::move(amount).error());
  auto reference = storage::parse_uuid_field(reference_id, kReservationRecord, "reference_id");
  if (!reference.ok()) return fail(std::move(reference).error());
  r.lot_id = lot.value();
  r.quantity = amount.value();
  r.reference_type = std::move(reference_type);
  r.reference_id = reference.value();
  return r;
}

// Reserved minus the reservation's quantity, never below zero.
Result<Decimal, SqliteAccessError> reserved_after(const Lot& lot, const Decimal& quantity) {
  // A lot with 3 reserved and a reservation of 5 would give -2, which becomes zero. The
  // reservation can still be ended and the lot never stores a negative reserved quantity through
  // this path.
  KR_ASSIGN(Decimal left, checked(lot.quantity_reserved.checked_sub(quantity)));
  return left.is_negative() ? Decimal::zero() : left;
}

// now + seconds, or "reservation lifetime out of range".
Result<Instant, CommerceError> reservation_expiry(const Instant& now, std::int64_t seconds) {
  // The range is tested on both signs before any time arithmetic is done with the value.
  if (seconds > kMaxLifetimeSeconds || seconds < -kMaxLifetimeSeconds) {
    return Err(CommerceError::validation_error("reservation lifetime out of range"));
  }
  const Instant at = now.plus_seconds(seconds);
  // A lifetime can pass the first test and still be too long to store: 300,000,000,000 seconds is
  // roughly 9,500 years and lands beyond year 9999. The year is therefore checked on the computed
  // instant.
  const std::int32_t year = at.date().year();
  if (year < 0 || year > kLastStoredYear) {
    return Err(CommerceError::validation_error("reservation lifetime out of range"));
  }
  return at;
}

// Zero is refused along with negative values. Without this, consuming -5 from a lot of 10 would
// compute 10 - (-5) and raise it to 15. The second argument becomes the start of the error
// message.
Status<CommerceError> require_positive(const Decimal& quantity, std::string_view what) {
  if (quantity.is_positive()) return Unit{};
  return Err(CommerceError::validation_error(std::string(what) + " quantity must be positive"));
}

}  // namespace

Result<LotTransaction, CommerceError> SqliteLotRepository::adjust_quantity(AdjustLotQuantity input) const {
  return run_lot_unit(pool_, [&](Connection& c) -> Result<LotTransaction, SqliteAccessError> {
    KR_ASSIGN(Lot lot, lot_for_change(c, input.lot_id));
    // The input is a signed difference. With 10 remaining, -4 gives 6 and -10 gives 0, both
    // accepted; -12 gives -2 and is refused before anything is written.
    KR_ASSIGN(Decimal remaining, checked(lot.quantity_remaining.checked_add(input.quantity)));
    if (remaining.is_negative()) return invalid("Cannot reduce quantity below zero");
    const std::string now = Instant::now().to_rfc3339();
    KR_TRY(storage::run_statement(c, kUpdateRemaining, {remaining.to_string(), now, lot.id.to_string()}));
    // The journal keeps the signed difference, not the new total. Without a reference from the
    // caller the row is marked as a manual adjustment and points at the lot itself.
    return insert_lot_transaction(c, lot.id, LotTransactionType::Adjusted, input.quantity,
                                  input.reference_type.value_or(std::string(kManualAdjustment)),
                                  input.reference_id.value_or(lot.id), std::nullopt, input.location_id,
                                  std::move(input.reason), std::move(input.performed_by));
  });
}

Result<LotTransaction, CommerceError> SqliteLotRepository::consume(ConsumeLot input) const {
  // Checked before the unit starts, so a bad quantity never takes the write lock.
  KR_TRY(require_positive(input.quantity, "Consume"));
  return run_lot_unit(pool_, [&](Connection& c) -> Result<LotTransaction, SqliteAccessError> {
    KR_ASSIGN(Lot lot, lot_for_change(c, input.lot_id));
    KR_TRY(check_available(lot, input.quantity));
    KR_ASSIGN(Decimal remaining, checked(lot.quantity_remaining.checked_sub(input.quantity)));
    // Using up the last of the stock closes the lot: 10 remaining less 10 is 0 and gives Consumed,
    // while 10 less 4 stays Active. Writing Active cannot revive a closed lot, because
    // check_available has already refused every lot that is not active.
    const LotStatus status = remaining.is_positive() ? LotStatus::Active : LotStatus::Consumed;
    const std::string now = Instant::now().to_rfc3339();
    KR_TRY(storage::run_statement(
        c, kUpdateRemainingAndStatus,
        {remaining.to_string(), std::string(lot_status_text(status)), now, lot.id.to_string()}));
    // Stock leaving the lot is journalled with a negative quantity, whereas the request carries a
    // positive one.
    return insert_lot_transaction(c, lot.id, LotTransactionType::Consumed, -input.quantity,
                                  std::move(input.reference_type), input.reference_id, input.location_id,
                                  std::nullopt, std::nullopt, std::move(input.performed_by));
  });
}

Result<Uuid, CommerceError> SqliteLotRepository::reserve(ReserveLot input) const {
  KR_TRY(require_positive(input.quantity, "Reservation"));
  // One instant serves the expiry, the reservation row and the lot's updated_at, so the lifetime
  // is counted from exactly the stored reserved_at.
  const Instant now = Instant::now();
  std::optional<Instant> expires_at;
  // Without a lifetime expires_at stays empty and the reservation is stored with no expiry.
  if (input.expires_in_seconds) {
    KR_ASSIGN(expires_at, reservation_expiry(now, *input.expires_in_seconds));
  }
  const Uuid reservation_id = Uuid::new_v4();
  return run_lot_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    KR_ASSIGN(Lot lot, lot_for_change(c, input.lot_id));
    KR_TRY(check_available(lot, input.quantity));
    const std::string now_text = now.to_rfc3339();
    const std::string lot_id = lot.id.to_string();
    // The reference type is copied here and moved only into the journal call below; moving it
    // earlier would leave that row without its reference.
    KR_TRY(storage::run_statement(c, kInsertReservation,
                                  {reservation_id.to_string(), lot_id, input.quantity.to_string(),
                                   input.reference_type, input.reference_id.to_string(), now_text,
                                   optional_instant_param(expires_at)}));
    // Only the reserved total grows. With 10 remaining and 2 reserved, reserving 3 stores 5
    // reserved and still 10 remaining.
    KR_ASSIGN(Decimal reserved, checked(lot.quantity_reserved.checked_add(input.quantity)));
    KR_TRY(storage::run_statement(c, kUpdateReserved, {reserved.to_string(), now_text, lot_id}));
    KR_TRY(insert_lot_transaction(c, lot.id, LotTransactionType::Reserved, input.quantity,
                                  std::move(input.reference_type), input.reference_id, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt));
    return reservation_id;
  });
}

Status<CommerceError> SqliteLotRepository::release_reservation(const Uuid& reservation_id) const {
  const std::string id_text = reservation_id.to_string();
  return run_lot_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // Has to come before the mark is written, as it is the only test that the reservation is still
    // open. It also supplies the lot id, which the caller does not pass.
    KR_ASSIGN(ActiveReservation r, active_reservation(c, id_text));
    const std::string now = Instant::now().to_rfc3339();
    KR_TRY(storage::run_statement(c, kMarkReleased, {now, id_text}));
    KR_ASSIGN(Lot lot, query_lot_by_id(c, r.lot_id));
    KR_ASSIGN(Decimal reserved, reserved_after(lot, r.quantity));
    KR_TRY(storage::run_statement(c, kUpdateReserved, {reserved.to_string(), now, lot.id.to_string()}));
    // The negative quantity mirrors the positive one journalled by reserve, so a reservation of 3
    // that is released shows as 3 and -3.
    KR_TRY(insert_lot_transaction(c, lot.id, LotTransactionType::Released, -r.quantity,
                                  std::move(r.reference_type), r.reference_id, std::nullopt, std::nullopt,
                                  std::string("Reservation released"), std::nullopt));
    return Unit{};
  });
}

Result<LotTransaction, CommerceError> SqliteLotRepository::confirm_reservation(const Uuid& reservation_id) const {
  const std::string id_text = reservation_id.to_string();
  return run_lot_unit(pool_, [&](Connection& c) -> Result<LotTransaction, SqliteAccessError> {
    KR_ASSIGN(ActiveReservation r, active_reservation(c, id_text));
    const std::string now = Instant::now().to_rfc3339();
    // The mark is written before the stock check below, so the shortage return depends on the unit
    // undoing it; otherwise the reservation would be closed with no stock taken.
    KR_TRY(storage::run_statement(c, kMarkConfirmed, {now, id_text}));
    KR_ASSIGN(Lot lot, query_lot_by_id(c, r.lot_id));
    // Compared with the remaining quantity and not through check_available: this stock is already
    // set aside for the reservation, so it no longer counts as free and the reservation would be
    // refused because of itself.
    if (lot.quantity_remaining < r.quantity) {
      return boxed(CommerceError::insufficient_stock(lot.sku, r.quantity.to_string(),
                                                     lot.quantity_remaining.to_string()));
    }
    KR_ASSIGN(Decimal reserved, reserved_after(lot, r.quantity));
    KR_ASSIGN(Decimal remaining, checked(lot.quantity_remaining.checked_sub(r.quantity)));
    // Both totals drop together in one statement. With 10 remaining and 4 reserved, confirming 4
    // leaves 6 remaining and 0 reserved.
    KR_TRY(storage::run_statement(c, kUpdateReservedAndRemaining,
                                  {reserved.to_string(), remaining.to_string(), now, lot.id.to_string()}));
    // Journalled as a consumption, like a direct consume; the reason text and the reservation's
    // own reference tell the two apart.
    return insert_lot_transaction(c, lot.id, LotTransactionType::Consumed, -r.quantity,
                                  std::move(r.reference_type), r.reference_id, std::nullopt, std::nullopt,
                                  std::string("Reservation confirmed"), std::nullopt);
  });
}

}  // namespace kestrune::lots
