// Reservations, charges and limit changes: the amounts they move, the journal
// rows they write, and that each lands whole or not at all.
#include <gtest/gtest.h>

#include "tests/engine/credit/credit_test_support.hpp"

namespace kestrune::credit::testing {
namespace {

using CreditMovements = Credit;

// Drives the credit repository through reservations, releases, charges, limit changes and credit
// checks against a real SQLite file, then compares both the returned account and the stored rows.
// Most tests open an account, bring it to a known state through the repository or by writing a
// column directly, and then make the call under test. Available credit follows limit minus balance
// minus holds throughout. Tests of refused writes take a snapshot after all setup and compare it
// after the call, so any setup added later must come before the snapshot.
TEST_F(CreditMovements, ReservationHoldsCreditUntilReleased) {
  const CreditAccount a = open("1000");
  const Uuid order = Uuid::new_v4();
  auto reserved = repo_->reserve_credit(a.customer_id, order, dec("100"));
  ASSERT_TRUE(reserved.ok()) << reserved.error();
  EXPECT_EQ(reserved->hold_amount, dec("100"));
  EXPECT_EQ(reserved->available_credit, dec("900"));
  EXPECT_EQ(stored(a.customer_id, "available_credit"), "900");

  auto released = repo_->release_credit_reservation(a.customer_id, order);
  ASSERT_TRUE(released.ok()) << released.error();
  EXPECT_EQ(released->hold_amount, dec("0"));
  EXPECT_EQ(released->available_credit, dec("1000"));
  EXPECT_EQ(text("SELECT status FROM credit_reservations"), "released");
  EXPECT_NE(text("SELECT released_at FROM credit_reservations"), "<null>");
}

TEST_F(CreditMovements, ReservationUpToTheAvailableCreditAndNotACentMore) {
  const CreditAccount a = open("1000");
  set(a.customer_id, "current_balance", "300");
  set(a.customer_id, "hold_amount", "200");
  // The two writes above change only the balance and hold columns, so the 500 named in the refusal
  // has to be worked out as 1000 - 300 - 200, not read from the stored available credit. The
  // snapshot comes after them so that it records the seeded state.
  const std::string before = snapshot();
  auto over = repo_->reserve_credit(a.customer_id, Uuid::new_v4(), dec("500.01"));
  EXPECT_EQ(failure(over), "Validation error: Insufficient available credit: requested 500.01, available 500");
  EXPECT_EQ(snapshot(), before);

  // The refused attempt must not have used up any credit, or this request for the full remainder
  // would fail. It raises the hold from 200 to 700 and brings available credit to 1000 - 300 - 700
  // = 0.
  auto exact = repo_->reserve_credit(a.customer_id, Uuid::new_v4(), dec("500"));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->available_credit, dec("0"));
  EXPECT_EQ(exact->hold_amount, dec("700"));
}

TEST_F(CreditMovements, NonPositiveAmountsAreRefusedBeforeAnyRead) {
  // No account exists: a refusal that came after reading would be NotFound.
  const Uuid nobody = Uuid::new_v4();
  // Zero is the boundary value and -1 stands for the negatives; a check written as "less than
  // zero" would let the first one through.
  for (const char* amount : {"0", "-1"}) {
    EXPECT_EQ(failure(repo_->reserve_credit(nobody, Uuid::new_v4(), dec(amount))),
              "Validation error: Credit reservation amount must be positive");
    EXPECT_EQ(failure(repo_->charge_credit(nobody, Uuid::new_v4(), dec(amount))),
              "Validation error: Credit charge amount must be positive");
  }
}

TEST_F(CreditMovements, MovementsOfACustomerWithoutAccountAreNotFound) {
  const Uuid nobody = Uuid::new_v4();
  EXPECT_EQ(failure(repo_->reserve_credit(nobody, Uuid::new_v4(), dec("1"))), "Record not found");
  EXPECT_EQ(failure(repo_->release_credit_reservation(nobody, Uuid::new_v4())), "Record not found");
  EXPECT_EQ(failure(repo_->charge_credit(nobody, Uuid::new_v4(), dec("1"))), "Record not found");
  // The amounts here and above are positive and valid, so the missing account is the sole ground
  // for refusal.
  EXPECT_EQ(failure(repo_->adjust_credit_limit(nobody, dec("1"), "r")), "Record not found");
  CreateCreditTransaction entry;
  entry.customer_id = nobody;
  entry.amount = dec("1");
  EXPECT_EQ(failure(repo_->record_transaction(entry)), "Record not found");
  // An entry for an unknown customer must not reach the journal, even though the caller supplied
  // an otherwise usable amount.
  EXPECT_EQ(journal_rows(), 0);
}

// Releasing an order that holds nothing succeeds and changes no amounts, so a caller may release
// without first asking whether a reservation exists. The 40 held for the other order stays,
// leaving 1000 - 40 = 960 available.
TEST_F(CreditMovements, ReleasingAnOrderWithoutReservationKeepsTheHold) {
  const CreditAccount a = open("1000");
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, Uuid::new_v4(), dec("40")).ok());
  auto released = repo_->release_credit_reservation(a.customer_id, Uuid::new_v4());
  ASSERT_TRUE(released.ok()) << released.error();
  EXPECT_EQ(released->hold_amount, dec("40"));
  EXPECT_EQ(released->available_credit, dec("960"));
}

// One order can be reserved more than once. Here 100 + 50 + 25 = 175 is reserved, and the release
// has to take off 150; dropping only one of the order's two reservations would leave a hold of 125
// or 75 instead of 25.
TEST_F(CreditMovements, ReleaseLowersTheHoldByEveryReservationOfTheOrder) {
  const CreditAccount a = open("1000");
  const Uuid order = Uuid::new_v4();
  const Uuid other = Uuid::new_v4();
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, order, dec("100")).ok());
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, order, dec("50")).ok());
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, other, dec("25")).ok());
  auto released = repo_->release_credit_reservation(a.customer_id, order);
  ASSERT_TRUE(released.ok()) << released.error();
  // The hold stays the sum of the active reservations: only the other order's.
  EXPECT_EQ(released->hold_amount, dec("25"));
  EXPECT_EQ(released->available_credit, dec("975"));
  // Counts rows by status as well, because a correct hold amount alone would not show that both
  // reservations of the released order stopped being active.
  EXPECT_EQ(value("SELECT COUNT(*) FROM credit_reservations WHERE status = 'active'"), 1);
}

TEST_F(CreditMovements, ChargeMovesTheOrderFromHoldToBalanceAndJournalsIt) {
  const CreditAccount a = open("1000");
  const Uuid order = Uuid::new_v4();
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, order, dec("300")).ok());
  // The charge equals the reservation, so available credit is 700 on both sides of it: 1000 - 0 -
  // 300 before, 1000 - 300 - 0 after. If the hold were not released along with the charge, the
  // same 300 would count twice and leave 400.
  auto charged = repo_->charge_credit(a.customer_id, order, dec("300"));
  ASSERT_TRUE(charged.ok()) << charged.error();
  EXPECT_EQ(charged->current_balance, dec("300"));
  EXPECT_EQ(charged->hold_amount, dec("0"));
  EXPECT_EQ(charged->available_credit, dec("700"));

  auto journal = repo_->list_transactions(CreditTransactionFilter{});
  ASSERT_TRUE(journal.ok()) << journal.error();
  // A single row also shows that the earlier reservation wrote nothing to the journal; only the
  // charge did.
  ASSERT_EQ(journal->size(), 1u);
  const CreditTransaction& row = journal->front();
  EXPECT_EQ(row.transaction_type, CreditTransactionType::Charge);
  EXPECT_EQ(row.amount, dec("300"));
  // The running balance is the balance after the charge, 0 + 300, not the one it started from.
  EXPECT_EQ(row.running_balance, dec("300"));
  EXPECT_EQ(row.reference_type, "order");
  EXPECT_EQ(row.reference_id, order);
}

TEST_F(CreditMovements, ChargeUpToTheLimitAndNotACentBeyond) {
  const CreditAccount a = open("1000");
  set(a.customer_id, "current_balance", "600");
  const std::string before = snapshot();
  // The new balance would be 600 + 400.01 = 1000.01. The order has no reservation, which does not
  // stop a charge, as the accepted one below shows.
  EXPECT_EQ(failure(repo_->charge_credit(a.customer_id, Uuid::new_v4(), dec("400.01"))),
            "Validation error: Charge would exceed credit limit: new balance 1000.01, limit 1000");
  EXPECT_EQ(snapshot(), before);
  // Landing exactly on the limit is allowed: 600 + 400 = 1000.
  auto charged = repo_->charge_credit(a.customer_id, Uuid::new_v4(), dec("400"));
  ASSERT_TRUE(charged.ok()) << charged.error();
  EXPECT_EQ(charged->current_balance, dec("1000"));
}

// A charge whose journal row cannot be written leaves no raised balance and
// no released reservation behind.
TEST_F(CreditMovements, ChargeIsOneUnitWithItsReleaseAndJournalRow) {
  const CreditAccount a = open("1000");
  const Uuid order = Uuid::new_v4();
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, order, dec("300")).ok());
  // The trigger goes in after the reservation and before the snapshot, so the reservation is
  // committed state that the failed charge must leave active. RAISE(ABORT) undoes only the
  // statement that hit it; earlier writes of the same charge disappear only if the whole
  // transaction is rolled back.
  refuse("INSERT", "credit_transactions");
  const std::string before = snapshot();
  EXPECT_EQ(failure(repo_->charge_credit(a.customer_id, order, dec("300"))), "Validation error: step refused");
  EXPECT_EQ(snapshot(), before);
}

// The recomputation is the last write of a reservation and of a release;
// when it fails, neither the reservation row nor the hold stays changed.
TEST_F(CreditMovements, ReservationAndReleaseAreOneUnitWithTheRecomputation) {
  const CreditAccount a = open("1000");
  const Uuid order = Uuid::new_v4();
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, order, dec("100")).ok());
  // SQLite fires an UPDATE OF trigger when the named column appears in the SET list, even if its
  // value would not change. The first reservation needs that same update, so it has to be made
  // before the trigger exists.
  refuse("UPDATE OF available_credit", "credit_accounts");
  const std::string before = snapshot();
  EXPECT_EQ(failure(repo_->reserve_credit(a.customer_id, Uuid::new_v4(), dec("50"))),
            "Validation error: step refused");
  // Releases the reservation made before the trigger, so there is a real row to change and
  // restore. One snapshot serves both failures, and a leftover from either would show in the
  // comparison.
  EXPECT_EQ(failure(repo_->release_credit_reservation(a.customer_id, order)), "Validation error: step refused");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CreditMovements, LimitChangeIsJournalledWithTheReason) {
  const CreditAccount a = open("1000");
  set(a.customer_id, "current_balance", "250");
  auto adjusted = repo_->adjust_credit_limit(a.customer_id, dec("600"), "risk review");
  ASSERT_TRUE(adjusted.ok()) << adjusted.error();
  EXPECT_EQ(adjusted->credit_limit, dec("600"));
  // The limit falls below the old one but stays above the debt: 600 - 250 = 350.
  EXPECT_EQ(adjusted->available_credit, dec("350"));
  // A limit change is journalled as the difference, 600 - 1000 = -400, while the running balance
  // stays 250 because the debt itself does not move. Joining the raw columns checks the stored
  // spelling, including the type name and the sign.
  EXPECT_EQ(text("SELECT transaction_type || ' ' || amount || ' ' || running_balance || ' ' || notes "
                 "FROM credit_transactions"),
            "limit_change -400 250 risk review");
}

TEST_F(CreditMovements, LimitBelowBalanceAndHoldsLeavesNegativeAvailableCredit) {
  const CreditAccount a = open("1000");
  set(a.customer_id, "current_balance", "300");
  ASSERT_TRUE(repo_->reserve_credit(a.customer_id, Uuid::new_v4(), dec("200")).ok());
  // Cutting the limit below what is already owed and held is accepted and not clamped at zero: 400
  // - 300 - 200 = -100. Code that reads available credit must therefore cope with negative values.
  auto adjusted = repo_->adjust_credit_limit(a.customer_id, dec("400"), "cut");
  ASSERT_TRUE(adjusted.ok()) << adjusted.error();
  EXPECT_EQ(adjusted->available_credit, dec("-100"));
}

TEST_F(CreditMovements, LimitChangeIsOneUnitWithItsJournalRow) {
  const CreditAccount a = open("1000");
  refuse("INSERT", "credit_transactions");
  const std::string before = snapshot();
  // The new limit and its journal row stand or fall together; with the insert refused, the stored
  // limit must still be 1000.
  EXPECT_EQ(failure(repo_->adjust_credit_limit(a.customer_id, dec("600"), "cut")), "Validation error: step refused");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CreditMovements, RecordedTransactionCarriesTheCurrentBalanceAndLeavesTheAccount) {
  const CreditAccount a = open("1000");
  set(a.customer_id, "current_balance", "120.50");
  // Includes the update time, so even a write that stored the same amounts again would be noticed.
  const std::string account_before = stored(a.customer_id, "current_balance || available_credit || updated_at");
  CreateCreditTransaction entry;
  entry.customer_id = a.customer_id;
  entry.transaction_type = CreditTransactionType::Adjustment;
  entry.amount = dec("-3.25");
  entry.notes = "rounding";
  auto written = repo_->record_transaction(entry);
  ASSERT_TRUE(written.ok()) << written.error();
  // The entry's -3.25 is not applied: the row carries 120.50, not 117.25. Recording a transaction
  // only documents, and moving the balance is left to charges and payments.
  EXPECT_EQ(written->running_balance, dec("120.50"));
  EXPECT_EQ(written->amount.to_string(), "-3.25");
  EXPECT_EQ(stored(a.customer_id, "current_balance || available_credit || updated_at"), account_before);
  auto listed = repo_->list_transactions(CreditTransactionFilter{});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, written->id);
  EXPECT_EQ(listed->front().notes, "rounding");
}

// A check reports its verdict inside a successful result, so callers must look at the approved
// flag and not just at ok(). An amount equal to the available credit passes; one cent more is
// turned down but may still go to manual approval.
TEST_F(CreditMovements, CheckComparesWithTheStoredAvailableCredit) {
  const CreditAccount a = open("500");
  auto exact = repo_->check_credit(a.customer_id, dec("500"));
  ASSERT_TRUE(exact.ok());
  EXPECT_TRUE(exact->approved);
  EXPECT_FALSE(exact->requires_approval);
  EXPECT_FALSE(exact->reason.has_value());

  auto over = repo_->check_credit(a.customer_id, dec("500.01"));
  ASSERT_TRUE(over.ok());
  EXPECT_FALSE(over->approved);
  EXPECT_TRUE(over->requires_approval);
  EXPECT_EQ(over->reason, "Insufficient credit: available $500, required $500.01");
  EXPECT_EQ(over->requested_amount, dec("500.01"));
  EXPECT_EQ(over->credit_limit, dec("500"));
}

TEST_F(CreditMovements, CheckRefusesEveryAccountThatIsNotActive) {
  struct Case {
    const char* stored;
    const char* reason;
  };
  // The upper-case spelling is deliberate: it must be read like the lower-case one, and the reason
  // prints the normalised name.
  for (const Case& c : {Case{"suspended", "Account status: suspended"}, Case{"ON_HOLD", "Account status: on_hold"},
                        Case{"closed", "Account status: closed"}}) {
    const CreditAccount a = open("1000");
    set(a.customer_id, "status", c.stored);
    // An amount of 1 against 1000 available rules out a shortfall, so the status alone decides.
    // Unlike a shortfall, a blocked account does not offer approval as a way round.
    auto checked = repo_->check_credit(a.customer_id, dec("1"));
    ASSERT_TRUE(checked.ok()) << checked.error();
    EXPECT_FALSE(checked->approved) << c.stored;
    EXPECT_FALSE(checked->requires_approval) << c.stored;
    EXPECT_EQ(checked->reason, c.reason);
    EXPECT_EQ(checked->available_credit, dec("1000"));
  }
}

// The check differs here from the movements, which answer a missing account with "Record not
// found". It returns a normal result with zero amounts and asks for approval.
TEST_F(CreditMovements, CheckWithoutAccountNeedsApproval) {
  auto checked = repo_->check_credit(Uuid::new_v4(), dec("10"));
  ASSERT_TRUE(checked.ok());
  EXPECT_FALSE(checked->approved);
  EXPECT_TRUE(checked->requires_approval);
  EXPECT_EQ(checked->reason, "No credit account found");
  EXPECT_TRUE(checked->available_credit.is_zero());
  EXPECT_TRUE(checked->credit_limit.is_zero());
  EXPECT_TRUE(checked->current_balance.is_zero());
}

}  // namespace
}  // namespace kestrune::credit::testing
