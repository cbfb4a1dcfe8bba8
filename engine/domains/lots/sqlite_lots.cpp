// SQLite lots: creation with the first journal and location rows, lookups,
// partial updates, the filtered list and count, deletion, and the batches.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_write.hpp"
#include "engine/domains/lots/repository.hpp"
#include "engine/domains/lots/rows.hpp"

namespace kestrune::lots {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Rows of the lot list without a limit; no maximum applies.
constexpr std::uint32_t kDefaultLotPage = 100;

// Reserved and quarantined are fixed at zero and take no parameter. The remaining 18 placeholders
// are filled by position from lot_params in create.
constexpr std::string_view kInsertLot =
    "INSERT INTO lots (id, lot_number, sku, status, quantity_produced, quantity_remaining, quantity_reserved, "
    "quantity_quarantined, production_date, expiration_date, best_before_date, supplier_lot, supplier_id, "
    "work_order_id, purchase_order_id, cost_per_unit, attributes, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, '0', '0', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Writes the first journal row of a new lot directly, with the destination location that the stock
// was received into.
constexpr std::string_view kInsertCreationRow =
    "INSERT INTO lot_transactions (id, lot_id, transaction_type, quantity, reference_type, reference_id, "
    "to_location_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertLocation =
    "INSERT INTO lot_locations (lot_id, location_id, quantity, updated_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kSelectByNumber = "SELECT * FROM lots WHERE lot_number = ?";
constexpr std::string_view kCountJournal = "SELECT COUNT(*) FROM lot_transactions WHERE lot_id = ?";
// Limited to the received type, so a journal row of another kind is never removed by it.
constexpr std::string_view kDeleteCreationRow =
    "DELETE FROM lot_transactions WHERE lot_id = ? AND transaction_type = 'received'";
constexpr std::string_view kDeleteLot = "DELETE FROM lots WHERE id = ?";

// The remaining quantity is decimal text: compared as text, "0.00" would be
// above 0 and "10" below "9". As a number only the sign matters here, which
// a REAL holds exactly for every decimal the engine writes.
constexpr std::string_view kHasQuantity = "CAST(quantity_remaining AS REAL) > 0";

// The WHERE part shared by the list and the count, with its values in order.
struct LotConditions {
  // A condition that is true for every row lets each later one be added with a leading AND, and an
  // empty filter still gives a valid WHERE that matches all lots.
  std::string sql = "1=1";
  SqlParams params;

  explicit LotConditions(const LotFilter& f) {
    // Each call adds a condition and its value together, which keeps the values in the order of
    // the placeholders. Filtering by sku and status gives "1=1 AND sku = ? AND status = ?" with
    // two values.
    if (f.sku) add("sku = ?", *f.sku);
    if (f.lot_number) add("lot_number = ?", *f.lot_number);
    if (f.status) add("status = ?", std::string(lot_status_text(*f.status)));
    if (f.supplier_id) add("supplier_id = ?", f.supplier_id->to_string());
    // False behaves like an unset filter; it does not select the empty lots. The condition has no
    // placeholder, so it is appended without going through add.
    if (f.has_quantity.value_or(false)) {
      sql += " AND ";
      sql += kHasQuantity;
    }
  }
  // The condition must be fixed SQL text with exactly one placeholder. What the caller supplied
  // goes only into the bound value.
  void add(std::string_view condition, std::string value) {
    sql += " AND ";
    sql += condition;
    params.emplace_back(std::move(value));
  }
};

template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  // For calls made on a connection directly, as in update, where the SQLite error has to be
  // translated to the repository's error type by hand.
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// The first lot of a query by one text value, or none.
Result<std::optional<Lot>, SqliteAccessError> optional_lot(Connection& connection, std::string_view sql,
                                                          const std::string& value) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, value);
  return storage::first_row<Lot>(select, map_lot_row);
}

}  // namespace

Result<Lot, CommerceError> SqliteLotRepository::create(CreateLot input) const {
  const Instant now = Instant::now();
  Lot lot;
  lot.id = Uuid::new_v4();
  // Reads the SKU for a generated number, so it must stay ahead of the line that moves the SKU out
  // of the input.
  lot.lot_number =
      input.lot_number ? std::move(*input.lot_number) : generate_lot_number(input.sku, now, Uuid::new_v4());
  lot.sku = std::move(input.sku);
  lot.status = LotStatus::Active;
  // A new lot starts full: the produced and remaining quantities are the same. This object is also
  // what the caller gets back, without a read from the database, so its fields have to agree with
  // the row that is inserted.
  lot.quantity_produced = input.quantity;
  lot.quantity_remaining = input.quantity;
  lot.production_date = input.production_date.value_or(now);
  lot.expiration_date = input.expiration_date;
  lot.best_before_date = input.best_before_date;
  lot.supplier_lot = std::move(input.supplier_lot);
  lot.supplier_id = input.supplier_id;
  lot.work_order_id = input.work_order_id;
  lot.purchase_order_id = input.purchase_order_id;
  lot.cost_per_unit = input.cost_per_unit;
  // Missing attributes become an empty object, so the column always receives valid JSON text.
  lot.attributes = input.attributes ? std::move(*input.attributes) : json::Value::object();
  lot.notes = std::move(input.notes);
  lot.created_at = now;
  lot.updated_at = now;

  std::string reference_type = "lot_creation";
  Uuid reference_id = lot.id;
  // A lot with both orders is journalled under its work order; the purchase order is still stored
  // on the lot. With neither, the row refers to the lot itself.
  if (lot.work_order_id) {
    reference_type = "work_order";
    reference_id = *lot.work_order_id;
  } else if (lot.purchase_order_id) {
    reference_type = "purchase_order";
    reference_id = *lot.purchase_order_id;
  }

  const std::string id_text = lot.id.to_string();
  const std::string now_text = now.to_rfc3339();
  const std::string quantity_text = lot.quantity_remaining.to_string();
  // Bound by position, so the order must follow the columns of kInsertLot. The quantity and the
  // timestamp each appear twice, once for either of the two columns they fill.
  const SqlParams lot_params = {
      id_text,
      lot.lot_number,
      lot.sku,
      std::string(lot_status_text(LotStatus::Active)),
      quantity_text,
      quantity_text,
      instant_param(lot.production_date),
      optional_instant_param(lot.expiration_date),
      optional_instant_param(lot.best_before_date),
      storage::optional_text_param(lot.supplier_lot),
      storage::optional_uuid_param(lot.supplier_id),
      storage::optional_uuid_param(lot.work_order_id),
      storage::optional_uuid_param(lot.purchase_order_id),
      optional_decimal_param(lot.cost_per_unit),
      json::to_compact(lot.attributes),
      storage::optional_text_param(lot.notes),
      now_text,
      now_text,
  };
  // The location is optional here and is stored as empty when not given, while the lot_locations
  // row below is skipped altogether.
  const SqlParams journal_params = {
      Uuid::new_v4().to_string(),
      id_text,
      std::string(lot_transaction_type_text(LotTransactionType::Received)),
      quantity_text,
      reference_type,
      reference_id.to_string(),
      storage::optional_i32_param(input.location_id),
      now_text,
  };
  // The lot, its journal row and its location row are written in one unit, so a failure in a later
  // insert does not leave a lot without its history. The parameters are built beforehand to keep
  // the unit short.
  auto unit = run_lot_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertLot, lot_params));
    KR_TRY(storage::run_statement(c, kInsertCreationRow, journal_params));
    if (input.location_id) {
      KR_TRY(storage::run_statement(c, kInsertLocation,
                                    {id_text, std::int64_t{*input.location_id}, quantity_text, now_text}));
    }
    return Unit{};
  });
  KR_TRY(unit);
  return lot;
}

Result<std::optional<Lot>, CommerceError> SqliteLotRepository::get(const Uuid& id) const {
  // A plain read, so it runs on a pooled connection without a lot unit. A missing lot is an empty
  // result here and not an error, unlike in the methods that change a lot.
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::optional<Lot>, SqliteAccessError> {
    auto lot = query_lot_by_id(c, id);
    if (lot.ok()) return std::optional<Lot>(std::move(lot).value());
    if (lot.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Lot>();
    return Err(std::move(lot).error());
  });
}

Result<std::optional<Lot>, CommerceError> SqliteLotRepository::get_by_number(const std::string& lot_number) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return optional_lot(c, kSelectByNumber, lot_number); });
}

Result<Lot, CommerceError> SqliteLotRepository::update(const Uuid& id, UpdateLot changes) const {
  // Starting with updated_at keeps the SET list from ever being empty and lets each further column
  // begin with a comma. Changing status and notes gives "UPDATE lots SET updated_at = ?, status =
  // ?, notes = ? WHERE id = ?".
  std::string sql = "UPDATE lots SET updated_at = ?";
  SqlParams params = {Instant::now().to_rfc3339()};
  // The column name goes into the SQL text as it is, so it must be one of the literals below; the
  // value is always bound.
  auto set = [&](std::string_view column, SqlParam value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  // An absent field leaves its column unchanged; it does not clear it.
  if (changes.status) set("status", std::string(lot_status_text(*changes.status)));
  if (changes.expiration_date) set("expiration_date", instant_param(*changes.expiration_date));
  if (changes.best_before_date) set("best_before_date", instant_param(*changes.best_before_date));
  if (changes.cost_per_unit) set("cost_per_unit", decimal_param(*changes.cost_per_unit));
  if (changes.attributes) set("attributes", json::to_compact(*changes.attributes));
  if (changes.notes) set("notes", *changes.notes);
  sql += " WHERE id = ?";
  // The id belongs to the last placeholder, so it can be added only after every changed column.
  params.emplace_back(id.to_string());

  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(storage::run_statement(*connection, sql, params)));
  // The first connection is still held while the lot is read back.
  KR_ASSIGN(std::optional<Lot> lot, get(id));
  // An UPDATE that matches no row succeeds in SQLite, so an unknown id shows up only when the lot
  // is read back.
  if (!lot) return Err(CommerceError::not_found());
  return std::move(*lot);
}

Result<std::vector<Lot>, CommerceError> SqliteLotRepository::list(LotFilter filter) const {
  LotConditions where(filter);
  // The limit and offset placeholders come after the WHERE part, so their values are appended
  // after the filter's own.
  std::string sql = "SELECT * FROM lots WHERE " + where.sql + " ORDER BY created_at DESC LIMIT ? OFFSET ?";
  where.params.emplace_back(std::int64_t{filter.limit.value_or(kDefaultLotPage)});
  where.params.emplace_back(std::int64_t{filter.offset.value_or(0)});
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Lot>, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(sql));
    storage::bind_params(select, where.params);
    return query_lot_rows(select);
  });
}

// The creation row goes with its lot: it records only that the lot came
// into being, and would otherwise keep every lot from ever being deleted.
Status<CommerceError> SqliteLotRepository::delete_lot(const Uuid& id) const {
  const std::string id_text = id.to_string();
  return run_lot_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // Counted in the same unit as the deletes, so no journal row can be added between the check
    // and the removal.
    KR_ASSIGN(std::int64_t rows, storage::query_count(c, kCountJournal, {id_text}));
    // One row is expected from the lot's creation; a second means that something has happened to
    // the lot since. Nothing has been deleted at this point.
    if (rows > 1) return invalid("Cannot delete lot with transaction history");
    // The journal row goes first, so it never refers to a lot that is already gone.
    KR_TRY(storage::run_statement(c, kDeleteCreationRow, {id_text}));
    KR_TRY(storage::run_statement(c, kDeleteLot, {id_text}));
    return Unit{};
  });
}

Result<std::vector<Lot>, CommerceError> SqliteLotRepository::get_by_sku(const std::string& sku) const {
  // Built on list, so the result comes newest first. Lots that are active but have nothing
  // remaining are left out.
  LotFilter filter;
  filter.sku = sku;
  filter.status = LotStatus::Active;
  filter.has_quantity = true;
  return list(std::move(filter));
}

Result<std::int64_t, CommerceError> SqliteLotRepository::count(LotFilter filter) const {
  // Uses the same conditions as list but ignores the filter's limit and offset, so it gives the
  // number of all matching lots and not the size of one page.
  const LotConditions where(filter);
  const std::string sql = "SELECT COUNT(*) FROM lots WHERE " + where.sql;
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return storage::query_count(c, sql, where.params); });
}

Result<BatchResult<Lot>, CommerceError> SqliteLotRepository::create_batch(std::vector<CreateLot> items) const {
  BatchResult<Lot> result;
  result.succeeded.reserve(items.size());
  // Every item is created in a unit of its own. A failed item does not undo the ones before it or
  // stop the ones after it.
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto created = create(std::move(items[i]));
    if (created.ok()) {
      result.add_success(std::move(created).value());
    } else {
      // The item has been moved into create by now, so the failure is identified by its position
      // in the input.
      result.add_failure(BatchItemError::from_error(i, std::nullopt, created.error()));
    }
  }
  return result;
}

Result<std::vector<Lot>, CommerceError> SqliteLotRepository::get_batch(const std::vector<Uuid>& ids) const {
  std::vector<Lot> found;
  // Follows the order of the ids. Unknown ones are skipped, so the result can be shorter than the
  // request, and a repeated id gives its lot twice. A database error ends the whole call without a
  // partial list.
  for (const Uuid& id : ids) {
    KR_ASSIGN(std::optional<Lot> lot, get(id));
    if (lot) found.push_back(std::move(*lot));
  }
  return found;
}

}  // namespace kestrune::lots
