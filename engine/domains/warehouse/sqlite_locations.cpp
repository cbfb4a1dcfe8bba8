// SQLite locations: create (with its generated code), read, update, list,
// count and delete, and the two batches. Each statement commits on its own
// (autocommit mode, SQLite's busy timeout, no retry of ours), but for the
// delete, whose stock check and delete share one transaction; the batch
// create is therefore not atomic.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/warehouse/repository.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::flag_param;
using storage::optional_text_param;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// A new location starts active through the literal 1, and ?13 is used twice so created_at and
// updated_at begin equal. The values in insert_location must keep this order.
constexpr const char* kInsertLocation =
    "INSERT INTO locations (warehouse_id, code, location_type, zone, aisle, rack, level, bin, "
    "max_weight_kg, max_volume_m3, is_pickable, is_receivable, is_active, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1, ?13, ?13)";
constexpr const char* kSelectLocation = "SELECT * FROM locations WHERE id = ?1";
constexpr const char* kSelectLocationByCode = "SELECT * FROM locations WHERE warehouse_id = ?1 AND code = ?2";
// The warehouse and the code are not among the columns, so an update cannot move or rename a
// location. The id comes last, as ?12.
constexpr const char* kUpdateLocation =
    "UPDATE locations SET location_type = ?1, zone = ?2, aisle = ?3, rack = ?4, level = ?5, bin = ?6, "
    "max_weight_kg = ?7, max_volume_m3 = ?8, is_pickable = ?9, is_receivable = ?10, is_active = ?11 "
    "WHERE id = ?12";
// One row for each SKU and lot at the location. The quantities are fetched one by one as text and
// judged in C++, not summed in SQL.
constexpr const char* kLocationOnHand = "SELECT quantity_on_hand FROM location_inventory WHERE location_id = ?1";
constexpr const char* kDeleteLocation = "DELETE FROM locations WHERE id = ?1";

// Characters of a new UUID's text that a generated code keeps.
constexpr std::size_t kGeneratedCodeDigits = 8;

SqlParam id_param(std::int32_t id) { return SqlParam(std::int64_t{id}); }

// Bound as decimal text so that no digits are lost to floating point; an absent value becomes
// NULL.
SqlParam decimal_param(const std::optional<Decimal>& value) {
  if (value) return SqlParam(storage::decimal_to_string(*value));
  return SqlParam(nullptr);
}

// The given code; else the given address parts joined with "-" (an empty
// part keeps its place); else "LOC-" and the first digits of a new UUID.
std::string location_code(const CreateLocation& input) {
  // A given code is taken as it stands, even if it is empty; the address parts then play no role.
  if (input.code) return *input.code;
  std::string code;
  // Tracks whether a part was given, which code.empty() could not tell when the first part is an
  // empty string: zone "" and aisle "1" give "-1", not "1".
  bool any = false;
  for (const auto* part : {&input.zone, &input.aisle, &input.rack, &input.level, &input.bin}) {
    // An absent part is left out together with its separator, while an empty one keeps its place.
    // Zone "A", aisle "" and bin "03" with no rack or level give "A--03".
    if (!*part) continue;
    if (any) code += '-';
    code += **part;
    any = true;
  }
  if (any) return code;
  // The first 8 characters of a UUID's text are all hex digits, ahead of its first hyphen, so the
  // code has 12 characters in the form "LOC-1a2b3c4d".
  return "LOC-" + Uuid::new_v4().to_string().substr(0, kGeneratedCodeDigits);
}

// A missing id gives an empty optional and not an error, so each caller decides what absence
// means: get_location passes it on, update_location turns it into not found, and the batch read
// skips it.
Result<std::optional<WarehouseLocation>, SqliteAccessError> read_location(Connection& connection,
                                                                          std::int32_t id) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kSelectLocation));
  select.bind_int(1, id);
  return storage::first_row<WarehouseLocation>(select, map_location_row);
}

// Inserts the row and reads it back on the same connection, so the caller gets the stored row,
// including its key and a generated code.
Result<WarehouseLocation, SqliteAccessError> insert_location(Connection& connection, const CreateLocation& input) {
  const std::string now = storage::instant_to_string(Instant::now());
  // The values follow the numbering of kInsertLocation, ?1 to ?13. A location is pickable and
  // receivable unless the input says otherwise.
  KR_TRY(storage::run_statement(
      connection, kInsertLocation,
      {id_param(input.warehouse_id), location_code(input), std::string(location_type_text(input.location_type)),
       optional_text_param(input.zone), optional_text_param(input.aisle), optional_text_param(input.rack),
       optional_text_param(input.level), optional_text_param(input.bin), decimal_param(input.max_weight_kg),
       decimal_param(input.max_volume_m3), flag_param(input.is_pickable.value_or(true)),
       flag_param(input.is_receivable.value_or(true)), now}));
  // Must follow the insert on this same connection, because SQLite keeps the last inserted key per
  // connection; any other insert in between would change it.
  KR_ASSIGN(std::int32_t id, last_insert_key(connection));
  KR_ASSIGN(std::optional<WarehouseLocation> created, read_location(connection, id));
  if (!created) return Err(SqliteAccessError::boxed(CommerceError::database_error("Failed to retrieve created location")));
  return std::move(*created);
}

// The WHERE clauses of the location list and count, with their values.
void append_location_filter(storage::StatementBuilder& q, const LocationFilter& f) {
  // Each test asks whether a filter was given, not what it holds: is_pickable set to false selects
  // the locations that cannot be picked, while an unset one selects both kinds.
  if (f.warehouse_id) q.equal("warehouse_id", id_param(*f.warehouse_id));
  if (f.location_type) q.equal("location_type", std::string(location_type_text(*f.location_type)));
  if (f.zone) q.equal("zone", *f.zone);
  if (f.aisle) q.equal("aisle", *f.aisle);
  if (f.is_pickable) q.equal("is_pickable", flag_param(*f.is_pickable));
  if (f.is_receivable) q.equal("is_receivable", flag_param(*f.is_receivable));
  if (f.is_active) q.equal("is_active", flag_param(*f.is_active));
}

// An absent field means "leave as it is". A stored value can thus be replaced, but giving nothing
// does not clear it. The given value is moved out, so it must not be used afterwards.
template <typename T>
void keep_given(std::optional<T>& stored, std::optional<T>& given) {
  if (given) stored = std::move(given);
}

}  // namespace

// The insert and the read back share one pooled connection, which insert_location needs to find
// the new key.
Result<WarehouseLocation, CommerceError> SqliteWarehouseRepository::create_location(CreateLocation input) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& connection) { return insert_location(connection, input); });
}

Result<std::optional<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::get_location(
    std::int32_t id) const {
  return storage::run_on_pooled_connection(pool_,
                                           [&](Connection& connection) { return read_location(connection, id); });
}

// Takes the warehouse along with the code, since the code alone does not say which location is
// meant.
Result<std::optional<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::get_location_by_code(
    std::int32_t warehouse_id, const std::string& code) const {
  return storage::query_optional_row<WarehouseLocation>(pool_, kSelectLocationByCode,
                                                        {id_param(warehouse_id), code}, map_location_row);
}

// Reads the stored row, lays the given changes over it and writes all changeable columns back, so
// one fixed UPDATE serves any mix of changes.
Result<WarehouseLocation, CommerceError> SqliteWarehouseRepository::update_location(std::int32_t id,
                                                                                   UpdateLocation changes) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& connection) -> Result<WarehouseLocation, SqliteAccessError> {
        KR_ASSIGN(std::optional<WarehouseLocation> stored, read_location(connection, id));
        if (!stored) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
        // A reference into the optional, so the merge below changes the stored copy in place and
        // the UPDATE then takes its values from there.
        WarehouseLocation& l = *stored;
        if (changes.location_type) l.location_type = *changes.location_type;
        keep_given(l.zone, changes.zone);
        keep_given(l.aisle, changes.aisle);
        keep_given(l.rack, changes.rack);
        keep_given(l.level, changes.level);
        keep_given(l.bin, changes.bin);
        keep_given(l.max_weight_kg, changes.max_weight_kg);
        keep_given(l.max_volume_m3, changes.max_volume_m3);
        if (changes.is_pickable) l.is_pickable = *changes.is_pickable;
        if (changes.is_receivable) l.is_receivable = *changes.is_receivable;
        if (changes.is_active) l.is_active = *changes.is_active;
        // updated_at is left to the table's trigger.
        KR_TRY(storage::run_statement(
            connection, kUpdateLocation,
            {std::string(location_type_text(l.location_type)), optional_text_param(l.zone),
             optional_text_param(l.aisle), optional_text_param(l.rack), optional_text_param(l.level),
             optional_text_param(l.bin), decimal_param(l.max_weight_kg), decimal_param(l.max_volume_m3),
             flag_param(l.is_pickable), flag_param(l.is_receivable), flag_param(l.is_active), id_param(id)}));
        // Read again because the merged copy still holds the old updated_at; the trigger's new
        // value exists just in the table.
        KR_ASSIGN(std::optional<WarehouseLocation> updated, read_location(connection, id));
        if (!updated)
          return Err(SqliteAccessError::boxed(CommerceError::database_error("Failed to retrieve updated location")));
        return std::move(*updated);
      });
}

Result<std::vector<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::list_locations(
    LocationFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM locations WHERE 1=1");
  append_location_filter(q, filter);
  // Has to come before the paging clause, and gives the pages a fixed order by code.
  q.append(" ORDER BY code");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<WarehouseLocation>(pool_, q.sql(), q.params(), map_location_row);
}

Status<CommerceError> SqliteWarehouseRepository::delete_location(std::int32_t id) const {
  // The stock check and the delete are one transaction: stock put on the
  // location after the check would otherwise go with it by cascade. No
  // deferral of foreign keys, so a movement naming the location refuses the
  // delete itself, as it does in autocommit.
  return storage::run_on_pooled_connection(pool_, [&](Connection& pooled) -> Result<Unit, SqliteAccessError> {
    // The inner body gets the connection inside an immediate transaction, which takes SQLite's
    // write lock at the start. No other writer can therefore add stock between the check and the
    // delete.
    return storage::run_immediate_transaction(pooled, [&](Connection& connection) -> Result<Unit, SqliteAccessError> {
      // All quantities are collected before any is judged, so this read is finished when the
      // delete runs.
      KR_ASSIGN(std::vector<std::string> quantities,
                storage::select_rows<std::string>(connection, kLocationOnHand, {id_param(id)},
                                                  [](const storage::Statement& row) { return row.get_text(0); }));
      for (const std::string& text : quantities) {
        // A quantity that cannot be parsed ends the transaction body with an error, so the
        // location is not deleted on a guess about its stock. A location with no stock rows skips
        // the loop and goes straight to the delete.
        KR_ASSIGN(Decimal on_hand, parse_stock_quantity(text, "quantity_on_hand"));
        // Rows at zero (or below) stay behind when stock leaves; they do not
        // keep the location alive and go with it by cascade.
        if (on_hand.is_positive())
          return Err(SqliteAccessError::boxed(CommerceError::validation_error("Cannot delete location with inventory")));
      }
      KR_TRY(storage::run_statement(connection, kDeleteLocation, {id_param(id)}));
      return Unit{};
    });
  });
}

// Uses the same filter clauses as list_locations but no paging, so it gives the total across all
// pages.
Result<std::int64_t, CommerceError> SqliteWarehouseRepository::count_locations(LocationFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM locations WHERE 1=1");
  append_location_filter(q, filter);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& connection) { return storage::query_count(connection, q.sql(), q.params()); });
}

// Goes through list_locations and so shares its order by code. Nothing but the warehouse is set
// here; the other filters keep their defaults.
Result<std::vector<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::get_locations_for_warehouse(
    std::int32_t warehouse_id) const {
  LocationFilter filter;
  filter.warehouse_id = warehouse_id;
  return list_locations(std::move(filter));
}

// Asks for both flags, since a location can be marked receivable and still have been made
// inactive.
Result<std::vector<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::get_receivable_locations(
    std::int32_t warehouse_id) const {
  LocationFilter filter;
  filter.warehouse_id = warehouse_id;
  filter.is_receivable = true;
  filter.is_active = true;
  return list_locations(std::move(filter));
}

// Each input goes through create_location by itself, so a failure neither undoes earlier locations
// nor stops later ones. The call reports success even if some inputs failed; callers must look at
// the failures in the result.
Result<BatchResult<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::create_locations_batch(
    std::vector<CreateLocation> inputs) const {
  BatchResult<WarehouseLocation> result;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto created = create_location(std::move(inputs[i]));
    // With three inputs of which the second fails, the result holds two successes and one failure
    // with index 1. The index is what ties an error to its input, which has already been moved
    // from.
    if (created.ok()) result.add_success(std::move(created).value());
    else result.add_failure(BatchItemError::from_error(i, std::nullopt, created.error()));
  }
  return result;
}

// Reads the ids one at a time over a single connection, in the order given. An unknown id is
// skipped and a repeated one is returned again: for 5, 9, 5 with no location 9, the result is
// location 5 twice. Positions therefore need not match those of the ids. A read error fails the
// whole call.
Result<std::vector<WarehouseLocation>, CommerceError> SqliteWarehouseRepository::get_locations_batch(
    const std::vector<std::int32_t>& ids) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& connection) -> Result<std::vector<WarehouseLocation>, SqliteAccessError> {
        std::vector<WarehouseLocation> found;
        for (std::int32_t id : ids) {
          KR_ASSIGN(std::optional<WarehouseLocation> location, read_location(connection, id));
          if (location) found.push_back(std::move(*location));
        }
        return found;
      });
}

}  // namespace kestrune::warehouse
