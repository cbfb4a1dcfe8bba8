// The storage services of x402 payments: payment intents through their
// lifecycle, and the prepaid credit ledger. Each SQLite implementation holds
// nothing but the pool handle and takes pooled connections per call.
//
// Status changes test the status they read and then update only a row that
// still has it: of two callers racing on one intent, one wins and the other
// gets the error of the status it now finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/x402/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::x402 {

inline constexpr std::uint32_t kDefaultIntentPage = 100;
inline constexpr std::uint32_t kMaxIntentPage = 1000;

class X402PaymentIntentRepository {
 public:
  virtual ~X402PaymentIntentRepository() = default;

  // One "BEGIN IMMEDIATE" transaction (no busy retry): the payer's next
  // nonce when none is given, chain id, token address, validity, exact
  // amount and the signing hash; the scheme defaults to the hybrid one. An
  // amount of 0 fails first; a nonce or validity beyond the signed 64-bit
  // range fails before anything is stored.
  virtual Result<X402PaymentIntent, CommerceError> create(CreateX402PaymentIntent input) const = 0;
  virtual Result<std::optional<X402PaymentIntent>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<std::optional<X402PaymentIntent>, CommerceError> get_by_idempotency_key(
      std::string_view key) const = 0;
  // Recomputes the digest, verifies the signature fields given (under the
  // stored scheme, which the request may not change) and stores them. A
  // digest another intent already carries signed is refused.
  virtual Result<X402PaymentIntent, CommerceError> sign(const Uuid& id, SignX402PaymentIntent input) const = 0;
  virtual Result<X402PaymentIntent, CommerceError> mark_sequenced(const Uuid& id, std::uint64_t sequence_number,
                                                                  const Uuid& batch_id) const = 0;
  virtual Result<X402PaymentIntent, CommerceError> mark_settled(const Uuid& id, const std::string& tx_hash,
                                                                std::uint64_t block_number) const = 0;
  // Any status; the reason joins the metadata object as failure_reason.
  virtual Result<X402PaymentIntent, CommerceError> mark_failed(const Uuid& id, const std::string& reason) const = 0;
  // Any status.
  virtual Result<X402PaymentIntent, CommerceError> mark_expired(const Uuid& id) const = 0;
  // Created or signed intents only.
  virtual Result<X402PaymentIntent, CommerceError> cancel(const Uuid& id) const = 0;
  // Every intent of the cart (order), newest first, no page limit.
  virtual Result<std::vector<X402PaymentIntent>, CommerceError> list_for_cart(const Uuid& cart_id) const = 0;
  virtual Result<std::vector<X402PaymentIntent>, CommerceError> list_for_order(const Uuid& order_id) const = 0;
  virtual Result<std::uint64_t, CommerceError> next_nonce(std::string_view payer_address) const = 0;
  virtual Result<std::vector<X402PaymentIntent>, CommerceError> list(const X402PaymentIntentFilter& filter) const = 0;
  virtual Result<std::uint64_t, CommerceError> count(const X402PaymentIntentFilter& filter) const = 0;
  // Created and signed intents whose valid_until has passed become expired.
  virtual Result<std::uint64_t, CommerceError> expire_stale() const = 0;
  // Each item as create, on its own; failures are listed, not raised.
  virtual Result<BatchResult<X402PaymentIntent>, CommerceError> create_batch(
      std::vector<CreateX402PaymentIntent> items) const = 0;
  // All or nothing, in one "BEGIN IMMEDIATE" transaction.
  virtual Result<std::vector<X402PaymentIntent>, CommerceError> create_batch_atomic(
      std::vector<CreateX402PaymentIntent> items) const = 0;
  virtual Result<std::vector<X402PaymentIntent>, CommerceError> get_batch(const std::vector<Uuid>& ids) const = 0;
};

// Accounts and transactions key the payer by its canonical party form
// (canonical_party_address): "0xABCD", "0xabcd" and " 0xAbCd " hold one
// balance, and that form is the payer text stored and returned.
class X402CreditRepository {
 public:
  virtual ~X402CreditRepository() = default;

  virtual Result<std::optional<X402CreditAccount>, CommerceError> get_account(std::string_view payer_address,
                                                                             X402Asset asset,
                                                                             X402Network network) const = 0;
  // Creates the account with balance 0 unless it exists.
  virtual Result<X402CreditAccount, CommerceError> ensure_account(const std::string& payer_address, X402Asset asset,
                                                                  X402Network network) const = 0;
  // The account's balance, 0 when there is none; reads only (a read of a
  // payer with no account creates none).
  virtual Result<std::int64_t, CommerceError> get_balance(const std::string& payer_address, X402Asset asset,
                                                          X402Network network) const = 0;
  // Credits or debits in one retrying write unit and appends the
  // transaction row. Not idempotent: each call moves the balance again.
  virtual Result<X402CreditTransaction, CommerceError> apply_transaction(ApplyX402CreditTransaction input) const = 0;
  // Newest first; no page limit unless one is given. An offset alone skips
  // rows of the whole list.
  virtual Result<std::vector<X402CreditTransaction>, CommerceError> list_transactions(
      const X402CreditTransactionFilter& filter) const = 0;
};

class SqliteX402PaymentIntentRepository final : public X402PaymentIntentRepository {
 public:
  explicit SqliteX402PaymentIntentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<X402PaymentIntent, CommerceError> create(CreateX402PaymentIntent input) const override;
  Result<std::optional<X402PaymentIntent>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<X402PaymentIntent>, CommerceError> get_by_idempotency_key(std::string_view key) const override;
  Result<X402PaymentIntent, CommerceError> sign(const Uuid& id, SignX402PaymentIntent input) const override;
  Result<X402PaymentIntent, CommerceError> mark_sequenced(const Uuid& id, std::uint64_t sequence_number,
                                                          const Uuid& batch_id) const override;
  Result<X402PaymentIntent, CommerceError> mark_settled(const Uuid& id, const std::string& tx_hash,
                                                        std::uint64_t block_number) const override;
  Result<X402PaymentIntent, CommerceError> mark_failed(const Uuid& id, const std::string& reason) const override;
  Result<X402PaymentIntent, CommerceError> mark_expired(const Uuid& id) const override;
  Result<X402PaymentIntent, CommerceError> cancel(const Uuid& id) const override;
  Result<std::vector<X402PaymentIntent>, CommerceError> list_for_cart(const Uuid& cart_id) const override;
  Result<std::vector<X402PaymentIntent>, CommerceError> list_for_order(const Uuid& order_id) const override;
  Result<std::uint64_t, CommerceError> next_nonce(std::string_view payer_address) const override;
  Result<std::vector<X402PaymentIntent>, CommerceError> list(const X402PaymentIntentFilter& filter) const override;
  Result<std::uint64_t, CommerceError> count(const X402PaymentIntentFilter& filter) const override;
  Result<std::uint64_t, CommerceError> expire_stale() const override;
  Result<BatchResult<X402PaymentIntent>, CommerceError> create_batch(
      std::vector<CreateX402PaymentIntent> items) const override;
  Result<std::vector<X402PaymentIntent>, CommerceError> create_batch_atomic(
      std::vector<CreateX402PaymentIntent> items) const override;
  Result<std::vector<X402PaymentIntent>, CommerceError> get_batch(const std::vector<Uuid>& ids) const override;

 private:
  storage::DbPool pool_;
};

class SqliteX402CreditRepository final : public X402CreditRepository {
 public:
  explicit SqliteX402CreditRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<std::optional<X402CreditAccount>, CommerceError> get_account(std::string_view payer_address,
                                                                     X402Asset asset,
                                                                     X402Network network) const override;
  Result<X402CreditAccount, CommerceError> ensure_account(const std::string& payer_address, X402Asset asset,
                                                          X402Network network) const override;
  Result<std::int64_t, CommerceError> get_balance(const std::string& payer_address, X402Asset asset,
                                                  X402Network network) const override;
  Result<X402CreditTransaction, CommerceError> apply_transaction(ApplyX402CreditTransaction input) const override;
  Result<std::vector<X402CreditTransaction>, CommerceError> list_transactions(
      const X402CreditTransactionFilter& filter) const override;

 private:
  storage::DbPool pool_;
};

// What a settled x402 intent must be to pay a cart: made for this cart, for
// exactly its grand total, in an asset worth the cart's currency, on a
// network whose tokens carry value (unless the store accepts test networks),
// and in the asset, on the network and from the payer the cart recorded for
// its x402 payment, where it recorded them. The checkout asks this on its
// own connection, inside its transaction, before it writes anything; every
// refusal is a ValidationError whose text says which term the intent broke.
//
// The cart's side of the payment. `asset`, `network` and `payer_address`
// are the cart's x402 columns as stored; absent or blank means the cart did
// not record that term.
struct X402CartTerms {
  Uuid cart_id;
  Decimal grand_total;
  std::string currency;
  std::optional<std::string> asset;
  std::optional<std::string> network;
  std::optional<std::string> payer_address;
};

// The store setting that lets intents settled on a test network pay carts:
// the allow_test_networks column of the 'default' row of
// x402_store_settings. Off when the row is missing.
Result<bool, storage::SqliteAccessError> x402_test_networks_allowed(storage::Connection& connection);

// The store's x402 receiving address: the receiving_address column of the
// 'default' row of x402_store_settings, set by the host. None when the row
// is missing or the column is NULL or blank.
Result<std::optional<std::string>, storage::SqliteAccessError> x402_store_receiving_address(
    storage::Connection& connection);

// The cart's x402 columns, read on the checkout's connection.
Result<X402CartTerms, storage::SqliteAccessError> read_x402_cart_terms(storage::Connection& connection,
                                                                        const Uuid& cart_id,
                                                                        const Decimal& grand_total,
                                                                        std::string_view currency);

// Checks the intent `intent_id` against the cart's terms (its status is the
// caller's check). A missing intent or a broken term is a ValidationError.
Status<storage::SqliteAccessError> check_x402_intent_pays_cart(storage::Connection& connection,
                                                               std::string_view intent_id,
                                                               const X402CartTerms& terms);

}  // namespace kestrune::x402
