// SQLite credit movements: the credit check, order reservations and their
// release, charges, and the journal writer on its own. Each write is one unit
// together with its journal row and the recomputed available credit.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/credit/repository.hpp"
#include "engine/domains/credit/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::credit {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Reservations start as 'active', the status that both the summing and the release below look for.
constexpr std::string_view kInsertReservation =
    "INSERT INTO credit_reservations (id, customer_id, order_id, amount, status, created_at) "
    "VALUES (?, ?, ?, ?, 'active', ?)";
// Writes a finished amount instead of adding in SQL, because amounts are decimal texts and the
// arithmetic is done in Decimal. The old value must therefore be read in the same unit.
constexpr std::string_view kUpdateHold = "UPDATE credit_accounts SET hold_amount = ? WHERE customer_id = ?";
// The same conditions as in kReleaseReservations, so the sum covers exactly the rows that are
// released. Change both together.
constexpr std::string_view kActiveReservations =
    "SELECT amount FROM credit_reservations WHERE customer_id = ? AND order_id = ? AND status = 'active'";
constexpr std::string_view kReleaseReservations =
    "UPDATE credit_reservations SET status = 'released', released_at = ? "
    "WHERE customer_id = ? AND order_id = ? AND status = 'active'";
constexpr std::string_view kUpdateBalance = "UPDATE credit_accounts SET current_balance = ? WHERE customer_id = ?";

// Releases every active reservation of the order and lowers the hold by the
// sum of what it released (never below zero). Summing keeps the hold equal to
// the active reservations also when an order was reserved more than once.
Status<SqliteAccessError> release_order_reservations(Connection& c, const std::string& customer_id,
                                                     const std::string& order_id, const std::string& now) {
  // Without an active reservation nothing is added to this, and the hold is written back
  // unchanged.
  Decimal released;
  {
    // The sum has to be taken before the update, which makes these rows no longer active. The
    // inner block ends the select before the same table is written.
    KR_ASSIGN(Statement select, c.prepare_cached(kActiveReservations));
    select.bind_text(1, customer_id);
    select.bind_text(2, order_id);
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      // The view points into the current row and is valid only until the next step, so it is
      // parsed at once.
      KR_ASSIGN(std::string_view text, select.get_text_view(0));
      KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(text, "credit_reservation", "amount"));
      KR_ASSIGN(released, exact(released.checked_add(amount)));
    }
  }
  KR_TRY(storage::run_statement(c, kReleaseReservations, SqlParams{now, customer_id, order_id}));
  KR_ASSIGN(AccountAmounts amounts, read_account_amounts(c, customer_id));
  KR_ASSIGN(Decimal hold, exact(amounts.hold_amount.checked_sub(released)));
  // With a hold of 80 and 100 released the difference is -20, which is stored as 0.
  if (hold.is_negative()) hold = Decimal::zero();
  // Only the hold is written. The callers must recompute the available credit afterwards, and both
  // do.
  return storage::run_statement(c, kUpdateHold, SqlParams{hold.to_string(), customer_id});
}

}  // namespace

// Reads and reports but reserves nothing, so the answer can be out of date by the time of a
// reservation; reserve_credit tests the amounts again. A refusal is a normal result with a reason,
// and errors come only from the read.
Result<CreditCheckResult, CommerceError> SqliteCreditRepository::check_credit(const Uuid& customer_id,
                                                                              const Decimal& amount) const {
  CreditCheckResult result;
  result.customer_id = customer_id;
  result.requested_amount = amount;
  result.checked_at = Instant::now();
  KR_ASSIGN(std::optional<CreditAccount> account, get_credit_account_by_customer(customer_id));
  if (!account) {
    // Without an account the limit, balance and available credit of the result are left unset.
    result.requires_approval = true;
    result.reason = std::string(kNoCreditAccountReason);
    return result;
  }
  result.credit_limit = account->credit_limit;
  result.available_credit = account->available_credit;
  result.current_balance = account->current_balance;
  // Tested before the amounts: an account that is not active is turned down even with enough
  // credit, and this branch does not ask for approval.
  if (account->status != CreditAccountStatus::Active) {
    result.reason = "Account status: " + std::string(credit_account_status_text(account->status));
  } else if (account->available_credit >= amount) {
    // An amount equal to the available credit is approved.
    result.approved = true;
  } else {
    result.requires_approval = true;
    // "$" whatever the account's currency: the text is read by people, and
    // the amounts beside it carry no currency either.
    result.reason = "Insufficient credit: available $" + account->available_credit.to_string() + ", required $" +
                    amount.to_string();
  }
  return result;
}

Result<CreditAccount, CommerceError> SqliteCreditRepository::reserve_credit(const Uuid& customer_id,
                                                                            const Uuid& order_id,
                                                                            const Decimal& amount) const {
  // A negative amount would lower the hold and so raise the available credit; zero would leave an
  // empty reservation.
  if (!amount.is_positive()) return Err(CommerceError::validation_error("Credit reservation amount must be positive"));
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string customer = customer_id.to_string();
  const std::string order = order_id.to_string();
  const std::string amount_text = amount.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    KR_ASSIGN(AccountAmounts amounts, read_account_amounts(c, customer));
    // Worked out from the three amounts and not from the stored available credit. With limit 1000,
    // balance 300 and hold 200 the headroom is 700 and 500 is available: a request for 500 passes,
    // 500.01 is refused.
    KR_ASSIGN(Decimal headroom, exact(amounts.credit_limit.checked_sub(amounts.current_balance)));
    KR_ASSIGN(Decimal available, exact(headroom.checked_sub(amounts.hold_amount)));
    if (amount > available) {
      return refused("Insufficient available credit: requested " + amount_text + ", available " +
                     available.to_string());
    }
    // Computed before the first write, so an overflow is refused with nothing stored.
    KR_ASSIGN(Decimal hold, exact(amounts.hold_amount.checked_add(amount)));
    // The reservation row and the raised hold belong together: release later lowers the hold by
    // the sum of these rows.
    KR_TRY(storage::run_statement(c, kInsertReservation, SqlParams{id, customer, order, amount_text, now}));
    KR_TRY(storage::run_statement(c, kUpdateHold, SqlParams{hold.to_string(), customer}));
    // Must follow the hold update, which it reads. No journal row is added, since a reservation
    // leaves the balance as it is.
    KR_TRY(recompute_available_credit(c, customer));
    return require_account_by_customer(c, customer);
  });
}

Result<CreditAccount, CommerceError> SqliteCreditRepository::release_credit_reservation(const Uuid& customer_id,
                                                                                        const Uuid& order_id) const {
  const std::string now = Instant::now().to_rfc3339();
  const std::string customer = customer_id.to_string();
  const std::string order = order_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    // A second call for the same order finds no active rows, so the hold is not lowered twice. A
    // customer without an account ends here with NotFound.
    KR_TRY(release_order_reservations(c, customer, order, now));
    KR_TRY(recompute_available_credit(c, customer));
    return require_account_by_customer(c, customer);
  });
}

// Moves an order from reserved to owed. With limit 1000, balance 300 and hold 200 for this order,
// a charge of 200 gives balance 500 and hold 0, and the available credit stays at 500.
Result<CreditAccount, CommerceError> SqliteCreditRepository::charge_credit(const Uuid& customer_id,
                                                                           const Uuid& order_id,
                                                                           const Decimal& amount) const {
  // A negative amount would reduce what the customer owes and still be journaled as a charge.
  if (!amount.is_positive()) return Err(CommerceError::validation_error("Credit charge amount must be positive"));
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string customer = customer_id.to_string();
  const std::string order = order_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    KR_ASSIGN(AccountAmounts amounts, read_account_amounts(c, customer));
    KR_ASSIGN(Decimal balance, exact(amounts.current_balance.checked_add(amount)));
    // The hold plays no part here: the order's own reservation is still
    // counted in it, and is released just below.
    if (balance > amounts.credit_limit) {
      return refused("Charge would exceed credit limit: new balance " + balance.to_string() + ", limit " +
                     amounts.credit_limit.to_string());
    }
    // Has to come before the journal row, which takes its running balance from the account as
    // stored at that moment.
    KR_TRY(storage::run_statement(c, kUpdateBalance, SqlParams{balance.to_string(), customer}));
    // Releases the order's whole reservation, also when the charge is smaller: 200 reserved and
    // 150 charged frees the other 50. An order without a reservation can be charged too.
    KR_TRY(release_order_reservations(c, customer, order, now_text));
    CreateCreditTransaction entry;
    entry.customer_id = customer_id;
    entry.transaction_type = CreditTransactionType::Charge;
    entry.amount = amount;
    entry.reference_type = "order";
    entry.reference_id = order_id;
    KR_TRY(append_credit_transaction(c, entry, now));
    // Comes after both the balance and the hold have changed, so one recomputation covers the two.
    KR_TRY(recompute_available_credit(c, customer));
    return require_account_by_customer(c, customer);
  });
}

// Adds to the journal only. The amount is not applied to the account, so the running balance in
// the row is the current balance without it.
Result<CreditTransaction, CommerceError> SqliteCreditRepository::record_transaction(
    CreateCreditTransaction input) const {
  const Instant now = Instant::now();
  return storage::run_write_unit(pool_, [&](Connection& c) { return append_credit_transaction(c, input, now); });
}

}  // namespace kestrune::credit
