// Row mappers of the zone tables: `shipping_zones` rows become ShippingZone
// and `zone_shipping_methods` rows ZoneShippingMethod (with the tolerant
// reader of the `conditions` column). Bad values fail the row with the shared
// row-parse errors naming "shipping_zone" or "zone_shipping_method".
#pragma once

#include "engine/core/result.hpp"
#include "engine/domains/shipping/zone_model.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::shipping {

// Where a "SELECT *" of each table puts its columns; resolved once per
// statement, then every row is read by position.
struct ZoneColumns {
  int id = 0, name = 0, countries = 0, regions = 0, postal_codes = 0, priority = 0, is_active = 0,
      created_at = 0, updated_at = 0;
};
struct MethodColumns {
  int id = 0, zone_id = 0, name = 0, carrier = 0, method_type = 0, base_rate = 0, currency = 0,
      min_delivery_days = 0, max_delivery_days = 0, conditions = 0, is_active = 0, created_at = 0,
      updated_at = 0;
};

Result<ZoneColumns, storage::SqliteAccessError> zone_columns(const storage::Statement& statement);
Result<MethodColumns, storage::SqliteAccessError> method_columns(const storage::Statement& statement);

Result<ShippingZone, storage::SqliteAccessError> map_zone_row(const storage::Statement& row,
                                                              const ZoneColumns& at);
Result<ZoneShippingMethod, storage::SqliteAccessError> map_method_row(const storage::Statement& row,
                                                                      const MethodColumns& at);

// Every row of a prepared (bound) "SELECT *" of the table, mapped in order;
// the first bad row fails the whole read.
Result<std::vector<ShippingZone>, storage::SqliteAccessError> read_zone_rows(storage::Statement& statement);
Result<std::vector<ZoneShippingMethod>, storage::SqliteAccessError> read_method_rows(
    storage::Statement& statement);

// The stored condition list: one JSON array whose elements are objects (the
// five keys in any order, others skipped, bounds missing or null, "rate"
// required, no key twice) or arrays of the five values in field order; each
// value a decimal string or a JSON number.
Result<std::vector<ShippingCondition>, storage::SqliteAccessError> parse_conditions_column(std::string_view text);

}  // namespace kestrune::shipping
