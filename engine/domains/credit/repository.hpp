// CreditRepository: the storage interface of customer credit, and its SQLite
// implementation, which holds nothing but the pool handle. Every operation
// returns its value or a CommerceError; none publishes an event or writes an
// outbox row.
//
// Every write is one write unit ("PRAGMA defer_foreign_keys = ON", "BEGIN
// IMMEDIATE", the statements, "COMMIT", retried from the start while the
// database is busy): a movement of the balance or the hold, its journal row,
// the recomputed available credit and the read-back land together or not at
// all. Amounts that must be positive are refused before a connection is
// taken. Reads run on a pooled connection outside any transaction.
//
// The lists of this module append " LIMIT n" only for a given limit (no
// default page, no maximum) and " OFFSET m" for a given offset.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/credit/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::credit {

class CreditRepository {
 public:
  virtual ~CreditRepository() = default;

  // ---- Accounts ----
  // A new active account whose available credit is its limit, read back. The
  // limit is not validated. A second account of a customer is a Conflict
  // ("UNIQUE constraint failed: credit_accounts.customer_id").
  virtual Result<CreditAccount, CommerceError> create_credit_account(CreateCreditAccount input) const = 0;
  virtual Result<std::optional<CreditAccount>, CommerceError> get_account(const Uuid& id) const = 0;
  virtual Result<std::optional<CreditAccount>, CommerceError> get_credit_account_by_customer(
      const Uuid& customer_id) const = 0;
  // NotFound for an unknown id. Writes the given fields, recomputes the
  // available credit and reads the account back.
  virtual Result<CreditAccount, CommerceError> update_account(const Uuid& id, UpdateCreditAccount changes) const = 0;
  // Newest created_at first. over_limit keeps the accounts whose balance is
  // above their limit; offset and limit then apply to what is kept.
  virtual Result<std::vector<CreditAccount>, CommerceError> list_accounts(CreditAccountFilter filter) const = 0;
  // NotFound without an account. Stores the new limit (not validated),
  // journals the change (new minus old, the reason as its note) and
  // recomputes the available credit.
  virtual Result<CreditAccount, CommerceError> adjust_credit_limit(const Uuid& customer_id, const Decimal& new_limit,
                                                                   const std::string& reason) const = 0;
  // Status suspended from any status; the notes grow by "\nSuspended: <reason>\n".
  virtual Result<CreditAccount, CommerceError> suspend_account(const Uuid& customer_id,
                                                               const std::string& reason) const = 0;
  // Status active from any status.
  virtual Result<CreditAccount, CommerceError> reactivate_account(const Uuid& customer_id) const = 0;

  // ---- Checks, reservations and charges ----
  // Whether `amount` fits the account's stored available credit. Without an
  // account: not approved, approval required, "No credit account found". An
  // account that is not active: not approved, "Account status: <status>".
  // Only reads.
  virtual Result<CreditCheckResult, CommerceError> check_credit(const Uuid& customer_id,
                                                                const Decimal& amount) const = 0;
  // "Credit reservation amount must be positive"; NotFound without an
  // account; "Insufficient available credit: requested <a>, available <b>"
  // beyond limit - balance - hold. An active reservation row, the hold raised.
  virtual Result<CreditAccount, CommerceError> reserve_credit(const Uuid& customer_id, const Uuid& order_id,
                                                              const Decimal& amount) const = 0;
  // Releases every active reservation of the customer's order and lowers the
  // hold by their sum (never below zero). No active reservation is not an
  // error. NotFound without an account.
  virtual Result<CreditAccount, CommerceError> release_credit_reservation(const Uuid& customer_id,
                                                                          const Uuid& order_id) const = 0;
  // "Credit charge amount must be positive"; NotFound without an account;
  // "Charge would exceed credit limit: new balance <b>, limit <l>". Raises
  // the balance, releases the order's reservations and journals the charge
  // (reference "order" and the order id).
  virtual Result<CreditAccount, CommerceError> charge_credit(const Uuid& customer_id, const Uuid& order_id,
                                                             const Decimal& amount) const = 0;

  // ---- Holds ----
  // An active hold, read back. A customer without an account fails on the
  // foreign key (ValidationError). Holds never change the account.
  virtual Result<CreditHold, CommerceError> place_hold(CreateCreditHold input) const = 0;
  virtual Result<std::optional<CreditHold>, CommerceError> get_hold(const Uuid& id) const = 0;
  // Newest placed_at first.
  virtual Result<std::vector<CreditHold>, CommerceError> list_holds(CreditHoldFilter filter) const = 0;
  // Marks the hold released (again, if it already was) with who, when and
  // the notes; NotFound for an unknown id.
  virtual Result<CreditHold, CommerceError> release_hold(ReleaseCreditHold input) const = 0;
  // The customer's active holds, newest first.
  virtual Result<std::vector<CreditHold>, CommerceError> get_holds_for_customer(const Uuid& customer_id) const = 0;
  // The order's holds of every status, newest first.
  virtual Result<std::vector<CreditHold>, CommerceError> get_holds_for_order(const Uuid& order_id) const = 0;

  // ---- Applications ----
  // A pending application with a new "CAPP-" number, read back. A number
  // that collides is a Conflict.
  virtual Result<CreditApplication, CommerceError> submit_application(CreateCreditApplication input) const = 0;
  virtual Result<std::optional<CreditApplication>, CommerceError> get_application(const Uuid& id) const = 0;
  // Newest submitted_at first.
  virtual Result<std::vector<CreditApplication>, CommerceError> list_applications(
      CreditApplicationFilter filter) const = 0;
  // NotFound for an unknown id; "Cannot review application in <status>
  // status" unless the application is pending, under review or waiting for
  // more information. Writes the decision; an approval with an approved
  // limit opens the customer's account at that limit or changes its limit
  // (journalled as "Credit application approved"), in the same unit.
  virtual Result<CreditApplication, CommerceError> review_application(ReviewCreditApplication input) const = 0;
  // Withdrawn from any status; the account is not touched. NotFound for an
  // unknown id.
  virtual Result<CreditApplication, CommerceError> withdraw_application(const Uuid& id) const = 0;

  // ---- The journal ----
  // One journal row whose running balance is the account's current balance;
  // the account is not changed. NotFound without an account.
  virtual Result<CreditTransaction, CommerceError> record_transaction(CreateCreditTransaction input) const = 0;
  // Newest created_at first.
  virtual Result<std::vector<CreditTransaction>, CommerceError> list_transactions(
      CreditTransactionFilter filter) const = 0;

  // ---- Payments and summaries ----
  // "Payment amount must be positive"; NotFound without an account;
  // "Payment exceeds current balance: payment <a>, balance <b>" above the
  // balance. Lowers the balance and journals the payment (reference type
  // "payment"). The account's status is not examined.
  virtual Result<CreditAccount, CommerceError> apply_payment(const Uuid& customer_id, const Decimal& amount,
                                                             const std::optional<Uuid>& reference_id) const = 0;
  // None without an account; active_holds counts the customer's active holds.
  virtual Result<std::optional<CreditAccountSummary>, CommerceError> get_account_summary(
      const Uuid& customer_id) const = 0;
  // One summary per account, newest first; the whole balance is current.
  virtual Result<std::vector<CreditAgingSummary>, CommerceError> list_account_summaries() const = 0;
  // The accounts whose balance is above their limit, newest first.
  virtual Result<std::vector<CreditAccount>, CommerceError> get_over_limit_customers() const = 0;
};

class SqliteCreditRepository final : public CreditRepository {
 public:
  explicit SqliteCreditRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<CreditAccount, CommerceError> create_credit_account(CreateCreditAccount input) const override;
  Result<std::optional<CreditAccount>, CommerceError> get_account(const Uuid& id) const override;
  Result<std::optional<CreditAccount>, CommerceError> get_credit_account_by_customer(
      const Uuid& customer_id) const override;
  Result<CreditAccount, CommerceError> update_account(const Uuid& id, UpdateCreditAccount changes) const override;
  Result<std::vector<CreditAccount>, CommerceError> list_accounts(CreditAccountFilter filter) const override;
  Result<CreditAccount, CommerceError> adjust_credit_limit(const Uuid& customer_id, const Decimal& new_limit,
                                                           const std::string& reason) const override;
  Result<CreditAccount, CommerceError> suspend_account(const Uuid& customer_id,
                                                       const std::string& reason) const override;
  Result<CreditAccount, CommerceError> reactivate_account(const Uuid& customer_id) const override;

  Result<CreditCheckResult, CommerceError> check_credit(const Uuid& customer_id,
                                                        const Decimal& amount) const override;
  Result<CreditAccount, CommerceError> reserve_credit(const Uuid& customer_id, const Uuid& order_id,
                                                      const Decimal& amount) const override;
  Result<CreditAccount, CommerceError> release_credit_reservation(const Uuid& customer_id,
                                                                  const Uuid& order_id) const override;
  Result<CreditAccount, CommerceError> charge_credit(const Uuid& customer_id, const Uuid& order_id,
                                                     const Decimal& amount) const override;

  Result<CreditHold, CommerceError> place_hold(CreateCreditHold input) const override;
  Result<std::optional<CreditHold>, CommerceError> get_hold(const Uuid& id) const override;
  Result<std::vector<CreditHold>, CommerceError> list_holds(CreditHoldFilter filter) const override;
  Result<CreditHold, CommerceError> release_hold(ReleaseCreditHold input) const override;
  Result<std::vector<CreditHold>, CommerceError> get_holds_for_customer(const Uuid& customer_id) const override;
  Result<std::vector<CreditHold>, CommerceError> get_holds_for_order(const Uuid& order_id) const override;

  Result<CreditApplication, CommerceError> submit_application(CreateCreditApplication input) const override;
  Result<std::optional<CreditApplication>, CommerceError> get_application(const Uuid& id) const override;
  Result<std::vector<CreditApplication>, CommerceError> list_applications(
      CreditApplicationFilter filter) const override;
  Result<CreditApplication, CommerceError> review_application(ReviewCreditApplication input) const override;
  Result<CreditApplication, CommerceError> withdraw_application(const Uuid& id) const override;

  Result<CreditTransaction, CommerceError> record_transaction(CreateCreditTransaction input) const override;
  Result<std::vector<CreditTransaction>, CommerceError> list_transactions(
      CreditTransactionFilter filter) const override;

  Result<CreditAccount, CommerceError> apply_payment(const Uuid& customer_id, const Decimal& amount,
                                                     const std::optional<Uuid>& reference_id) const override;
  Result<std::optional<CreditAccountSummary>, CommerceError> get_account_summary(
      const Uuid& customer_id) const override;
  Result<std::vector<CreditAgingSummary>, CommerceError> list_account_summaries() const override;
  Result<std::vector<CreditAccount>, CommerceError> get_over_limit_customers() const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::credit
