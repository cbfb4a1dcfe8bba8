// SQLite backorders: create, read, update, list and cancel (cancelling
// releases the reserved allocations in the same write unit).
#include <array>

#include "engine/domains/backorders/repository.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::backorders {

namespace {

using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// A missing value becomes SQL NULL. On create that is stored as it is; on update COALESCE reads it
// as "keep the old value".
SqlParam optional_instant(const std::optional<Instant>& v) { return v ? SqlParam(v->to_rfc3339()) : SqlParam(nullptr); }
// Follows the same NULL rule, and widens the number to the 64-bit integer that the parameter is
// built from.
SqlParam optional_int(const std::optional<std::int32_t>& v) { return v ? SqlParam(std::int64_t{*v}) : SqlParam(nullptr); }

}  // namespace

namespace detail {

// Built on first use, so other function-level statics can safely start from it. map_backorder_row
// consumes the rows, so kBackorderColumns and that mapper must agree on the order.
const std::string& select_backorders() {
  static const std::string sql = "SELECT " + std::string(kBackorderColumns) + " FROM backorders";
  return sql;
}

// A missing row is an empty success here; existing_backorder is the variant for callers that need
// the row to exist.
Result<std::optional<Backorder>, SqliteAccessError> backorder_by_id(storage::Connection& c, const std::string& id) {
  static const std::string sql = select_backorders() + " WHERE id = ?";
  KR_ASSIGN(std::vector<Backorder> found, storage::select_rows<Backorder>(c, sql, {id}, map_backorder_row));
  if (found.empty()) return std::optional<Backorder>();
  return std::optional<Backorder>(std::move(found.front()));
}

// Works on the connection it is given, so inside a write unit it sees the changes that unit has
// just made. create, update and cancel use it to return the row as stored.
Result<Backorder, SqliteAccessError> existing_backorder(storage::Connection& c, const std::string& id) {
  KR_ASSIGN(std::optional<Backorder> found, backorder_by_id(c, id));
  if (!found) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
  return std::move(*found);
}

}  // namespace detail

// A new backorder starts as pending with nothing fulfilled, and the stored row is read back on the
// same connection.
Result<Backorder, CommerceError> SqliteBackorderRepository::create_backorder(CreateBackorder input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string number = generate_backorder_number();
  const std::string quantity = storage::decimal_to_string(input.quantity);
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<Backorder, SqliteAccessError> {
    // The quantity is bound twice, as ordered and as remaining, and fulfilled starts at '0': an
    // order for 10 is stored as 10, 0 and 10. With the literals '0' and 'pending' in the list, 17
    // columns take 15 parameters, so a new column must be placed with care. A missing priority is
    // stored as Normal.
    KR_TRY(storage::run_statement(c,
                     "INSERT INTO backorders (id, backorder_number, order_id, order_line_id, customer_id, sku, "
                     "quantity_ordered, quantity_fulfilled, quantity_remaining, status, priority, expected_date, "
                     "promised_date, source_location_id, notes, created_at, updated_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, '0', ?, 'pending', ?, ?, ?, ?, ?, ?, ?)",
                     {id, number, input.order_id.to_string(), storage::optional_uuid_param(input.order_line_id),
                      input.customer_id.to_string(), input.sku, quantity, quantity,
                      std::string(backorder_priority_text(input.priority.value_or(BackorderPriority::Normal))),
                      optional_instant(input.expected_date), optional_instant(input.promised_date),
                      optional_int(input.source_location_id), storage::optional_text_param(input.notes), now, now}));
    return detail::existing_backorder(c, id);
  });
}

// An unknown id is a successful empty result, unlike in update and cancel, where it is not_found.
Result<std::optional<Backorder>, CommerceError> SqliteBackorderRepository::get_backorder(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return detail::backorder_by_id(c, id.to_string()); });
}

Result<std::optional<Backorder>, CommerceError> SqliteBackorderRepository::get_backorder_by_number(
    const std::string& number) const {
  static const std::string sql = detail::select_backorders() + " WHERE backorder_number = ?";
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<std::optional<Backorder>, SqliteAccessError> {
    KR_ASSIGN(std::vector<Backorder> found, storage::select_rows<Backorder>(c, sql, {number}, map_backorder_row));
    if (found.empty()) return std::optional<Backorder>();
    return std::optional<Backorder>(std::move(found.front()));
  });
}

// Changes only the fields that are set, and never the status or the quantities. An unknown id
// updates no row and then ends in not_found at the read back.
Result<Backorder, CommerceError> SqliteBackorderRepository::update_backorder(const Uuid& id,
                                                                            UpdateBackorder input) const {
  const std::string text = id.to_string();
  // No default here, unlike in create: falling back to Normal would reset the priority whenever an
  // update left it out.
  SqlParam priority = input.priority ? SqlParam(std::string(backorder_priority_text(*input.priority))) : SqlParam(nullptr);
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<Backorder, SqliteAccessError> {
    // COALESCE keeps the stored value where the parameter is NULL, so an update with just a
    // priority leaves dates, location and notes alone. It also means that a field can't be set
    // back to NULL this way. updated_at moves even if no field is given.
    KR_TRY(storage::run_statement(c,
                     "UPDATE backorders SET priority = COALESCE(?, priority), expected_date = COALESCE(?, "
                     "expected_date), promised_date = COALESCE(?, promised_date), source_location_id = COALESCE(?, "
                     "source_location_id), notes = COALESCE(?, notes), updated_at = ? WHERE id = ?",
                     {priority, optional_instant(input.expected_date), optional_instant(input.promised_date),
                      optional_int(input.source_location_id), storage::optional_text_param(input.notes),
                      Instant::now().to_rfc3339(), text}));
    return detail::existing_backorder(c, text);
  });
}

// Each filter that is set adds its condition and its parameter in the same step, which keeps
// placeholders and values in the same order. Sku and status together give "AND sku = ? AND status
// = ?" with the sku first in the list. An empty filter selects all backorders.
Result<std::vector<Backorder>, CommerceError> SqliteBackorderRepository::list_backorders(BackorderFilter filter) const {
  // The condition that is always true lets each filter start with AND, whichever comes first.
  std::string sql = detail::select_backorders() + " WHERE 1=1";
  SqlParams params;
  if (filter.order_id) {
    sql += " AND order_id = ?";
    params.emplace_back(filter.order_id->to_string());
  }
  if (filter.customer_id) {
    sql += " AND customer_id = ?";
    params.emplace_back(filter.customer_id->to_string());
  }
  if (filter.sku) {
    sql += " AND sku = ?";
    params.emplace_back(*filter.sku);
  }
  if (filter.status) {
    sql += " AND status = ?";
    params.emplace_back(std::string(backorder_status_text(*filter.status)));
  }
  if (filter.priority) {
    sql += " AND priority = ?";
    params.emplace_back(std::string(backorder_priority_text(*filter.priority)));
  }
  // Ranks by urgency, with any other priority text last, and puts the oldest first within a rank.
  sql += " ORDER BY CASE priority WHEN 'critical' THEN 1 WHEN 'high' THEN 2 WHEN 'normal' THEN 3 ELSE 4 END, "
         "created_at ASC";
  // Applied after the sort, so a limit of 5 keeps the five most urgent rows.
  if (filter.limit) sql += " LIMIT " + std::to_string(*filter.limit);
  return storage::run_on_pooled_connection(pool_,
                             [&](storage::Connection& c) { return storage::select_rows<Backorder>(c, sql, params, map_backorder_row); });
}

// Both updates share a write unit, so a cancelled backorder isn't left with stock still reserved.
// For an unknown id the first update matches nothing and the final read gives not_found.
Result<Backorder, CommerceError> SqliteBackorderRepository::cancel_backorder(const Uuid& id) const {
  const std::string text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Backorder, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, "UPDATE backorders SET status = 'cancelled', updated_at = ? WHERE id = ?", {now, text}));
    // Only reservations are released; allocations already confirmed or expired keep their status.
    KR_TRY(storage::run_statement(c, "UPDATE backorder_allocations SET status = 'released' WHERE backorder_id = ? AND status = 'reserved'",
                     {text}));
    return detail::existing_backorder(c, text);
  });
}

// Takes its order from list_backorders, most urgent first, and sets no limit. Fulfilled and
// cancelled backorders are included.
Result<std::vector<Backorder>, CommerceError> SqliteBackorderRepository::get_backorders_for_order(
    const Uuid& order_id) const {
  BackorderFilter f;
  f.order_id = order_id;
  return list_backorders(std::move(f));
}

Result<std::vector<Backorder>, CommerceError> SqliteBackorderRepository::get_backorders_for_customer(
    const Uuid& customer_id) const {
  BackorderFilter f;
  f.customer_id = customer_id;
  return list_backorders(std::move(f));
}

// Covers every status, so it can return rows for a sku whose get_sku_summary is empty.
Result<std::vector<Backorder>, CommerceError> SqliteBackorderRepository::get_backorders_for_sku(
    const std::string& sku) const {
  BackorderFilter f;
  f.sku = sku;
  return list_backorders(std::move(f));
}

// Matches the pending status alone, so a backorder drops out as soon as it is allocated or partly
// fulfilled.
Result<std::vector<Backorder>, CommerceError> SqliteBackorderRepository::get_pending_for_sku(
    const std::string& sku) const {
  BackorderFilter f;
  f.sku = sku;
  f.status = BackorderStatus::Pending;
  return list_backorders(std::move(f));
}

}  // namespace kestrune::backorders
