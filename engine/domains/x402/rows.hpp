// Row readers of the x402 tables: payment intents (all forty columns, found
// by name, so any statement returning them in any order serves) and the
// credit ledger's accounts and transactions.
#pragma once

#include <string_view>

#include "engine/core/result.hpp"
#include "engine/domains/x402/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::x402 {

// Conversions run inclusion_proof first, then the columns in record order;
// the first failure is returned. Unsigned columns are read as signed 64-bit
// integers and kept bit for bit.
Result<X402PaymentIntent, storage::SqliteAccessError> map_x402_payment_intent_row(const storage::Statement& row);

// Binds `id` as the statement's one parameter, steps once and maps the row;
// no row is the access layer's no-row failure.
Result<X402PaymentIntent, storage::SqliteAccessError> query_x402_payment_intent_row(storage::Statement& statement,
                                                                                   std::string_view id);

inline constexpr std::string_view kSelectIntentById = "SELECT * FROM x402_payment_intents WHERE id = ?";

// The intent with this id on an open connection, or none.
Result<std::optional<X402PaymentIntent>, storage::SqliteAccessError> find_x402_payment_intent(
    storage::Connection& connection, const Uuid& id);

Result<X402CreditAccount, storage::SqliteAccessError> map_x402_credit_account_row(const storage::Statement& row);
Result<X402CreditTransaction, storage::SqliteAccessError> map_x402_credit_transaction_row(
    const storage::Statement& row);

// The JSON text of the two bundle columns (compact, lower-case hex).
std::string x402_signature_bundle_text(const X402SignatureBundle& bundle);
std::string x402_public_key_bundle_text(const X402PublicKeyBundle& bundle);

}  // namespace kestrune::x402
