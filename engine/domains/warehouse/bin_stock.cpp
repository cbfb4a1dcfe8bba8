// Bin rows and the bin-stock writes run inside a caller's write unit.
#include "engine/domains/warehouse/bin_stock.hpp"

#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/time.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Maps bin, level and movement rows to records, and applies stock changes to a bin level and to
// the inventory balance of its warehouse, all on a connection the caller passes in. Nothing here
// begins, commits or rolls back, so a caller that needs level, balance and movement to agree must
// run the calls inside one write unit and let an error undo it. The two delta functions read the
// present quantities, compute the new ones as exact decimals, test them and then write absolute
// values. The writers take `now` as text from the caller, so all rows of one unit can carry the
// same time.
constexpr std::string_view kBinRecord = "warehouse_bin";
// These names go into parse errors beside the column name. They are singular and differ from the
// table names: the message says inventory_bin_level where the table is inventory_bin_levels.
constexpr std::string_view kLevelRecord = "inventory_bin_level";
constexpr std::string_view kBalanceRecord = "inventory_balance";
constexpr std::string_view kMovementRecord = "inventory_bin_movement";

// Lets a domain error travel through functions that return SqliteAccessError, so domain and
// database failures leave by the same return path.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// An exact sum or difference; its overflow ("Addition overflowed") ends the
// unit as a validation error.
Result<Decimal, SqliteAccessError> checked(Result<Decimal, std::string> value) {
  // The decimal's own error text becomes the validation message unchanged.
  if (!value.ok()) return Err(boxed(CommerceError::validation(std::move(value).error())));
  return std::move(value).value();
}

// A quantity read inside a unit: a text that is no decimal is the
// DatabaseError "Invalid decimal for <record>.<column>: ...".
Result<Decimal, SqliteAccessError> stored_quantity(std::string_view text, std::string_view record,
                                                   std::string_view column) {
  auto parsed = storage::parse_decimal_field(text, record, column);
  if (!parsed.ok()) return Err(boxed(std::move(parsed).error()));
  return std::move(parsed).value();
}

using storage::instant_of;

}  // namespace

// Columns are looked up by name, so the statement must select every column named here. The first
// column that fails ends the mapping, and no half-filled bin is returned.
Result<WarehouseBin, SqliteAccessError> map_warehouse_bin_row(const Statement& row) {
  WarehouseBin bin;
  KR_ASSIGN(bin.id, storage::i32_column(row, "id"));
  KR_ASSIGN(bin.warehouse_id, storage::i32_column(row, "warehouse_id"));
  KR_ASSIGN(bin.code, storage::text_column(row, "code"));
  KR_ASSIGN(bin.zone, storage::optional_text_column(row, "zone"));
  KR_ASSIGN(bin.aisle, storage::optional_text_column(row, "aisle"));
  KR_ASSIGN(bin.rack, storage::optional_text_column(row, "rack"));
  KR_ASSIGN(bin.shelf, storage::optional_text_column(row, "shelf"));
  KR_ASSIGN(bin.position, storage::optional_text_column(row, "position"));
  KR_ASSIGN(std::string type, storage::text_column(row, "bin_type"));
  // Case is folded, so a stored "Bulk" reads as Bulk. An unknown text fails the row; otherwise the
  // bin would silently keep the default type, Pick.
  std::optional<BinType> parsed = parse_bin_type(type);
  if (!parsed)
    return Err(storage::no_matching_variant(kBinTypeTypePath, "warehouse_bin", "bin_type", type));
  bin.bin_type = *parsed;
  // Only 1 is active: a stray 2 must not reopen a bin to stock.
  KR_ASSIGN(std::int64_t active, storage::i64_column(row, "is_active"));
  bin.is_active = active == 1;
  KR_ASSIGN(std::optional<std::string> capacity, storage::optional_text_column(row, "capacity"));
  // A bin without a capacity is unlimited: apply_bin_level_delta skips its capacity test when this
  // is empty.
  KR_ASSIGN(bin.capacity, storage::parse_optional_decimal_sql(capacity, kBinRecord, "capacity"));
  KR_ASSIGN(bin.created_at, instant_of(row, kBinRecord, "created_at"));
  KR_ASSIGN(bin.updated_at, instant_of(row, kBinRecord, "updated_at"));
  return bin;
}

// inventory_bin_levels has no warehouse column, so the query must supply warehouse_id itself, for
// instance by joining the bin.
Result<BinStockLevel, SqliteAccessError> map_bin_stock_level_row(const Statement& row) {
  BinStockLevel level;
  KR_ASSIGN(std::string on_hand, storage::text_column(row, "quantity_on_hand"));
  KR_ASSIGN(level.quantity_on_hand, storage::parse_decimal_sql(on_hand, kLevelRecord, "quantity_on_hand"));
  KR_ASSIGN(std::string allocated, storage::text_column(row, "quantity_allocated"));
  KR_ASSIGN(level.quantity_allocated, storage::parse_decimal_sql(allocated, kLevelRecord, "quantity_allocated"));
  KR_ASSIGN(level.bin_id, storage::i32_column(row, "bin_id"));
  KR_ASSIGN(level.warehouse_id, storage::i32_column(row, "warehouse_id"));
  KR_ASSIGN(level.sku, storage::text_column(row, "sku"));
  // Available is computed on each read and is not stored with the level: 10 on hand with 3
  // allocated gives 7.
  KR_ASSIGN(level.quantity_available, checked(level.quantity_on_hand.checked_sub(level.quantity_allocated)));
  KR_ASSIGN(level.updated_at, instant_of(row, kLevelRecord, "updated_at"));
  return level;
}

// The statement is cached, so values belong in `params` and not in the SQL text; a text that
// changed with each value would need a new statement each time.
Result<WarehouseBin, SqliteAccessError> query_warehouse_bin_row(Connection& connection, std::string_view sql,
                                                               const storage::SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  storage::bind_params(statement, params);
  return storage::single_row<WarehouseBin>(statement, map_warehouse_bin_row);
}

Result<WarehouseBin, SqliteAccessError> load_warehouse_bin(Connection& connection, std::int32_t bin_id) {
  // Built on the first call and reused afterwards; C++ makes the initialization of a local static
  // safe between threads.
  static const std::string sql = "SELECT " + std::string(kBinColumns) + " FROM warehouse_bins WHERE id = ?1";
  return query_warehouse_bin_row(connection, sql, {storage::SqlParam(std::int64_t{bin_id})});
}

// The id is compared as text, so it must have the form insert_bin_movement stores, which is
// Uuid::to_string().
Result<BinMovement, SqliteAccessError> load_bin_movement(Connection& connection, const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(
                                  "SELECT id, movement_type, from_bin_id, to_bin_id, sku, quantity, reason, "
                                  "reference_type, reference_id, performed_by, created_at "
                                  "FROM inventory_bin_movements WHERE id = ?1"));
  select.bind_text(1, id);
  return storage::single_row<BinMovement>(select, [](const Statement& row) -> Result<BinMovement, SqliteAccessError> {
    BinMovement m;
    KR_ASSIGN(std::string id_text, storage::text_column(row, "id"));
    KR_ASSIGN(m.id, storage::parse_uuid_sql(id_text, kMovementRecord, "id"));
    KR_ASSIGN(std::string type, storage::text_column(row, "movement_type"));
    std::optional<BinMovementType> parsed = parse_bin_movement_type(type);
    if (!parsed)
      return Err(storage::no_matching_variant(kBinMovementTypeTypePath, "inventory_bin_movement", "movement_type",
                                              type));
    m.movement_type = *parsed;
    // Either side may be NULL: insert_bin_movement stores NULL for a side the entry leaves out.
    KR_ASSIGN(m.from_bin_id, storage::optional_i32_column(row, "from_bin_id"));
    KR_ASSIGN(m.to_bin_id, storage::optional_i32_column(row, "to_bin_id"));
    KR_ASSIGN(m.sku, storage::text_column(row, "sku"));
    KR_ASSIGN(std::string quantity, storage::text_column(row, "quantity"));
    KR_ASSIGN(m.quantity, storage::parse_decimal_sql(quantity, kMovementRecord, "quantity"));
    KR_ASSIGN(m.reason, storage::optional_text_column(row, "reason"));
    KR_ASSIGN(m.reference_type, storage::optional_text_column(row, "reference_type"));
    KR_ASSIGN(m.reference_id, storage::optional_text_column(row, "reference_id"));
    KR_ASSIGN(m.performed_by, storage::optional_text_column(row, "performed_by"));
    KR_ASSIGN(m.created_at, instant_of(row, kMovementRecord, "created_at"));
    return m;
  });
}

// A SKU with no row in the bin counts as 0 on hand and 0 allocated, and its first accepted change
// creates the row. With 10 on hand and 4 allocated, a change of -5 leaves 5 and 4, so 1 available,
// and passes. A change of -7 would leave 3 and 4, so -1 available, and is refused as 7 requested
// against 6 available. Each test comes before the write, so a refused change leaves the level as
// it was. The bin's active flag is not looked at here; that is up to the caller.
Result<BinStockLevel, SqliteAccessError> apply_bin_level_delta(Connection& connection, const WarehouseBin& bin,
                                                               const std::string& sku, const Decimal& on_hand_delta,
                                                               const Decimal& allocated_delta, const std::string& now,
                                                               BinNaming naming) {
  Decimal on_hand, allocated;
  bool exists = false;
  {
    // The enclosing block ends this statement's lifetime before the level is written below.
    KR_ASSIGN(Statement select, connection.prepare_cached(
                                    "SELECT quantity_on_hand, quantity_allocated FROM inventory_bin_levels "
                                    "WHERE bin_id = ?1 AND sku = ?2"));
    select.bind_int(1, bin.id).bind_text(2, sku);
    KR_ASSIGN(bool row, select.step());
    if (row) {
      exists = true;
      KR_ASSIGN(std::string on_hand_text, select.get_text(0));
      KR_ASSIGN(std::string allocated_text, select.get_text(1));
      KR_ASSIGN(on_hand, stored_quantity(on_hand_text, kLevelRecord, "quantity_on_hand"));
      KR_ASSIGN(allocated, stored_quantity(allocated_text, kLevelRecord, "quantity_allocated"));
    }
  }
  KR_ASSIGN(Decimal new_on_hand, checked(on_hand.checked_add(on_hand_delta)));
  KR_ASSIGN(Decimal new_allocated, checked(allocated.checked_add(allocated_delta)));
  // Each quantity is tested by itself before availability, because a negative allocation would
  // raise the available figure. With 10 on hand, 2 allocated and an allocated change of -5,
  // allocated becomes -3 and available 13, which the next test alone would accept.
  if (new_on_hand.is_negative() || new_allocated.is_negative())
    return Err(boxed(CommerceError::insufficient_stock(sku, on_hand_delta.abs().to_string(), on_hand.to_string())));
  KR_ASSIGN(Decimal new_available, checked(new_on_hand.checked_sub(new_allocated)));
  if (new_available.is_negative()) {
    // The error reports what was available before the change, not the negative result.
    KR_ASSIGN(Decimal available, checked(on_hand.checked_sub(allocated)));
    return Err(boxed(CommerceError::insufficient_stock(sku, on_hand_delta.abs().to_string(), available.to_string())));
  }
  // Only a rise is held against the capacity: a bin left above a lowered
  // capacity must still be emptied.
  if (bin.capacity && on_hand_delta.is_positive() && new_on_hand > *bin.capacity) {
    // `naming` affects only this message: it selects the bin's code or its numeric id.
    const std::string name = naming == BinNaming::Code ? bin.code : std::to_string(bin.id);
    return Err(boxed(CommerceError::validation("Bin " + name + " capacity " + bin.capacity->to_string() +
                                               " exceeded: " + new_on_hand.to_string() + " on hand after adjustment")));
  }
  // The flag from the read picks the statement, which holds only if no other writer can add or
  // remove the row in between; the caller's write unit has to guarantee that.
  if (exists) {
    KR_ASSIGN(Statement update, connection.prepare_cached(
                                    "UPDATE inventory_bin_levels SET quantity_on_hand = ?1, quantity_allocated = ?2, "
                                    "updated_at = ?3 WHERE bin_id = ?4 AND sku = ?5"));
    // The sums are made in Decimal and written as text, because arithmetic inside SQLite would
    // turn them into integers or floating point and lose exactness or scale. A level that falls to
    // zero keeps its row.
    update.bind_text(1, storage::decimal_to_string(new_on_hand))
        .bind_text(2, storage::decimal_to_string(new_allocated))
        .bind_text(3, now)
        .bind_int(4, bin.id)
        .bind_text(5, sku);
    KR_TRY(update.execute());
  } else {
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT INTO inventory_bin_levels (bin_id, sku, quantity_on_hand, "
                                    "quantity_allocated, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)"));
    insert.bind_int(1, bin.id)
        .bind_text(2, sku)
        .bind_text(3, storage::decimal_to_string(new_on_hand))
        .bind_text(4, storage::decimal_to_string(new_allocated))
        .bind_text(5, now);
    KR_TRY(insert.execute());
  }
  // The result is assembled from the values just written, without reading the row again. The moves
  // below empty the local quantities, so they must not be used after this point.
  BinStockLevel level;
  level.bin_id = bin.id;
  level.warehouse_id = bin.warehouse_id;
  level.sku = sku;
  level.quantity_on_hand = std::move(new_on_hand);
  level.quantity_allocated = std::move(new_allocated);
  level.quantity_available = std::move(new_available);
  // The row keeps `now` exactly as given; only the returned record needs it as an Instant, and it
  // takes the current time if the text does not parse.
  auto written = Instant::parse_rfc3339(now);
  level.updated_at = written.ok() ? written.value() : Instant::now();
  return level;
}

// Repeats a bin's change on the warehouse's balance, so it should receive the same deltas that
// apply_bin_level_delta accepted. The location row may be inserted before the stock test, so a
// refusal here relies on the caller's unit rolling back, as does the bin change made earlier.
Status<SqliteAccessError> sync_bin_delta_to_inventory_balance(Connection& connection, std::int32_t warehouse_id,
                                                              const std::string& sku, const Decimal& on_hand_delta,
                                                              const Decimal& allocated_delta,
                                                              const std::string& reason,
                                                              const std::optional<std::string>& reference_type,
                                                              const std::optional<std::string>& reference_id,
                                                              const std::string& now) {
  std::int64_t item_id = 0;
  {
    // Balances and transactions are keyed by item id, not by SKU, so the item must already exist;
    // it is not created here.
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT id FROM inventory_items WHERE sku = ?1"));
    select.bind_text(1, sku);
    KR_ASSIGN(bool row, select.step());
    if (!row)
      return Err(boxed(CommerceError::validation("Inventory item " + sku +
                                                 " not found; create it before stocking bins")));
    KR_ASSIGN(item_id, select.get_i64(0));
  }
  // Fallbacks for a warehouse id without a row: id 7 gives "WH-7" and "Warehouse 7". A row that is
  // found replaces both.
  std::string code = "WH-" + std::to_string(warehouse_id);
  std::string name = "Warehouse " + std::to_string(warehouse_id);
  {
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT code, name FROM warehouses WHERE id = ?1"));
    select.bind_int(1, warehouse_id);
    KR_ASSIGN(bool row, select.step());
    if (row) {
      KR_ASSIGN(code, select.get_text(0));
      KR_ASSIGN(name, select.get_text(1));
    }
  }
  {
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (?1, ?2, ?3)"));
    // The location takes the warehouse's id, which is why the statements below use warehouse_id as
    // location_id. When that location already exists the insert is skipped, and its name and code
    // stay as they are.
    insert.bind_int(1, warehouse_id).bind_text(2, name).bind_text(3, code);
    KR_TRY(insert.execute());
  }
  Decimal on_hand, allocated;
  // Also serves as the sign that a balance row exists. While it is empty, both quantities count as
  // zero and the row is inserted below.
  std::optional<std::int64_t> version;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached(
                                    "SELECT quantity_on_hand, quantity_allocated, version FROM inventory_balances "
                                    "WHERE item_id = ?1 AND location_id = ?2"));
    select.bind_int(1, item_id).bind_int(2, warehouse_id);
    KR_ASSIGN(bool row, select.step());
    if (row) {
      KR_ASSIGN(std::string on_hand_text, select.get_text(0));
      KR_ASSIGN(std::string allocated_text, select.get_text(1));
      KR_ASSIGN(version, select.get_i64(2));
      KR_ASSIGN(on_hand, stored_quantity(on_hand_text, kBalanceRecord, "quantity_on_hand"));
      KR_ASSIGN(allocated, stored_quantity(allocated_text, kBalanceRecord, "quantity_allocated"));
    }
  }
  KR_ASSIGN(Decimal new_on_hand, checked(on_hand.checked_add(on_hand_delta)));
  KR_ASSIGN(Decimal new_allocated, checked(allocated.checked_add(allocated_delta)));
  KR_ASSIGN(Decimal new_available, checked(new_on_hand.checked_sub(new_allocated)));
  // The balance can refuse what the bin accepted, since it may hold allocations the bin level does
  // not. With 10 on hand in both but 8 allocated only in the balance, -5 leaves the bin at 5 but
  // the balance at -3 available, so it is refused with 2 available.
  if (new_on_hand.is_negative() || new_allocated.is_negative() || new_available.is_negative()) {
    KR_ASSIGN(Decimal available, checked(on_hand.checked_sub(allocated)));
    return Err(boxed(CommerceError::insufficient_stock(sku, on_hand_delta.abs().to_string(), available.to_string())));
  }
  // Each update raises the version by one, so code that kept an earlier number can tell that the
  // balance has changed since.
  if (version) {
    // The unit holds the write lock, so the version read above is current.
    KR_ASSIGN(Statement update, connection.prepare_cached(
                                    "UPDATE inventory_balances SET quantity_on_hand = ?1, quantity_allocated = ?2, "
                                    "quantity_available = ?3, version = version + 1, updated_at = ?4 "
                                    "WHERE item_id = ?5 AND location_id = ?6 AND version = ?7"));
    // Unlike a bin level, the balance stores its available quantity, so all three figures must be
    // written together or they would disagree.
    update.bind_text(1, storage::decimal_to_string(new_on_hand))
        .bind_text(2, storage::decimal_to_string(new_allocated))
        .bind_text(3, storage::decimal_to_string(new_available))
        .bind_text(4, now)
        .bind_int(5, item_id)
        .bind_int(6, warehouse_id)
        .bind_int(7, *version);
    KR_TRY(update.execute());
  } else {
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, "
                                    "quantity_allocated, quantity_available, updated_at) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    // The version is not among the inserted columns, so a new row starts with the column's
    // default.
    insert.bind_int(1, item_id)
        .bind_int(2, warehouse_id)
        .bind_text(3, storage::decimal_to_string(new_on_hand))
        .bind_text(4, storage::decimal_to_string(new_allocated))
        .bind_text(5, storage::decimal_to_string(new_available))
        .bind_text(6, now);
    KR_TRY(insert.execute());
  }
  // A change of the allocated quantity alone moves no stock: nothing to log.
  if (!on_hand_delta.is_zero()) {
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT INTO inventory_transactions (item_id, location_id, transaction_type, "
                                    "quantity, reference_type, reference_id, reason, created_at) "
                                    "VALUES (?1, ?2, 'adjustment', ?3, ?4, ?5, ?6, ?7)"));
    // The transaction keeps the sign of the change: taking out 5 is logged as -5. A bin movement
    // instead holds a positive amount and shows direction by its from and to bins.
    insert.bind_int(1, item_id)
        .bind_int(2, warehouse_id)
        .bind_text(3, storage::decimal_to_string(on_hand_delta))
        .bind_optional_text(4, reference_type)
        .bind_optional_text(5, reference_id)
        .bind_text(6, reason)
        .bind_text(7, now);
    KR_TRY(insert.execute());
  }
  return Unit{};
}

// Only appends to the log: it changes no level and does not test the quantity or the bins. The
// returned id, as text, is what load_bin_movement needs to read the stored record back.
Result<Uuid, SqliteAccessError> insert_bin_movement(Connection& connection, const BinMovementEntry& movement,
                                                    const std::string& now) {
  // The id is made here and not by the database, so it is known without a query after the insert.
  const Uuid id = Uuid::new_v4();
  KR_ASSIGN(Statement insert, connection.prepare_cached(
                                  "INSERT INTO inventory_bin_movements (id, movement_type, from_bin_id, to_bin_id, "
                                  "sku, quantity, reason, reference_type, reference_id, performed_by, created_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  insert.bind_text(1, id.to_string()).bind_text(2, bin_movement_type_text(movement.movement_type));
  // An absent side is bound to NULL explicitly, since SQLite keeps earlier bindings when a
  // prepared statement is reset and reused.
  if (movement.from_bin_id) insert.bind_int(3, *movement.from_bin_id);
  else insert.bind_null(3);
  if (movement.to_bin_id) insert.bind_int(4, *movement.to_bin_id);
  else insert.bind_null(4);
  insert.bind_text(5, movement.sku)
      .bind_text(6, storage::decimal_to_string(movement.quantity))
      .bind_optional_text(7, movement.reason)
      .bind_optional_text(8, movement.reference_type)
      .bind_optional_text(9, movement.reference_id)
      .bind_optional_text(10, movement.performed_by)
      .bind_text(11, now);
  KR_TRY(insert.execute());
  return id;
}

}  // namespace kestrune::warehouse
