// SQLite tax storage: creating and reading jurisdictions, rates and
// exemptions, and the settings row.
#include <string>
#include <vector>

#include "engine/domains/tax/repository.hpp"
#include "engine/domains/tax/sqlite_tax_rows.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::tax {

namespace {

using storage::Statement;

// Ten placeholders come before the literal 1 for active, so created_at and updated_at are
// parameters 11 and 12 although they are the twelfth and thirteenth columns. A new jurisdiction
// therefore starts active, whatever the caller sends. If a column is added here, the indexes in
// create_jurisdiction have to move with it.
constexpr std::string_view kInsertJurisdiction =
    "INSERT INTO tax_jurisdictions (id, parent_id, name, code, level, country_code, state_code, "
    "county, city, postal_codes, active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
// The literal 1 for active sits between effective_to (parameter 14) and created_at (parameter 15),
// so it takes no index of its own.
constexpr std::string_view kInsertRate =
    "INSERT INTO tax_rates (id, jurisdiction_id, tax_type, product_category, rate, name, "
    "description, is_compound, priority, threshold_min, threshold_max, fixed_amount, "
    "effective_from, effective_to, active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
// Two literals break up the numbering: verified is 0 and active is 1. Parameter 9 is expires_at,
// 10 is notes, and 11 and 12 are the timestamps. verified_at is not named, so the insert leaves it
// to the column's default.
constexpr std::string_view kInsertExemption =
    "INSERT INTO tax_exemptions (id, customer_id, exemption_type, certificate_number, "
    "issuing_authority, jurisdiction_ids, exempt_categories, effective_from, expires_at, "
    "verified, notes, active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 1, ?, ?)";
// The fixed id 'default' keeps the settings in a single row: the first write inserts it, and later
// writes hit the conflict and update it in place. created_at is in neither list, so an update
// leaves the stored value alone. updated_at comes from the database clock, not from the caller.
constexpr std::string_view kUpsertSettings =
    "INSERT INTO tax_settings (id, enabled, calculation_method, compound_method, tax_shipping, "
    "tax_handling, tax_gift_wrap, origin_address, default_product_category, rounding_mode, "
    "decimal_places, validate_addresses, tax_provider, provider_credentials, updated_at) "
    "VALUES ('default', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now')) "
    "ON CONFLICT (id) DO UPDATE SET enabled = excluded.enabled, calculation_method = "
    "excluded.calculation_method, compound_method = excluded.compound_method, tax_shipping = "
    "excluded.tax_shipping, tax_handling = excluded.tax_handling, tax_gift_wrap = "
    "excluded.tax_gift_wrap, origin_address = excluded.origin_address, "
    "default_product_category = excluded.default_product_category, rounding_mode = "
    "excluded.rounding_mode, decimal_places = excluded.decimal_places, validate_addresses = "
    "excluded.validate_addresses, tax_provider = excluded.tax_provider, provider_credentials = "
    "excluded.provider_credentials, updated_at = excluded.updated_at";

// Decimals are written as text, so no binary floating point comes between the value and the
// column. An absent value becomes NULL, which keeps "no threshold" distinct from a threshold of
// zero.
void bind_optional_decimal(Statement& s, int index, const std::optional<Decimal>& value) {
  if (value) s.bind_text(index, storage::decimal_to_string(*value));
  else s.bind_null(index);
}

// Runs one prepared insert in autocommit mode on its own pooled connection.
template <typename Bind>
Status<CommerceError> insert_alone(const storage::DbPool& pool, std::string_view sql, Bind bind) {
  // The inner function speaks in storage errors while insert_alone returns CommerceError, so the
  // pool helper is where one turns into the other.
  return storage::run_on_pooled_connection(pool, [&](storage::Connection& c) -> Status<storage::SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(sql));
    // The callback has to bind every placeholder, NULLs included. SQLite keeps bindings across a
    // reset, so an index skipped on a reused statement could still carry the value of an earlier
    // row.
    bind(insert);
    KR_TRY(insert.execute());
    return Unit{};
  });
}

// The read-back of a create: the row must be there.
template <typename T>
Result<T, CommerceError> read_back(Result<std::optional<T>, CommerceError> read) {
  // A failed read is passed on as it is, although the insert before it has already been committed;
  // an error from a create does not prove that nothing was written.
  if (!read.ok()) return Err(std::move(read).error());
  // The insert and this read are separate steps with no shared transaction, so another writer can
  // delete the row in between. That case ends here as not_found.
  if (!read.value()) return Err(CommerceError::not_found());
  return std::move(*read.value());
}

}  // namespace

// ---- Jurisdictions ----

Result<TaxJurisdiction, CommerceError> SqliteTaxRepository::create_jurisdiction(
    CreateTaxJurisdiction input) const {
  // The id is made here and not by the database, so the same value can key the insert and the
  // read-back.
  const Uuid id = Uuid::new_v4();
  // One reading of the clock is bound to both created_at and updated_at, so the two are equal on a
  // new row.
  const std::string now = Instant::now().to_rfc3339();
  const std::string postal_codes = storage::serialize_string_list_json(input.postal_codes);
  KR_TRY(insert_alone(pool_, kInsertJurisdiction, [&](Statement& s) {
    s.bind_text(1, id.to_string());
    // NULL marks a jurisdiction with no parent; map_jurisdiction turns it back into an empty
    // parent_id.
    if (input.parent_id) s.bind_text(2, input.parent_id->to_string());
    else s.bind_null(2);
    s.bind_text(3, input.name)
        .bind_text(4, input.code)
        .bind_text(5, jurisdiction_level_text(input.level))
        .bind_text(6, input.country_code)
        .bind_optional_text(7, input.state_code)
        .bind_optional_text(8, input.county)
        .bind_optional_text(9, input.city)
        .bind_text(10, postal_codes)
        .bind_text(11, now)
        .bind_text(12, now);
  }));
  // The result comes from the stored row and not from the input, so the caller gets the values as
  // the mapper parses them, including the active flag set by the SQL.
  return read_back(get_jurisdiction(id));
}

Result<std::optional<TaxJurisdiction>, CommerceError> SqliteTaxRepository::get_jurisdiction(
    const Uuid& id) const {
  // A missing id is a successful result holding an empty optional; an error means that the read
  // itself failed.
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return rows::jurisdiction_by_id(c, id); });
}

Result<std::optional<TaxJurisdiction>, CommerceError> SqliteTaxRepository::get_jurisdiction_by_code(
    const std::string& code) const {
  return storage::run_on_pooled_connection(pool_,
                                    [&](storage::Connection& c) { return rows::jurisdiction_by_code(c, code); });
}

Result<std::vector<TaxJurisdiction>, CommerceError> SqliteTaxRepository::list_jurisdictions(
    TaxJurisdictionFilter filter) const {
  // The condition 1=1 matches every row, so the query stays valid when no filter is set and each
  // filter below can be added in the same way.
  storage::StatementBuilder q(std::string(rows::kJurisdictionColumns) + " WHERE 1=1");
  if (filter.country_code) q.equal("country_code", *filter.country_code);
  if (filter.state_code) q.equal("state_code", *filter.state_code);
  // The filter uses the same text function as the insert, so the comparison is with the exact
  // spelling that create_jurisdiction stored.
  if (filter.level) q.equal("level", std::string(jurisdiction_level_text(*filter.level)));
  if (filter.active_only) q.where("active = 1");
  // COALESCE gives rows without a state code the empty string, which places them ahead of the rows
  // of that country that have one. The level is sorted as its stored text, so its order is
  // alphabetical and not by rank.
  q.append(" ORDER BY country_code, COALESCE(state_code, ''), level, name");
  q.page(filter.limit, filter.offset);
  return storage::run_on_pooled_connection(pool_,
                                    [&](storage::Connection& c) { return rows::jurisdictions(c, q.sql(), q.params()); });
}

// ---- Rates ----

Result<TaxRate, CommerceError> SqliteTaxRepository::create_rate(CreateTaxRate input) const {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(insert_alone(pool_, kInsertRate, [&](Statement& s) {
    s.bind_text(1, id.to_string())
        .bind_text(2, input.jurisdiction_id.to_string())
        .bind_text(3, tax_type_text(input.tax_type))
        .bind_text(4, product_tax_category_text(input.product_category))
        .bind_text(5, storage::decimal_to_string(input.rate))
        .bind_text(6, input.name)
        .bind_optional_text(7, input.description)
        .bind_int(8, input.is_compound ? 1 : 0)
        .bind_int(9, input.priority);
    // These helpers return nothing, so the binding chain stops at index 9 and starts again at 13.
    bind_optional_decimal(s, 10, input.threshold_min);
    bind_optional_decimal(s, 11, input.threshold_max);
    bind_optional_decimal(s, 12, input.fixed_amount);
    s.bind_text(13, input.effective_from.to_string());
    // NULL means that the rate has no end date; the address lookup and the rate list both accept
    // it for any later day.
    if (input.effective_to) s.bind_text(14, input.effective_to->to_string());
    else s.bind_null(14);
    s.bind_text(15, now).bind_text(16, now);
  }));
  return read_back(get_rate(id));
}

Result<std::optional<TaxRate>, CommerceError> SqliteTaxRepository::get_rate(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return rows::rate_by_id(c, id); });
}

Result<std::vector<TaxRate>, CommerceError> SqliteTaxRepository::list_rates(TaxRateFilter filter) const {
  // The query is built before a connection is taken, so one is held only while the rows are read.
  const storage::StatementBuilder q = rows::rate_list_query(filter);
  return storage::run_on_pooled_connection(pool_,
                                           [&](storage::Connection& c) { return rows::rates(c, q.sql(), q.params()); });
}

Result<std::vector<TaxRate>, CommerceError> SqliteTaxRepository::get_rates_for_address(
    const TaxAddress& address, ProductTaxCategory category, const Date& date) const {
  KR_ASSIGN(std::vector<rows::AddressRate> found,
            storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
              return rows::rates_for_address(c, address, category, date);
            }));
  // The lookup also returns each rate's jurisdiction name, code and level, which this interface
  // does not offer. Only the rate is kept, and the order by priority, country before state, then
  // name is carried over unchanged.
  std::vector<TaxRate> out;
  out.reserve(found.size());
  for (rows::AddressRate& r : found) out.push_back(std::move(r.rate));
  return out;
}

// ---- Exemptions ----

Result<TaxExemption, CommerceError> SqliteTaxRepository::create_exemption(CreateTaxExemption input) const {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  std::vector<std::string> categories;
  categories.reserve(input.exempt_categories.size());
  for (ProductTaxCategory c : input.exempt_categories)
    categories.emplace_back(product_tax_category_text(c));
  // Both lists are stored as JSON text in one column each, and map_exemption parses them element
  // by element. The categories were first turned into their stored spellings because the JSON
  // helper takes strings.
  const std::string jurisdictions_json = storage::serialize_uuid_list_json(input.jurisdiction_ids);
  const std::string categories_json = storage::serialize_string_list_json(categories);
  KR_TRY(insert_alone(pool_, kInsertExemption, [&](Statement& s) {
    s.bind_text(1, id.to_string())
        .bind_text(2, input.customer_id.to_string())
        .bind_text(3, exemption_type_text(input.exemption_type))
        .bind_optional_text(4, input.certificate_number)
        .bind_optional_text(5, input.issuing_authority)
        .bind_text(6, jurisdictions_json)
        .bind_text(7, categories_json)
        .bind_text(8, input.effective_from.to_string());
    if (input.expires_at) s.bind_text(9, input.expires_at->to_string());
    else s.bind_null(9);
    s.bind_optional_text(10, input.notes).bind_text(11, now).bind_text(12, now);
  }));
  return read_back(get_exemption(id));
}

Result<std::optional<TaxExemption>, CommerceError> SqliteTaxRepository::get_exemption(const Uuid& id) const {
  std::string sql(rows::kExemptionColumns);
  sql += " WHERE id = ?";
  KR_ASSIGN(std::vector<TaxExemption> found,
            storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
              return rows::exemptions(c, sql, {id.to_string()});
            }));
  // The lookup goes through the list reader, so "not found" shows up as an empty vector and is
  // turned into an empty optional here.
  if (found.empty()) return std::optional<TaxExemption>();
  return std::optional<TaxExemption>(std::move(found.front()));
}

Result<std::vector<TaxExemption>, CommerceError> SqliteTaxRepository::get_customer_exemptions(
    const Uuid& customer_id) const {
  // The day is inclusive at both ends: an exemption that starts today or expires today is still
  // returned.
  const Date today = Instant::now().date();
  return storage::run_on_pooled_connection(
      pool_, [&](storage::Connection& c) { return rows::exemptions_in_force(c, customer_id, today); });
}

// ---- Settings ----

Result<TaxSettings, CommerceError> SqliteTaxRepository::get_settings() const {
  KR_ASSIGN(std::optional<TaxSettings> stored,
            storage::run_on_pooled_connection(pool_, [](storage::Connection& c) { return rows::stored_settings(c); }));
  if (stored) return std::move(*stored);
  // Nothing is written here. Until the first update_settings, each call builds new defaults with a
  // new random id and the current time, so a caller must not treat that id as stable.
  return rows::default_settings();
}

Result<TaxSettings, CommerceError> SqliteTaxRepository::update_settings(const TaxSettings& settings) const {
  // The text is built outside the callback so that it is still alive when the statement runs.
  // Without an origin address it stays empty and the column is set to NULL, which also clears an
  // address stored earlier.
  std::optional<std::string> origin;
  if (settings.origin_address) origin = settings.origin_address->to_json();
  // The id, created_at and updated_at of the argument are not bound, so changes a caller makes to
  // them have no effect. All other settings are replaced together; an optional left empty
  // overwrites the stored value with NULL.
  KR_TRY(insert_alone(pool_, kUpsertSettings, [&](Statement& s) {
    s.bind_int(1, settings.enabled ? 1 : 0)
        .bind_text(2, calculation_method_text(settings.calculation_method))
        .bind_text(3, compound_method_text(settings.compound_method))
        .bind_int(4, settings.tax_shipping ? 1 : 0)
        .bind_int(5, settings.tax_handling ? 1 : 0)
        .bind_int(6, settings.tax_gift_wrap ? 1 : 0)
        .bind_optional_text(7, origin)
        .bind_text(8, product_tax_category_text(settings.default_product_category))
        .bind_text(9, settings.rounding_mode)
        .bind_int(10, settings.decimal_places)
        .bind_int(11, settings.validate_addresses ? 1 : 0)
        .bind_optional_text(12, settings.tax_provider)
        .bind_optional_text(13, settings.provider_credentials);
  }));
  // The row now exists, so this normally returns the stored settings, with the nil id that
  // map_settings gives the 'default' row.
  return get_settings();
}

}  // namespace kestrune::tax
