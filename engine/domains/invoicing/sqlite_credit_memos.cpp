// SQLite credit memos: creation, reads and lists, applying a memo to an
// invoice of the same customer (its amount added to what the invoice has
// paid), voiding.
#include <utility>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/invoicing/receivables_support.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

using namespace detail;
using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;

namespace {

constexpr std::string_view kMemoRecord = "credit_memo";
// The trailing newline separates the last column from the "FROM ..." that the queries append
// directly. The mapper looks columns up by name, so their order is free, but a name it reads has
// to be in this list.
constexpr std::string_view kMemoColumns =
    "SELECT id, credit_memo_number, customer_id, original_invoice_id, reason, amount, applied_amount, "
    "unapplied_amount, status, notes, issue_date, gl_journal_entry_id, created_at, updated_at\n";

// Reads one memo and stops at the first column that fails. It suits queries that start with
// kMemoColumns.
Result<CreditMemo, SqliteAccessError> map_memo_row(const Statement& row) {
  constexpr std::string_view r = kMemoRecord;
  CreditMemo m;
  KR_ASSIGN(m.id, uuid_of(row, r, "id"));
  KR_ASSIGN(m.credit_memo_number, storage::text_column(row, "credit_memo_number"));
  KR_ASSIGN(m.customer_id, uuid_of(row, r, "customer_id"));
  KR_ASSIGN(m.original_invoice_id, opt_uuid_of(row, r, "original_invoice_id"));
  // The stored text is held in its own string because enum_column takes both the parse result and
  // the original text.
  KR_ASSIGN(std::string reason, storage::text_column(row, "reason"));
  KR_ASSIGN(m.reason, enum_column(parse_credit_memo_reason(reason), "CreditMemoReason", r, "reason", reason));
  KR_ASSIGN(m.amount, decimal_of(row, r, "amount"));
  KR_ASSIGN(m.applied_amount, decimal_of(row, r, "applied_amount"));
  KR_ASSIGN(m.unapplied_amount, decimal_of(row, r, "unapplied_amount"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  KR_ASSIGN(m.status, enum_column(parse_credit_memo_status(status), "CreditMemoStatus", r, "status", status));
  KR_ASSIGN(m.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(m.issue_date, instant_of(row, r, "issue_date"));
  KR_ASSIGN(m.gl_journal_entry_id, opt_uuid_of(row, r, "gl_journal_entry_id"));
  KR_ASSIGN(m.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(m.updated_at, instant_of(row, r, "updated_at"));
  return m;
}

// One decimal column of one row, NotFound without a row.
Result<Decimal, SqliteAccessError> decimal_of(Connection& c, std::string_view sql, const std::string& id,
                                              std::string_view record, std::string_view column) {
  // Expects SQL with one parameter, the id, and the wanted decimal as the first result column. The
  // record and column names serve the error text and do not affect the query.
  KR_ASSIGN(Statement s, c.prepare_cached(sql));
  s.bind_text(1, id);
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return Err(fail(CommerceError::not_found()));
  KR_ASSIGN(std::string text, s.get_text(0));
  return boxed(storage::parse_decimal_field(text, record, column));
}

}  // namespace

// Runs on a pooled connection of its own, outside any write unit. An unknown invoice ends in the
// no-row failure, which callers see as NotFound.
Result<Uuid, CommerceError> get_invoice_customer_id(const storage::DbPool& pool, const Uuid& invoice_id) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached("SELECT customer_id FROM invoices WHERE id = ?1"));
    s.bind_text(1, invoice_id.to_string());
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(std::string text, s.get_text(0));
    return storage::parse_uuid_sql(text, "invoice", "customer_id");
  });
}

Result<CreditMemo, CommerceError> SqliteAccountsReceivableRepository::create_credit_memo(
    CreateCreditMemo input) const {
  // A memo credits the customer: a negative amount would raise what they owe.
  if (!input.amount.is_positive()) return Err(CommerceError::validation("Credit memo amount must be greater than zero"));
  // Invoice amounts are kept to 2 places: a finer memo would carry fractions
  // of a cent into every balance it is applied to.
  if (round2(input.amount) != input.amount)
    return Err(CommerceError::validation("Credit memo amount cannot have more than 2 decimal places"));
  CreditMemo m;
  m.id = Uuid::new_v4();
  // One instant serves as issue_date, created_at and updated_at, so the three are equal on a new
  // memo.
  const Instant now = Instant::now();
  m.credit_memo_number = generate_credit_memo_number(Instant::now());
  m.customer_id = input.customer_id;
  m.original_invoice_id = input.original_invoice_id;
  m.reason = input.reason;
  m.amount = input.amount;
  // Starting point of the rule that applied_amount plus unapplied_amount equals amount;
  // apply_credit_memo moves value from one to the other and keeps the sum.
  m.applied_amount = Decimal::zero();
  m.unapplied_amount = input.amount;
  m.status = CreditMemoStatus::Open;
  m.notes = std::move(input.notes);
  m.issue_date = m.created_at = m.updated_at = now;
  const std::string now_text = now.to_rfc3339();
  const std::string amount = storage::decimal_to_string(m.amount);
  // The literals '0' and 'open' stand for the applied_amount and status set above and must change
  // together with them. The amount is bound twice, as amount and as unapplied_amount. A single
  // INSERT needs no wider transaction.
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO ar_credit_memos (id, credit_memo_number, customer_id, original_invoice_id, reason, amount, "
      "applied_amount, unapplied_amount, status, notes, issue_date, created_at, updated_at)\n"
      "        VALUES (?1, ?2, ?3, ?4, ?5, ?6, '0', ?7, 'open', ?8, ?9, ?10, ?11)",
      {SqlParam(m.id.to_string()), SqlParam(m.credit_memo_number), SqlParam(m.customer_id.to_string()),
       storage::optional_uuid_param(m.original_invoice_id), SqlParam(std::string(credit_memo_reason_text(m.reason))),
       SqlParam(amount), SqlParam(amount), storage::optional_text_param(m.notes), SqlParam(now_text),
       SqlParam(now_text), SqlParam(now_text)}));
  return m;
}

Result<std::optional<CreditMemo>, CommerceError> SqliteAccountsReceivableRepository::get_credit_memo(
    const Uuid& id) const {
  return storage::query_optional_row<CreditMemo>(pool_, std::string(kMemoColumns) + "FROM ar_credit_memos WHERE id = ?1",
                                                 {SqlParam(id.to_string())}, map_memo_row);
}

Result<std::optional<CreditMemo>, CommerceError> SqliteAccountsReceivableRepository::get_credit_memo_by_number(
    const std::string& number) const {
  return storage::query_optional_row<CreditMemo>(
      pool_, std::string(kMemoColumns) + "FROM ar_credit_memos WHERE credit_memo_number = ?1", {SqlParam(number)},
      map_memo_row);
}

// Builds the SQL from the filters that are set. Parameters are positional, so each value is
// appended right after its condition is added to the text.
Result<std::vector<CreditMemo>, CommerceError> SqliteAccountsReceivableRepository::list_credit_memos(
    CreditMemoFilter filter) const {
  // The constant condition lets the optional ones start with AND, whichever of them is present.
  std::string sql = std::string(kMemoColumns) + "FROM ar_credit_memos WHERE 1=1";
  SqlParams params;
  if (filter.customer_id) {
    sql += " AND customer_id = ?";
    params.emplace_back(filter.customer_id->to_string());
  }
  if (filter.status) {
    sql += " AND status = ?";
    params.emplace_back(std::string(credit_memo_status_text(*filter.status)));
  }
  sql += " ORDER BY issue_date DESC";
  const bool only_unapplied = filter.only_unapplied.value_or(false);
  // With only_unapplied the limit is left out of the SQL, because rows are still dropped
  // afterwards. For limit 2 and unapplied amounts 0, 5 and 7, LIMIT 2 would read 0 and 5 and yield
  // one memo; reading on yields 5 and 7.
  if (filter.limit && !only_unapplied) {
    sql += " LIMIT ?";
    params.emplace_back(std::int64_t{*filter.limit});
  }
  KR_ASSIGN(std::vector<CreditMemo> memos, storage::query_rows<CreditMemo>(pool_, sql, params, map_memo_row));
  if (!only_unapplied) return memos;
  std::vector<CreditMemo> kept;
  for (CreditMemo& m : memos) {
    // Tested before a memo is added, so a limit of 0 gives an empty list.
    if (filter.limit && kept.size() >= *filter.limit) break;
    if (m.unapplied_amount.is_positive()) kept.push_back(std::move(m));
  }
  return kept;
}

// Returns the customer's memos that still have an unapplied amount, newest issue_date first and
// without a limit.
Result<std::vector<CreditMemo>, CommerceError> SqliteAccountsReceivableRepository::list_credit_memos_for_customer(
    const Uuid& customer_id) const {
  CreditMemoFilter filter;
  filter.customer_id = customer_id;
  filter.only_unapplied = true;
  return list_credit_memos(filter);
}

// Works in two stages. Checks on a memo read beforehand refuse plainly impossible requests without
// opening a write unit; the unit then reads the amounts again and repeats the checks that a
// concurrent change could have overturned. The application row, the memo and the invoice are
// written in that one unit.
Result<CreditMemo, CommerceError> SqliteAccountsReceivableRepository::apply_credit_memo(ApplyCreditMemo input) const {
  if (!input.amount.is_positive())
    return Err(CommerceError::validation("Credit memo application amount must be greater than zero"));
  KR_ASSIGN(std::optional<CreditMemo> found, get_credit_memo(input.credit_memo_id));
  if (!found) return Err(CommerceError::not_found());
  CreditMemo memo = std::move(*found);
  if (memo.status == CreditMemoStatus::FullyApplied || memo.status == CreditMemoStatus::Voided ||
      !memo.unapplied_amount.is_positive())
    return Err(CommerceError::validation("Credit memo cannot be applied"));
  if (input.amount > memo.unapplied_amount) return Err(CommerceError::validation("Amount exceeds unapplied balance"));
  // Checked once, before the unit. UpdateInvoice has no customer_id field, so a header update
  // cannot change the answer in the meantime.
  KR_ASSIGN(Uuid invoice_customer, get_invoice_customer_id(pool_, input.invoice_id));
  if (invoice_customer != memo.customer_id)
    return Err(CommerceError::validation("Credit memo and invoice customer must match"));
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  // The id and the time are made outside the lambda, so they stay the same should the unit run its
  // body more than once.
  const Uuid application_id = Uuid::new_v4();
  const std::string memo_id = input.credit_memo_id.to_string();
  const std::string invoice_id = input.invoice_id.to_string();
  // Brings the new amounts and status out of the write unit for the returned memo.
  struct Moved {
    Decimal applied, unapplied;
    CreditMemoStatus status;
  };
  KR_ASSIGN(Moved moved, storage::run_write_unit(pool_, [&](Connection& c) -> Result<Moved, SqliteAccessError> {
    // The texts are declared outside the block so that they outlive the SELECT, which ends with
    // the block, before the same row is updated.
    std::string applied_text, unapplied_text, status_text;
    {
      KR_ASSIGN(Statement s, c.prepare_cached(
                                 "SELECT applied_amount, unapplied_amount, status FROM ar_credit_memos WHERE id = ?1"));
      s.bind_text(1, memo_id);
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(fail(CommerceError::not_found()));
      KR_ASSIGN(applied_text, s.get_text(0));
      KR_ASSIGN(unapplied_text, s.get_text(1));
      KR_ASSIGN(status_text, s.get_text(2));
    }
    // A void may have been stored after the first read, so the status is looked at again here.
    if (status_text == "voided") return Err(fail(CommerceError::conflict("Credit memo was voided concurrently")));
    KR_ASSIGN(Decimal applied, boxed(storage::parse_decimal_field(applied_text, kMemoRecord, "applied_amount")));
    KR_ASSIGN(Decimal unapplied, boxed(storage::parse_decimal_field(unapplied_text, kMemoRecord, "unapplied_amount")));
    if (input.amount > unapplied)
      return Err(fail(CommerceError::validation("Amount exceeds unapplied balance")));
    KR_ASSIGN(Decimal balance, decimal_of(c, "SELECT balance_due FROM invoices WHERE id = ?1", invoice_id, "invoice",
                                          "balance_due"));
    // Caps the application at what the invoice still owes. As the amount is positive, an invoice
    // with a balance of zero or less is refused too.
    if (input.amount > balance)
      return Err(fail(CommerceError::validation("Credit amount exceeds invoice balance due")));
    Moved m;
    // Example: with 30 applied and 70 unapplied, an amount of 50 gives 80 and 20,
    // PartiallyApplied; an amount of 70 gives 100 and 0, FullyApplied.
    KR_ASSIGN(m.applied, exact_in_unit(applied.checked_add(input.amount)));
    KR_ASSIGN(m.unapplied, exact_in_unit(unapplied.checked_sub(input.amount)));
    m.status = m.unapplied.is_positive() ? CreditMemoStatus::PartiallyApplied : CreditMemoStatus::FullyApplied;
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO ar_credit_memo_applications (id, credit_memo_id, invoice_id, applied_amount, applied_date, "
        "created_at)\n            VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {SqlParam(application_id.to_string()), SqlParam(memo_id), SqlParam(invoice_id),
         SqlParam(storage::decimal_to_string(input.amount)), SqlParam(now_text), SqlParam(now_text)}));
    {
      // The last condition makes the update take effect only if unapplied_amount is still what was
      // read. It compares against the stored text as read, not a reformatted decimal, since "70.0"
      // and "70.00" are equal numbers but different texts.
      KR_ASSIGN(Statement u, c.prepare_cached("UPDATE ar_credit_memos SET applied_amount = ?1, unapplied_amount = ?2, "
                                              "status = ?3\n            WHERE id = ?4 AND unapplied_amount = ?5"));
      u.bind_text(1, storage::decimal_to_string(m.applied))
          .bind_text(2, storage::decimal_to_string(m.unapplied))
          .bind_text(3, credit_memo_status_text(m.status))
          .bind_text(4, memo_id)
          .bind_text(5, unapplied_text);
      KR_ASSIGN(std::int64_t changed, u.execute());
      // No changed row means the memo no longer matches. Returning the error matters, because the
      // application row is already inserted and must not be kept.
      if (changed == 0) return Err(fail(CommerceError::conflict("Credit memo was modified concurrently")));
    }
    // The amount counts as paid on the invoice: this raises amount_paid, lowers balance_due and
    // sets the status. Applying 70 to a balance of 70 makes the invoice Paid.
    KR_TRY(apply_amount_paid_change(c, input.invoice_id, input.amount));
    return m;
  }));
  // The other fields come from the read before the unit; amounts and status are replaced by the
  // values just written.
  memo.applied_amount = moved.applied;
  memo.unapplied_amount = moved.unapplied;
  memo.status = moved.status;
  memo.updated_at = now;
  return memo;
}

// The first read supplies NotFound and the record to return; the decision itself is made inside
// the write unit.
Result<CreditMemo, CommerceError> SqliteAccountsReceivableRepository::void_credit_memo(const Uuid& id) const {
  KR_ASSIGN(std::optional<CreditMemo> found, get_credit_memo(id));
  if (!found) return Err(CommerceError::not_found());
  const std::string memo_id = id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // Read inside the unit, so an application stored since the first read is seen and blocks the
    // void.
    KR_ASSIGN(Decimal applied, decimal_of(c, "SELECT applied_amount FROM ar_credit_memos WHERE id = ?1", memo_id,
                                          kMemoRecord, "applied_amount"));
    if (applied.is_positive())
      return Err(fail(CommerceError::validation("Cannot void credit memo with applications")));
    // SQLite counts matched rows as changed even when the value stays the same. The status
    // condition is what makes a second void change 0 rows and end in the conflict below.
    KR_ASSIGN(Statement u, c.prepare_cached("UPDATE ar_credit_memos SET status = 'voided' WHERE id = ?1 AND status != 'voided'"));
    u.bind_text(1, memo_id);
    KR_ASSIGN(std::int64_t changed, u.execute());
    if (changed == 0) return Err(fail(CommerceError::conflict("Credit memo not found or already voided")));
    return Unit{};
  }));
  CreditMemo memo = std::move(*found);
  memo.status = CreditMemoStatus::Voided;
  memo.updated_at = Instant::now();
  return memo;
}

}  // namespace kestrune::invoicing
