// Credit accounts: opening with their defaults, the partial update with its
// recomputation, suspension notes, reactivation, the stored spellings the
// reader accepts, and the list with its over-limit selection.
#include <gtest/gtest.h>

#include "tests/engine/credit/credit_test_support.hpp"

namespace kestrune::credit::testing {
namespace {

using CreditAccounts = Credit;

// The account is read both as the returned object and as raw columns, so a default that exists
// only in memory would not pass.
TEST_F(CreditAccounts, NewAccountHasItsLimitAvailableAndTheDefaults) {
  const CreditAccount a = open("1000.00");
  // Compared as text, so the two decimals given to open() must survive storing and reading back.
  EXPECT_EQ(a.credit_limit.to_string(), "1000.00");
  EXPECT_EQ(a.available_credit.to_string(), "1000.00");
  // The SQL joins four columns with slashes so that one comparison covers them. The zero amounts
  // are stored as plain "0", without decimals.
  EXPECT_EQ(stored(a.customer_id, "current_balance || '/' || hold_amount || '/' || currency || '/' || status"),
            "0/0/USD/active");
  // Both timestamps must come from one clock reading; taking the time separately for each column
  // could make them differ.
  EXPECT_EQ(a.created_at, a.updated_at);
  EXPECT_FALSE(a.risk_rating.has_value());
}

TEST_F(CreditAccounts, SecondAccountOfACustomerIsAConflict) {
  const CreditAccount a = open("1000");
  CreateCreditAccount again;
  again.customer_id = a.customer_id;
  again.credit_limit = dec("5");
  // The second create fails on the UNIQUE customer_id and comes back as a conflict that names the
  // column.
  EXPECT_EQ(failure(repo_->create_credit_account(again)),
            "Conflict: UNIQUE constraint failed: credit_accounts.customer_id");
  // The failed create must not act as an update: the limit stays 1000 and does not become 5.
  EXPECT_EQ(account(a.customer_id).credit_limit, dec("1000"));
}

TEST_F(CreditAccounts, UpdateWritesGivenFieldsAndRecomputes) {
  const CreditAccount a = open("1000");
  set(a.customer_id, "current_balance", "700");
  set(a.customer_id, "hold_amount", "200");
  // Only the limit and the rating are given. The balance of 700 and the hold of 200 were written
  // straight to the row, so the update has to read them from there.
  UpdateCreditAccount changes;
  changes.credit_limit = dec("800");
  changes.risk_rating = RiskRating::High;
  auto updated = repo_->update_account(a.id, changes);
  ASSERT_TRUE(updated.ok()) << updated.error();
  // New limit 800 minus balance 700 minus hold 200 gives -100, so available credit may go below
  // zero. Using the old limit of 1000, or leaving out the hold, would give 100 instead.
  EXPECT_EQ(updated->available_credit, dec("-100"));
  EXPECT_EQ(updated->risk_rating, RiskRating::High);
  // A field left unset in the update keeps its stored value.
  EXPECT_EQ(updated->status, CreditAccountStatus::Active);
  // The trigger's form: milliseconds and "Z".
  EXPECT_EQ(stored(a.customer_id, "substr(updated_at, -1)"), "Z");

  // An id that matches no row is reported as an error, even when the update has nothing to change.
  EXPECT_EQ(failure(repo_->update_account(Uuid::new_v4(), UpdateCreditAccount{})), "Record not found");
}

TEST_F(CreditAccounts, SuspensionNotesAccumulateAndReactivationKeepsThem) {
  const CreditAccount a = open("1000");
  ASSERT_TRUE(repo_->suspend_account(a.customer_id, "A").ok());
  // Suspending an account that is already suspended succeeds and adds another note.
  auto suspended = repo_->suspend_account(a.customer_id, "B");
  ASSERT_TRUE(suspended.ok()) << suspended.error();
  EXPECT_EQ(suspended->status, CreditAccountStatus::Suspended);
  // Each suspension appends a line break, "Suspended: ", the reason and another line break. Two in
  // a row therefore leave a blank line between the entries.
  EXPECT_EQ(suspended->notes, "\nSuspended: A\n\nSuspended: B\n");
  auto active = repo_->reactivate_account(a.customer_id);
  ASSERT_TRUE(active.ok()) << active.error();
  EXPECT_EQ(active->status, CreditAccountStatus::Active);
  EXPECT_EQ(active->notes, suspended->notes);
  EXPECT_EQ(failure(repo_->suspend_account(Uuid::new_v4(), "x")), "Record not found");
  EXPECT_EQ(failure(repo_->reactivate_account(Uuid::new_v4())), "Record not found");
}

TEST_F(CreditAccounts, StoredSpellingsOfStatusAndRating) {
  // One raw column value, with the message fragment expected when the reader refuses it.
  struct Case {
    const char* column;
    const char* stored;
    const char* failure;  // null: reads
  };
  // Case does not matter and the underscore may be left out, but a hyphen is refused. An empty
  // rating is readable, while an unknown word is an error and does not fall back to a default.
  const Case cases[] = {
      {"status", "ON_HOLD", nullptr},
      {"status", "onhold", nullptr},
      {"status", "PendingReview", nullptr},
      {"status", "on-hold",
       "Invalid kestrune_core::models::credit::CreditAccountStatus for credit_account.status: 'on-hold' - Matching "
       "variant not found"},
      {"risk_rating", "", nullptr},
      {"risk_rating", "HIGH", nullptr},
      {"risk_rating", "severe",
       "Invalid kestrune_core::models::credit::RiskRating for credit_account.risk_rating: 'severe' - Matching "
       "variant not found"},
  };
  for (const Case& c : cases) {
    const CreditAccount a = open("1");
    set(a.customer_id, c.column, c.stored);
    auto read = repo_->get_credit_account_by_customer(a.customer_id);
    if (c.failure == nullptr) {
      EXPECT_TRUE(read.ok()) << c.stored << ": " << failure(read);
    } else {
      ASSERT_FALSE(read.ok()) << c.stored;
      // Only a fragment is searched for, so wording around the reader's own message does not
      // matter here.
      EXPECT_NE(read.error().message().find(c.failure), std::string::npos) << read.error().message();
    }
  }
  // The loop only shows that a spelling is readable; these checks show which value it becomes.
  const CreditAccount on_hold = open("1");
  set(on_hold.customer_id, "status", "onhold");
  EXPECT_EQ(account(on_hold.customer_id).status, CreditAccountStatus::OnHold);
  set(on_hold.customer_id, "risk_rating", "HIGH");
  EXPECT_EQ(account(on_hold.customer_id).risk_rating, RiskRating::High);
}

TEST_F(CreditAccounts, OverLimitListKeepsOnlyBalancesAboveTheLimit) {
  // Created one after another, so created_at orders them oldest to newest.
  CreditAccount accounts[4];
  for (auto& a : accounts) {
    // The loop variable must be a reference: its address minus the start of the array is the
    // index, so accounts[0] gets day 01 and accounts[3] day 04.
    a = open("100");
    set(a.customer_id, "created_at", "2024-01-0" + std::to_string(&a - accounts + 1) + "T00:00:00+00:00");
  }
  set(accounts[0].customer_id, "current_balance", "150");
  set(accounts[1].customer_id, "current_balance", "100");  // equal: not over
  set(accounts[2].customer_id, "current_balance", "100.01");
  set(accounts[3].customer_id, "current_balance", "999");

  auto over = repo_->get_over_limit_customers();
  ASSERT_TRUE(over.ok()) << over.error();
  // With a limit of 100, the balances 150, 100.01 and 999 are over it and exactly 100 is not. The
  // result runs from newest to oldest: accounts[3], accounts[2], accounts[0].
  ASSERT_EQ(over->size(), 3u);
  EXPECT_EQ((*over)[0].customer_id, accounts[3].customer_id);
  EXPECT_EQ((*over)[1].customer_id, accounts[2].customer_id);
  EXPECT_EQ((*over)[2].customer_id, accounts[0].customer_id);

  // The same selection through the general list, where a limit of 2 cuts off the oldest match,
  // accounts[0].
  CreditAccountFilter two;
  two.over_limit = true;
  two.limit = 2;
  auto page = repo_->list_accounts(two);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[1].customer_id, accounts[2].customer_id);

  // A default filter selects nothing out, so the account exactly at its limit is listed too, and
  // the order is still newest first.
  auto all = repo_->list_accounts(CreditAccountFilter{});
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ(all->front().customer_id, accounts[3].customer_id);
}

}  // namespace
}  // namespace kestrune::credit::testing
