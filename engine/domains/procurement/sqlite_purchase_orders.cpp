// SQLite purchase orders: creation, header update, the reads (one order,
// lists, counts) and the order-level queries the lines share.
#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/purchase_order_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// A total bound as SQLite compares it: the decimal text read as a double.
// A text that does not read leaves the bound without effect.
double total_bound(const Decimal& value, double fallback) {
  // The bound goes through its decimal text because SQLite casts the stored total to a double as
  // well, so both sides of the comparison lose precision in a similar way.
  const std::string text = value.to_string();
  double out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Both checks are needed: from_chars reports success after a valid prefix, so the end pointer
  // alone shows whether the whole text was read. A value too large for a double comes back as an
  // error and also ends in the fallback.
  if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return out;
}

// The WHERE part shared by the list and the count, in its fixed order, with
// its values. The status and the dates compare the stored texts.
struct OrderConditions {
  // Each fragment starts with " AND", so the text has to follow an existing condition. Both users
  // put "WHERE 1=1" in front, which keeps the SQL valid when no filter is set.
  std::string sql;
  std::vector<std::string> texts;
  std::vector<double> bounds;  // min_total, max_total, after the texts

  // Text conditions must all come before the total conditions, because bind numbers the texts
  // first and the bounds after them. With a supplier, a from_date and a max_total, the SQL has
  // three placeholders: positions 1 and 2 take the texts, 3 takes the bound, and bind returns 4. A
  // text condition added below the totals would shift the values onto the wrong placeholders.
  explicit OrderConditions(const PurchaseOrderFilter& f) {
    if (f.supplier_id) add(" AND supplier_id = ?", f.supplier_id->to_string());
    if (f.status) add(" AND status = ?", std::string(purchase_order_status_text(*f.status)));
    if (f.from_date) add(" AND order_date >= ?", f.from_date->to_rfc3339());
    if (f.to_date) add(" AND order_date <= ?", f.to_date->to_rfc3339());
    if (f.min_total) {
      // The cast makes SQLite compare numbers; compared as text, "90" would rank above "100".
      sql += " AND CAST(total AS REAL) >= ?";
      // lowest() is the most negative double. min() would be the smallest positive normal one and
      // would drop orders with a zero total.
      bounds.push_back(total_bound(*f.min_total, std::numeric_limits<double>::lowest()));
    }
    if (f.max_total) {
      sql += " AND CAST(total AS REAL) <= ?";
      bounds.push_back(total_bound(*f.max_total, std::numeric_limits<double>::max()));
    }
  }
  // Appends the condition and its value together, so the number of placeholders and the number of
  // texts stay equal.
  void add(std::string_view condition, std::string value) {
    sql += condition;
    texts.push_back(std::move(value));
  }
  // Binds the values from position 1; gives the next free position.
  int bind(Statement& statement) const {
    // SQLite numbers its parameters from 1, not 0.
    int index = 1;
    for (const std::string& text : texts) statement.bind_text(index++, text);
    for (double bound : bounds) statement.bind_double(index++, bound);
    return index;
  }
};

Result<std::vector<PurchaseOrder>, SqliteAccessError> list_on(Connection& c, const PurchaseOrderFilter& filter) {
  const OrderConditions conditions(filter);
  std::string sql = "SELECT * FROM purchase_orders WHERE 1=1" + conditions.sql;
  // The cursor holds the date and id of the last order already seen, and the page continues below
  // it. After a cursor of date D and id "b", orders dated before D qualify, and of those dated D
  // the ones with an id below "b". Without the id part, orders sharing the date would be skipped
  // or repeated.
  if (filter.cursor) sql += " AND (order_date < ? OR (order_date = ? AND id < ?))";
  // This sort must keep the same columns and directions as the cursor condition, or pages would
  // overlap or leave gaps.
  sql += " ORDER BY order_date DESC, id DESC";
  const std::uint32_t limit =
      filter.limit ? std::min(*filter.limit, storage::kMaxPageSize) : storage::kDefaultPageSize;
  // A cursor already marks where the page starts, so a given offset is ignored with it; applying
  // both would skip rows that no page shows.
  const std::uint32_t offset = filter.cursor ? 0 : filter.offset.value_or(0);
  sql += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);

  KR_ASSIGN(Statement select, c.prepare_cached(sql));
  // The cursor placeholders stand after those of the filter, so their positions continue from the
  // index bind returns. The date is bound twice because the condition names it twice.
  int index = conditions.bind(select);
  if (filter.cursor) {
    select.bind_text(index++, filter.cursor->order_date);
    select.bind_text(index++, filter.cursor->order_date);
    select.bind_text(index, filter.cursor->id);
  }
  return read_orders_with_items(c, select);
}

}  // namespace

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::create(CreatePurchaseOrder input) const {
  // The order is read back before the commit, so a failed read leaves
  // nothing stored behind an error.
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<PurchaseOrder, SqliteAccessError> {
    // The insert and the read share one connection, which sees its own uncommitted row.
    KR_ASSIGN(Uuid id, insert_purchase_order(c, input));
    return require_purchase_order(c, id);
  });
}

Result<std::optional<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return load_purchase_order(c, id); });
}

Result<std::optional<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::get_by_number(
    const std::string& number) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<PurchaseOrder>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached("SELECT * FROM purchase_orders WHERE po_number = ?"));
        select.bind_text(1, number);
        KR_ASSIGN(std::optional<PurchaseOrder> found, storage::first_row<PurchaseOrder>(select, map_purchase_order_row));
        // Ends the header query before the same connection runs the query for the items.
        select.reset();
        // An unknown number skips the item query and returns the empty optional, which is not an
        // error.
        if (found) {
          KR_ASSIGN(found->items, load_purchase_order_items(c, found->id));
        }
        return found;
      });
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::update(const Uuid& id,
                                                                           UpdatePurchaseOrder changes) const {
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<PurchaseOrder, SqliteAccessError> {
    // A failed header update leaves the lambda here, so the read-back runs after a successful
    // write and returns the order as it is now stored.
    KR_TRY(update_purchase_order_header(c, id, changes));
    return require_purchase_order(c, id);
  });
}

Result<std::vector<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::list(
    PurchaseOrderFilter filter) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return list_on(c, filter); });
}

Result<std::vector<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::list_for_supplier(
    const Uuid& supplier_id) const {
  // No limit is set here, so list_on applies the default page size: a supplier with more orders
  // than that gets the newest ones, not the full history.
  PurchaseOrderFilter filter;
  filter.supplier_id = supplier_id;
  return list(std::move(filter));
}

Result<std::int64_t, CommerceError> SqlitePurchaseOrderRepository::count(PurchaseOrderFilter filter) const {
  // Limit, offset and cursor play no part in the conditions, so the count covers all pages: 120
  // matching orders give 120 even when the filter asks for pages of 50.
  const OrderConditions conditions(filter);
  const std::string sql = "SELECT COUNT(*) FROM purchase_orders WHERE 1=1" + conditions.sql;
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(sql));
    conditions.bind(select);
    KR_ASSIGN(bool has_row, select.step());
    // COUNT(*) without grouping yields one row even when nothing matches, with 0 in it. A missing
    // row is therefore a failure and is not turned into a count of zero.
    if (!has_row) return Err(SqliteAccessError::no_row());
    return select.get_i64(0);
  });
}

}  // namespace kestrune::procurement
