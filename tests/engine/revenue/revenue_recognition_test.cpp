// Reading schedules and recognising revenue: the due entries, the
// obligation's amount, contract completion and the ledger entry booked with
// them under the auto-posting switch, all or nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/domains/ledger/repository.hpp"
#include "tests/engine/revenue/revenue_test_support.hpp"

namespace kestrune::revenue {
namespace {

using ledger::GlAccount;
using ledger::GlAccountSubType;
using ledger::GlAccountType;
using testing::contract;
using testing::day;
using testing::dec;
using testing::obligation;
using testing::RevenueStore;

// Checks that recognising revenue changes schedule entries, obligation, contract and ledger
// together or not at all. The fixture puts a ledger repository on the same pool as the revenue
// repository and prepares two accounts and an open period for 2025. A test makes a contract, gives
// it schedule entries, sets the posting switch if it needs one, and calls recognize with a cut-off
// date. Results are then read from the tables, since the contract object in hand keeps its values
// from creation.
class Recognition : public RevenueStore {
 protected:
  void SetUp() override {
    // The base set-up comes first because the ledger repository is built on pool_.
    RevenueStore::SetUp();
    ledger_ = std::make_unique<ledger::SqliteGeneralLedgerRepository>(pool_);
    cash_ = account("1000", GlAccountType::Asset);
    sales_ = account("4000", GlAccountType::Revenue);
    // The one open period covers 2025. A booking dated outside it is refused, which a later test
    // uses with a date in 2026.
    open_period("2025-01-01", "2025-12-31", 2025, 1);
  }

  // The sub type lets the ledger find an unearned revenue account in the chart when the
  // configuration names none.
  GlAccount account(const std::string& number, GlAccountType type,
                    std::optional<GlAccountSubType> sub_type = std::nullopt) {
    ledger::CreateGlAccount input;
    input.account_number = number;
    input.name = "Account " + number;
    input.account_type = type;
    input.account_sub_type = sub_type;
    input.is_posting = true;
    auto created = ledger_->create_account(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : GlAccount{};
  }
  // Creating and opening are two ledger calls, and the second needs the id from the first.
  void open_period(const char* start, const char* end, std::int32_t year, std::int32_t number) {
    ledger::CreateGlPeriod input;
    input.period_name = std::string("P ") + start;
    input.fiscal_year = year;
    input.period_number = number;
    input.start_date = day(start);
    input.end_date = day(end);
    auto created = ledger_->create_period(input);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(ledger_->open_period(created->id).ok());
  }
  // The cash account fills the roles that these tests never look at. Without an unearned account
  // here, the ledger falls back to the chart of accounts.
  void auto_posting(bool revenue, std::optional<Uuid> unearned = std::nullopt) {
    ledger::SetAutoPostingConfig input;
    input.config_name = "books";
    input.cash_account_id = cash_.id;
    input.accounts_receivable_account_id = cash_.id;
    input.inventory_account_id = cash_.id;
    input.accounts_payable_account_id = cash_.id;
    input.sales_revenue_account_id = sales_.id;
    input.cogs_account_id = cash_.id;
    input.unearned_revenue_account_id = unearned;
    input.auto_post_revenue_recognition = revenue;
    auto set = ledger_->set_auto_posting_config(input);
    ASSERT_TRUE(set.ok()) << set.error();
  }
  // Filtering by source type keeps other journal entries out of the count. Tests that need the
  // lines fetch the entry again by its id.
  std::vector<ledger::JournalEntry> recognition_entries() const {
    ledger::JournalEntryFilter filter;
    filter.source_document_type = std::string(kRevenueRecognitionSourceType);
    return ledger_->list_journal_entries(filter).value();
  }
  // Gives the stored text, whose number of decimals may vary, so tests turn it into a decimal
  // before comparing.
  std::string balance(const GlAccount& a) const {
    return text("SELECT current_balance FROM gl_accounts WHERE id = '" + a.id.to_string() + "'");
  }
  // An active contract with one 100.00 obligation scheduled as
  // 33.33 / 33.33 / 33.34 from 2025-01-01, 2025-02-01, 2025-03-01.
  RevenueContract scheduled(const char* status = "active") {
    // The object is not read again after set_status, so c.status stays that of creation;
    // contract_status reads the current one.
    const RevenueContract c = make(contract("100.00", {obligation("100.00")}));
    set_status(c, status);
    add_entry(c.obligations[0], 1, "2025-01-01", "33.33");
    add_entry(c.obligations[0], 2, "2025-02-01", "33.33");
    // The last entry takes the rounding remainder: 33.33 + 33.33 + 33.34 is exactly 100.00, so
    // recognising all three reaches the allocated amount and can complete the contract.
    add_entry(c.obligations[0], 3, "2025-03-01", "33.34");
    return c;
  }
  // The inner query sorts by period before the texts are joined, so the first word belongs to
  // period 1.
  std::string statuses(const PerformanceObligation& o) const {
    return text("SELECT group_concat(status, ',') FROM (SELECT status FROM revenue_schedule_entries WHERE "
                "obligation_id = '" + o.id.to_string() + "' ORDER BY period)");
  }

  std::unique_ptr<ledger::SqliteGeneralLedgerRepository> ledger_;
  GlAccount cash_;
  GlAccount sales_;
};

TEST_F(Recognition, GetScheduleGivesNoneWithoutObligationOrEntries) {
  const RevenueContract c = make();
  // An unknown obligation and one without entries both give a successful result holding nothing,
  // whereas recognize treats both as errors.
  EXPECT_FALSE(repo_->get_schedule(Uuid::new_v4()).value().has_value());
  EXPECT_FALSE(repo_->get_schedule(c.obligations[0].id).value().has_value());
  // Period 2 is inserted before period 1, so the order checked below must come from sorting. Its
  // capitalised status also has to be read.
  add_entry(c.obligations[0], 2, "2025-02-01", "40", "Recognized");
  add_entry(c.obligations[0], 1, "2025-01-01", "60.00");
  auto schedule = repo_->get_schedule(c.obligations[0].id);
  ASSERT_TRUE(schedule.ok()) << schedule.error();
  ASSERT_TRUE(schedule->has_value());
  // The first star opens the result, the second the optional inside it.
  const RevenueSchedule& s = **schedule;
  EXPECT_EQ(s.obligation_id, c.obligations[0].id);
  EXPECT_EQ(s.method, RecognitionMethod::point_in_time());
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].period, 1u);
  EXPECT_EQ(s.entries[0].period_start, day("2025-01-01"));
  EXPECT_EQ(s.entries[0].status, RevenueEntryStatus::Deferred);
  EXPECT_EQ(s.entries[1].status, RevenueEntryStatus::Recognized);
  EXPECT_EQ(s.total_amount.to_string(), "100.00");

  // Not a known entry status: one unreadable entry fails the whole schedule instead of being left
  // out.
  exec("UPDATE revenue_schedule_entries SET status = 'pending' WHERE period = 1");
  auto failed = repo_->get_schedule(c.obligations[0].id);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find(
                "Invalid kestrune_core::models::revenue_recognition::RevenueEntryStatus for "
                "revenue_schedule_entry.status: 'pending' - Matching variant not found"),
            std::string::npos)
      << failed.error().message();
}

TEST_F(Recognition, RecognisesTheDueEntriesAndRaisesTheObligation) {
  const RevenueContract c = scheduled();
  const PerformanceObligation& o = c.obligations[0];
  // Taken before the calls, to show later that the timestamp has moved.
  const std::string created = obligation_column(o, "updated_at");

  struct Step {
    const char* through;
    const char* statuses;
    const char* recognized;
  };
  // The steps run on the same contract, so each builds on the one before. An entry is due once its
  // start is on or before the cut-off: 2025-02-01 takes the second entry on its very first day,
  // giving 33.33 + 33.33 = 66.66, while 2025-02-28 is one day short of the third.
  const Step steps[] = {
      {"2024-12-31", "deferred,deferred,deferred", "0"},
      {"2025-02-01", "recognized,recognized,deferred", "66.66"},
      {"2025-02-28", "recognized,recognized,deferred", "66.66"},  // nothing new is due
  };
  for (const Step& s : steps) {
    auto after = repo_->recognize(o.id, day(s.through));
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(statuses(o), s.statuses) << s.through;
    // Both sides are compared as decimals, so "0" and "0.00" would count as equal.
    EXPECT_EQ(dec(obligation_column(o, "recognized_amount").c_str()), dec(s.recognized)) << s.through;
    EXPECT_EQ(after->total_amount.to_string(), "100.00");
    ASSERT_EQ(after->entries.size(), 3u);
    // The expected text starts with "recognized" exactly when the first entry is due, so the
    // returned schedule is checked against the same expectation as the rows.
    EXPECT_EQ(after->entries[0].status == RevenueEntryStatus::Recognized, std::string(s.statuses).rfind("recognized", 0) == 0);
  }
  EXPECT_NE(obligation_column(o, "updated_at"), created);  // moved even by a call that found nothing
  // 33.34 of the 100.00 is still deferred, so the contract stays active.
  EXPECT_EQ(contract_status(c), "active");
  EXPECT_TRUE(recognition_entries().empty());  // no configuration: nothing booked
}

TEST_F(Recognition, CompletesAnActiveContractOnlyWhenEveryObligationIsFullyRecognised) {
  RevenueContract c = make(contract("100", {obligation("60"), obligation("40")}));
  set_status(c, "active");
  // Obligations come back in id order, so either one may be the 60. Each entry therefore takes its
  // amount from its own obligation, or neither might end up fully recognised.
  add_entry(c.obligations[0], 1, "2025-01-15", c.obligations[0].allocated_amount.to_string().c_str());
  add_entry(c.obligations[1], 1, "2025-01-15", c.obligations[1].allocated_amount.to_string().c_str());
  // The first obligation is now complete, but the other has nothing recognised yet, and that holds
  // the contract open.
  ASSERT_TRUE(repo_->recognize(c.obligations[0].id, day("2025-01-31")).ok());
  EXPECT_EQ(contract_status(c), "active");
  ASSERT_TRUE(repo_->recognize(c.obligations[1].id, day("2025-01-31")).ok());
  EXPECT_EQ(contract_status(c), "completed");
}

TEST_F(Recognition, NeverCompletesAContractThatIsNotActive) {
  const RevenueContract c = scheduled("draft");
  // The cut-off lies past all three entries, so the whole 100.00 is recognised and only the draft
  // status prevents completion.
  auto after = repo_->recognize(c.obligations[0].id, day("2025-12-31"));
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(statuses(c.obligations[0]), "recognized,recognized,recognized");
  EXPECT_EQ(contract_status(c), "draft");
}

TEST_F(Recognition, ACancelledContractEarnsNothing) {
  // Account and switch are prepared as for a successful booking, so the cancelled status alone is
  // left to stop the call.
  account("2400", GlAccountType::Liability, GlAccountSubType::UnearnedRevenue);
  auto_posting(true);
  const RevenueContract c = scheduled("cancelled");
  const PerformanceObligation& o = c.obligations[0];
  auto refused = repo_->recognize(o.id, day("2025-12-31"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Conflict: cannot recognize revenue for a cancelled contract");
  EXPECT_EQ(statuses(o), "deferred,deferred,deferred");
  EXPECT_EQ(obligation_column(o, "recognized_amount"), "0");
  // A refused call leaves the timestamp as creation set it, unlike an accepted call that finds
  // nothing due, which moves it.
  EXPECT_EQ(obligation_column(o, "updated_at"), o.updated_at.to_rfc3339());
  EXPECT_EQ(contract_status(c), "cancelled");
  EXPECT_TRUE(recognition_entries().empty());
}

TEST_F(Recognition, RefusesAnUnknownObligationOrOneWithoutSchedule) {
  auto unknown = repo_->recognize(Uuid::new_v4(), day("2025-01-01"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
  const RevenueContract c = make();
  // The obligation exists but has no entries. This is a conflict with its own message, so a caller
  // can tell it from an unknown id.
  auto unscheduled = repo_->recognize(c.obligations[0].id, day("2025-01-01"));
  ASSERT_FALSE(unscheduled.ok());
  EXPECT_EQ(unscheduled.error().message(), "Conflict: no revenue schedule has been generated for this obligation");
  // The refusal comes without any write to the obligation, its timestamp included.
  EXPECT_EQ(obligation_column(c.obligations[0], "updated_at"), c.obligations[0].updated_at.to_rfc3339());
}

TEST_F(Recognition, BooksAndPostsTheRecognisedAmountUnderTheSwitch) {
  const GlAccount unearned = account("2400", GlAccountType::Liability, GlAccountSubType::UnearnedRevenue);
  auto_posting(true);
  const RevenueContract c = scheduled();
  const PerformanceObligation& o = c.obligations[0];
  // The cut-off covers the January and February entries, which are booked as one sum of 66.66 and
  // not as two journal entries.
  ASSERT_TRUE(repo_->recognize(o.id, day("2025-02-15")).ok());
  auto entries = recognition_entries();
  ASSERT_EQ(entries.size(), 1u);
  // The listed entry supplies the id for a second read with the lines. The first value() opens the
  // result, the second the optional.
  auto entry = ledger_->get_journal_entry(entries[0].id).value().value();
  EXPECT_EQ(entry.description, "Revenue recognition for obligation " + o.id.to_string());
  // The booking carries the cut-off date, not the start of the periods it covers.
  EXPECT_EQ(entry.entry_date, day("2025-02-15"));
  EXPECT_EQ(entry.status, ledger::JournalEntryStatus::Posted);
  EXPECT_EQ(entry.source_document_id, o.id);
  ASSERT_EQ(entry.lines.size(), 2u);
  // The debit lowers the liability for unearned revenue and the credit raises sales by the same
  // amount, so the entry balances at 66.66.
  EXPECT_EQ(entry.lines[0].account_id, unearned.id);
  EXPECT_EQ(entry.lines[0].description, "Deferred Revenue");
  EXPECT_EQ(entry.lines[0].debit_amount.to_string(), "66.66");
  EXPECT_EQ(entry.lines[1].account_id, sales_.id);
  EXPECT_EQ(entry.lines[1].description, "Sales Revenue");
  EXPECT_EQ(entry.lines[1].credit_amount.to_string(), "66.66");
  // The entry is posted at once, so the account balance has already moved.
  EXPECT_EQ(dec(balance(sales_).c_str()), dec("66.66"));

  // Nothing more is due: no second entry.
  ASSERT_TRUE(repo_->recognize(o.id, day("2025-02-20")).ok());
  EXPECT_EQ(recognition_entries().size(), 1u);
}

TEST_F(Recognition, TheConfiguredDeferredAccountWinsOverTheChart) {
  account("2400", GlAccountType::Liability, GlAccountSubType::UnearnedRevenue);
  // This account has no sub type and the chart also offers 2400, so it can be chosen only through
  // the configuration.
  const GlAccount configured = account("2500", GlAccountType::Liability);
  auto_posting(true, configured.id);
  const RevenueContract c = scheduled();
  ASSERT_TRUE(repo_->recognize(c.obligations[0].id, day("2025-01-31")).ok());
  auto entries = recognition_entries();
  ASSERT_EQ(entries.size(), 1u);
  // The first line is the debit on the deferred account, the one that the configuration decides.
  EXPECT_EQ(ledger_->get_journal_entry(entries[0].id).value()->lines[0].account_id, configured.id);
}

TEST_F(Recognition, SwitchOffBooksNothing) {
  account("2400", GlAccountType::Liability, GlAccountSubType::UnearnedRevenue);
  // A configuration exists but its switch is off, which is a different case from having none.
  // Recognition itself goes ahead, and just the booking is left out.
  auto_posting(false);
  const RevenueContract c = scheduled();
  ASSERT_TRUE(repo_->recognize(c.obligations[0].id, day("2025-03-31")).ok());
  EXPECT_EQ(statuses(c.obligations[0]), "recognized,recognized,recognized");
  EXPECT_TRUE(recognition_entries().empty());
}

TEST_F(Recognition, ALedgerRefusalLeavesNothingRecognised) {
  auto_posting(true);  // no unearned_revenue account anywhere
  const RevenueContract c = scheduled();
  const PerformanceObligation& o = c.obligations[0];
  // All three entries are due, so there is an amount to book and the ledger is reached; its
  // missing account then fails the whole call.
  auto refused = repo_->recognize(o.id, day("2025-03-31"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Validation error: auto-post revenue recognition requires an unearned_revenue account in the "
            "auto-posting config or chart of accounts");
  // Entries, amount and timestamp all stand as before, so the ledger's refusal also undoes the
  // recognition it belongs to.
  EXPECT_EQ(statuses(o), "deferred,deferred,deferred");
  EXPECT_EQ(obligation_column(o, "recognized_amount"), "0");
  EXPECT_EQ(obligation_column(o, "updated_at"), o.updated_at.to_rfc3339());

  // No open period for the date: refused as a whole as well; once an account
  // exists and the date lies in an open period, the same call books it.
  account("2400", GlAccountType::Liability, GlAccountSubType::UnearnedRevenue);
  // The account now exists, but the date lies outside the open 2025 period, so the ledger refuses
  // for another reason and again nothing may stay recognised.
  auto no_period = repo_->recognize(o.id, day("2026-01-31"));
  ASSERT_FALSE(no_period.ok());
  EXPECT_EQ(statuses(o), "deferred,deferred,deferred");
  // The retry works because the refused calls left all three entries deferred, so the full amount
  // is still due.
  ASSERT_TRUE(repo_->recognize(o.id, day("2025-03-31")).ok());
  EXPECT_EQ(statuses(o), "recognized,recognized,recognized");
  EXPECT_EQ(contract_status(c), "completed");
  // One entry over 100.00 shows that neither refused call left a booking behind.
  ASSERT_EQ(recognition_entries().size(), 1u);
  EXPECT_EQ(dec(balance(sales_).c_str()), dec("100.00"));
}

}  // namespace
}  // namespace kestrune::revenue
