// Row mappers and shared statements of the fulfillment tables.
#include "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp"

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"

namespace kestrune::fulfillment::rows {

namespace {

// Turns rows of the waves and pick_tasks tables into Wave and PickTask values and holds the insert
// that writes a new pick task. A mapper first resolves its column names to indexes, then reads and
// parses one field after another and stops at the first failure, so a caller gets either a
// complete value or an error. The reads by id hand their mapper to select_rows and report a
// missing row as an empty optional. Reads and insert run on the connection passed in, which lets a
// caller put several of them in one write unit.
constexpr std::string_view kInsertPick =
    "INSERT INTO pick_tasks (id, wave_id, order_id, order_item_id, warehouse_id, status, sku, product_name, "
    "source_location_id, quantity_requested, lot_id, serial_number, priority, notes, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14)";

// Builds the error for a status text that matches no enum value. The value goes in twice, once
// quoted and once after the reason: a wave with status foo gives a message ending in "for
// wave.status: 'foo' - Unknown wave status: foo". The reason therefore has to bring its own colon
// and space. The text is copied into the message, so the error does not depend on the view it was
// read through.
SqliteAccessError status_failure(std::string_view type_path, std::string_view entity, std::string_view value,
                                 std::string_view reason) {
  std::string m = "Invalid ";
  m.append(type_path).append(" for ").append(entity).append(".status: '").append(value);
  m.append("' - ").append(reason).append(value);
  return storage::row_parse_failure(std::move(m));
}

}  // namespace

// Fields are found by column name, so the order of the columns in the query does not matter, but
// its result has to contain each name listed below. A SELECT * meets that as long as the table
// keeps these names.
Result<Wave, SqliteAccessError> map_wave(const Statement& row) {
  constexpr std::string_view e = "wave";
  // Here completed is the index of completed_pick_count and finished that of completed_at. Both
  // are plain ints, so swapping them would still compile. None of the indexes has a value until
  // resolve_columns has succeeded.
  int id, number, warehouse, status, orders, picks, completed, priority, started, finished, notes, by, created,
      updated;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"wave_number", &number},
                                        {"warehouse_id", &warehouse},
                                        {"status", &status},
                                        {"order_count", &orders},
                                        {"pick_count", &picks},
                                        {"completed_pick_count", &completed},
                                        {"priority", &priority},
                                        {"started_at", &started},
                                        {"completed_at", &finished},
                                        {"notes", &notes},
                                        {"created_by", &by},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  Wave w;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(w.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(w.wave_number, row.get_text(number));
  KR_ASSIGN(w.warehouse_id, row.get_i32(warehouse));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  auto parsed = parse_wave_status(status_text);
  // An unknown status fails the whole row instead of becoming some default, so a new status text
  // must be known to parse_wave_status before rows can hold it.
  if (!parsed) return Err(status_failure(kWaveStatusTypePath, e, status_text, "Unknown wave status: "));
  w.status = *parsed;
  KR_ASSIGN(w.order_count, row.get_i32(orders));
  KR_ASSIGN(w.pick_count, row.get_i32(picks));
  KR_ASSIGN(w.completed_pick_count, row.get_i32(completed));
  KR_ASSIGN(w.priority, row.get_i32(priority));
  // A wave may have neither of these two times yet, so they go through the optional reader;
  // created_at and updated_at below are required.
  KR_ASSIGN(w.started_at, storage::optional_instant_at(row, started, e, "started_at"));
  KR_ASSIGN(w.completed_at, storage::optional_instant_at(row, finished, e, "completed_at"));
  KR_ASSIGN(w.notes, row.get_optional_text(notes));
  KR_ASSIGN(w.created_by, row.get_optional_text(by));
  KR_ASSIGN(w.created_at, storage::instant_at(row, created, e, "created_at"));
  KR_ASSIGN(w.updated_at, storage::instant_at(row, updated, e, "updated_at"));
  return w;
}

Result<PickTask, SqliteAccessError> map_pick_task(const Statement& row) {
  constexpr std::string_view e = "pick_task";
  // The odd name short_q avoids the C++ keyword short; it is the index of quantity_short.
  int id, wave, order, item, warehouse, status, sku, name, location, location_code, requested, picked, short_q, lot,
      serial, assigned, priority, sequence, started, completed, notes, created, updated;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"wave_id", &wave},
                                        {"order_id", &order},
                                        {"order_item_id", &item},
                                        {"warehouse_id", &warehouse},
                                        {"status", &status},
                                        {"sku", &sku},
                                        {"product_name", &name},
                                        {"source_location_id", &location},
                                        {"source_location_code", &location_code},
                                        {"quantity_requested", &requested},
                                        {"quantity_picked", &picked},
                                        {"quantity_short", &short_q},
                                        {"lot_id", &lot},
                                        {"serial_number", &serial},
                                        {"assigned_to", &assigned},
                                        {"priority", &priority},
                                        {"pick_sequence", &sequence},
                                        {"started_at", &started},
                                        {"completed_at", &completed},
                                        {"notes", &notes},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  PickTask t;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(t.id, storage::parse_uuid_sql(id_text, e, "id"));
  // A task need not belong to a wave. The column is read as optional text first, so NULL leaves
  // wave_id empty, while order_id and order_item_id below must be present and parse as UUIDs.
  KR_ASSIGN(std::optional<std::string> wave_text, row.get_optional_text(wave));
  KR_ASSIGN(t.wave_id, storage::parse_optional_uuid_sql(wave_text, e, "wave_id"));
  KR_ASSIGN(std::string_view order_text, row.get_text_view(order));
  KR_ASSIGN(t.order_id, storage::parse_uuid_sql(order_text, e, "order_id"));
  KR_ASSIGN(std::string_view item_text, row.get_text_view(item));
  KR_ASSIGN(t.order_item_id, storage::parse_uuid_sql(item_text, e, "order_item_id"));
  KR_ASSIGN(t.warehouse_id, row.get_i32(warehouse));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  auto parsed = parse_pick_status(status_text);
  if (!parsed) return Err(status_failure(kPickStatusTypePath, e, status_text, "Unknown pick status: "));
  t.status = *parsed;
  KR_ASSIGN(t.sku, row.get_text(sku));
  KR_ASSIGN(t.product_name, row.get_optional_text(name));
  KR_ASSIGN(t.source_location_id, row.get_i32(location));
  KR_ASSIGN(t.source_location_code, row.get_optional_text(location_code));
  // Quantities travel as text and are parsed to a decimal, matching insert_pick_task, which writes
  // quantity_requested with decimal_to_string. Reading them as floating point could change a value
  // such as 0.1.
  KR_ASSIGN(std::string_view requested_text, row.get_text_view(requested));
  KR_ASSIGN(t.quantity_requested, storage::parse_decimal_sql(requested_text, e, "quantity_requested"));
  KR_ASSIGN(std::string_view picked_text, row.get_text_view(picked));
  KR_ASSIGN(t.quantity_picked, storage::parse_decimal_sql(picked_text, e, "quantity_picked"));
  KR_ASSIGN(std::string_view short_text, row.get_text_view(short_q));
  KR_ASSIGN(t.quantity_short, storage::parse_decimal_sql(short_text, e, "quantity_short"));
  KR_ASSIGN(std::optional<std::string> lot_text, row.get_optional_text(lot));
  KR_ASSIGN(t.lot_id, storage::parse_optional_uuid_sql(lot_text, e, "lot_id"));
  KR_ASSIGN(t.serial_number, row.get_optional_text(serial));
  KR_ASSIGN(t.assigned_to, row.get_optional_text(assigned));
  KR_ASSIGN(t.priority, row.get_i32(priority));
  KR_ASSIGN(t.pick_sequence, row.get_i32(sequence));
  KR_ASSIGN(t.started_at, storage::optional_instant_at(row, started, e, "started_at"));
  KR_ASSIGN(t.completed_at, storage::optional_instant_at(row, completed, e, "completed_at"));
  KR_ASSIGN(t.notes, row.get_optional_text(notes));
  KR_ASSIGN(t.created_at, storage::instant_at(row, created, e, "created_at"));
  KR_ASSIGN(t.updated_at, storage::instant_at(row, updated, e, "updated_at"));
  return t;
}

Result<std::optional<Wave>, SqliteAccessError> wave_by_id(Connection& c, const std::string& id) {
  KR_ASSIGN(std::vector<Wave> found, storage::select_rows<Wave>(c, "SELECT * FROM waves WHERE id = ?1", {id}, map_wave));
  // A missing row is a success holding an empty optional, not an error. Callers that need the row
  // pass this result to read_back, which turns the empty case into a database error.
  if (found.empty()) return std::optional<Wave>();
  return std::optional<Wave>(std::move(found.front()));
}

// Works like wave_by_id; pick generation uses it to read each task back right after inserting it.
Result<std::optional<PickTask>, SqliteAccessError> pick_by_id(Connection& c, const std::string& id) {
  KR_ASSIGN(std::vector<PickTask> found,
            storage::select_rows<PickTask>(c, "SELECT * FROM pick_tasks WHERE id = ?1", {id}, map_pick_task));
  if (found.empty()) return std::optional<PickTask>();
  return std::optional<PickTask>(std::move(found.front()));
}

// Opens no transaction of its own, so the row stands or falls with whatever unit the caller runs
// on this connection. The caller also chooses the id and can read the row back by it.
Status<SqliteAccessError> insert_pick_task(Connection& c, const CreatePickTask& input, const std::string& id,
                                           const std::string& now) {
  // Parameters are bound by position, ?1 to ?14 in this order. The status is a literal in the SQL
  // and takes no number, so the SKU is ?6 although it is the seventh column, and now fills both
  // created_at and updated_at through ?14. Columns the insert leaves out, such as quantity_picked
  // and pick_sequence, get the table's defaults. A missing priority is stored as 0.
  return storage::run_statement(c, kInsertPick,
             {id, storage::optional_uuid_param(input.wave_id), input.order_id.to_string(), input.order_item_id.to_string(),
              std::int64_t{input.warehouse_id}, input.sku, storage::optional_text_param(input.product_name),
              std::int64_t{input.source_location_id}, storage::decimal_to_string(input.quantity_requested),
              storage::optional_uuid_param(input.lot_id), storage::optional_text_param(input.serial_number), std::int64_t{input.priority.value_or(0)},
              storage::optional_text_param(input.notes), now});
}

}  // namespace kestrune::fulfillment::rows
