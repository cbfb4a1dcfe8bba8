// SQLite payment applications: a payment spread over invoices of one
// customer within the payment's amount, the listing of a payment's
// applications and the removal of one, each change moving its invoice's
// settlement by the applied amount.
#include <utility>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/invoicing/receivables_support.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

using namespace detail;
using storage::Connection;
using storage::SqlParam;

namespace {

// Spreads a payment over invoices, lists what was applied and takes single applications back.
// Applying reads the payment's free amount once, then checks each requested element against the
// customer, the invoice's balance and that free amount before it inserts a row and moves the
// invoice's paid amount. Removing an application does the reverse with the stored amount negated.
// Both changes run in a write unit, so that the application row and the invoice's settlement
// change together. The application rows are also the record from which a later call works out how
// much of the payment is left.
constexpr std::string_view kApplicationRecord = "payment_application";

// Reads the columns by name, so a SELECT that feeds it has to deliver all six under these names,
// in whatever order. The first column that cannot be read ends the mapping with its error.
Result<PaymentApplication, SqliteAccessError> map_application_row(const Statement& row) {
  constexpr std::string_view r = kApplicationRecord;
  PaymentApplication a;
  KR_ASSIGN(a.id, uuid_of(row, r, "id"));
  KR_ASSIGN(a.payment_id, uuid_of(row, r, "payment_id"));
  KR_ASSIGN(a.invoice_id, uuid_of(row, r, "invoice_id"));
  KR_ASSIGN(a.applied_amount, decimal_of(row, r, "applied_amount"));
  KR_ASSIGN(a.applied_date, instant_of(row, r, "applied_date"));
  KR_ASSIGN(a.created_at, instant_of(row, r, "created_at"));
  return a;
}

// What the payment allows: its amount less what its earlier applications
// took, and its customer when it names one. None when there is no payment
// row (the foreign key then refuses the applications at commit).
struct PaymentRoom {
  Decimal remaining;
  std::optional<Uuid> customer_id;
};

// Starts from the payment's amount and subtracts the sum of its stored applications: an amount of
// 100 with earlier applications of 30 and 20 leaves 50. The sum is taken over decimals parsed from
// the rows, not with SQL's SUM, which would add them as floating point.
Result<std::optional<PaymentRoom>, SqliteAccessError> payment_room(Connection& c, const std::string& payment_id) {
  PaymentRoom room;
  {
    KR_ASSIGN(Statement s, c.prepare_cached("SELECT amount, customer_id FROM payments WHERE id = ?1"));
    s.bind_text(1, payment_id);
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return std::optional<PaymentRoom>();
    KR_ASSIGN(std::string amount, s.get_text(0));
    KR_ASSIGN(std::optional<std::string> customer, s.get_optional_text(1));
    KR_ASSIGN(room.remaining, boxed(storage::parse_decimal_field(amount, "payment", "amount")));
    // A null and an empty customer both count as a payment without a customer; apply_payment then
    // skips the comparison with the invoice's customer.
    if (customer && !customer->empty()) {
      KR_ASSIGN(room.customer_id, storage::parse_uuid_sql(*customer, "payment", "customer_id"));
    }
  }
  const std::string_view params[] = {payment_id};
  KR_ASSIGN(Decimal taken,
            boxed(storage::sum_decimal_column(c, "SELECT applied_amount FROM ar_payment_applications WHERE payment_id = ?1",
                                              params, kApplicationRecord, "applied_amount")));
  // The result can fall to zero or below if the stored applications use up the amount; each
  // further positive application is then refused as too large.
  KR_ASSIGN(room.remaining, exact_in_unit(room.remaining.checked_sub(taken)));
  return std::optional<PaymentRoom>(std::move(room));
}

}  // namespace

// Handles the elements in the order given and stops at the first that fails a check. Rows of
// earlier elements are already written by then, so the method relies on the write unit to undo
// them when the closure returns an error.
Result<std::vector<PaymentApplication>, CommerceError> SqliteAccountsReceivableRepository::apply_payment(
    ApplyPayment input) const {
  // An empty request returns before the write unit is opened, so the payment is not even looked
  // up.
  if (input.applications.empty()) return std::vector<PaymentApplication>{};
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string payment_id = input.payment_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::vector<PaymentApplication>, SqliteAccessError> {
    std::vector<PaymentApplication> out;
    KR_ASSIGN(std::optional<PaymentRoom> room, payment_room(c, payment_id));
    std::optional<Uuid> first_customer;
    for (const InvoiceApplication& element : input.applications) {
      // This test also guards the two upper limits below: a negative amount would pass both of
      // them and would raise the remaining room instead of using it.
      if (!element.amount.is_positive())
        return Err(fail(CommerceError::validation("Payment application amount must be greater than zero")));
      const std::string invoice_id = element.invoice_id.to_string();
      Uuid customer;
      Decimal balance;
      {
        KR_ASSIGN(Statement s, c.prepare_cached("SELECT customer_id FROM invoices WHERE id = ?1"));
        s.bind_text(1, invoice_id);
        KR_ASSIGN(bool has_row, s.step());
        if (!has_row) return Err(fail(CommerceError::not_found()));
        KR_ASSIGN(std::string text, s.get_text(0));
        KR_ASSIGN(customer, storage::parse_uuid_sql(text, "invoice", "customer_id"));
      }
      // The first invoice sets the customer for the whole call, so even a payment that names no
      // customer cannot be spread over invoices of two.
      if (!first_customer) first_customer = customer;
      if (customer != *first_customer)
        return Err(fail(CommerceError::validation(
            "All invoice applications for a payment must belong to the same customer")));
      if (room && room->customer_id && *room->customer_id != customer)
        return Err(fail(CommerceError::validation("Payment and invoice customer must match")));
      {
        // The balance is read anew for each element, so a second application to the same invoice
        // sees what the first one stored.
        KR_ASSIGN(Statement s, c.prepare_cached("SELECT balance_due FROM invoices WHERE id = ?1"));
        s.bind_text(1, invoice_id);
        KR_ASSIGN(bool has_row, s.step());
        if (!has_row) return Err(fail(CommerceError::not_found()));
        KR_ASSIGN(std::string text, s.get_text(0));
        KR_ASSIGN(balance, boxed(storage::parse_decimal_field(text, "invoice", "balance_due")));
      }
      if (element.amount > balance)
        return Err(fail(CommerceError::validation("Payment application amount exceeds invoice balance due")));
      if (room) {
        if (element.amount > room->remaining)
          return Err(fail(CommerceError::validation("Payment application amount exceeds payment amount")));
        // The room is kept in memory between elements. With 70 left, an element of 50 brings it to
        // 20, and a following element of 25 is refused.
        KR_ASSIGN(room->remaining, exact_in_unit(room->remaining.checked_sub(element.amount)));
      }
      // The fields are filled by position. The first three are all Uuids, so a swapped pair would
      // still compile.
      PaymentApplication a{Uuid::new_v4(), input.payment_id, element.invoice_id, element.amount, now, now};
      KR_TRY(storage::run_statement(
          c,
          "INSERT INTO ar_payment_applications (id, payment_id, invoice_id, applied_amount, applied_date, "
          "created_at)\n            VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {SqlParam(a.id.to_string()), SqlParam(payment_id), SqlParam(invoice_id),
           SqlParam(storage::decimal_to_string(element.amount)), SqlParam(now_text), SqlParam(now_text)}));
      KR_TRY(apply_amount_paid_change(c, element.invoice_id, element.amount));
      out.push_back(std::move(a));
    }
    return out;
  });
}

// The query has no ORDER BY, so callers cannot count on an order. A payment without applications
// gives an empty list.
Result<std::vector<PaymentApplication>, CommerceError> SqliteAccountsReceivableRepository::list_payment_applications(
    const Uuid& payment_id) const {
  return storage::query_rows<PaymentApplication>(
      pool_,
      "SELECT id, payment_id, invoice_id, applied_amount, applied_date, created_at\n"
      "            FROM ar_payment_applications WHERE payment_id = ?1",
      {SqlParam(payment_id.to_string())}, map_application_row);
}

Status<CommerceError> SqliteAccountsReceivableRepository::unapply_payment(const Uuid& application_id) const {
  const std::string id = application_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // Both values are copied out before the DELETE, because the row is the only place this method
    // can learn the invoice and the amount from.
    std::string invoice_text, amount_text;
    {
      KR_ASSIGN(Statement s,
                c.prepare_cached("SELECT invoice_id, applied_amount FROM ar_payment_applications WHERE id = ?1"));
      s.bind_text(1, id);
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(fail(CommerceError::not_found()));
      KR_ASSIGN(invoice_text, s.get_text(0));
      KR_ASSIGN(amount_text, s.get_text(1));
    }
    KR_ASSIGN(Uuid invoice_id, storage::parse_uuid_sql(invoice_text, kApplicationRecord, "invoice_id"));
    KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(amount_text, kApplicationRecord, "applied_amount"));
    KR_TRY(storage::run_statement(c, "DELETE FROM ar_payment_applications WHERE id = ?1", {SqlParam(id)}));
    // The counterpart of the call in apply_payment: an application of 40 is taken back by passing
    // -40.
    KR_TRY(apply_amount_paid_change(c, invoice_id, -amount));
    return Unit{};
  });
}

}  // namespace kestrune::invoicing
