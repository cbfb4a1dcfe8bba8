// Payments in storage: the order-total cap by status, idempotency keys,
// outbox rows, completion, refunds through completion and failure, and
// saved payment methods.
#include <gtest/gtest.h>

#include "engine/storage/write_unit.hpp"
#include "tests/engine/payments/payments_test_support.hpp"

namespace kestrune::payments {
namespace {

using testing::PaymentsDb;

// Follows single payments, refunds and saved payment methods through the repository and checks the
// stored rows as well as the returned values. Payments are created, then moved by complete,
// refund, fail or cancel calls, and the order-total cap is checked again along the way. Some
// states are set by direct SQL through the fixture, where the repository would not produce them or
// the test wants a shortcut. Counts on the payments and outbox tables show that refused calls
// wrote nothing.
class PaymentStorage : public PaymentsDb {};

TEST_F(PaymentStorage, CapCountsPendingCompletedAndRefundedButNotFailedOrCancelled) {
  const Uuid o = order("100.00");
  completed("60.00", o);
  create("30.00", o);
  Payment failed = create("5.00", o);
  // The status is set before the next payment is created, so this 5.00 no longer uses up part of
  // the order.
  set_status(failed.id, "failed");
  Payment cancelled = create("5.00", o);
  set_status(cancelled.id, "cancelled");

  // 60.00 completed + 30.00 pending + 10.00 new is exactly 100.00, which is allowed; counting
  // either 5.00 would have refused it. After that even 0.01 is too much.
  EXPECT_TRUE(repo_->create(payment_input("10.00", o)).ok());
  auto over = repo_->create(payment_input("0.01", o));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "Payment of 0.01 would exceed order " + o.to_string() +
                                        " total 100.00: 100.00 already captured or in flight");
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments WHERE amount = '0.01'"), 0);
  // One row for each of the five payments created. The completion, the direct status changes and
  // the refused create add none.
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 5);
}

TEST_F(PaymentStorage, RefundedPaymentStillCountsWithItsWholeAmount) {
  const Uuid o = order("100");
  Payment p = completed("60", o);
  auto refund = repo_->create_refund(CreateRefund{p.id, Decimal::parse("60").value()});
  ASSERT_TRUE(refund.ok()) << refund.error();
  ASSERT_TRUE(repo_->complete_refund(refund->id).ok());
  EXPECT_EQ(repo_->get(p.id)->value().status, PaymentTransactionStatus::Refunded);
  // The refund gives no room back: the refunded 60 still counts, so 40 fills the order of 100 and
  // a further 0.01 is refused.
  EXPECT_TRUE(repo_->create(payment_input("40", o)).ok());
  EXPECT_EQ(repo_->create(payment_input("0.01", o)).error().kind(),
            CommerceError::Kind::CaptureExceedsOrderTotal);
}

TEST_F(PaymentStorage, UnknownOrderPassesOrIsNotFoundByTheCallersRule) {
  const Uuid missing = Uuid::new_v4();
  // create lets a payment through for an order id that has no row, as there is no total to compare
  // with, whatever the amount.
  EXPECT_TRUE(repo_->create(payment_input("1000000", missing)).ok());

  for (UnknownOrder rule : {UnknownOrder::Pass, UnknownOrder::NotFound}) {
    // The check is called directly here because the rule for an unknown order is its argument; it
    // needs a connection, which the write unit supplies.
    auto outcome = storage::run_write_unit(pool_, [&](storage::Connection& c) {
      return ensure_payment_within_order_total(c, missing.to_string(), std::nullopt,
                                               Decimal::from_i64(5), rule);
    });
    if (rule == UnknownOrder::Pass) {
      EXPECT_TRUE(outcome.ok());
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().kind(), CommerceError::Kind::NotFound);
    }
  }
}

TEST_F(PaymentStorage, CompleteLeavesThePaymentItselfOutOfTheSum) {
  const Uuid o = order("100.00");
  // The payment equals the order total, so if complete counted it both as stored and as new the
  // sum would be 200.00 and the call would fail.
  Payment whole = create("100.00", o);
  auto done = repo_->complete(whole.id);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->status, PaymentTransactionStatus::Completed);
  ASSERT_TRUE(done->paid_at.has_value());
  EXPECT_TRUE(repo_->complete(whole.id).ok());  // again: still not counted against itself

  // Another pending payment squeezed in by other means cannot be completed.
  Payment extra = create("1.00");
  // The payment was created without an order and so met no cap. Attached now, completing it would
  // bring the order to 101.00 of 100.00, and the refusal must leave it Pending.
  exec("UPDATE payments SET order_id = '" + o.to_string() + "' WHERE id = '" + extra.id.to_string() + "'");
  auto refused = repo_->complete(extra.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), CommerceError::Kind::CaptureExceedsOrderTotal);
  EXPECT_EQ(repo_->get(extra.id)->value().status, PaymentTransactionStatus::Pending);
}

TEST_F(PaymentStorage, SameIdempotencyKeyReturnsTheStoredPaymentForTheSameRequestOnly) {
  const Uuid o = order("500");
  CreatePayment first = payment_input("10.00", o);
  first.idempotency_key = "key-1";
  auto a = repo_->create(first);
  ASSERT_TRUE(a.ok()) << a.error();

  CreatePayment again = payment_input("10.0", o);  // the same amount, another scale
  again.idempotency_key = "key-1";
  auto b = repo_->create(again);
  ASSERT_TRUE(b.ok()) << b.error();
  // Amounts are compared by value, so 10.0 matches the stored 10.00 and the first payment's id
  // comes back.
  EXPECT_EQ(b->id, a->id);

  CreatePayment other_amount = payment_input("11.00", o);
  other_amount.idempotency_key = "key-1";
  // The second order has the same total as the first, so only the order id tells this request from
  // the stored one.
  CreatePayment other_order = payment_input("10.00", order("500"));
  other_order.idempotency_key = "key-1";
  CreatePayment no_order = payment_input("10.00");
  no_order.idempotency_key = "key-1";
  for (const CreatePayment& input : {other_amount, other_order, no_order}) {
    auto refused = repo_->create(input);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "Conflict: idempotency key was already used for a different request");
  }
  // One payment and one outbox row: neither the repeated request nor the three refused ones left
  // anything behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 1);
}

TEST_F(PaymentStorage, CreatedPaymentWritesItsOutboxRow) {
  CreatePayment input = payment_input("25.50");
  input.idempotency_key = "k";
  auto p = repo_->create(input);
  ASSERT_TRUE(p.ok()) << p.error();
  // The caller's idempotency key is copied to the outbox row, and the aggregate id is the
  // payment's own id.
  EXPECT_EQ(text("SELECT event_type || '|' || aggregate_type || '|' || aggregate_id || '|' || "
                 "idempotency_key FROM kernel_outbox"),
            "payments.created.v1|payment|" + p->id.to_string() + "|k");
  // The payload is compared as exact text: keys in alphabetical order, the amount as a string with
  // its scale, and a missing order as null instead of an absent key.
  EXPECT_EQ(text("SELECT payload FROM kernel_outbox"),
            "{\"amount\":\"25.50\",\"currency\":\"USD\",\"order_id\":null,\"payment_id\":\"" +
                p->id.to_string() + "\",\"payment_number\":\"" + p->payment_number +
                "\",\"status\":\"pending\"}");
}

TEST_F(PaymentStorage, CardLastFourMustBeFourDigits) {
  // The last sample is four full-width digits. They are digits in Unicode but not ASCII, and take
  // twelve bytes in UTF-8, so they are refused like the wrong lengths and the letter.
  for (const char* bad : {"4111111111111111", "123", "12a4", "１２３４"}) {
    CreatePayment input = payment_input("1");
    input.card_last4 = bad;
    auto refused = repo_->create(input);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().message(), "Invalid input: card_last4 - must be exactly 4 digits");
  }
  CreatePayment good = payment_input("1");
  good.card_last4 = "4242";
  EXPECT_TRUE(repo_->create(good).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 1);
}

TEST_F(PaymentStorage, RefundCompletionMovesTheAmountIntoThePaymentOnce) {
  Payment p = completed("100");
  auto r30 = repo_->create_refund(CreateRefund{p.id, Decimal::parse("30").value()});
  // Pending refunds already reserve the balance: 30 + 70 takes up the whole 100 before either
  // completes, which is why the next 0.01 is refused.
  auto r70 = repo_->create_refund(CreateRefund{p.id, Decimal::parse("70").value()});
  ASSERT_TRUE(r30.ok() && r70.ok());
  auto over = repo_->create_refund(CreateRefund{p.id, Decimal::parse("0.01").value()});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(),
            "Refund amount 0.01 exceeds the refundable balance of payment " + p.id.to_string() +
                ": 100 captured, 100 already refunded or in flight");

  ASSERT_TRUE(repo_->complete_refund(r30->id).ok());
  ASSERT_TRUE(repo_->complete_refund(r30->id).ok());  // a second time changes nothing
  Payment partly = repo_->get(p.id)->value();
  EXPECT_EQ(partly.status, PaymentTransactionStatus::PartiallyRefunded);
  // 30 after two completions of the same refund; adding it twice would give 60.
  EXPECT_EQ(partly.amount_refunded.to_string(), "30");

  // Failing the pending refund releases its 70. A failed refund cannot be completed later, nor a
  // completed one failed, so an amount already moved stays moved.
  auto failed = repo_->fail_refund(r70->id, "declined");
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->status, RefundStatus::Failed);
  EXPECT_EQ(repo_->complete_refund(r70->id).error().message(),
            "Validation error: Cannot complete a failed refund");
  EXPECT_EQ(repo_->fail_refund(r30->id, "x").error().message(),
            "Validation error: Cannot fail a completed refund");

  // Without an amount the refund takes what is left: 100 captured less 30 completed is 70, the
  // failed refund not being counted.
  auto rest = repo_->create_refund(CreateRefund{p.id, std::nullopt});
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(rest->amount.to_string(), "70");
  ASSERT_TRUE(repo_->complete_refund(rest->id).ok());
  Payment whole = repo_->get(p.id)->value();
  EXPECT_EQ(whole.status, PaymentTransactionStatus::Refunded);
  EXPECT_EQ(whole.amount_refunded.to_string(), "100");
  // The two first refunds and the last one each wrote a row; the refused 0.01 did not.
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.refund_created.v1'"), 3);
}

TEST_F(PaymentStorage, RefundOutboxPayloadAndRepeatedKey) {
  CreatePayment input = payment_input("100.00");
  // The refund request names no currency, so EUR in the payload below has to come from the
  // payment.
  input.currency = CurrencyCode::parse("EUR").value();
  auto p = repo_->create(input);
  ASSERT_TRUE(repo_->complete(p->id).ok());
  CreateRefund request{p->id, Decimal::parse("25.50").value()};
  request.idempotency_key = "r-1";
  auto r = repo_->create_refund(request);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text("SELECT payload FROM kernel_outbox WHERE aggregate_type = 'refund'"),
            "{\"amount\":\"25.50\",\"currency\":\"EUR\",\"payment_id\":\"" + p->id.to_string() +
                "\",\"refund_id\":\"" + r->id.to_string() + "\",\"refund_number\":\"" +
                r->refund_number + "\",\"status\":\"pending\"}");

  // The same key with the same request answers the stored refund. With another amount it is a
  // conflict, and still one refund row exists.
  EXPECT_EQ(repo_->create_refund(request)->id, r->id);
  CreateRefund other = request;
  other.amount = Decimal::parse("1").value();
  EXPECT_EQ(repo_->create_refund(other).error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(value("SELECT COUNT(*) FROM refunds"), 1);
}

TEST_F(PaymentStorage, DefaultMethodOfAnotherCustomerIsNotFoundAndChangesNothing) {
  const Uuid ann = Uuid::new_v4();
  const Uuid bob = Uuid::new_v4();
  // The third value asks for the method to become the default. Both customers get one, so a change
  // to either would show.
  CreatePaymentMethod card{ann, PaymentMethodType::CreditCard, true};
  card.card_last4 = "4242";
  auto ann_card = repo_->add_payment_method(card);
  ASSERT_TRUE(ann_card.ok()) << ann_card.error();
  auto bob_card = repo_->add_payment_method(CreatePaymentMethod{bob, PaymentMethodType::DebitCard, true});
  ASSERT_TRUE(bob_card.ok());

  auto refused = repo_->set_default_payment_method(ann, bob_card->id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), CommerceError::Kind::NotFound);
  // Ann's own default has to survive the refusal: clearing it before finding that the card belongs
  // to Bob, and keeping that change, would leave her without one.
  EXPECT_TRUE(repo_->get_payment_methods(ann)->front().is_default);
  EXPECT_TRUE(repo_->get_payment_methods(bob)->front().is_default);

  auto second = repo_->add_payment_method(CreatePaymentMethod{ann, PaymentMethodType::PayPal});
  ASSERT_TRUE(repo_->set_default_payment_method(ann, second->id).ok());
  auto methods = repo_->get_payment_methods(ann).value();
  ASSERT_EQ(methods.size(), 2u);
  // The new default is listed first, and the earlier card has lost its flag, so one default
  // remains for the customer.
  EXPECT_EQ(methods[0].id, second->id);
  EXPECT_TRUE(methods[0].is_default);
  EXPECT_FALSE(methods[1].is_default);
}

TEST_F(PaymentStorage, SavedMethodLastFoursMustBeFourDigits) {
  CreatePaymentMethod bank{Uuid::new_v4(), PaymentMethodType::BankTransfer};
  // The last-four rule covers bank accounts as well as cards; a longer number is refused, not cut
  // down to its last digits.
  bank.account_last4 = "000123456789";
  auto refused = repo_->add_payment_method(bank);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Invalid input: account_last4 - must be exactly 4 digits");
  EXPECT_EQ(value("SELECT COUNT(*) FROM payment_methods"), 0);
}

TEST_F(PaymentStorage, StoredEnumerationTextsAreReadLeniently) {
  Payment p = create("5");
  // Written by SQL to get past the repository's own spellings: upper case, the one-L form of
  // cancelled and the alias ACH must still map to known values.
  exec("UPDATE payments SET status = 'CANCELED', payment_method = 'ACH', card_brand = 'unionpay' "
       "WHERE id = '" + p.id.to_string() + "'");
  Payment read = repo_->get(p.id)->value();
  EXPECT_EQ(read.status, PaymentTransactionStatus::Cancelled);
  EXPECT_EQ(read.payment_method, PaymentMethodType::BankTransfer);
  EXPECT_EQ(read.card_brand, CardBrand::UnionPay);

  // Leniency ends at unknown words: the read fails with the field and the text in the message
  // instead of falling back to some status.
  exec("UPDATE payments SET status = 'frozen' WHERE id = '" + p.id.to_string() + "'");
  auto broken = repo_->get(p.id);
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().message().find(
                "Invalid kestrune_core::models::payment::PaymentTransactionStatus for "
                "payment.status: 'frozen' - Matching variant not found"),
            std::string::npos)
      << broken.error().message();
}

TEST_F(PaymentStorage, ListsCountAndStatusMoves) {
  const Uuid o = order("1000");
  const Uuid customer = Uuid::new_v4();
  CreatePayment mine = payment_input("5", o);
  mine.customer_id = customer;
  auto first = repo_->create(mine);
  ASSERT_TRUE(first.ok());
  create("6", o);
  create("7");

  PaymentFilter by_order;
  by_order.order_id = o;
  EXPECT_EQ(repo_->list(by_order)->size(), 2u);
  EXPECT_EQ(repo_->count(by_order).value(), 2);
  by_order.limit = 1;
  EXPECT_EQ(repo_->list(by_order)->size(), 1u);
  EXPECT_EQ(repo_->count(by_order).value(), 2);  // paging does not limit a count
  EXPECT_EQ(repo_->list_for_customer(customer)->size(), 1u);
  EXPECT_EQ(repo_->count(PaymentFilter{}).value(), 3);

  // The same payment goes from completed to failed, failed again and then cancelled; these calls
  // accept it in each of those states.
  auto done = repo_->complete(first->id);
  ASSERT_TRUE(done.ok());
  auto failed = repo_->mark_failed(first->id, "declined", std::string("d1"));
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->failure_code, "d1");
  auto again = repo_->mark_failed(first->id, "second", std::nullopt);
  EXPECT_EQ(again->failure_reason, "second");
  // The second failure replaces both fields, so passing no code clears the earlier "d1" instead of
  // keeping it.
  EXPECT_FALSE(again->failure_code.has_value());
  auto cancelled = repo_->cancel(first->id);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(cancelled->status, PaymentTransactionStatus::Cancelled);
  // Failing and cancelling leave the time of payment as completion set it.
  EXPECT_EQ(cancelled->paid_at, done->paid_at);
  EXPECT_EQ(repo_->mark_processing(Uuid::new_v4()).error().message(), "Record not found");

  PaymentFilter cancelled_only;
  cancelled_only.status = PaymentTransactionStatus::Cancelled;
  EXPECT_EQ(repo_->count(cancelled_only).value(), 1);
  EXPECT_EQ(repo_->get_by_number(first->payment_number)->value().id, first->id);
  std::string lower = first->payment_number;
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char. The
  // lower-cased number then finds nothing, as the lookup is case-sensitive.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(repo_->get_by_number(lower)->has_value());
}

}  // namespace
}  // namespace kestrune::payments
