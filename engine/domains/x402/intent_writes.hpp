// The insert of one new intent, shared by create and the atomic batch: both
// run it inside their own "BEGIN IMMEDIATE" transaction.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/domains/x402/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::x402 {

// Computes chain id, token address, validity, amount, signing hash and
// scheme, and inserts the row. A nonce or validity beyond the signed 64-bit
// range fails with a ValidationError before the insert.
Result<X402PaymentIntent, storage::SqliteAccessError> insert_new_intent(storage::Connection& connection,
                                                                       const CreateX402PaymentIntent& input,
                                                                       std::uint64_t nonce);

// The payer's highest nonce plus one, 0 for a new payer.
Result<std::uint64_t, storage::SqliteAccessError> next_nonce_on(storage::Connection& connection,
                                                                std::string_view payer);

}  // namespace kestrune::x402
