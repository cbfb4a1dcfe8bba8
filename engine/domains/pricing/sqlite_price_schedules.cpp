// SQLite price schedules and the resolution of scheduled prices.
#include "engine/storage/row_support.hpp"
#include "engine/domains/pricing/price_schedule_repository.hpp"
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

// Stores price schedules in SQLite and finds the scheduled price of a product at a given instant.
// Create and update write inside run_write_unit and read the row back on the same connection, and
// single and listed reads share map_price_schedule_row. Product prices go through entry functions
// shared with price levels, called with kPriceScheduleEntries. Resolution takes two steps: SQL
// picks and orders the schedules that may apply, then resolve_price checks the exact bounds and
// takes the first that passes.
constexpr std::string_view kEntity = "price_schedule";
// Used by get and by read_schedule, so both see the same columns.
constexpr const char* kSelectSchedule = "SELECT * FROM price_schedules WHERE id = ?";

// The window is narrowed in SQL by julianday(), which reads every stored
// form (SQLite's, any offset, any fraction) but only to the millisecond; a
// margin of about a second keeps every schedule that may be in force, and
// the exact instants decide in the engine, in priority order.
constexpr const char* kResolvePrice =
    "SELECT e.price, s.starts_at, s.ends_at FROM price_schedules s "
    "JOIN price_schedule_entries e ON e.price_schedule_id = s.id "
    "WHERE e.product_id = ?1 AND s.is_active <> 0 "
    "AND (s.starts_at IS NULL OR julianday(s.starts_at) <= julianday(?2) + 0.00001) "
    "AND (s.ends_at IS NULL OR julianday(s.ends_at) >= julianday(?2) - 0.00001) "
    "ORDER BY s.priority DESC, s.created_at DESC";

// The first column that fails ends the mapping with its error, so no half-filled schedule gets
// out.
Result<PriceSchedule, SqliteAccessError> map_price_schedule_row(const Statement& row) {
  PriceSchedule p;
  KR_ASSIGN(std::string id, storage::text_column(row, "id"));
  KR_ASSIGN(p.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(p.name, storage::text_column(row, "name"));
  KR_ASSIGN(p.code, storage::optional_text_column(row, "code"));
  KR_ASSIGN(std::string currency, storage::text_column(row, "currency"));
  KR_ASSIGN(p.currency, storage::parse_currency_code_field(currency, kEntity));
  // NULL stays an empty optional, which means no bound on that side; text that is present but
  // unreadable is an error, not an open bound.
  KR_ASSIGN(std::optional<std::string> starts_at, storage::optional_text_column(row, "starts_at"));
  KR_ASSIGN(p.starts_at, storage::parse_optional_datetime_sql(starts_at, kEntity, "starts_at"));
  KR_ASSIGN(std::optional<std::string> ends_at, storage::optional_text_column(row, "ends_at"));
  KR_ASSIGN(p.ends_at, storage::parse_optional_datetime_sql(ends_at, kEntity, "ends_at"));
  KR_ASSIGN(p.is_active, storage::flag_column(row, "is_active"));
  KR_ASSIGN(p.priority, storage::i32_column(row, "priority"));
  KR_ASSIGN(std::string created_at, storage::text_column(row, "created_at"));
  KR_ASSIGN(p.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string updated_at, storage::text_column(row, "updated_at"));
  KR_ASSIGN(p.updated_at, storage::parse_datetime_sql(updated_at, kEntity, "updated_at"));
  return p;
}

// Reads on the caller's connection, so create and update see their own change within the write
// unit.
Result<PriceSchedule, SqliteAccessError> read_schedule(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectSchedule));
  s.bind_text(1, id);
  return storage::single_row<PriceSchedule>(s, map_price_schedule_row);
}

// An absent instant becomes SQL NULL, the form that the price query tests with IS NULL to treat
// that side of the window as open.
storage::SqlParam optional_instant(const std::optional<Instant>& v) {
  if (v) return v->to_rfc3339();
  return nullptr;
}

}  // namespace

// A new schedule is active at once, with USD when no currency is given, but its price applies only
// while its window holds the asked instant.
Result<PriceSchedule, CommerceError> SqlitePriceScheduleRepository::create(CreatePriceSchedule input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // The order must match the INSERT below. Its ten columns take nine parameters because is_active
  // is a literal 1, so priority is the eighth column but the seventh parameter.
  SqlParams params{id,
                   input.name,
                   storage::optional_text_param(input.code),
                   input.currency ? input.currency->to_string() : std::string("USD"),
                   optional_instant(input.starts_at),
                   optional_instant(input.ends_at),
                   std::int64_t{input.priority},
                   now,
                   now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PriceSchedule, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(
                                 "INSERT INTO price_schedules (id, name, code, currency, starts_at, ends_at, "
                                 "is_active, priority, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"));
      storage::bind_params(s, params);
      KR_TRY(s.execute());
    }
    return read_schedule(c, id);
  });
}

Result<std::optional<PriceSchedule>, CommerceError> SqlitePriceScheduleRepository::get(const Uuid& id) const {
  return storage::query_optional_row<PriceSchedule>(pool_, kSelectSchedule, SqlParams{id.to_string()},
                                                      map_price_schedule_row);
}

// Only the fields present in the changes are written. Currency is not one of them and stays as it
// was created.
Result<PriceSchedule, CommerceError> SqlitePriceScheduleRepository::update(const Uuid& id,
                                                                           UpdatePriceSchedule changes) const {
  // The time stamp opens the SET list, so the statement is valid even with no other change.
  storage::StatementBuilder q("UPDATE price_schedules SET updated_at = ?");
  q.bind(Instant::now().to_rfc3339());
  if (changes.name) q.set("name", *changes.name);
  if (changes.code) q.set("code", *changes.code);
  // An absent bound means keep the stored one, not open the window on that side.
  if (changes.starts_at) q.set("starts_at", changes.starts_at->to_rfc3339());
  if (changes.ends_at) q.set("ends_at", changes.ends_at->to_rfc3339());
  if (changes.is_active) q.set("is_active", storage::flag_param(*changes.is_active));
  if (changes.priority) q.set("priority", std::int64_t{*changes.priority});
  q.append(" WHERE id = ?");
  const std::string id_text = id.to_string();
  // Bound last because its placeholder ends the statement; binding it earlier would shift each
  // later value by one.
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PriceSchedule, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
      storage::bind_params(s, q.params());
      // An unknown id updates no row without an error here; it shows in the read-back, which finds
      // nothing.
      KR_TRY(s.execute());
    }
    return read_schedule(c, id_text);
  });
}

Result<std::vector<PriceSchedule>, CommerceError> SqlitePriceScheduleRepository::list(
    PriceScheduleFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM price_schedules WHERE 1=1");
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
  // The same order as in the price query, so among schedules that apply to a product, the one
  // listed first is the one whose price wins.
  q.append(" ORDER BY priority DESC, created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<PriceSchedule>(pool_, q.sql(), q.params(), map_price_schedule_row);
}

// Succeeds for an unknown id too, since deleting no rows is not treated as a failure.
Status<CommerceError> SqlitePriceScheduleRepository::delete_schedule(const Uuid& id) const {
  const std::string id_text = id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // The entries are deleted first, so none is left pointing to a missing schedule between the
    // two statements.
    for (const char* sql : {"DELETE FROM price_schedule_entries WHERE price_schedule_id = ?",
                            "DELETE FROM price_schedules WHERE id = ?"}) {
      KR_ASSIGN(Statement s, c.prepare_cached(sql));
      s.bind_text(1, id_text);
      KR_TRY(s.execute());
    }
    return Unit{};
  }));
  return Unit{};
}

Result<PriceScheduleEntry, CommerceError> SqlitePriceScheduleRepository::set_entry(const Uuid& id,
                                                                                   const Uuid& product_id,
                                                                                   const Decimal& price) const {
  return set_price_entry(pool_, kPriceScheduleEntries, id, product_id, price);
}

Status<CommerceError> SqlitePriceScheduleRepository::delete_entry(const Uuid& id, const Uuid& product_id) const {
  return delete_price_entry(pool_, kPriceScheduleEntries, id, product_id);
}

Result<std::vector<PriceScheduleEntry>, CommerceError> SqlitePriceScheduleRepository::list_entries(
    const Uuid& id) const {
  return list_price_entries(pool_, kPriceScheduleEntries, id);
}

// No schedule in force is a success with an empty optional; errors are kept for database failures
// and for bounds or prices that cannot be read.
Result<std::optional<Decimal>, CommerceError> SqlitePriceScheduleRepository::resolve_price(
    const Uuid& product_id, const Instant& at) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda gathers the SQLite errors under one type, so they are mapped to a CommerceError in
  // one place, and the statement is gone before the connection is given back.
  auto read = [&]() -> Result<std::optional<std::string>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached(kResolvePrice));
    // The instant is bound once although the query uses ?2 twice, for the start and for the end.
    s.bind_text(1, product_id.to_string()).bind_text(2, at.to_rfc3339());
    while (true) {
      KR_ASSIGN(bool has_row, s.step());
      // No candidate is left, either because SQL found none or because each one failed the exact
      // checks below.
      if (!has_row) return std::optional<std::string>();
      // Both bounds inclusive, compared as instants to the nanosecond.
      KR_ASSIGN(std::optional<std::string> starts_text, s.get_optional_text(1));
      // A bound julianday() cannot read makes its comparison NULL, so SQL has already dropped that
      // row. One that SQL accepts but this parser refuses fails the whole call, and lower
      // priorities are not tried.
      KR_ASSIGN(std::optional<Instant> starts_at,
                storage::parse_optional_datetime_sql(starts_text, kEntity, "starts_at"));
      // The SQL margin of 0.00001 day is 0.864 seconds. Asked for 12:00:00.000, a schedule
      // starting at 12:00:00.500 comes through the query and is skipped here.
      if (starts_at && at < *starts_at) continue;
      KR_ASSIGN(std::optional<std::string> ends_text, s.get_optional_text(2));
      KR_ASSIGN(std::optional<Instant> ends_at,
                storage::parse_optional_datetime_sql(ends_text, kEntity, "ends_at"));
      // A schedule ending exactly at the asked instant still counts. If one of priority 10 ended
      // half a second earlier, it is passed over and one of priority 5 can supply the price.
      if (ends_at && *ends_at < at) continue;
      KR_ASSIGN(std::string price, s.get_text(0));
      // Rows come by priority and then newest first, so the first to pass both checks decides and
      // the rest are not read.
      return std::optional<std::string>(std::move(price));
    }
  };
  auto found = read();
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  if (!found.value()) return std::optional<Decimal>();
  // Parsed outside the lambda because a bad price text is reported as a database CommerceError,
  // not as a SQLite error.
  auto price = Decimal::parse(*found.value());
  if (!price.ok()) return Err(CommerceError::database(price.error()));
  return std::optional<Decimal>(price.value());
}

}  // namespace kestrune::pricing
