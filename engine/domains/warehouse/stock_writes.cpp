// Location stock writes and the movement insert.
#include "engine/domains/warehouse/stock_writes.hpp"

#include <utility>

#include "engine/domains/warehouse/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::warehouse {

namespace {

using storage::decimal_to_string;
using storage::SqliteAccessError;
using storage::Statement;

// A NULL lot_id never satisfies a plain "= ?3", so COALESCE turns it into '' first and one
// equality serves stock with and without a lot. The two statements below carry the same condition;
// all three must agree, or a read and the write that follows it could address different rows.
constexpr const char* kSelectQuantities =
    "SELECT quantity_on_hand, quantity_reserved FROM location_inventory WHERE location_id = ?1 "
    "AND sku = ?2 AND COALESCE(lot_id, '') = ?3";
constexpr const char* kSelectOnHand =
    "SELECT quantity_on_hand FROM location_inventory WHERE location_id = ?1 AND sku = ?2 "
    "AND COALESCE(lot_id, '') = ?3";
constexpr const char* kUpdateOnHand =
    "UPDATE location_inventory SET quantity_on_hand = ?1, updated_at = ?2 WHERE location_id = ?3 "
    "AND sku = ?4 AND COALESCE(lot_id, '') = ?5";
// The reserved quantity starts as the text '0', not the number 0, because quantities in this table
// are written as decimal text and read back through a text view.
constexpr const char* kInsertStock =
    "INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand, quantity_reserved, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, '0', ?5)";
// The twelve placeholders follow the column list, and insert_movement binds them by number, so a
// column added in the middle shifts every later index there.
constexpr const char* kInsertMovement =
    "INSERT INTO inventory_movements (id, movement_type, from_location_id, to_location_id, sku, "
    "lot_id, quantity, reference_type, reference_id, reason, performed_by, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// Binds in both cases. SQLite keeps a statement's bindings across a reset, so setting NULL
// explicitly means an absent value cannot depend on what an earlier use left in that slot.
void bind_optional_int(Statement& s, int index, const std::optional<std::int32_t>& value) {
  if (value) s.bind_int(index, *value);
  else s.bind_null(index);
}

}  // namespace

// There are three outcomes to keep apart: an error, a success holding no value when nothing
// matches, and a success holding both quantities. Both come from one row read in a single step, so
// they belong to the same state of the stock.
Result<std::optional<StockQuantities>, SqliteAccessError> read_stock_quantities(
    storage::Connection& connection, std::int32_t location_id, const std::string& sku,
    const std::string& lot_key) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectQuantities));
  select.bind_int(1, location_id).bind_text(2, sku).bind_text(3, lot_key);
  KR_ASSIGN(bool found, select.step());
  if (!found) return std::optional<StockQuantities>();
  StockQuantities q;
  // The view points into memory that SQLite owns and may release once the statement steps, resets
  // or ends. It is parsed into a Decimal straight away, so nothing returned refers to the
  // statement.
  KR_ASSIGN(std::string_view on_hand, select.get_text_view(0));
  KR_ASSIGN(q.on_hand, parse_stock_quantity(on_hand, "quantity_on_hand"));
  KR_ASSIGN(std::string_view reserved, select.get_text_view(1));
  KR_ASSIGN(q.reserved, parse_stock_quantity(reserved, "quantity_reserved"));
  return std::optional<StockQuantities>(q);
}

Result<std::optional<Decimal>, SqliteAccessError> read_location_on_hand(
    storage::Connection& connection, std::int32_t location_id, const std::string& sku,
    const std::string& lot_key) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectOnHand));
  select.bind_int(1, location_id).bind_text(2, sku).bind_text(3, lot_key);
  KR_ASSIGN(bool found, select.step());
  // No matching row is a success with an empty optional, which is different from a row whose
  // quantity is zero. A caller can use it to choose between insert_stock_row and write_on_hand.
  if (!found) return std::optional<Decimal>();
  KR_ASSIGN(std::string_view on_hand, select.get_text_view(0));
  KR_ASSIGN(Decimal parsed, parse_stock_quantity(on_hand, "quantity_on_hand"));
  return std::optional<Decimal>(parsed);
}

// Stores an absolute quantity, not a change: to take 3 from 10, the caller passes 7. The read, the
// arithmetic and this write therefore belong in one write unit, and the row should be known to
// exist, since an UPDATE that matches nothing is no error in SQL. The reserved quantity is left
// alone.
Status<SqliteAccessError> write_on_hand(storage::Connection& connection, std::int32_t location_id,
                                        const std::string& sku, const std::string& lot_key,
                                        const Decimal& on_hand, const std::string& now) {
  KR_ASSIGN(Statement update, connection.prepare_cached(kUpdateOnHand));
  // The SET values come first in this statement, so the location is parameter 3 here, not 1 as in
  // the selects.
  update.bind_text(1, decimal_to_string(on_hand))
      .bind_text(2, now)
      .bind_int(3, location_id)
      .bind_text(4, sku)
      .bind_text(5, lot_key);
  KR_TRY(update.execute());
  return Unit{};
}

// A plain INSERT without a conflict clause, meant for when a read has found no row for this key.
// The lot key is stored as given, so '' goes in as '' and not as NULL; the COALESCE conditions
// find it either way.
Status<SqliteAccessError> insert_stock_row(storage::Connection& connection, std::int32_t location_id,
                                           const std::string& sku, const std::string& lot_key,
                                           const Decimal& on_hand, const std::string& now) {
  KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertStock));
  insert.bind_int(1, location_id)
      .bind_text(2, sku)
      .bind_text(3, lot_key)
      .bind_text(4, decimal_to_string(on_hand))
      .bind_text(5, now);
  KR_TRY(insert.execute());
  return Unit{};
}

Status<SqliteAccessError> insert_movement(storage::Connection& connection,
                                          const LocationMovement& m, const std::string& now) {
  KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertMovement));
  insert.bind_text(1, m.id.to_string()).bind_text(2, movement_type_text(m.movement_type));
  // Either end of a movement may be absent and is then stored as NULL.
  bind_optional_int(insert, 3, m.from_location_id);
  bind_optional_int(insert, 4, m.to_location_id);
  insert.bind_text(5, m.sku);
  storage::bind_optional_uuid(insert, 6, m.lot_id);
  insert.bind_text(7, decimal_to_string(m.quantity)).bind_optional_text(8, m.reference_type);
  storage::bind_optional_uuid(insert, 9, m.reference_id);
  insert.bind_optional_text(10, m.reason).bind_optional_text(11, m.performed_by).bind_text(12, now);
  KR_TRY(insert.execute());
  return Unit{};
}

// Takes the whole result of a Decimal operation, so a caller can wrap the arithmetic and pass its
// failure on just like a failed statement. The message is moved into a validation error boxed
// inside the storage error type, which lets a domain failure leave through the same return type as
// the other functions here.
Result<Decimal, SqliteAccessError> checked_quantity(Result<Decimal, std::string> value) {
  if (!value.ok())
    return Err(SqliteAccessError::boxed(CommerceError::validation_error(std::move(value).error())));
  return value.value();
}

}  // namespace kestrune::warehouse
