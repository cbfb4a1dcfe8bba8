// SQLite bill payments: recording a payment over its allocations, the
// reads, lists and counts, voiding and clearing.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "engine/core/money.hpp"
#include "engine/domains/payables/list_sql.hpp"
#include "engine/domains/payables/ap_rows.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payables {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;
using storage::Statement;

// Records supplier payments and spreads each over one or more bills through allocation rows.
// Creating a payment validates the input first, then in one write unit checks the bills, stores
// the payment and its allocations, and renews the totals and status of the bills. Voiding runs the
// other way: it marks the payment, removes its allocations and renews the same bills. The status
// of a bill is always derived from freshly recalculated amounts, so the recalculation must come
// before the status update.
constexpr std::string_view kBillForPayment = "SELECT supplier_id, status, amount_due FROM ap_bills WHERE id = ?1";
constexpr std::string_view kInsertPayment =
    "INSERT INTO ap_payments (id, payment_number, supplier_id, payment_date, payment_method, amount, currency, "
    "reference_number, bank_account, check_number, memo, status, created_at, updated_at)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)";
constexpr std::string_view kInsertAllocation =
    "INSERT INTO ap_payment_allocations (id, payment_id, bill_id, amount, created_at)\n"
    "                     VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kSetBillStatus = "UPDATE ap_bills SET status = ?1 WHERE id = ?2";
constexpr std::string_view kSelectByNumber = "SELECT * FROM ap_payments WHERE payment_number = ?1";
constexpr std::string_view kSelectAllocations = "SELECT * FROM ap_payment_allocations WHERE payment_id = ?1";
constexpr std::string_view kPaymentsForBill =
    "SELECT p.* FROM ap_payments p\n"
    "             JOIN ap_payment_allocations a ON p.id = a.payment_id\n"
    "             WHERE a.bill_id = ?1";
// A payment that is already voided matches no row, so the count of changed rows tells void_payment
// to stop before it touches allocations or bills a second time.
constexpr std::string_view kVoid = "UPDATE ap_payments SET status = ?1 WHERE id = ?2 AND status != ?1";
constexpr std::string_view kAllocationsOfPayment =
    "SELECT id, payment_id, bill_id, amount, created_at FROM ap_payment_allocations WHERE payment_id = ?1";
constexpr std::string_view kDeleteAllocations = "DELETE FROM ap_payment_allocations WHERE payment_id = ?1";
// A cleared payment still matches, so clearing it again succeeds; only a voided or absent one
// matches no row.
constexpr std::string_view kClear =
    "UPDATE ap_payments SET status = 'cleared' WHERE id = ?1 AND status != 'voided'";

// The bill's status once its paid amount changed: paid when nothing is due,
// partially paid while something is paid. Otherwise `unpaid`.
BillStatus status_after_payments(const Bill& bill, BillStatus unpaid) {
  if (!bill.amount_due.is_positive()) return BillStatus::Paid;
  if (bill.amount_paid.is_positive()) return BillStatus::PartiallyPaid;
  return unpaid;
}

// Refuses a bill that is missing, belongs to another supplier, is not payable or has less due than
// `allocated`. That amount must be the payment's whole share for the bill, because it is compared
// with the due amount stored before the payment.
Status<SqliteAccessError> check_bill_for_payment(Connection& c, const Uuid& bill_id, const Uuid& supplier_id,
                                                 const Decimal& allocated) {
  KR_ASSIGN(Statement s, c.prepare_cached(kBillForPayment));
  s.bind_text(1, bill_id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  // Read by position, so the order must match the columns in kBillForPayment. The values are owned
  // copies because the statement is reset before they are parsed.
  KR_ASSIGN(std::string supplier_text, s.get_text(0));
  KR_ASSIGN(std::string status_text, s.get_text(1));
  KR_ASSIGN(std::string due_text, s.get_text(2));
  s.reset();
  auto supplier = storage::parse_uuid_field(supplier_text, "bill", "supplier_id");
  if (!supplier.ok()) return Err(boxed(std::move(supplier).error()));
  if (supplier.value() != supplier_id) {
    return Err(boxed(CommerceError::validation_error("Allocation bill supplier does not match payment supplier")));
  }
  auto status = parse_bill_status(status_text);
  if (!status.ok()) {
    return Err(boxed(CommerceError::database_error("Invalid bill status '" + status_text +
                                                   "' while creating payment: " + status.error())));
  }
  // Draft, pending, disputed, cancelled and paid bills are among those refused; a bill has to be
  // approved before money can be put on it.
  if (status.value() != BillStatus::Approved && status.value() != BillStatus::PartiallyPaid &&
      status.value() != BillStatus::Overdue) {
    return Err(boxed(CommerceError::validation_error("Bill is not in a payable status")));
  }
  auto due = storage::parse_decimal_field(due_text, "bill", "amount_due");
  if (!due.ok()) return Err(boxed(std::move(due).error()));
  // Paying exactly the due amount is allowed: with 70 due, 70 passes and 70.01 is refused.
  if (allocated > due.value()) {
    return Err(boxed(CommerceError::validation_error("Allocation amount exceeds bill amount due")));
  }
  return Unit{};
}

// An amount as a refusal shows it: in the currency's places at least (to
// the cent for USD), every place it has beyond them, then the currency.
std::string amount_in(const Decimal& amount, const CurrencyCode& currency) {
  // Trailing zeros are dropped first so that only meaningful places count. For USD, 12.5000
  // becomes 12.5 and is shown as 12.50, while 12.3456 keeps its four places.
  const Decimal plain = amount.normalize();
  const std::uint32_t places = std::max<std::uint32_t>(currency_scale(currency), plain.scale());
  return plain.rescale(places).to_string() + " " + currency.to_string();
}

// The header's amount due is what the host or the last payment wrote; the
// totals a payment leaves are derived again from the lines. A payment past
// what the lines leave due (a header whose amounts were written without its
// lines) would read as paid, with a due below zero: it is refused with both
// amounts. `paid_now` is the part of this payment already allocated to the
// bill, `allocated` the whole of it.
Status<SqliteAccessError> check_due_left_by_lines(const Bill& bill, const Decimal& paid_now,
                                                  const Decimal& allocated) {
  if (!bill.amount_due.is_negative()) return Unit{};
  // Adding back what this payment has put on the bill gives the due amount before it. If the lines
  // left 80 and 100 was allocated, the due is -20 and -20 + 100 gives the 80 named in the message.
  KR_ASSIGN(Decimal left, checked(bill.amount_due.checked_add(paid_now)));
  return Err(boxed(CommerceError::validation_error("Payment of " + amount_in(allocated, bill.currency) +
                                                   " exceeds the " + amount_in(left, bill.currency) +
                                                   " that the lines of bill " + bill.bill_number + " leave due")));
}

// Shared by the list and the count so that both select the same payments. Both dates are inclusive
// and reduced to the start of the day, as payment_date is stored.
void payment_filter_sql(storage::StatementBuilder& q, const BillPaymentFilter& f) {
  append_supplier_status(q, f.supplier_id,
                         f.status ? std::optional<std::string_view>(payment_status_text(*f.status)) : std::nullopt);
  if (f.payment_method) q.equal("payment_method", std::string(payment_method_text(*f.payment_method)));
  if (f.date_from) q.at_least("payment_date", day_start_text(*f.date_from));
  if (f.date_to) q.at_most("payment_date", day_start_text(*f.date_to));
}

}  // namespace

// Input that can be judged without the database is refused before the write unit starts. The
// payment is stored as pending and read back once the unit has succeeded.
Result<BillPayment, CommerceError> SqliteAccountsPayableRepository::create_payment(CreateBillPayment input) const {
  if (!input.amount.is_positive()) {
    return Err(CommerceError::validation_error("Payment amount must be greater than zero"));
  }
  // A bill keeps its paid and due amounts to 4 places: a payment finer than
  // that would be rounded into them, so that paid and due no longer add up
  // to the total, or a bill with a fraction still owed would show as paid.
  if (round_amount(input.amount) != input.amount) {
    return Err(CommerceError::validation_error("Payment amount cannot have more than 4 decimal places"));
  }
  if (input.allocations.empty()) {
    return Err(CommerceError::validation_error("At least one payment allocation is required"));
  }
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const Uuid id = Uuid::new_v4();
  std::string number = generate_payment_number(now);
  Decimal total;
  // Sums the allocations by bill, because the input may name one bill more than once. With 70 due,
  // two allocations of 40 would each pass alone, but their sum of 80 is refused.
  std::map<Uuid, Decimal> per_bill;
  for (const CreateBillPaymentAllocation& a : input.allocations) {
    // Tested for each allocation, since a negative one could otherwise be hidden in a total that
    // still matches the payment.
    if (!a.amount.is_positive()) {
      return Err(CommerceError::validation_error("Allocation amount must be greater than zero"));
    }
    if (round_amount(a.amount) != a.amount) {
      return Err(CommerceError::validation_error("Allocation amount cannot have more than 4 decimal places"));
    }
    // The checked addition turns an overflow into a validation error instead of a wrong total.
    auto sum = total.checked_add(a.amount);
    if (!sum.ok()) return Err(CommerceError::validation_error(sum.error()));
    total = sum.value();
    Decimal& bill_sum = per_bill[a.bill_id];
    auto bill_total = bill_sum.checked_add(a.amount);
    if (!bill_total.ok()) return Err(CommerceError::validation_error(bill_total.error()));
    bill_sum = bill_total.value();
  }
  // The whole payment must be allocated: 100 against allocations of 60 and 30 is refused, as no
  // unallocated remainder is kept.
  if (total != input.amount) {
    return Err(CommerceError::validation_error("Payment amount must equal allocation total"));
  }
  auto committed = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // All bills are checked before the first row is written, and inside the same write unit, so
    // the checks and the writes use one connection.
    for (const auto& [bill_id, allocated] : per_bill) {
      KR_TRY(check_bill_for_payment(c, bill_id, input.supplier_id, allocated));
    }
    // The payment number is always generated here, so a clash draws a new one until the attempts
    // run out. Other errors end the unit at once. The payment id stays the same across attempts,
    // as the allocations refer to it.
    for (int attempt = 1;; ++attempt) {
      KR_ASSIGN(Statement s, c.prepare_cached(kInsertPayment));
      s.bind_text(1, id.to_string()).bind_text(2, number).bind_text(3, input.supplier_id.to_string());
      s.bind_text(4, day_start_text(input.payment_date.value_or(now)));
      s.bind_text(5, payment_method_text(input.payment_method));
      s.bind_text(6, input.amount.to_string());
      s.bind_text(7, input.currency ? input.currency->to_string() : std::string("USD"));
      s.bind_optional_text(8, input.reference_number);
      s.bind_optional_text(9, input.bank_account);
      s.bind_optional_text(10, input.check_number);
      s.bind_optional_text(11, input.memo);
      s.bind_text(12, payment_status_text(PaymentStatusAP::Pending));
      s.bind_text(13, now_text);
      auto inserted = s.execute();
      if (inserted.ok()) break;
      if (attempt == kNumberAttempts || !is_unique_clash(inserted.error(), "ap_payments.payment_number")) {
        return Err(std::move(inserted).error());
      }
      number = generate_payment_number(now);
    }
    // Running sum by bill of the allocations stored so far, needed when one bill appears several
    // times. With 80 due by the lines and two allocations of 60, the first leaves 20 due and
    // passes; the second leaves -40, and -40 + 120 gives back 80 for the message.
    std::map<Uuid, Decimal> paid_now;
    for (const CreateBillPaymentAllocation& a : input.allocations) {
      KR_TRY(storage::run_statement(c, kInsertAllocation,
                                    {Uuid::new_v4().to_string(), id.to_string(), a.bill_id.to_string(),
                                     a.amount.to_string(), now_text}));
      // The order matters: the allocation is stored, the totals are recalculated, and the bill is
      // loaded again, so that the check and the status below see the new amounts. The bill as it
      // stood before would still show the old due.
      KR_TRY(recalculate_bill_totals(c, a.bill_id));
      KR_ASSIGN(Bill bill, load_bill(c, a.bill_id));
      Decimal& so_far = paid_now[a.bill_id];
      KR_ASSIGN(so_far, checked(so_far.checked_add(a.amount)));
      // Receives the bill's full share of the payment, not just this allocation, so the message
      // names the whole amount. An error here leaves the write unit as a failure.
      KR_TRY(check_due_left_by_lines(bill, so_far, per_bill[a.bill_id]));
      // Passing the bill's own status as the fallback leaves it unchanged when the recalculated
      // amounts show a due and nothing paid.
      const BillStatus status = status_after_payments(bill, bill.status);
      KR_TRY(storage::run_statement(c, kSetBillStatus,
                                    {std::string(bill_status_text(status)), a.bill_id.to_string()}));
    }
    return Unit{};
  });
  if (!committed.ok()) return Err(std::move(committed).error());
  // Read on its own after the write unit has succeeded, so the payment returned is the stored row,
  // with the number that was finally accepted.
  KR_ASSIGN(std::optional<BillPayment> payment, get_payment(id));
  if (!payment) return Err(CommerceError::database_error("Failed to create payment"));
  return std::move(*payment);
}

Result<std::optional<BillPayment>, CommerceError> SqliteAccountsPayableRepository::get_payment(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_payment(c, id); });
}

Result<std::optional<BillPayment>, CommerceError> SqliteAccountsPayableRepository::get_payment_by_number(
    const std::string& number) const {
  return storage::query_optional_row<BillPayment>(pool_, kSelectByNumber, {number}, map_bill_payment_row);
}

Result<std::vector<BillPayment>, CommerceError> SqliteAccountsPayableRepository::list_payments(
    BillPaymentFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM ap_payments WHERE 1=1");
  payment_filter_sql(q, filter);
  q.append(" ORDER BY payment_date DESC");
  // Payments are filtered wholly in SQL, so the page can be cut there, unlike the bill list, which
  // pages in memory.
  q.optional_page(filter.limit, filter.offset);
  return storage::query_rows<BillPayment>(pool_, q.sql(), q.params(), map_bill_payment_row);
}

// Limit and offset are not applied, so this is the full number of matching payments behind a page.
Result<std::int64_t, CommerceError> SqliteAccountsPayableRepository::count_payments(BillPaymentFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM ap_payments WHERE 1=1");
  payment_filter_sql(q, filter);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

// The payment row stays, marked voided, while its allocations are removed and their bills
// recalculated. A missing payment and one already voided give the same conflict.
Result<BillPayment, CommerceError> SqliteAccountsPayableRepository::void_payment(const Uuid& id) const {
  auto committed = storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kVoid));
    s.bind_text(1, payment_status_text(PaymentStatusAP::Voided)).bind_text(2, id.to_string());
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0) return Err(boxed(CommerceError::conflict("Payment not found or already voided")));
    // The allocations must be read before they are deleted, since they are the only record of
    // which bills this payment touched.
    KR_ASSIGN(std::vector<BillPaymentAllocation> allocations,
              storage::select_rows<BillPaymentAllocation>(c, kAllocationsOfPayment, {id.to_string()},
                                                          map_allocation_row));
    // Deleted before the loop so that the recalculation no longer finds them. A bill with several
    // allocations is then simply recalculated more than once, with the same result.
    KR_TRY(storage::run_statement(c, kDeleteAllocations, {id.to_string()}));
    for (const BillPaymentAllocation& a : allocations) {
      KR_TRY(recalculate_bill_totals(c, a.bill_id));
      KR_ASSIGN(Bill bill, load_bill(c, a.bill_id));
      BillStatus status = bill.status;
      // A cancelled or disputed bill stays so: taking a payment off it must
      // not make it payable again.
      if (status != BillStatus::Cancelled && status != BillStatus::Disputed) {
        // The fallback is never Paid or PartiallyPaid, as the old status may rest on the payment
        // just removed. Take a bill of 100 paid with 60 and 40: voiding the 40 gives
        // PartiallyPaid, and voiding the 60 as well gives Approved. A bill marked overdue with no
        // payment left stays overdue.
        status = status_after_payments(bill, status == BillStatus::Overdue ? BillStatus::Overdue
                                                                           : BillStatus::Approved);
      }
      KR_TRY(storage::run_statement(c, kSetBillStatus,
                                    {std::string(bill_status_text(status)), a.bill_id.to_string()}));
    }
    return Unit{};
  });
  if (!committed.ok()) return Err(std::move(committed).error());
  KR_ASSIGN(std::optional<BillPayment> payment, get_payment(id));
  if (!payment) return Err(CommerceError::database_error("Failed to void payment"));
  return std::move(*payment);
}

// One conditional UPDATE does the change, and the payment is read back to tell why nothing
// changed: no row means the id is unknown, a voided row is a conflict.
Result<BillPayment, CommerceError> SqliteAccountsPayableRepository::clear_payment(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<BillPayment, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kClear));
    s.bind_text(1, id.to_string());
    KR_ASSIGN(std::int64_t changed, s.execute());
    KR_ASSIGN(std::optional<BillPayment> payment, find_payment(c, id));
    if (!payment) return Err(boxed(CommerceError::database_error("Failed to clear payment")));
    // A voided payment has no allocations left: clearing it would report as
    // settled money that no bill counts any more.
    if (changed == 0 && payment->status == PaymentStatusAP::Voided) {
      return Err(boxed(CommerceError::conflict("Cannot clear a voided payment")));
    }
    return std::move(*payment);
  });
}

// A voided payment gives an empty list, because voiding deletes its allocations.
Result<std::vector<BillPaymentAllocation>, CommerceError> SqliteAccountsPayableRepository::get_payment_allocations(
    const Uuid& payment_id) const {
  return storage::query_rows<BillPaymentAllocation>(pool_, kSelectAllocations, {payment_id.to_string()},
                                                    map_allocation_row);
}

// Finds payments through their allocations, so a voided payment no longer appears under the bills
// it once paid.
Result<std::vector<BillPayment>, CommerceError> SqliteAccountsPayableRepository::get_payments_for_bill(
    const Uuid& bill_id) const {
  return storage::query_rows<BillPayment>(pool_, kPaymentsForBill, {bill_id.to_string()}, map_bill_payment_row);
}

}  // namespace kestrune::payables
