// Stock reservations inside a caller's write transaction.
//
// A reservation sets aside a quantity of one item at one location for an
// outside holder (an order line, say). While open (pending, confirmed,
// allocated) its quantity sits in the balance's quantity_allocated and is
// missing from quantity_available. Every routine here runs on the caller's
// connection inside the "BEGIN IMMEDIATE" transaction of its write unit; none
// opens, commits or rolls back, and none publishes an in-process event: the
// outbox rows they write are the only notification, and their ids are handed
// back so the caller knows what its unit wrote.
//
// Failures come back in the access layer's type so that these routines drop
// straight into a write-unit body; every CommerceError they raise is boxed
// and comes out unchanged through map_sqlite_error. On failure the caller
// rolls back: partial writes of the call (expiries included) go with it.
//
// Balance arithmetic is exact decimal arithmetic everywhere, expiry included,
// and every quantity is written as its decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::inventory {

inline constexpr std::string_view kReservationAggregateType =
    events::outbox_type::kAggregateInventoryReservation;
inline constexpr std::string_view kReservationCreatedEvent =
    events::outbox_type::kInventoryReservationCreated;
inline constexpr std::string_view kReservationConfirmedEvent =
    events::outbox_type::kInventoryReservationConfirmed;
inline constexpr std::string_view kReservationReleasedEvent =
    events::outbox_type::kInventoryReservationReleased;

// A new reservation and the id of its "inventory.reservation_created.v1"
// outbox row.
struct ReservationCreated {
  InventoryReservation reservation;
  Uuid outbox_event_id;
};

// What a confirm, split or release did. `lapsed`: the reservation had lapsed
// (it was expired now, or, for confirm and split, was already "expired");
// nothing else was changed. `outbox_event_id`: the row written, when one was.
struct ReservationOutcome {
  bool lapsed = false;
  std::optional<Uuid> outbox_event_id;
};

// The expiry of a reservation made at `now` that lapses after `seconds`:
// ValidationError "expires_in_seconds <seconds> is out of range" when that
// instant falls outside the years 1 to 9999, whose text could neither be
// stored nor compared. Zero and negative lifetimes are accepted here.
Result<Instant, CommerceError> reservation_expiry(const Instant& now, std::int64_t seconds);

// An open reservation whose expiry has passed.
struct LapsedReservation {
  Uuid id;
  Decimal quantity;
};

// The open (pending, confirmed, allocated) reservations of an item at a
// location whose stored expires_at sorts before `now`'s stored text: the ones
// reserve_inventory_in_tx expires before it reserves, in expiry order. It
// reads the index of open reservations that carry an expiry, so its cost
// follows the lapsed ones alone, never the item's other live reservations.
// DatabaseError for an id or quantity that does not read.
Result<std::vector<LapsedReservation>, storage::SqliteAccessError> find_lapsed_reservations(
    storage::Connection& connection, std::int64_t item_id, std::int32_t location_id, const Instant& now);

// Expires every reservation find_lapsed_reservations gives, each with
// expire_inventory_reservation: their quantity is available again. The sweep
// runs where stock of the item is about to be measured and taken (a
// reservation, an order line), so a lapsed hold keeps nobody from that
// stock; reads of the balance see what is stored until then.
Status<storage::SqliteAccessError> expire_lapsed_reservations(storage::Connection& connection,
                                                              std::int64_t item_id, std::int32_t location_id,
                                                              const Instant& now);

// Reserves `request.quantity` of the SKU at its location (1 when absent):
//  1. quantity not above zero: ValidationError "Quantity must be greater than
//     zero", before anything is read;
//  2. no item with the SKU: InventoryItemNotFound(sku);
//  3. lapsed open reservations of that item at that location are expired
//     (expire_lapsed_reservations);
//  4. no balance row there: the no-row failure (NotFound once mapped);
//  5. stored quantity_available below the quantity: InsufficientStock;
//  6. inserts a pending reservation (expires_at = now + expires_in_seconds
//     when given), sets allocated += quantity and available = on-hand -
//     allocated under the balance's version (VersionConflict on
//     "inventory_balance" "<item>:<location>" when the row moved), and writes
//     the "inventory.reservation_created.v1" outbox row.
// Never retries.
Result<ReservationCreated, storage::SqliteAccessError> reserve_inventory_in_tx(
    storage::Connection& connection, const ReserveInventory& request);

// Gives a lapsed reservation's quantity back (allocated -= quantity,
// available += quantity, version + 1 under the version just read) and marks
// it "expired". No outbox row. NotFound when the balance row is missing,
// VersionConflict when it moved.
Status<storage::SqliteAccessError> expire_inventory_reservation(
    storage::Connection& connection, const Uuid& reservation_id, std::int64_t item_id,
    std::int32_t location_id, const Decimal& quantity, const Instant& now);

// Confirms a reservation: confirmed, cancelled or released ones are left as
// they are (not lapsed); a stored "expired" one is reported lapsed; a pending
// or allocated one whose expires_at lies before `now` is expired and
// reported lapsed; otherwise it becomes "confirmed" with one
// "inventory.reservation_confirmed.v1" row. The balance is not touched.
// ReservationNotFound for an unknown id; DatabaseError "Invalid
// inventory_reservation.status '<text>': Matching variant not found" for an
// unreadable status.
Result<ReservationOutcome, storage::SqliteAccessError> confirm_inventory_reservation_in_tx(
    storage::Connection& connection, const Uuid& reservation_id, const Instant& now);

// Releases a reservation: cancelled, released or expired ones are left as
// they are; an open one whose expires_at lies before `now` is expired
// instead (reported lapsed, no outbox row); otherwise it becomes "released",
// its quantity moves from allocated back to available under the balance's
// version, and one "inventory.reservation_released.v1" row is written.
// Errors as confirm_inventory_reservation_in_tx.
Result<ReservationOutcome, storage::SqliteAccessError> release_inventory_reservation_in_tx(
    storage::Connection& connection, const Uuid& reservation_id, const Instant& now);

// Confirms `quantity` of a reservation. A quantity not smaller than the
// reservation's behaves exactly as confirm_inventory_reservation_in_tx.
// Otherwise, after the same status handling and lapse test, a quantity of
// zero or less does nothing; else the reservation keeps the rest, a new
// "confirmed" reservation of `quantity` (same item, location and holder, no
// expiry, created now) is inserted, and one
// "inventory.reservation_confirmed.v1" row names the new reservation, its
// source and the quantity left on the source. Balances are not touched.
Result<ReservationOutcome, storage::SqliteAccessError> split_inventory_reservation(
    storage::Connection& connection, const Uuid& reservation_id, const Decimal& quantity,
    const Instant& now);

}  // namespace kestrune::inventory
