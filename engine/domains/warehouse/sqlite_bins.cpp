// SQLite bins: creation, lookup, update, listing, counting and deletion of
// bins, and the reads of their stock levels. Create and update are one
// autocommit statement each; delete is one write unit so no level can change
// between its stock check and the deletion.
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/unicode_case.hpp"
#include "engine/domains/warehouse/bin_repository.hpp"
#include "engine/domains/warehouse/bin_stock.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

// The text is built once, on the first call, and then shared by get and read_back, so both select
// the same columns from kBinColumns.
const std::string& select_bin_by_id() {
  static const std::string sql = "SELECT " + std::string(kBinColumns) + " FROM warehouse_bins WHERE id = ?1";
  return sql;
}

// Callers add their own WHERE and ORDER BY, so this text must stop before any condition. The inner
// join supplies warehouse_id, which is selected from the bin row, and it leaves out a level whose
// bin row does not exist.
constexpr std::string_view kLevelQuery =
    "SELECT l.bin_id, b.warehouse_id, l.sku, l.quantity_on_hand, l.quantity_allocated, l.updated_at "
    "FROM inventory_bin_levels l JOIN warehouse_bins b ON b.id = l.bin_id";

SqliteAccessError invalid(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation(std::move(message)));
}

Status<CommerceError> check_capacity(const std::optional<Decimal>& capacity) {
  if (capacity && !capacity->is_positive()) return Err(CommerceError::validation("Bin capacity must be positive"));
  return Unit{};
}

// The bin just written, read back on the writing connection.
Result<WarehouseBin, SqliteAccessError> read_back(Connection& connection, std::int64_t id) {
  // A missing row is an error here, unlike in get and get_by_code, because the caller has just
  // written it. NoRow is turned into not_found; any other error passes through unchanged.
  auto bin = query_warehouse_bin_row(connection, select_bin_by_id(), {SqlParam(id)});
  if (!bin.ok() && bin.error().kind() == SqliteAccessError::Kind::NoRow)
    return Err(SqliteAccessError::boxed(CommerceError::not_found()));
  return bin;
}

// The condition shared by list and count, with its parameters in order.
void append_bin_filter(storage::StatementBuilder& q, const WarehouseBinFilter& filter) {
  // The condition that is true for every row lets each filter follow in the same way, whichever
  // ones are set, and keeps the SQL valid when none is. Only equality filters belong here: limit
  // and offset are added by list itself, so count ignores them.
  q.append(" WHERE 1=1");
  if (filter.warehouse_id) q.equal("warehouse_id", std::int64_t{*filter.warehouse_id});
  if (filter.bin_type) q.equal("bin_type", std::string(bin_type_text(*filter.bin_type)));
  if (filter.zone) q.equal("zone", *filter.zone);
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
}

}  // namespace

Result<WarehouseBin, CommerceError> SqliteBinRepository::create(CreateWarehouseBin request) const {
  // Trimming comes before the empty check, so a code made only of whitespace is refused. The
  // trimmed copy is also what gets stored: " A-01 " is saved as "A-01".
  const std::string code(trim_unicode_whitespace(request.code));
  if (code.empty()) return Err(CommerceError::validation("Bin code cannot be empty"));
  KR_TRY(check_capacity(request.capacity));
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<WarehouseBin, SqliteAccessError> {
    {
      // Checking the warehouse first gives the caller a validation message that names the missing
      // id. The enclosing block ends the select's lifetime before the insert is prepared.
      KR_ASSIGN(Statement select, c.prepare_cached("SELECT id FROM warehouses WHERE id = ?1"));
      select.bind_int(1, request.warehouse_id);
      KR_ASSIGN(bool found, select.step());
      if (!found) return Err(invalid("Warehouse " + std::to_string(request.warehouse_id) + " not found"));
    }
    const std::string now = storage::now_text();
    // ?10 is used twice, so a new bin starts with equal created_at and updated_at. is_active is
    // the literal 1, so a bin is always created active.
    KR_ASSIGN(Statement insert, c.prepare_cached(
                                    "INSERT INTO warehouse_bins (warehouse_id, code, zone, aisle, rack, shelf, "
                                    "position, bin_type, is_active, capacity, created_at, updated_at) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?10, ?10)"));
    insert.bind_int(1, request.warehouse_id)
        .bind_text(2, code)
        .bind_optional_text(3, request.zone)
        .bind_optional_text(4, request.aisle)
        .bind_optional_text(5, request.rack)
        .bind_optional_text(6, request.shelf)
        .bind_optional_text(7, request.position)
        .bind_text(8, bin_type_text(request.bin_type));
    // Capacity is stored as decimal text, so it does not pass through floating point on its way to
    // the database.
    if (request.capacity) insert.bind_text(9, storage::decimal_to_string(*request.capacity));
    else insert.bind_null(9);
    insert.bind_text(10, now);
    KR_TRY(insert.execute());
    // The last insert rowid belongs to one connection, so it has to be read from the connection
    // that ran the insert, before that connection inserts anything else.
    return read_back(c, sqlite3_last_insert_rowid(c.handle()));
  });
}

Result<std::optional<WarehouseBin>, CommerceError> SqliteBinRepository::get(std::int32_t id) const {
  return storage::query_optional_row<WarehouseBin>(pool_, select_bin_by_id(), {SqlParam(std::int64_t{id})},
                                                   map_warehouse_bin_row);
}

Result<std::optional<WarehouseBin>, CommerceError> SqliteBinRepository::get_by_code(std::int32_t warehouse_id,
                                                                                   const std::string& code) const {
  static const std::string sql =
      "SELECT " + std::string(kBinColumns) + " FROM warehouse_bins WHERE warehouse_id = ?1 AND code = ?2";
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<WarehouseBin>, SqliteAccessError> {
        // An unknown code is a normal answer here: NoRow becomes an empty optional, and only other
        // failures reach the caller as errors.
        auto bin = query_warehouse_bin_row(c, sql, {SqlParam(std::int64_t{warehouse_id}), SqlParam(code)});
        if (bin.ok()) return std::optional<WarehouseBin>(std::move(bin).value());
        if (bin.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<WarehouseBin>();
        return Err(std::move(bin).error());
      });
}

Result<WarehouseBin, CommerceError> SqliteBinRepository::update(std::int32_t id, UpdateWarehouseBin request) const {
  // The outer optional says whether capacity is to change, the inner one holds the new value. Only
  // a change is checked, and a change to "no capacity" passes the check.
  if (request.capacity) KR_TRY(check_capacity(*request.capacity));
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<WarehouseBin, SqliteAccessError> {
    // updated_at always moves, even when no field is given.
    storage::StatementBuilder q("UPDATE warehouse_bins SET updated_at = ?");
    q.bind(SqlParam(storage::now_text()));
    // An absent value leaves the column as it is. These fields can be replaced but not set to NULL
    // through this method, unlike capacity below.
    auto text_field = [&](const char* column, const std::optional<std::string>& value) {
      if (value) q.set(column, *value);
    };
    text_field("zone", request.zone);
    text_field("aisle", request.aisle);
    text_field("rack", request.rack);
    text_field("shelf", request.shelf);
    text_field("position", request.position);
    if (request.bin_type) q.set("bin_type", std::string(bin_type_text(*request.bin_type)));
    if (request.is_active) q.set("is_active", storage::flag_param(*request.is_active));
    // There are three cases: an absent outer optional keeps the stored capacity, an empty inner
    // one writes NULL, and an inner value writes its decimal text.
    if (request.capacity) {
      q.set("capacity",
            *request.capacity ? SqlParam(storage::decimal_to_string(**request.capacity)) : SqlParam(nullptr));
    }
    q.append(" WHERE id = ?");
    // The placeholders are unnumbered, so parameters must be added in the order their marks appear
    // in the SQL. The id comes last because WHERE follows all assignments. With only zone given,
    // the order is time, zone, id.
    q.bind(std::int64_t{id});
    KR_ASSIGN(Statement statement, c.prepare(q.sql()));
    storage::bind_params(statement, q.params());
    KR_ASSIGN(std::int64_t changed, statement.execute());
    // SQLite counts matched rows even when the new values equal the old ones, so zero changes can
    // only mean that no bin has this id.
    if (changed == 0) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    return read_back(c, id);
  });
}

Result<std::vector<WarehouseBin>, CommerceError> SqliteBinRepository::list(WarehouseBinFilter filter) const {
  storage::StatementBuilder q("SELECT " + std::string(kBinColumns) + " FROM warehouse_bins");
  append_bin_filter(q, filter);
  q.append(" ORDER BY warehouse_id, code");
  // Unlike most lists there is no default page: without a limit every bin
  // is returned and an offset alone means nothing.
  if (filter.limit) {
    // A limit above kMaxBinPage is lowered to it without an error, so a caller may get fewer rows
    // than it asked for.
    q.bound_limit(std::min(*filter.limit, kMaxBinPage));
    // SQLite accepts OFFSET only after LIMIT, hence the nesting. With offset 40 and no limit, the
    // offset is dropped and the list starts at the first bin.
    if (filter.offset) q.append(" OFFSET ?").bind(std::int64_t{*filter.offset});
  }
  return storage::query_rows<WarehouseBin>(pool_, q.sql(), q.params(), map_warehouse_bin_row);
}

// Counts all bins that match the filter, not just one page: limit and offset in the filter have no
// effect, so the result can serve as the total for list.
Result<std::int64_t, CommerceError> SqliteBinRepository::count(WarehouseBinFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM warehouse_bins");
  append_bin_filter(q, filter);
  return storage::run_on_pooled_connection(pool_,
                                           [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

Status<CommerceError> SqliteBinRepository::delete_bin(std::int32_t id) const {
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // The bin is loaded only for its error: if the load fails, the unit ends before any level is
    // read or deleted.
    KR_TRY(load_warehouse_bin(c, id));
    // Levels are collected first and judged afterwards, so the select is finished and out of scope
    // before the deletes touch the same table.
    std::vector<std::pair<std::string, std::string>> levels;
    {
      KR_ASSIGN(Statement select, c.prepare_cached(
                                      "SELECT quantity_on_hand, quantity_allocated FROM inventory_bin_levels "
                                      "WHERE bin_id = ?1"));
      select.bind_int(1, id);
      for (;;) {
        KR_ASSIGN(bool row, select.step());
        if (!row) break;
        KR_ASSIGN(std::string on_hand, select.get_text(0));
        KR_ASSIGN(std::string allocated, select.get_text(1));
        levels.emplace_back(std::move(on_hand), std::move(allocated));
      }
    }
    for (const auto& [on_hand_text, allocated_text] : levels) {
      auto on_hand = storage::parse_decimal_field(on_hand_text, "inventory_bin_level", "quantity_on_hand");
      if (!on_hand.ok()) return Err(SqliteAccessError::boxed(std::move(on_hand).error()));
      auto allocated = storage::parse_decimal_field(allocated_text, "inventory_bin_level", "quantity_allocated");
      if (!allocated.ok()) return Err(SqliteAccessError::boxed(std::move(allocated).error()));
      // Either quantity alone blocks the deletion: 0 on hand with 2 allocated is refused, and so
      // is a negative amount. The test runs on parsed decimals, so a level stored as "0.00" counts
      // as empty where a text comparison with "0" would not.
      if (!on_hand->is_zero() || !allocated->is_zero())
        return Err(SqliteAccessError::boxed(CommerceError::not_permitted(
            "Bin " + std::to_string(id) + " still holds stock; move or adjust it out first")));
    }
    // By now every remaining level is zero, so no stock is lost. The level rows go before the bin
    // they refer to, and both deletes share the unit, so a failure of the second also undoes the
    // first.
    KR_TRY(storage::run_statement(c, "DELETE FROM inventory_bin_levels WHERE bin_id = ?1", {SqlParam(std::int64_t{id})}));
    KR_TRY(storage::run_statement(c, "DELETE FROM warehouse_bins WHERE id = ?1", {SqlParam(std::int64_t{id})}));
    return Unit{};
  }));
  return Unit{};
}

Result<std::vector<BinStockLevel>, CommerceError> SqliteBinRepository::get_bin_stock(std::int32_t bin_id) const {
  // Starts from the level rows, so a bin without levels and an unknown bin id look the same to
  // this query: no rows.
  static const std::string sql = std::string(kLevelQuery) + " WHERE l.bin_id = ?1 ORDER BY l.sku";
  return storage::query_rows<BinStockLevel>(pool_, sql, {SqlParam(std::int64_t{bin_id})}, map_bin_stock_level_row);
}

Result<std::vector<BinStockLevel>, CommerceError> SqliteBinRepository::get_bins_for_sku(std::int32_t warehouse_id,
                                                                                       const std::string& sku) const {
  static const std::string sql =
      std::string(kLevelQuery) + " WHERE b.warehouse_id = ?1 AND l.sku = ?2 ORDER BY l.bin_id";
  return storage::query_rows<BinStockLevel>(pool_, sql, {SqlParam(std::int64_t{warehouse_id}), SqlParam(sku)},
                                            map_bin_stock_level_row);
}

}  // namespace kestrune::warehouse
