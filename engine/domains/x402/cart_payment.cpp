// The terms a settled x402 intent must meet to pay a cart.
#include "engine/domains/x402/repository.hpp"

#include <utility>

#include "engine/core/enum_texts.hpp"
#include "engine/core/party_address.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/x402_vocabulary.hpp"
#include "engine/domains/x402/rows.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::x402 {

using storage::Connection;
using storage::SqliteAccessError;

namespace {

// A refusal is a validation error put inside the storage error type, so it takes the same return
// path as a failed query while keeping its message for the caller.
Err<SqliteAccessError> refused(std::string message) {
  return Err(SqliteAccessError::boxed(CommerceError::validation(std::move(message))));
}

// A recorded term: the column's text unless it is absent or blank.
std::optional<std::string_view> recorded(const std::optional<std::string>& column) {
  // The view returned below points into the given string, which must outlive it. Here that is a
  // field of the terms, held by the caller for the whole check.
  if (!column || is_blank(*column)) return std::nullopt;
  return std::string_view(*column);
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// Test networks are off by default: a missing settings row, a NULL and a 0 all give false, and
// only a nonzero value gives true.
Result<bool, SqliteAccessError> x402_test_networks_allowed(Connection& connection) {
  KR_ASSIGN(storage::Statement select,
            connection.prepare_cached("SELECT allow_test_networks FROM x402_store_settings WHERE id = 'default'"));
  KR_ASSIGN(bool found, select.step());
  if (!found) {
    select.reset();
    return false;
  }
  auto value = select.get_optional_i64(0);
  // The column is read first, because a reset discards the current row. The reset comes before the
  // error test, so the cached statement is not left in the middle of a read whichever way the test
  // goes.
  select.reset();
  if (!value.ok()) return Err(std::move(value).error());
  return value.value() && *value.value() != 0;
}

// No settings row, a NULL and a blank address all come back as an empty optional, so the caller
// has one case to handle for a store without an address.
Result<std::optional<std::string>, SqliteAccessError> x402_store_receiving_address(Connection& connection) {
  KR_ASSIGN(storage::Statement select,
            connection.prepare_cached("SELECT receiving_address FROM x402_store_settings WHERE id = 'default'"));
  KR_ASSIGN(bool found, select.step());
  if (!found) {
    select.reset();
    return std::optional<std::string>();
  }
  auto value = select.get_optional_text(0);
  select.reset();
  if (!value.ok()) return Err(std::move(value).error());
  std::optional<std::string> address = std::move(value).value();
  if (address && is_blank(*address)) address.reset();
  return address;
}

// The total and currency are taken from the caller and not read from the cart row, so they must be
// the figures the cart is about to be paid with. Only the three x402 columns come from the table.
Result<X402CartTerms, SqliteAccessError> read_x402_cart_terms(Connection& connection, const Uuid& cart_id,
                                                               const Decimal& grand_total,
                                                               std::string_view currency) {
  X402CartTerms terms;
  terms.cart_id = cart_id;
  terms.grand_total = grand_total;
  terms.currency = std::string(currency);
  KR_ASSIGN(storage::Statement select,
            connection.prepare_cached(
                "SELECT x402_asset, x402_network, x402_payer_address FROM carts WHERE id = ?"));
  select.bind_text(1, cart_id.to_string());
  KR_ASSIGN(bool found, select.step());
  if (!found) {
    select.reset();
    // A missing cart is reported as a missing row, not as a refusal of the payment.
    return Err(SqliteAccessError::no_row());
  }
  auto asset = select.get_optional_text(0);
  auto network = select.get_optional_text(1);
  auto payer = select.get_optional_text(2);
  // All three columns are fetched before the reset, and their errors are looked at only after it,
  // so one unreadable column does not leave the statement open.
  select.reset();
  KR_ASSIGN(terms.asset, std::move(asset));
  KR_ASSIGN(terms.network, std::move(network));
  KR_ASSIGN(terms.payer_address, std::move(payer));
  return terms;
}

// Makes no changes of its own; it compares the stored intent with the cart, then with what was
// signed, then with the store's settings. The first mismatch ends it, so the message names one
// reason even when several apply.
Status<SqliteAccessError> check_x402_intent_pays_cart(Connection& connection, std::string_view intent_id,
                                                      const X402CartTerms& terms) {
  const std::string intent = "x402 payment intent " + std::string(intent_id);
  auto parsed = Uuid::parse(intent_id);
  // An id that is not a UUID cannot match an intent, so it gets the same answer as an unknown one.
  if (!parsed.ok()) return refused(intent + " of the cart not found");
  KR_ASSIGN(std::optional<X402PaymentIntent> found, find_x402_payment_intent(connection, parsed.value()));
  if (!found) return refused(intent + " of the cart not found");
  const X402PaymentIntent& paid = *found;

  // Made for this cart and for exactly its grand total (compared as numbers).
  if (paid.cart_id != terms.cart_id) return refused(intent + " was not made for cart " + terms.cart_id.to_string());
  // Only an exact match passes: for a cart of 20, an intent of 21 is refused just as one of 19 is.
  if (paid.amount_decimal != terms.grand_total) {
    return refused(intent + " pays " + paid.amount_decimal.to_string() + ", not the cart's grand total " +
                   terms.grand_total.to_string());
  }

  // The amount counts in the cart's currency only when one token is worth
  // one unit of it: 20 ETH do not pay a cart of 20 USD.
  const std::optional<std::string_view> worth = x402_asset_currency(paid.asset);
  // An asset with no currency of its own is refused for every cart, whatever the currency.
  if (!worth || *worth != terms.currency) {
    return refused(intent + " pays in " + std::string(x402_asset_text(paid.asset)) +
                   ", which is not denominated in the cart's currency " + terms.currency);
  }

  // Test-network tokens are free to mint: they pay only where the store
  // said it accepts them.
  if (x402_network_is_testnet(paid.network)) {
    // The store setting is queried only for a test network; other payments pass without this read.
    KR_ASSIGN(bool allowed, x402_test_networks_allowed(connection));
    if (!allowed) {
      return refused(intent + " was settled on the test network " + std::string(x402_network_text(paid.network)) +
                     ", which this store does not accept");
    }
  }

  // What the cart recorded for its x402 payment binds the intent.
  if (auto asset = recorded(terms.asset)) {
    auto want = parse_x402_asset(*asset);
    if (!want.ok()) return refused("The cart's x402 asset " + quoted(*asset) + " is not a known x402 asset");
    if (want.value() != paid.asset) {
      return refused(intent + " pays in " + std::string(x402_asset_text(paid.asset)) + ", not the cart's x402 asset " +
                     std::string(x402_asset_text(want.value())));
    }
  }
  if (auto network = recorded(terms.network)) {
    auto want = parse_x402_network(*network);
    if (!want.ok()) return refused("The cart's x402 network " + quoted(*network) + " is not a known x402 network");
    if (want.value() != paid.network) {
      return refused(intent + " was settled on " + std::string(x402_network_text(paid.network)) +
                     ", not the cart's x402 network " + std::string(x402_network_text(want.value())));
    }
  }
  if (auto payer = recorded(terms.payer_address)) {
    if (!same_party_address(*payer, paid.payer_address)) {
      return refused(intent + " was paid by " + quoted(paid.payer_address) + ", not the cart's x402 payer " +
                     quoted(*payer));
    }
  }

  // The payer signed the amount in base units, the chain and the payee, not
  // the decimal amount, the network's name or the token written beside them:
  // each of those must say what was signed.
  const Decimal signed_amount = x402_amount_decimal(paid.amount, paid.asset);
  if (signed_amount != paid.amount_decimal) {
    return refused(intent + " says it pays " + paid.amount_decimal.to_string() + ", but its payer signed " +
                   std::to_string(paid.amount) + " base units (" + signed_amount.to_string() + " " +
                   std::string(x402_asset_text(paid.asset)) + ")");
  }
  // The test-network rule above went by the network's name. Tying that name to the signed chain id
  // keeps a payment signed for one chain from being judged as if it were on another.
  const std::uint64_t chain_id = x402_network_chain_id(paid.network);
  if (paid.chain_id != chain_id) {
    return refused(intent + " was signed for chain " + std::to_string(paid.chain_id) + ", not " +
                   std::string(x402_network_text(paid.network)) + "'s chain " + std::to_string(chain_id));
  }
  // The contract depends on asset and network together, so a known asset on a known network can
  // still have none; such a pair is refused.
  const std::optional<std::string_view> token = x402_token_address(paid.asset, paid.network);
  if (!token) {
    return refused(intent + " pays in " + std::string(x402_asset_text(paid.asset)) + " on " +
                   std::string(x402_network_text(paid.network)) + ", for which no token contract is known");
  }
  // A missing token address fails like a wrong one and shows as '' in the message. Letter case is
  // ignored, as hexadecimal addresses may be written in either case.
  if (!paid.token_address || !str_eq_ignore_ascii_case(*paid.token_address, *token)) {
    return refused(intent + " names the token contract " + quoted(paid.token_address.value_or("")) + ", not " +
                   std::string(x402_asset_text(paid.asset)) + " on " + std::string(x402_network_text(paid.network)) +
                   " " + quoted(*token));
  }
  // Read at the time of the check, so the address the store has now is the one that counts, even
  // if the intent was made under an earlier one.
  KR_ASSIGN(std::optional<std::string> receiving, x402_store_receiving_address(connection));
  // Without an address there is nothing to compare the payee with, so the payment is refused and
  // the comparison is not skipped.
  if (!receiving) {
    return refused(intent + " cannot pay a cart: the store has set no x402 receiving address");
  }
  if (!same_party_address(*receiving, paid.payee_address)) {
    return refused(intent + " pays " + quoted(paid.payee_address) + ", not the store's x402 receiving address " +
                   quoted(*receiving));
  }
  return Unit{};
}

}  // namespace kestrune::x402
