// SQLite lot locations: transfers between locations and the reads of a lot's
// location rows. Location quantities are kept apart from the lot's own
// quantities; a transfer touches only lot_locations and the journal.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/lots/repository.hpp"
#include "engine/domains/lots/rows.hpp"

namespace kestrune::lots {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Moves a quantity of one lot between two locations and reads what a lot holds at each place. A
// transfer checks the source, lowers it, raises the destination and journals the move inside one
// immediate transaction, so a failure at any step undoes them all. The transfer and the
// single-location read share quantity_at, which tells a missing row from a stored zero. The two
// public reads need no transaction.
constexpr std::string_view kSelectQuantity =
    "SELECT quantity FROM lot_locations WHERE lot_id = ? AND location_id = ?";
constexpr std::string_view kLowerSource =
    "UPDATE lot_locations SET quantity = ?, updated_at = ? WHERE lot_id = ? AND location_id = ?";
// Stores the final quantity rather than adding to the old one, so the caller must work out the sum
// first. The conflict clause relies on lot_id and location_id being unique together.
constexpr std::string_view kUpsertDestination =
    "INSERT INTO lot_locations (lot_id, location_id, quantity, updated_at)\n"
    "VALUES (?, ?, ?, ?)\n"
    "ON CONFLICT(lot_id, location_id) DO UPDATE SET\n"
    "quantity = excluded.quantity, updated_at = excluded.updated_at";
constexpr std::string_view kSelectLocations =
    "SELECT lot_id, location_id, quantity, updated_at FROM lot_locations WHERE lot_id = ?";

// The quantity of the lot's row at the location, or none without a row.
Result<std::optional<Decimal>, SqliteAccessError> quantity_at(Connection& c, const std::string& lot_id,
                                                              std::int32_t location_id) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelectQuantity));
  select.bind_text(1, lot_id);
  select.bind_int(2, location_id);
  KR_ASSIGN(bool found, select.step());
  // No row is an answer, not a failure. A row holding "0" gives zero instead, so a transfer from
  // it reports insufficient quantity rather than no quantity at the source.
  if (!found) return std::optional<Decimal>();
  KR_ASSIGN(std::string text, select.get_text(0));
  KR_ASSIGN(Decimal quantity, parse_location_quantity(text));
  return std::optional<Decimal>(quantity);
}

}  // namespace

Result<LotTransaction, CommerceError> SqliteLotRepository::transfer(TransferLot input) const {
  // Needed before the comparison below: a negative quantity would pass it and then raise the
  // source and lower the destination.
  if (!input.quantity.is_positive()) {
    return Err(CommerceError::validation_error("Transfer quantity must be positive"));
  }
  const std::string lot_id = input.lot_id.to_string();
  // The immediate transaction holds the write lock before the first read, so no other writer can
  // change the source between the check and the update.
  return run_lot_unit(pool_, [&](Connection& c) -> Result<LotTransaction, SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(std::optional<Decimal> at_source, quantity_at(c, lot_id, input.from_location_id));
    if (!at_source) {
      return invalid("Lot " + lot_id + " has no quantity at source location " +
                     std::to_string(input.from_location_id));
    }
    if (*at_source < input.quantity) {
      return invalid("Insufficient quantity at source location " + std::to_string(input.from_location_id) +
                     ": requested " + input.quantity.to_string() + ", available " + at_source->to_string());
    }
    // Moving 3 from a source of 10 to a destination of 4 leaves 7 and 7. Moving all 10 is allowed
    // and keeps the source row at zero. With source and destination the same, 10 becomes 7 and
    // then 10 again.
    KR_ASSIGN(Decimal source_left, checked(at_source->checked_sub(input.quantity)));
    KR_TRY(storage::run_statement(
        c, kLowerSource, {source_left.to_string(), now, lot_id, std::int64_t{input.from_location_id}}));
    // Read after the source is lowered, so a transfer onto the same location
    // writes back what it took.
    KR_ASSIGN(std::optional<Decimal> at_destination, quantity_at(c, lot_id, input.to_location_id));
    // Without a destination row the moved quantity is the whole new balance.
    Decimal destination = input.quantity;
    if (at_destination) {
      KR_ASSIGN(destination, checked(at_destination->checked_add(input.quantity)));
    }
    KR_TRY(storage::run_statement(
        c, kUpsertDestination, {lot_id, std::int64_t{input.to_location_id}, destination.to_string(), now}));
    // The lot serves as its own reference, since no other document stands behind a transfer.
    // Moving out of the captured input is fine because the unit runs its body once, without a
    // retry.
    return insert_lot_transaction(c, input.lot_id, LotTransactionType::Transferred, input.quantity,
                                  "transfer", input.lot_id, input.from_location_id, input.to_location_id,
                                  std::move(input.reason), std::move(input.performed_by));
  });
}

Result<std::optional<Decimal>, CommerceError> SqliteLotRepository::get_quantity_at_location(
    const Uuid& lot_id, std::int32_t location_id) const {
  const std::string id_text = lot_id.to_string();
  return storage::run_on_pooled_connection(pool_,
                                           [&](Connection& c) { return quantity_at(c, id_text, location_id); });
}

Result<std::vector<LotLocation>, CommerceError> SqliteLotRepository::get_locations(const Uuid& lot_id) const {
  // The select gives no order, so callers must not rely on the sequence of locations.
  return storage::query_rows<LotLocation>(pool_, kSelectLocations, {lot_id.to_string()}, map_lot_location_row);
}

}  // namespace kestrune::lots
