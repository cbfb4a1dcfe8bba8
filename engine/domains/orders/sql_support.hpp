// Small statement helpers the order storage files share.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::orders {

// The access layer's result with its failure mapped by map_sqlite_error.
template <typename T>
Result<T, CommerceError> mapped(Result<T, storage::SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// A core error carried out of a transaction body.
inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}

// Binds the texts to positions 1.. in order.
inline void bind_texts(storage::Statement& statement, const std::vector<std::string>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) statement.bind_text(static_cast<int>(i + 1), params[i]);
}

using storage::placeholders;

}  // namespace kestrune::orders
