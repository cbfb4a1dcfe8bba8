// SQLite payment runs, the aging reads and the total outstanding.
#include <utility>

#include "engine/domains/payables/list_sql.hpp"
#include "engine/domains/payables/ap_rows.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payables {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;
using storage::Statement;

// Stores payment runs and reads what is owed on bills, over SQLite. A run is created as a draft
// holding its total and its bill links, and later status changes go through change_run, whose SQL
// carries the status guard. The aging reads take the due date and open amount of each unpaid,
// uncancelled bill through map_due_row and sum them with add_to, which turns a failed addition
// into an error. Time limits are taken from a single instant per read, so one bill cannot be
// judged against two different clocks.
constexpr std::string_view kInsertRun =
    "INSERT INTO ap_payment_runs (id, run_number, status, payment_date, payment_method, total_amount, payment_count, "
    "notes, created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)";
constexpr std::string_view kInsertLink = "INSERT INTO ap_payment_run_bills (run_id, bill_id) VALUES (?1, ?2)";
// The guard sits in the WHERE clause, so the status test and the change are one statement. Its
// literals must match what payment_run_status_text writes, otherwise the update matches no row and
// the run can never move on.
constexpr std::string_view kApprove =
    "UPDATE ap_payment_runs SET status = ?1, approved_by = ?2, approved_at = ?3 WHERE id = ?4 "
    "AND status IN ('draft', 'pending')";
// Approval is the only way in: a draft run matches no row here and is reported by change_run with
// its present status.
constexpr std::string_view kProcess =
    "UPDATE ap_payment_runs SET status = ?1, processed_at = ?2 WHERE id = ?3 AND status = 'approved'";
// A cancelled run is excluded as well, so cancelling twice gives an error the second time, not a
// silent success.
constexpr std::string_view kCancel =
    "UPDATE ap_payment_runs SET status = ?1 WHERE id = ?2 AND status NOT IN ('completed', 'cancelled')";
constexpr std::string_view kRunBills =
    "SELECT b.* FROM ap_bills b JOIN ap_payment_run_bills rb ON b.id = rb.bill_id WHERE rb.run_id = ?1";
// map_due_row reads by position, so due_date must stay first and amount_due second, here and in
// kSupplierOpenBills.
constexpr std::string_view kOpenBills =
    "SELECT due_date, amount_due FROM ap_bills WHERE status NOT IN ('paid', 'cancelled')";
constexpr std::string_view kSupplierExists = "SELECT id FROM suppliers WHERE id = ?1";
constexpr std::string_view kSupplierOpenBills =
    "SELECT due_date, amount_due FROM ap_bills WHERE supplier_id = ?1 AND status NOT IN ('paid', 'cancelled')";
constexpr std::string_view kOutstanding = "SELECT amount_due FROM ap_bills WHERE status NOT IN ('paid', 'cancelled')";

// Runs a guarded status change. A run that is absent afterwards is the
// DatabaseError `gone`; one the guard kept is "Cannot <verb> payment run in
// status <status>": approving, processing or cancelling a run out of order
// would let an unapproved run be processed or a finished one revived.
Result<PaymentRun, CommerceError> change_run(const storage::DbPool& pool, const Uuid& id, std::string_view sql,
                                             const SqlParams& params, std::string_view verb, const char* gone) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<PaymentRun, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(sql));
    storage::bind_params(s, params);
    KR_ASSIGN(std::int64_t changed, s.execute());
    // The run is read back on the same connection whether or not the update matched. That read
    // tells an absent run from a refused change, and it supplies the status for the message.
    KR_ASSIGN(std::optional<PaymentRun> run, find_payment_run(c, id));
    if (!run) return Err(boxed(CommerceError::database_error(gone)));
    // The update compares no old value with the new one, so zero changed rows for a run that
    // exists can only mean the status guard refused it.
    if (changed == 0) {
      return Err(boxed(CommerceError::validation_error("Cannot " + std::string(verb) + " payment run in status " +
                                                       std::string(payment_run_status_text(run->status)))));
    }
    return std::move(*run);
  });
}

// The two values aging needs from a bill; the rest of the bill row is not read.
struct DueRow {
  Instant due;
  Decimal amount;
};

// Reads column 0 as the due date and column 1 as the amount. Text that does not parse fails the
// whole read, because skipping the row would understate what is owed.
Result<DueRow, SqliteAccessError> map_due_row(const Statement& row) {
  KR_ASSIGN(std::string_view due_text, row.get_text_view(0));
  auto due = storage::parse_sqlite_datetime(due_text);
  if (!due) {
    return Err(boxed(CommerceError::database_error("Invalid datetime for ap_bill.due_date: '" +
                                                   std::string(due_text) +
                                                   "' - expected RFC3339 or SQLite datetime")));
  }
  KR_ASSIGN(std::string_view amount_text, row.get_text_view(1));
  auto amount = storage::parse_decimal_field(amount_text, "ap_bills", "amount_due");
  if (!amount.ok()) return Err(boxed(std::move(amount).error()));
  return DueRow{*due, amount.value()};
}

// Adds value to sum in place. The sum is assigned only after the addition has succeeded, so a
// failure leaves it as it was and comes back as a validation error.
Result<Unit, CommerceError> add_to(Decimal& sum, const Decimal& value) {
  auto added = sum.checked_add(value);
  if (!added.ok()) return Err(CommerceError::validation_error(added.error()));
  sum = added.value();
  return Unit{};
}

}  // namespace

// Builds the run in one write unit: total the bills, insert the run, insert its links, then read
// the run back. The id and timestamp are fixed before the unit starts, so the run and its links
// share the same id.
Result<PaymentRun, CommerceError> SqliteAccountsPayableRepository::create_payment_run(CreatePaymentRun input) const {
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const Uuid id = Uuid::new_v4();
  std::string number = generate_run_number(Instant::now());
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PaymentRun, SqliteAccessError> {
    // The total is made of amount_due, not of the bills' full amounts. Two bills with 100.00 and
    // 50.50 still due give a run of 150.50, even if part of either was paid earlier.
    Decimal total;
    for (const Uuid& bill_id : input.bill_ids) {
      KR_ASSIGN(std::optional<Bill> bill, find_bill(c, bill_id));
      if (bill) {
        KR_ASSIGN(total, checked(total.checked_add(bill->amount_due)));
      }
    }
    // Ten values fill eleven columns, because ?10 is used for both created_at and updated_at. The
    // order here must follow the numbered placeholders in kInsertRun.
    KR_TRY(storage::run_statement(
        c, kInsertRun,
        {id.to_string(), number, std::string(payment_run_status_text(PaymentRunStatus::Draft)),
         day_start_text(input.payment_date), std::string(payment_method_text(input.payment_method)),
         total.to_string(), static_cast<std::int64_t>(static_cast<std::int32_t>(input.bill_ids.size())),
         storage::optional_text_param(input.notes), storage::optional_text_param(input.created_by), now_text}));
    // Links come after the run row, so the run they name already exists when they are written.
    for (const Uuid& bill_id : input.bill_ids) {
      KR_TRY(storage::run_statement(c, kInsertLink, {id.to_string(), bill_id.to_string()}));
    }
    KR_ASSIGN(std::optional<PaymentRun> run, find_payment_run(c, id));
    if (!run) return Err(boxed(CommerceError::database_error("Failed to create payment run")));
    return std::move(*run);
  });
}

Result<std::optional<PaymentRun>, CommerceError> SqliteAccountsPayableRepository::get_payment_run(
    const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_payment_run(c, id); });
}

Result<std::vector<PaymentRun>, CommerceError> SqliteAccountsPayableRepository::list_payment_runs(
    PaymentRunFilter filter) const {
  // The constant condition lets each filter append its own AND without knowing whether it is the
  // first.
  std::string sql = "SELECT * FROM ap_payment_runs WHERE 1=1";
  SqlParams params;
  if (filter.status) {
    sql += " AND status = ?";
    params.emplace_back(std::string(payment_run_status_text(*filter.status)));
  }
  // Stored payment dates and both bounds are written by day_start_text, so they compare as equal
  // text for the same day. A run dated on from_date or on to_date is therefore included.
  if (filter.from_date) {
    sql += " AND payment_date >= ?";
    params.emplace_back(day_start_text(*filter.from_date));
  }
  if (filter.to_date) {
    sql += " AND payment_date <= ?";
    params.emplace_back(day_start_text(*filter.to_date));
  }
  // The placeholders are unnumbered, so the values in params must be pushed in the order their
  // conditions were appended.
  sql += " ORDER BY created_at DESC";
  append_uncapped_page(sql, filter.limit, filter.offset);
  return storage::query_rows<PaymentRun>(pool_, sql, params, map_payment_run_row);
}

// Accepts a run in draft or pending and records who approved it and when; the values follow ?1 to
// ?4 of kApprove.
Result<PaymentRun, CommerceError> SqliteAccountsPayableRepository::approve_payment_run(
    const Uuid& id, const std::string& approved_by) const {
  return change_run(pool_, id, kApprove,
                    {std::string(payment_run_status_text(PaymentRunStatus::Approved)), approved_by,
                     Instant::now().to_rfc3339(), id.to_string()},
                    "approve", "Failed to approve run");
}

// Moves an approved run to completed, after which kCancel no longer matches it.
Result<PaymentRun, CommerceError> SqliteAccountsPayableRepository::process_payment_run(const Uuid& id) const {
  return change_run(pool_, id, kProcess,
                    {std::string(payment_run_status_text(PaymentRunStatus::Completed)), Instant::now().to_rfc3339(),
                     id.to_string()},
                    "process", "Failed to process run");
}

Result<PaymentRun, CommerceError> SqliteAccountsPayableRepository::cancel_payment_run(const Uuid& id) const {
  return change_run(pool_, id, kCancel,
                    {std::string(payment_run_status_text(PaymentRunStatus::Cancelled)), id.to_string()}, "cancel",
                    "Failed to cancel run");
}

Result<std::vector<Bill>, CommerceError> SqliteAccountsPayableRepository::get_payment_run_bills(
    const Uuid& run_id) const {
  return storage::query_rows<Bill>(pool_, kRunBills, {run_id.to_string()}, map_bill_row);
}

// Sorts open bills into five buckets by how long ago they fell due, then adds the buckets into the
// total, so the total always equals the sum of its parts.
Result<ApAgingSummary, CommerceError> SqliteAccountsPayableRepository::get_aging_summary() const {
  const Instant now = Instant::now();
  // The limits are whole days in seconds: 30 × 86400 is 2592000, and the next two are 60 and 90
  // days.
  const Instant d30 = now.plus_seconds(-2592000);
  const Instant d60 = now.plus_seconds(-5184000);
  const Instant d90 = now.plus_seconds(-7776000);
  KR_ASSIGN(std::vector<DueRow> rows, storage::query_rows<DueRow>(pool_, kOpenBills, {}, map_due_row));
  ApAgingSummary s;
  for (const DueRow& r : rows) {
    // The oldest bucket is the default, and the tests run from newest to oldest, so their order
    // matters. A bill due 45 days ago fails the tests against now and d30, passes the one against
    // d60 and lands in days_31_60. A bill due exactly at d30 still counts as days_1_30.
    Decimal* bucket = &s.days_over_90;
    if (r.due >= now) {
      bucket = &s.current;
    } else if (r.due >= d30) {
      bucket = &s.days_1_30;
    } else if (r.due >= d60) {
      bucket = &s.days_31_60;
    } else if (r.due >= d90) {
      bucket = &s.days_61_90;
    }
    KR_TRY(add_to(*bucket, r.amount));
  }
  for (const Decimal* part : {&s.current, &s.days_1_30, &s.days_31_60, &s.days_61_90, &s.days_over_90}) {
    KR_TRY(add_to(s.total, *part));
  }
  return s;
}

// An unknown supplier gives an empty optional, while a known supplier without open bills gives a
// SupplierAging with no bills counted. Both reads use the one pooled connection taken here.
Result<std::optional<SupplierAging>, CommerceError> SqliteAccountsPayableRepository::get_supplier_aging(
    const Uuid& supplier_id) const {
  const Instant now = Instant::now();
  const std::string id_text = supplier_id.to_string();
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto exists = storage::select_rows<std::string>(
      *connection, kSupplierExists, {id_text},
      [](const Statement& row) -> Result<std::string, SqliteAccessError> { return row.get_text(0); });
  // select_rows reports SqliteAccessError, so its failures are mapped by hand to the CommerceError
  // this method returns.
  if (!exists.ok()) return Err(storage::map_sqlite_error(std::move(exists).error()));
  if (exists.value().empty()) return std::optional<SupplierAging>();
  auto rows = storage::select_rows<DueRow>(*connection, kSupplierOpenBills, {id_text}, map_due_row);
  if (!rows.ok()) return Err(storage::map_sqlite_error(std::move(rows).error()));
  SupplierAging aging;
  aging.supplier_id = supplier_id;
  for (const DueRow& r : rows.value()) {
    KR_TRY(add_to(aging.total_outstanding, r.amount));
    // A bill due exactly now is not overdue, which agrees with the current bucket in
    // get_aging_summary.
    if (r.due < now) {
      KR_TRY(add_to(aging.overdue_amount, r.amount));
    }
    ++aging.open_bill_count;
  }
  return std::optional<SupplierAging>(std::move(aging));
}

// Fetches the amounts and adds them as Decimal. SQLite's own SUM would turn text amounts into
// floating point and could lose cents.
Result<Decimal, CommerceError> SqliteAccountsPayableRepository::get_total_outstanding() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  return storage::sum_decimal_column(*connection, kOutstanding, {}, "ap_bills", "amount_due");
}

}  // namespace kestrune::payables
