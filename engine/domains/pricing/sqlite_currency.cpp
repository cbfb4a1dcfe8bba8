// SQLite exchange rates, conversion and store currency settings.
#include "engine/storage/columns.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/domains/pricing/currency_repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::pricing {

using storage::SqlParams;
using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Labels put into parse failures, not SQL names: the table that is queried is exchange_rates.
constexpr std::string_view kRate = "exchange_rate";
constexpr std::string_view kSettings = "store_currency_settings";
// The column order is fixed by map_exchange_rate_row, which reads positions 0 to 7, so both must
// change together. The text stops after the table name so that callers can append their own WHERE
// clause.
constexpr const char* kRateColumns =
    "SELECT id, base_currency, quote_currency, rate, source, rate_at, created_at, updated_at FROM "
    "exchange_rates";
// An existing pair keeps its id and created_at, since neither is in the update list; the new id
// bound for it is then dropped. The conflict target needs a unique index on the two currency
// columns, as SQLite rejects the statement otherwise.
constexpr const char* kUpsertRate =
    "INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (base_currency, quote_currency) DO UPDATE SET "
    "rate = excluded.rate, source = excluded.source, rate_at = excluded.rate_at, updated_at = "
    "excluded.updated_at";
// Has no conflict clause, so setting one pair three times leaves one row in exchange_rates and
// three in the history.
constexpr const char* kInsertHistory =
    "INSERT INTO exchange_rate_history (id, base_currency, quote_currency, rate, source, rate_at) VALUES "
    "(?, ?, ?, ?, ?, ?)";
// The id is the literal 'default', so repeated saves overwrite a single row, the same one
// get_settings looks up.
constexpr const char* kUpsertSettings =
    "INSERT INTO store_currency_settings (id, base_currency, enabled_currencies, auto_convert, "
    "rounding_mode, updated_at) VALUES ('default', ?, ?, ?, ?, datetime('now')) ON CONFLICT (id) DO UPDATE "
    "SET base_currency = excluded.base_currency, enabled_currencies = excluded.enabled_currencies, "
    "auto_convert = excluded.auto_convert, rounding_mode = excluded.rounding_mode, updated_at = "
    "excluded.updated_at";

// The first column that cannot be read or parsed ends the mapping with that column's failure; a
// partly filled rate is never returned.
Result<ExchangeRate, SqliteAccessError> map_exchange_rate_row(const Statement& row) {
  ExchangeRate r;
  KR_ASSIGN(std::string id, row.get_text(0));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id, kRate, "id"));
  KR_ASSIGN(std::string base, row.get_text(1));
  KR_ASSIGN(r.base_currency, parse_currency_column(base, kRate, "base_currency"));
  KR_ASSIGN(std::string quote, row.get_text(2));
  KR_ASSIGN(r.quote_currency, parse_currency_column(quote, kRate, "quote_currency"));
  KR_ASSIGN(std::string rate, row.get_text(3));
  KR_ASSIGN(r.rate, storage::parse_decimal_sql(rate, kRate, "rate"));
  KR_ASSIGN(r.source, row.get_text(4));
  KR_ASSIGN(std::string rate_at, row.get_text(5));
  KR_ASSIGN(r.rate_at, storage::parse_datetime_sql(rate_at, kRate, "rate_at"));
  KR_ASSIGN(std::string created_at, row.get_text(6));
  KR_ASSIGN(r.created_at, storage::parse_datetime_sql(created_at, kRate, "created_at"));
  KR_ASSIGN(std::string updated_at, row.get_text(7));
  KR_ASSIGN(r.updated_at, storage::parse_datetime_sql(updated_at, kRate, "updated_at"));
  return r;
}

// Bridges the two error types: code that talks to a statement fails with SqliteAccessError, and
// the public methods turn that into a CommerceError here, at their boundary.
template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// Matches the pair in the given direction only; trying the reverse is left to lookup_rate.
Result<std::optional<ExchangeRate>, SqliteAccessError> stored_pair(Connection& c, Currency base,
                                                                   Currency quote) {
  KR_ASSIGN(Statement s, c.prepare_cached(std::string(kRateColumns) +
                                          " WHERE base_currency = ? AND quote_currency = ?"));
  s.bind_text(1, currency_text(base)).bind_text(2, currency_text(quote));
  return storage::first_row<ExchangeRate>(s, map_exchange_rate_row);
}

// 1 / rate at the decimal type's full precision; 0 for a zero rate.
Decimal inverse_of(const Decimal& rate) {
  // Tested first because the division has no result for zero. A division that fails for another
  // reason also yields 0 instead of an error, so callers cannot tell the two apart.
  if (rate.is_zero()) return Decimal::zero();
  auto q = Decimal::one().checked_div(rate);
  return q.ok() ? q.value() : Decimal::zero();
}

// Tries identity, then the stored pair, then the reverse pair inverted. A stored direct rate wins
// even when the reverse one was set later. If only EUR to USD is stored, at 1.25 from "manual",
// asking for USD to EUR gives 0.8 with source "inverse:manual".
Result<std::optional<ExchangeRate>, SqliteAccessError> lookup_rate(Connection& c, Currency base, Currency quote) {
  if (base == quote) {
    // Built without touching the database, so a currency converts to itself at 1 even when the
    // table is empty; the nil id marks that no row stands behind it.
    const Instant now = Instant::now();
    return std::optional<ExchangeRate>(
        ExchangeRate{Uuid::nil(), base, quote, Decimal::one(), "identity", now, now, now});
  }
  KR_ASSIGN(std::optional<ExchangeRate> direct, stored_pair(c, base, quote));
  if (direct) return direct;
  KR_ASSIGN(std::optional<ExchangeRate> opposite, stored_pair(c, quote, base));
  if (!opposite) return std::optional<ExchangeRate>();
  const Instant now = Instant::now();
  // The id is made up for this answer and belongs to no stored row, so it changes from call to
  // call and cannot be used to delete the rate. The time of the rate is still that of the reverse
  // row, while the created and updated times are now. The inverse is not rounded to the stored
  // scale.
  return std::optional<ExchangeRate>(ExchangeRate{Uuid::new_v4(), base, quote, inverse_of(opposite->rate),
                                                  "inverse:" + opposite->source, opposite->rate_at, now, now});
}

// The rate as stored: 10 places, halves away from zero.
Decimal stored_rate(const Decimal& rate) {
  // A rate that already fits is returned untouched, without being padded to 10 places. Otherwise
  // 5e-11 becomes 1e-10 and 4e-11 becomes 0.
  if (rate.scale() <= kStoredRateScale) return rate;
  return rate.round_dp_with_strategy(kStoredRateScale, RoundingStrategy::MidpointAwayFromZero);
}

Status<CommerceError> check_rate(const Decimal& rate) {
  if (!rate.is_positive()) return Err(CommerceError::validation("Exchange rate must be greater than zero"));
  return Unit{};
}

// The upsert and its history row on an open transaction.
Status<SqliteAccessError> write_rate(Connection& c, const SetExchangeRateInput& input, const Decimal& rate,
                                     const std::string& row_id, const std::string& history_id,
                                     const std::string& now) {
  // Both rows take the same source and rate text, so the newest history entry agrees with the
  // current rate.
  const std::string source = input.source.value_or("manual");
  const std::string rate_text = rate.to_string();
  {
    KR_ASSIGN(Statement s, c.prepare_cached(kUpsertRate));
    s.bind_text(1, row_id).bind_text(2, currency_text(input.base_currency));
    s.bind_text(3, currency_text(input.quote_currency)).bind_text(4, rate_text).bind_text(5, source);
    // The one timestamp fills rate_at, created_at and updated_at; for a pair that already exists,
    // the upsert ignores the created_at given here.
    s.bind_text(6, now).bind_text(7, now).bind_text(8, now);
    KR_TRY(s.execute());
  }
  KR_ASSIGN(Statement s, c.prepare_cached(kInsertHistory));
  s.bind_text(1, history_id).bind_text(2, currency_text(input.base_currency));
  s.bind_text(3, currency_text(input.quote_currency)).bind_text(4, rate_text).bind_text(5, source);
  s.bind_text(6, now);
  KR_TRY(s.execute());
  return Unit{};
}

// Sets every input in one write unit, then reads each pair back.
Result<std::vector<ExchangeRate>, CommerceError> set_all(const storage::DbPool& pool,
                                                         const std::vector<SetExchangeRateInput>& inputs,
                                                         bool keep_missing_as_error) {
  // Rates are rounded and checked and ids made before the write unit starts, so a bad third input
  // is refused before the first two are written.
  std::vector<Decimal> rates;
  std::vector<std::string> ids;
  for (const auto& input : inputs) {
    rates.push_back(stored_rate(input.rate));
    // The check takes the rounded value, not the input: 4e-11 is positive but rounds to 0, and
    // must be refused rather than stored as a zero rate.
    KR_TRY(check_rate(rates.back()));
    // Two ids per input, the rate row's and then the history row's: input 0 uses ids 0 and 1,
    // input 1 uses ids 2 and 3. The indexes in the write loop depend on this order.
    ids.push_back(Uuid::new_v4().to_string());
    ids.push_back(Uuid::new_v4().to_string());
  }
  // Taken once, so all rows of the batch carry the same time.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<std::vector<ExchangeRate>, SqliteAccessError> {
    for (std::size_t i = 0; i < inputs.size(); ++i)
      KR_TRY(write_rate(c, inputs[i], rates[i], ids[2 * i], ids[2 * i + 1], now));
    std::vector<ExchangeRate> out;
    // Read back only after all writes. If a pair occurs twice, with 0.90 and then 0.91, the later
    // one stands and both results show 0.91, while the history keeps both. Reading back is also
    // what gives an updated pair its original id and created_at.
    for (const auto& input : inputs) {
      KR_ASSIGN(std::optional<ExchangeRate> r, lookup_rate(c, input.base_currency, input.quote_currency));
      // The failure is returned from inside the write unit, so it counts as a failure of the whole
      // batch and not of one pair.
      if (r) out.push_back(std::move(*r));
      else if (keep_missing_as_error) return Err(SqliteAccessError::no_row());
    }
    return out;
  });
}

// The id in both stored forms: the engine writes it hyphenated, the seed
// rows of the schema carry 32 plain digits.
SqlParams id_forms(const Uuid& id) { return SqlParams{id.to_string(), id.to_simple_string()}; }

}  // namespace

// The result may be an identity or inverted rate built by lookup_rate, so a value here does not
// prove that a row for this pair exists.
Result<std::optional<ExchangeRate>, CommerceError> SqliteCurrencyRepository::get_rate(Currency base,
                                                                                      Currency quote) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(lookup_rate(*connection, base, quote));
}

// Lists stored rows only. A quote currency known just through its reverse pair is absent here
// although get_rate would answer for it.
Result<std::vector<ExchangeRate>, CommerceError> SqliteCurrencyRepository::get_rates_for(Currency base) const {
  return storage::query_rows<ExchangeRate>(
      pool_, std::string(kRateColumns) + " WHERE base_currency = ? ORDER BY quote_currency",
      SqlParams{std::string(currency_text(base))}, map_exchange_rate_row);
}

Result<std::vector<ExchangeRate>, CommerceError> SqliteCurrencyRepository::list_rates(
    ExchangeRateFilter filter) const {
  // The WHERE 1=1 is a condition that always holds, so each filter can be added as a further one,
  // whichever of them are present.
  storage::StatementBuilder q{std::string(std::string(kRateColumns) + " WHERE 1=1")};
  if (filter.base_currency) q.equal("base_currency", std::string(currency_text(*filter.base_currency)));
  if (filter.quote_currency) q.equal("quote_currency", std::string(currency_text(*filter.quote_currency)));
  // The bound is inclusive: a rate dated exactly at the given time is listed.
  if (filter.since) q.at_least("rate_at", filter.since->to_rfc3339());
  // Must come before the page clause. As a pair is unique in the table, this order has no ties,
  // and successive pages of unchanged data neither repeat nor skip rows.
  q.append(" ORDER BY base_currency, quote_currency");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<ExchangeRate>(pool_, q.sql(), q.params(), map_exchange_rate_row);
}

Result<ExchangeRate, CommerceError> SqliteCurrencyRepository::set_rate(SetExchangeRateInput input) const {
  KR_ASSIGN(std::vector<ExchangeRate> set, set_all(pool_, {input}, true));
  // One input gives exactly one row or an error, because missing rows are errors in this call;
  // front() relies on that.
  return std::move(set.front());
}

Result<std::vector<ExchangeRate>, CommerceError> SqliteCurrencyRepository::set_rates(
    std::vector<SetExchangeRateInput> inputs) const {
  if (inputs.empty()) return std::vector<ExchangeRate>();
  return set_all(pool_, inputs, true);
}

Result<std::vector<ExchangeRate>, CommerceError> SqliteCurrencyRepository::set_rates_atomic(
    std::vector<SetExchangeRateInput> inputs) const {
  // The size limit applies to this call and not to set_rates. A pair that cannot be read back is
  // left out of the result instead of failing the call.
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<ExchangeRate>();
  return set_all(pool_, inputs, false);
}

Status<CommerceError> SqliteCurrencyRepository::delete_rate(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached("DELETE FROM exchange_rates WHERE id IN (?, ?)"));
    // Either stored form of the id matches, so one Uuid deletes a row whether its text has hyphens
    // or not.
    storage::bind_params(s, id_forms(id));
    return s.execute();
  };
  KR_ASSIGN(std::int64_t deleted, mapped(run()));
  // Deleting an id that is not there, or deleting it a second time, is an error and not a silent
  // success.
  if (deleted == 0) return Err(CommerceError::not_found());
  return Unit{};
}

Result<BatchResult<std::string>, CommerceError> SqliteCurrencyRepository::delete_rates(
    const std::vector<Uuid>& ids) const {
  KR_TRY(check_batch_size(ids.size()));
  BatchResult<std::string> outcome;
  // Each id is deleted on its own, with no shared transaction, so earlier deletions stay when a
  // later one fails. A repeated id succeeds once and then appears as a failure with its own index.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto deleted = delete_rate(ids[i]);
    if (deleted.ok()) outcome.add_success(ids[i].to_string());
    else outcome.add_failure(BatchItemError::from_error(i, ids[i].to_string(), deleted.error()));
  }
  return outcome;
}

Status<CommerceError> SqliteCurrencyRepository::delete_rates_atomic(const std::vector<Uuid>& ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  std::string sql = "DELETE FROM exchange_rates WHERE id IN (";
  SqlParams params;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Two placeholders per id, for its two text forms, in step with the two parameters pushed
    // below: 2 ids give "?, ?, ?, ?" and 4 parameters.
    sql += i ? ", ?, ?" : "?, ?";
    for (auto& form : id_forms(ids[i])) params.push_back(std::move(form));
  }
  sql += ")";
  auto done = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // The text grows with the number of ids, so it is prepared directly and not through the
    // statement cache.
    KR_ASSIGN(Statement s, c.prepare(sql));
    storage::bind_params(s, params);
    KR_ASSIGN(std::int64_t deleted, s.execute());
    // Compared with the number of ids, not of parameters. One unknown id makes the count short and
    // fails the call, and so does a repeated one: the same id twice deletes 1 row where 2 are
    // expected.
    if (deleted != static_cast<std::int64_t>(ids.size())) return Err(SqliteAccessError::no_row());
    return Unit{};
  });
  KR_TRY(done);
  return Unit{};
}

// Pairs without a rate are skipped, so the result can be shorter than the input and must be
// matched by currency, not by index. Each pair is looked up separately, so rates may change
// between two of them; a storage failure ends the whole call.
Result<std::vector<ExchangeRate>, CommerceError> SqliteCurrencyRepository::get_rates_batch(
    const std::vector<std::pair<Currency, Currency>>& pairs) const {
  KR_TRY(check_batch_size(pairs.size()));
  std::vector<ExchangeRate> out;
  for (const auto& [base, quote] : pairs) {
    KR_ASSIGN(std::optional<ExchangeRate> r, get_rate(base, quote));
    if (r) out.push_back(std::move(*r));
  }
  return out;
}

Result<ConversionResult, CommerceError> SqliteCurrencyRepository::convert(const Decimal& amount, Currency from,
                                                                          Currency to) const {
  // Needs no connection, and the amount comes back unchanged.
  if (from == to)
    return ConversionResult{amount, from, amount, to, Decimal::one(), Decimal::one(), Instant::now()};
  KR_ASSIGN(std::optional<ExchangeRate> rate, get_rate(from, to));
  if (!rate)
    return Err(CommerceError::validation("No exchange rate found for " + std::string(currency_text(from)) +
                                         " to " + std::string(currency_text(to))));
  // The product is not rounded, and the store's rounding mode is not applied here. 10 at a rate of
  // 0.8 gives 8, with 1.25 reported as the inverse; a product beyond the decimal range becomes a
  // validation error.
  auto converted = amount.checked_mul(rate->rate);
  if (!converted.ok()) return Err(CommerceError::validation("Converted amount out of range: " + converted.error()));
  return ConversionResult{amount, from, converted.value(), to, rate->rate, inverse_of(rate->rate), rate->rate_at};
}

Result<StoreCurrencySettings, CommerceError> SqliteCurrencyRepository::get_settings() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<StoreCurrencySettings, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached(
                               "SELECT base_currency, enabled_currencies, auto_convert, rounding_mode FROM "
                               "store_currency_settings WHERE id = 'default'"));
    KR_ASSIGN(bool has_row, s.step());
    StoreCurrencySettings settings;
    // With no row saved yet the caller gets the default-constructed settings, not an error.
    if (!has_row) return settings;
    KR_ASSIGN(std::string base, s.get_text(0));
    KR_ASSIGN(settings.base_currency, parse_currency_column(base, kSettings, "base_currency"));
    KR_ASSIGN(std::string enabled, s.get_text(1));
    // Collected apart from the settings and moved in only after the whole text has decoded; one
    // bad element fails the read instead of shortening the list.
    std::vector<Currency> list;
    auto decoded = json::decode_text(enabled, [&](const json::Decoder& dec, const json::Value& v) {
      return dec.sequence(v, [&](const json::Value& element) -> Status<json::JsonError> {
        KR_ASSIGN(Currency c, deserialize_currency_json(dec, element));
        list.push_back(c);
        return Unit{};
      });
    });
    if (!decoded.ok())
      return Err(storage::row_parse_failure(
          storage::json_row_parse_message(enabled, kSettings, "enabled_currencies", decoded.error().message())));
    settings.enabled_currencies = std::move(list);
    KR_ASSIGN(std::int32_t auto_convert, s.get_i32(2));
    // Any non-zero integer reads as true, though update_settings writes only 0 or 1.
    settings.auto_convert = auto_convert != 0;
    KR_ASSIGN(std::string mode, s.get_text(3));
    auto parsed = parse_stored_rounding_mode(mode);
    if (!parsed.ok())
      return Err(storage::enum_failure(kRoundingModeTypePath, "store_currency_settings", "rounding_mode", mode,
                                       parsed.error()));
    settings.rounding_mode = parsed.value();
    return settings;
  };
  return mapped(read());
}

Result<StoreCurrencySettings, CommerceError> SqliteCurrencyRepository::update_settings(
    StoreCurrencySettings settings) const {
  {
    // The enclosing block gives up this connection before get_settings takes its own. Holding both
    // at once could leave a pool of one connection with none to hand out.
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
      KR_ASSIGN(Statement s, connection->prepare_cached(kUpsertSettings));
      s.bind_text(1, currency_text(settings.base_currency));
      s.bind_text(2, serialize_currency_list_json(settings.enabled_currencies));
      s.bind_int(3, settings.auto_convert ? 1 : 0);
      s.bind_text(4, rounding_mode_text(settings.rounding_mode));
      return s.execute();
    };
    KR_TRY(mapped(run()));
  }
  // Returns what the table now holds, parsed again from its text, rather than echoing the
  // argument.
  return get_settings();
}

}  // namespace kestrune::pricing
