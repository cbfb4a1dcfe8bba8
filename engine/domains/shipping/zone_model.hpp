// Shipping zones and the shipping methods offered in them: the records, the
// rule that decides whether a zone takes a destination, and the rule that
// prices one method for a request. Carts' rate quotes and the ShippingZones
// API both go through these rules (zone_rates.hpp runs them on storage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::shipping {

// ---- zones ----

struct ShippingZone {
  Uuid id;
  std::string name;
  std::vector<std::string> countries;     // compared exactly as stored
  std::vector<std::string> regions;       // compared exactly as stored
  std::vector<std::string> postal_codes;  // exact codes, or prefixes ending in "*"
  std::int32_t priority = 0;              // lower first
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
  bool operator==(const ShippingZone&) const = default;
};

struct CreateShippingZone {
  std::string name;
  std::vector<std::string> countries;
  std::vector<std::string> regions;
  std::vector<std::string> postal_codes;
  std::optional<std::int32_t> priority;  // absent: 0
};

struct UpdateShippingZone {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> countries;
  std::optional<std::vector<std::string>> regions;
  std::optional<std::vector<std::string>> postal_codes;
  std::optional<std::int32_t> priority;
  std::optional<bool> is_active;
};

struct ShippingZoneFilter {
  // Zones listing this country among their countries, ASCII case ignored.
  std::optional<std::string> country;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// Whether a postal-code pattern takes `postal_code`: a pattern whose last
// character is "*" takes every code beginning with the rest of it (only that
// last star is special); any other pattern only an identical code. Bytes are
// compared as they are.
bool postal_pattern_matches(std::string_view pattern, std::string_view postal_code);

// Whether the zone's lists take the destination: each list is empty or holds
// the given value (a region or postal code that is not given matches only an
// empty list). Byte for byte, case-sensitive. Activity is not looked at.
bool zone_takes_destination(const ShippingZone& zone, std::string_view country,
                            const std::optional<std::string>& region,
                            const std::optional<std::string>& postal_code);

// Whether one of the zone's countries equals `country` ignoring ASCII case
// (the list filter).
bool zone_lists_country(const ShippingZone& zone, std::string_view country);

// ---- methods and rates ----

enum class ShippingMethodType : std::uint8_t { Flat, WeightBased, PriceBased, Calculated, Free };

inline constexpr std::string_view kShippingMethodTypeTypePath =
    "kestrune_core::models::shipping_zone::ShippingMethodType";

// "flat", "weight_based", "price_based", "calculated", "free".
std::string_view shipping_method_type_text(ShippingMethodType type);
// The five words, ASCII case-insensitive; anything else is none.
std::optional<ShippingMethodType> parse_shipping_method_type(std::string_view text);

// A conditional rate tier; both bounds of a pair are inclusive.
struct ShippingCondition {
  std::optional<Decimal> min_weight;
  std::optional<Decimal> max_weight;
  std::optional<Decimal> min_price;
  std::optional<Decimal> max_price;
  Decimal rate;
};

struct ZoneShippingMethod {
  Uuid id;
  Uuid zone_id;
  std::string name;
  std::optional<std::string> carrier;
  ShippingMethodType method_type = ShippingMethodType::Flat;
  Decimal base_rate;
  CurrencyCode currency;
  std::optional<std::int32_t> min_delivery_days;
  std::optional<std::int32_t> max_delivery_days;
  std::vector<ShippingCondition> conditions;  // the first fitting tier wins
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

struct CreateZoneShippingMethod {
  Uuid zone_id;
  std::string name;
  ShippingMethodType method_type = ShippingMethodType::Flat;
  Decimal base_rate;
  CurrencyCode currency;
  std::optional<std::string> carrier;
  std::optional<std::int32_t> min_delivery_days;
  std::optional<std::int32_t> max_delivery_days;
  std::vector<ShippingCondition> conditions;
};

struct ZoneShippingMethodFilter {
  std::optional<Uuid> zone_id;
  std::optional<std::string> carrier;
  std::optional<ShippingMethodType> method_type;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct ZoneShippingRate {
  Uuid method_id;
  Uuid zone_id;
  std::string method_name;
  std::optional<std::string> carrier;
  ShippingMethodType method_type = ShippingMethodType::Flat;
  Decimal rate;
  CurrencyCode currency;
  std::optional<std::int32_t> min_delivery_days;
  std::optional<std::int32_t> max_delivery_days;
};

struct ShippingRateRequest {
  std::string country;
  std::optional<std::string> region;
  std::optional<std::string> postal_code;
  std::optional<Decimal> weight;
  std::optional<Decimal> order_total;
  CurrencyCode currency;
};

// The rate of one method: the base rate for flat and calculated, zero for
// free, and for weight_based (price_based) the rate of the first condition
// whose weight (price) bounds hold the request's weight (order total), else
// the base rate. Values compare by number, whatever their scale.
Decimal rate_for_method(const ZoneShippingMethod& method, const ShippingRateRequest& request);

// The stored form of a condition list: a compact JSON array of objects with
// the keys min_weight, max_weight, min_price, max_price, rate in that order,
// bounds as decimal strings or null, the rate as a decimal string.
std::string serialize_conditions_json(const std::vector<ShippingCondition>& conditions);

}  // namespace kestrune::shipping
