// Row readers of the loyalty and reward tables ("SELECT *" rows, columns
// found by name once per statement) and the bound forms of their values.
#pragma once

#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/loyalty/model.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::loyalty {

// A tier list that cannot be read comes back empty rather than failing the
// row; an unreadable id, rate, status or instant fails it.
Result<LoyaltyProgram, storage::SqliteAccessError> map_loyalty_program_row(const storage::Statement& row);
// A lifetime total that cannot be read as an integer reads as 0.
Result<LoyaltyAccount, storage::SqliteAccessError> map_loyalty_account_row(const storage::Statement& row);
Result<LoyaltyTransaction, storage::SqliteAccessError> map_loyalty_transaction_row(const storage::Statement& row);
Result<Reward, storage::SqliteAccessError> map_reward_row(const storage::Statement& row);

// A core error leaving a unit body.
inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}

}  // namespace kestrune::loyalty
