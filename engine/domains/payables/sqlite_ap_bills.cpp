// SQLite bills: creation with lines, reads, the filtered list and count,
// header updates, status changes, deletion, lines, due and overdue lists,
// and the bill batches.
#include <utility>

#include "engine/domains/payables/list_sql.hpp"
#include "engine/domains/payables/ap_rows.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payables {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;
using storage::Statement;

// Stores and reads supplier bills in SQLite, with amounts and dates handled as text. Writes that
// touch lines run in one write unit: the line changes first, then the bill's totals are
// recalculated, then the result is returned. Plain status and header changes run on a single
// pooled connection and read the bill back afterwards. Lists select in SQL but apply the total
// range and the paging in memory, so listing and counting share one filter path.
constexpr std::string_view kInsertBill =
    "INSERT INTO ap_bills (id, bill_number, supplier_id, purchase_order_id, status, bill_date, due_date,\n"
    "payment_terms, currency, reference_number, memo, created_at, updated_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)";
constexpr std::string_view kSelectByNumber = "SELECT * FROM ap_bills WHERE bill_number = ?1";
// The bill's number, supplier, order, currency and status are not among the columns set here, so a
// header update cannot change them.
constexpr std::string_view kUpdateBill =
    "UPDATE ap_bills SET due_date = ?1, payment_terms = ?2, reference_number = ?3, memo = ?4 WHERE id = ?5";
constexpr std::string_view kDeleteBill = "DELETE FROM ap_bills WHERE id = ?1";
// The status test sits inside the UPDATE itself, so a bill that is neither draft nor pending
// matches no row and keeps its status.
constexpr std::string_view kApprove =
    "UPDATE ap_bills SET status = ?1 WHERE id = ?2 AND status IN ('draft', 'pending')";
// Carries no condition on the present status, unlike kApprove; both take the status as ?1 and the
// id as ?2 so that set_bill_status can run either.
constexpr std::string_view kSetStatus = "UPDATE ap_bills SET status = ?1 WHERE id = ?2";
constexpr std::string_view kSelectItems = "SELECT * FROM ap_bill_items WHERE bill_id = ?1 ORDER BY line_number";
constexpr std::string_view kItemBill = "SELECT bill_id FROM ap_bill_items WHERE id = ?1";
constexpr std::string_view kDeleteItem = "DELETE FROM ap_bill_items WHERE id = ?1";
// The day count is joined into a SQLite date modifier: 7 becomes '+7 days'. There is no lower
// bound, so unpaid bills that are already past due are selected too.
constexpr std::string_view kDueWithin =
    "SELECT * FROM ap_bills WHERE due_date <= datetime('now', '+' || ?1 || ' days') AND status NOT IN ('paid', "
    "'cancelled') ORDER BY due_date";

// Inserts the bill row; a generated number that clashes is drawn anew.
Status<SqliteAccessError> insert_bill_row(Connection& c, const CreateBill& in, const Uuid& id, std::string& number,
                                          bool generated, const Instant& now, const std::string& now_text) {
  // The loop ends by returning: on success, on an error other than a number clash, on a clash of a
  // number the caller chose, or on a clash in the last allowed attempt.
  for (int attempt = 1;; ++attempt) {
    KR_ASSIGN(Statement s, c.prepare_cached(kInsertBill));
    s.bind_text(1, id.to_string()).bind_text(2, number).bind_text(3, in.supplier_id.to_string());
    storage::bind_optional_uuid(s, 4, in.purchase_order_id);
    s.bind_text(5, bill_status_text(BillStatus::Draft));
    // A bill without its own date is dated on the day of creation, from the same instant that
    // stamps the row.
    s.bind_text(6, day_start_text(in.bill_date.value_or(now)));
    s.bind_text(7, day_start_text(in.due_date));
    s.bind_optional_text(8, in.payment_terms);
    s.bind_text(9, in.currency ? in.currency->to_string() : std::string("USD"));
    s.bind_optional_text(10, in.reference_number);
    s.bind_optional_text(11, in.memo);
    // The statement uses ?12 twice, so created_at and updated_at start out equal.
    s.bind_text(12, now_text);
    auto inserted = s.execute();
    if (inserted.ok()) return Unit{};
    // Only a clash on bill_number is worth another try, since a new number would not cure any
    // other failure. A number given by the caller is never replaced, so its clash is reported.
    if (!generated || attempt == kNumberAttempts || !is_unique_clash(inserted.error(), "ap_bills.bill_number")) {
      return Err(std::move(inserted).error());
    }
    // Written through the reference, so the next round binds the new number and the caller's
    // variable holds the one finally stored.
    number = generate_bill_number(now);
  }
}

// The WHERE part and parameters shared by the bill list and count.
void bill_filter_sql(std::string& sql, SqlParams& params, const BillFilter& f) {
  append_supplier_status(sql, params, f.supplier_id,
                         f.status ? std::optional<std::string_view>(bill_status_text(*f.status)) : std::nullopt);
  if (f.purchase_order_id) {
    sql += " AND purchase_order_id = ?";
    params.emplace_back(f.purchase_order_id->to_string());
  }
  // False means the same as absent: it does not narrow the list to bills that are not overdue. The
  // condition compares with the database clock and adds no parameter.
  if (f.overdue.value_or(false)) sql += " AND due_date < datetime('now') AND status NOT IN ('paid', 'cancelled')";
  if (f.bill_date_from) {
    sql += " AND bill_date >= ?";
    params.emplace_back(day_start_text(*f.bill_date_from));
  }
  // Both date bounds are inclusive and are reduced to the start of their day, the form in which
  // bill_date is stored.
  if (f.bill_date_to) {
    sql += " AND bill_date <= ?";
    params.emplace_back(day_start_text(*f.bill_date_to));
  }
}

// The bills the filter selects, total range applied, before paging.
Result<std::vector<Bill>, CommerceError> filtered_bills(const storage::DbPool& pool, const BillFilter& f) {
  std::string sql = "SELECT * FROM ap_bills WHERE 1=1";
  SqlParams params;
  bill_filter_sql(sql, params, f);
  sql += " ORDER BY due_date";
  KR_ASSIGN(std::vector<Bill> rows, storage::query_rows<Bill>(pool, sql, params, map_bill_row));
  // Without a range the rows go back as read, in due date order; the loop below keeps that order.
  if (!f.min_total && !f.max_total) return rows;
  std::vector<Bill> kept;
  for (Bill& b : rows) {
    // Both ends are inclusive: with a minimum of 100 and a maximum of 200, totals of 100 and 200
    // stay while 99.99 and 200.01 are dropped.
    if (f.min_total && b.total_amount < *f.min_total) continue;
    if (f.max_total && b.total_amount > *f.max_total) continue;
    kept.push_back(std::move(b));
  }
  return kept;
}

// Runs the given UPDATE and reads the bill back. The number of changed rows is not looked at, so
// the returned bill's status shows whether a conditional statement such as kApprove took effect.
// The message in `gone` is used when no bill has this id.
Result<Bill, CommerceError> set_bill_status(const storage::DbPool& pool, const Uuid& id, std::string_view sql,
                                            BillStatus status, const char* gone) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<Bill, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, sql, {std::string(bill_status_text(status)), id.to_string()}));
    KR_ASSIGN(std::optional<Bill> bill, find_bill(c, id));
    if (!bill) return Err(boxed(CommerceError::database_error(gone)));
    return std::move(*bill);
  });
}

}  // namespace

Result<Bill, CommerceError> SqliteAccountsPayableRepository::create_bill(CreateBill input) const {
  // One instant serves the generated number, the default bill date and the timestamps, so the bill
  // and its lines carry the same creation time.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const Uuid id = Uuid::new_v4();
  const bool generated = !input.bill_number.has_value();
  std::string number = generated ? generate_bill_number(now) : *input.bill_number;
  // The bill row goes in before its lines, which refer to its id, and the totals are calculated
  // once after the last line. The bill is read back last, so the result carries those totals
  // instead of the values from the input.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Bill, SqliteAccessError> {
    KR_TRY(insert_bill_row(c, input, id, number, generated, now, now_text));
    for (const CreateBillItem& item : input.items) {
      KR_TRY(insert_bill_item(c, id, item, now_text));
    }
    KR_TRY(recalculate_bill_totals(c, id));
    KR_ASSIGN(std::optional<Bill> bill, find_bill(c, id));
    if (!bill) return Err(boxed(CommerceError::database_error("Failed to create bill")));
    return std::move(*bill);
  });
}

Result<std::optional<Bill>, CommerceError> SqliteAccountsPayableRepository::get_bill(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_bill(c, id); });
}

Result<std::optional<Bill>, CommerceError> SqliteAccountsPayableRepository::get_bill_by_number(
    const std::string& number) const {
  return storage::query_optional_row<Bill>(pool_, kSelectByNumber, {number}, map_bill_row);
}

Result<Bill, CommerceError> SqliteAccountsPayableRepository::update_bill(const Uuid& id, UpdateBill changes) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Bill, SqliteAccessError> {
    KR_ASSIGN(std::optional<Bill> stored, find_bill(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    // An absent field keeps the stored text, so an update can replace a text but cannot empty it
    // back to null.
    auto keep = [](std::optional<std::string>& given, std::optional<std::string>& kept) {
      return storage::optional_text_param(given ? given : kept);
    };
    KR_TRY(storage::run_statement(c, kUpdateBill,
                                  {day_start_text(changes.due_date.value_or(stored->due_date)),
                                   keep(changes.payment_terms, stored->payment_terms),
                                   keep(changes.reference_number, stored->reference_number),
                                   keep(changes.memo, stored->memo), id.to_string()}));
    KR_ASSIGN(std::optional<Bill> bill, find_bill(c, id));
    if (!bill) return Err(boxed(CommerceError::database_error("Failed to update bill")));
    return std::move(*bill);
  });
}

// Pages over the sifted rows. With 5 kept rows, offset 2 and limit 2, end becomes 4 and rows 2 and
// 3 are returned; offset 4 with limit 3 leaves end at 5 and returns the last row.
Result<std::vector<Bill>, CommerceError> SqliteAccountsPayableRepository::list_bills(BillFilter filter) const {
  KR_ASSIGN(std::vector<Bill> kept, filtered_bills(pool_, filter));
  const std::size_t offset = filter.offset.value_or(0);
  // Must come before the iterators below are formed, since an offset past the end would make them
  // invalid. An offset equal to the size also gives an empty list.
  if (offset >= kept.size()) return std::vector<Bill>();
  std::size_t end = kept.size();
  if (filter.limit && offset + *filter.limit < end) end = offset + *filter.limit;
  // The whole list was asked for, so it is returned without moving the bills into a second vector.
  if (offset == 0 && end == kept.size()) return kept;
  return std::vector<Bill>(std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(offset)),
                           std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(end)));
}

// Counts what the filter selects before paging; limit and offset are ignored, so the figure can
// exceed the length of a page. It reads the full rows, because the total range is applied only
// after reading.
Result<std::uint64_t, CommerceError> SqliteAccountsPayableRepository::count_bills(BillFilter filter) const {
  KR_ASSIGN(std::vector<Bill> kept, filtered_bills(pool_, filter));
  return static_cast<std::uint64_t>(kept.size());
}

Status<CommerceError> SqliteAccountsPayableRepository::delete_bill(const Uuid& id) const {
  auto done = storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(std::optional<Bill> bill, find_bill(c, id));
    if (!bill) return Err(boxed(CommerceError::not_found()));
    // The bill is read first so that a missing one and one past draft give different errors: not
    // found for the first, a validation error for the second.
    if (bill->status != BillStatus::Draft) {
      return Err(boxed(CommerceError::validation_error("Can only delete draft bills")));
    }
    KR_TRY(storage::run_statement(c, kDeleteBill, {id.to_string()}));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());
  return Unit{};
}

Result<Bill, CommerceError> SqliteAccountsPayableRepository::approve_bill(const Uuid& id) const {
  return set_bill_status(pool_, id, kApprove, BillStatus::Approved, "Failed to approve bill");
}

Result<Bill, CommerceError> SqliteAccountsPayableRepository::cancel_bill(const Uuid& id) const {
  return set_bill_status(pool_, id, kSetStatus, BillStatus::Cancelled, "Failed to cancel bill");
}

Result<Bill, CommerceError> SqliteAccountsPayableRepository::dispute_bill(const Uuid& id) const {
  return set_bill_status(pool_, id, kSetStatus, BillStatus::Disputed, "Failed to dispute bill");
}

Result<std::vector<BillItem>, CommerceError> SqliteAccountsPayableRepository::get_bill_items(
    const Uuid& bill_id) const {
  return storage::query_rows<BillItem>(pool_, kSelectItems, {bill_id.to_string()}, map_bill_item_row);
}

Result<BillItem, CommerceError> SqliteAccountsPayableRepository::add_bill_item(const Uuid& bill_id,
                                                                             CreateBillItem item) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<BillItem, SqliteAccessError> {
    // The line must be stored before the totals are recalculated, or the bill would not count it.
    KR_ASSIGN(BillItem stored, insert_bill_item(c, bill_id, item, now));
    KR_TRY(recalculate_bill_totals(c, bill_id));
    return stored;
  });
}

Status<CommerceError> SqliteAccountsPayableRepository::delete_bill_item(const Uuid& item_id) const {
  auto done = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // The owning bill is known only from the line itself, so its id is read before the line is
    // deleted and kept as an owned string past the reset.
    KR_ASSIGN(Statement s, c.prepare_cached(kItemBill));
    s.bind_text(1, item_id.to_string());
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(std::string bill_text, s.get_text(0));
    // Ends the read before the delete runs, so that the cached statement does not stay open on a
    // row of the table being changed.
    s.reset();
    KR_TRY(storage::run_statement(c, kDeleteItem, {item_id.to_string()}));
    auto bill_id = Uuid::parse(bill_text);
    if (!bill_id.ok()) {
      return Err(boxed(CommerceError::database_error("Invalid UUID for bill_item.bill_id: '" + bill_text + "' - " +
                                                     bill_id.error())));
    }
    KR_TRY(recalculate_bill_totals(c, bill_id.value()));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());
  return Unit{};
}

// Goes through the list filter with no limit, so paid and cancelled bills are left out and the
// order is by due date.
Result<std::vector<Bill>, CommerceError> SqliteAccountsPayableRepository::get_overdue_bills() const {
  BillFilter filter;
  filter.overdue = true;
  return list_bills(std::move(filter));
}

Result<std::vector<Bill>, CommerceError> SqliteAccountsPayableRepository::get_bills_due_within(
    std::int32_t days) const {
  return storage::query_rows<Bill>(pool_, kDueWithin, {std::int64_t{days}}, map_bill_row);
}

// Each bill is created in a write unit of its own, so one failure leaves the others stored. The
// failure is recorded under its position in the input: if the second of three bills fails, it is
// reported with index 1 and the third is still tried.
Result<BatchResult<Bill>, CommerceError> SqliteAccountsPayableRepository::create_bills_batch(
    std::vector<CreateBill> inputs) const {
  BatchResult<Bill> result;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto created = create_bill(std::move(inputs[i]));
    if (created.ok()) {
      result.add_success(std::move(created).value());
    } else {
      result.add_failure(BatchItemError::from_error(i, std::nullopt, created.error()));
    }
  }
  return result;
}

// Follows the order of the ids and skips those without a bill, so the result can be shorter than
// the input and must not be matched to it by position. A repeated id gives its bill twice, and a
// read error fails the whole batch.
Result<std::vector<Bill>, CommerceError> SqliteAccountsPayableRepository::get_bills_batch(
    std::vector<Uuid> ids) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Bill>, SqliteAccessError> {
    std::vector<Bill> out;
    out.reserve(ids.size());
    for (const Uuid& id : ids) {
      KR_ASSIGN(std::optional<Bill> bill, find_bill(c, id));
      if (bill) out.push_back(std::move(*bill));
    }
    return out;
  });
}

}  // namespace kestrune::payables
