// SQLite customer balance and statement: what one customer owes now, the
// same for a list of customers, and a dated statement of the invoices raised
// and payments applied in a period with a running balance.
#include <algorithm>
#include <utility>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/invoicing/receivables_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

using namespace detail;
using storage::Connection;
using storage::SqlParam;

namespace {

constexpr std::int64_t kDefaultStatementSeconds = 2592000;  // 30 days

}  // namespace

// The aging lookup decides whether the customer exists. A customer it doesn't know gives a
// successful result holding an empty optional, so callers must check both the result and the
// optional.
Result<std::optional<CustomerBalance>, CommerceError> SqliteAccountsReceivableRepository::get_customer_balance(
    const Uuid& customer_id) const {
  KR_ASSIGN(std::optional<CustomerAging> aging, get_customer_aging(customer_id));
  if (!aging) return std::optional<CustomerBalance>();
  KR_ASSIGN(std::vector<CreditMemo> memos, list_credit_memos_for_customer(customer_id));
  CustomerBalance b;
  b.customer_id = customer_id;
  b.customer_name = aging->customer_name;
  b.total_outstanding = aging->total;
  // Overdue is the sum of the four day buckets. Whatever else aging->total holds counts as
  // outstanding but not as overdue: buckets of 100, 50, 0 and 25 give 175 even when the total is
  // 300. Each addition is checked, so a failing step ends the call rather than giving a partial
  // sum.
  KR_ASSIGN(Decimal overdue, exact(aging->days_1_30.checked_add(aging->days_31_60)));
  KR_ASSIGN(overdue, exact(overdue.checked_add(aging->days_61_90)));
  KR_ASSIGN(b.overdue_amount, exact(overdue.checked_add(aging->days_over_90)));
  // A voided memo can no longer be applied, so its remainder is no credit.
  for (const CreditMemo& m : memos) {
    if (m.status == CreditMemoStatus::Voided) continue;
    // Adds what is left on the memo, not its face value. Remainders of 40 and 10 on live memos and
    // 25 on a voided one give 50. The credit is reported beside total_outstanding and isn't
    // subtracted from it.
    KR_ASSIGN(b.unapplied_credit, exact(b.unapplied_credit.checked_add(m.unapplied_amount)));
  }
  b.oldest_invoice_date = aging->oldest_invoice_date;
  return std::optional<CustomerBalance>(std::move(b));
}

// Unknown customers are left out, so the result can be shorter than the input; match entries by
// customer_id, not by position. Input order is kept, a repeated id gives a repeated entry, and the
// first error drops the whole batch.
Result<std::vector<CustomerBalance>, CommerceError> SqliteAccountsReceivableRepository::get_customer_balances_batch(
    std::vector<Uuid> customer_ids) const {
  std::vector<CustomerBalance> out;
  for (const Uuid& id : customer_ids) {
    KR_ASSIGN(std::optional<CustomerBalance> balance, get_customer_balance(id));
    if (balance) out.push_back(std::move(*balance));
  }
  return out;
}

Result<CustomerStatement, CommerceError> SqliteAccountsReceivableRepository::get_customer_statement(
    StatementRequest request) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  Connection& c = connection.get();
  CustomerStatement st;
  st.customer_id = request.customer_id;
  st.statement_date = Instant::now();
  // statement_date is read once, so both defaults rest on the same instant: without dates the
  // period runs from 30 × 86,400 seconds before it up to it.
  st.period_start = request.start_date.value_or(st.statement_date.plus_seconds(-kDefaultStatementSeconds));
  st.period_end = request.end_date.value_or(st.statement_date);
  const std::string customer = request.customer_id.to_string();
  // The lambda runs at once. Its steps fail with SqliteAccessError while the method returns
  // CommerceError, so collecting them here leaves one place to map the error.
  auto head = [&]() -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached("SELECT first_name || ' ' || last_name, email FROM customers WHERE id = ?1"));
    s.bind_text(1, customer);
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(st.customer_name, s.get_text(0));
    KR_ASSIGN(st.customer_email, s.get_optional_text(1));
    return Unit{};
  }();
  if (!head.ok()) return Err(storage::map_sqlite_error(std::move(head).error()));
  // The aging call gets no period, so these figures don't change with the requested dates.
  KR_ASSIGN(std::optional<CustomerAging> aging, get_customer_aging(request.customer_id));
  if (!aging) return Err(CommerceError::not_found());
  st.aging = std::move(*aging);
  const std::string start = st.period_start.to_rfc3339();
  const std::string end = st.period_end.to_rfc3339();
  auto lines = [&]() -> Result<Unit, SqliteAccessError> {
    {
      // Both ends of the period are inclusive.
      KR_ASSIGN(Statement s, c.prepare_cached(
                                 "SELECT created_at, invoice_number, total FROM invoices WHERE customer_id = ?1 AND "
                                 "created_at >= ?2 AND created_at <= ?3 ORDER BY created_at"));
      s.bind_text(1, customer).bind_text(2, start).bind_text(3, end);
      for (;;) {
        KR_ASSIGN(bool has_row, s.step());
        if (!has_row) break;
        StatementLine line;
        KR_ASSIGN(std::string total, s.get_text(2));
        KR_ASSIGN(line.debit, storage::parse_decimal_sql(total, "statement_invoice", "total"));
        KR_ASSIGN(std::string created, s.get_text(0));
        KR_ASSIGN(line.date, storage::parse_datetime_sql(created, "statement_invoice", "created_at"));
        line.kind = StatementLineKind::Invoice;
        KR_ASSIGN(line.reference, s.get_text(1));
        line.description = "Invoice";
        st.lines.push_back(std::move(line));
      }
    }
    // There is one line per application, dated by when it was applied: a payment split over two
    // invoices gives two lines with the same reference. The customer is matched through the
    // invoice, not through the payment.
    KR_ASSIGN(Statement s, c.prepare_cached(
                               "SELECT pa.applied_date, p.id, pa.applied_amount FROM ar_payment_applications pa JOIN "
                               "payments p ON pa.payment_id = p.id JOIN invoices i ON pa.invoice_id = i.id WHERE "
                               "i.customer_id = ?1 AND pa.applied_date >= ?2 AND pa.applied_date <= ?3 ORDER BY "
                               "pa.applied_date"));
    s.bind_text(1, customer).bind_text(2, start).bind_text(3, end);
    for (;;) {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) break;
      StatementLine line;
      KR_ASSIGN(std::string amount, s.get_text(2));
      KR_ASSIGN(line.credit, storage::parse_decimal_sql(amount, "statement_payment", "applied_amount"));
      KR_ASSIGN(std::string applied, s.get_text(0));
      KR_ASSIGN(line.date, storage::parse_datetime_sql(applied, "statement_payment", "applied_date"));
      line.kind = StatementLineKind::Payment;
      KR_ASSIGN(std::string payment, s.get_text(1));
      // A short label cut from the payment id, not a key to look the payment up by.
      line.reference = payment.substr(0, 8);
      line.description = "Payment";
      st.lines.push_back(std::move(line));
    }
    return Unit{};
  }();
  if (!lines.ok()) return Err(storage::map_sqlite_error(std::move(lines).error()));
  // Invoices were added first and the sort is stable, so at equal dates an invoice stays ahead of
  // a payment. An invoice and a payment of 100 at one instant, starting from 0, show 100 then 0
  // instead of -100 then 0.
  std::stable_sort(st.lines.begin(), st.lines.end(),
                   [](const StatementLine& a, const StatementLine& b) { return a.date < b.date; });
  Decimal running = st.opening_balance;
  // The kind tells which optional is filled: debit for invoices, credit for payments. Any further
  // kind would land in the else branch and need a credit. From 0, an invoice of 200 and a payment
  // of 50 give balances 200 and 150.
  for (StatementLine& line : st.lines) {
    if (line.kind == StatementLineKind::Invoice) {
      KR_ASSIGN(running, exact(running.checked_add(*line.debit)));
      KR_ASSIGN(st.total_charges, exact(st.total_charges.checked_add(*line.debit)));
    } else {
      KR_ASSIGN(running, exact(running.checked_sub(*line.credit)));
      KR_ASSIGN(st.total_payments, exact(st.total_payments.checked_add(*line.credit)));
    }
    line.balance = running;
  }
  // The amount due is the aging total, so it isn't tied to the period and can differ from the last
  // line's balance.
  st.amount_due = st.aging.total;
  return st;
}

}  // namespace kestrune::invoicing
