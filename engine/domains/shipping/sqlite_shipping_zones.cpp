// SQLite shipping zones: create and update (write units that read the row
// back), get, list, delete, and zone matching (zone_rates.cpp).
#include <algorithm>
#include <string>

#include "engine/domains/shipping/repository.hpp"
#include "engine/domains/shipping/sqlite_zone_rows.hpp"
#include "engine/domains/shipping/zone_rates.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::shipping {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Keeps shipping zones as rows whose countries, regions and postal codes are JSON lists. create
// and update write and then read the zone back inside one write unit, so a failed read undoes the
// write; the other methods need no write unit and use a plain pooled connection. Single zones are
// read through load_zone, whose no-row failure each caller interprets in its own way. list pages
// in SQL, except with a country filter, where it filters and pages the decoded zones in memory.
constexpr std::string_view kInsert =
    "INSERT INTO shipping_zones (id, name, countries, regions, postal_codes, priority, is_active, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)";
constexpr std::string_view kSelectOne = "SELECT * FROM shipping_zones WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM shipping_zones WHERE id = ?";

// The zone with this id; no row is the no-row failure.
Result<ShippingZone, SqliteAccessError> load_zone(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectOne));
  s.bind_text(1, id);
  KR_ASSIGN(std::vector<ShippingZone> rows, read_zone_rows(s));
  if (rows.empty()) return Err(SqliteAccessError::no_row());
  return std::move(rows.front());
}

}  // namespace

Result<ShippingZone, CommerceError> SqliteShippingZoneRepository::create(CreateShippingZone input) const {
  // The id, the time and the JSON texts are made before the write unit starts, so the transaction
  // covers only the SQL.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string countries = storage::serialize_string_list_json(input.countries);
  const std::string regions = storage::serialize_string_list_json(input.regions);
  const std::string postal_codes = storage::serialize_string_list_json(input.postal_codes);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<ShippingZone, SqliteAccessError> {
    {
      KR_ASSIGN(Statement insert, c.prepare_cached(kInsert));
      insert.bind_text(1, id)
          .bind_text(2, input.name)
          .bind_text(3, countries)
          .bind_text(4, regions)
          .bind_text(5, postal_codes)
          .bind_int(6, input.priority.value_or(0))
          .bind_text(7, now)
          .bind_text(8, now);
      KR_TRY(insert.execute());
    }
    return load_zone(c, id);
  });
}

Result<std::optional<ShippingZone>, CommerceError> SqliteShippingZoneRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::optional<ShippingZone>, SqliteAccessError> {
    auto zone = load_zone(c, id.to_string());
    if (zone.ok()) return std::optional<ShippingZone>(std::move(zone).value());
    // Only the no-row kind means "no such zone"; any other failure is passed on, so a broken read
    // is not mistaken for a missing zone.
    if (zone.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<ShippingZone>();
    return Err(std::move(zone).error());
  });
}

Result<ShippingZone, CommerceError> SqliteShippingZoneRepository::update(const Uuid& id,
                                                                         UpdateShippingZone input) const {
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();
  // updated_at always comes first, so the SET list is never empty and an update without fields
  // still refreshes the time.
  storage::StatementBuilder q("UPDATE shipping_zones SET updated_at = ?");
  // Parameters must be added in the order of their placeholders: the time first, then the given
  // fields, the id last. Setting only the priority to 5 binds the time, 5 and the id.
  q.bind(now);
  if (input.name) q.set("name", *input.name);
  // A given list replaces the stored one as a whole; entries are not merged.
  if (input.countries) q.set("countries", storage::serialize_string_list_json(*input.countries));
  if (input.regions) q.set("regions", storage::serialize_string_list_json(*input.regions));
  if (input.postal_codes) q.set("postal_codes", storage::serialize_string_list_json(*input.postal_codes));
  if (input.priority) q.set("priority", std::int64_t{*input.priority});
  if (input.is_active) q.set("is_active", std::int64_t{*input.is_active ? 1 : 0});
  q.append(" WHERE id = ?").bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<ShippingZone, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
      storage::bind_params(s, q.params());
      KR_TRY(s.execute());
    }
    // An unknown id changed nothing and finds no row: NotFound, rolled back.
    return load_zone(c, id_text);
  });
}

Result<std::vector<ShippingZone>, CommerceError> SqliteShippingZoneRepository::list(ShippingZoneFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM shipping_zones WHERE 1=1");
  if (filter.is_active) q.equal("is_active", std::int64_t{*filter.is_active ? 1 : 0});
  // Lower priority numbers come first, and among equal priorities the newest zone.
  q.append(" ORDER BY priority ASC, created_at DESC");
  // The country is looked up in the decoded list (a text pattern over the
  // JSON would let "%", "_" or a quote in it select other zones), so paging
  // follows that test.
  if (!filter.country) q.page(filter.limit, filter.offset);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<ShippingZone>, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
    storage::bind_params(s, q.params());
    KR_ASSIGN(std::vector<ShippingZone> zones, read_zone_rows(s));
    // Without a country the SQL has already cut the page, so cutting it again would apply the
    // offset twice.
    if (!filter.country) return zones;
    // erase_if keeps the order of the remaining zones, so the ORDER BY still holds for the page
    // cut below.
    std::erase_if(zones, [&](const ShippingZone& z) { return !zone_lists_country(z, *filter.country); });
    // Clamped to the number of matches, since an iterator past the end would be undefined
    // behaviour; an offset beyond the last match gives an empty page.
    const std::size_t offset = std::min<std::size_t>(filter.offset.value_or(0), zones.size());
    // A given limit is capped at kMaxPageSize, and a limit of 0 gives an empty page.
    const std::size_t limit =
        filter.limit ? std::min<std::uint32_t>(*filter.limit, storage::kMaxPageSize) : storage::kDefaultPageSize;
    // With five matches, offset 2 and limit 2, this drops the first two, and the resize then cuts
    // the remaining three to two: the third and fourth match.
    zones.erase(zones.begin(), zones.begin() + static_cast<std::ptrdiff_t>(offset));
    if (zones.size() > limit) zones.resize(limit);
    return zones;
  });
}

// Removes the row itself, and succeeds when the id matches none.
Status<CommerceError> SqliteShippingZoneRepository::remove(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kDelete));
    s.bind_text(1, id.to_string());
    KR_TRY(s.execute());
    return Unit{};
  });
}

Result<std::vector<ShippingZone>, CommerceError> SqliteShippingZoneRepository::find_matching_zones(
    const std::string& country, const std::optional<std::string>& region,
    const std::optional<std::string>& postal_code) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return shipping::find_matching_zones(c, country, region, postal_code); });
}

}  // namespace kestrune::shipping
