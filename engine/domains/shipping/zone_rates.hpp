// Zone-based shipping rates on a caller's connection: which active zones
// take a destination, and the rate of every active method of those zones in
// the request's currency. Reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::shipping {

enum class ShippingMethodType : std::uint8_t { Flat, WeightBased, PriceBased, Calculated, Free };

std::string_view shipping_method_type_text(ShippingMethodType type);
// The five words, ASCII case-insensitive; anything else is none.
std::optional<ShippingMethodType> parse_shipping_method_type(std::string_view text);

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
  std::vector<ShippingCondition> conditions;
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

// Whether a postal-code pattern (exact, or a prefix ending in "*") takes
// `postal_code`.
bool postal_pattern_matches(std::string_view pattern, std::string_view postal_code);

// The ids of the active zones (the first 500 by priority, newest first
// within one priority) whose countries, regions and postal patterns take the
// destination, in that order.
Result<std::vector<Uuid>, storage::SqliteAccessError> find_matching_zone_ids(
    storage::Connection& connection, const std::string& country, const std::optional<std::string>& region,
    const std::optional<std::string>& postal_code);

// The rate of one method: base, free, or the first fitting weight or price tier.
Decimal rate_for_method(const ZoneShippingMethod& method, const ShippingRateRequest& request);

// One rate per active method whose zone takes the destination and whose
// currency is the request's, in stored order.
Result<std::vector<ZoneShippingRate>, storage::SqliteAccessError> calculate_rates(
    storage::Connection& connection, const ShippingRateRequest& request);

}  // namespace kestrune::shipping
