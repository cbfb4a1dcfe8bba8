// Accounts payable storage: line precision, totals, payments, voiding and
// clearing, payment runs, aging and the bill batches.
#include <gtest/gtest.h>

#include "tests/engine/payables/payables_test_support.hpp"

namespace kestrune::payables::testing {
namespace {

using Ap = PayablesDatabase;

TEST_F(Ap, LinesKeepFourPlacesAndRatesSixRoundingTiesAwayFromZero) {
  // 1.00005 lies halfway between 1.0000 and 1.0001. Rounding to even would give 1.0000, so the
  // expected 1.0001 pins the rule of rounding away from zero, unlike the order line totals.
  const Bill b = bill({line("1.00005", "1", "8.1234567"), line("3", "2.50", "10")}, "draft");
  auto items = ap_->get_bill_items(b.id).value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].quantity.to_string(), "1.0001");
  EXPECT_EQ(items[0].amount.to_string(), "1.0001");
  // The seventh place is dropped and rounds the sixth up: 8.1234567 becomes 8.123457.
  EXPECT_EQ(items[0].tax_rate->to_string(), "8.123457");
  EXPECT_EQ(items[1].line_number, 2);
  // Four places are a limit and not a padding: 3 x 2.50 stays 7.50, and 10 percent of it is 0.75.
  EXPECT_EQ(items[1].amount.to_string(), "7.50");
  EXPECT_EQ(items[1].tax_amount.to_string(), "0.75");
  // Totals come from the unrounded line values, then are rounded once.
  EXPECT_EQ(b.subtotal.to_string(), "8.5001");
}

TEST_F(Ap, TotalsCountOnlyLivePayments) {
  const Bill b = bill({line("1", "100"), line("1", "50.5")});
  ASSERT_TRUE(ap_->create_payment(payment({{b.id, "30"}}, "30")).ok());
  // The bill returned at creation is a snapshot, so the effect of a payment shows only after
  // reading it again: 150.5 - 30 = 120.5 due.
  Bill after = reread(b.id);
  EXPECT_EQ(after.total_amount.to_string(), "150.5");
  EXPECT_EQ(after.amount_paid.to_string(), "30");
  EXPECT_EQ(after.amount_due.to_string(), "120.5");
  EXPECT_EQ(after.status, BillStatus::PartiallyPaid);
  // A payment that failed no longer counts once the bill is recomputed.
  raw_->exec("UPDATE ap_payments SET status = 'failed'");
  // A line worth zero sets off that recomputation without changing the total of 150.5.
  ASSERT_TRUE(ap_->add_bill_item(b.id, line("1", "0")).ok());
  after = reread(b.id);
  EXPECT_EQ(after.amount_paid.to_string(), "0");
  EXPECT_EQ(after.amount_due.to_string(), "150.5");
}

// One refused payment. status_b is the status of the second bill, or the word "foreign", which
// stands for an approved bill of another supplier.
struct PaymentCase {
  const char* name;
  const char* amount;
  std::vector<const char*> parts;  // allocations to bill A, B, A, ...
  const char* status_b;
  const char* message;
};

// GoogleTest runs each parameter as a test with its own fixture object, and the zero counts below
// rely on starting without payments.
class PaymentChecks : public PayablesDatabase, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(PaymentChecks, RefusedPaymentsWriteNothing) {
  const PaymentCase& c = GetParam();
  const Bill a = bill({line("1", "50")});
  // One side is made a std::string so that the text is compared and not two pointers.
  const bool foreign = c.status_b == std::string("foreign");
  const Bill other = bill({line("1", "50")}, foreign ? "approved" : c.status_b, foreign ? Uuid::new_v4() : supplier_);
  std::vector<std::pair<Uuid, const char*>> parts;
  // Even positions go to the first bill and odd ones to the second. The parts 30, 0.01 and 29.99
  // thus put 59.99 on the first bill, above its 50 due, though neither part exceeds it alone.
  for (std::size_t i = 0; i < c.parts.size(); ++i) parts.push_back({i % 2 == 0 ? a.id : other.id, c.parts[i]});
  auto made = ap_->create_payment(payment(parts, c.amount));
  ASSERT_FALSE(made.ok()) << c.name;
  EXPECT_EQ(made.error().message(), c.message) << c.name;
  // Neither the payment nor an allocation may remain, even where the first part was valid and only
  // the second was refused.
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_payments"), 0);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_payment_allocations"), 0);
  EXPECT_EQ(reread(a.id).amount_paid.to_string(), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Payments, PaymentChecks,
    ::testing::Values(
        PaymentCase{"zero amount", "0", {}, "approved", "Validation error: Payment amount must be greater than zero"},
        PaymentCase{"no allocation", "10", {}, "approved",
                    "Validation error: At least one payment allocation is required"},
        PaymentCase{"zero part first", "10", {"0", "-5"}, "approved",
                    "Validation error: Allocation amount must be greater than zero"},
        PaymentCase{"parts short", "100", {"50", "49.99"}, "approved",
                    "Validation error: Payment amount must equal allocation total"},
        PaymentCase{"two parts over due", "60", {"30", "0.01", "29.99"}, "approved",
                    "Validation error: Allocation amount exceeds bill amount due"},
        PaymentCase{"draft bill", "60", {"10", "50"}, "draft", "Validation error: Bill is not in a payable status"},
        PaymentCase{"disputed bill", "60", {"10", "50"}, "disputed",
                    "Validation error: Bill is not in a payable status"},
        PaymentCase{"other supplier", "60", {"10", "50"}, "foreign",
                    "Validation error: Allocation bill supplier does not match payment supplier"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest does not accept spaces in parameter names, so "zero amount" runs as
      // zero_amount. The names must also differ from each other.
      for (char& ch : n) {
        if (ch == ' ') ch = '_';
      }
      return n;
    });

// A row whose due was written past its lines: the payment's allocations are
// checked against what the lines leave due once its earlier allocations are
// in, and a refusal takes back the whole payment, the other bill's part too.
TEST_F(Ap, AllocationsPastWhatTheLinesLeaveDueRefuseTheWholePayment) {
  const Bill a = bill({line("1", "60")});
  const Bill b = bill({line("1", "50")});
  // The row now claims 100 due while its line is worth 50, so an allocation can fit the stored due
  // and still be more than the lines allow.
  ASSERT_EQ(raw_->exec("UPDATE ap_bills SET total_amount = '100', amount_due = '100' WHERE id = '" +
                       b.id.to_string() + "'"),
            SQLITE_OK);
  // Joins the status and amounts of both bills into one string, sorted by id in the subquery, so
  // that one comparison covers both rows.
  const std::string rows = "SELECT group_concat(status || ' ' || total_amount || ' ' || amount_paid || ' ' || "
                           "amount_due, '; ') FROM (SELECT * FROM ap_bills ORDER BY id)";
  const std::string before = stored(rows);
  // 60 + 30 + 30 = 120 passes the sum check. The parts for `b` come to 60, which fits the stored
  // due of 100 but not the 50 from its line; the message quotes the two parts as one amount.
  auto made = ap_->create_payment(payment({{a.id, "60"}, {b.id, "30"}, {b.id, "30"}}, "120"));
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "Validation error: Payment of 60.00 USD exceeds the 50.00 USD that the lines of "
                                    "bill " + b.bill_number + " leave due");
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_payments"), 0);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_payment_allocations"), 0);
  EXPECT_EQ(stored(rows), before);
  // What the lines leave due is payable, split as before.
  auto paid = ap_->create_payment(payment({{a.id, "60"}, {b.id, "20"}, {b.id, "30"}}, "110"));
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(reread(a.id).status, BillStatus::Paid);
  const Bill after = reread(b.id);
  EXPECT_EQ(after.status, BillStatus::Paid);
  // The accepted payment recomputes the bill from its lines, so the planted total of 100 is back
  // at 50.
  EXPECT_EQ(after.total_amount.to_string(), "50");
  EXPECT_EQ(after.amount_due.to_string(), "0");
}

TEST_F(Ap, AnAllocationEqualToTheDuePaysTheBill) {
  const Bill a = bill({line("1", "60")});
  const Bill b = bill({line("1", "40.00")});
  auto made = ap_->create_payment(payment({{a.id, "60"}, {b.id, "40.00"}}, "100"));
  ASSERT_TRUE(made.ok()) << made.error();
  // A due of exactly zero makes the bill paid; a partial payment leaves it partially paid.
  EXPECT_EQ(reread(a.id).status, BillStatus::Paid);
  EXPECT_EQ(reread(b.id).status, BillStatus::Paid);
  EXPECT_EQ(ap_->get_payment_allocations(made.value().id).value().size(), 2u);
  // The amount and its part agree, so this gets as far as looking up the bill, which does not
  // exist.
  auto missing = ap_->create_payment(payment({{Uuid::new_v4(), "1"}}, "1"));
  EXPECT_EQ(missing.error().message(), "Record not found");
}

// Pairs the status a bill has at the moment of voiding with the one it must have afterwards.
struct VoidCase {
  const char* before;  // status when the payment is voided
  BillStatus after;
};

class VoidStatus : public PayablesDatabase, public ::testing::WithParamInterface<VoidCase> {};

TEST_P(VoidStatus, VoidingRecomputesAndLeavesCancelledAndDisputedBillsAlone) {
  const Bill b = bill({line("1", "100")});
  auto paid = ap_->create_payment(payment({{b.id, "100"}}, "100"));
  ASSERT_TRUE(paid.ok());
  // Overwrites the status after the bill was paid in full, to stand for a bill that has moved on
  // since the payment.
  set_status(b.id, GetParam().before);
  auto voided = ap_->void_payment(paid.value().id);
  ASSERT_TRUE(voided.ok()) << voided.error();
  EXPECT_EQ(voided.value().status, PaymentStatusAP::Voided);
  const Bill after = reread(b.id);
  // Just the paid bill ends in a different status, going back to approved. The amounts are
  // restored in all four cases, to 0 paid and 100 due.
  EXPECT_EQ(after.status, GetParam().after);
  EXPECT_EQ(after.amount_paid.to_string(), "0");
  EXPECT_EQ(after.amount_due.to_string(), "100");
  // The allocations are no longer listed once their payment is voided, though the payment itself
  // can still be read.
  EXPECT_TRUE(ap_->get_payment_allocations(paid.value().id).value().empty());
}

INSTANTIATE_TEST_SUITE_P(Void, VoidStatus,
                         ::testing::Values(VoidCase{"paid", BillStatus::Approved},
                                           VoidCase{"overdue", BillStatus::Overdue},
                                           VoidCase{"cancelled", BillStatus::Cancelled},
                                           VoidCase{"disputed", BillStatus::Disputed}));

TEST_F(Ap, VoidingOneOfTwoPaymentsAndVoidingTwice) {
  const Bill b = bill({line("1", "100")});
  auto first = ap_->create_payment(payment({{b.id, "30"}}, "30")).value();
  ASSERT_TRUE(ap_->create_payment(payment({{b.id, "20"}}, "20")).ok());
  ASSERT_TRUE(ap_->void_payment(first.id).ok());
  // Of 30 + 20 only the 20 is left, so the bill stays partially paid and does not fall back to
  // approved.
  EXPECT_EQ(reread(b.id).status, BillStatus::PartiallyPaid);
  EXPECT_EQ(reread(b.id).amount_paid.to_string(), "20");
  // A payment voided before and one that never existed give the same message, so the caller cannot
  // tell them apart.
  EXPECT_EQ(ap_->void_payment(first.id).error().message(), "Conflict: Payment not found or already voided");
  EXPECT_EQ(ap_->void_payment(Uuid::new_v4()).error().message(), "Conflict: Payment not found or already voided");
}

TEST_F(Ap, ClearingAVoidedPaymentIsRefused) {
  const Bill b = bill({line("1", "100")});
  auto p = ap_->create_payment(payment({{b.id, "40"}}, "40")).value();
  auto cleared = ap_->clear_payment(p.id);
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(cleared.value().status, PaymentStatusAP::Cleared);
  auto q = ap_->create_payment(payment({{b.id, "10"}}, "10")).value();
  ASSERT_TRUE(ap_->void_payment(q.id).ok());
  EXPECT_EQ(ap_->clear_payment(q.id).error().message(), "Conflict: Cannot clear a voided payment");
  // The refused clearing must leave the payment voided, so it is read again from storage.
  EXPECT_EQ(ap_->get_payment(q.id).value()->status, PaymentStatusAP::Voided);
  // An unknown id is a database error here, whereas void_payment answers it with a conflict.
  EXPECT_EQ(ap_->clear_payment(Uuid::new_v4()).error().message(), "Database error: Failed to clear payment");
}

TEST_F(Ap, PaymentCountsApplyTheDateBoundsAsTheListDoes) {
  const Bill b = bill({line("1", "100")});
  for (const char* date : {"2024-01-10T00:00:00Z", "2024-02-10T09:00:00Z", "2024-03-10T00:00:00Z"}) {
    // Three payments of 1 stay far below the 100 due, so none is refused for its amount.
    CreateBillPayment p = payment({{b.id, "1"}}, "1");
    p.payment_date = Instant::parse_rfc3339(date).value();
    ASSERT_TRUE(ap_->create_payment(std::move(p)).ok());
  }
  BillPaymentFilter f;
  // The bound is 23:00 on 10 February, yet the payment of 09:00 that day is included: the bounds
  // go by day and not by time. Only the January payment falls outside, which leaves two.
  f.date_from = Instant::parse_rfc3339("2024-02-10T23:00:00Z").value();
  f.date_to = Instant::parse_rfc3339("2024-03-10T01:00:00Z").value();
  EXPECT_EQ(ap_->list_payments(f).value().size(), 2u);
  EXPECT_EQ(ap_->count_payments(f).value(), 2);
  // The limit shortens the list but not the count, which stays the number of all matches and so
  // can serve for paging.
  f.limit = 1;
  EXPECT_EQ(ap_->list_payments(f).value().size(), 1u);
  EXPECT_EQ(ap_->count_payments(f).value(), 2);
}

TEST_F(Ap, AFailingLineLeavesNoBill) {
  CreateBill in;
  in.supplier_id = supplier_;
  in.due_date = Instant::now();
  // The first line is valid and the second overflows when multiplied by 2, so the failure comes
  // with good input already ahead of it. Neither the bill nor its first line may remain.
  in.items = {line("1", "5"), line("79228162514264337593543950335", "2")};
  auto made = ap_->create_bill(std::move(in));
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "Validation error: Multiplication overflowed");
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_bills"), 0);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_bill_items"), 0);
}

TEST_F(Ap, LineChangesAndTotalsStandOrFallTogether) {
  const Bill b = bill({line("1", "10"), line("1", "5")}, "draft");
  auto items = ap_->get_bill_items(b.id).value();
  // A damaged amount on the other line makes the recomputation fail: the
  // line must not go without its totals following.
  raw_->exec("UPDATE ap_bill_items SET amount = 'x' WHERE id = '" + items[1].id.to_string() + "'");
  // The line being deleted is the healthy one. What fails is adding up the line that would be
  // left, so the deletion has to be undone, and the count of 2 below shows that it was.
  auto deleted = ap_->delete_bill_item(items[0].id);
  ASSERT_FALSE(deleted.ok());
  // The parser's own error text is taken from a real parse, so this expectation follows its
  // wording.
  EXPECT_EQ(deleted.error().message(), "Database error: Invalid decimal for ap_bill_items.amount: 'x' - " +
                                           Decimal::parse("x").error());
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_bill_items"), 2);
  auto added = ap_->add_bill_item(b.id, line("2", "2"));
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_bill_items"), 2);
  // The bill keeps 10 + 5 = 15 after both failed changes, as its totals were never rewritten.
  EXPECT_EQ(reread(b.id).total_amount.to_string(), "15");
  EXPECT_EQ(ap_->delete_bill_item(Uuid::new_v4()).error().message(), "Record not found");
}

TEST_F(Ap, PaymentRunsTotalTheirBillsAndFailWhole) {
  const Bill a = bill({line("1", "100")});
  // A bill marked paid is accepted into a run and counted: 100 + 50.25 = 150.25.
  const Bill b = bill({line("1", "50.25")}, "paid");
  CreatePaymentRun in;
  // 23:30 at five hours behind UTC is 04:30 UTC on 1 April. The stored date is therefore 1 April
  // at midnight: the time is converted first and dropped afterwards.
  in.payment_date = Instant::parse_rfc3339("2025-03-31T23:30:00-05:00").value();
  in.bill_ids = {a.id, b.id};
  auto run = ap_->create_payment_run(in);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().total_amount.to_string(), "150.25");
  EXPECT_EQ(run.value().payment_count, 2);
  EXPECT_EQ(run.value().status, PaymentRunStatus::Draft);
  EXPECT_EQ(stored("SELECT payment_date FROM ap_payment_runs"), "2025-04-01T00:00:00+00:00");
  EXPECT_EQ(ap_->get_payment_run_bills(run.value().id).value().size(), 2u);
  // A bill named twice, or one that does not exist, fails the whole run.
  in.bill_ids = {a.id, b.id, a.id};
  // The two failures differ in kind, a conflict for the repeated bill and a validation error for
  // the unknown one.
  EXPECT_EQ(ap_->create_payment_run(in).error().kind(), CommerceError::Kind::Conflict);
  in.bill_ids = {a.id, Uuid::new_v4(), b.id};
  EXPECT_EQ(ap_->create_payment_run(in).error().kind(), CommerceError::Kind::ValidationError);
  // Only the first run and its two bills are there, so ids that came before the bad one left no
  // rows.
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_payment_runs"), 1);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM ap_payment_run_bills"), 2);
}

TEST_F(Ap, PaymentRunsMoveOnlyInOrder) {
  CreatePaymentRun in;
  in.payment_date = Instant::now();
  // A run without bills is accepted, which lets this test look at the status moves alone.
  const Uuid id = ap_->create_payment_run(in).value().id;
  // A draft has to be approved before it can be processed.
  EXPECT_EQ(ap_->process_payment_run(id).error().message(),
            "Validation error: Cannot process payment run in status draft");
  auto approved = ap_->approve_payment_run(id, "treasurer");
  ASSERT_TRUE(approved.ok());
  EXPECT_EQ(approved.value().approved_by, "treasurer");
  EXPECT_TRUE(approved.value().approved_at.has_value());
  // A second approval is refused, so the recorded approver is not replaced.
  EXPECT_EQ(ap_->approve_payment_run(id, "someone else").error().message(),
            "Validation error: Cannot approve payment run in status approved");
  auto processed = ap_->process_payment_run(id);
  ASSERT_TRUE(processed.ok());
  // Processing leads straight to completed, and from there the run can no longer be cancelled.
  EXPECT_EQ(processed.value().status, PaymentRunStatus::Completed);
  EXPECT_EQ(ap_->cancel_payment_run(id).error().message(),
            "Validation error: Cannot cancel payment run in status completed");
  const Uuid other = ap_->create_payment_run(in).value().id;
  EXPECT_EQ(ap_->cancel_payment_run(other).value().status, PaymentRunStatus::Cancelled);
  EXPECT_EQ(ap_->cancel_payment_run(other).error().message(),
            "Validation error: Cannot cancel payment run in status cancelled");
  // Cancelled is final as well: such a run can be neither approved nor cancelled again.
  EXPECT_EQ(ap_->approve_payment_run(other, "x").error().message(),
            "Validation error: Cannot approve payment run in status cancelled");
  EXPECT_EQ(ap_->approve_payment_run(Uuid::new_v4(), "x").error().message(), "Database error: Failed to approve run");
  // The empty filter lists both the completed and the cancelled run.
  EXPECT_EQ(ap_->list_payment_runs({}).value().size(), 2u);
}

TEST_F(Ap, SupplierAgingNeedsTheSupplier) {
  // The supplier id has no row in suppliers yet. The result is then an empty optional and not an
  // aging of zeros.
  EXPECT_FALSE(ap_->get_supplier_aging(supplier_).value().has_value());
  const std::string now = Instant::now().to_rfc3339();
  raw_->exec("INSERT INTO suppliers (id, supplier_code, name, created_at, updated_at) VALUES ('" +
             supplier_.to_string() + "', 'SUP-1', 'Acme', '" + now + "', '" + now + "')");
  const Bill late = bill({line("1", "40")});
  // Only this bill is moved into the past, so it alone is overdue.
  raw_->exec("UPDATE ap_bills SET due_date = '2020-01-01T00:00:00+00:00' WHERE id = '" + late.id.to_string() + "'");
  bill({line("1", "2.5")});
  // The paid bill of 1000 must stay out of the figures: 40 + 2.5 = 42.5 is outstanding, 40 of it
  // overdue, on two open bills.
  bill({line("1", "1000")}, "paid");
  auto aging = ap_->get_supplier_aging(supplier_).value();
  ASSERT_TRUE(aging.has_value());
  EXPECT_EQ(aging->total_outstanding.to_string(), "42.5");
  EXPECT_EQ(aging->overdue_amount.to_string(), "40");
  EXPECT_EQ(aging->open_bill_count, 2u);
  // The total over all suppliers is the same figure, since no other supplier has bills here.
  EXPECT_EQ(ap_->get_total_outstanding().value().to_string(), "42.5");
}

TEST_F(Ap, BatchesReportEachFailureWhereItHappened) {
  std::vector<CreateBill> inputs;
  for (int i = 0; i < 10; ++i) {
    CreateBill in;
    in.supplier_id = supplier_;
    in.due_date = Instant::now();
    // The eighth input repeats the number INV-3, which makes it the one duplicate among ten.
    in.bill_number = "INV-" + std::to_string(i == 7 ? 3 : i);
    inputs.push_back(std::move(in));
  }
  auto result = ap_->create_bills_batch(std::move(inputs)).value();
  EXPECT_EQ(result.total, 10u);
  // A failing input neither stops nor undoes the others: nine bills are stored, INV-9 after the
  // failure among them, and index 7 is the position in the input.
  EXPECT_EQ(result.succeeded_count, 9u);
  ASSERT_EQ(result.failed.size(), 1u);
  EXPECT_EQ(result.failed[0].index, 7u);
  EXPECT_EQ(result.failed[0].category, 2u);
  EXPECT_EQ(result.succeeded.back().bill_number, "INV-9");
  const Uuid known = result.succeeded[0].id;
  // The known id is asked for twice with an unknown one between. It is answered twice and the
  // unknown one leaves no gap, so positions in the result need not match those in the request.
  auto read = ap_->get_bills_batch({known, Uuid::new_v4(), known}).value();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].id, known);
}

}  // namespace
}  // namespace kestrune::payables::testing
