// Aging buckets and their bounds, the summary and per-customer aging over
// open, paid, written-off and non-positive balances, DSO, average days to
// pay, the customer balance and the statement's running balance.
#include "tests/engine/receivables/receivables_test_support.hpp"

namespace kestrune::invoicing {
namespace {

// Instants are shifted in seconds here, so day offsets are multiplied by this before they reach
// plus_seconds.
constexpr std::int64_t kDay = 86400;

// A due instant exactly 30, 60 or 90 days before the reference still belongs to the younger
// bucket, and one nanosecond earlier moves it to the older one. An invoice due at the very
// reference instant is still current.
TEST(AgingBuckets, BoundsAreInclusiveOfTheLaterLimit) {
  // The sub-second part of 500 matters: one nanosecond before this instant is still the same whole
  // second, so a comparison that dropped the fraction would call that invoice current and fail the
  // third case.
  const Instant as_of = Instant::from_unix_seconds(1800000000, 500);
  const AgingLimits limits = AgingLimits::at(as_of);
  struct Case {
    Instant due;
    AgingBucket bucket;
  };
  const Case cases[] = {
      {as_of.plus_seconds(1), AgingBucket::Current},
      {as_of, AgingBucket::Current},
      {as_of.plus_nanos(-1), AgingBucket::Days1To30},
      {as_of.plus_seconds(-30 * kDay), AgingBucket::Days1To30},
      {as_of.plus_seconds(-30 * kDay).plus_nanos(-1), AgingBucket::Days31To60},
      {as_of.plus_seconds(-60 * kDay), AgingBucket::Days31To60},
      {as_of.plus_seconds(-60 * kDay).plus_nanos(-1), AgingBucket::Days61To90},
      {as_of.plus_seconds(-90 * kDay), AgingBucket::Days61To90},
      {as_of.plus_seconds(-90 * kDay).plus_nanos(-1), AgingBucket::DaysOver90},
  };
  for (const Case& c : cases) EXPECT_EQ(limits.bucket_of(c.due), c.bucket) << c.due.to_rfc3339();
}

class Aging : public testing::ReceivablesStore {
 protected:
  // Seeds an unpaid invoice whose total and balance are the same text. Negative days put the due
  // date in the past. The status is taken as given and not derived from the days, so a test can
  // combine the two freely. The due date is counted from the clock at this call and the aging is
  // read later, so offsets should stay clear of the exact 30, 60 and 90 day bounds.
  Uuid due_in(const Uuid& who, std::int64_t days, const std::string& balance, const std::string& status = "sent") {
    InvoiceSeed seed;
    seed.total = balance;
    seed.balance = balance;
    seed.status = status;
    seed.due = Instant::now().plus_seconds(days * kDay);
    return invoice(who, seed);
  }
};

TEST_F(Aging, SummaryCountsOpenPositiveBalancesOnly) {
  // With no invoices the summary is a successful result with a zero total, not an error.
  auto empty = ar_->get_aging_summary();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->total.is_zero());
  // Five open statuses, draft and disputed among them, land one in each bucket with a different
  // amount, so a misplaced invoice shows up in the sums. The closed ones below carry 1000.00,
  // which would swamp the 20.00 expected in the 1 to 30 day bucket if one of them were counted.
  due_in(ann_, 5, "10.00");
  due_in(ann_, -10, "20.00", "overdue");
  due_in(ann_, -45, "30.00", "draft");
  due_in(bob_, -75, "40.00", "disputed");
  due_in(bob_, -120, "50.00", "partially_paid");
  due_in(bob_, -10, "1000.00", "paid");
  due_in(bob_, -10, "1000.00", "voided");
  due_in(bob_, -10, "1000.00", "written_off");
  // These two have an open status but nothing to collect. Counting the negative one would lower
  // the 1 to 30 day bucket from 20.00 to 15.00.
  due_in(bob_, -10, "0");
  due_in(bob_, -10, "-5.00");
  auto s = ar_->get_aging_summary();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->current.to_string(), "10.00");
  EXPECT_EQ(s->days_1_30.to_string(), "20.00");
  EXPECT_EQ(s->days_31_60.to_string(), "30.00");
  EXPECT_EQ(s->days_61_90.to_string(), "40.00");
  EXPECT_EQ(s->days_over_90.to_string(), "50.00");
  EXPECT_EQ(s->total.to_string(), "150.00");
  EXPECT_EQ(ar_->get_aging_totals()->to_string(), "150.00");

  auto ann = ar_->get_customer_aging(ann_);
  ASSERT_TRUE(ann.ok() && ann->has_value());
  EXPECT_EQ((*ann)->customer_name, "Ann Lee");
  EXPECT_EQ((*ann)->invoice_count, 3);
  // 10.00 + 20.00 + 30.00 over Ann's three invoices.
  EXPECT_EQ((*ann)->total.to_string(), "60.00");
  // An unknown customer gives a successful result holding no value, so callers must check both
  // levels.
  EXPECT_FALSE(ar_->get_customer_aging(Uuid::new_v4())->has_value());

  auto list = ar_->get_aging_by_customer({});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->front().customer_id, bob_);  // 90 before 60
  // Seven invoices were seeded for Bob, but the paid, voided, written-off, zero and negative ones
  // are left out of the count as well as the sum.
  EXPECT_EQ(list->front().invoice_count, 2);
  AgingFilter current;
  // A bucket filter keeps customers who have an amount in that bucket; Ann's 10.00 is the one
  // current balance.
  current.bucket = AgingBucket::Current;
  ASSERT_EQ(ar_->get_aging_by_customer(current)->size(), 1u);
  AgingFilter min;
  // The minimum is inclusive: 60 keeps Ann's 60.00, while 60.01 leaves just Bob with 90.00.
  min.min_total = testing::dec("60");
  EXPECT_EQ(ar_->get_aging_by_customer(min)->size(), 2u);
  min.min_total = testing::dec("60.01");
  EXPECT_EQ(ar_->get_aging_by_customer(min)->size(), 1u);
  AgingFilter page;
  // Paging works on the sorted list: offset 1 skips Bob and the limit may exceed what remains. An
  // offset equal to the number of customers gives an empty list, not an error.
  page.offset = 1;
  page.limit = 5;
  ASSERT_EQ(ar_->get_aging_by_customer(page)->size(), 1u);
  EXPECT_EQ(ar_->get_aging_by_customer(page)->front().customer_id, ann_);
  page.offset = 2;
  EXPECT_TRUE(ar_->get_aging_by_customer(page)->empty());
}

TEST_F(Aging, DsoIsExactAndItsWindowIsBound) {
  due_in(ann_, 5, "100");
  InvoiceSeed paid;
  paid.total = "200";
  paid.balance = "0";
  paid.status = "paid";
  invoice(ann_, paid);
  auto dso = ar_->get_dso(30);
  ASSERT_TRUE(dso.ok()) << dso.error();
  // Outstanding is 100 and sales are 100 + 200 = 300. Dividing first cuts 100/300 to a finite run
  // of threes, and times 30 that becomes a run of nines. Multiplying before dividing would give
  // 10, so this text pins the order of the operations.
  EXPECT_EQ(dso->to_string(), "9.999999999999999999999999999");
  EXPECT_TRUE(ar_->get_dso(0)->is_zero());
  auto negative = ar_->get_dso(-1);
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error().message(), "Validation error: days must not be negative");
  // Invoices created before the window are no sales.
  exec("UPDATE invoices SET created_at = '2000-01-01T00:00:00+00:00'");
  // The 100 is still outstanding, but with no sales in the window there is nothing to divide by,
  // and the answer is zero.
  EXPECT_TRUE(ar_->get_dso(30)->is_zero());
}

TEST_F(Aging, AverageDaysToPayTruncates) {
  InvoiceSeed seed;
  seed.status = "paid";
  const Uuid inv = invoice(ann_, seed);
  const Uuid pay = payment("100", ann_);
  // The invoice is marked paid, yet without an application there is no payment date to measure to,
  // so the average is absent and not zero.
  EXPECT_FALSE(ar_->get_average_days_to_pay(ann_)->has_value());
  exec("UPDATE invoices SET invoice_date = '2026-03-01T00:00:00+00:00'");
  // The rows are inserted directly so that their dates can be chosen. From 1 March they lie 10.6
  // and 12 days away, a mean of 11.3 that is reported as 11. Taking just the first or the last
  // application would give 10 or 12.
  for (const char* date : {"2026-03-11T14:24:00+00:00", "2026-03-13T00:00:00+00:00"})
    exec("INSERT INTO ar_payment_applications (id, payment_id, invoice_id, applied_amount, applied_date, created_at) "
         "VALUES ('" + Uuid::new_v4().to_string() + "', '" + pay.to_string() + "', '" + inv.to_string() + "', '1', '" +
         date + "', '" + date + "')");
  EXPECT_EQ(ar_->get_average_days_to_pay(ann_)->value(), 11);
}

TEST_F(Aging, BalanceLeavesVoidedMemosOut) {
  due_in(ann_, 5, "10.00");
  due_in(ann_, -5, "15.00");
  auto m1 = ar_->create_credit_memo(CreateCreditMemo{ann_, testing::dec("15"), CreditMemoReason::Other, {}, {}});
  auto m2 = ar_->create_credit_memo(CreateCreditMemo{ann_, testing::dec("10.5"), CreditMemoReason::Other, {}, {}});
  auto m3 = ar_->create_credit_memo(CreateCreditMemo{ann_, testing::dec("100"), CreditMemoReason::Other, {}, {}});
  // All three must exist before m3 is read below, since its id is taken without a further check.
  ASSERT_TRUE(m1.ok() && m2.ok() && m3.ok());
  ASSERT_TRUE(ar_->void_credit_memo(m3->id).ok());
  auto b = ar_->get_customer_balance(ann_);
  ASSERT_TRUE(b.ok() && b->has_value()) << b.error();
  EXPECT_EQ((*b)->total_outstanding.to_string(), "25.00");
  // The second invoice has the default status "sent" and still counts as overdue: the due date
  // decides, not the status.
  EXPECT_EQ((*b)->overdue_amount.to_string(), "15.00");
  // 15 + 10.5; the voided memo of 100 would have made it 125.5.
  EXPECT_EQ((*b)->unapplied_credit.to_string(), "25.5");
  auto batch = ar_->get_customer_balances_batch({ann_, Uuid::new_v4(), bob_});
  ASSERT_TRUE(batch.ok());
  // The unknown id is dropped without an error, so results can't be matched to the request by
  // position: Bob was asked for third and comes back second. He has no invoices and still gets an
  // entry, with zero amounts.
  ASSERT_EQ(batch->size(), 2u);
  EXPECT_EQ((*batch)[1].customer_id, bob_);
  EXPECT_TRUE((*batch)[1].total_outstanding.is_zero());
}

TEST_F(Aging, StatementRunsItsBalanceInDateOrder) {
  const Instant june1 = Instant::parse_rfc3339("2026-06-01T09:00:00+00:00").value();
  InvoiceSeed first;
  first.total = "100";
  first.created = june1;
  const Uuid a = invoice(ann_, first);
  InvoiceSeed second;
  second.total = "50";
  second.created = june1.plus_days(9);
  invoice(ann_, second);
  const Uuid pay = payment("40", ann_);
  auto applied = ar_->apply_payment(ApplyPayment{pay, {{a, testing::dec("40")}}});
  ASSERT_TRUE(applied.ok()) << applied.error();
  const std::string june5 = june1.plus_days(4).to_rfc3339();
  // Moving the application to 5 June places it between the invoices of 1 and 10 June, although it
  // was made after both. The running balance is then 100, 100 - 40 = 60, 60 + 50 = 110.
  exec("UPDATE ar_payment_applications SET applied_date = '" + june5 + "'");
  StatementRequest req{ann_, june1.plus_days(-1), june1.plus_days(20)};
  auto st = ar_->get_customer_statement(req);
  ASSERT_TRUE(st.ok()) << st.error();
  ASSERT_EQ(st->lines.size(), 3u);
  const char* balances[] = {"100", "60", "110"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(st->lines[i].balance.to_string(), balances[i]) << i;
  EXPECT_EQ(st->lines[1].kind, StatementLineKind::Payment);
  // A payment line is referred to by the first eight characters of the payment's id.
  EXPECT_EQ(st->lines[1].reference, pay.to_string().substr(0, 8));
  EXPECT_EQ(st->total_charges.to_string(), "150");
  EXPECT_EQ(st->total_payments.to_string(), "40");
  EXPECT_EQ(st->amount_due.to_string(), "110");
  EXPECT_EQ(st->customer_name, "Ann Lee");
  auto unknown = ar_->get_customer_statement(StatementRequest{Uuid::new_v4(), {}, {}});
  // Unlike the aging of one customer, which comes back empty, a statement for an unknown customer
  // is an error.
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
  // Without dates the period is the last 30 days.
  auto recent = ar_->get_customer_statement(StatementRequest{ann_, {}, {}});
  ASSERT_TRUE(recent.ok());
  EXPECT_EQ(recent->period_end.seconds_since(recent->period_start), 30 * kDay);
  EXPECT_TRUE(recent->lines.empty());
}

}  // namespace
}  // namespace kestrune::invoicing
