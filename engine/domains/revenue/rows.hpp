// Reading revenue recognition rows on a connection the caller holds, so
// that every operation (recognition inside its own write unit included)
// reads contracts, obligations and schedules the same way. Failures use the
// shared row-parse texts for the records "revenue_contract",
// "performance_obligation" and "revenue_schedule_entry".
#pragma once

#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/domains/revenue/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::revenue {

// One revenue_contracts row (SELECT *), with no obligations attached.
Result<RevenueContract, storage::SqliteAccessError> row_to_revenue_contract(const storage::Statement& row);
// One performance_obligations row (SELECT *).
Result<PerformanceObligation, storage::SqliteAccessError> row_to_performance_obligation(
    const storage::Statement& row);
// One revenue_schedule_entries row (SELECT *); obligation_id is not read.
Result<RevenueScheduleEntry, storage::SqliteAccessError> row_to_revenue_schedule_entry(
    const storage::Statement& row);

// The contract `id_text` with its obligations; no row is the access layer's
// no-row failure (NotFound once mapped).
Result<RevenueContract, storage::SqliteAccessError> load_revenue_contract(storage::Connection& connection,
                                                                          const std::string& id_text);
// The obligations of a contract, by created_at then id (empty when none).
Result<std::vector<PerformanceObligation>, storage::SqliteAccessError> load_contract_obligations(
    storage::Connection& connection, const std::string& contract_id_text);
// The obligation `id_text`; no row is the no-row failure.
Result<PerformanceObligation, storage::SqliteAccessError> load_performance_obligation(
    storage::Connection& connection, const std::string& id_text);
// The schedule entries of an obligation in period order (empty when none).
Result<std::vector<RevenueScheduleEntry>, storage::SqliteAccessError> load_schedule_entries(
    storage::Connection& connection, const std::string& obligation_id_text);

}  // namespace kestrune::revenue
