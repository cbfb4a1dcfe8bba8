// Payments with their journal rows, the journal listing, and the account
// reports: one customer's summary, the age breakdown and the over-limit list.
#include <gtest/gtest.h>

#include "tests/engine/credit/credit_test_support.hpp"

namespace kestrune::credit::testing {
namespace {

// Exercises payments and the read side of the credit repository: journal listing, account summary
// and aging list. The tests start from an account that already owes money, which the fixture's
// helper builds with a real charge, so the journal is never empty once it has run. Payment tests
// check that the balance, the available credit and the journal row change together or stay as they
// were. Report tests then compare what is read back with the amounts the setup produced.
class CreditPayments : public Credit {
 protected:
  // An account of `limit` owing `balance` through a real charge.
  CreditAccount owing(const char* limit, const char* balance) {
    const CreditAccount a = open(limit);
    // The charge leaves its own row in the journal. A test that counts rows has to filter by type
    // or allow for one more than its payments.
    auto charged = repo_->charge_credit(a.customer_id, Uuid::new_v4(), dec(balance));
    EXPECT_TRUE(charged.ok()) << charged.error();
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a failed
    // charge is recorded and the uncharged account handed back; its customer id still lets the
    // test run on.
    return charged.ok() ? charged.value() : a;
  }
};

TEST_F(CreditPayments, PaymentLowersTheBalanceAndIsJournalled) {
  const CreditAccount a = owing("1000", "100");
  const Uuid reference = Uuid::new_v4();
  auto paid = repo_->apply_payment(a.customer_id, dec("30"), reference);
  ASSERT_TRUE(paid.ok()) << paid.error();
  // The balance drops from 100 to 70, and available credit rises by the same 30 to 1000 - 70 =
  // 930.
  EXPECT_EQ(paid->current_balance, dec("70"));
  EXPECT_EQ(paid->available_credit, dec("930"));

  // Filtering by type leaves out the charge that created the debt, so exactly one row is expected.
  CreditTransactionFilter payments;
  payments.transaction_type = CreditTransactionType::Payment;
  auto rows = repo_->list_transactions(payments);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  // Payments are journalled as positive amounts, although they lower the balance; the direction is
  // carried by the transaction type.
  EXPECT_EQ(rows->front().amount, dec("30"));
  EXPECT_EQ(rows->front().running_balance, dec("70"));
  EXPECT_EQ(rows->front().reference_type, "payment");
  EXPECT_EQ(rows->front().reference_id, reference);

  // Pays off the remaining 70 exactly, which is allowed and brings the running balance to 0. With
  // no reference given, the column must hold a real SQL NULL, and COALESCE makes that visible in
  // the text.
  ASSERT_TRUE(repo_->apply_payment(a.customer_id, dec("70"), std::nullopt).ok());
  EXPECT_EQ(text("SELECT COALESCE(reference_id, 'NULL') || ' ' || running_balance FROM credit_transactions "
                 "WHERE transaction_type = 'payment' AND amount = '70'"),
            "NULL 0");
}

// An excess would vanish (the balance stops at zero and the account keeps no
// credit balance), so a payment above the balance is refused whole.
TEST_F(CreditPayments, OverpaymentIsRefusedAndWritesNothing) {
  const CreditAccount a = owing("1000", "20");
  const std::string before = snapshot();
  EXPECT_EQ(failure(repo_->apply_payment(a.customer_id, dec("30"), std::nullopt)),
            "Validation error: Payment exceeds current balance: payment 30, balance 20");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CreditPayments, PaymentsThatCannotBeAppliedWriteNothing) {
  const CreditAccount a = owing("1000", "20");
  const std::string before = snapshot();
  // Both amounts are refused although the account exists and owes 20, so the sign check does not
  // depend on the balance.
  for (const char* amount : {"0", "-5"}) {
    EXPECT_EQ(failure(repo_->apply_payment(a.customer_id, dec(amount), std::nullopt)),
              "Validation error: Payment amount must be positive");
  }
  // The amount is valid here, leaving the unknown customer as the only cause. The single snapshot
  // comparison below covers all three refused calls.
  EXPECT_EQ(failure(repo_->apply_payment(Uuid::new_v4(), dec("1"), std::nullopt)), "Record not found");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CreditPayments, PaymentIsOneUnitWithItsJournalRow) {
  const CreditAccount a = owing("1000", "100");
  // Must follow the opening charge, which itself inserts a journal row and would be refused too.
  refuse("INSERT", "credit_transactions");
  const std::string before = snapshot();
  EXPECT_EQ(failure(repo_->apply_payment(a.customer_id, dec("30"), std::nullopt)), "Validation error: step refused");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CreditPayments, SuspendedAccountsAcceptPayments) {
  const CreditAccount a = owing("1000", "100");
  ASSERT_TRUE(repo_->suspend_account(a.customer_id, "late").ok());
  // Clearing the debt does not lift the suspension: the account ends with a zero balance and stays
  // suspended.
  auto paid = repo_->apply_payment(a.customer_id, dec("100"), std::nullopt);
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_TRUE(paid->current_balance.is_zero());
  EXPECT_EQ(paid->status, CreditAccountStatus::Suspended);
}

TEST_F(CreditPayments, JournalListFiltersNewestFirstAndReadsOldSpellings) {
  const CreditAccount a = owing("1000", "100");
  ASSERT_TRUE(repo_->apply_payment(a.customer_id, dec("10"), std::nullopt).ok());
  ASSERT_TRUE(repo_->apply_payment(a.customer_id, dec("20"), std::nullopt).ok());
  // The two payments can fall within the same clock tick, so one is moved far into the past to
  // make the order certain. The amounts 100, 10 and 20 all differ, which lets the WHERE clause
  // pick out a single row.
  ASSERT_EQ(exec("UPDATE credit_transactions SET created_at = '2024-01-01T00:00:00+00:00' WHERE amount = '10'"),
            SQLITE_OK);
  CreditTransactionFilter newest;
  newest.transaction_type = CreditTransactionType::Payment;
  // With room for one row, the result shows that sorting happens before the limit is applied: the
  // 20 comes back, not the older 10.
  newest.limit = 1;
  auto rows = repo_->list_transactions(newest);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().amount, dec("20"));

  // Written directly because the repository takes the type as an enum and could not be made to
  // store these spellings.
  ASSERT_EQ(exec("UPDATE credit_transactions SET transaction_type = 'WRITEOFF' WHERE amount = '10'"), SQLITE_OK);
  ASSERT_EQ(exec("UPDATE credit_transactions SET transaction_type = 'Limit_Change' WHERE amount = '20'"), SQLITE_OK);
  CreditTransactionFilter mine;
  mine.customer_id = a.customer_id;
  auto all = repo_->list_transactions(mine);
  ASSERT_TRUE(all.ok()) << all.error();
  // One charge and two payments make three rows. The last is the back-dated one, now read as a
  // write-off, which confirms the newest-first order again.
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(all->back().transaction_type, CreditTransactionType::WriteOff);

  ASSERT_EQ(exec("UPDATE credit_transactions SET transaction_type = 'credit-memo' WHERE amount = '10'"), SQLITE_OK);
  // One unreadable type fails the whole listing; the row is not skipped and no default type takes
  // its place. Only part of the message is matched, so the text around it may change.
  EXPECT_NE(failure(repo_->list_transactions(mine))
                .find("CreditTransactionType for credit_transaction.transaction_type: 'credit-memo' - Matching "
                      "variant not found"),
            std::string::npos);
}

TEST_F(CreditPayments, SummaryCountsOnlyActiveHolds) {
  // An unknown customer is not an error for the summary: the call succeeds with an empty optional.
  EXPECT_FALSE(repo_->get_account_summary(Uuid::new_v4()).value().has_value());
  const CreditAccount a = owing("1000", "250");
  for (int i = 0; i < 3; ++i) {
    CreateCreditHold hold;
    hold.customer_id = a.customer_id;
    hold.hold_amount = dec("1");
    hold.reason = "r";
    auto placed = repo_->place_hold(hold);
    ASSERT_TRUE(placed.ok());
    // Only the third hold is released, leaving two of three active.
    if (i == 2) ASSERT_TRUE(repo_->release_hold(ReleaseCreditHold{placed->id, "ops", std::nullopt}).ok());
  }
  auto summary = repo_->get_account_summary(a.customer_id);
  ASSERT_TRUE(summary.ok() && summary->has_value());
  EXPECT_EQ((*summary)->active_holds, 2u);
  EXPECT_EQ((*summary)->current_balance, dec("250"));
  // The three holds of 1 do not reduce available credit, which stays 1000 - 250 = 750. Holds
  // placed this way are counted apart from the amounts that order reservations hold.
  EXPECT_EQ((*summary)->available_credit, dec("750"));
  EXPECT_EQ((*summary)->credit_limit, dec("1000"));
}

TEST_F(CreditPayments, AgingPutsTheWholeBalanceInCurrent) {
  EXPECT_TRUE(repo_->list_account_summaries().value().empty());
  const CreditAccount a = owing("1000", "250");
  auto aging = repo_->list_account_summaries();
  ASSERT_TRUE(aging.ok());
  ASSERT_EQ(aging->size(), 1u);
  const CreditAgingSummary& s = aging->front();
  EXPECT_EQ(s.customer_id, a.customer_id);
  EXPECT_EQ(s.current, dec("250"));
  EXPECT_EQ(s.total, dec("250"));
  // The total equals the current bucket alone, so the older buckets must be zero, or the breakdown
  // would add up to more than the total.
  for (const Decimal* bucket : {&s.days_1_30, &s.days_31_60, &s.days_61_90, &s.days_over_90}) {
    EXPECT_TRUE(bucket->is_zero());
  }
}

}  // namespace
}  // namespace kestrune::credit::testing
