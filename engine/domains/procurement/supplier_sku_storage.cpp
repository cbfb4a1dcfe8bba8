// SQLite supplier SKUs: create, read, partial update, list, delete and the
// all-or-nothing bulk upsert keyed by the (product, supplier, code) triple.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/procurement/supplier_sku_repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Passed to the readers that parse a stored value into an id, decimal, currency or instant; the
// plain text, integer and flag readers take the column name alone.
constexpr std::string_view kRecord = "supplier_sku";
// Used by create. The bulk upsert has 'USD' written into its own SQL, so a change of default has
// to be made in both places.
constexpr std::string_view kDefaultCurrency = "USD";

constexpr std::string_view kSelectById = "SELECT * FROM supplier_skus WHERE id = ?";
// is_preferred is the literal 0 and has no placeholder, so the parameter list goes from the lead
// time straight to the two timestamps. There is no conflict clause: an existing triple makes the
// insert fail instead of changing the row.
constexpr std::string_view kInsert =
    "INSERT INTO supplier_skus (id, product_id, supplier_id, sku, unit_cost, currency, min_order_qty, "
    "lead_time_days, is_preferred, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)";
constexpr std::string_view kDelete = "DELETE FROM supplier_skus WHERE id = ?";
// "excluded" is the row the insert tried to add. On a conflict the cost and updated_at are taken
// from it, while id, currency, preferred flag and created_at keep their stored values. An item
// without a cost thus turns a stored 4.50 into NULL. SQLite accepts the conflict target only if a
// unique index covers exactly these three columns.
constexpr std::string_view kUpsert =
    "INSERT INTO supplier_skus (id, product_id, supplier_id, sku, unit_cost, currency, is_preferred, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, 'USD', 0, ?, ?) ON CONFLICT(product_id, supplier_id, sku) DO UPDATE SET "
    "unit_cost = excluded.unit_cost, updated_at = excluded.updated_at";

// Columns are found by name, so the column order behind SELECT * does not matter. The first column
// that fails to read ends the mapping with its error, and a half-filled record is not returned.
Result<SupplierSku, SqliteAccessError> map_supplier_sku_row(const Statement& row) {
  SupplierSku s;
  KR_ASSIGN(s.id, storage::uuid_of(row, kRecord, "id"));
  KR_ASSIGN(s.product_id, storage::uuid_of(row, kRecord, "product_id"));
  KR_ASSIGN(s.supplier_id, storage::uuid_of(row, kRecord, "supplier_id"));
  KR_ASSIGN(s.sku, storage::text_column(row, "sku"));
  // A NULL cost becomes an empty optional, which callers can tell apart from a cost of zero.
  KR_ASSIGN(s.unit_cost, storage::opt_decimal_of(row, kRecord, "unit_cost"));
  // Read in two steps, first the text and then the code, so a stored currency that does not parse
  // fails the row instead of falling back to the default.
  KR_ASSIGN(std::string currency, storage::text_column(row, "currency"));
  KR_ASSIGN(s.currency, storage::parse_currency_code_field(currency, kRecord));
  KR_ASSIGN(s.min_order_qty, storage::opt_decimal_of(row, kRecord, "min_order_qty"));
  KR_ASSIGN(s.lead_time_days, storage::optional_i32_column(row, "lead_time_days"));
  KR_ASSIGN(s.is_preferred, storage::flag_column(row, "is_preferred"));
  KR_ASSIGN(s.created_at, storage::instant_of(row, kRecord, "created_at"));
  KR_ASSIGN(s.updated_at, storage::instant_of(row, kRecord, "updated_at"));
  return s;
}

// Inside the caller's unit; no row is the no-row failure (NotFound).
Result<SupplierSku, SqliteAccessError> read_supplier_sku_by_id(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectById));
  s.bind_text(1, id);
  return storage::single_row<SupplierSku>(s, map_supplier_sku_row);
}

// Absent becomes NULL; a given zero is stored as its text.
SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return SqlParam(value->to_string());
  return SqlParam(nullptr);
}

}  // namespace

Result<SupplierSku, CommerceError> SqliteSupplierSkuRepository::create(CreateSupplierSku input) const {
  // Drawn once: every retry of the unit writes the same row.
  const std::string id = Uuid::new_v4().to_string();
  // One instant serves for created_at and updated_at, so the two are equal on a row that has not
  // been changed.
  const std::string now = Instant::now().to_rfc3339();
  // The order follows the placeholders of kInsert. The currency falls back to the default here,
  // before the write, so the column gets an explicit value.
  const SqlParams params = {
      id,
      input.product_id.to_string(),
      input.supplier_id.to_string(),
      input.sku,
      optional_decimal_param(input.unit_cost),
      input.currency ? input.currency->to_string() : std::string(kDefaultCurrency),
      optional_decimal_param(input.min_order_qty),
      storage::optional_i32_param(input.lead_time_days),
      now,
      now,
  };
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<SupplierSku, SqliteAccessError> {
    // A triple that already exists stops here, so the read-back does not run.
    KR_TRY(storage::run_statement(c, kInsert, params));
    return read_supplier_sku_by_id(c, id);
  });
}

Result<std::optional<SupplierSku>, CommerceError> SqliteSupplierSkuRepository::get(const Uuid& id) const {
  // A missing row is an empty optional here, while the read-back used by create and update treats
  // it as an error.
  return storage::query_optional_row<SupplierSku>(pool_, kSelectById, {id.to_string()}, map_supplier_sku_row);
}

Result<SupplierSku, CommerceError> SqliteSupplierSkuRepository::update(const Uuid& id,
                                                                       UpdateSupplierSku changes) const {
  const std::string id_text = id.to_string();
  // updated_at comes first and is set on every update. The SET list is therefore valid even when
  // no field is given, and each later column can start with a comma.
  std::string sql = "UPDATE supplier_skus SET updated_at = ?";
  SqlParams params = {Instant::now().to_rfc3339()};
  // Adds the column and its value together, so the n-th placeholder belongs to the n-th parameter.
  // With a code and a preferred flag given, the SQL becomes "SET updated_at = ?, sku = ?,
  // is_preferred = ? WHERE id = ?" with four parameters. The column names are literals from the
  // lines below; the callers' values travel as parameters.
  auto set = [&](std::string_view column, SqlParam value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  // The new code must still be unique for the row's product and supplier; if another row already
  // has it, the update fails.
  if (changes.sku) set("sku", *changes.sku);
  if (changes.unit_cost) set("unit_cost", changes.unit_cost->to_string());
  if (changes.currency) set("currency", changes.currency->to_string());
  if (changes.min_order_qty) set("min_order_qty", changes.min_order_qty->to_string());
  if (changes.lead_time_days) set("lead_time_days", std::int64_t{*changes.lead_time_days});
  if (changes.is_preferred) set("is_preferred", storage::flag_param(*changes.is_preferred));
  // The id is the last placeholder, so it has to be added after all the changed columns.
  sql += " WHERE id = ?";
  params.emplace_back(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<SupplierSku, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, sql, params));
    // An unknown id changed nothing; the read-back's NotFound rolls back.
    return read_supplier_sku_by_id(c, id_text);
  });
}

Result<std::vector<SupplierSku>, CommerceError> SqliteSupplierSkuRepository::list(SupplierSkuFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM supplier_skus WHERE 1=1");
  if (filter.supplier_id) q.equal("supplier_id", filter.supplier_id->to_string());
  if (filter.product_id) q.equal("product_id", filter.product_id->to_string());
  // A product has a few suppliers; a supplier supplies many products.
  constexpr std::string_view kSkuWalks[] = {"product_id", "supplier_id"};
  // The candidates are listed with the column that has fewer rows per value first. The call comes
  // after both filters are in place and before the sort is appended.
  q.walk_rarest(kSkuWalks);
  // The flag is stored as 0 or 1, so descending order brings the preferred rows to the top.
  q.append(" ORDER BY is_preferred DESC, sku ASC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<SupplierSku>(pool_, q.sql(), q.params(), map_supplier_sku_row);
}

// Removes the row itself, unlike delete_supplier, which only clears a flag. It is a single
// statement and needs no write unit around it.
Status<CommerceError> SqliteSupplierSkuRepository::delete_sku(const Uuid& id) const {
  return storage::execute_autocommit(pool_, kDelete, {id.to_string()});
}

Result<std::uint64_t, CommerceError> SqliteSupplierSkuRepository::bulk_upsert(
    const Uuid& supplier_id, std::vector<SupplierSkuBulkItem> items) const {
  const std::string supplier = supplier_id.to_string();
  // One instant for the whole batch, so all rows written by a call carry the same updated_at.
  const std::string now = Instant::now().to_rfc3339();
  // The texts are prepared before the write unit starts, which keeps the conversions out of it and
  // out of its retries. products, costs and items are parallel: the same index must mean the same
  // item in all three.
  std::vector<std::string> products;
  std::vector<std::optional<std::string>> costs;
  products.reserve(items.size());
  costs.reserve(items.size());
  for (const SupplierSkuBulkItem& item : items) {
    products.push_back(item.product_id.to_string());
    // Keeps "no cost" as an empty optional, so that it is bound as NULL and not as some text.
    costs.push_back(item.unit_cost ? std::optional<std::string>(item.unit_cost->to_string()) : std::nullopt);
  }
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    // Counted inside the unit, so a retry starts again from zero and does not add the rows of the
    // failed attempt. An empty list writes nothing and returns 0.
    std::uint64_t written = 0;
    // Prepared once and reused for each item. SQLite refuses new bindings on a statement that has
    // been stepped, which is why the loop resets it first.
    KR_ASSIGN(Statement s, c.prepare_cached(kUpsert));
    for (std::size_t i = 0; i < items.size(); ++i) {
      // A new id on every attempt; an existing triple keeps its own.
      s.reset();
      // Every parameter is bound again for each item, the cost included. Resetting a SQLite
      // statement keeps its old bindings, so skipping an absent cost would store the cost of the
      // item before it.
      s.bind_text(1, Uuid::new_v4().to_string())
          .bind_text(2, products[i])
          .bind_text(3, supplier)
          .bind_text(4, items[i].sku)
          .bind_optional_text(5, costs[i])
          .bind_text(6, now)
          .bind_text(7, now);
      // The first failing item leaves the unit with its error, and the items written before it are
      // rolled back.
      KR_ASSIGN(std::int64_t changed, s.execute());
      // An insert and an update each count as one row. If a list holds the same product and code
      // twice, with costs 4 and 5, the count is 2, but one row remains, with cost 5.
      written += static_cast<std::uint64_t>(changed);
    }
    return written;
  });
}

}  // namespace kestrune::procurement
