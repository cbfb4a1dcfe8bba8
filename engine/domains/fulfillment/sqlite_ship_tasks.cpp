// SQLite ship tasks: creation, reads, lists, the status changes and the count.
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

// Stores ship tasks as rows of ship_tasks and turns those rows back into ShipTask values.
// map_ship_task_row is the one place where a row is decoded; both ship_by_id and list_ship_tasks
// read through it. Status changes go through update_ship, which runs one UPDATE and then reads the
// task back by id on the same connection, so the caller receives what the table holds. Creation
// follows the same pattern with an INSERT.
Result<ShipTask, SqliteAccessError> map_ship_task_row(const Statement& row) {
  constexpr std::string_view e = "ship_task";
  // These indexes hold no value until resolve_columns has filled them, so no column may be read
  // before that call.
  int id, order, shipment, pack, status, carrier, level, tracking, label, cost, assigned, shipped, notes, created,
      updated;
  // Looking columns up by name frees the mapper from the column order of SELECT *. A new field
  // needs an index variable, an entry here and a read below.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"order_id", &order},
                                        {"shipment_id", &shipment},
                                        {"pack_task_id", &pack},
                                        {"status", &status},
                                        {"carrier", &carrier},
                                        {"service_level", &level},
                                        {"tracking_number", &tracking},
                                        {"label_url", &label},
                                        {"shipping_cost", &cost},
                                        {"assigned_to", &assigned},
                                        {"shipped_at", &shipped},
                                        {"notes", &notes},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  ShipTask t;
  // The pointers lead into t, so the loop below writes the parsed ids straight into the result.
  const std::pair<int, Uuid*> ids[] = {{id, &t.id}, {order, &t.order_id}, {shipment, &t.shipment_id}, {pack, &t.pack_task_id}};
  // Runs parallel to ids and must keep its order, as the names tell the parser which column it is
  // reading. Swapping two entries would still parse good rows but give the wrong column name for a
  // bad one.
  const std::string_view id_columns[] = {"id", "order_id", "shipment_id", "pack_task_id"};
  // The bound of 4 is the length of both arrays and has to grow with them.
  for (std::size_t k = 0; k < 4; ++k) {
    KR_ASSIGN(std::string_view text, row.get_text_view(ids[k].first));
    KR_ASSIGN(*ids[k].second, storage::parse_uuid_sql(text, e, id_columns[k]));
  }
  // The status is checked before it is stored, so an unknown text fails the row and does not leave
  // the default in t.
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  auto parsed = parse_ship_status(status_text);
  if (!parsed)
    return Err(storage::row_parse_failure("Invalid " + std::string(kShipStatusTypePath) + " for ship_task.status: '" +
                                          std::string(status_text) +
                                          "' - Unknown ship status: " + std::string(status_text)));
  t.status = *parsed;
  KR_ASSIGN(t.carrier, row.get_optional_text(carrier));
  KR_ASSIGN(t.service_level, row.get_optional_text(level));
  KR_ASSIGN(t.tracking_number, row.get_optional_text(tracking));
  KR_ASSIGN(t.label_url, row.get_optional_text(label));
  // The cost is kept as text and parsed as a decimal, which avoids binary floating point. A NULL
  // cost stays an empty optional and is not turned into zero.
  KR_ASSIGN(std::optional<std::string> cost_text, row.get_optional_text(cost));
  KR_ASSIGN(t.shipping_cost, storage::parse_optional_decimal_sql(cost_text, e, "shipping_cost"));
  KR_ASSIGN(t.assigned_to, row.get_optional_text(assigned));
  // shipped_at may be NULL because a task has no ship time until complete_ship sets it; created_at
  // and updated_at below are required, so a row without them cannot be mapped.
  KR_ASSIGN(std::optional<std::string> shipped_text, row.get_optional_text(shipped));
  KR_ASSIGN(t.shipped_at, storage::parse_optional_datetime_sql(shipped_text, e, "shipped_at"));
  KR_ASSIGN(t.notes, row.get_optional_text(notes));
  KR_ASSIGN(std::string_view created_text, row.get_text_view(created));
  KR_ASSIGN(t.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  KR_ASSIGN(std::string_view updated_text, row.get_text_view(updated));
  KR_ASSIGN(t.updated_at, storage::parse_datetime_sql(updated_text, e, "updated_at"));
  return t;
}

// A missing row is an empty optional and not an error; callers that need the row pass the result
// to read_back with their own failure text.
Result<std::optional<ShipTask>, SqliteAccessError> ship_by_id(storage::Connection& c, const std::string& id) {
  KR_ASSIGN(std::vector<ShipTask> found,
            storage::select_rows<ShipTask>(c, "SELECT * FROM ship_tasks WHERE id = ?1", {id}, map_ship_task_row));
  // The lookup goes through the list reader, so an empty vector is how a missing id shows.
  if (found.empty()) return std::optional<ShipTask>();
  return std::optional<ShipTask>(std::move(found.front()));
}

// An UPDATE that matches no row is no SQL error. The read back is what exposes an unknown id, and
// it then yields `failure`.
Result<ShipTask, CommerceError> update_ship(const storage::DbPool& pool, std::string_view sql, const SqlParams& params,
                                            const std::string& id, std::string_view failure) {
  return storage::run_on_pooled_connection(pool, [&](storage::Connection& c) -> Result<ShipTask, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, sql, params));
    return rows::read_back(ship_by_id(c, id), failure);
  });
}

}  // namespace

Result<ShipTask, CommerceError> SqliteFulfillmentRepository::create_ship_task(CreateShipTask input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<ShipTask, SqliteAccessError> {
    // Parameter ?9 is used twice, so created_at and updated_at start out identical. The columns
    // left out, such as tracking_number, label_url and shipped_at, are filled by the later status
    // changes.
    KR_TRY(storage::run_statement(c,
                     "INSERT INTO ship_tasks (id, order_id, shipment_id, pack_task_id, status, carrier, service_level, "
                     "notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
                     {id, input.order_id.to_string(), input.shipment_id.to_string(), input.pack_task_id.to_string(),
                      std::string(ship_status_text(ShipStatus::Pending)), storage::optional_text_param(input.carrier),
                      storage::optional_text_param(input.service_level), storage::optional_text_param(input.notes), now}));
    return rows::read_back(ship_by_id(c, id), "Failed to create ship task");
  });
}

Result<std::optional<ShipTask>, CommerceError> SqliteFulfillmentRepository::get_ship_task(const Uuid& id) const {
  // The id is turned into text inside the lambda, because ship_by_id compares it with the text
  // form that create_ship_task stored.
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return ship_by_id(c, id.to_string()); });
}

Result<std::vector<ShipTask>, CommerceError> SqliteFulfillmentRepository::list_ship_tasks(ShipTaskFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM ship_tasks WHERE 1=1");
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.status) q.equal("status", std::string(ship_status_text(*filter.status)));
  // Oldest tasks come first. The order is added after the filters, since SQL wants WHERE before
  // ORDER BY, and the limit follows last.
  q.append(" ORDER BY created_at");
  q.optional_page(filter.limit, std::nullopt);
  return storage::run_on_pooled_connection(pool_,
                             [&](storage::Connection& c) { return storage::select_rows<ShipTask>(c, q.sql(), q.params(), map_ship_task_row); });
}

// Sets the assignee and leaves the status as it is, unlike assign_pick, which also moves the task
// to Assigned.
Result<ShipTask, CommerceError> SqliteFulfillmentRepository::assign_ship(const Uuid& id,
                                                                        const std::string& assignee) const {
  const std::string text = id.to_string();
  return update_ship(pool_, "UPDATE ship_tasks SET assigned_to = ?1 WHERE id = ?2", {assignee, text}, text,
                     "Failed to assign ship");
}

// Writes the label address together with the LabelPrinted status, so the two cannot be seen apart.
Result<ShipTask, CommerceError> SqliteFulfillmentRepository::mark_label_printed(const Uuid& id,
                                                                               const std::string& label_url) const {
  const std::string text = id.to_string();
  return update_ship(pool_, "UPDATE ship_tasks SET status = ?1, label_url = ?2 WHERE id = ?3",
                     {std::string(ship_status_text(ShipStatus::LabelPrinted)), label_url, text}, text,
                     "Failed to update ship");
}

Result<ShipTask, CommerceError> SqliteFulfillmentRepository::complete_ship(CompleteShipTask input) const {
  const std::string text = input.id.to_string();
  // An absent cost is bound as SQL NULL, which the mapper reads back as an empty optional; a cost
  // of zero is stored as a value and stays distinct from it.
  storage::SqlParam cost = input.shipping_cost ? storage::SqlParam(storage::decimal_to_string(*input.shipping_cost))
                                         : storage::SqlParam(nullptr);
  // Status, tracking number, cost and ship time are written by one statement, so a task marked
  // Shipped here carries its shipped_at as well.
  return update_ship(pool_,
                     "UPDATE ship_tasks SET status = ?1, tracking_number = ?2, shipping_cost = ?3, shipped_at = ?4 "
                     "WHERE id = ?5",
                     {std::string(ship_status_text(ShipStatus::Shipped)), input.tracking_number, cost,
                      Instant::now().to_rfc3339(), text},
                     text, "Failed to complete ship");
}

// Keeps the row along with any label or tracking data; just the status changes.
Result<ShipTask, CommerceError> SqliteFulfillmentRepository::cancel_ship(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_ship(pool_, "UPDATE ship_tasks SET status = ?1 WHERE id = ?2",
                     {std::string(ship_status_text(ShipStatus::Cancelled)), text}, text, "Failed to cancel ship");
}

Result<std::int64_t, CommerceError> SqliteFulfillmentRepository::count_ship_tasks(ShipTaskFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM ship_tasks WHERE 1=1");
  if (filter.status) q.equal("status", std::string(ship_status_text(*filter.status)));
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

}  // namespace kestrune::fulfillment
