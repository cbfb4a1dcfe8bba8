// Ledger reads on a connection the caller holds, for another area that
// books an entry inside its own write unit and must choose the entry's
// accounts, and decide whether to book at all, in the same transaction
// (depreciation posting), and for the ledger's own period-end writes, which
// read what they book inside the unit that books it (the period close, the
// revaluation). The repository's own reads go through these too.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::ledger {

// The accounts `filter` selects, by account number (what list_accounts
// gives, on a held connection).
Result<std::vector<GlAccount>, storage::SqliteAccessError> select_accounts(storage::Connection& connection,
                                                                          const GlAccountFilter& filter);

// The active auto-posting configuration, or none.
Result<std::optional<AutoPostingConfig>, storage::SqliteAccessError> read_active_auto_posting_config(
    storage::Connection& connection);

// The income statement over `start_date`..`end_date` (both inclusive), as
// get_income_statement gives it.
Result<IncomeStatement, storage::SqliteAccessError> read_income_statement(storage::Connection& connection,
                                                                         const Date& start_date,
                                                                         const Date& end_date);

}  // namespace kestrune::ledger
