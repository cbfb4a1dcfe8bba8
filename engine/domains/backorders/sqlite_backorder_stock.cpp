// SQLite backorder fulfilment (history row and quantities in one write
// unit) and stock allocations (the allocation and the backorder's status in
// one write unit; release, confirm and the expiry sweep).
#include "engine/domains/backorders/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::backorders {

namespace detail {
// Defined in sqlite_backorders.cpp and declared again here, so the two signatures must be kept in
// step. It turns an unknown id into not_found and runs on the caller's connection, which lets it
// take part in a write unit.
Result<Backorder, storage::SqliteAccessError> existing_backorder(storage::Connection& c, const std::string& id);
}  // namespace detail

namespace {

using storage::SqlParam;
using storage::SqliteAccessError;
using storage::Statement;

// map_fulfillment_row reads these columns by index, so a column added or moved here must be
// changed there too. Callers append their own WHERE clause.
constexpr std::string_view kFulfillmentColumns =
    "SELECT id, backorder_id, quantity, source_type, source_id, notes, fulfilled_at, fulfilled_by "
    "FROM backorder_fulfillments";
// The order is fixed by the indexes 0 to 8 in map_backorder_allocation_row.
constexpr std::string_view kAllocationColumns =
    "SELECT id, backorder_id, sku, quantity, location_id, lot_id, status, allocated_at, expires_at "
    "FROM backorder_allocations";

// Wraps a business refusal in the storage error type, the only error type the write unit's lambda
// can return, so that it reaches the caller as a validation error.
Err<SqliteAccessError> refuse(std::string message) {
  return Err(SqliteAccessError::boxed(CommerceError::validation_error(std::move(message))));
}

// Builds the error for stored text that matches no enum value. With where set to
// backorder_allocation.status and value set to lost, the message names that column and quotes
// 'lost' before the shared ending.
SqliteAccessError no_variant(std::string_view path, std::string_view where, std::string_view value) {
  return storage::row_parse_failure("Invalid " + std::string(path) + " for " + std::string(where) + ": '" +
                                    std::string(value) + "\' - " + std::string(kMatchingVariantNotFound));
}

// Converts column by column and stops at the first value that doesn't parse, so a half-filled
// fulfilment is never returned. Source id, notes and fulfilled_by may be NULL; the other columns
// must hold a value.
Result<BackorderFulfillment, SqliteAccessError> map_fulfillment_row(const Statement& row) {
  constexpr std::string_view e = "backorder_fulfillment";
  BackorderFulfillment f;
  KR_ASSIGN(std::string id, row.get_text(0));
  KR_ASSIGN(f.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(std::string backorder, row.get_text(1));
  KR_ASSIGN(f.backorder_id, storage::parse_uuid_sql(backorder, e, "backorder_id"));
  KR_ASSIGN(std::string quantity, row.get_text(2));
  KR_ASSIGN(f.quantity, storage::parse_decimal_sql(quantity, e, "quantity"));
  KR_ASSIGN(std::string source_type, row.get_text(3));
  // This parser reports unknown text only as an empty result, so the message is built here.
  // parse_backorder_status, used in fulfill_backorder, brings its own error text.
  auto parsed = parse_fulfillment_source_type(source_type);
  if (!parsed)
    return Err(no_variant("kestrune_core::models::backorder::FulfillmentSourceType",
                          "backorder_fulfillment.source_type", source_type));
  f.source_type = *parsed;
  KR_ASSIGN(std::optional<std::string> source_id, row.get_optional_text(4));
  KR_ASSIGN(f.source_id, storage::parse_optional_uuid_sql(source_id, e, "source_id"));
  KR_ASSIGN(f.notes, row.get_optional_text(5));
  KR_ASSIGN(std::string at, row.get_text(6));
  KR_ASSIGN(f.fulfilled_at, storage::parse_datetime_sql(at, e, "fulfilled_at"));
  KR_ASSIGN(f.fulfilled_by, row.get_optional_text(7));
  return f;
}

// Works like map_fulfillment_row. Location, lot and expiry may be NULL: an allocation need not
// name a place or a lot, and one without an expiry is passed over by expire_allocations.
Result<BackorderAllocation, SqliteAccessError> map_backorder_allocation_row(const Statement& row) {
  constexpr std::string_view e = "backorder_allocation";
  BackorderAllocation a;
  KR_ASSIGN(std::string id, row.get_text(0));
  KR_ASSIGN(a.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(std::string backorder, row.get_text(1));
  KR_ASSIGN(a.backorder_id, storage::parse_uuid_sql(backorder, e, "backorder_id"));
  KR_ASSIGN(a.sku, row.get_text(2));
  KR_ASSIGN(std::string quantity, row.get_text(3));
  // The quantity is stored as text and parsed to a Decimal, which keeps it exact.
  KR_ASSIGN(a.quantity, storage::parse_decimal_sql(quantity, e, "quantity"));
  KR_ASSIGN(a.location_id, storage::row_get_optional_i32_by_index(row, 4));
  KR_ASSIGN(std::optional<std::string> lot, row.get_optional_text(5));
  KR_ASSIGN(a.lot_id, storage::parse_optional_uuid_sql(lot, e, "lot_id"));
  KR_ASSIGN(std::string status, row.get_text(6));
  auto parsed = parse_allocation_status(status);
  if (!parsed)
    return Err(no_variant("kestrune_core::models::backorder::AllocationStatus", "backorder_allocation.status", status));
  a.status = *parsed;
  KR_ASSIGN(std::string at, row.get_text(7));
  KR_ASSIGN(a.allocated_at, storage::parse_datetime_sql(at, e, "allocated_at"));
  KR_ASSIGN(std::optional<std::string> expires, row.get_optional_text(8));
  KR_ASSIGN(a.expires_at, storage::parse_optional_datetime_sql(expires, e, "expires_at"));
  return a;
}

// Shared by release and confirm. It writes the new status, then reads the row back on the same
// connection to return it. The update is keyed by id alone, and the backorder row is not touched.
Result<BackorderAllocation, CommerceError> set_allocation_status(const storage::DbPool& pool, const Uuid& id,
                                                                  AllocationStatus status) {
  static const std::string select = std::string(kAllocationColumns) + " WHERE id = ?";
  const std::string text = id.to_string();
  return storage::run_on_pooled_connection(pool, [&](storage::Connection& c) -> Result<BackorderAllocation, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, "UPDATE backorder_allocations SET status = ? WHERE id = ?",
                     {std::string(allocation_status_text(status)), text}));
    KR_ASSIGN(std::vector<BackorderAllocation> found,
              storage::select_rows<BackorderAllocation>(c, select, {text}, map_backorder_allocation_row));
    // An update that matches no row is not an error in itself; an unknown id shows up here, when
    // the read finds nothing.
    if (found.empty()) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    return std::move(found.front());
  });
}

}  // namespace

// Reads the current state, checks it, adds the history row and updates the totals in one write
// unit, so the history and the quantities can't drift apart. The id and time are made beforehand,
// and the same time goes into fulfilled_at and updated_at.
Result<Backorder, CommerceError> SqliteBackorderRepository::fulfill_backorder(FulfillBackorder input) const {
  // Must come before the arithmetic below: a negative quantity would pass the check against the
  // remaining amount and then raise that amount instead of lowering it.
  if (!input.quantity.is_positive())
    return Err(CommerceError::validation_error("Fulfillment quantity must be greater than zero"));
  const std::string now = Instant::now().to_rfc3339();
  const std::string fulfillment_id = Uuid::new_v4().to_string();
  const std::string id = input.backorder_id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Unit, SqliteAccessError> {
    // Declared outside the block so that the values outlive the select statement, which is
    // destroyed before the writes begin.
    std::string status_text, remaining_text, fulfilled_text;
    {
      KR_ASSIGN(Statement s,
                c.prepare_cached("SELECT status, quantity_remaining, quantity_fulfilled FROM backorders WHERE id = ?"));
      s.bind_text(1, id);
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
      KR_ASSIGN(status_text, s.get_text(0));
      KR_ASSIGN(remaining_text, s.get_text(1));
      KR_ASSIGN(fulfilled_text, s.get_text(2));
    }
    // Unknown status text stops the fulfilment here, so it is never taken for an open backorder.
    auto status = parse_backorder_status(status_text);
    if (!status.ok())
      return Err(storage::row_parse_failure("Invalid kestrune_core::models::backorder::BackorderStatus for "
                                            "backorder.status: '" + status_text + "' - " + status.error()));
    KR_ASSIGN(Decimal remaining, storage::parse_decimal_sql(remaining_text, "backorder", "quantity_remaining"));
    KR_ASSIGN(Decimal fulfilled, storage::parse_decimal_sql(fulfilled_text, "backorder", "quantity_fulfilled"));
    // Only the two final states are refused; pending, allocated and partly fulfilled backorders
    // may all receive goods.
    if (status.value() == BackorderStatus::Fulfilled || status.value() == BackorderStatus::Cancelled)
      return refuse("Backorder cannot be fulfilled");
    // Fulfilling exactly the remaining amount is allowed. Past this check the new remaining amount
    // can't be negative.
    if (input.quantity > remaining)
      return refuse("Cannot fulfill " + storage::decimal_to_string(input.quantity) + " - only " +
                    storage::decimal_to_string(remaining) + " remaining");
    // Checked arithmetic turns a result that Decimal can't hold into a refusal, before anything
    // has been written.
    auto new_fulfilled = fulfilled.checked_add(input.quantity);
    if (!new_fulfilled.ok()) return refuse(new_fulfilled.error());
    auto new_remaining = remaining.checked_sub(input.quantity);
    if (!new_remaining.ok()) return refuse(new_remaining.error());
    // Since the remaining amount can't be below zero here, not positive means zero. With 4
    // fulfilled and 6 remaining, a quantity of 2 gives 6 and 4 and stays partly fulfilled, while a
    // quantity of 6 gives 10 and 0 and completes the backorder.
    const BackorderStatus next = new_remaining.value().is_positive() ? BackorderStatus::PartiallyFulfilled
                                                                      : BackorderStatus::Fulfilled;
    KR_TRY(storage::run_statement(c,
                     "INSERT INTO backorder_fulfillments (id, backorder_id, quantity, source_type, source_id, notes, "
                     "fulfilled_at, fulfilled_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {fulfillment_id, id, storage::decimal_to_string(input.quantity),
                      std::string(fulfillment_source_type_text(input.source_type)), storage::optional_uuid_param(input.source_id),
                      storage::optional_text_param(input.notes), now, storage::optional_text_param(input.fulfilled_by)}));
    // Both quantities and the status are written together, because the open condition in the
    // reports looks at the status while their totals add up the remaining quantity.
    KR_TRY(storage::run_statement(c,
                     "UPDATE backorders SET quantity_fulfilled = ?, quantity_remaining = ?, status = ?, updated_at = ? "
                     "WHERE id = ?",
                     {storage::decimal_to_string(new_fulfilled.value()), storage::decimal_to_string(new_remaining.value()),
                      std::string(backorder_status_text(next)), now, id}));
    return Unit{};
  }));
  // Read after the write unit has finished, so the caller gets the stored row with its new totals
  // and status.
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return detail::existing_backorder(c, id); });
}

// Oldest first. An unknown backorder gives an empty list, not an error.
Result<std::vector<BackorderFulfillment>, CommerceError> SqliteBackorderRepository::get_fulfillments(
    const Uuid& backorder_id) const {
  static const std::string sql = std::string(kFulfillmentColumns) + " WHERE backorder_id = ? ORDER BY fulfilled_at";
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return storage::select_rows<BackorderFulfillment>(c, sql, {backorder_id.to_string()}, map_fulfillment_row);
  });
}

// Fills in the result in memory while the write unit stores the same values, so no read back is
// needed. The sku is the one field the caller doesn't supply; it comes from the backorder.
Result<BackorderAllocation, CommerceError> SqliteBackorderRepository::allocate(AllocateBackorder input) const {
  BackorderAllocation allocation;
  allocation.id = Uuid::new_v4();
  allocation.backorder_id = input.backorder_id;
  allocation.quantity = input.quantity;
  allocation.location_id = input.location_id;
  allocation.lot_id = input.lot_id;
  allocation.status = AllocationStatus::Reserved;
  // This one instant is used for the returned object, the stored allocated_at and the backorder's
  // updated_at.
  allocation.allocated_at = Instant::now();
  allocation.expires_at = input.expires_at;
  const std::string id = input.backorder_id.to_string();
  const std::string now = allocation.allocated_at.to_rfc3339();
  KR_ASSIGN(allocation.sku,
            storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<std::string, SqliteAccessError> {
              // Comes first so that an unknown backorder ends in not_found before an allocation
              // row is inserted.
              KR_ASSIGN(Backorder backorder, detail::existing_backorder(c, id));
              // The literal 'reserved' has to agree with the Reserved status set on the returned
              // object, as the row is not read again.
              KR_TRY(storage::run_statement(c,
                               "INSERT INTO backorder_allocations (id, backorder_id, sku, quantity, location_id, "
                               "lot_id, status, allocated_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, 'reserved', ?, ?)",
                               {allocation.id.to_string(), id, backorder.sku, storage::decimal_to_string(input.quantity),
                                input.location_id ? SqlParam(std::int64_t{*input.location_id}) : SqlParam(nullptr),
                                storage::optional_uuid_param(input.lot_id), now,
                                input.expires_at ? SqlParam(input.expires_at->to_rfc3339()) : SqlParam(nullptr)}));
              // Only a pending backorder moves to allocated. A partly fulfilled one keeps its
              // status, and a second allocation for the same backorder matches no row here, which
              // is not an error and leaves updated_at alone.
              KR_TRY(storage::run_statement(c, "UPDATE backorders SET status = 'allocated', updated_at = ? WHERE id = ? AND status = 'pending'",
                               {now, id}));
              return backorder.sku;
            }));
  return allocation;
}

// Returns only allocations that still hold stock in reserve; confirmed, released and expired ones
// are left out. The query has no ORDER BY, so callers can't rely on the order.
Result<std::vector<BackorderAllocation>, CommerceError> SqliteBackorderRepository::get_allocations(
    const Uuid& backorder_id) const {
  static const std::string sql = std::string(kAllocationColumns) + " WHERE backorder_id = ? AND status = 'reserved'";
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return storage::select_rows<BackorderAllocation>(c, sql, {backorder_id.to_string()}, map_backorder_allocation_row);
  });
}

// An unknown id gives not_found, through the read back in set_allocation_status.
Result<BackorderAllocation, CommerceError> SqliteBackorderRepository::release_allocation(const Uuid& allocation_id) const {
  return set_allocation_status(pool_, allocation_id, AllocationStatus::Released);
}

// Once confirmed, the allocation is no longer listed by get_allocations, swept by
// expire_allocations or released by cancel_backorder, since all three look only for 'reserved'.
Result<BackorderAllocation, CommerceError> SqliteBackorderRepository::confirm_allocation(const Uuid& allocation_id) const {
  return set_allocation_status(pool_, allocation_id, AllocationStatus::Confirmed);
}

// Expires in a single UPDATE and returns the number of rows it changed. At 10:00, reserved
// allocations expiring at 09:00, at 11:00 and never give 1. Repeating the sweep doesn't count that
// row again, because its status is now 'expired'.
Result<std::uint32_t, CommerceError> SqliteBackorderRepository::expire_allocations() const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<std::uint32_t, SqliteAccessError> {
    // The status test keeps confirmed and released allocations as they are, however old their
    // expiry. The comparison is on text, in the form to_rfc3339 gave expires_at when allocate
    // stored it.
    KR_ASSIGN(Statement s, c.prepare_cached("UPDATE backorder_allocations SET status = 'expired' WHERE status = "
                                            "'reserved' AND expires_at IS NOT NULL AND expires_at < ?"));
    s.bind_text(1, now);
    KR_ASSIGN(std::int64_t changed, s.execute());
    return static_cast<std::uint32_t>(changed);
  });
}

}  // namespace kestrune::backorders
