// SQLite zone shipping methods: create (a write unit that reads the row
// back), get, list, delete, and rate quotes (zone_rates.cpp).
#include <string>

#include "engine/domains/shipping/repository.hpp"
#include "engine/domains/shipping/sqlite_zone_rows.hpp"
#include "engine/domains/shipping/zone_rates.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::shipping {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Stores, reads, lists and deletes zone shipping methods through a connection pool and passes rate
// quotes on to the free function calculate_rates. Get, list and the read-back after an insert all
// go through read_method_rows, so they apply the same parsing and fail on the same bad values.
// Each repository method hands its work as a lambda to run_write_unit or run_on_pooled_connection;
// the lambda returns storage errors, while the method itself returns CommerceError. Ids, decimals
// and times are bound as text.
constexpr std::string_view kInsert =
    "INSERT INTO zone_shipping_methods (id, zone_id, name, carrier, method_type, base_rate, currency, "
    "min_delivery_days, max_delivery_days, conditions, is_active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
constexpr std::string_view kSelectOne = "SELECT * FROM zone_shipping_methods WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM zone_shipping_methods WHERE id = ?";

// The id must be in the text form that create_method stored, since the comparison is on text. No
// row gives an empty optional, not an error.
Result<std::optional<ZoneShippingMethod>, SqliteAccessError> find_method(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectOne));
  s.bind_text(1, id);
  KR_ASSIGN(std::vector<ZoneShippingMethod> rows, read_method_rows(s));
  if (rows.empty()) return std::optional<ZoneShippingMethod>();
  return std::optional<ZoneShippingMethod>(std::move(rows.front()));
}

// Presence decides, not value: 0 is stored as 0 and only an absent number as NULL.
void bind_optional_int(Statement& s, int at, const std::optional<std::int32_t>& value) {
  if (value) {
    s.bind_int(at, *value);
  } else {
    s.bind_null(at);
  }
}

}  // namespace

Result<ZoneShippingMethod, CommerceError> SqliteZoneShippingMethodRepository::create_method(
    CreateZoneShippingMethod input) const {
  const std::string id = Uuid::new_v4().to_string();
  // One text serves both time columns, so created_at and updated_at are equal in a new row.
  const std::string now = Instant::now().to_rfc3339();
  const std::string conditions = serialize_conditions_json(input.conditions);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<ZoneShippingMethod, SqliteAccessError> {
    {
      // The inner block ends the insert statement's life before the row is read back.
      KR_ASSIGN(Statement insert, c.prepare_cached(kInsert));
      insert.bind_text(1, id)
          .bind_text(2, input.zone_id.to_string())
          .bind_text(3, input.name)
          .bind_optional_text(4, input.carrier)
          .bind_text(5, shipping_method_type_text(input.method_type))
          .bind_text(6, input.base_rate.to_string())
          .bind_text(7, input.currency.to_string());
      bind_optional_int(insert, 8, input.min_delivery_days);
      bind_optional_int(insert, 9, input.max_delivery_days);
      // is_active is the literal 1 in the SQL and takes no placeholder, so conditions is parameter
      // 10 and the times are 11 and 12, although created_at is the twelfth column.
      insert.bind_text(10, conditions).bind_text(11, now).bind_text(12, now);
      KR_TRY(insert.execute());
    }
    // Returning the stored row rather than the input gives the caller the values as later reads
    // will parse them.
    KR_ASSIGN(std::optional<ZoneShippingMethod> stored, find_method(c, id));
    if (!stored) return Err(SqliteAccessError::no_row());
    return std::move(*stored);
  });
}

Result<std::optional<ZoneShippingMethod>, CommerceError> SqliteZoneShippingMethodRepository::get_method(
    const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_method(c, id.to_string()); });
}

Result<std::vector<ZoneShippingMethod>, CommerceError> SqliteZoneShippingMethodRepository::list_methods(
    ZoneShippingMethodFilter filter) const {
  // 1=1 keeps the WHERE clause valid when no filter is set.
  storage::StatementBuilder q("SELECT * FROM zone_shipping_methods WHERE 1=1");
  if (filter.zone_id) q.equal("zone_id", filter.zone_id->to_string());
  if (filter.carrier) q.equal("carrier", *filter.carrier);
  if (filter.method_type) q.equal("method_type", std::string(shipping_method_type_text(*filter.method_type)));
  // An unset flag lists active and inactive methods alike.
  if (filter.is_active) q.equal("is_active", std::int64_t{*filter.is_active ? 1 : 0});
  // A zone has a few methods; a carrier, a kind and the flag are shared by every zone's.
  constexpr std::string_view kMethodWalks[] = {"zone_id", "carrier", "method_type", "is_active"};
  q.walk_rarest(kMethodWalks);
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) {
    auto rows = [&]() -> Result<std::vector<ZoneShippingMethod>, SqliteAccessError> {
      KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
      storage::bind_params(s, q.params());
      return read_method_rows(s);
    };
    return rows();
  });
}

// Does not look at whether a row was removed, so an unknown id also ends in success.
Status<CommerceError> SqliteZoneShippingMethodRepository::delete_method(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kDelete));
    s.bind_text(1, id.to_string());
    KR_TRY(s.execute());
    return Unit{};
  });
}

Result<std::vector<ZoneShippingRate>, CommerceError> SqliteZoneShippingMethodRepository::calculate_rates(
    const ShippingRateRequest& request) const {
  // The shipping:: qualifier is needed: inside this member the plain name would find the member
  // itself.
  return storage::run_on_pooled_connection(pool_,
                                           [&](Connection& c) { return shipping::calculate_rates(c, request); });
}

}  // namespace kestrune::shipping
