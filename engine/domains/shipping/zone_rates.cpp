#include "engine/domains/shipping/zone_rates.hpp"

#include <algorithm>
#include <array>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::shipping {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kZone = "shipping_zone";
constexpr std::string_view kMethod = "zone_shipping_method";
constexpr std::array<std::string_view, 5> kTypeTexts = {"flat", "weight_based", "price_based", "calculated", "free"};
constexpr std::array<std::string_view, 5> kBoundKeys = {"min_weight", "max_weight", "min_price", "max_price", "rate"};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool list_takes(const std::vector<std::string>& list, const std::optional<std::string>& value) {
  if (list.empty()) return true;
  if (!value) return false;
  return std::find(list.begin(), list.end(), *value) != list.end();
}


// One condition: an object (keys in any order, unknown keys skipped, bounds
// missing or null, rate required) or an array of the five values.
Result<ShippingCondition, json::JsonError> read_condition(const json::Decoder& dec, const json::Value& v) {
  std::array<const json::Value*, 5> values{};
  if (v.is_array()) {
    const auto& items = v.as_array();
    for (std::size_t i = 0; i < items.size() && i < values.size(); ++i) values[i] = &items[i];
  } else if (v.is_object()) {
    for (std::size_t k = 0; k < kBoundKeys.size(); ++k) {
      int seen = 0;
      for (const auto& member : v.as_object()) {
        if (member.key == kBoundKeys[k]) {
          ++seen;
          values[k] = &member.value;
        }
      }
      if (seen > 1) return Err(json::JsonError("duplicate field `" + std::string(kBoundKeys[k]) + "`"));
    }
  } else {
    return Err(json::JsonError("invalid type: expected struct ShippingCondition"));
  }
  ShippingCondition c;
  std::array<std::optional<Decimal>*, 4> bounds = {&c.min_weight, &c.max_weight, &c.min_price, &c.max_price};
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    if (values[i] == nullptr) continue;
    KR_ASSIGN(*bounds[i], json::read_optional_decimal(dec, *values[i]));
  }
  if (values[4] == nullptr || values[4]->is_null()) return Err(json::JsonError("missing field `rate`"));
  KR_ASSIGN(c.rate, json::read_decimal(dec, *values[4]));
  return c;
}

Result<std::vector<ShippingCondition>, SqliteAccessError> parse_conditions(const std::string& text) {
  auto fail = [&](const json::JsonError& e) {
    return Err(storage::row_parse_failure(storage::json_row_parse_message(text, kMethod, "conditions", e.message())));
  };
  auto parsed = json::parse(text);
  if (!parsed.ok()) return fail(parsed.error());
  if (!parsed.value().is_array()) return fail(json::JsonError("invalid type: expected a sequence"));
  const json::Decoder dec(json::DecodeSource::Text);
  std::vector<ShippingCondition> out;
  for (const json::Value& v : parsed.value().as_array()) {
    auto c = read_condition(dec, v);
    if (!c.ok()) return fail(c.error());
    out.push_back(std::move(c).value());
  }
  return out;
}

Result<ZoneShippingMethod, SqliteAccessError> map_method_row(const Statement& row) {
  ZoneShippingMethod m;
  KR_ASSIGN(std::string conditions, row.get_text("conditions"));
  KR_ASSIGN(m.conditions, parse_conditions(conditions));
  KR_ASSIGN(std::string id, row.get_text("id"));
  KR_ASSIGN(m.id, storage::parse_uuid_sql(id, kMethod, "id"));
  KR_ASSIGN(std::string zone_id, row.get_text("zone_id"));
  KR_ASSIGN(m.zone_id, storage::parse_uuid_sql(zone_id, kMethod, "zone_id"));
  KR_ASSIGN(m.name, row.get_text("name"));
  KR_ASSIGN(m.carrier, row.get_optional_text("carrier"));
  KR_ASSIGN(std::string type, row.get_text("method_type"));
  auto parsed = parse_shipping_method_type(type);
  if (!parsed) {
    return Err(storage::row_parse_failure(
        "Invalid kestrune_core::models::shipping_zone::ShippingMethodType for zone_shipping_method.method_type: '" +
        type + "' - Matching variant not found"));
  }
  m.method_type = *parsed;
  KR_ASSIGN(std::string base, row.get_text("base_rate"));
  KR_ASSIGN(m.base_rate, storage::parse_decimal_sql(base, kMethod, "base_rate"));
  KR_ASSIGN(std::string currency, row.get_text("currency"));
  KR_ASSIGN(m.currency, storage::parse_currency_code_field(currency, kMethod));
  KR_ASSIGN(std::optional<std::int64_t> min_days, row.get_optional_i64("min_delivery_days"));
  KR_ASSIGN(std::optional<std::int64_t> max_days, row.get_optional_i64("max_delivery_days"));
  if (min_days) m.min_delivery_days = static_cast<std::int32_t>(*min_days);
  if (max_days) m.max_delivery_days = static_cast<std::int32_t>(*max_days);
  return m;
}

bool within(const Decimal& value, const std::optional<Decimal>& low, const std::optional<Decimal>& high) {
  return (!low || Decimal::compare(value, *low) >= 0) && (!high || Decimal::compare(value, *high) <= 0);
}

}  // namespace

std::string_view shipping_method_type_text(ShippingMethodType type) {
  return kTypeTexts[static_cast<std::size_t>(type)];
}

std::optional<ShippingMethodType> parse_shipping_method_type(std::string_view text) {
  for (std::size_t i = 0; i < kTypeTexts.size(); ++i) {
    if (ascii_iequal(kTypeTexts[i], text)) return static_cast<ShippingMethodType>(i);
  }
  return std::nullopt;
}

bool postal_pattern_matches(std::string_view pattern, std::string_view postal_code) {
  if (!pattern.empty() && pattern.back() == '*') {
    const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    return postal_code.substr(0, prefix.size()) == prefix;
  }
  return pattern == postal_code;
}

Result<std::vector<Uuid>, SqliteAccessError> find_matching_zone_ids(storage::Connection& connection,
                                                                    const std::string& country,
                                                                    const std::optional<std::string>& region,
                                                                    const std::optional<std::string>& postal_code) {
  KR_ASSIGN(Statement select,
            connection.prepare_cached("SELECT id, countries, regions, postal_codes FROM shipping_zones WHERE "
                                      "is_active = 1 ORDER BY priority ASC, created_at DESC LIMIT 500"));
  std::vector<Uuid> out;
  for (;;) {
    auto has_row = select.step();
    if (!has_row.ok()) {
      select.reset();
      return Err(std::move(has_row).error());
    }
    if (!has_row.value()) break;
    auto zone = [&]() -> Result<std::optional<Uuid>, SqliteAccessError> {
      KR_ASSIGN(std::string countries_text, select.get_text(1));
      KR_ASSIGN(std::string regions_text, select.get_text(2));
      KR_ASSIGN(std::string postal_text, select.get_text(3));
      KR_ASSIGN(std::string id_text, select.get_text(0));
      KR_ASSIGN(Uuid id, storage::parse_uuid_sql(id_text, kZone, "id"));
      KR_ASSIGN(auto countries, storage::parse_string_list_json_sql(countries_text, kZone, "countries"));
      KR_ASSIGN(auto regions, storage::parse_string_list_json_sql(regions_text, kZone, "regions"));
      KR_ASSIGN(auto patterns, storage::parse_string_list_json_sql(postal_text, kZone, "postal_codes"));
      const bool country_ok = countries.empty() || std::find(countries.begin(), countries.end(), country) != countries.end();
      bool postal_ok = patterns.empty();
      if (!postal_ok && postal_code) {
        for (const std::string& p : patterns) postal_ok = postal_ok || postal_pattern_matches(p, *postal_code);
      }
      if (country_ok && list_takes(regions, region) && postal_ok) return std::optional<Uuid>(id);
      return std::optional<Uuid>();
    }();
    if (!zone.ok()) {
      select.reset();
      return Err(std::move(zone).error());
    }
    if (zone.value()) out.push_back(*zone.value());
  }
  select.reset();
  return out;
}

Decimal rate_for_method(const ZoneShippingMethod& method, const ShippingRateRequest& request) {
  switch (method.method_type) {
    case ShippingMethodType::Free:
      return Decimal::zero();
    case ShippingMethodType::WeightBased:
      if (request.weight) {
        for (const ShippingCondition& c : method.conditions) {
          if (within(*request.weight, c.min_weight, c.max_weight)) return c.rate;
        }
      }
      return method.base_rate;
    case ShippingMethodType::PriceBased:
      if (request.order_total) {
        for (const ShippingCondition& c : method.conditions) {
          if (within(*request.order_total, c.min_price, c.max_price)) return c.rate;
        }
      }
      return method.base_rate;
    case ShippingMethodType::Flat:
    case ShippingMethodType::Calculated:
      break;
  }
  return method.base_rate;
}

Result<std::vector<ZoneShippingRate>, SqliteAccessError> calculate_rates(storage::Connection& connection,
                                                                         const ShippingRateRequest& request) {
  KR_ASSIGN(std::vector<Uuid> zones,
            find_matching_zone_ids(connection, request.country, request.region, request.postal_code));
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM zone_shipping_methods WHERE is_active = 1"));
  std::vector<ZoneShippingMethod> methods;
  for (;;) {
    auto has_row = select.step();
    if (!has_row.ok()) {
      select.reset();
      return Err(std::move(has_row).error());
    }
    if (!has_row.value()) break;
    auto method = map_method_row(select);
    if (!method.ok()) {
      select.reset();
      return Err(std::move(method).error());
    }
    methods.push_back(std::move(method).value());
  }
  select.reset();
  std::vector<ZoneShippingRate> rates;
  for (const ZoneShippingMethod& m : methods) {
    if (!(m.currency == request.currency)) continue;
    if (std::find(zones.begin(), zones.end(), m.zone_id) == zones.end()) continue;
    rates.push_back(ZoneShippingRate{m.id, m.zone_id, m.name, m.carrier, m.method_type, rate_for_method(m, request),
                                     m.currency, m.min_delivery_days, m.max_delivery_days});
  }
  return rates;
}

}  // namespace kestrune::shipping
