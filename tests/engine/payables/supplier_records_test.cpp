// Payment obligations, vendor credits and vendor returns in storage: what a
// refused change leaves, and the vendor return page with its lines.
#include <gtest/gtest.h>

#include "engine/storage/row_parse_json.hpp"
#include "tests/engine/payables/payables_test_support.hpp"

namespace kestrune::payables::testing {
namespace {

using Records = PayablesDatabase;

// The 620 returns exceed the 500 that an empty filter yields, so the first listing has to raise
// the limit to get them all on one page, and the second shows the default cap.
TEST_F(Records, AReturnPageCarriesTheLinesOfEveryReturnOnIt) {
  SqliteVendorReturnRepository returns(pool_);
  for (int i = 0; i < 620; ++i) {
    CreateVendorReturn in;
    in.supplier_id = supplier_;
    in.items.push_back({Uuid::new_v4(), Decimal::from_i64(i + 1), dec("1.5"), VendorReturnReason::Overage});
    ASSERT_TRUE(returns.create(std::move(in)).ok());
  }
  VendorReturnFilter f;
  f.limit = 5000;
  auto page = returns.list(f).value();
  ASSERT_EQ(page.size(), 620u);
  for (const VendorReturn& r : page) {
    // Each return was created with one line, so a line lost or attached to the wrong return shows
    // up here or in the id check below.
    ASSERT_EQ(r.items.size(), 1u) << r.number;
    EXPECT_EQ(r.items[0].vendor_return_id, r.id);
  }
  EXPECT_EQ(returns.list({}).value().size(), 500u);
}

TEST_F(Records, RefusedCreditChangesLeaveTheCreditAsItWas) {
  SqliteVendorCreditRepository credits(pool_);
  CreateVendorCredit in;
  in.supplier_id = supplier_;
  in.amount = dec("50.00");
  const VendorCredit credit = credits.create(in).value();
  // One cent more than the 50.00 balance is enough to be refused.
  EXPECT_EQ(credits.apply(credit.id, {VendorCreditTargetType::Bill, Uuid::new_v4(), dec("50.01")}).error().message(),
            "Validation error: application exceeds remaining balance");
  EXPECT_EQ(credits.cancel(Uuid::new_v4()).error().message(), "Record not found");
  // Cancelling an unknown id must not have touched the credit that does exist.
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM vendor_credits WHERE status = 'cancelled'"), 0);
  // The credit is spent on an obligation of its supplier, in its currency.
  const Uuid obligation = Uuid::new_v4();
  ASSERT_EQ(raw_->exec("INSERT INTO payment_obligations (id, number, supplier_id, amount, due_date) VALUES ('" +
                       obligation.to_string() + "', 'PO-1', '" + supplier_.to_string() + "', '50', '2024-03-31')"),
            SQLITE_OK);
  // Spending the full 50.00 succeeds after the refused attempt, which shows that the refusal took
  // nothing from the balance. The remainder keeps its two decimals, 0.00.
  auto applied = credits.apply(credit.id, {VendorCreditTargetType::PaymentObligation, obligation, dec("50.00")});
  EXPECT_EQ(applied.value().status, VendorCreditStatus::Applied);
  EXPECT_EQ(applied.value().remaining.to_string(), "0.00");
  // The application id is real but the credit id is not, so the reversal is refused; the
  // application must still be listed afterwards.
  EXPECT_EQ(credits.reverse_application(Uuid::new_v4(), credits.list_applications(credit.id).value()[0].id)
                .error()
                .message(),
            "Record not found");
  EXPECT_EQ(credits.list_applications(credit.id).value().size(), 1u);
}

TEST_F(Records, ObligationLinksAndPaymentsOfUnknownIdsChangeNothing) {
  SqlitePaymentObligationRepository obligations(pool_);
  EXPECT_EQ(obligations.link_bill(Uuid::new_v4(), Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(obligations.set_status(Uuid::new_v4(), PaymentObligationStatus::Paid).error().message(),
            "Record not found");
  // The id is unknown here too, yet the error is about the amount: a payment of zero is rejected
  // before the missing record is reported.
  EXPECT_EQ(obligations.record_payment(Uuid::new_v4(), dec("0")).error().message(),
            "Validation error: payment amount must be positive");
  // None of the refused calls may have created an obligation on the way.
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM payment_obligations"), 0);
  EXPECT_EQ(storage::serialize_uuid_list_json({}), "[]");
}

}  // namespace
}  // namespace kestrune::payables::testing
