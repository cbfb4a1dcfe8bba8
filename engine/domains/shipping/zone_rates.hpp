// Zone matching and rate quotes on a caller's connection (reads only), the
// one implementation behind ShippingZones.find_matching_zones,
// ShippingZones.calculate_rates and the rate quotes of carts, which run them
// inside their own units.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/domains/shipping/zone_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::shipping {

// Every active zone (priority ascending, newest first within one priority)
// whose lists take the destination, in that order. Every active zone is
// read, so a bad row among them fails the call.
Result<std::vector<ShippingZone>, storage::SqliteAccessError> find_matching_zones(
    storage::Connection& connection, const std::string& country, const std::optional<std::string>& region,
    const std::optional<std::string>& postal_code);

// One rate per active method, in stored order, whose zone is among
// find_matching_zones for the request's destination and whose currency is
// the request's. Every active method is read, so a bad one fails the call.
Result<std::vector<ZoneShippingRate>, storage::SqliteAccessError> calculate_rates(
    storage::Connection& connection, const ShippingRateRequest& request);

}  // namespace kestrune::shipping
