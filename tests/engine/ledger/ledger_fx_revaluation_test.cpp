// Foreign-exchange revaluation: the values of asset and liability accounts,
// the inverse rate, rounding to the base currency's scale, which entries
// count towards the foreign balance, the gain/loss account, the refusals,
// a rerun that books nothing, every account of a large chart, and the event.
#include <string>
#include <vector>

#include "engine/domains/ledger/fx_revaluation_service.hpp"
#include "engine/domains/ledger/system_entries.hpp"
#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::day;
using testing::Ledger;

// Each test starts with a period for May 2024, a USD cash account, a USD account that can take
// gains and losses, and no exchange rates at all.
class LedgerFxRevaluation : public Ledger {
 protected:
  void SetUp() override {
    Ledger::SetUp();
    // The postings of the tests and the revaluation date, May 31, all lie in this period; an entry
    // dated outside it would be refused.
    period("2024-05-01", "2024-05-31");
    // The schema comes with sample rates; each test states its own.
    ASSERT_EQ(exec("DELETE FROM exchange_rates"), 0);
    cash_ = fx_account("1010", GlAccountType::Asset, "USD");
    // The sub type is what makes this account eligible when no configuration names one. Without it
    // a revaluation that has something to book is refused.
    gain_loss_ = fx_account("7900", GlAccountType::Expense, "USD", GlAccountSubType::OtherExpense);
  }
  // Creates an account with a currency and sub type of the test's choosing. If creation fails, the
  // failure is recorded and an empty account is returned, so later errors in the same test may
  // only be a consequence.
  GlAccount fx_account(const std::string& number, GlAccountType type, const char* currency,
                       std::optional<GlAccountSubType> sub = std::nullopt) {
    CreateGlAccount input;
    input.account_number = number;
    input.name = "Account " + number;
    input.account_type = type;
    input.account_sub_type = sub;
    input.currency = CurrencyCode::parse(currency).value();
    auto created = repo_->create_account(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : GlAccount{};
  }
  // The id is the two codes joined, so EUR and USD give "EURUSD" and different pairs get different
  // ids. The rate is how many units of the quote currency one unit of the base currency is worth.
  void rate(const char* base, const char* quote, const char* value) {
    EXPECT_EQ(exec(std::string("INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, rate_at) VALUES ('") +
         base + quote + "', '" + base + "', '" + quote + "', '" + value + "', '2024-05-01T00:00:00Z')"), 0);
  }
  // Always revalues as of the period's last day. Without a base currency the choice is left to the
  // stored store setting.
  Result<RevaluationResult, CommerceError> revalue(std::optional<Currency> base = std::nullopt) const {
    return repo_->revalue_fx(day("2024-05-31"), base);
  }
  // Returned in the order foreign balance, carrying value, rate, revalued value, adjustment,
  // unrealized gain or loss. Texts are compared instead of decimals so that the scale is checked
  // too: "110.0" and "110" are equal as numbers but differ here.
  static std::vector<std::string> values(const RevaluationLine& l) {
    return {l.foreign_balance.to_string(), l.carrying_value.to_string(), l.rate.to_string(),
            l.revalued_value.to_string(), l.adjustment.to_string(), l.unrealized_gain_loss.to_string()};
  }

  GlAccount cash_, gain_loss_;
};

TEST_F(LedgerFxRevaluation, AssetAndLiabilityMoveToTheirBaseValue) {
  const GlAccount eur_asset = fx_account("1100", GlAccountType::Asset, "EUR");
  const GlAccount eur_loan = fx_account("2100", GlAccountType::Liability, "EUR");
  // The helper takes the debit account first and the credit account second. The asset is therefore
  // debited with 100, and the loan on the next line is credited with 40.
  posted("2024-05-02", eur_asset, cash_, "100");
  posted("2024-05-03", cash_, eur_loan, "40");
  rate("EUR", "USD", "1.1");

  auto r = revalue(Currency::USD);
  ASSERT_TRUE(r.ok()) << r.error();
  const RevaluationResult& result = r.value();
  EXPECT_EQ(result.base_currency.to_string(), "USD");
  EXPECT_EQ(result.as_of_date, day("2024-05-31"));
  ASSERT_EQ(result.lines.size(), 2u);  // the USD accounts are never listed
  EXPECT_EQ(result.lines[0].account_id, eur_asset.id);
  EXPECT_EQ(result.lines[0].normal_balance, NormalBalance::Debit);
  // 100 at 1.1 is 110.0. Less the carrying value of 100 that leaves an adjustment of 10.0, and for
  // an asset a rise is a gain.
  EXPECT_EQ(values(result.lines[0]), (std::vector<std::string>{"100", "100", "1.1", "110.0", "10.0", "10.0"}));
  EXPECT_EQ(result.lines[1].account_id, eur_loan.id);
  EXPECT_EQ(result.lines[1].normal_balance, NormalBalance::Credit);
  // 40 at 1.1 is 44.0, so the loan grows by 4.0. Owing more is a loss, which is why the last value
  // has the opposite sign to the adjustment.
  EXPECT_EQ(values(result.lines[1]), (std::vector<std::string>{"40", "40", "1.1", "44.0", "4.0", "-4.0"}));
  // The gain of 10.0 on the asset less the loss of 4.0 on the loan.
  EXPECT_EQ(result.total_unrealized_gain_loss.to_string(), "6.0");

  ASSERT_TRUE(result.journal_entry);
  const JournalEntry& e = *result.journal_entry;
  EXPECT_EQ(e.status, JournalEntryStatus::Posted);
  EXPECT_EQ(e.entry_type, JournalEntryType::Adjusting);
  EXPECT_EQ(e.description, "FX revaluation as of 2024-05-31");
  EXPECT_EQ(e.source_document_type, "fx_revaluation");
  // The entry as a whole has no single source record; each account line refers to its own account
  // instead.
  EXPECT_FALSE(e.source_document_id);
  // One line for each adjusted account and a last one that balances them: a debit of 10.0 against
  // credits of 4.0 and 6.0.
  ASSERT_EQ(e.lines.size(), 3u);
  EXPECT_EQ(e.lines[0].description, "FX revaluation of 1100 (EUR)");
  EXPECT_EQ(e.lines[0].debit_amount.to_string(), "10.0");
  EXPECT_EQ(e.lines[0].reference_type, "fx_revaluation");
  EXPECT_EQ(e.lines[0].reference_id, eur_asset.id);
  EXPECT_EQ(e.lines[1].description, "FX revaluation of 2100 (EUR)");
  EXPECT_EQ(e.lines[1].credit_amount.to_string(), "4.0");
  EXPECT_EQ(e.lines[2].description, "Unrealized FX gain/loss");
  EXPECT_EQ(e.lines[2].account_id, gain_loss_.id);
  EXPECT_EQ(e.lines[2].credit_amount.to_string(), "6.0");
  EXPECT_FALSE(e.lines[2].reference_id);
  EXPECT_EQ(balance(eur_asset), "110.0");
  EXPECT_EQ(balance(eur_loan), "44.0");

  // Unchanged rates and no new activity: the revaluation lines do not count
  // towards the foreign balance, so nothing is left to adjust.
  const long long entries = count("gl_journal_entries");
  // The foreign balance is still 100 while the carrying value is now 110.0, so 100 at 1.1 less
  // 110.0 leaves zero. Had the booked 10.0 counted as foreign currency, every rerun would adjust
  // again.
  auto again = revalue(Currency::USD);
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_EQ(again.value().lines.size(), 2u);
  EXPECT_TRUE(again.value().lines[0].adjustment.is_zero());
  EXPECT_TRUE(again.value().lines[1].adjustment.is_zero());
  EXPECT_TRUE(again.value().total_unrealized_gain_loss.is_zero());
  EXPECT_FALSE(again.value().journal_entry);
  EXPECT_EQ(count("gl_journal_entries"), entries);
}

TEST_F(LedgerFxRevaluation, InverseRateAndHalfEvenRoundingToTheBaseScale) {
  struct Case {
    const char* base_code;
    Currency base;
    const char* stored_base;  // the pair stored with the base currency first
    const char* stored_rate;
    const char* balance;
    const char* rate;
    const char* revalued;
  };
  // The rate is stored from base to EUR, so it has to be inverted: 1 / 0.5 is 2 and 1 / 0.008 is
  // 125. All four products are exact ties. Rounding half up would give 200.13 in the first case
  // and 13 in the third, so those two tell the rules apart; JPY has no decimal places.
  const std::vector<Case> cases = {
      {"USD", Currency::USD, "USD", "0.5", "100.0625", "2", "200.12"},   // 200.1250 -> .12
      {"USD", Currency::USD, "USD", "0.5", "100.0675", "2", "200.14"},   // 200.1350 -> .14
      {"JPY", Currency::JPY, "JPY", "0.008", "0.1", "125", "12"},        // 12.5 -> 12
      {"JPY", Currency::JPY, "JPY", "0.008", "0.108", "125", "14"},      // 13.500 -> 14
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    // Leaves only the pair stored below, so that no direct rate from EUR can be used in place of
    // the inverse.
    exec("DELETE FROM exchange_rates");
    // Every account but the one revalued is kept in the base currency.
    exec(std::string("UPDATE gl_accounts SET currency = '") + c.base_code + "'");
    // Created after the update above, which has just moved the EUR accounts of earlier rounds to
    // the base currency. In the other order this account would be converted as well and no line
    // would be left. The counter keeps the account numbers distinct.
    const GlAccount eur = fx_account("11" + std::to_string(n++), GlAccountType::Asset, "EUR");
    posted("2024-05-02", eur, cash_, c.balance);
    rate(c.stored_base, "EUR", c.stored_rate);
    auto r = revalue(c.base);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value().lines.size(), 1u);
    EXPECT_EQ(r.value().lines[0].rate.to_string(), c.rate);
    EXPECT_EQ(r.value().lines[0].revalued_value.to_string(), c.revalued);
    // Compared as decimals, because the stored balance may carry a different scale from the
    // expected text.
    EXPECT_EQ(dec(balance(eur).c_str()), dec(c.revalued));
  }
}

TEST_F(LedgerFxRevaluation, ForeignBalanceCountsEntriesWhoseEffectStands) {
  const GlAccount eur = fx_account("1100", GlAccountType::Asset, "EUR");
  const JournalEntry reversed = posted("2024-05-02", eur, cash_, "100");
  // The reversal is an entry of its own, dated a day later, that takes the 100 out again.
  ASSERT_TRUE(repo_->reverse_journal_entry(reversed.id, day("2024-05-03")).ok());
  const JournalEntry voided = posted("2024-05-04", eur, cash_, "30");
  ASSERT_TRUE(repo_->void_journal_entry(voided.id).ok());
  // The only activity that remains: 50 at 1.1 is 55.0, an adjustment of 5.0. Counting the voided
  // entry would show a foreign balance of 80, counting the draft one of 57.
  posted("2024-05-05", eur, cash_, "50");
  entry(request("2024-05-06", {debit(eur, "7"), credit(cash_, "7")}));  // a draft never counts
  rate("EUR", "USD", "1.1");

  auto r = revalue(Currency::USD);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.value().lines.size(), 1u);
  // The reversed entry and its reversal cancel; the voided one is undone.
  EXPECT_EQ(values(r.value().lines[0]), (std::vector<std::string>{"50", "50", "1.1", "55.0", "5.0", "5.0"}));
}

TEST_F(LedgerFxRevaluation, RefusalsBookNothing) {
  const GlAccount eur = fx_account("1100", GlAccountType::Asset, "EUR");
  fx_account("1200", GlAccountType::Asset, "GBP");  // no balance: needs no rate
  posted("2024-05-02", eur, cash_, "100");
  // Taken once before the loop, so an entry booked by any of the cases makes this one and all
  // later ones fail.
  const long long entries = count("gl_journal_entries");
  struct Case {
    std::string setup;
    std::optional<Currency> base;
    std::string message;
  };
  // The cases share one database and their setups add up, so their order matters. A stored rate of
  // zero cannot be inverted and is treated like no rate. The last case has to replace the base
  // currency 'XYZ' left by the one before and supply a usable rate; only then does the run get far
  // enough to miss the gain/loss account. Its lower-case 'usd' is accepted.
  const std::vector<Case> cases = {
      {"", Currency::USD, "Validation error: No exchange rate available for EUR -> USD"},
      {"INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, rate_at) VALUES "
       "('z', 'USD', 'EUR', '0', 'x')",
       Currency::USD, "Validation error: No exchange rate available for EUR -> USD"},
      {"", Currency::USDC,
       "Validation error: Base currency USDC is not a valid ISO code: currency code must be exactly 3 characters, "
       "got 4"},
      {"UPDATE store_currency_settings SET base_currency = 'XYZ'", std::nullopt,
       "Database error: Invalid store base currency \"XYZ\": Unknown currency code: XYZ"},
      {"DELETE FROM exchange_rates; INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, rate_at) "
       "VALUES ('e', 'EUR', 'USD', '1.1', 'x'); UPDATE store_currency_settings SET base_currency = 'usd'; "
       "UPDATE gl_accounts SET account_sub_type = NULL WHERE account_number = '7900'",
       std::nullopt, "Validation error: No FX gain/loss account configured for revaluation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (!c.setup.empty()) ASSERT_EQ(exec(c.setup), 0);
    auto r = revalue(c.base);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(count("gl_journal_entries"), entries);
    // Besides booking no entry, a refusal must not have moved the account's balance.
    EXPECT_EQ(balance(eur), "100");
  }
}

TEST_F(LedgerFxRevaluation, StoredBaseCurrencyOrUsd) {
  const GlAccount usd = fx_account("1100", GlAccountType::Asset, "USD");
  const GlAccount eur = fx_account("1200", GlAccountType::Asset, "EUR");
  posted("2024-05-02", eur, cash_, "10");
  // Gives a USD account a balance as well, so that there is something to convert when the base
  // currency is EUR.
  posted("2024-05-02", usd, cash_, "10");
  rate("EUR", "USD", "2");
  // Needed for the first run: with EUR as base, the USD accounts are the foreign ones. 0.5 is the
  // exact inverse of the other rate, so both directions agree.
  rate("USD", "EUR", "0.5");
  exec("UPDATE store_currency_settings SET base_currency = 'eur'");
  auto stored = revalue();
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value().base_currency.to_string(), "EUR");
  // With no settings row left, the base currency falls back to USD.
  exec("DELETE FROM store_currency_settings");
  auto fallback = revalue();
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  EXPECT_EQ(fallback.value().base_currency.to_string(), "USD");
  for (const RevaluationLine& l : fallback.value().lines) EXPECT_NE(l.currency.to_string(), "USD");
}

TEST_F(LedgerFxRevaluation, GainLossAccountChoice) {
  const GlAccount eur = fx_account("1100", GlAccountType::Asset, "EUR");
  // Its number sorts before 7900, so a choice by account number alone would pick this one.
  const GlAccount other_revenue = fx_account("7800", GlAccountType::Revenue, "USD", GlAccountSubType::OtherRevenue);
  // Has no sub type, so it can be found only through the configuration set further down.
  const GlAccount configured = fx_account("7000", GlAccountType::Expense, "USD");
  rate("EUR", "USD", "1.1");
  // Posts a fresh amount before each run, because an unchanged balance would book nothing. Each 10
  // adds 1.0 at the rate of 1.1. The gain/loss line is the last of the entry; without an entry an
  // empty id is returned, which matches none of the accounts.
  auto gain_loss_of = [&](const char* amount) {
    posted("2024-05-02", eur, cash_, amount);
    auto r = revalue(Currency::USD);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() && r.value().journal_entry ? r.value().journal_entry->lines.back().account_id : Uuid();
  };
  EXPECT_EQ(gain_loss_of("10"), gain_loss_.id);  // other expense before other revenue
  // An inactive account is passed over, and the choice moves on to the other-revenue account.
  exec("UPDATE gl_accounts SET status = 'inactive' WHERE id = '" + gain_loss_.id.to_string() + "'");
  EXPECT_EQ(gain_loss_of("10"), other_revenue.id);
  SetAutoPostingConfig config;
  config.config_name = "fx";
  // Only the gain/loss account matters to this test; the other six fields just need to name an
  // existing account.
  config.cash_account_id = config.accounts_receivable_account_id = config.inventory_account_id = cash_.id;
  config.accounts_payable_account_id = config.sales_revenue_account_id = config.cogs_account_id = cash_.id;
  config.fx_gain_loss_account_id = configured.id;
  ASSERT_TRUE(repo_->set_auto_posting_config(config).ok());
  // Makes 7900 eligible again, so the configured account has to win against an active candidate
  // and not merely fill a gap.
  exec("UPDATE gl_accounts SET status = 'active'");
  EXPECT_EQ(gain_loss_of("10"), configured.id);
}

TEST_F(LedgerFxRevaluation, EveryAccountOfALargeChartIsConsidered) {
  // 600 foreign accounts without balances sort before the one with a balance.
  ASSERT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) INSERT INTO gl_accounts (id, "
       "account_number, name, account_type, normal_balance, currency, created_at, updated_at) SELECT "
       "printf('00000000-0000-4000-8000-%012d', i), printf('0%04d', i), 'filler', 'asset', 'debit', 'EUR', "
       "'2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM n"),
            0);
  const GlAccount last = fx_account("9100", GlAccountType::Asset, "EUR");
  posted("2024-05-02", last, cash_, "10");
  rate("EUR", "USD", "3");
  auto r = revalue(Currency::USD);
  ASSERT_TRUE(r.ok()) << r.error();
  // The 600 accounts without a balance produce no line, but the run must not stop before it has
  // passed them.
  ASSERT_EQ(r.value().lines.size(), 1u);
  EXPECT_EQ(r.value().lines[0].account_id, last.id);
  // 10 at a rate of 3.
  EXPECT_EQ(balance(last), "30");
}

TEST_F(LedgerFxRevaluation, EntryLinesBalanceOnTheNormalSides) {
  // The builder is called directly with hand-made lines; only the fields set here are given values
  // by the test.
  RevaluationLine asset;
  asset.account_id = Uuid::new_v4();
  asset.account_number = "1";
  asset.currency = CurrencyCode::parse("EUR").value();
  asset.normal_balance = NormalBalance::Debit;
  // A debit-normal account that loses value is credited, and the gain/loss account takes the debit
  // of 10 that balances it. The amounts on the lines are positive; the sign decides the side.
  asset.adjustment = dec("-10");
  RevaluationLine unchanged = asset;
  // An adjustment of zero gets no line, so two inputs give one account line plus the balancing
  // one.
  unchanged.adjustment = dec("0");
  const Uuid gl = Uuid::new_v4();
  auto lines = build_fx_revaluation_lines({asset, unchanged}, gl);
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines.value().size(), 2u);
  EXPECT_EQ(lines.value()[0].credit_amount, dec("10"));
  EXPECT_EQ(lines.value()[1].account_id, gl);
  EXPECT_EQ(lines.value()[1].debit_amount, dec("10"));
  // With nothing to adjust, the balancing line is left out too, and the empty list means there is
  // no entry to book.
  auto none = build_fx_revaluation_lines({unchanged}, gl);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

TEST_F(LedgerFxRevaluation, PublishesOnlyWhenAnEntryWasBooked) {
  const GlAccount eur = fx_account("1100", GlAccountType::Asset, "EUR");
  posted("2024-05-02", eur, cash_, "100");
  rate("EUR", "USD", "1.25");
  events::EventBus bus;
  // Taken before the call to give the event's timestamp a lower bound.
  const Instant before = Instant::now();
  auto r = revalue_and_publish(*repo_, bus, day("2024-05-31"), Currency::USD);
  ASSERT_TRUE(r.ok()) << r.error();
  auto seen = bus.store().snapshot();
  ASSERT_EQ(seen.size(), 1u);
  const auto* e = seen[0].get<events::FxRevaluationPosted>();
  // The typed access gives a null pointer if the event is of another type, so this has to stop the
  // test before the fields are read.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->as_of_date, day("2024-05-31"));
  EXPECT_EQ(e->base_currency.to_string(), "USD");
  // 100 at 1.25 is 125.00, less the carrying value of 100.
  EXPECT_EQ(e->total_unrealized_gain_loss.to_string(), "25.00");
  EXPECT_EQ(e->journal_entry_id, r.value().journal_entry->id);
  EXPECT_GE(e->timestamp, before);

  // The first of these calls succeeds without an entry, since the rates have not changed. The
  // second fails because USDT has four letters and is not an ISO code. Neither may add to the one
  // event already in the store.
  ASSERT_TRUE(revalue_and_publish(*repo_, bus, day("2024-05-31"), Currency::USD).ok());  // nothing to book
  ASSERT_FALSE(revalue_and_publish(*repo_, bus, day("2024-05-31"), Currency::USDT).ok());
  EXPECT_EQ(bus.store().snapshot().size(), 1u);
}

}  // namespace
}  // namespace kestrune::ledger
