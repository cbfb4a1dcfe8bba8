// SQLite pack tasks and cartons: creating, reading, listing and moving pack
// tasks; adding cartons (with the pack task's carton count, in one write
// unit) and their items; marking carton labels printed.
#include "engine/domains/fulfillment/repository.hpp"
#include "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::fulfillment {

namespace {

using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Stores pack tasks, their cartons and the items in them, and maps their rows back to values.
// Methods that write a row read it again on the same connection, so the caller gets what the
// database holds, including column defaults. The changes of a pack task's assignee or status share
// update_pack, which runs the UPDATE and then reads the row by id. Adding a carton touches two
// tables and so runs in a write unit, while the other operations take a plain pooled connection.
// Inside the lambdas errors are SqliteAccessError; the pool helpers hand them out as
// CommerceError.
Result<PackTask, SqliteAccessError> map_pack_task_row(const Statement& row) {
  constexpr std::string_view e = "pack_task";
  int id, order, shipment, status, cartons, weight, assigned, station, started, completed, notes, created, updated;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"order_id", &order},
                                        {"shipment_id", &shipment},
                                        {"status", &status},
                                        {"carton_count", &cartons},
                                        {"total_weight_kg", &weight},
                                        {"assigned_to", &assigned},
                                        {"packing_station", &station},
                                        {"started_at", &started},
                                        {"completed_at", &completed},
                                        {"notes", &notes},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  PackTask t;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(t.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(std::string_view order_text, row.get_text_view(order));
  KR_ASSIGN(t.order_id, storage::parse_uuid_sql(order_text, e, "order_id"));
  // A pack task can exist before its shipment: create_pack_task does not set shipment_id, so NULL
  // has to map to an empty value.
  KR_ASSIGN(std::optional<std::string> shipment_text, row.get_optional_text(shipment));
  KR_ASSIGN(t.shipment_id, storage::parse_optional_uuid_sql(shipment_text, e, "shipment_id"));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  auto parsed = parse_pack_status(status_text);
  // The message has the same shape as the one for waves and pick tasks, with the status text once
  // in quotes and once at the end: "for pack_task.status: 'foo' - Unknown pack status: foo".
  if (!parsed)
    return Err(storage::row_parse_failure("Invalid " + std::string(kPackStatusTypePath) + " for pack_task.status: '" +
                                          std::string(status_text) +
                                          "' - Unknown pack status: " + std::string(status_text)));
  t.status = *parsed;
  KR_ASSIGN(t.carton_count, row.get_i32(cartons));
  // The weight is optional, and create_pack_task does not write it. An absent weight stays an
  // empty optional and is not read as zero.
  KR_ASSIGN(t.total_weight_kg, storage::optional_decimal_at(row, weight, e, "total_weight_kg"));
  KR_ASSIGN(t.assigned_to, row.get_optional_text(assigned));
  KR_ASSIGN(t.packing_station, row.get_optional_text(station));
  // These times are read as optional text and then parsed, so a task that has not been started or
  // completed maps to empty values instead of failing.
  KR_ASSIGN(std::optional<std::string> started_text, row.get_optional_text(started));
  KR_ASSIGN(t.started_at, storage::parse_optional_datetime_sql(started_text, e, "started_at"));
  KR_ASSIGN(std::optional<std::string> completed_text, row.get_optional_text(completed));
  KR_ASSIGN(t.completed_at, storage::parse_optional_datetime_sql(completed_text, e, "completed_at"));
  KR_ASSIGN(t.notes, row.get_optional_text(notes));
  KR_ASSIGN(std::string_view created_text, row.get_text_view(created));
  KR_ASSIGN(t.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  KR_ASSIGN(std::string_view updated_text, row.get_text_view(updated));
  KR_ASSIGN(t.updated_at, storage::parse_datetime_sql(updated_text, e, "updated_at"));
  return t;
}

// Maps one row of cartons by column name. Weight, the three dimensions and the tracking number may
// be missing; the id, pack task, carton number, package type and creation time may not.
Result<Carton, SqliteAccessError> map_carton_row(const Statement& row) {
  constexpr std::string_view e = "carton";
  int id, pack, number, type, weight, length, width, height, tracking, printed, created;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"pack_task_id", &pack},
                                        {"carton_number", &number},
                                        {"package_type", &type},
                                        {"weight_kg", &weight},
                                        {"length_cm", &length},
                                        {"width_cm", &width},
                                        {"height_cm", &height},
                                        {"tracking_number", &tracking},
                                        {"label_printed", &printed},
                                        {"created_at", &created}}));
  Carton c;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(std::string_view pack_text, row.get_text_view(pack));
  KR_ASSIGN(c.pack_task_id, storage::parse_uuid_sql(pack_text, e, "pack_task_id"));
  KR_ASSIGN(c.carton_number, row.get_text(number));
  KR_ASSIGN(std::string_view type_text, row.get_text_view(type));
  auto parsed = parse_package_type(type_text);
  // An unknown package type also fails the row, but through no_matching_variant, a different error
  // helper from the one used for an unknown pack status.
  if (!parsed)
    return Err(storage::no_matching_variant(kPackageTypeTypePath, "carton", "package_type", type_text));
  c.package_type = *parsed;
  KR_ASSIGN(c.weight_kg, storage::optional_decimal_at(row, weight, e, "weight_kg"));
  KR_ASSIGN(c.length_cm, storage::optional_decimal_at(row, length, e, "length_cm"));
  KR_ASSIGN(c.width_cm, storage::optional_decimal_at(row, width, e, "width_cm"));
  KR_ASSIGN(c.height_cm, storage::optional_decimal_at(row, height, e, "height_cm"));
  KR_ASSIGN(c.tracking_number, row.get_optional_text(tracking));
  // The flag is stored as an integer. Here 0 means not printed and any other number printed;
  // mark_carton_label_printed writes 1.
  KR_ASSIGN(std::int32_t printed_flag, row.get_i32(printed));
  c.label_printed = printed_flag != 0;
  KR_ASSIGN(std::string_view created_text, row.get_text_view(created));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  return c;
}

// Maps one row of carton_items by column name. The quantity is parsed from text, as
// add_carton_item writes it, and the lot and serial number may be NULL.
Result<CartonItem, SqliteAccessError> map_carton_item_row(const Statement& row) {
  constexpr std::string_view e = "carton_item";
  int id, carton, sku, quantity, lot, serial;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"carton_id", &carton},
                                        {"sku", &sku},
                                        {"quantity", &quantity},
                                        {"lot_id", &lot},
                                        {"serial_number", &serial}}));
  CartonItem item;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(std::string_view carton_text, row.get_text_view(carton));
  KR_ASSIGN(item.carton_id, storage::parse_uuid_sql(carton_text, e, "carton_id"));
  KR_ASSIGN(item.sku, row.get_text(sku));
  KR_ASSIGN(std::string_view quantity_text, row.get_text_view(quantity));
  KR_ASSIGN(item.quantity, storage::parse_decimal_sql(quantity_text, e, "quantity"));
  KR_ASSIGN(std::optional<std::string> lot_text, row.get_optional_text(lot));
  KR_ASSIGN(item.lot_id, storage::parse_optional_uuid_sql(lot_text, e, "lot_id"));
  KR_ASSIGN(item.serial_number, row.get_optional_text(serial));
  return item;
}

// Reads at most one value by a single text parameter, ?1 in the given SQL. T has to be named by
// the caller, since it does not follow from the arguments, while Map is deduced from the mapper.
// No row gives an empty optional and an error from the statement or mapper is passed on. Further
// rows would be dropped silently, so the SQL should select by a unique key.
template <typename T, typename Map>
Result<std::optional<T>, SqliteAccessError> first(storage::Connection& c, std::string_view sql, const std::string& id,
                                                  Map map) {
  KR_ASSIGN(std::vector<T> found, storage::select_rows<T>(c, sql, {id}, map));
  if (found.empty()) return std::optional<T>();
  return std::optional<T>(std::move(found.front()));
}

Result<std::optional<PackTask>, SqliteAccessError> pack_by_id(storage::Connection& c, const std::string& id) {
  return first<PackTask>(c, "SELECT * FROM pack_tasks WHERE id = ?1", id, map_pack_task_row);
}

Result<std::optional<Carton>, SqliteAccessError> carton_by_id(storage::Connection& c, const std::string& id) {
  return first<Carton>(c, "SELECT * FROM cartons WHERE id = ?1", id, map_carton_row);
}

// Runs one UPDATE and returns the row as it stands afterwards. The id is needed twice: inside
// params for the WHERE clause of the statement, and on its own for the read-back. Both must name
// the same task, or the caller would get a row that was not changed.
Result<PackTask, CommerceError> update_pack(const storage::DbPool& pool, std::string_view sql, const SqlParams& params,
                                            const std::string& id, std::string_view failure) {
  return storage::run_on_pooled_connection(pool, [&](storage::Connection& c) -> Result<PackTask, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, sql, params));
    // An UPDATE that matches no row is not an error in SQL, so an unknown id shows up only here:
    // pack_by_id finds nothing and read_back returns a database error with the failure text.
    return rows::read_back(pack_by_id(c, id), failure);
  });
}

// Decimals are bound as text, so a weight such as 0.1 is not turned into a binary fraction. An
// empty optional becomes a null parameter, which the carton mapper reads back as empty.
storage::SqlParam optional_decimal_param(const std::optional<Decimal>& d) {
  return d ? storage::SqlParam(storage::decimal_to_string(*d)) : storage::SqlParam(nullptr);
}

}  // namespace

// The id is made here and not by the database, so the row can be read back without asking for the
// last inserted key.
Result<PackTask, CommerceError> SqliteFulfillmentRepository::create_pack_task(CreatePackTask input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<PackTask, SqliteAccessError> {
    // Parameter ?5 is used twice, so a new task has equal created_at and updated_at. The status
    // text comes from pack_status_text, as in the later updates and filters, which keeps one
    // spelling for each status. Columns left out, such as carton_count, start at the table's
    // defaults.
    KR_TRY(storage::run_statement(c,
                     "INSERT INTO pack_tasks (id, order_id, status, notes, created_at, updated_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
                     {id, input.order_id.to_string(), std::string(pack_status_text(PackStatus::Pending)),
                      storage::optional_text_param(input.notes), now}));
    return rows::read_back(pack_by_id(c, id), "Failed to create pack");
  });
}

// An unknown id is a success with an empty optional; the updates below report it as an error
// instead.
Result<std::optional<PackTask>, CommerceError> SqliteFulfillmentRepository::get_pack_task(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return pack_by_id(c, id.to_string()); });
}

Result<std::vector<PackTask>, CommerceError> SqliteFulfillmentRepository::list_pack_tasks(PackTaskFilter filter) const {
  // The condition 1=1 is true for each row. It keeps the statement valid when no filter is set and
  // gives the optional conditions a WHERE clause to extend.
  storage::StatementBuilder q("SELECT * FROM pack_tasks WHERE 1=1");
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.status) q.equal("status", std::string(pack_status_text(*filter.status)));
  // The order has to be appended after the filters and before the paging, because SQL accepts
  // these clauses only in that sequence.
  q.append(" ORDER BY created_at");
  // The filter has a limit but no offset, hence the nullopt.
  q.optional_page(filter.limit, std::nullopt);
  return storage::run_on_pooled_connection(pool_,
                             [&](storage::Connection& c) { return storage::select_rows<PackTask>(c, q.sql(), q.params(), map_pack_task_row); });
}

// Changes the assignee alone. The status stays as it is, so assigning a task does not start it.
Result<PackTask, CommerceError> SqliteFulfillmentRepository::assign_pack(const Uuid& id,
                                                                        const std::string& assignee) const {
  const std::string text = id.to_string();
  // The parameters follow the numbers in the SQL, not the arguments of the method: ?1 is the
  // assignee and ?2 the id.
  return update_pack(pool_, "UPDATE pack_tasks SET assigned_to = ?1 WHERE id = ?2", {assignee, text}, text,
                     "Failed to assign pack");
}

// Sets the status and the start time in one statement, so no reader sees one without the other.
// The WHERE clause tests the id alone; a caller that requires a certain earlier status has to
// check it beforehand.
Result<PackTask, CommerceError> SqliteFulfillmentRepository::start_pack(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_pack(pool_, "UPDATE pack_tasks SET status = ?1, started_at = ?2 WHERE id = ?3",
                     {std::string(pack_status_text(PackStatus::InProgress)), Instant::now().to_rfc3339(), text}, text,
                     "Failed to start pack");
}

// The counterpart of start_pack: it writes the completed status together with completed_at and
// leaves started_at alone, so both times remain available afterwards.
Result<PackTask, CommerceError> SqliteFulfillmentRepository::complete_pack(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_pack(pool_, "UPDATE pack_tasks SET status = ?1, completed_at = ?2 WHERE id = ?3",
                     {std::string(pack_status_text(PackStatus::Completed)), Instant::now().to_rfc3339(), text}, text,
                     "Failed to complete pack");
}

// Writes the status only. Assignee, times and cartons of the task are kept.
Result<PackTask, CommerceError> SqliteFulfillmentRepository::cancel_pack(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_pack(pool_, "UPDATE pack_tasks SET status = ?1 WHERE id = ?2",
                     {std::string(pack_status_text(PackStatus::Cancelled)), text}, text, "Failed to cancel pack");
}

// The counting is done by the database, so no rows are mapped and a row with an unreadable field
// does not make it fail. No match gives 0.
Result<std::int64_t, CommerceError> SqliteFulfillmentRepository::count_pack_tasks(PackTaskFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM pack_tasks WHERE 1=1");
  if (filter.status) q.equal("status", std::string(pack_status_text(*filter.status)));
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

// Id, number and creation time are fixed before the write unit starts, so the statements inside it
// work with the same values throughout.
Result<Carton, CommerceError> SqliteFulfillmentRepository::add_carton(AddCarton input) const {
  const Instant now = Instant::now();
  const std::string created_at = now.to_rfc3339();
  const std::string id = Uuid::new_v4().to_string();
  const std::string number = new_carton_number(Instant::now());
  const std::string pack = input.pack_task_id.to_string();
  // The insert and the counter update must succeed together. If the update or the read-back fails,
  // the error leaves the lambda and the unit does not keep the inserted carton, so carton_count
  // does not drift from the rows in cartons.
  return storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Carton, SqliteAccessError> {
    // Weight and dimensions are stored as NULL when not given. The tracking number and
    // label_printed are not part of the insert and start at the table's defaults.
    KR_TRY(storage::run_statement(c,
                     "INSERT INTO cartons (id, pack_task_id, carton_number, package_type, weight_kg, length_cm, "
                     "width_cm, height_cm, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                     {id, pack, number, std::string(package_type_text(input.package_type)),
                      optional_decimal_param(input.weight_kg), optional_decimal_param(input.length_cm),
                      optional_decimal_param(input.width_cm), optional_decimal_param(input.height_cm), created_at}));
    // The addition is done inside the statement, so the count never passes through this code: a
    // task with 2 cartons goes to 3 whatever the caller had read earlier.
    KR_TRY(storage::run_statement(c, "UPDATE pack_tasks SET carton_count = carton_count + 1 WHERE id = ?1", {pack}));
    return rows::read_back(carton_by_id(c, id), "Failed to create carton");
  });
}

// One insert is enough here, because no counter is kept for items; that is why a pooled connection
// serves and not a write unit as in add_carton.
Result<CartonItem, CommerceError> SqliteFulfillmentRepository::add_carton_item(AddCartonItem input) const {
  const std::string id = Uuid::new_v4().to_string();
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<CartonItem, SqliteAccessError> {
    KR_TRY(storage::run_statement(c,
                     "INSERT INTO carton_items (id, carton_id, sku, quantity, lot_id, serial_number) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     {id, input.carton_id.to_string(), input.sku, storage::decimal_to_string(input.quantity),
                      storage::optional_uuid_param(input.lot_id), storage::optional_text_param(input.serial_number)}));
    // Items are read by id in this one place only, so the query stands here instead of in a helper
    // such as carton_by_id.
    return rows::read_back(first<CartonItem>(c, "SELECT * FROM carton_items WHERE id = ?1", id, map_carton_item_row),
                           "Failed to create carton item");
  });
}

// A pack task without cartons gives an empty list, and so does an unknown id; the two cases look
// the same to the caller.
Result<std::vector<Carton>, CommerceError> SqliteFulfillmentRepository::get_cartons(const Uuid& pack_task_id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return storage::select_rows<Carton>(c, "SELECT * FROM cartons WHERE pack_task_id = ?1", {pack_task_id.to_string()},
                             map_carton_row);
  });
}

// As with get_cartons, an unknown carton gives an empty list and not an error.
Result<std::vector<CartonItem>, CommerceError> SqliteFulfillmentRepository::get_carton_items(
    const Uuid& carton_id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return storage::select_rows<CartonItem>(c, "SELECT * FROM carton_items WHERE carton_id = ?1", {carton_id.to_string()},
                                 map_carton_item_row);
  });
}

// Repeating the call is harmless, since it stores the same 1 again and returns the same carton.
Result<Carton, CommerceError> SqliteFulfillmentRepository::mark_carton_label_printed(const Uuid& carton_id) const {
  const std::string id = carton_id.to_string();
  // The return type is spelled out because the lambda returns an error in one place and a Carton
  // in another, and a lambda cannot deduce a common type from them.
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<Carton, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, "UPDATE cartons SET label_printed = 1 WHERE id = ?1", {id}));
    KR_ASSIGN(std::optional<Carton> carton, carton_by_id(c, id));
    // An unknown carton is reported with the no_row error, unlike the pack task updates, which
    // return a database error with their own text. Using read_back here would change the error
    // callers receive.
    if (!carton) return Err(SqliteAccessError::no_row());
    // The move is needed to avoid a copy: *carton is not the name of a local variable, so it would
    // not be moved implicitly.
    return std::move(*carton);
  });
}

}  // namespace kestrune::fulfillment
