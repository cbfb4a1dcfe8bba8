// SQLite pick tasks: creation, reads, lists, the status changes, and the
// completion of a pick with its wave's count in one write unit.
#include "engine/domains/fulfillment/repository.hpp"
#include "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::fulfillment {

namespace {

using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Stores pick tasks as rows of pick_tasks and carries them through their status changes. The
// changes that need one statement (assign, start, report short, cancel) go through update_pick,
// which runs the UPDATE and reads the row back on the same connection, so an id without a row ends
// in the caller's failure text. complete_pick uses a write unit instead, because it checks the
// stored status and quantity before it writes and then also raises the wave's counter. The lists
// by order and by wave fill in a filter and hand it to list_picks.
Result<PickTask, CommerceError> update_pick(const storage::DbPool& pool, std::string_view sql, const SqlParams& params,
                                            const std::string& id, std::string_view failure) {
  return storage::run_on_pooled_connection(pool, [&](storage::Connection& c) -> Result<PickTask, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, sql, params));
    return rows::read_back(rows::pick_by_id(c, id), failure);
  });
}

// Boxes a domain validation error in the SQLite error type, since the lambda inside a write unit
// must return SqliteAccessError while the repository method returns CommerceError.
Err<SqliteAccessError> refuse(std::string message) {
  return Err(SqliteAccessError::boxed(CommerceError::validation_error(std::move(message))));
}

}  // namespace

Result<PickTask, CommerceError> SqliteFulfillmentRepository::create_pick_task(CreatePickTask input) const {
  // The id is made here and not by the database, so the same text serves the INSERT and the read
  // back.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<PickTask, SqliteAccessError> {
    KR_TRY(rows::insert_pick_task(c, input, id, now));
    return rows::read_back(rows::pick_by_id(c, id), "Failed to create pick");
  });
}

Result<std::optional<PickTask>, CommerceError> SqliteFulfillmentRepository::get_pick_task(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return rows::pick_by_id(c, id.to_string()); });
}

Result<std::vector<PickTask>, CommerceError> SqliteFulfillmentRepository::list_picks(PickTaskFilter filter) const {
  // The always-true 1=1 keeps the statement valid when no filter is set, so every condition below
  // can be joined on in the same way.
  storage::StatementBuilder q("SELECT * FROM pick_tasks WHERE 1=1");
  if (filter.warehouse_id) q.equal("warehouse_id", std::int64_t{*filter.warehouse_id});
  if (filter.wave_id) q.equal("wave_id", filter.wave_id->to_string());
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.status) q.equal("status", std::string(pick_status_text(*filter.status)));
  if (filter.assigned_to) q.equal("assigned_to", *filter.assigned_to);
  // Highest priority comes first and pick_sequence orders the tasks within one priority: priority
  // 5 with sequence 9 is listed before priority 1 with sequence 1.
  q.append(" ORDER BY priority DESC, pick_sequence");
  q.optional_page(filter.limit, std::nullopt);
  return storage::run_on_pooled_connection(pool_,
                             [&](storage::Connection& c) { return storage::select_rows<PickTask>(c, q.sql(), q.params(), rows::map_pick_task); });
}

Result<PickTask, CommerceError> SqliteFulfillmentRepository::assign_pick(const Uuid& id,
                                                                        const std::string& assignee) const {
  const std::string text = id.to_string();
  // Assignee and status change in one UPDATE, so a task is not seen as assigned without its
  // assignee. The id is passed twice: as the last SQL parameter and as the key for the read back.
  return update_pick(pool_, "UPDATE pick_tasks SET assigned_to = ?1, status = ?2 WHERE id = ?3",
                     {assignee, std::string(pick_status_text(PickStatus::Assigned)), text}, text,
                     "Failed to assign pick");
}

// Stamps started_at with the time of this call, so calling it again replaces the earlier start
// time.
Result<PickTask, CommerceError> SqliteFulfillmentRepository::start_pick(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_pick(pool_, "UPDATE pick_tasks SET status = ?1, started_at = ?2 WHERE id = ?3",
                     {std::string(pick_status_text(PickStatus::InProgress)), Instant::now().to_rfc3339(), text}, text,
                     "Failed to start pick");
}

// Settles a pick in one write unit: read the stored status and quantity, reject or return early,
// write the result, then count it on the wave. The checks come before the UPDATE, so a refused
// call changes neither table.
Result<PickTask, CommerceError> SqliteFulfillmentRepository::complete_pick(CompletePickTask input) const {
  const std::string completed_at = Instant::now().to_rfc3339();
  const std::string id = input.id.to_string();
  // A missing short quantity counts as zero and gives Completed; a short quantity of 2 gives
  // Short. The final status rests on this value alone, not on comparing the picked quantity with
  // the requested one.
  const Decimal short_quantity = input.quantity_short.value_or(Decimal::zero());
  const PickStatus status = short_quantity.is_positive() ? PickStatus::Short : PickStatus::Completed;
  return storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<PickTask, SqliteAccessError> {
    std::string current_status, requested_text;
    {
      // The inner block ends this statement's life before the later statements run on the same
      // connection. The two texts are declared outside it because they are needed afterwards.
      KR_ASSIGN(storage::Statement s, c.prepare_cached("SELECT status, quantity_requested FROM pick_tasks WHERE id = ?1"));
      s.bind_text(1, id);
      KR_ASSIGN(bool has_row, s.step());
      // An unknown id is reported as not found here, unlike in update_pick, where the missing row
      // only shows at the read back.
      if (!has_row) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
      KR_ASSIGN(current_status, s.get_text(0));
      KR_ASSIGN(requested_text, s.get_text(1));
    }
    // A stored text that matches no status is a row parse failure, not a validation error: the
    // fault lies in the data and not in the caller's input.
    auto parsed = parse_pick_status(current_status);
    if (!parsed)
      return Err(storage::row_parse_failure("Invalid " + std::string(kPickStatusTypePath) + " for pick_task.status: '" +
                                            current_status + "' - Unknown pick status: " + current_status));
    KR_ASSIGN(Decimal requested, storage::parse_decimal_sql(requested_text, "pick_task", "quantity_requested"));
    // A settled pick is returned as stored, which makes a repeated call harmless: the first call's
    // quantities stay, and the wave's counter is not raised a second time for one task.
    if (*parsed == PickStatus::Completed || *parsed == PickStatus::Short)
      return rows::read_back(rows::pick_by_id(c, id), "Failed to complete pick");
    if (*parsed == PickStatus::Cancelled) return refuse("Cannot complete a cancelled pick task");
    // Picking exactly the requested quantity passes: with 10 requested, 10 is accepted and 12 is
    // refused. The short quantity takes no part in this check.
    if (input.quantity_picked > requested)
      return refuse("Cannot pick " + storage::decimal_to_string(input.quantity_picked) + " of pick task " + id +
                    ": only " + storage::decimal_to_string(requested) + " were requested");
    // COALESCE keeps the lot and serial number already on the row when the input brings none,
    // whereas the status, both quantities and completed_at are overwritten.
    KR_TRY(storage::run_statement(c,
                     "UPDATE pick_tasks SET status = ?1, quantity_picked = ?2, quantity_short = ?3, "
                     "lot_id = COALESCE(?4, lot_id), serial_number = COALESCE(?5, serial_number), "
                     "completed_at = ?6 WHERE id = ?7",
                     {std::string(pick_status_text(status)), storage::decimal_to_string(input.quantity_picked),
                      storage::decimal_to_string(short_quantity), storage::optional_uuid_param(input.lot_id),
                      storage::optional_text_param(input.serial_number), completed_at, id}));
    // The input carries no wave, so the row is read again to learn its wave_id; the same read
    // supplies the task to return.
    KR_ASSIGN(std::optional<PickTask> task, rows::pick_by_id(c, id));
    if (!task) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    // A pick outside a wave has no counter to raise. Raising it in SQL from the column's own value
    // avoids a separate read, and sharing the write unit ties the count to the status change. A
    // Short result counts as completed here too.
    if (task->wave_id)
      KR_TRY(storage::run_statement(c, "UPDATE waves SET completed_pick_count = completed_pick_count + 1 WHERE id = ?1",
                       {task->wave_id->to_string()}));
    return std::move(*task);
  });
}

// Replaces the short quantity and notes instead of adding to them: reports of 2 and then 3 leave
// 3. quantity_picked is not touched.
Result<PickTask, CommerceError> SqliteFulfillmentRepository::report_short_pick(const Uuid& id,
                                                                              const Decimal& quantity_short,
                                                                              const std::string& notes) const {
  const std::string text = id.to_string();
  return update_pick(pool_, "UPDATE pick_tasks SET status = ?1, quantity_short = ?2, notes = ?3 WHERE id = ?4",
                     {std::string(pick_status_text(PickStatus::Short)), storage::decimal_to_string(quantity_short),
                      notes, text},
                     text, "Failed to report short");
}

// Keeps the row and changes just its status. From then on complete_pick refuses the task, and
// is_order_picked no longer treats it as open.
Result<PickTask, CommerceError> SqliteFulfillmentRepository::cancel_pick(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_pick(pool_, "UPDATE pick_tasks SET status = ?1 WHERE id = ?2",
                     {std::string(pick_status_text(PickStatus::Cancelled)), text}, text, "Failed to cancel pick");
}

Result<std::vector<PickTask>, CommerceError> SqliteFulfillmentRepository::list_pick_tasks_for_order(
    const Uuid& order_id) const {
  // With nothing but the order id set, the result keeps the ordering of list_picks.
  PickTaskFilter filter;
  filter.order_id = order_id;
  return list_picks(std::move(filter));
}

Result<std::vector<PickTask>, CommerceError> SqliteFulfillmentRepository::list_pick_tasks_for_wave(
    const Uuid& wave_id) const {
  PickTaskFilter filter;
  filter.wave_id = wave_id;
  return list_picks(std::move(filter));
}

Result<std::int64_t, CommerceError> SqliteFulfillmentRepository::count_pick_tasks(PickTaskFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM pick_tasks WHERE 1=1");
  if (filter.status) q.equal("status", std::string(pick_status_text(*filter.status)));
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

}  // namespace kestrune::fulfillment
