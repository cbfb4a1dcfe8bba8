// Pick task generation: one pending task per line of an order, at a
// pickable location of the warehouse that holds the line's SKU, written in
// one transaction. A line whose location cannot be found fails the whole
// generation naming its SKU: a task sent to some fallback location (possibly
// in another warehouse) would send a picker to the wrong shelf.
#include "engine/domains/fulfillment/repository.hpp"
#include "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::fulfillment {

namespace {

using storage::SqliteAccessError;

// Reads the lines of an order, finds a location for each SKU and inserts one pick task per line,
// all inside one write unit. The lines are loaded completely before the first insert. Each new
// task is read back, and the results come in the order of the lines. Any error ends the loop and
// undoes the tasks already inserted, so an order gets all its tasks or none.
constexpr std::string_view kOrderLines = "SELECT id, sku, name, quantity FROM order_items WHERE order_id = ?1 ORDER BY rowid";
// The lowest qualifying location, so that generation is repeatable.
constexpr std::string_view kPickableLocation =
    "SELECT l.id FROM locations l JOIN location_inventory li ON l.id = li.location_id "
    "WHERE l.warehouse_id = ?1 AND li.sku = ?2 AND l.is_pickable = 1 ORDER BY l.id LIMIT 1";

// One row of kOrderLines. The mapper below reads columns 0 to 3 by position, so the SELECT list
// and those reads must change together.
struct Line {
  std::string id;
  std::string sku;
  std::optional<std::string> name;
  std::int32_t quantity = 0;
};

Result<std::int32_t, SqliteAccessError> pickable_location(storage::Connection& c, std::int32_t warehouse_id,
                                                          const std::string& sku) {
  // Running the lookup in its own lambda collects its failures in found instead of leaving the
  // function, so they can be given the SKU below. It also ends the use of the cached statement
  // before anything is inserted.
  auto found = [&]() -> Result<std::optional<std::int32_t>, SqliteAccessError> {
    KR_ASSIGN(storage::Statement s, c.prepare_cached(kPickableLocation));
    s.bind_int(1, warehouse_id).bind_text(2, sku);
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return std::optional<std::int32_t>();
    KR_ASSIGN(std::int32_t id, s.get_i32(0));
    return std::optional<std::int32_t>(id);
  }();
  if (!found.ok()) {
    // A busy failure is passed on unchanged, so that it can still be recognised as one; other
    // failures are boxed with the SKU in the text.
    if (storage::is_busy_failure(found.error())) return Err(std::move(found).error());
    return Err(SqliteAccessError::boxed(CommerceError::database_error(
        "Failed to find a pickable location for SKU " + sku + ": " + found.error().render())));
  }
  // The query worked but found nothing, which is a validation error and not a database error, for
  // example "No pickable location in warehouse 3 holds SKU A-1".
  if (!found.value())
    return Err(SqliteAccessError::boxed(CommerceError::validation_error(
        "No pickable location in warehouse " + std::to_string(warehouse_id) + " holds SKU " + sku)));
  return *found.value();
}

}  // namespace

Result<std::vector<PickTask>, CommerceError> SqliteFulfillmentRepository::generate_pick_tasks(
    const Uuid& order_id, std::int32_t warehouse_id) const {
  // Taken once, so all tasks of one generation carry the same creation time.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<std::vector<PickTask>, SqliteAccessError> {
    KR_ASSIGN(std::vector<Line> lines,
              storage::select_rows<Line>(c, kOrderLines, {order_id.to_string()},
                              [](const storage::Statement& row) -> Result<Line, SqliteAccessError> {
                                Line l;
                                KR_ASSIGN(l.id, row.get_text(0));
                                KR_ASSIGN(l.sku, row.get_text(1));
                                KR_ASSIGN(l.name, row.get_optional_text(2));
                                KR_ASSIGN(l.quantity, row.get_i32(3));
                                return l;
                              }));
    std::vector<PickTask> created;
    created.reserve(lines.size());
    // An order without lines skips the loop and returns an empty list as a success. Two lines with
    // the same SKU get a task each.
    for (const Line& line : lines) {
      CreatePickTask input;
      input.order_id = order_id;
      auto item_id = Uuid::parse(line.id);
      if (!item_id.ok())
        return Err(SqliteAccessError::boxed(CommerceError::database_error(
            "Invalid UUID for order_item.id: '" + line.id + "' - " + item_id.error())));
      input.order_item_id = item_id.value();
      input.warehouse_id = warehouse_id;
      input.sku = line.sku;
      input.product_name = line.name;
      // Looked up before the insert, so a line without a location fails before its own row is
      // written.
      KR_ASSIGN(input.source_location_id, pickable_location(c, warehouse_id, line.sku));
      input.quantity_requested = Decimal::from_i64(line.quantity);
      const std::string id = Uuid::new_v4().to_string();
      KR_TRY(rows::insert_pick_task(c, input, id, now));
      KR_ASSIGN(PickTask task, rows::read_back(rows::pick_by_id(c, id), "Failed to create pick"));
      created.push_back(std::move(task));
    }
    return created;
  });
}

}  // namespace kestrune::fulfillment
