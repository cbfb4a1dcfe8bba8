// What a settled x402 intent must be to pay a cart: made for this cart, for
// exactly its grand total, in an asset worth the cart's currency, on a
// network whose tokens carry value (unless the store accepts test networks),
// and in the asset, on the network and from the payer the cart recorded for
// its x402 payment, where it recorded them.
//
// The checkout asks this on its own connection, inside its transaction,
// before it writes anything; every refusal is a ValidationError whose text
// says which term the intent broke.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::x402 {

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
