// SQLite price levels.
#include "engine/core/enum_texts.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/domains/pricing/price_level_repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::pricing {

using storage::SqlParams;
using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Stores price levels in SQLite and turns their rows back into PriceLevel values. Writes to the
// level row run inside run_write_unit, and create and update end by reading the row back through
// read_level on the same connection, so the caller gets what the table holds rather than an echo
// of the input. Single and listed reads share map_price_level_row, which gives an error for a
// column it cannot parse. Prices per product are left to entry functions shared with price
// schedules, called here with kPriceLevelEntries.
constexpr std::string_view kEntity = "price_level";
// Used by both get and read_level. SELECT * is enough because the mapper looks columns up by name,
// so their order in the table does not matter.
constexpr const char* kSelectLevel = "SELECT * FROM price_levels WHERE id = ?";

// Leaves with the error at the first column that fails, so a caller gets a fully filled level or
// none at all.
Result<PriceLevel, SqliteAccessError> map_price_level_row(const Statement& row) {
  PriceLevel l;
  KR_ASSIGN(std::string id, storage::text_column(row, "id"));
  KR_ASSIGN(l.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(l.name, storage::text_column(row, "name"));
  KR_ASSIGN(l.code, storage::text_column(row, "code"));
  KR_ASSIGN(l.description, storage::optional_text_column(row, "description"));
  KR_ASSIGN(std::string type, storage::text_column(row, "adjustment_type"));
  std::optional<PriceAdjustmentType> parsed = parse_price_adjustment_type(type);
  // A stored type the parser does not know is an error that quotes the text; no default is put in
  // its place, since that would silently change how prices are adjusted.
  if (!parsed)
    return Err(storage::row_parse_failure(
        "Invalid kestrune_core::models::price_level::PriceAdjustmentType for price_level.adjustment_type: '" +
        type + "\' - " + std::string(kMatchingVariantNotFound)));
  l.adjustment_type = *parsed;
  // The value is kept as text, as create and update write it with to_string(), so its decimal
  // digits never pass through a binary floating-point number.
  KR_ASSIGN(std::string value, storage::text_column(row, "adjustment_value"));
  KR_ASSIGN(l.adjustment_value, storage::parse_decimal_sql(value, kEntity, "adjustment_value"));
  KR_ASSIGN(std::string currency, storage::text_column(row, "currency"));
  KR_ASSIGN(l.currency, storage::parse_currency_code_field(currency, kEntity));
  KR_ASSIGN(l.is_active, storage::flag_column(row, "is_active"));
  KR_ASSIGN(std::string created_at, storage::text_column(row, "created_at"));
  KR_ASSIGN(l.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string updated_at, storage::text_column(row, "updated_at"));
  KR_ASSIGN(l.updated_at, storage::parse_datetime_sql(updated_at, kEntity, "updated_at"));
  return l;
}

// Works on the caller's connection, so inside a write unit it already sees the row just inserted
// or updated.
Result<PriceLevel, SqliteAccessError> read_level(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectLevel));
  s.bind_text(1, id);
  return storage::single_row<PriceLevel>(s, map_price_level_row);
}

}  // namespace

// A new level starts active, as the INSERT has a literal 1 for is_active, and its currency is USD
// when the input names none.
Result<PriceLevel, CommerceError> SqlitePriceLevelRepository::create(CreatePriceLevel input) const {
  const std::string id = Uuid::new_v4().to_string();
  // Taken once and bound to both created_at and updated_at, so the two are equal until the first
  // update.
  const std::string now = Instant::now().to_rfc3339();
  const std::string currency = input.currency ? input.currency->to_string() : std::string("USD");
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PriceLevel, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(
                                 "INSERT INTO price_levels (id, name, code, description, adjustment_type, "
                                 "adjustment_value, currency, is_active, created_at, updated_at) VALUES (?, ?, ?, "
                                 "?, ?, ?, ?, 1, ?, ?)"));
      s.bind_text(1, id).bind_text(2, input.name).bind_text(3, input.code).bind_optional_text(4, input.description);
      s.bind_text(5, price_adjustment_type_text(input.adjustment_type));
      s.bind_text(6, input.adjustment_value.to_string()).bind_text(7, currency).bind_text(8, now).bind_text(9, now);
      KR_TRY(s.execute());
    }
    return read_level(c, id);
  });
}

Result<std::optional<PriceLevel>, CommerceError> SqlitePriceLevelRepository::get(const Uuid& id) const {
  return storage::query_optional_row<PriceLevel>(pool_, kSelectLevel, SqlParams{id.to_string()},
                                                   map_price_level_row);
}

// Absent fields keep their stored values. Code and currency are not among the columns written
// here, so they stay as create set them.
Result<PriceLevel, CommerceError> SqlitePriceLevelRepository::update(const Uuid& id,
                                                                     UpdatePriceLevel changes) const {
  // Starting with updated_at gives the SET list a first item even when no field changes, so the
  // statement stays valid and the row is still stamped.
  storage::StatementBuilder q("UPDATE price_levels SET updated_at = ?");
  q.bind(Instant::now().to_rfc3339());
  if (changes.name) q.set("name", *changes.name);
  if (changes.description) q.set("description", *changes.description);
  if (changes.adjustment_type) {
    q.set("adjustment_type", std::string(price_adjustment_type_text(*changes.adjustment_type)));
  }
  if (changes.adjustment_value) q.set("adjustment_value", changes.adjustment_value->to_string());
  if (changes.is_active) q.set("is_active", storage::flag_param(*changes.is_active));
  // Values must be bound in the order of their placeholders: the time first, then each changed
  // field, the id last. With name and is_active changed, that is time, name, flag, id.
  q.append(" WHERE id = ?");
  const std::string id_text = id.to_string();
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PriceLevel, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
      storage::bind_params(s, q.params());
      // The row count is not looked at; for an unknown id nothing changes and the read-back below
      // finds no row.
      KR_TRY(s.execute());
    }
    return read_level(c, id_text);
  });
}

Result<std::vector<PriceLevel>, CommerceError> SqlitePriceLevelRepository::list(PriceLevelFilter filter) const {
  // The condition 1=1 is true for each row and gives the WHERE clause a body when there is no
  // filter.
  storage::StatementBuilder q("SELECT * FROM price_levels WHERE 1=1");
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
  // Has to come after the filter and before page(), because SQL wants WHERE, ORDER BY and LIMIT in
  // that order.
  q.append(" ORDER BY name ASC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<PriceLevel>(pool_, q.sql(), q.params(), map_price_level_row);
}

// An unknown id deletes no rows and still succeeds, as the counts are not checked.
Status<CommerceError> SqlitePriceLevelRepository::delete_level(const Uuid& id) const {
  const std::string id_text = id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // Entries go before their level, so at no point does an entry refer to a level that is already
    // gone.
    for (const char* sql : {"DELETE FROM price_level_entries WHERE price_level_id = ?", "DELETE FROM price_levels WHERE id = ?"}) {
      KR_ASSIGN(Statement s, c.prepare_cached(sql));
      s.bind_text(1, id_text);
      KR_TRY(s.execute());
    }
    return Unit{};
  }));
  return Unit{};
}

Result<PriceLevelEntry, CommerceError> SqlitePriceLevelRepository::set_entry(const Uuid& id, const Uuid& product_id,
                                                                             const Decimal& price) const {
  return set_price_entry(pool_, kPriceLevelEntries, id, product_id, price);
}

Status<CommerceError> SqlitePriceLevelRepository::delete_entry(const Uuid& id, const Uuid& product_id) const {
  return delete_price_entry(pool_, kPriceLevelEntries, id, product_id);
}

Result<std::vector<PriceLevelEntry>, CommerceError> SqlitePriceLevelRepository::list_entries(const Uuid& id) const {
  return list_price_entries(pool_, kPriceLevelEntries, id);
}

}  // namespace kestrune::pricing
