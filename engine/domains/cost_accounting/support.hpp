// Pieces the cost accounting SQLite files share: the exact-decimal step that
// turns an overflow into an error, and the item-cost writes on an open
// connection that both set_item_cost and applying an adjustment use.
#pragma once

#include <optional>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/cost_accounting/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::cost_accounting::detail {

// The decimal type's overflow text ("Addition overflowed", ...) as an
// internal error.
Result<Decimal, CommerceError> exact(Result<Decimal, std::string> value);
// The same inside a transaction body.
Result<Decimal, storage::SqliteAccessError> exact_in_unit(Result<Decimal, std::string> value);

Result<std::optional<ItemCost>, storage::SqliteAccessError> select_item_cost(storage::Connection& c,
                                                                             const std::string& sku);
// Inserts the record of `input.sku` when `existing` is none, else updates
// the given fields; `now` is the effective date and update time.
Status<storage::SqliteAccessError> write_item_cost(storage::Connection& c, const SetItemCost& input,
                                                   bool existing, const std::string& now);

}  // namespace kestrune::cost_accounting::detail
