// The x402 credit ledger over SQLite.
#include <limits>
#include <string>
#include <utility>

#include "engine/core/party_address.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/domains/x402/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::x402 {

using storage::Connection;
using storage::PooledConnection;
using storage::SqliteAccessError;
using storage::SqlParams;
using storage::Statement;

namespace {

// The three columns together name one account. The order of the placeholders must match the list
// that account_key returns: payer, asset, network.
constexpr std::string_view kSelectAccount =
    "SELECT * FROM x402_credit_accounts WHERE payer_address = ? AND asset = ? AND network = ?";

// Puts the payer into canonical form before it is used as a key, as ensure_account and
// apply_transaction do before they write. Without this step a differently written form of the same
// address would miss the row they stored.
SqlParams account_key(std::string_view payer, X402Asset asset, X402Network network) {
  return {canonical_party_address(payer), std::string(x402_asset_storage_text(asset)),
          std::string(x402_network_text(network))};
}

}  // namespace

// No matching account comes back as an empty optional, not an error. ensure_account turns that
// into NotFound and get_balance turns it into zero.
Result<std::optional<X402CreditAccount>, CommerceError> SqliteX402CreditRepository::get_account(
    std::string_view payer_address, X402Asset asset, X402Network network) const {
  return storage::query_optional_row<X402CreditAccount>(pool_, kSelectAccount, account_key(payer_address, asset, network),
                                                        map_x402_credit_account_row);
}

// Inserts first and reads second, without testing for the row beforehand. When the insert
// conflicts with an existing account, OR IGNORE drops the new id and the zero balance, and the
// read returns the account with the balance it already had.
Result<X402CreditAccount, CommerceError> SqliteX402CreditRepository::ensure_account(const std::string& payer_address,
                                                                                    X402Asset asset,
                                                                                    X402Network network) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // One instant serves both timestamps, so a new account starts with created_at equal to
  // updated_at.
  const std::string at = Instant::now().to_rfc3339();
  const std::string payer = canonical_party_address(payer_address);
  auto inserted = storage::run_statement(
      connection.get(),
      "INSERT OR IGNORE INTO x402_credit_accounts (id, payer_address, asset, network, balance, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {Uuid::new_v4().to_string(), payer, std::string(x402_asset_storage_text(asset)),
       std::string(x402_network_text(network)), std::int64_t{0}, at, at});
  if (!inserted.ok()) return Err(storage::map_sqlite_error(std::move(inserted).error()));
  // A successful insert does not tell whether the row was added or ignored, so the result is taken
  // from this read.
  KR_ASSIGN(std::optional<X402CreditAccount> account, get_account(payer_address, asset, network));
  if (!account) return Err(CommerceError::not_found());
  return std::move(*account);
}

// A payer without an account has a balance of 0, and asking does not create one.
Result<std::int64_t, CommerceError> SqliteX402CreditRepository::get_balance(const std::string& payer_address,
                                                                           X402Asset asset,
                                                                           X402Network network) const {
  KR_ASSIGN(std::optional<X402CreditAccount> account, get_account(payer_address, asset, network));
  return account ? account->balance : std::int64_t{0};
}

// The balance update and the ledger row belong to the same write unit and must stay together: a
// balance changed without its row would no longer agree with the balance_after of the latest
// transaction. The account is opened on first use, so ensure_account need not be called before.
Result<X402CreditTransaction, CommerceError> SqliteX402CreditRepository::apply_transaction(
    ApplyX402CreditTransaction input) const {
  // The amount arrives unsigned but is computed and stored as a signed 64-bit value. Anything
  // above 2^63 - 1 is refused before the cast, which would otherwise not preserve it.
  if (input.amount > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Err(CommerceError::validation("x402 credit amount exceeds i64 range"));
  }
  const auto amount = static_cast<std::int64_t>(input.amount);
  const std::string asset_text(x402_asset_storage_text(input.asset));
  const std::string network_text(x402_network_text(input.network));
  // Done once here, because the lookup, both inserts and the returned transaction all take the
  // payer from input.
  input.payer_address = canonical_party_address(input.payer_address);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<X402CreditTransaction, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached("SELECT id, balance FROM x402_credit_accounts WHERE payer_address = ? "
                                                 "AND asset = ? AND network = ?"));
    select.bind_text(1, input.payer_address).bind_text(2, asset_text).bind_text(3, network_text);
    KR_ASSIGN(bool found, select.step());
    Uuid account_id;
    std::int64_t balance = 0;
    if (found) {
      // Both columns are read before the reset, which gives up the current row. The reset also
      // ends this read before the same connection goes on to write.
      KR_ASSIGN(std::string id_text, select.get_text(0));
      KR_ASSIGN(balance, select.get_i64(1));
      select.reset();
      auto id = Uuid::parse(id_text);
      if (!id.ok()) return Err(SqliteAccessError::boxed(CommerceError::database("Invalid UUID: " + id.error())));
      account_id = id.value();
    } else {
      select.reset();
      account_id = Uuid::new_v4();
      const std::string at = Instant::now().to_rfc3339();
      // The first movement for this key opens the account at zero and then takes the same path as
      // an existing one, so a first debit of 5 is tested against 0 and refused.
      KR_TRY(storage::run_statement(c,
                                    "INSERT INTO x402_credit_accounts (id, payer_address, asset, network, balance, "
                                    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                                    {account_id.to_string(), input.payer_address, asset_text, network_text,
                                     std::int64_t{0}, at, at}));
    }
    // The arithmetic below relies on a balance of zero or more, so a negative stored value stops
    // the movement as a database error.
    if (balance < 0) {
      return Err(SqliteAccessError::boxed(CommerceError::database("x402 credit balance negative in database")));
    }
    std::int64_t after = 0;
    if (input.direction == X402CreditDirection::Debit) {
      // A debit may empty the account but not overdraw it: from 100, a debit of 100 leaves 0 and a
      // debit of 101 is refused. After this test the subtraction cannot go below zero.
      if (balance < amount) {
        return Err(SqliteAccessError::boxed(CommerceError::not_permitted("Insufficient x402 credit balance")));
      }
      after = balance - amount;
    } else if (__builtin_add_overflow(balance, amount, &after)) {
      // Reached when a credit would take the balance past 2^63 - 1, for instance a credit of 1 to
      // a balance already at that value. The builtin reports this, where a plain signed addition
      // would be undefined behaviour.
      return Err(SqliteAccessError::boxed(CommerceError::validation("x402 balance overflow")));
    }
    // The account's updated_at and the transaction's created_at come from this one instant, so the
    // two rows can be matched in time.
    const Instant now = Instant::now();
    const std::string at = now.to_rfc3339();
    KR_TRY(storage::run_statement(c, "UPDATE x402_credit_accounts SET balance = ?, updated_at = ? WHERE id = ?",
                                  {after, at, account_id.to_string()}));
    // This value is returned as built, without a read-back, so it has to carry the same data as
    // the insert below.
    X402CreditTransaction t;
    t.id = Uuid::new_v4();
    t.account_id = account_id;
    t.payer_address = input.payer_address;
    t.asset = input.asset;
    t.network = input.network;
    t.direction = input.direction;
    t.amount = amount;
    t.balance_after = after;
    t.reason = input.reason;
    t.reference_id = input.reference_id;
    t.metadata = input.metadata;
    t.created_at = now;
    // The row keeps the size of the movement and its result: a debit of 30 from 100 stores amount
    // 30 and balance_after 70. The amount is not negative for a debit; the direction column tells
    // the two apart.
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO x402_credit_transactions (id, account_id, payer_address, asset, network, direction, amount, "
        "balance_after, reason, reference_id, metadata, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {t.id.to_string(), account_id.to_string(), input.payer_address, asset_text, network_text,
         std::string(x402_credit_direction_text(input.direction)), amount, after,
         storage::optional_text_param(t.reason), storage::optional_text_param(t.reference_id),
         storage::optional_text_param(t.metadata), at}));
    return t;
  });
}

Result<std::vector<X402CreditTransaction>, CommerceError> SqliteX402CreditRepository::list_transactions(
    const X402CreditTransactionFilter& filter) const {
  std::string sql = "SELECT * FROM x402_credit_transactions";
  SqlParams params;
  std::string where;
  // Adds a condition and its value in one step, which keeps the placeholders and params in the
  // same order. The first condition opens with WHERE and later ones with AND, so an empty filter
  // leaves no clause at all.
  auto add = [&](std::string_view condition, std::string value) {
    where.append(where.empty() ? " WHERE " : " AND ").append(condition);
    params.emplace_back(std::in_place_type<std::string>, std::move(value));
  };
  if (filter.payer_address) add("payer_address = ?", canonical_party_address(*filter.payer_address));
  if (filter.asset) add("asset = ?", std::string(x402_asset_storage_text(*filter.asset)));
  if (filter.network) add("network = ?", std::string(x402_network_text(*filter.network)));
  if (filter.direction) add("direction = ?", std::string(x402_credit_direction_text(*filter.direction)));
  sql += where + " ORDER BY created_at DESC";
  if (filter.limit) {
    sql += " LIMIT ?";
    // Must follow the filter values, because LIMIT and then OFFSET stand last in the statement.
    // With a payer and an offset of 20 but no limit, the text ends in "WHERE payer_address = ?
    // ORDER BY created_at DESC LIMIT -1 OFFSET ?" and takes two values.
    params.emplace_back(std::in_place_type<std::int64_t>, *filter.limit);
  } else if (filter.offset) {
    // SQLite takes an OFFSET only after a LIMIT; -1 leaves the page unbounded.
    sql += " LIMIT -1";
  }
  if (filter.offset) {
    sql += " OFFSET ?";
    params.emplace_back(std::in_place_type<std::int64_t>, *filter.offset);
  }
  return storage::query_rows<X402CreditTransaction>(pool_, sql, params, map_x402_credit_transaction_row);
}

}  // namespace kestrune::x402
