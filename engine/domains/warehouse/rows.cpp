// Row mappers of locations, location stock, movements and cycle counts.
#include "engine/domains/warehouse/rows.hpp"

#include <string>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::warehouse {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Record names handed to the field readers, which put them into failure texts such as "Invalid
// decimal for location_inventory.<column>". They need not be the table's name: movements use the
// singular here while their table is inventory_movements.
constexpr std::string_view kLocation = "location";
constexpr std::string_view kLocationStock = "location_inventory";
constexpr std::string_view kCount = "cycle_count";
constexpr std::string_view kLine = "cycle_count_line";
constexpr std::string_view kMovement = "inventory_movement";

constexpr const char* kSelectCount = "SELECT * FROM cycle_counts WHERE id = ?1";
// SQLite sorts NULL before any text, so the line of a SKU without a lot comes ahead of that SKU's
// lots.
constexpr const char* kSelectLines =
    "SELECT * FROM cycle_count_lines WHERE cycle_count_id = ?1 ORDER BY sku, lot_id";

using storage::decimal_of, storage::opt_decimal_of, storage::opt_instant_of, storage::uuid_of;

}  // namespace

// The first column that fails ends the mapping, so the reading order decides which failure a row
// with several bad columns reports. Keep the order when adding columns.
Result<WarehouseLocation, SqliteAccessError> map_location_row(const Statement& row) {
  WarehouseLocation l;
  KR_ASSIGN(l.id, storage::i32_column(row, "id"));
  KR_ASSIGN(l.warehouse_id, storage::i32_column(row, "warehouse_id"));
  KR_ASSIGN(l.code, text_column(row, "code"));
  KR_ASSIGN(std::string type, text_column(row, "location_type"));
  // A type text that matches no value fails the row with the text in the error; there is no
  // fallback type, so a new location type must be known to the parser before rows carry it.
  auto parsed = parse_location_type(type);
  if (!parsed) {
    return Err(storage::no_matching_variant(kLocationTypeTypePath, "location", "location_type", type));
  }
  l.location_type = *parsed;
  KR_ASSIGN(l.zone, optional_text_column(row, "zone"));
  KR_ASSIGN(l.aisle, optional_text_column(row, "aisle"));
  KR_ASSIGN(l.rack, optional_text_column(row, "rack"));
  KR_ASSIGN(l.level, optional_text_column(row, "level"));
  KR_ASSIGN(l.bin, optional_text_column(row, "bin"));
  // The limits and current loads are optional: a location without a stored value keeps an empty
  // field, which is not the same as zero.
  KR_ASSIGN(l.max_weight_kg, opt_decimal_of(row, kLocation, "max_weight_kg"));
  KR_ASSIGN(l.max_volume_m3, opt_decimal_of(row, kLocation, "max_volume_m3"));
  KR_ASSIGN(l.current_weight_kg, opt_decimal_of(row, kLocation, "current_weight_kg"));
  KR_ASSIGN(l.current_volume_m3, opt_decimal_of(row, kLocation, "current_volume_m3"));
  KR_ASSIGN(l.is_pickable, storage::flag_column(row, "is_pickable", storage::Flag::kOneI64));
  KR_ASSIGN(l.is_receivable, storage::flag_column(row, "is_receivable", storage::Flag::kOneI64));
  KR_ASSIGN(l.is_active, storage::flag_column(row, "is_active", storage::Flag::kOneI64));
  KR_ASSIGN(l.created_at, storage::instant_of(row, kLocation, "created_at"));
  KR_ASSIGN(l.updated_at, storage::instant_of(row, kLocation, "updated_at"));
  return l;
}

// Takes the text alone, so code that selects a single quantity gets the same record name in its
// failure as a full row mapping. The error is boxed because the storage layer's functions return
// SqliteAccessError, not CommerceError.
Result<Decimal, SqliteAccessError> parse_stock_quantity(std::string_view text, std::string_view column) {
  auto parsed = storage::parse_decimal_field(text, kLocationStock, column);
  if (!parsed.ok()) return Err(SqliteAccessError::boxed(std::move(parsed).error()));
  return parsed.value();
}

Result<LocationStock, SqliteAccessError> map_location_stock_row(const Statement& row) {
  LocationStock s;
  // Both quantities are read before the identifying columns, so a malformed quantity is reported
  // ahead of a bad location, SKU or lot.
  KR_ASSIGN(s.quantity_on_hand, decimal_of(row, kLocationStock, "quantity_on_hand"));
  KR_ASSIGN(s.quantity_reserved, decimal_of(row, kLocationStock, "quantity_reserved"));
  KR_ASSIGN(s.location_id, storage::i32_column(row, "location_id"));
  KR_ASSIGN(s.sku, text_column(row, "sku"));
  KR_ASSIGN(s.lot_id, storage::opt_uuid_of(row, kLocationStock, "lot_id"));
  // The available quantity is worked out on each read, not stored: 10 on hand with 4 reserved
  // gives 6. It is not held at zero, so 3 on hand with 5 reserved gives -2. A difference the
  // decimal type can't hold fails the row as a database error.
  auto available = s.quantity_on_hand.checked_sub(s.quantity_reserved);
  if (!available.ok())
    return Err(SqliteAccessError::boxed(CommerceError::database_error(available.error())));
  s.quantity_available = available.value();
  KR_ASSIGN(std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(s.updated_at, storage::parse_datetime_sql(updated, kLocationStock, "updated_at"));
  return s;
}

Result<LocationMovement, SqliteAccessError> map_movement_row(const Statement& row) {
  LocationMovement m;
  KR_ASSIGN(m.id, uuid_of(row, kMovement, "id"));
  KR_ASSIGN(std::string type, text_column(row, "movement_type"));
  auto parsed = parse_movement_type(type);
  // Unlike the location type and count status parsers, whose empty result carries no reason, this
  // one returns its own error text, which is passed on behind the "Validation error: " prefix.
  if (!parsed.ok()) {
    return Err(storage::enum_failure(kMovementTypeTypePath, "inventory_movement", "movement_type", type,
                                     "Validation error: " + parsed.error()));
  }
  m.movement_type = parsed.value();
  // Either end may be absent, so code that uses a movement must check both before treating them as
  // location keys.
  KR_ASSIGN(m.from_location_id, storage::optional_i32_column(row, "from_location_id"));
  KR_ASSIGN(m.to_location_id, storage::optional_i32_column(row, "to_location_id"));
  KR_ASSIGN(m.sku, text_column(row, "sku"));
  KR_ASSIGN(m.lot_id, storage::opt_uuid_of(row, kMovement, "lot_id"));
  KR_ASSIGN(m.quantity, decimal_of(row, kMovement, "quantity"));
  KR_ASSIGN(m.reference_type, optional_text_column(row, "reference_type"));
  // Read as optional text first and parsed in a second step, so a movement without a reference
  // stays without one, while a text that is no UUID fails the row.
  KR_ASSIGN(std::optional<std::string> reference, optional_text_column(row, "reference_id"));
  KR_ASSIGN(m.reference_id, storage::parse_optional_uuid_sql(reference, kMovement, "reference_id"));
  KR_ASSIGN(m.reason, optional_text_column(row, "reason"));
  KR_ASSIGN(m.performed_by, optional_text_column(row, "performed_by"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(m.created_at, storage::parse_datetime_sql(created, kMovement, "created_at"));
  return m;
}

Result<CycleCount, SqliteAccessError> map_cycle_count_row(const Statement& row) {
  CycleCount c;
  KR_ASSIGN(c.id, uuid_of(row, kCount, "id"));
  KR_ASSIGN(c.warehouse_id, storage::i32_column(row, "warehouse_id"));
  KR_ASSIGN(c.location_id, storage::optional_i32_column(row, "location_id"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  // As with location types, an unknown status fails the row. The count's permitted transitions
  // depend on this value, so none is assumed.
  auto parsed = parse_cycle_count_status(status);
  if (!parsed) {
    return Err(storage::no_matching_variant(kCycleCountStatusTypePath, "cycle_count", "status", status));
  }
  c.status = *parsed;
  KR_ASSIGN(c.scheduled_date, opt_instant_of(row, kCount, "scheduled_date"));
  KR_ASSIGN(c.counted_by, optional_text_column(row, "counted_by"));
  KR_ASSIGN(c.created_at, storage::instant_of(row, kCount, "created_at"));
  KR_ASSIGN(c.updated_at, storage::instant_of(row, kCount, "updated_at"));
  KR_ASSIGN(c.completed_at, opt_instant_of(row, kCount, "completed_at"));
  return c;
}

// The lot is read first, so its failure comes before that of the line's own id. The remaining
// order matters only for which error is reported.
Result<CycleCountLine, SqliteAccessError> map_cycle_count_line_row(const Statement& row) {
  CycleCountLine l;
  KR_ASSIGN(l.lot_id, storage::opt_uuid_of(row, kLine, "lot_id"));
  KR_ASSIGN(l.id, uuid_of(row, kLine, "id"));
  KR_ASSIGN(l.cycle_count_id, uuid_of(row, kLine, "cycle_count_id"));
  KR_ASSIGN(l.sku, text_column(row, "sku"));
  KR_ASSIGN(l.expected_quantity, decimal_of(row, kLine, "expected_quantity"));
  // Counted quantity and variance are filled in when a count is recorded. Until then they are
  // empty, and an empty counted quantity must not be read as a count of zero.
  KR_ASSIGN(l.counted_quantity, opt_decimal_of(row, kLine, "counted_quantity"));
  KR_ASSIGN(l.variance, opt_decimal_of(row, kLine, "variance"));
  return l;
}

// Runs two selects on the caller's connection, header first and then lines. They show one state of
// the data only if the caller holds a transaction around both; otherwise a commit may fall between
// them.
Result<std::optional<CycleCount>, SqliteAccessError> load_cycle_count_with_lines(
    storage::Connection& connection, const Uuid& id) {
  const std::string id_text = id.to_string();
  // Declared outside the block so that the header outlives its select, which goes out of scope
  // before the lines are read.
  CycleCount count;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached(kSelectCount));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    // An unknown id is a success with an empty optional, not an error, and the lines are not
    // queried. Callers that need the count must turn this into their own NotFound.
    if (!found) return std::optional<CycleCount>();
    KR_ASSIGN(count, map_cycle_count_row(select));
  }
  KR_ASSIGN(Statement lines, connection.prepare_cached(kSelectLines));
  lines.bind_text(1, id_text);
  for (;;) {
    KR_ASSIGN(bool has_row, lines.step());
    if (!has_row) break;
    // One unreadable line fails the whole load, so a caller never gets a count with some of its
    // lines silently left out. A count with no lines comes back with an empty list.
    KR_ASSIGN(CycleCountLine line, map_cycle_count_line_row(lines));
    count.lines.push_back(std::move(line));
  }
  return std::optional<CycleCount>(std::move(count));
}

}  // namespace kestrune::warehouse
