// Row readers of the agent registry tables, the JSON list columns of agent
// cards, and the helpers the registry operations share: where the named
// columns of a SELECT * stand, how a single row or a whole query is read,
// the bound forms of optional values, and storage failures mapped to the
// core error type.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/agent_identity/agent_card.hpp"
#include "engine/domains/agent_identity/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::agent_identity {

// Positions of a table's columns in a SELECT * result, found once per
// statement (after its first step) and then read by index.
template <std::size_t N>
using ColumnPositions = std::array<int, N>;

inline constexpr std::size_t kIdentityColumnCount = 16;
inline constexpr std::size_t kFeedbackColumnCount = 15;
inline constexpr std::size_t kFeedbackResponseColumnCount = 9;
inline constexpr std::size_t kValidationRequestColumnCount = 6;
inline constexpr std::size_t kValidationResponseColumnCount = 10;
inline constexpr std::size_t kCardColumnCount = 25;

using IdentityColumns = ColumnPositions<kIdentityColumnCount>;
using FeedbackColumns = ColumnPositions<kFeedbackColumnCount>;
using FeedbackResponseColumns = ColumnPositions<kFeedbackResponseColumnCount>;
using ValidationRequestColumns = ColumnPositions<kValidationRequestColumnCount>;
using ValidationResponseColumns = ColumnPositions<kValidationResponseColumnCount>;
using CardColumns = ColumnPositions<kCardColumnCount>;

Result<IdentityColumns, storage::SqliteAccessError> identity_columns(const storage::Statement& row);
Result<FeedbackColumns, storage::SqliteAccessError> feedback_columns(const storage::Statement& row);
Result<FeedbackResponseColumns, storage::SqliteAccessError> feedback_response_columns(
    const storage::Statement& row);
Result<ValidationRequestColumns, storage::SqliteAccessError> validation_request_columns(
    const storage::Statement& row);
Result<ValidationResponseColumns, storage::SqliteAccessError> validation_response_columns(
    const storage::Statement& row);
Result<CardColumns, storage::SqliteAccessError> card_columns(const storage::Statement& row);

// Rows of "SELECT * FROM <table>", with the positions found above.
Result<AgentIdentity, storage::SqliteAccessError> map_identity_row(const storage::Statement& row,
                                                                   const IdentityColumns& at);
Result<AgentFeedback, storage::SqliteAccessError> map_feedback_row(const storage::Statement& row,
                                                                   const FeedbackColumns& at);
Result<AgentFeedbackResponse, storage::SqliteAccessError> map_feedback_response_row(
    const storage::Statement& row, const FeedbackResponseColumns& at);
Result<AgentValidationRequest, storage::SqliteAccessError> map_validation_request_row(
    const storage::Statement& row, const ValidationRequestColumns& at);
Result<AgentValidationResponse, storage::SqliteAccessError> map_validation_response_row(
    const storage::Statement& row, const ValidationResponseColumns& at);
Result<AgentCard, storage::SqliteAccessError> map_card_row(const storage::Statement& row, const CardColumns& at);

// The positions `Find` gives for a "SELECT * FROM <table>" result, found on
// the connection's first such read and kept with the connection: the
// engine changes no schema once a database is open, so every SELECT * of
// one table has its columns where the first one had them.
template <typename Columns, auto Find>
Result<Columns, storage::SqliteAccessError> kept_positions(storage::Connection& connection,
                                                           const storage::Statement& row) {
  struct Kept {
    std::optional<Columns> at;
  };
  Kept& kept = connection.kept<Kept>();
  if (!kept.at) {
    KR_ASSIGN(Columns at, Find(row));
    kept.at = at;
  }
  return *kept.at;
}

// Every row of a bound, unstarted statement, mapped by `map(row, positions)`
// with the positions `find(row)` gives after the first step.
template <typename T, typename Find, typename Map>
Result<std::vector<T>, storage::SqliteAccessError> read_rows(storage::Statement& statement, Find&& find,
                                                             Map&& map) {
  std::vector<T> out;
  std::remove_cvref_t<decltype(find(statement).value())> at{};
  for (bool first = true;; first = false) {
    KR_ASSIGN(bool has_row, statement.step());
    if (!has_row) break;
    // Found after the first step: SQLite may re-prepare the statement then.
    if (first) {
      KR_ASSIGN(at, find(statement));
    }
    KR_ASSIGN(T value, map(statement, at));
    out.push_back(std::move(value));
  }
  return out;
}

// The first row of a bound, unstarted statement, or none.
template <typename T, typename Find, typename Map>
Result<std::optional<T>, storage::SqliteAccessError> read_first_row(storage::Statement& statement, Find&& find,
                                                                    Map&& map) {
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return std::optional<T>();
  KR_ASSIGN(auto at, find(statement));
  KR_ASSIGN(T value, map(statement, at));
  return std::optional<T>(std::move(value));
}

// The JSON list columns of agent cards: compact arrays of JSON names
// ("[\"kes_chain\",\"arc_testnet\"]"); an empty skill list is NULL.
std::string networks_json(const std::vector<X402Network>& networks);
std::string assets_json(const std::vector<X402Asset>& assets);
std::optional<std::string> skills_json(const std::vector<A2aSkill>& skills);
// The quoted JSON name a list column holds for one value, as bound to the
// filters' LIKE patterns ("%\"base\"%").
std::string network_list_pattern(X402Network network);
std::string asset_list_pattern(X402Asset asset);
std::string skill_list_pattern(A2aSkill skill);

// Runs one statement with `params` bound on `connection`; gives the number
// of rows it changed.
Result<std::int64_t, storage::SqliteAccessError> execute_counted(storage::Connection& connection,
                                                                 std::string_view sql,
                                                                 const storage::SqlParams& params);

// Bound values of the optional columns.
inline storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return storage::SqlParam(value->to_rfc3339());
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam optional_i64_param(const std::optional<std::int64_t>& value) {
  if (value) return storage::SqlParam(*value);
  return storage::SqlParam(nullptr);
}
// An unsigned 64-bit value kept as the signed 64-bit integer with its bits.
inline storage::SqlParam optional_u64_param(const std::optional<std::uint64_t>& value) {
  if (value) return storage::SqlParam(static_cast<std::int64_t>(*value));
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam optional_proof_type_param(const std::optional<AgentWalletProofType>& value) {
  if (value) return storage::SqlParam(std::string(wallet_proof_type_text(*value)));
  return storage::SqlParam(nullptr);
}

// A storage failure turned into the core error type, for operations that
// mix storage calls and core results.
template <typename T>
Result<T, CommerceError> mapped(Result<T, storage::SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

}  // namespace kestrune::agent_identity
