// Zone matching and rate quotes over the zone tables.
#include "engine/domains/shipping/zone_rates.hpp"

#include <algorithm>

#include "engine/domains/shipping/sqlite_zone_rows.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::shipping {

namespace {

// Finds the active zones that take a destination and quotes the active methods of those zones.
// calculate_rates first calls find_matching_zones, then reads the active methods on the same
// connection and joins the two in memory by zone id. The SQL filters only on activity;
// destination, currency and price are decided in C++, with the zone and price rules taken from
// zone_model.
constexpr std::string_view kActiveZones =
    "SELECT * FROM shipping_zones WHERE 1=1 AND is_active = ? ORDER BY priority ASC, created_at DESC";
constexpr std::string_view kActiveMethods = "SELECT * FROM zone_shipping_methods WHERE is_active = 1";

}  // namespace

Result<std::vector<ShippingZone>, storage::SqliteAccessError> find_matching_zones(
    storage::Connection& connection, const std::string& country, const std::optional<std::string>& region,
    const std::optional<std::string>& postal_code) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kActiveZones));
  select.bind_int(1, 1);
  KR_ASSIGN(std::vector<ShippingZone> zones, read_zone_rows(select));
  // erase_if keeps the order of the remaining zones, so the priority order from the SQL survives.
  std::erase_if(zones, [&](const ShippingZone& z) { return !zone_takes_destination(z, country, region, postal_code); });
  return zones;
}

Result<std::vector<ZoneShippingRate>, storage::SqliteAccessError> calculate_rates(
    storage::Connection& connection, const ShippingRateRequest& request) {
  KR_ASSIGN(std::vector<ShippingZone> zones,
            find_matching_zones(connection, request.country, request.region, request.postal_code));
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kActiveMethods));
  KR_ASSIGN(std::vector<ZoneShippingMethod> methods, read_method_rows(select));
  std::vector<ZoneShippingRate> rates;
  for (const ZoneShippingMethod& m : methods) {
    // No conversion takes place: a method in another currency is left out of the quotes.
    if (!(m.currency == request.currency)) continue;
    // Only membership counts, so zone priority does not affect the order of the rates, and a
    // method yields at most one.
    const bool zone_matched =
        std::any_of(zones.begin(), zones.end(), [&](const ShippingZone& z) { return z.id == m.zone_id; });
    if (!zone_matched) continue;
    rates.push_back(ZoneShippingRate{m.id, m.zone_id, m.name, m.carrier, m.method_type, rate_for_method(m, request),
                                     m.currency, m.min_delivery_days, m.max_delivery_days});
  }
  return rates;
}

}  // namespace kestrune::shipping
