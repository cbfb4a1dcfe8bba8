// Posting depreciation: the schedule and the asset, and the ledger entry
// booked with them under the auto-posting switch, all or nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/domains/fixed_assets/depreciation_posting.hpp"
#include "engine/domains/fixed_assets/service.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using ledger::GlAccount;
using ledger::GlAccountSubType;
using ledger::GlAccountType;
using ledger::JournalEntry;
using testing::AssetStore;
using testing::day;
using testing::dec;
using testing::build;
using testing::new_asset;

// Drives post_depreciation and post_due_depreciation against a SQLite store and then reads back
// the places that have to agree: the schedule rows, the asset row and the journal with its account
// balances. The ledger repository runs on the same pool as the asset repository, so a refusal by
// the ledger can be seen to undo the schedule and the asset too. A typical test turns booking on
// with auto_posting, makes an asset with scheduled, posts, and queries the result. SetUp opens
// 2024 as one period, so a posting that books needs a date in that year unless the test opens
// another period.
class DepreciationPosting : public AssetStore {
 protected:
  void SetUp() override {
    // Base setup comes first, because the ledger repository is built on the inherited pool_.
    AssetStore::SetUp();
    ledger_ = std::make_unique<ledger::SqliteGeneralLedgerRepository>(pool_);
    cash_ = account("1000", GlAccountType::Asset);
    // Neither this account nor 1590 gets a sub type, so the chart lookup by sub type does not find
    // them. The cases that expect a missing account depend on that.
    expense_ = account("6100", GlAccountType::Expense);
    accumulated_ = account("1590", GlAccountType::Asset);
    open_period("2024-01-01", "2024-12-31", 2024, 1);
  }

  // A failed creation is recorded with EXPECT and answered with an empty account, since ASSERT
  // cannot be used in a function that returns a value.
  GlAccount account(const std::string& number, GlAccountType type,
                    std::optional<GlAccountSubType> sub_type = std::nullopt, bool posting = true) {
    ledger::CreateGlAccount input;
    input.account_number = number;
    input.name = "Account " + number;
    input.account_type = type;
    input.account_sub_type = sub_type;
    input.is_posting = posting;
    auto created = ledger_->create_account(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : GlAccount{};
  }
  // Creating and opening are two separate ledger calls. With `open` false the period is handed
  // back as created, without the second call.
  ledger::GlPeriod open_period(const char* start, const char* end, std::int32_t year, std::int32_t number,
                               bool open = true) {
    ledger::CreateGlPeriod input;
    input.period_name = std::string("P ") + start;
    input.fiscal_year = year;
    input.period_number = number;
    input.start_date = day(start);
    input.end_date = day(end);
    auto created = ledger_->create_period(input);
    EXPECT_TRUE(created.ok()) << created.error();
    if (!created.ok() || !open) return created.ok() ? created.value() : ledger::GlPeriod{};
    return ledger_->open_period(created->id).value();
  }
  // The active configuration; every account it must name is the cash account.
  void auto_posting(bool depreciation) {
    // A second call takes over from the first: BooksNoEntryUnlessTheSwitchIsOn sets the switch off
    // and then on under the same name, and the later setting decides.
    ledger::SetAutoPostingConfig input;
    input.config_name = "books";
    input.cash_account_id = cash_.id;
    input.accounts_receivable_account_id = cash_.id;
    input.inventory_account_id = cash_.id;
    input.accounts_payable_account_id = cash_.id;
    input.sales_revenue_account_id = cash_.id;
    input.cogs_account_id = cash_.id;
    input.auto_post_depreciation = depreciation;
    input.auto_post_revenue_recognition = false;
    auto set = ledger_->set_auto_posting_config(input);
    // ASSERT leaves this helper only; the calling test carries on with the failure recorded.
    ASSERT_TRUE(set.ok()) << set.error();
  }

  // In service on `in_service`, 1200.00 over 12 months (100.00 a month),
  // schedule generated; the two ledger accounts on the asset when `accounts`.
  FixedAsset scheduled(bool accounts = true, const char* in_service = "2024-02-01",
                       CreateFixedAsset input = new_asset("1200.00", "0.00", 12)) {
    // The date is what puts the asset in service. An asset made without one stays a draft, and
    // posting refuses it.
    input.in_service_date = day(in_service);
    // Both ids on `input` are overwritten when `accounts` is true, so a test that picks its own
    // accounts has to pass false.
    if (accounts) {
      input.depreciation_expense_account_id = expense_.id;
      input.accumulated_depreciation_account_id = accumulated_.id;
    }
    FixedAsset a = make(std::move(input));
    auto s = repo_->generate_schedule(a.id);
    EXPECT_TRUE(s.ok()) << s.error();
    return a;
  }

  // The date goes to the ledger entry and does not limit which periods post: with the default of
  // 30 June, asking for 12 periods also takes those that fall due after June.
  Result<FixedAsset, CommerceError> post(const FixedAsset& a, std::uint32_t periods,
                                         std::optional<Date> on = day("2024-06-30")) const {
    return repo_->post_depreciation(a.id, periods, on);
  }
  // Counts rows in the table instead of trusting the returned asset, so it also shows whether a
  // refused posting left anything behind.
  long long posted_periods(const FixedAsset& a) const {
    return value("SELECT COUNT(*) FROM fixed_asset_depreciation_entries WHERE asset_id = '" + a.id.to_string() +
                 "' AND status = 'posted'");
  }
  // Newest entry date first; only those of `asset` when given.
  std::vector<JournalEntry> depreciation_entries(const FixedAsset* asset = nullptr) const {
    ledger::JournalEntryFilter filter;
    filter.source_document_type = std::string(kDepreciationSourceType);
    // The journal links a depreciation entry to its asset through the source document id, which
    // lets tests that post several assets look at one of them.
    if (asset) filter.source_document_id = asset->id;
    return ledger_->list_journal_entries(filter).value();
  }
  // Returns the stored text, so scale counts in comparisons: an untouched account reads "0", and
  // one debited 200.00 reads "200.00".
  std::string balance(const GlAccount& a) const {
    return text("SELECT current_balance FROM gl_accounts WHERE id = '" + a.id.to_string() + "'");
  }

  // Held by pointer because it can only be built in SetUp, once the pool is there.
  std::unique_ptr<ledger::SqliteGeneralLedgerRepository> ledger_;
  GlAccount cash_;
  GlAccount expense_;
  GlAccount accumulated_;
};

TEST_F(DepreciationPosting, ZeroPeriodsIsRefusedBeforeAnythingIsRead) {
  // The id is unknown too, yet the message is about the periods and not "Record not found", which
  // shows that the count is checked before the lookup.
  EXPECT_EQ(error_of(repo_->post_depreciation(Uuid::new_v4(), 0, std::nullopt)),
            "Validation error: periods must be positive");
  const FixedAsset a = scheduled();
  EXPECT_EQ(error_of(post(a, 0)), "Validation error: periods must be positive");
  EXPECT_EQ(posted_periods(a), 0);
}

TEST_F(DepreciationPosting, RefusesUnknownDraftAndUnscheduledAssets) {
  EXPECT_EQ(error_of(repo_->post_depreciation(Uuid::new_v4(), 1, std::nullopt)), "Record not found");
  const FixedAsset draft = make(new_asset("1200.00", "0.00", 12));
  // The draft gets a schedule, so its status is the one thing left to refuse.
  ASSERT_TRUE(repo_->generate_schedule(draft.id).ok());
  EXPECT_EQ(error_of(post(draft, 1)), "Conflict: depreciation can only be posted for in-service assets");
  EXPECT_EQ(posted_periods(draft), 0);
  CreateFixedAsset unscheduled = new_asset("1200.00", "0.00", 12);
  // The reverse of the draft: in service, but with no schedule generated.
  unscheduled.in_service_date = day("2024-02-01");
  EXPECT_EQ(error_of(post(make(unscheduled), 1)), "Conflict: no scheduled depreciation entries remain to post");
}

TEST_F(DepreciationPosting, PostsTheLowestPeriodsUntilFullyDepreciated) {
  const FixedAsset a = scheduled(false);
  auto first = post(a, 3);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->status, FixedAssetStatus::InService);
  EXPECT_EQ(first->accumulated_depreciation.to_string(), "300.00");
  // Three posted rows with 3 as the highest period can only be periods 1, 2 and 3, so none was
  // skipped.
  EXPECT_EQ(value("SELECT MAX(period) FROM fixed_asset_depreciation_entries WHERE status = 'posted'"), 3);
  EXPECT_EQ(posted_periods(a), 3);

  // The stored figure is replaced by the schedule's, not added to.
  set_column(a, "accumulated_depreciation", "'999.99'");
  // Asking for more periods than remain is no error; the posting takes what is left.
  auto rest = post(a, 12);  // only 9 remain
  ASSERT_TRUE(rest.ok()) << rest.error();
  // Adding to the stored figure would have given 999.99 + 900.00 = 1899.99.
  EXPECT_EQ(rest->accumulated_depreciation.to_string(), "1200.00");
  EXPECT_EQ(rest->status, FixedAssetStatus::FullyDepreciated);
  EXPECT_EQ(column(a, "status"), "fully_depreciated");
  EXPECT_EQ(posted_periods(a), 12);
  // No scheduled rows remain either, but the status is checked first, so the message is about the
  // asset not being in service.
  EXPECT_EQ(error_of(post(a, 1)), "Conflict: depreciation can only be posted for in-service assets");
  EXPECT_TRUE(depreciation_entries().empty());  // no configuration: nothing booked
}

// The base is 1000.00 - 900.00 = 100.00. Half of 1000.00 would be 500.00, so period 1 is capped at
// 100.00 and uses up the whole base. The status follows the accumulated amount and not the number
// of rows left, which is why 11 scheduled rows remain on a fully depreciated asset.
TEST_F(DepreciationPosting, ACappedDecliningBalanceIsFullyDepreciatedAtOnce) {
  const FixedAsset a = scheduled(false, "2024-02-01",
                                 new_asset("1000.00", "900.00", 12, DepreciationMethod::declining_balance(dec("0.5"))));
  auto r = post(a, 1);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, FixedAssetStatus::FullyDepreciated);
  EXPECT_EQ(r->accumulated_depreciation.to_string(), "100.00");
  EXPECT_EQ(value("SELECT COUNT(*) FROM fixed_asset_depreciation_entries WHERE status = 'scheduled'"), 11);
}

TEST_F(DepreciationPosting, BooksNoEntryUnlessTheSwitchIsOn) {
  struct Case {
    const char* name;
    int config;  // -1 none, 0 switch off, 1 switch on
    std::size_t entries;
  };
  // The order matters: the cases share one store and a configuration stays once set, so the case
  // without one has to run first.
  for (const Case& c : {Case{"no configuration", -1, 0}, Case{"switch off", 0, 0}, Case{"switch on", 1, 1}}) {
    SCOPED_TRACE(c.name);
    if (c.config >= 0) auto_posting(c.config == 1);
    // Entries stay in the store from case to case, so the difference is compared and not the
    // total.
    const std::size_t before = depreciation_entries().size();
    const FixedAsset a = scheduled();
    auto r = post(a, 2);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(posted_periods(a), 2);
    EXPECT_EQ(depreciation_entries().size() - before, c.entries);
  }
}

TEST_F(DepreciationPosting, BooksOnePostedEntryForThePeriodsPosted) {
  auto_posting(true);
  // The first two periods are 1000.00 x 0.1 = 100.00 and 900.00 x 0.1 = 90.00, which makes 190.00
  // before the second posting.
  const FixedAsset a = scheduled(true, "2024-02-01",
                                 new_asset("1000.00", "0.00", 12, DepreciationMethod::declining_balance(dec("0.1"))));
  // Dated before the second posting, so that the newest-first list puts the second entry in front.
  ASSERT_TRUE(post(a, 2, day("2024-03-31")).ok());
  auto r = post(a, 3, day("2024-06-30"));
  ASSERT_TRUE(r.ok()) << r.error();
  // Periods 3 to 5 of 1000 x 0.1 declining: 81.00 + 72.90 + 65.61.
  EXPECT_EQ(r->accumulated_depreciation.to_string(), "409.51");

  std::vector<JournalEntry> entries = depreciation_entries();
  ASSERT_EQ(entries.size(), 2u);
  const JournalEntry& e = entries.front();  // newest entry date first
  EXPECT_EQ(e.description, "Depreciation " + a.asset_number + " periods 3-5");
  EXPECT_EQ(entries.back().description, "Depreciation " + a.asset_number + " periods 1-2");
  EXPECT_EQ(e.entry_date, day("2024-06-30"));
  EXPECT_EQ(e.entry_type, ledger::JournalEntryType::Standard);
  // The source reads Manual although "system" posts the entry; it is the source document type and
  // id that mark it as depreciation of this asset.
  EXPECT_EQ(e.source, ledger::JournalEntrySource::Manual);
  EXPECT_EQ(e.source_document_id, a.id);
  EXPECT_EQ(e.status, ledger::JournalEntryStatus::Posted);
  EXPECT_EQ(e.posted_by, "system");
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[0].description, "Depreciation Expense");
  EXPECT_EQ(e.lines[0].account_id, expense_.id);
  // The entry carries the amount of its own three periods, 409.51 - 190.00 = 219.51, and not the
  // accumulated total.
  EXPECT_EQ(e.lines[0].debit_amount.to_string(), "219.51");
  EXPECT_TRUE(e.lines[0].credit_amount.is_zero());
  EXPECT_EQ(e.lines[1].description, "Accumulated Depreciation");
  EXPECT_EQ(e.lines[1].account_id, accumulated_.id);
  EXPECT_TRUE(e.lines[1].debit_amount.is_zero());
  EXPECT_EQ(e.lines[1].credit_amount.to_string(), "219.51");
  EXPECT_FALSE(e.lines[0].reference_type.has_value());
  // Both accounts are asset/expense typed: the debit raises, the credit lowers.
  EXPECT_EQ(balance(expense_), "409.51");
  EXPECT_EQ(balance(accumulated_), "-409.51");

  // A single period is worded "period 6", without a range.
  auto one = post(a, 1, day("2024-07-31"));
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(depreciation_entries().front().description, "Depreciation " + a.asset_number + " period 6");
}

TEST_F(DepreciationPosting, WithoutADateTheEntryIsDatedTodayInUtc) {
  auto_posting(true);
  // Read before the posting, so it is a lower bound for the entry date; the clock may pass
  // midnight in between, hence the >= at the end.
  const Date today = Instant::now().date();
  // Two days, so a post just across midnight still finds its period.
  open_period(today.to_string().c_str(), today.plus_days(1)->to_string().c_str(), today.year() + 100, 1);
  const FixedAsset a = scheduled();
  auto r = repo_->post_depreciation(a.id, 1, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(depreciation_entries().size(), 1u);
  // Equality would fail on a run that crosses midnight between reading the date and posting.
  EXPECT_GE(depreciation_entries().front().entry_date, today);
}

TEST_F(DepreciationPosting, AZeroAmountBooksNothingAndNeedsNoAccounts) {
  // Capped declining balance, then the base raised by a lower salvage value:
  // the asset stays in service with 0.00 entries left to post.
  const FixedAsset a = scheduled(false, "2024-02-01",
                                 new_asset("1000.00", "900.00", 12, DepreciationMethod::declining_balance(dec("0.5"))));
  // Period 1 holds the capped 100.00 and the other eleven hold 0.00. Lowering the salvage value
  // from 900.00 to 800.00 raises the base to 200.00 without touching those rows, so posting period
  // 1 leaves 100.00 of 200.00 and the asset in service.
  ASSERT_TRUE(repo_->update(a.id, build<UpdateFixedAsset>([](auto& u) { u.salvage_value = dec("800.00"); })).ok());
  ASSERT_TRUE(post(a, 1).ok());
  // Switched on only after period 1 is posted, so the entries under test are the 0.00 ones. The
  // asset names no accounts and the chart has none with the right sub type, so looking them up
  // would have failed the posting.
  auto_posting(true);
  auto r = post(a, 2);
  ASSERT_TRUE(r.ok()) << r.error();
  // The 0.00 periods are still marked posted: one from the first call and two from the second.
  EXPECT_EQ(posted_periods(a), 3);
  EXPECT_TRUE(depreciation_entries().empty());
}

TEST_F(DepreciationPosting, ALedgerRefusalLeavesThePeriodsScheduled) {
  auto_posting(true);
  struct Case {
    const char* name;
    bool expense_on_asset;
    bool accumulated_on_asset;
    const char* on;
    std::string error;
  };
  const std::string needs = "Validation error: auto-post depreciation requires a ";
  const std::string where = " account on the asset or in the chart of accounts";
  // With both accounts missing the message names the expense account, so that one is resolved
  // first. The last case has both accounts and a date outside 2024, which takes it as far as the
  // period lookup.
  const Case cases[] = {
      {"no accounts", false, false, "2024-06-30", needs + "depreciation_expense" + where},
      {"no expense account", false, true, "2024-06-30", needs + "depreciation_expense" + where},
      {"no accumulated account", true, false, "2024-06-30", needs + "accumulated_depreciation" + where},
      {"no period", true, true, "2025-06-30", "Validation error: No period found for date 2025-06-30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateFixedAsset input = new_asset("1200.00", "0.00", 12);
    if (c.expense_on_asset) input.depreciation_expense_account_id = expense_.id;
    if (c.accumulated_on_asset) input.accumulated_depreciation_account_id = accumulated_.id;
    // False keeps the accounts chosen by the case; true would fill in both.
    const FixedAsset a = scheduled(false, "2024-02-01", input);
    // The time stamp is compared as well, because an asset row written and then set back by hand
    // would still show a new one.
    const std::string stamped = column(a, "updated_at");
    EXPECT_EQ(error_of(post(a, 2, day(c.on))), c.error);
    EXPECT_EQ(posted_periods(a), 0);
    // "0" is the text stored before a posting; a written amount would carry cents, as in "200.00".
    EXPECT_EQ(column(a, "accumulated_depreciation"), "0");
    EXPECT_EQ(column(a, "status"), "in_service");
    EXPECT_EQ(column(a, "updated_at"), stamped);
  }
  // Counted over the whole journal after all four cases, so not even an unposted entry may remain.
  EXPECT_EQ(value("SELECT COUNT(*) FROM gl_journal_entries"), 0);
  EXPECT_EQ(balance(expense_), "0");
}

TEST_F(DepreciationPosting, AnUnreadableConfigurationFailsThePosting) {
  auto_posting(true);
  // The cost of goods sold account plays no part in depreciation, yet a bad value there stops the
  // posting: the configuration is read as a whole row, and a failed read is not taken for a switch
  // that is off.
  ASSERT_EQ(exec("UPDATE gl_auto_posting_config SET cogs_account_id = 'nope'"), 0);
  const FixedAsset a = scheduled();
  auto r = post(a, 1);
  ASSERT_FALSE(r.ok());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(r.error().message().rfind("Database error: Conversion error from type Text at index: 9, ", 0), 0u)
      << r.error();
  EXPECT_EQ(posted_periods(a), 0);
}

TEST_F(DepreciationPosting, AClosedPeriodOrAnUnknownAccountUndoesThePosting) {
  auto_posting(true);
  const ledger::GlPeriod closed = open_period("2025-01-01", "2025-01-31", 2025, 1);
  // The period exists but is closed, which gives a different message from a date that no period
  // covers.
  ASSERT_TRUE(ledger_->close_period(closed.id, "tester").ok());
  const FixedAsset a = scheduled();
  EXPECT_EQ(error_of(post(a, 1, day("2025-01-31"))), "Validation error: Period is not open for posting");
  EXPECT_EQ(posted_periods(a), 0);

  CreateFixedAsset input = new_asset("1200.00", "0.00", 12);
  // An account id on the asset is not checked when the account is resolved, so this unknown one
  // gets as far as the ledger, which refuses it. The periods must then be scheduled again.
  input.depreciation_expense_account_id = Uuid::new_v4();
  input.accumulated_depreciation_account_id = accumulated_.id;
  const FixedAsset stray = scheduled(false, "2024-02-01", input);
  EXPECT_EQ(error_of(post(stray, 1)), "Record not found");
  EXPECT_EQ(posted_periods(stray), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gl_journal_entries"), 0);
}

TEST_F(DepreciationPosting, AfterTheChartGetsItsAccountTheSamePeriodsPostAndBook) {
  auto_posting(true);
  const FixedAsset a = scheduled(false);
  // This failure must leave periods 1 and 2 scheduled. Had it used them up, the next posting would
  // be described as periods 3-4 and accumulate 400.00.
  ASSERT_FALSE(post(a, 2).ok());
  // The sub type makes an account a candidate for the fallback; the asset itself still names none.
  account("6200", GlAccountType::Expense, GlAccountSubType::DepreciationExpense);
  account("1600", GlAccountType::Asset, GlAccountSubType::AccumulatedDepreciation);
  auto r = post(a, 2);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->accumulated_depreciation.to_string(), "200.00");
  ASSERT_EQ(depreciation_entries().size(), 1u);
  EXPECT_EQ(depreciation_entries().front().description, "Depreciation " + a.asset_number + " periods 1-2");
}

TEST_F(DepreciationPosting, TheChartFallbackTakesTheLowestActivePostingAccount) {
  // The numbers are laid out so that each condition matters: 1500 is lowest but takes no postings,
  // 1510 is inactive, and 1520 has to win over 1530 by its number.
  account("1500", GlAccountType::Asset, GlAccountSubType::AccumulatedDepreciation, /*posting=*/false);
  const GlAccount inactive = account("1510", GlAccountType::Asset, GlAccountSubType::AccumulatedDepreciation);
  ASSERT_TRUE(ledger_->update_account(inactive.id, build<ledger::UpdateGlAccount>([](auto& u) {
                        u.status = ledger::GlAccountStatus::Inactive;
                      })).ok());
  const GlAccount lower = account("1520", GlAccountType::Asset, GlAccountSubType::AccumulatedDepreciation);
  account("1530", GlAccountType::Asset, GlAccountSubType::AccumulatedDepreciation);
  // Calls the resolver directly on a pooled connection, so the chosen account shows without a
  // posting.
  auto resolved = storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return resolve_depreciation_account(c, std::nullopt, GlAccountSubType::AccumulatedDepreciation);
  });
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ(resolved.value(), lower.id);
  // The asset's own account wins, unchecked.
  const Uuid own = Uuid::new_v4();
  auto given = storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return resolve_depreciation_account(c, own, GlAccountSubType::AccumulatedDepreciation);
  });
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(given.value(), own);
}

TEST_F(DepreciationPosting, DuePeriodsFollowTheMonthEnd) {
  auto_posting(true);
  struct Case {
    const char* as_of;
    std::uint32_t due;
    const char* description_tail;
  };
  // In service on 31 January, the periods fall due on 31 January, 29 February and 31 March. One
  // day short of the last leaves two.
  for (const Case& c : {Case{"2024-03-31", 3, "periods 1-3"}, Case{"2024-03-30", 2, "periods 1-2"}}) {
    SCOPED_TRACE(c.as_of);
    const FixedAsset a = scheduled(true, "2024-01-31");
    auto schedule = repo_->get_schedule(a.id);
    ASSERT_TRUE(schedule.ok() && schedule.value()) << "no schedule";
    // Counting and posting are two separate steps here, with the count passed on as a plain
    // number; post_due_depreciation does both in one unit.
    auto due = count_due_entries(*a.in_service_date, (*schedule.value()).entries, day(c.as_of));
    ASSERT_TRUE(due.ok()) << due.error();
    EXPECT_EQ(due->count, c.due);
    // As the month-end close does: the due count, dated at the period's end.
    auto r = repo_->post_depreciation(a.id, due->count, day(c.as_of));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(posted_periods(a), c.due);
    ASSERT_EQ(depreciation_entries(&a).size(), 1u);
    const JournalEntry booked = depreciation_entries(&a).front();
    EXPECT_EQ(booked.description, "Depreciation " + a.asset_number + " " + c.description_tail);
    EXPECT_EQ(booked.entry_date, day(c.as_of));
    // The amount counted beforehand equals what the ledger books: 300.00 for three periods and
    // 200.00 for two.
    EXPECT_EQ(booked.total_debits, due->amount);
  }
}

TEST_F(DepreciationPosting, APostWaitingOnAnotherWriterLandsOnce) {
  auto_posting(true);
  const FixedAsset a = scheduled();
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    // A second connection to the same file; BEGIN IMMEDIATE takes the write lock at once instead
    // of at the first write.
    storage::testing::RawDb other(path_);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Set only once the lock is held, so the posting below starts while the other writer is still
    // inside its transaction.
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto r = post(a, 2);
  holder.join();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(posted_periods(a), 2);
  EXPECT_EQ(depreciation_entries().size(), 1u);
  EXPECT_EQ(balance(expense_), "200.00");
  // One row in the whole outbox: waiting for the lock must not leave a second message behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 1);
}

TEST_F(DepreciationPosting, ConcurrentPostsTakeDifferentPeriods) {
  auto_posting(true);
  const FixedAsset a = scheduled();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  // Each thread asks for one period without saying which. If two of them read the same lowest
  // period, fewer than four rows would be posted, or the same amount would be booked twice.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // The threads only count successes in an atomic; the checks wait until they are joined.
      if (repo_->post_depreciation(a.id, 1, day("2024-06-30")).ok()) ++ok;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(posted_periods(a), 4);
  EXPECT_EQ(column(a, "accumulated_depreciation"), "400.00");
  EXPECT_EQ(depreciation_entries().size(), 4u);
  EXPECT_EQ(balance(expense_), "400.00");
}

// Posting what is due by a date decides inside its unit: racing callers
// post each due period once between them, and none a later one.
TEST_F(DepreciationPosting, RacingPostsOfWhatIsDueTakeEachDuePeriodOnce) {
  auto_posting(true);
  // Each round uses a new asset in the same store, which is why the journal is filtered by asset
  // below.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const FixedAsset a = scheduled(true, "2024-01-31");
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so they write without a lock. An empty
    // slot means that the thread stored no result.
    std::vector<std::optional<Result<DueDepreciation, CommerceError>>> results(4);
    std::atomic<int> ready{0};
    for (std::size_t i = 0; i < results.size(); ++i)
      threads.emplace_back([&, i] {
        // The threads wait for one another here, so that the four calls overlap.
        ++ready;
        while (ready.load() < 4) std::this_thread::yield();
        results[i] = repo_->post_due_depreciation(a.id, day("2024-03-31"), day("2024-03-31"));
      });
    for (std::thread& t : threads) t.join();
    std::uint32_t count = 0;
    Decimal amount;
    for (const auto& r : results) {
      ASSERT_TRUE(r && r->ok()) << (r ? r->error().message() : "not run");
      count += (*r)->count;
      amount = amount.checked_add((*r)->amount).value();
    }
    // Callers that find nothing left to post still succeed, with a count of 0, so the counts add
    // up to the three due periods.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(amount, dec("300.00"));
    EXPECT_EQ(posted_periods(a), 3);
    EXPECT_EQ(column(a, "accumulated_depreciation"), "300.00");
    // A single entry of 300.00 shows that one caller took all three periods together.
    ASSERT_EQ(depreciation_entries(&a).size(), 1u);
    EXPECT_EQ(depreciation_entries(&a).front().total_debits, dec("300.00"));
  }
}

TEST_F(DepreciationPosting, NothingDueOrNoLongerInServicePostsNothing) {
  auto_posting(true);
  // Period 1 falls due on 1 April, one day after the date asked for.
  const FixedAsset later = scheduled(true, "2024-04-01");
  auto none = repo_->post_due_depreciation(later.id, day("2024-03-31"), day("2024-03-31"));
  ASSERT_TRUE(none.ok()) << none.error();
  // Nothing due is a success with a count of 0, whereas post_depreciation refuses a request for
  // zero periods.
  EXPECT_EQ(none->count, 0u);
  EXPECT_EQ(posted_periods(later), 0);

  const FixedAsset disposed = scheduled(true, "2024-01-31");
  // By 31 March three periods would be due, so it is the disposal that holds them back.
  // post_due_depreciation answers with a count of 0 where post_depreciation reports a conflict for
  // an asset that is not in service.
  ASSERT_TRUE(repo_->dispose(disposed.id, day("2024-02-15"), dec("10.00"), std::nullopt).ok());
  auto gone = repo_->post_due_depreciation(disposed.id, day("2024-03-31"), day("2024-03-31"));
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(gone->count, 0u);
  EXPECT_EQ(posted_periods(disposed), 0);
  EXPECT_TRUE(depreciation_entries().empty());
  // An unknown asset remains an error and is not reported as nothing due.
  auto unknown = repo_->post_due_depreciation(Uuid::new_v4(), day("2024-03-31"), day("2024-03-31"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
}

}  // namespace
}  // namespace kestrune::fixed_assets
