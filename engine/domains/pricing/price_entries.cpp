// SQLite price-list entries.
#include "engine/domains/pricing/price_entries.hpp"

#include "engine/storage/row_support.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::pricing {

using storage::SqlParams;
using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Stores, deletes and lists prices keyed by an owner and a product, with one set of functions
// serving every table that a PriceEntryTable describes. The description supplies the table name,
// the owner column and the entity name used in parse failures. Reads, including the one that ends
// a set, turn rows into entries through entry_mapper, which stops at the first column that fails
// to parse.
auto entry_mapper(const PriceEntryTable& t) {
  // The lambda holds t by reference, so the table description must outlive the mapper; the callers
  // below use it up before they return.
  return [&t](const Statement& row) -> Result<PriceListEntry, SqliteAccessError> {
    PriceListEntry e;
    KR_ASSIGN(std::string owner, storage::text_column(row, t.owner_column));
    KR_ASSIGN(e.owner_id, storage::parse_uuid_sql(owner, t.entity, t.owner_column));
    KR_ASSIGN(std::string product, storage::text_column(row, "product_id"));
    KR_ASSIGN(e.product_id, storage::parse_uuid_sql(product, t.entity, "product_id"));
    KR_ASSIGN(std::string price, storage::text_column(row, "price"));
    KR_ASSIGN(e.price, storage::parse_decimal_sql(price, t.entity, "price"));
    KR_ASSIGN(std::string created_at, storage::text_column(row, "created_at"));
    KR_ASSIGN(e.created_at, storage::parse_datetime_sql(created_at, t.entity, "created_at"));
    KR_ASSIGN(std::string updated_at, storage::text_column(row, "updated_at"));
    KR_ASSIGN(e.updated_at, storage::parse_datetime_sql(updated_at, t.entity, "updated_at"));
    return e;
  };
}

// Statements using this filter bind the owner first, then the product.
std::string key_filter(const PriceEntryTable& t) {
  return " WHERE " + std::string(t.owner_column) + " = ? AND product_id = ?";
}

}  // namespace

Result<PriceListEntry, CommerceError> set_price_entry(const storage::DbPool& pool, const PriceEntryTable& t,
                                                      const Uuid& owner, const Uuid& product, const Decimal& price) {
  // Taken once, so a new row gets identical created_at and updated_at values.
  const std::string now = Instant::now().to_rfc3339();
  const std::string owner_text = owner.to_string();
  const std::string product_text = product.to_string();
  // The upsert needs a unique index or primary key on the owner column and product_id, or SQLite
  // rejects the ON CONFLICT clause. On a conflict created_at is left alone: a price of 10 set at
  // T1 and then 12 at T2 leaves one row with price 12, created T1, updated T2. Table and column
  // names cannot be bound as parameters, so they are joined into the text, while the values are
  // bound.
  const std::string insert = "INSERT INTO " + std::string(t.table) + " (" + std::string(t.owner_column) +
                             ", product_id, price, created_at, updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(" +
                             std::string(t.owner_column) +
                             ", product_id) DO UPDATE SET price = excluded.price, updated_at = excluded.updated_at";
  const std::string select = "SELECT * FROM " + std::string(t.table) + key_filter(t);
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<PriceListEntry, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(insert));
      s.bind_text(1, owner_text).bind_text(2, product_text).bind_text(3, price.to_string());
      s.bind_text(4, now).bind_text(5, now);
      KR_TRY(s.execute());
    }
    // Reading back in the same unit returns the row as stored, including the original created_at
    // when the entry already existed, which the values bound above would not show.
    KR_ASSIGN(Statement s, c.prepare_cached(select));
    s.bind_text(1, owner_text).bind_text(2, product_text);
    return storage::single_row<PriceListEntry>(s, entry_mapper(t));
  });
}

Status<CommerceError> delete_price_entry(const storage::DbPool& pool, const PriceEntryTable& t, const Uuid& owner,
                                         const Uuid& product) {
  return storage::execute_autocommit(pool, "DELETE FROM " + std::string(t.table) + key_filter(t),
                                       SqlParams{owner.to_string(), product.to_string()});
}

Result<std::vector<PriceListEntry>, CommerceError> list_price_entries(const storage::DbPool& pool,
                                                                      const PriceEntryTable& t, const Uuid& owner) {
  // Sorting by product_id gives a repeatable order, since an owner has at most one entry per
  // product; it says nothing about price or age.
  return storage::query_rows<PriceListEntry>(
      pool, "SELECT * FROM " + std::string(t.table) + " WHERE " + std::string(t.owner_column) + " = ? ORDER BY product_id",
      SqlParams{owner.to_string()}, entry_mapper(t));
}

}  // namespace kestrune::pricing
