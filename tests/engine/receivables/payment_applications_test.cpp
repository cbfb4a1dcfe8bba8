// Payment applications: a payment spread over one customer's invoices within
// the invoices' balances and the payment's own amount, all or nothing, and
// the removal of one application as one unit.
#include "tests/engine/receivables/receivables_test_support.hpp"

namespace kestrune::invoicing {
namespace {

class PaymentApplications : public testing::ReceivablesStore {
 protected:
  // Turns pairs of invoice id and decimal text into one call, keeping their order, which decides
  // which line is checked against which remainder. Inside this function the parameter hides the
  // fixture's payment() helper.
  Result<std::vector<PaymentApplication>, CommerceError> apply(
      const Uuid& payment, std::vector<std::pair<Uuid, std::string>> lines) {
    ApplyPayment input{payment, {}};
    for (auto& [invoice_id, amount] : lines) input.applications.push_back({invoice_id, testing::dec(amount)});
    return ar_->apply_payment(input);
  }
};

TEST_F(PaymentApplications, AppliedTogetherWithOneDate) {
  const Uuid inv = invoice(ann_, "100");
  const Uuid pay = payment("100", ann_);
  // One invoice may appear twice in a call. The second line is held against what the first leaves:
  // 100 - 60 = 40, which it uses up exactly.
  auto made = apply(pay, {{inv, "60"}, {inv, "40"}});
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_EQ(made->size(), 2u);
  // Both rows carry the same instant, so the lines of one call can be recognised as made together.
  EXPECT_EQ((*made)[0].applied_date, (*made)[1].applied_date);
  EXPECT_EQ(column(inv, "amount_paid"), "100");
  EXPECT_EQ(column(inv, "balance_due"), "0");
  EXPECT_EQ(column(inv, "status"), "paid");
  EXPECT_EQ(ar_->list_payment_applications(pay)->size(), 2u);
  EXPECT_TRUE(ar_->list_payment_applications(Uuid::new_v4())->empty());
  // An empty list touches nothing, even for no payment at all.
  auto none = apply(Uuid::new_v4(), {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(PaymentApplications, ARefusedElementKeepsTheWholeCallOut) {
  const Uuid inv = invoice(ann_, "100");
  const Uuid other = invoice(ann_, "100");
  const Uuid bobs = invoice(bob_, "100");
  // This payment names no customer and is large enough for the cases that use it, so their
  // refusals come from the lines themselves and not from the payment's limit or owner.
  const Uuid open_payment = payment("1000", std::nullopt);
  struct Case {
    std::string what;
    Uuid payment;
    std::vector<std::pair<Uuid, std::string>> lines;
    std::string message;
  };
  // In the cases with two lines the first is valid by itself, so a partial write would leave a
  // trace. 60 and 50 on one invoice of 100 break its balance; the same amounts on two invoices fit
  // both balances but add up to 110, above the payment's 100. An unknown payment is stopped by the
  // foreign key when the row is written.
  const Case cases[] = {
      {"zero", open_payment, {{inv, "10"}, {other, "0"}},
       "Validation error: Payment application amount must be greater than zero"},
      {"unknown invoice", open_payment, {{inv, "10"}, {Uuid::new_v4(), "1"}}, "Record not found"},
      {"two customers", open_payment, {{inv, "10"}, {bobs, "1"}},
       "Validation error: All invoice applications for a payment must belong to the same customer"},
      {"beyond the balance", open_payment, {{inv, "60"}, {inv, "50"}},
       "Validation error: Payment application amount exceeds invoice balance due"},
      {"beyond the payment", payment("100", ann_), {{inv, "60"}, {other, "50"}},
       "Validation error: Payment application amount exceeds payment amount"},
      {"payment of another customer", payment("100", bob_), {{inv, "10"}},
       "Validation error: Payment and invoice customer must match"},
      {"unknown payment", Uuid::new_v4(), {{inv, "10"}}, "Validation error: FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    auto made = apply(c.payment, c.lines);
    ASSERT_FALSE(made.ok()) << c.what;
    EXPECT_EQ(made.error().message(), c.message) << c.what;
  }
  // Checked once after the loop: the cases share one invoice, and each counts on it still having
  // its full 100 due.
  EXPECT_EQ(rows("ar_payment_applications"), 0);
  EXPECT_EQ(column(inv, "balance_due"), "100");
  EXPECT_EQ(column(inv, "status"), "sent");
}

TEST_F(PaymentApplications, EarlierApplicationsCountAgainstThePayment) {
  const Uuid first = invoice(ann_, "100");
  const Uuid second = invoice(ann_, "100");
  const Uuid pay = payment("120", ann_);
  ASSERT_TRUE(apply(pay, {{first, "100"}}).ok());
  // Of the 120, 100 is already used, so 20 is left. 20.01 is refused although the invoice could
  // take it, and exactly 20 is accepted.
  auto beyond = apply(pay, {{second, "20.01"}});
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().message(), "Validation error: Payment application amount exceeds payment amount");
  ASSERT_TRUE(apply(pay, {{second, "20"}}).ok());
  EXPECT_EQ(column(second, "status"), "partially_paid");
}

TEST_F(PaymentApplications, RemovalTakesItsAmountOffTheInvoice) {
  InvoiceSeed seed;
  seed.total = "100";
  // No application row stands behind this 30. Applying 50 makes 80 and removing it must lead back
  // to 30; a sum over the remaining rows would give 0.
  seed.paid = "30";  // recorded by a direct payment
  seed.balance = "70";
  seed.status = "overdue";
  const Uuid inv = invoice(ann_, seed);
  const Uuid pay = payment("50", ann_);
  auto made = apply(pay, {{inv, "50"}});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(column(inv, "amount_paid"), "80");
  EXPECT_EQ(column(inv, "status"), "partially_paid");
  ASSERT_TRUE(ar_->unapply_payment(made->front().id).ok());
  EXPECT_EQ(rows("ar_payment_applications"), 0);
  EXPECT_EQ(column(inv, "amount_paid"), "30");
  EXPECT_EQ(column(inv, "balance_due"), "70");
  // The invoice started as overdue, but the application replaced that status, and removal derives
  // a new one from the amounts without restoring the old.
  EXPECT_EQ(column(inv, "status"), "partially_paid");
  // A second removal finds no row, so the same 50 can't be taken off twice.
  EXPECT_EQ(ar_->unapply_payment(made->front().id).error().message(), "Record not found");
}

TEST_F(PaymentApplications, RemovalWithoutTheOnlyPaymentReturnsToSent) {
  const Uuid inv = invoice(ann_, "100");
  const Uuid pay = payment("100", ann_);
  auto made = apply(pay, {{inv, "100"}});
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(ar_->unapply_payment(made->front().id).ok());
  EXPECT_EQ(column(inv, "amount_paid"), "0");
  EXPECT_EQ(column(inv, "balance_due"), "100");
  // With nothing paid any more the status is sent, not partially paid with an amount of zero.
  EXPECT_EQ(column(inv, "status"), "sent");
}

// A removal whose settlement cannot be written keeps the application.
TEST_F(PaymentApplications, AFailedRemovalKeepsTheApplication) {
  const Uuid inv = invoice(ann_, "100");
  auto made = apply(payment("100", ann_), {{inv, "40"}});
  ASSERT_TRUE(made.ok());
  // A total that is not a number makes the settlement fail during the removal.
  exec("UPDATE invoices SET total = 'broken' WHERE id = '" + inv.to_string() + "'");
  auto removed = ar_->unapply_payment(made->front().id);
  ASSERT_FALSE(removed.ok());
  // Deleting the row and settling the invoice succeed or fail together. If the deletion stood
  // alone, the invoice would keep 40 as paid with no application to account for it.
  EXPECT_EQ(rows("ar_payment_applications"), 1);
  EXPECT_EQ(column(inv, "amount_paid"), "40");
}

}  // namespace
}  // namespace kestrune::invoicing
