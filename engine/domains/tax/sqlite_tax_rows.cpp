// Row mappers and connection-level reads of the tax tables.
#include "engine/core/enum_table.hpp"
#include "engine/domains/tax/sqlite_tax_rows.hpp"

#include <algorithm>

#include "engine/core/json_decode.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::tax::rows {

namespace {

using storage::Statement;
using storage::enum_failure;

// These names go into parse failures along with the column name, so an error says which kind of
// record held the bad value.
constexpr std::string_view kJurisdictionEntity = "tax_jurisdiction";
constexpr std::string_view kRateEntity = "tax_rate";
constexpr std::string_view kExemptionEntity = "tax_exemption";
constexpr std::string_view kSettingsEntity = "tax_settings";

// map_settings reads these sixteen columns by position, 0 to 15, so the order here and the indexes
// there must change together. The id matches the fixed key that the settings upsert writes.
constexpr std::string_view kSelectSettings =
    "SELECT id, enabled, calculation_method, compound_method, tax_shipping, tax_handling, "
    "tax_gift_wrap, origin_address, default_product_category, rounding_mode, decimal_places, "
    "validate_addresses, tax_provider, provider_credentials, created_at, updated_at FROM "
    "tax_settings WHERE id = 'default'";


// Shared by the rate, exemption and settings mappers. Text that matches no known category is an
// error and is not replaced by a default, so a bad row cannot pass as another category.
Result<ProductTaxCategory, SqliteAccessError> category_value(std::string_view text,
                                                             std::string_view entity,
                                                             std::string_view column) {
  auto parsed = parse_product_tax_category(text);
  if (!parsed) return Err(enum_failure(kProductTaxCategoryTypePath, entity, column, text, kMatchingVariantNotFound));
  return *parsed;
}

// A jurisdiction's level, read by both the jurisdiction and the
// address-rate rows; the reason names the text it refuses.
Result<JurisdictionLevel, std::string> jurisdiction_level(std::string_view level) {
  if (auto parsed = parse_jurisdiction_level(level)) return *parsed;
  return Err("Unknown jurisdiction level: " + std::string(level));
}

// Columns are read by position, 0 to 12, so a query given to this mapper must select them in the
// order of kJurisdictionColumns. The first column that fails to parse ends the mapping, and its
// error is the one reported.
Result<TaxJurisdiction, SqliteAccessError> map_jurisdiction(const Statement& row) {
  const std::string_view e = kJurisdictionEntity;
  TaxJurisdiction j;
  // The view does not own its text, so it is parsed straight away; fields that are kept as strings
  // use get_text, which gives an owned copy.
  KR_ASSIGN(std::string_view id, row.get_text_view(0));
  KR_ASSIGN(j.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(std::optional<std::string> parent, row.get_optional_text(1));
  KR_ASSIGN(j.parent_id, storage::parse_optional_uuid_sql(parent, e, "parent_id"));
  KR_ASSIGN(j.name, row.get_text(2));
  KR_ASSIGN(j.code, row.get_text(3));
  KR_ASSIGN(j.level,
            storage::enum_at(row, 4, kJurisdictionLevelTypePath, kJurisdictionEntity, "level", jurisdiction_level));
  KR_ASSIGN(j.country_code, row.get_text(5));
  KR_ASSIGN(j.state_code, row.get_optional_text(6));
  KR_ASSIGN(j.county, row.get_optional_text(7));
  KR_ASSIGN(j.city, row.get_optional_text(8));
  KR_ASSIGN(std::string_view postal, row.get_text_view(9));
  KR_ASSIGN(j.postal_codes, storage::parse_string_list_json_sql(postal, e, "postal_codes"));
  KR_ASSIGN(j.active, storage::flag_at(row, 10));
  KR_ASSIGN(j.created_at, storage::instant_at(row, 11, e, "created_at"));
  KR_ASSIGN(j.updated_at, storage::instant_at(row, 12, e, "updated_at"));
  return j;
}

// Reads columns 0 to 16. map_address_rate calls this on a joined row as well, so both address
// queries have to begin with the same seventeen columns in the same order.
Result<TaxRate, SqliteAccessError> map_rate(const Statement& row) {
  const std::string_view e = kRateEntity;
  TaxRate r;
  KR_ASSIGN(std::string_view id, row.get_text_view(0));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(std::string_view jurisdiction, row.get_text_view(1));
  KR_ASSIGN(r.jurisdiction_id, storage::parse_uuid_sql(jurisdiction, e, "jurisdiction_id"));
  KR_ASSIGN(std::string_view type, row.get_text_view(2));
  auto parsed_type = parse_tax_type(type);
  if (!parsed_type) return Err(enum_failure(kTaxTypeTypePath, e, "tax_type", type, kMatchingVariantNotFound));
  r.tax_type = *parsed_type;
  KR_ASSIGN(std::string_view category, row.get_text_view(3));
  KR_ASSIGN(r.product_category, category_value(category, e, "product_category"));
  KR_ASSIGN(std::string_view rate, row.get_text_view(4));
  // The rate is parsed from text into a Decimal, matching the way create_rate stored it, without
  // passing through a double.
  KR_ASSIGN(r.rate, storage::parse_decimal_sql(rate, e, "rate"));
  KR_ASSIGN(r.name, row.get_text(5));
  KR_ASSIGN(r.description, row.get_optional_text(6));
  KR_ASSIGN(r.is_compound, storage::flag_at(row, 7));
  KR_ASSIGN(r.priority, row.get_i32(8));
  // The two arrays run in parallel, and k picks the name, the target field and the column
  // together: k = 0 reads column 9 into threshold_min, and k = 2 reads column 11 into
  // fixed_amount. Reordering one array alone would store values in the wrong field.
  const std::string_view decimal_columns[] = {"threshold_min", "threshold_max", "fixed_amount"};
  std::optional<Decimal>* decimal_fields[] = {&r.threshold_min, &r.threshold_max, &r.fixed_amount};
  for (int k = 0; k < 3; ++k) {
    KR_ASSIGN(std::optional<std::string> text, row.get_optional_text(9 + k));
    // NULL leaves the field empty, while text that is not a decimal fails the whole row.
    KR_ASSIGN(*decimal_fields[k], storage::parse_optional_decimal_sql(text, e, decimal_columns[k]));
  }
  KR_ASSIGN(std::string_view from, row.get_text_view(12));
  KR_ASSIGN(r.effective_from, storage::parse_date_field(from, e, "effective_from"));
  KR_ASSIGN(r.effective_to, storage::optional_date_at(row, 13, e, "effective_to"));
  KR_ASSIGN(r.active, storage::flag_at(row, 14));
  KR_ASSIGN(r.created_at, storage::instant_at(row, 15, e, "created_at"));
  KR_ASSIGN(r.updated_at, storage::instant_at(row, 16, e, "updated_at"));
  return r;
}

// Reads columns 0 to 14 in the order of kExemptionColumns. The two list columns hold JSON, so they
// are parsed twice: first into strings, then each string into its id or category.
Result<TaxExemption, SqliteAccessError> map_exemption(const Statement& row) {
  const std::string_view e = kExemptionEntity;
  TaxExemption x;
  KR_ASSIGN(std::string_view id, row.get_text_view(0));
  KR_ASSIGN(x.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(std::string_view customer, row.get_text_view(1));
  KR_ASSIGN(x.customer_id, storage::parse_uuid_sql(customer, e, "customer_id"));
  KR_ASSIGN(std::string_view type, row.get_text_view(2));
  auto parsed_type = parse_exemption_type(type);
  if (!parsed_type)
    return Err(enum_failure(kExemptionTypeTypePath, e, "exemption_type", type,
                            "Unknown exemption type: " + std::string(type)));
  x.exemption_type = *parsed_type;
  KR_ASSIGN(x.certificate_number, row.get_optional_text(3));
  KR_ASSIGN(x.issuing_authority, row.get_optional_text(4));
  KR_ASSIGN(std::string_view ids_json, row.get_text_view(5));
  KR_ASSIGN(std::vector<std::string> ids, storage::parse_string_list_json_sql(ids_json, e, "jurisdiction_ids"));
  // One malformed id fails the whole exemption and is not skipped, so the caller never sees a
  // shortened list. An empty JSON array leaves the vector empty.
  for (const std::string& text : ids) {
    KR_ASSIGN(Uuid u, storage::parse_uuid_sql(text, e, "jurisdiction_ids"));
    x.jurisdiction_ids.push_back(u);
  }
  KR_ASSIGN(std::string_view categories_json, row.get_text_view(6));
  KR_ASSIGN(std::vector<std::string> categories,
            storage::parse_string_list_json_sql(categories_json, e, "exempt_categories"));
  for (const std::string& text : categories) {
    // The category text is checked just as in a rate row, but a failure names exempt_categories as
    // the column.
    KR_ASSIGN(ProductTaxCategory c, category_value(text, e, "exempt_categories"));
    x.exempt_categories.push_back(c);
  }
  KR_ASSIGN(std::string_view from, row.get_text_view(7));
  KR_ASSIGN(x.effective_from, storage::parse_date_field(from, e, "effective_from"));
  KR_ASSIGN(x.expires_at, storage::optional_date_at(row, 8, e, "expires_at"));
  KR_ASSIGN(x.verified, storage::flag_at(row, 9));
  // The verified flag and its time are read separately, and nothing here requires them to agree.
  // An exemption made by create_exemption has the flag at 0.
  KR_ASSIGN(std::optional<std::string> verified_at, row.get_optional_text(10));
  KR_ASSIGN(x.verified_at, storage::parse_optional_datetime_sql(verified_at, e, "verified_at"));
  KR_ASSIGN(x.notes, row.get_optional_text(11));
  KR_ASSIGN(x.active, storage::flag_at(row, 12));
  KR_ASSIGN(x.created_at, storage::instant_at(row, 13, e, "created_at"));
  KR_ASSIGN(x.updated_at, storage::instant_at(row, 14, e, "updated_at"));
  return x;
}

// Decodes the JSON stored in the settings row. The country is required, and the other parts stay
// empty when their keys are absent, so an object holding only a country is a valid origin.
Result<TaxAddress, SqliteAccessError> origin_address(std::string_view text) {
  TaxAddress a;
  auto decoded = json::decode_text(text, [&](const json::Decoder& dec, const json::Value& v) {
    // Builds the reader for one optional field. It captures a reference to that member of a, which
    // outlives the decoding, so the returned function remains valid after optional_text has
    // returned.
    auto optional_text = [&dec](std::optional<std::string>& into) {
      return [&dec, &into](const json::Value& x) -> Status<json::JsonError> {
        KR_ASSIGN(std::string s, dec.string(x));
        // The field is assigned only after the value has been read as a string, so a value of the
        // wrong type gives an error and leaves the field untouched.
        into = std::move(s);
        return Unit{};
      };
    };
    using json::Presence;
    const json::RecordShape shape{"struct TaxAddress"};
    return json::decode_struct(
        dec, v, shape,
        {{"line1", Presence::Optional, optional_text(a.line1)},
         {"line2", Presence::Optional, optional_text(a.line2)},
         {"city", Presence::Optional, optional_text(a.city)},
         {"state", Presence::Optional, optional_text(a.state)},
         {"postal_code", Presence::Optional, optional_text(a.postal_code)},
         {"country", Presence::Required, [&](const json::Value& x) -> Status<json::JsonError> {
            KR_ASSIGN(a.country, dec.string(x));
            return Unit{};
          }}});
  });
  // The JSON error is wrapped as a storage conversion error naming the settings entity and the
  // column, so the callers above handle one error type.
  if (!decoded.ok())
    return Err(SqliteAccessError::value_conversion(
        0, storage::SqlValueType::Text,
        storage::json_row_parse_message(text, kSettingsEntity, "origin_address",
                                        decoded.error().message())));
  return a;
}

Result<TaxSettings, SqliteAccessError> map_settings(const Statement& row) {
  const std::string_view e = kSettingsEntity;
  TaxSettings s;
  // The origin address is read ahead of the lower-numbered columns, so when several columns are
  // bad, its error is the one reported. A NULL leaves the address unset.
  KR_ASSIGN(std::optional<std::string_view> origin, row.get_optional_text_view(7));
  if (origin) {
    KR_ASSIGN(TaxAddress a, origin_address(*origin));
    s.origin_address = std::move(a);
  }
  KR_ASSIGN(std::string_view id, row.get_text_view(0));
  // The row's key is the word "default", which is not a UUID, so it is mapped to the nil UUID and
  // not sent to the parser.
  if (id == "default") {
    s.id = Uuid::nil();
  } else {
    KR_ASSIGN(s.id, storage::parse_uuid_sql(id, e, "id"));
  }
  KR_ASSIGN(s.enabled, storage::flag_at(row, 1));
  KR_ASSIGN(std::string_view method, row.get_text_view(2));
  auto parsed_method = parse_calculation_method(method);
  // A method text that is not recognised fails the read. get_settings then returns that error; the
  // built-in defaults are used only when there is no row.
  if (!parsed_method)
    return Err(enum_failure(kTaxCalculationMethodTypePath, e, "calculation_method", method, kMatchingVariantNotFound));
  s.calculation_method = *parsed_method;
  KR_ASSIGN(std::string_view compound, row.get_text_view(3));
  auto parsed_compound = parse_compound_method(compound);
  if (!parsed_compound)
    return Err(enum_failure(kTaxCompoundMethodTypePath, e, "compound_method", compound,
                            "Unknown tax compound method: " + std::string(compound)));
  s.compound_method = *parsed_compound;
  KR_ASSIGN(s.tax_shipping, storage::flag_at(row, 4));
  KR_ASSIGN(s.tax_handling, storage::flag_at(row, 5));
  KR_ASSIGN(s.tax_gift_wrap, storage::flag_at(row, 6));
  KR_ASSIGN(std::string_view category, row.get_text_view(8));
  KR_ASSIGN(s.default_product_category, category_value(category, e, "default_product_category"));
  KR_ASSIGN(s.rounding_mode, row.get_text(9));
  KR_ASSIGN(s.decimal_places, row.get_i32(10));
  KR_ASSIGN(s.validate_addresses, storage::flag_at(row, 11));
  KR_ASSIGN(s.tax_provider, row.get_optional_text(12));
  KR_ASSIGN(s.provider_credentials, row.get_optional_text(13));
  // The upsert writes updated_at with SQLite's datetime('now'), which has a space between date and
  // time and no zone, unlike the RFC 3339 text stored in the other tax tables.
  KR_ASSIGN(std::string_view created, row.get_text_view(14));
  KR_ASSIGN(s.created_at, storage::parse_datetime_sql(created, e, "created_at"));
  KR_ASSIGN(std::string_view updated, row.get_text_view(15));
  KR_ASSIGN(s.updated_at, storage::parse_datetime_sql(updated, e, "updated_at"));
  return s;
}

// Runs a query and maps each row while the statement is positioned on it. The result is all or
// nothing: if the third of five rows fails to map, the two already collected are dropped and the
// error is returned. No rows gives an empty vector.
template <typename T, typename Map>
Result<std::vector<T>, SqliteAccessError> all_rows(Connection& c, std::string_view sql,
                                                   const storage::SqlParams& params, Map map) {
  KR_ASSIGN(Statement s, c.prepare_cached(sql));
  storage::bind_params(s, params);
  std::vector<T> out;
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    // The mapped value must own its data, because the next step moves the statement off this row.
    KR_ASSIGN(T value, map(s));
    out.push_back(std::move(value));
  }
  return out;
}

// Takes one text parameter and steps once, so a second matching row would go unnoticed. It suits
// lookups by a unique column, such as an id or a code.
template <typename T, typename Map>
Result<std::optional<T>, SqliteAccessError> first_row(Connection& c, std::string_view sql,
                                                      std::string_view param, Map map) {
  KR_ASSIGN(Statement s, c.prepare_cached(sql));
  s.bind_text(1, param);
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return std::optional<T>();
  KR_ASSIGN(T value, map(s));
  return std::optional<T>(std::move(value));
}

// Joins the two parts with nothing between them, so the condition has to start with its own space.
std::string with_condition(std::string_view columns, std::string_view condition) {
  std::string sql(columns);
  sql += condition;
  return sql;
}

}  // namespace

Result<std::optional<TaxJurisdiction>, SqliteAccessError> jurisdiction_by_id(Connection& c,
                                                                             const Uuid& id) {
  // The text is built on the first call and then shared; C++ makes that initialisation happen once
  // even when threads arrive together. Each later call hands the statement cache the same text.
  static const std::string sql = with_condition(kJurisdictionColumns, " WHERE id = ?");
  return first_row<TaxJurisdiction>(c, sql, id.to_string(), map_jurisdiction);
}

Result<std::optional<TaxJurisdiction>, SqliteAccessError> jurisdiction_by_code(Connection& c,
                                                                               std::string_view code) {
  static const std::string sql = with_condition(kJurisdictionColumns, " WHERE code = ?");
  return first_row<TaxJurisdiction>(c, sql, code, map_jurisdiction);
}

Result<std::vector<TaxJurisdiction>, SqliteAccessError> jurisdictions(
    Connection& c, const std::string& sql, const storage::SqlParams& params) {
  // The SQL comes from the caller and must select kJurisdictionColumns in order, since the mapper
  // knows columns only by position. The parameters must match its placeholders.
  return all_rows<TaxJurisdiction>(c, sql, params, map_jurisdiction);
}

Result<std::vector<TaxRate>, SqliteAccessError> rates(Connection& c, const std::string& sql,
                                                      const storage::SqlParams& params) {
  return all_rows<TaxRate>(c, sql, params, map_rate);
}

Result<std::optional<TaxRate>, SqliteAccessError> rate_by_id(Connection& c, const Uuid& id) {
  static const std::string sql = with_condition(kRateColumns, " WHERE id = ?");
  return first_row<TaxRate>(c, sql, id.to_string(), map_rate);
}

Result<std::vector<TaxExemption>, SqliteAccessError> exemptions(
    Connection& c, std::string_view sql, const storage::SqlParams& params) {
  return all_rows<TaxExemption>(c, sql, params, map_exemption);
}

// Only builds the query; list_rates runs it through rates(). Filters that are not set add no
// condition, so an empty filter lists every rate, subject to the paging values.
storage::StatementBuilder rate_list_query(const TaxRateFilter& filter) {
  storage::StatementBuilder q(std::string(kRateColumns) + " WHERE 1=1");
  if (filter.jurisdiction_id) q.equal("jurisdiction_id", filter.jurisdiction_id->to_string());
  if (filter.tax_type) q.equal("tax_type", std::string(tax_type_text(*filter.tax_type)));
  if (filter.product_category) {
    q.equal("product_category", std::string(product_tax_category_text(*filter.product_category)));
  }
  // With active_only off no condition is added, so active and inactive rates are listed together.
  if (filter.active_only) q.equal("active", std::int64_t{1});
  // A jurisdiction has a few rates; a category, a type and the flag are
  // shared by every jurisdiction's.
  constexpr std::string_view kRateWalks[] = {"jurisdiction_id", "product_category", "tax_type", "active"};
  q.walk_rarest(kRateWalks);
  // Both ends are inclusive, so a rate whose effective_to is the requested day still matches, and
  // a NULL end never expires. Dates are compared as text, which works only while their text form
  // sorts in date order. The day is passed twice because each plain placeholder takes its own
  // value.
  if (filter.effective_on) {
    q.where("effective_from <= ? AND (effective_to IS NULL OR effective_to >= ?)",
            {filter.effective_on->to_string(), filter.effective_on->to_string()});
  }
  q.append(" ORDER BY priority, name").page(filter.limit, filter.offset);
  return q;
}

namespace {

// Columns 0-16 are the rate, 17-19 its jurisdiction's name, code and level.
Result<AddressRate, SqliteAccessError> map_address_rate(const Statement& s) {
  AddressRate found;
  KR_ASSIGN(found.rate, map_rate(s));
  KR_ASSIGN(found.jurisdiction_name, s.get_text(17));
  KR_ASSIGN(found.jurisdiction_code, s.get_text(18));
  // The level belongs to the joined jurisdiction, so a bad value is reported against that entity
  // and not against the rate.
  KR_ASSIGN(found.jurisdiction_level,
            storage::enum_at(s, 19, kJurisdictionLevelTypePath, kJurisdictionEntity, "level", jurisdiction_level));
  return found;
}

// The rates in one statement, ordered by SQLite.
Result<std::vector<AddressRate>, SqliteAccessError> rates_ordered_by_sql(Connection& c, const TaxAddress& address,
                                                                         ProductTaxCategory category,
                                                                         const std::string& day) {
  // Codes are unique, so each code names at most one jurisdiction, and the
  // ORDER BY gives what listing each jurisdiction's rates (by priority, then
  // name), country first, and sorting them stably by priority would give.
  static const std::string sql =
      "SELECT r.id, r.jurisdiction_id, r.tax_type, r.product_category, r.rate, r.name, r.description, "
      "r.is_compound, r.priority, r.threshold_min, r.threshold_max, r.fixed_amount, r.effective_from, "
      "r.effective_to, r.active, r.created_at, r.updated_at, j.name, j.code, j.level "
      "FROM tax_rates r JOIN tax_jurisdictions j ON j.id = r.jurisdiction_id "
      "WHERE j.code IN (?1, ?2) AND r.product_category = ?3 AND r.active = 1 AND r.effective_from <= ?4 "
      "AND (r.effective_to IS NULL OR r.effective_to >= ?4) "
      "ORDER BY r.priority, j.code <> ?1, r.name";
  // The numbered placeholders let one value serve several places: ?1 is both a code to match and
  // the test that sorts country rows first, and ?4 is both ends of the date check.
  KR_ASSIGN(Statement s, c.prepare_cached(sql));
  s.bind_text(1, address.country);
  // A state's code is the country and state joined by a hyphen, so country "US" with state "CA"
  // looks up "US" and "US-CA". With no state, ?2 is NULL; comparing with NULL is never true, so
  // the IN list matches the country alone.
  if (address.state) s.bind_text(2, address.country + "-" + *address.state);
  else s.bind_null(2);
  s.bind_text(3, product_tax_category_text(category));
  s.bind_text(4, day);
  std::vector<AddressRate> out;
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    KR_ASSIGN(AddressRate found, map_address_rate(s));
    out.push_back(std::move(found));
  }
  return out;
}

// The same rates with no IN list and no ORDER BY: SQLite builds a temporary
// b-tree for each, which costs more than the rest of a calculation. Each
// jurisdiction is read by its code (country first), its rates in the scan
// order that SQLite's stable sort keeps for ties, and the rows are then
// sorted stably as the ORDER BY above sorts them. A row that cannot be read
// fails this path; the caller then reads through the ordered statement,
// which reports the failure the ordered way.
Result<std::vector<AddressRate>, SqliteAccessError> rates_by_code(Connection& c, const TaxAddress& address,
                                                                  ProductTaxCategory category,
                                                                  const std::string& day) {
  // The select list must stay the same, column for column, as in rates_ordered_by_sql, because
  // map_address_rate reads both. The filters must agree too, or the rates found would depend on
  // which of the two paths answered.
  static const std::string sql =
      "SELECT r.id, r.jurisdiction_id, r.tax_type, r.product_category, r.rate, r.name, r.description, "
      "r.is_compound, r.priority, r.threshold_min, r.threshold_max, r.fixed_amount, r.effective_from, "
      "r.effective_to, r.active, r.created_at, r.updated_at, j.name, j.code, j.level "
      "FROM tax_jurisdictions j JOIN tax_rates r ON r.jurisdiction_id = j.id "
      "WHERE j.code = ?1 AND r.product_category = ?2 AND r.active = 1 AND r.effective_from <= ?3 "
      "AND (r.effective_to IS NULL OR r.effective_to >= ?3)";
  std::vector<AddressRate> out;
  // Marks where the country's rows end in out. With two country rows and three state rows it is 2,
  // so indexes 0 and 1 are the country's and 2 to 4 are the state's.
  std::size_t country_rows = 0;
  // Held outside the loop because the loop works with a pointer to it.
  const std::optional<std::string> state_code =
      address.state ? std::optional<std::string>(address.country + "-" + *address.state) : std::nullopt;
  // The list holds pointers, not copies, so that the check after the inner loop can tell the
  // country pass by its address. A missing state is a null second entry, which ends the loop.
  for (const std::string* code : {&address.country, state_code ? &*state_code : nullptr}) {
    if (!code) break;
    // The statement goes out of scope at the end of each pass, so the country's is finished with
    // before the same text is prepared again for the state.
    KR_ASSIGN(Statement s, c.prepare_cached(sql));
    s.bind_text(1, *code);
    s.bind_text(2, product_tax_category_text(category));
    s.bind_text(3, day);
    for (;;) {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) break;
      KR_ASSIGN(AddressRate found, map_address_rate(s));
      out.push_back(std::move(found));
    }
    // Recorded after the country pass and before any state row is added. If the country has no
    // rates it stays 0, and every row counts as a state row.
    if (code == &address.country) country_rows = out.size();
  }
  // Positions are sorted, not the rows, because the comparison needs each row's place in out to
  // know whether it came from the country or the state.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Compares by priority, then country before state, then name. Take country rows 0 (priority 1,
  // "B") and 1 (priority 0, "C") and state row 2 (priority 0, "A"): the order is 1, 2, 0. Row 1
  // beats row 2 despite its later name, because the country test comes first.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const TaxRate& x = out[a].rate;
    const TaxRate& y = out[b].rate;
    if (x.priority != y.priority) return x.priority < y.priority;
    const bool x_state = a >= country_rows, y_state = b >= country_rows;
    if (x_state != y_state) return !x_state;
    // Names compare byte by byte, as SQLite's default collation does, so upper case sorts before
    // lower case. Rows equal on all three keys keep their scan order, which is why the sort has to
    // be stable.
    return x.name < y.name;
  });
  std::vector<AddressRate> sorted;
  sorted.reserve(out.size());
  // Each position occurs once in order, so no row is moved from twice.
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

}  // namespace

Result<std::vector<AddressRate>, SqliteAccessError> rates_for_address(Connection& c,
                                                                      const TaxAddress& address,
                                                                      ProductTaxCategory category,
                                                                      const Date& date) {
  const std::string day = date.to_string();
  auto fast = rates_by_code(c, address, category, day);
  // An empty list counts as success and is returned at once; only an error leads to the second
  // query. If that one succeeds, the first error is dropped.
  if (fast.ok()) return std::move(fast).value();
  return rates_ordered_by_sql(c, address, category, day);
}

Result<std::vector<TaxExemption>, SqliteAccessError> exemptions_in_force(Connection& c,
                                                                         const Uuid& customer_id,
                                                                         const Date& today) {
  // The placeholders take the customer, then the same day twice, and a NULL expires_at never ends.
  // The verified flag is not part of the condition, so an exemption just created with verified at
  // 0 is returned too.
  static const std::string sql = with_condition(
      kExemptionColumns,
      " WHERE customer_id = ? AND active = 1 AND effective_from <= ? AND (expires_at IS NULL OR "
      "expires_at >= ?)");
  const std::string day = today.to_string();
  return exemptions(c, sql, {customer_id.to_string(), day, day});
}

Result<std::optional<TaxSettings>, SqliteAccessError> stored_settings(Connection& c) {
  KR_ASSIGN(storage::Statement s, c.prepare_cached(kSelectSettings));
  KR_ASSIGN(bool has_row, s.step());
  // A missing row is a success with no value, which is what tells get_settings to use the
  // defaults. A row that cannot be read is an error and does not lead to them.
  if (!has_row) return std::optional<TaxSettings>();
  KR_ASSIGN(TaxSettings settings, map_settings(s));
  return std::optional<TaxSettings>(std::move(settings));
}

// Sets only the id and the two times; every other field keeps the value that TaxSettings gives
// itself. The clock is read twice, so created_at and updated_at can differ slightly.
TaxSettings default_settings() {
  TaxSettings s;
  s.id = Uuid::new_v4();
  s.created_at = Instant::now();
  s.updated_at = Instant::now();
  return s;
}

}  // namespace kestrune::tax::rows
