// SQLite credit payments, the journal listing and the account reports.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/credit/repository.hpp"
#include "engine/domains/credit/rows.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::credit {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;

// Lowers a customer's balance by a payment, lists the credit journal and builds the account
// reports. A payment runs its balance check, balance update, journal entry and available credit
// refresh on the single connection of one write unit, so each step works on what the step before
// it left. The reports hold no SQL of their own: they call the repository's account and hold
// readers and copy the results into summary records.
constexpr std::string_view kUpdateBalance = "UPDATE credit_accounts SET current_balance = ? WHERE customer_id = ?";

}  // namespace

Result<std::vector<CreditTransaction>, CommerceError> SqliteCreditRepository::list_transactions(
    CreditTransactionFilter filter) const {
  // The condition 1=1 is true for each row, so an empty filter still gives valid SQL and the
  // journal is listed for all customers.
  storage::StatementBuilder q{std::string(kTransactionColumns)};
  q.append(" WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.transaction_type) {
    q.equal("transaction_type", std::string(credit_transaction_type_text(*filter.transaction_type)));
  }
  q.append(" ORDER BY created_at DESC");
  q.optional_page(filter.limit, filter.offset);
  return storage::query_rows<CreditTransaction>(pool_, q.sql(), q.params(), map_credit_transaction_row);
}

Result<CreditAccount, CommerceError> SqliteCreditRepository::apply_payment(
    const Uuid& customer_id, const Decimal& amount, const std::optional<Uuid>& reference_id) const {
  // Zero and negative amounts are refused before a write unit is opened. The amount is subtracted
  // further down, so -5 against a balance of 20 would raise it to 25.
  if (!amount.is_positive()) return Err(CommerceError::validation_error("Payment amount must be positive"));
  const Instant now = Instant::now();
  const std::string customer = customer_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    KR_ASSIGN(AccountAmounts amounts, read_account_amounts(c, customer));
    // An excess would have nowhere to go: the balance cannot fall below zero
    // and the account keeps no credit balance, so it is refused instead of
    // being journalled and lost.
    if (amount > amounts.current_balance) {
      // The comparison is strict, so a payment equal to the balance is accepted: with 100 owed,
      // paying 100 leaves 0 and paying 100.01 is refused. Nothing has been written when this
      // returns.
      return refused("Payment exceeds current balance: payment " + amount.to_string() + ", balance " +
                     amounts.current_balance.to_string());
    }
    KR_ASSIGN(Decimal balance, exact(amounts.current_balance.checked_sub(amount)));
    // Writes the computed balance itself, not a difference, so it is right only together with the
    // amounts read earlier in this same unit.
    KR_TRY(storage::run_statement(c, kUpdateBalance, SqlParams{balance.to_string(), customer}));
    CreateCreditTransaction entry;
    entry.customer_id = customer_id;
    entry.transaction_type = CreditTransactionType::Payment;
    entry.amount = amount;
    entry.reference_type = "payment";
    entry.reference_id = reference_id;
    // The entry keeps the amount positive; its Payment type is what marks it as a reduction.
    KR_TRY(append_credit_transaction(c, entry, now));
    // Has to follow the balance update, because it works from the stored account, and has to
    // precede the final read, which returns the refreshed row.
    KR_TRY(recompute_available_credit(c, customer));
    return require_account_by_customer(c, customer);
  });
}

Result<std::optional<CreditAccountSummary>, CommerceError> SqliteCreditRepository::get_account_summary(
    const Uuid& customer_id) const {
  KR_ASSIGN(std::optional<CreditAccount> account, get_credit_account_by_customer(customer_id));
  // A customer without an account is a success with an empty optional, not an error, and the holds
  // are then not queried.
  if (!account) return std::optional<CreditAccountSummary>();
  KR_ASSIGN(std::vector<CreditHold> holds, get_holds_for_customer(customer_id));
  CreditAccountSummary summary;
  summary.customer_id = customer_id;
  summary.credit_limit = account->credit_limit;
  summary.current_balance = account->current_balance;
  summary.available_credit = account->available_credit;
  summary.active_holds = static_cast<std::uint32_t>(holds.size());
  return std::optional<CreditAccountSummary>(std::move(summary));
}

Result<std::vector<CreditAgingSummary>, CommerceError> SqliteCreditRepository::list_account_summaries() const {
  KR_ASSIGN(std::vector<CreditAccount> accounts, list_accounts(CreditAccountFilter{}));
  std::vector<CreditAgingSummary> out;
  out.reserve(accounts.size());
  for (const CreditAccount& account : accounts) {
    CreditAgingSummary summary;
    summary.customer_id = account.customer_id;
    summary.current = account.current_balance;
    summary.total = account.current_balance;
    out.push_back(std::move(summary));
  }
  return out;
}

Result<std::vector<CreditAccount>, CommerceError> SqliteCreditRepository::get_over_limit_customers() const {
  CreditAccountFilter filter;
  // The selection is left to list_accounts; no limit is compared here.
  filter.over_limit = true;
  return list_accounts(filter);
}

}  // namespace kestrune::credit
