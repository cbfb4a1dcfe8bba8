// SQLite put-away tasks: creation, reads, the four moves and the receipt's
// put-away total. The total is recomputed from the completed tasks in the
// same unit as every move into or out of "completed", so it never drifts
// from them (cancelling a completed task takes its quantity back out).
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/procurement/receiving_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;

// Names no status, started_at or completed_at, so a new task takes whatever the table defines for
// those columns. The eleven placeholders are filled by position from the list in create_put_away,
// so a column added here needs its value at the same place there.
constexpr std::string_view kInsert =
    "INSERT INTO put_aways (id, receipt_id, receipt_item_id, sku, from_location_id, to_location_id, "
    "quantity, lot_id, assigned_to, notes, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// Like the other moves, this picks the row by id alone. An id without a row updates nothing and
// SQLite still reports success, so it is the read in task_after that turns a missing task into an
// error.
constexpr std::string_view kAssign = "UPDATE put_aways SET assigned_to = ?1, status = ?2 WHERE id = ?3";
constexpr std::string_view kStart = "UPDATE put_aways SET status = ?1, started_at = ?2 WHERE id = ?3";
// COALESCE keeps the stored notes when ?4 is NULL: with "left at dock" stored, completing without
// notes leaves "left at dock", while given notes replace it.
constexpr std::string_view kComplete =
    "UPDATE put_aways SET status = ?1, to_location_id = ?2, completed_at = ?3, notes = COALESCE(?4, notes) "
    "WHERE id = ?5";
constexpr std::string_view kCancel = "UPDATE put_aways SET status = ?1 WHERE id = ?2";
// The literal 'completed' has to stay the same text that put_away_status_text gives for Completed.
// If the two differed, finished tasks would drop out of the sum without any error.
constexpr std::string_view kCompletedQuantities =
    "SELECT quantity FROM put_aways WHERE receipt_id = ?1 AND status = 'completed'";
constexpr std::string_view kSetReceiptTotal = "UPDATE receipts SET put_away_quantity = ?1 WHERE id = ?2";

std::string status_param(PutAwayStatus status) { return std::string(put_away_status_text(status)); }

constexpr std::string_view kSelectMoved = "SELECT receipt_id, status FROM put_aways WHERE id = ?1";

// The receipt's put_away_quantity as the exact sum of its completed tasks.
Status<SqliteAccessError> recompute_put_away_total(Connection& c, const std::string& id_text) {
  const std::string_view params[] = {id_text};
  // The quantities are added up as decimals in code because SQLite's SUM() adds fractional values
  // in floating point, where 0.1 + 0.2 is not exactly 0.3.
  auto total = storage::sum_decimal_column(c, kCompletedQuantities, params, "put_aways", "quantity");
  if (!total.ok()) return Err(boxed(std::move(total).error()));
  // The total is replaced, not adjusted by a difference, so running this twice gives the same
  // result. With completed tasks of 4 and 2.5 it writes 6.5; once the 4 is cancelled it writes
  // 2.5.
  return storage::run_statement(c, kSetReceiptTotal, {total.value().to_string(), id_text});
}

// The receipt of a task about to move, when the task is completed now: its
// move out of "completed" changes the receipt's total. Only the two columns
// are read, so a task whose other columns do not read can still be moved.
Result<std::optional<std::string>, SqliteAccessError> completed_task_receipt(Connection& c, const std::string& id) {
  KR_ASSIGN(storage::Statement s, c.prepare_cached(kSelectMoved));
  s.bind_text(1, id);
  KR_ASSIGN(bool has_row, s.step());
  // A missing task is not an error at this point. The caller's update then matches no row and
  // task_after reports the failure.
  if (!has_row) return std::optional<std::string>();
  KR_ASSIGN(std::string receipt_id, s.get_text(0));
  KR_ASSIGN(std::optional<std::string_view> status, s.get_optional_text_view(1));
  // A NULL status or a text the reader does not know counts as not completed: the parse gives an
  // empty optional, which never equals Completed. The move then goes ahead without a recompute.
  if (!status || parse_put_away_status(*status) != PutAwayStatus::Completed) return std::optional<std::string>();
  return std::optional<std::string>(std::move(receipt_id));
}

// The task after its change, read inside the unit; gone is `missing`.
Result<PutAway, SqliteAccessError> task_after(Connection& c, const Uuid& id, std::string_view missing) {
  KR_ASSIGN(std::optional<PutAway> task, select_put_away(c, id));
  // The missing row is a database error here, not NotFound. Assign, start and cancel do no earlier
  // existence check, so an unknown id reaches their callers as this message.
  if (!task) return Err(boxed(CommerceError::database(std::string(missing))));
  return std::move(*task);
}

// The WHERE part of the list and the count: a count answers for exactly the
// rows the list would give without its limit.
storage::StatementBuilder put_away_conditions(const PutAwayFilter& f) {
  // The always-true condition keeps the clause valid when no filter field is set, and lets each
  // field that is set simply add its own condition.
  storage::StatementBuilder q(" WHERE 1=1");
  if (f.receipt_id) q.equal("receipt_id", f.receipt_id->to_string());
  if (f.status) q.equal("status", std::string(status_param(*f.status)));
  if (f.assigned_to) q.equal("assigned_to", *f.assigned_to);
  return q;
}

}  // namespace

Result<PutAway, CommerceError> SqliteReceivingRepository::create_put_away(CreatePutAway input) const {
  // The id is chosen before the unit starts so that the insert and the read-back inside it use the
  // same one.
  const Uuid id = Uuid::new_v4();
  const SqlParams params = {
      id.to_string(),
      input.receipt_id.to_string(),
      input.receipt_item_id.to_string(),
      input.sku,
      storage::optional_i32_param(input.from_location_id),
      std::int64_t{input.to_location_id},
      input.quantity.to_string(),
      storage::optional_uuid_param(input.lot_id),
      storage::optional_text_param(input.assigned_to),
      storage::optional_text_param(input.notes),
      Instant::now().to_rfc3339(),
  };
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PutAway, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsert, params));
    // The row is read back instead of being built from the input, so the caller also gets the
    // columns that the insert left to the table.
    return task_after(c, id, "Failed to create put-away");
  });
}

Result<std::optional<PutAway>, CommerceError> SqliteReceivingRepository::get_put_away(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return select_put_away(c, id); });
}

Result<std::vector<PutAway>, CommerceError> SqliteReceivingRepository::list_put_aways(PutAwayFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM put_aways");
  // Oldest task first. Only the filter's limit is passed on, with no offset, so this list cannot
  // be paged through.
  q.append(put_away_conditions(filter)).append(" ORDER BY created_at").optional_page(filter.limit, std::nullopt);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return storage::select_rows<PutAway>(c, q.sql(), q.params(), map_put_away_row); });
}

Result<std::vector<PutAway>, CommerceError> SqliteReceivingRepository::list_pending_put_aways(
    const Uuid& receipt_id) const {
  PutAwayFilter filter;
  filter.receipt_id = receipt_id;
  // Matches exactly the status "pending". A task that is assigned but not yet started has the
  // status "assigned" and does not appear here.
  filter.status = PutAwayStatus::Pending;
  return list_put_aways(std::move(filter));
}

Result<std::int64_t, CommerceError> SqliteReceivingRepository::count_put_aways(PutAwayFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM put_aways");
  q.append(put_away_conditions(filter));
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

Result<PutAway, CommerceError> SqliteReceivingRepository::assign_put_away(const Uuid& id,
                                                                          const std::string& assignee) const {
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PutAway, SqliteAccessError> {
    // Has to run before the update, which overwrites the status and with it the only sign that the
    // task was counted in the receipt's total.
    KR_ASSIGN(std::optional<std::string> completed_in, completed_task_receipt(c, id_text));
    KR_TRY(storage::run_statement(c, kAssign, {assignee, status_param(PutAwayStatus::Assigned), id_text}));
    // Has to run after the update, so that the sum no longer finds this task. Reassigning a
    // completed task of 3 on a receipt with a total of 10 brings the total to 7.
    if (completed_in) KR_TRY(recompute_put_away_total(c, *completed_in));
    return task_after(c, id, "Failed to assign put-away");
  });
}

Result<PutAway, CommerceError> SqliteReceivingRepository::start_put_away(const Uuid& id) const {
  const std::string id_text = id.to_string();
  // Taken before the unit begins, so started_at is the time of the call and leaves out any wait
  // for the database. Starting a task again overwrites the earlier value.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PutAway, SqliteAccessError> {
    KR_ASSIGN(std::optional<std::string> completed_in, completed_task_receipt(c, id_text));
    KR_TRY(storage::run_statement(c, kStart, {status_param(PutAwayStatus::InProgress), now, id_text}));
    if (completed_in) KR_TRY(recompute_put_away_total(c, *completed_in));
    return task_after(c, id, "Failed to start put-away");
  });
}

Result<PutAway, CommerceError> SqliteReceivingRepository::complete_put_away(CompletePutAway input) const {
  const std::string id_text = input.put_away_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PutAway, SqliteAccessError> {
    // Reads the whole task, unlike the other moves, because its receipt and planned destination
    // are needed below. A task with an unreadable column therefore fails here, and an unknown id
    // is NotFound.
    KR_ASSIGN(std::optional<PutAway> before, select_put_away(c, input.put_away_id));
    if (!before) return Err(boxed(CommerceError::not_found()));
    // Without a given location the planned one is written back: planned 12 and none given stores
    // 12, while a given 30 replaces it.
    const std::int32_t destination = input.to_location_id.value_or(before->to_location_id);
    KR_TRY(storage::run_statement(c, kComplete,
                                  {status_param(PutAwayStatus::Completed), std::int64_t{destination}, now,
                                   storage::optional_text_param(input.notes), id_text}));
    // Needs no check of the earlier status, since the task is completed now in either case.
    // Completing it a second time does not count it twice, because the sum is built anew from the
    // rows.
    KR_TRY(recompute_put_away_total(c, before->receipt_id.to_string()));
    return task_after(c, input.put_away_id, "Failed to complete put-away");
  });
}

Result<PutAway, CommerceError> SqliteReceivingRepository::cancel_put_away(const Uuid& id) const {
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PutAway, SqliteAccessError> {
    KR_ASSIGN(std::optional<std::string> completed_in, completed_task_receipt(c, id_text));
    // Only the status changes. The row stays in the table, so lists and counts that do not filter
    // by status still include a cancelled task.
    KR_TRY(storage::run_statement(c, kCancel, {status_param(PutAwayStatus::Cancelled), id_text}));
    if (completed_in) KR_TRY(recompute_put_away_total(c, *completed_in));
    return task_after(c, id, "Failed to cancel put-away");
  });
}

}  // namespace kestrune::procurement
