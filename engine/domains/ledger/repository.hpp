// GeneralLedgerRepository: the storage interface of the general ledger, and
// its SQLite implementation, which holds nothing but the pool handle.
//
// Accounts and periods are written by single autocommit statements, with no
// transaction and no retry beyond the connection's busy wait. Creating a
// journal entry is one plain "BEGIN IMMEDIATE" transaction; posting, voiding
// and reversing are retrying write units. Posting alone writes an outbox row
// ("ledger.journal_entry_posted.v1"). Reports read one statement each and
// write nothing.
//
// The operations keep the order of the full interface. The automatic
// postings are made of the operations above them and hold no transaction
// across their steps. The period close and the revaluation each read what
// they book and book it in one write unit, so racing calls book once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::ledger {

class GeneralLedgerRepository {
 public:
  virtual ~GeneralLedgerRepository() = default;

  // ---- Accounts ----
  // Stores an active account with balance 0 and the normal balance of its
  // type, then reads it back. A duplicate number is a Conflict, an unknown
  // parent a ValidationError (both with the database's message).
  virtual Result<GlAccount, CommerceError> create_account(const CreateGlAccount& input) const = 0;
  virtual Result<std::optional<GlAccount>, CommerceError> get_account(const Uuid& id) const = 0;
  // Exact, case-sensitive number.
  virtual Result<std::optional<GlAccount>, CommerceError> get_account_by_number(
      const std::string& account_number) const = 0;
  // Writes the given fields only (none: no statement) and reads the account
  // back; NotFound for an unknown id.
  virtual Result<GlAccount, CommerceError> update_account(const Uuid& id, const UpdateGlAccount& input) const = 0;
  // By account number; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<GlAccount>, CommerceError> list_accounts(const GlAccountFilter& filter) const = 0;
  virtual Result<std::vector<GlAccount>, CommerceError> list_all_accounts() const = 0;
  // Refused ("Cannot delete account with existing transactions") while any
  // journal line names the account; an unknown id succeeds.
  virtual Status<CommerceError> delete_account(const Uuid& id) const = 0;
  // Creates the default chart's accounts whose numbers are free, in chart
  // order, and gives those created; stops at the first failure.
  virtual Result<std::vector<GlAccount>, CommerceError> initialize_chart_of_accounts() const = 0;

  // ---- Periods ----
  // A new period in status future; a duplicate (fiscal year, number) is a
  // Conflict.
  virtual Result<GlPeriod, CommerceError> create_period(const CreateGlPeriod& input) const = 0;
  virtual Result<std::optional<GlPeriod>, CommerceError> get_period(const Uuid& id) const = 0;
  // The open period that starts last.
  virtual Result<std::optional<GlPeriod>, CommerceError> get_current_period() const = 0;
  // A period whose dates (both inclusive) hold `date`.
  virtual Result<std::optional<GlPeriod>, CommerceError> get_period_for_date(const Date& date) const = 0;
  virtual Result<std::vector<GlPeriod>, CommerceError> list_periods(const GlPeriodFilter& filter) const = 0;
  // The four moves future->open, open->closed, closed->locked and
  // closed->open. A period in another status is returned unchanged without
  // an error; an unknown id is NotFound.
  virtual Result<GlPeriod, CommerceError> open_period(const Uuid& id) const = 0;
  virtual Result<GlPeriod, CommerceError> close_period(const Uuid& id, const std::string& closed_by) const = 0;
  virtual Result<GlPeriod, CommerceError> lock_period(const Uuid& id, const std::string& locked_by) const = 0;
  virtual Result<GlPeriod, CommerceError> reopen_period(const Uuid& id) const = 0;

  // ---- Journal entries ----
  // Numbers and stores a draft (source "manual") in the open period holding
  // its date, every line single-sided; with auto_post and balanced totals it
  // is then posted as "system" (a failed posting leaves the draft stored).
  virtual Result<JournalEntry, CommerceError> create_journal_entry(const CreateJournalEntry& input) const = 0;
  // The entry with its lines, or none.
  virtual Result<std::optional<JournalEntry>, CommerceError> get_journal_entry(const Uuid& id) const = 0;
  virtual Result<std::optional<JournalEntry>, CommerceError> get_journal_entry_by_number(
      const std::string& entry_number) const = 0;
  // Newest entry date first, each entry with its lines; 500 without a limit.
  virtual Result<std::vector<JournalEntry>, CommerceError> list_journal_entries(
      const JournalEntryFilter& filter) const = 0;
  // Checks the draft, moves every line's account balance, marks it posted by
  // `posted_by` and leaves the outbox row, all in one write unit. An entry
  // whose period is not open is refused ("Period is not open for posting").
  virtual Result<JournalEntry, CommerceError> post_journal_entry(const Uuid& id,
                                                                 const std::string& posted_by) const = 0;
  // Undoes a posted entry's balance effect and marks it voided, in one unit.
  virtual Result<JournalEntry, CommerceError> void_journal_entry(const Uuid& id) const = 0;
  // Marks a posted entry reversed and books and posts its mirror entry on
  // `reversal_date`, linking the two; all in one unit. Gives the new entry.
  virtual Result<JournalEntry, CommerceError> reverse_journal_entry(const Uuid& id,
                                                                    const Date& reversal_date) const = 0;
  // The lines of one entry by line number; empty for an unknown id.
  virtual Result<std::vector<JournalEntryLine>, CommerceError> get_journal_lines(const Uuid& entry_id) const = 0;

  // ---- Automatic posting ----
  // The active configuration, or none. With several active rows (which
  // set_auto_posting_config never leaves) whichever SQLite gives first.
  virtual Result<std::optional<AutoPostingConfig>, CommerceError> get_auto_posting_config() const = 0;
  // Deactivates every row and stores `input` as the active one, in one write
  // unit: a failed insert (an unknown account in a required column is
  // "FOREIGN KEY constraint failed") keeps the earlier configuration active.
  // Gives the new row as read back.
  virtual Result<AutoPostingConfig, CommerceError> set_auto_posting_config(
      const SetAutoPostingConfig& input) const = 0;

  // Each reads the amount and the date of one source row by id and books a
  // two-line entry between two configured accounts, posted at once as
  // "system" through create_journal_entry. The dates are RFC 3339 texts; the
  // entry is dated in the text's own offset. Every call books a new entry,
  // also for a document posted before. Failures: "Auto-posting not
  // configured" (ValidationError), NotFound for an unknown id, DatabaseError
  // "invalid <column> <text>: <reason>" for an unreadable date, and the
  // errors of creation and posting.
  virtual Result<JournalEntry, CommerceError> auto_post_invoice(const Uuid& invoice_id) const = 0;
  virtual Result<JournalEntry, CommerceError> auto_post_payment(const Uuid& payment_id) const = 0;
  virtual Result<JournalEntry, CommerceError> auto_post_ap_bill(const Uuid& bill_id) const = 0;
  virtual Result<JournalEntry, CommerceError> auto_post_ap_payment(const Uuid& payment_id) const = 0;
  // "sale" and "issue" (exactly) move cost from inventory to cost of goods
  // sold; every other type moves it the other way.
  virtual Result<JournalEntry, CommerceError> auto_post_cost_transaction(const Uuid& transaction_id) const = 0;
  // Needs a configured bad debt account ("Bad debt expense account not
  // configured", checked before the source row is read).
  virtual Result<JournalEntry, CommerceError> auto_post_ar_write_off(const Uuid& write_off_id) const = 0;

  // ---- Reports ----
  // Active posting accounts, balances split by normal side. `as_of_date` is
  // recorded only: balances are those of the moment the report runs.
  virtual Result<TrialBalance, CommerceError> get_trial_balance(const Date& as_of_date) const = 0;
  virtual Result<BalanceSheet, CommerceError> get_balance_sheet(const Date& as_of_date) const = 0;
  // Net activity of revenue and expense accounts in the entries dated in the
  // range (both inclusive) that carry a balance effect: posted entries, and
  // reversed ones (whose reversal is itself posted). Voided entries do not
  // count.
  virtual Result<IncomeStatement, CommerceError> get_income_statement(const Date& start_date,
                                                                      const Date& end_date) const = 0;
  virtual Result<std::optional<Decimal>, CommerceError> get_account_balance(const Uuid& account_id) const = 0;
  // One account's lines, newest entry date first; only status, from_date,
  // to_date and limit of the filter apply.
  virtual Result<std::vector<JournalEntryLine>, CommerceError> get_account_ledger(
      const Uuid& account_id, const JournalEntryFilter& filter) const = 0;

  // ---- Period end ----
  // Books the posted closing entry of an open period (dated its end date,
  // type closing, source document "period_close") that moves its revenue
  // and expense activity into the first retained earnings account by
  // number, then closes the period for `closed_by`. Refusals: "Period must
  // be open to close", "No net income to close", "Retained earnings account
  // not found". When nothing is left to close but the period already holds
  // its posted closing entry (an earlier call that failed to close the
  // period), the period is closed and that entry returned. One write unit:
  // of racing closes one books and closes, the others find the period
  // closed.
  virtual Result<JournalEntry, CommerceError> close_period_to_retained_earnings(
      const Uuid& period_id, const std::string& closed_by) const = 0;
  // Revalues every active posting account whose currency is not the base
  // currency (the argument, else the store's, else USD) at the stored rate
  // of its pair, and books the differences in one posted adjusting entry
  // against the FX gain/loss account. A run with nothing to adjust writes
  // nothing and carries no entry. Rates whose source is 'seed' (the
  // schema's samples) do not count. The balances are read and the entry
  // booked in one write unit, so racing runs book the adjustment once.
  virtual Result<RevaluationResult, CommerceError> revalue_fx(const Date& as_of_date,
                                                             std::optional<Currency> base_currency) const = 0;

  // ---- Account batches (no item limit) ----
  // create_account per item; failures are reported per item, never as a whole.
  virtual Result<BatchResult<GlAccount>, CommerceError> create_accounts_batch(
      const std::vector<CreateGlAccount>& inputs) const = 0;
  // The accounts found, in input order; unknown ids are skipped.
  virtual Result<std::vector<GlAccount>, CommerceError> get_accounts_batch(const std::vector<Uuid>& ids) const = 0;
};

class SqliteGeneralLedgerRepository final : public GeneralLedgerRepository {
 public:
  explicit SqliteGeneralLedgerRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<GlAccount, CommerceError> create_account(const CreateGlAccount& input) const override;
  Result<std::optional<GlAccount>, CommerceError> get_account(const Uuid& id) const override;
  Result<std::optional<GlAccount>, CommerceError> get_account_by_number(
      const std::string& account_number) const override;
  Result<GlAccount, CommerceError> update_account(const Uuid& id, const UpdateGlAccount& input) const override;
  Result<std::vector<GlAccount>, CommerceError> list_accounts(const GlAccountFilter& filter) const override;
  Result<std::vector<GlAccount>, CommerceError> list_all_accounts() const override;
  Status<CommerceError> delete_account(const Uuid& id) const override;
  Result<std::vector<GlAccount>, CommerceError> initialize_chart_of_accounts() const override;

  Result<GlPeriod, CommerceError> create_period(const CreateGlPeriod& input) const override;
  Result<std::optional<GlPeriod>, CommerceError> get_period(const Uuid& id) const override;
  Result<std::optional<GlPeriod>, CommerceError> get_current_period() const override;
  Result<std::optional<GlPeriod>, CommerceError> get_period_for_date(const Date& date) const override;
  Result<std::vector<GlPeriod>, CommerceError> list_periods(const GlPeriodFilter& filter) const override;
  Result<GlPeriod, CommerceError> open_period(const Uuid& id) const override;
  Result<GlPeriod, CommerceError> close_period(const Uuid& id, const std::string& closed_by) const override;
  Result<GlPeriod, CommerceError> lock_period(const Uuid& id, const std::string& locked_by) const override;
  Result<GlPeriod, CommerceError> reopen_period(const Uuid& id) const override;

  Result<JournalEntry, CommerceError> create_journal_entry(const CreateJournalEntry& input) const override;
  Result<std::optional<JournalEntry>, CommerceError> get_journal_entry(const Uuid& id) const override;
  Result<std::optional<JournalEntry>, CommerceError> get_journal_entry_by_number(
      const std::string& entry_number) const override;
  Result<std::vector<JournalEntry>, CommerceError> list_journal_entries(
      const JournalEntryFilter& filter) const override;
  Result<JournalEntry, CommerceError> post_journal_entry(const Uuid& id, const std::string& posted_by) const override;
  Result<JournalEntry, CommerceError> void_journal_entry(const Uuid& id) const override;
  Result<JournalEntry, CommerceError> reverse_journal_entry(const Uuid& id, const Date& reversal_date) const override;
  Result<std::vector<JournalEntryLine>, CommerceError> get_journal_lines(const Uuid& entry_id) const override;

  Result<std::optional<AutoPostingConfig>, CommerceError> get_auto_posting_config() const override;
  Result<AutoPostingConfig, CommerceError> set_auto_posting_config(const SetAutoPostingConfig& input) const override;
  Result<JournalEntry, CommerceError> auto_post_invoice(const Uuid& invoice_id) const override;
  Result<JournalEntry, CommerceError> auto_post_payment(const Uuid& payment_id) const override;
  Result<JournalEntry, CommerceError> auto_post_ap_bill(const Uuid& bill_id) const override;
  Result<JournalEntry, CommerceError> auto_post_ap_payment(const Uuid& payment_id) const override;
  Result<JournalEntry, CommerceError> auto_post_cost_transaction(const Uuid& transaction_id) const override;
  Result<JournalEntry, CommerceError> auto_post_ar_write_off(const Uuid& write_off_id) const override;

  Result<TrialBalance, CommerceError> get_trial_balance(const Date& as_of_date) const override;
  Result<BalanceSheet, CommerceError> get_balance_sheet(const Date& as_of_date) const override;
  Result<IncomeStatement, CommerceError> get_income_statement(const Date& start_date,
                                                              const Date& end_date) const override;
  Result<std::optional<Decimal>, CommerceError> get_account_balance(const Uuid& account_id) const override;
  Result<std::vector<JournalEntryLine>, CommerceError> get_account_ledger(
      const Uuid& account_id, const JournalEntryFilter& filter) const override;

  Result<JournalEntry, CommerceError> close_period_to_retained_earnings(const Uuid& period_id,
                                                                       const std::string& closed_by) const override;
  Result<RevaluationResult, CommerceError> revalue_fx(const Date& as_of_date,
                                                     std::optional<Currency> base_currency) const override;

  Result<BatchResult<GlAccount>, CommerceError> create_accounts_batch(
      const std::vector<CreateGlAccount>& inputs) const override;
  Result<std::vector<GlAccount>, CommerceError> get_accounts_batch(const std::vector<Uuid>& ids) const override;

 private:
  // The entry read back after a committed write; NotFound when it is gone.
  Result<JournalEntry, CommerceError> read_back_entry(const Uuid& id) const;

  struct AutoPostSource;
  // The shared road of the six automatic postings.
  Result<JournalEntry, CommerceError> auto_post(const Uuid& id, const AutoPostSource& source) const;

  storage::DbPool pool_;
};

}  // namespace kestrune::ledger
