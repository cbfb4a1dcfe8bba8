// Fixture of the general-ledger engine tests: a fresh database file with the
// whole schema, the repository over its pool, and short ways to make
// accounts, periods and entries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/domains/ledger/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::ledger::testing {

// Builds ledger test data through the repository and reads stored columns back by SQL, so a test
// can compare what a call returned with what was written. Lines from debit() and credit() go into
// request(), whose result entry() creates; posted() runs that chain for a balanced pair. SetUp has
// to run before the helpers that use repo_. Failed creates are recorded and give back a default
// object, whereas dec(), day() and the period moves take value() at once and so expect input that
// succeeds.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }
inline Date day(const char* text) { return Date::parse(text).value(); }

class Ledger : public customers::testing::DatabaseFile {
 protected:
  // A fixture that overrides this must call it before it creates accounts, periods or entries.
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteGeneralLedgerRepository>(pool_);
  }

  GlAccount account(const std::string& number, GlAccountType type, const std::string& name = "") {
    CreateGlAccount input;
    input.account_number = number;
    input.name = name.empty() ? "Account " + number : name;
    input.account_type = type;
    auto created = repo_->create_account(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : GlAccount{};
  }

  // A period over [start, end] moved to `status` through the real moves.
  GlPeriod period(const char* start, const char* end, GlPeriodStatus status = GlPeriodStatus::Open,
                  std::int32_t number = 0) {
    CreateGlPeriod input;
    input.period_name = std::string("P ") + start;
    input.fiscal_year = day(start).year();
    // Zero means "take the month of the start date": a period from 2026-01-01 gets number 1. A
    // test that needs another number passes it.
    input.period_number = number ? number : static_cast<std::int32_t>(day(start).month());
    input.start_date = day(start);
    input.end_date = day(end);
    auto created = repo_->create_period(input);
    EXPECT_TRUE(created.ok()) << created.error();
    // Stops here so that the moves below never run on the id of a default period.
    if (!created.ok()) return GlPeriod{};
    GlPeriod p = created.value();
    // Moves run in order and each builds on the one before: Locked passes through open, close and
    // lock, and Future makes none. Reassigning p keeps the returned copy at the last state
    // reached.
    if (status != GlPeriodStatus::Future) p = repo_->open_period(p.id).value();
    if (status == GlPeriodStatus::Closed || status == GlPeriodStatus::Locked)
      p = repo_->close_period(p.id, "tester").value();
    if (status == GlPeriodStatus::Locked) p = repo_->lock_period(p.id, "tester").value();
    return p;
  }

  // Sets the opposite side to an explicit zero; credit() mirrors this.
  static CreateJournalEntryLine debit(const GlAccount& a, const char* amount) {
    CreateJournalEntryLine l;
    l.account_id = a.id;
    l.debit_amount = dec(amount);
    l.credit_amount = Decimal::zero();
    l.description = "debit " + a.account_number;
    return l;
  }
  static CreateJournalEntryLine credit(const GlAccount& a, const char* amount) {
    CreateJournalEntryLine l;
    l.account_id = a.id;
    l.debit_amount = Decimal::zero();
    l.credit_amount = dec(amount);
    l.description = "credit " + a.account_number;
    return l;
  }
  // Does not check that the lines balance, so a test can also build a request meant to be refused.
  // With auto_post left false the entry is created as a draft.
  static CreateJournalEntry request(const char* date, std::vector<CreateJournalEntryLine> lines,
                                    bool auto_post = false, const std::string& description = "entry") {
    CreateJournalEntry input;
    input.entry_date = day(date);
    input.description = description;
    input.lines = std::move(lines);
    input.auto_post = auto_post;
    return input;
  }
  JournalEntry entry(const CreateJournalEntry& input) {
    auto created = repo_->create_journal_entry(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : JournalEntry{};
  }
  // A posted entry: debit `d`, credit `c`, both `amount`.
  JournalEntry posted(const char* date, const GlAccount& d, const GlAccount& c, const char* amount,
                      const std::string& description = "entry") {
    return entry(request(date, {debit(d, amount), credit(c, amount)}, true, description));
  }

  // Returns the stored text itself, so a comparison also sees decimals such as the trailing zero
  // of "9.50".
  std::string balance(const GlAccount& a) const {
    return text("SELECT current_balance FROM gl_accounts WHERE id = '" + a.id.to_string() + "'");
  }
  // The column goes into the SQL as written, so an expression over the entry's row works as well
  // as a plain name.
  std::string entry_column(const Uuid& id, const std::string& column) const {
    return text("SELECT " + column + " FROM gl_journal_entries WHERE id = '" + id.to_string() + "'");
  }
  long long count(const std::string& table) const { return value("SELECT COUNT(*) FROM " + table); }

  // Null until SetUp runs, and rebuilt for each test, since GoogleTest makes a new fixture object
  // every time.
  std::unique_ptr<SqliteGeneralLedgerRepository> repo_;
};

}  // namespace kestrune::ledger::testing
