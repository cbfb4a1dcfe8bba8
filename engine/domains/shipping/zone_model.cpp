// Zone matching, method types, the per-method rate rule and the stored form
// of rate tiers.
#include "engine/domains/shipping/zone_model.hpp"

#include <algorithm>
#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::shipping {

namespace {

// Decides whether a zone covers a destination, what a method charges, and how conditions are
// written as JSON. Zone checks combine the country, region and postal lists, with postal patterns
// left to postal_pattern_matches. Pricing by weight or price picks the first tier that within
// accepts and otherwise uses the base rate. The functions keep no state between calls and share
// only the constant type table, whose texts stand in the order of the ShippingMethodType
// enumerators.
constexpr std::array<std::string_view, 5> kTypeTexts = {"flat", "weight_based", "price_based", "calculated", "free"};
// Read whole with ASCII case folded.
constexpr EnumTable<ShippingMethodType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};

bool list_takes(const std::vector<std::string>& list, const std::optional<std::string>& value) {
  if (list.empty()) return true;
  if (!value) return false;
  return std::find(list.begin(), list.end(), *value) != list.end();
}

// A missing bound sets no limit, so a tier with neither bound fits every value.
bool within(const Decimal& value, const std::optional<Decimal>& low, const std::optional<Decimal>& high) {
  return (!low || Decimal::compare(value, *low) >= 0) && (!high || Decimal::compare(value, *high) <= 0);
}

void write_optional_decimal(std::string& out, const std::optional<Decimal>& value) {
  if (value) {
    json::write_json_string(out, value->to_string());
  } else {
    out += "null";
  }
}

}  // namespace

bool postal_pattern_matches(std::string_view pattern, std::string_view postal_code) {
  if (!pattern.empty() && pattern.back() == '*') {
    // For "90*" the prefix is "90": it takes "90210" but not "9", because substr stops at the end
    // of a short code. A lone "*" leaves an empty prefix and takes every code.
    const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    return postal_code.substr(0, prefix.size()) == prefix;
  }
  return pattern == postal_code;
}

bool zone_takes_destination(const ShippingZone& zone, std::string_view country,
                            const std::optional<std::string>& region,
                            const std::optional<std::string>& postal_code) {
  const bool country_ok = zone.countries.empty() ||
                          std::find(zone.countries.begin(), zone.countries.end(), country) != zone.countries.end();
  if (!country_ok || !list_takes(zone.regions, region)) return false;
  if (zone.postal_codes.empty()) return true;
  // Needed before the search, which dereferences postal_code.
  if (!postal_code) return false;
  return std::any_of(zone.postal_codes.begin(), zone.postal_codes.end(),
                     [&](const std::string& p) { return postal_pattern_matches(p, *postal_code); });
}

// Differs from zone_takes_destination in two ways: "us" finds a zone listing "US" here but not
// there, and a zone with no countries is false here but open to every country there.
bool zone_lists_country(const ShippingZone& zone, std::string_view country) {
  return std::any_of(zone.countries.begin(), zone.countries.end(),
                     [&](const std::string& c) { return str_eq_ignore_ascii_case(c, country); });
}

std::string_view shipping_method_type_text(ShippingMethodType type) { return kTypeTable.text(type); }

std::optional<ShippingMethodType> parse_shipping_method_type(std::string_view text) { return kTypeTable.find(text); }

Decimal rate_for_method(const ZoneShippingMethod& method, const ShippingRateRequest& request) {
  switch (method.method_type) {
    case ShippingMethodType::Free:
      return Decimal::zero();
    case ShippingMethodType::WeightBased:
      if (request.weight) {
        for (const ShippingCondition& c : method.conditions) {
          // With tiers 0 to 5 at 4.00 and 5 to 10 at 7.00, a weight of 5 costs 4.00 since the
          // first fit wins, and 12 falls through to the base rate. Price bounds are not looked at
          // here.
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
  // Reached for flat and calculated methods, whose conditions play no part.
  return method.base_rate;
}

// An empty list becomes "[]", which parse_conditions_column reads back as an empty list.
std::string serialize_conditions_json(const std::vector<ShippingCondition>& conditions) {
  std::string out = "[";
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const ShippingCondition& c = conditions[i];
    if (i > 0) out += ',';
    out += "{\"min_weight\":";
    write_optional_decimal(out, c.min_weight);
    out += ",\"max_weight\":";
    write_optional_decimal(out, c.max_weight);
    out += ",\"min_price\":";
    write_optional_decimal(out, c.min_price);
    out += ",\"max_price\":";
    write_optional_decimal(out, c.max_price);
    out += ",\"rate\":";
    json::write_json_string(out, c.rate.to_string());
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace kestrune::shipping
