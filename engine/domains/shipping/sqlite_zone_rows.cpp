// Row mappers of shipping zones and zone shipping methods.
#include "engine/domains/shipping/sqlite_zone_rows.hpp"

#include <array>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"

namespace kestrune::shipping {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Turns rows of the two zone tables into ShippingZone and ZoneShippingMethod values.
// read_zone_rows and read_method_rows drive the work: they look up the column positions once, then
// step the statement and hand each row with those positions to its mapper, which parses the
// columns into typed fields. The method mapper passes its conditions text to
// parse_conditions_column, which decodes the JSON element by element through read_condition. The
// first error is returned at once and the rows gathered so far are dropped.
constexpr std::string_view kZone = "shipping_zone";
constexpr std::string_view kMethod = "zone_shipping_method";
// The order is significant: a key's index here is also its place in the array form of a condition
// and in the bounds table of read_condition, with rate last at index 4.
constexpr std::array<std::string_view, 5> kConditionKeys = {"min_weight", "max_weight", "min_price", "max_price",
                                                            "rate"};

// One condition: an object (keys in any order, unknown keys skipped, bounds
// missing or null, rate required) or an array of the five values.
Result<ShippingCondition, json::JsonError> read_condition(const json::Decoder& dec, const json::Value& v) {
  // Slots follow kConditionKeys, and a slot left null means the value was not given. Both input
  // forms fill the same slots, so the checks after the branches are shared.
  std::array<const json::Value*, 5> values{};
  if (v.is_array()) {
    const auto& items = v.as_array();
    // Stops at the shorter of the two lengths. [null,"5",null,null,"7.50"] gives a max_weight of 5
    // and a rate of 7.50, while ["1","5"] leaves slot 4 null and fails on the missing rate.
    for (std::size_t i = 0; i < items.size() && i < values.size(); ++i) values[i] = &items[i];
  } else if (v.is_object()) {
    // Scans all members once per known key, so key order does not matter and a repeated known key
    // is noticed. With several repeated keys, the error names the one that comes first in
    // kConditionKeys.
    for (std::size_t k = 0; k < kConditionKeys.size(); ++k) {
      int seen = 0;
      for (const auto& member : v.as_object()) {
        if (member.key == kConditionKeys[k]) {
          ++seen;
          values[k] = &member.value;
        }
      }
      if (seen > 1) return Err(json::JsonError("duplicate field `" + std::string(kConditionKeys[k]) + "`"));
    }
  } else {
    return Err(json::JsonError("invalid type: expected struct ShippingCondition"));
  }
  ShippingCondition c;
  std::array<std::optional<Decimal>*, 4> bounds = {&c.min_weight, &c.max_weight, &c.min_price, &c.max_price};
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    // An absent bound stays an empty optional, which the rate rule reads as no limit on that side.
    if (values[i] == nullptr) continue;
    KR_ASSIGN(*bounds[i], json::read_optional_decimal(dec, *values[i]));
  }
  // Unlike the bounds, a rate of null is refused just like an absent one.
  if (values[4] == nullptr || values[4]->is_null()) return Err(json::JsonError("missing field `rate`"));
  KR_ASSIGN(c.rate, json::read_decimal(dec, *values[4]));
  return c;
}

// For the value 'express' the message starts with "Invalid ", then the type path, then " for
// zone_shipping_method.method_type: 'express' - ", and ends with the shared text for an unmatched
// variant.
SqliteAccessError enum_failure(std::string_view column, std::string_view value) {
  std::string m = "Invalid ";
  m.append(kShippingMethodTypeTypePath).append(" for ").append(kMethod).append(".").append(column);
  m.append(": '").append(value).append("\' - ").append(kMatchingVariantNotFound);
  return storage::row_parse_failure(std::move(m));
}

}  // namespace

// An empty array gives an empty list. One bad element fails the whole column, since a list with a
// tier left out could price a request by the wrong tier.
Result<std::vector<ShippingCondition>, SqliteAccessError> parse_conditions_column(std::string_view text) {
  auto fail = [&](const json::JsonError& e) {
    return Err(storage::row_parse_failure(storage::json_row_parse_message(text, kMethod, "conditions", e.message())));
  };
  auto parsed = json::parse(text);
  if (!parsed.ok()) return fail(parsed.error());
  if (!parsed.value().is_array()) return fail(json::JsonError("invalid type: expected a sequence"));
  const json::Decoder dec(json::DecodeSource::Text);
  std::vector<ShippingCondition> out;
  out.reserve(parsed.value().as_array().size());
  for (const json::Value& v : parsed.value().as_array()) {
    auto c = read_condition(dec, v);
    if (!c.ok()) return fail(c.error());
    out.push_back(std::move(c).value());
  }
  return out;
}

// Looks positions up by column name, so the mappers do not depend on the order in which SELECT *
// delivers the columns.
Result<ZoneColumns, SqliteAccessError> zone_columns(const Statement& s) {
  ZoneColumns at;
  KR_TRY(storage::resolve_columns(s, {{"id", &at.id},
                                      {"name", &at.name},
                                      {"countries", &at.countries},
                                      {"regions", &at.regions},
                                      {"postal_codes", &at.postal_codes},
                                      {"priority", &at.priority},
                                      {"is_active", &at.is_active},
                                      {"created_at", &at.created_at},
                                      {"updated_at", &at.updated_at}}));
  return at;
}

Result<MethodColumns, SqliteAccessError> method_columns(const Statement& s) {
  MethodColumns at;
  KR_TRY(storage::resolve_columns(s, {{"id", &at.id},
                                      {"zone_id", &at.zone_id},
                                      {"name", &at.name},
                                      {"carrier", &at.carrier},
                                      {"method_type", &at.method_type},
                                      {"base_rate", &at.base_rate},
                                      {"currency", &at.currency},
                                      {"min_delivery_days", &at.min_delivery_days},
                                      {"max_delivery_days", &at.max_delivery_days},
                                      {"conditions", &at.conditions},
                                      {"is_active", &at.is_active},
                                      {"created_at", &at.created_at},
                                      {"updated_at", &at.updated_at}}));
  return at;
}

Result<ShippingZone, SqliteAccessError> map_zone_row(const Statement& row, const ZoneColumns& at) {
  ShippingZone z;
  KR_ASSIGN(std::string_view countries, row.get_text_view(at.countries));
  KR_ASSIGN(std::string_view regions, row.get_text_view(at.regions));
  KR_ASSIGN(std::string_view postal_codes, row.get_text_view(at.postal_codes));
  KR_ASSIGN(std::string_view id, row.get_text_view(at.id));
  KR_ASSIGN(z.id, storage::parse_uuid_sql(id, kZone, "id"));
  KR_ASSIGN(z.name, row.get_text(at.name));
  KR_ASSIGN(z.countries, storage::parse_string_list_json_sql(countries, kZone, "countries"));
  KR_ASSIGN(z.regions, storage::parse_string_list_json_sql(regions, kZone, "regions"));
  KR_ASSIGN(z.postal_codes, storage::parse_string_list_json_sql(postal_codes, kZone, "postal_codes"));
  KR_ASSIGN(z.priority, row.get_i32(at.priority));
  KR_ASSIGN(std::int64_t active, row.get_i64(at.is_active));
  // Any nonzero integer counts as active.
  z.is_active = active != 0;
  KR_ASSIGN(std::string_view created, row.get_text_view(at.created_at));
  KR_ASSIGN(z.created_at, storage::parse_datetime_sql(created, kZone, "created_at"));
  KR_ASSIGN(std::string_view updated, row.get_text_view(at.updated_at));
  KR_ASSIGN(z.updated_at, storage::parse_datetime_sql(updated, kZone, "updated_at"));
  return z;
}

Result<ZoneShippingMethod, SqliteAccessError> map_method_row(const Statement& row, const MethodColumns& at) {
  ZoneShippingMethod m;
  // Conditions are read and parsed first, so when a row has both a bad condition list and a bad
  // id, the error is about the conditions.
  KR_ASSIGN(std::string_view conditions, row.get_text_view(at.conditions));
  KR_ASSIGN(m.conditions, parse_conditions_column(conditions));
  KR_ASSIGN(std::string_view id, row.get_text_view(at.id));
  KR_ASSIGN(m.id, storage::parse_uuid_sql(id, kMethod, "id"));
  KR_ASSIGN(std::string_view zone_id, row.get_text_view(at.zone_id));
  KR_ASSIGN(m.zone_id, storage::parse_uuid_sql(zone_id, kMethod, "zone_id"));
  KR_ASSIGN(m.name, row.get_text(at.name));
  KR_ASSIGN(m.carrier, row.get_optional_text(at.carrier));
  KR_ASSIGN(std::string_view type, row.get_text_view(at.method_type));
  auto parsed = parse_shipping_method_type(type);
  // The lookup ignores ASCII case, so 'FLAT' is accepted; an unknown word fails the row rather
  // than leaving the Flat default in place.
  if (!parsed) return Err(enum_failure("method_type", type));
  m.method_type = *parsed;
  KR_ASSIGN(std::string_view base, row.get_text_view(at.base_rate));
  KR_ASSIGN(m.base_rate, storage::parse_decimal_sql(base, kMethod, "base_rate"));
  KR_ASSIGN(std::string_view currency, row.get_text_view(at.currency));
  KR_ASSIGN(m.currency, storage::parse_currency_code_field(currency, kMethod));
  KR_ASSIGN(m.min_delivery_days, row.get_optional_i32(at.min_delivery_days));
  KR_ASSIGN(m.max_delivery_days, row.get_optional_i32(at.max_delivery_days));
  KR_ASSIGN(std::int64_t active, row.get_i64(at.is_active));
  m.is_active = active != 0;
  KR_ASSIGN(std::string_view created, row.get_text_view(at.created_at));
  KR_ASSIGN(m.created_at, storage::parse_datetime_sql(created, kMethod, "created_at"));
  KR_ASSIGN(std::string_view updated, row.get_text_view(at.updated_at));
  KR_ASSIGN(m.updated_at, storage::parse_datetime_sql(updated, kMethod, "updated_at"));
  return m;
}

// Positions are resolved before the first step, so a failed column lookup fails the read even when
// the result has no rows.
Result<std::vector<ShippingZone>, SqliteAccessError> read_zone_rows(Statement& statement) {
  KR_ASSIGN(ZoneColumns at, zone_columns(statement));
  std::vector<ShippingZone> out;
  for (;;) {
    KR_ASSIGN(bool has_row, statement.step());
    if (!has_row) break;
    // The row is mapped completely before the next step, because the mapper reads text views of
    // the statement's current row.
    KR_ASSIGN(ShippingZone zone, map_zone_row(statement, at));
    out.push_back(std::move(zone));
  }
  return out;
}

// Works like read_zone_rows with the method columns; an empty vector means the statement gave no
// row, which find_method relies on to report absence.
Result<std::vector<ZoneShippingMethod>, SqliteAccessError> read_method_rows(Statement& statement) {
  KR_ASSIGN(MethodColumns at, method_columns(statement));
  std::vector<ZoneShippingMethod> out;
  for (;;) {
    KR_ASSIGN(bool has_row, statement.step());
    if (!has_row) break;
    KR_ASSIGN(ZoneShippingMethod method, map_method_row(statement, at));
    out.push_back(std::move(method));
  }
  return out;
}

}  // namespace kestrune::shipping
