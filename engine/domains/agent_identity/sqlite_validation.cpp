// SQLite agent validation: requests keyed by their hash, scored answers
// recorded under the request's validator, the latest answer as a request's
// status, the average score of an agent, and the request hashes of an agent
// or a validator.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/agent_identity/repository.hpp"
#include "engine/domains/agent_identity/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::agent_identity {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Placeholder order is a contract with the parameter list in request_validation: hash, registry,
// agent id, validator, URI, time. Reordering one without the other would put values in the wrong
// columns.
constexpr std::string_view kInsertRequest =
    "INSERT INTO agent_validation_requests (request_hash, agent_registry, agent_id, validator_address, "
    "request_uri, created_at) VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectRequest = "SELECT * FROM agent_validation_requests WHERE request_hash = ?";
constexpr std::string_view kInsertResponse =
    "INSERT INTO agent_validation_responses (id, request_hash, agent_registry, agent_id, validator_address, "
    "response, response_uri, response_hash, tag, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectResponse = "SELECT * FROM agent_validation_responses WHERE id = ?";
// The column order matters here: validation_status reads these four by position, 0 to 3.
constexpr std::string_view kLatestResponse =
    "SELECT response, response_hash, tag, created_at FROM agent_validation_responses WHERE request_hash = ? "
    "ORDER BY created_at DESC LIMIT 1";
constexpr std::string_view kAgentHashes =
    "SELECT request_hash FROM agent_validation_requests WHERE agent_registry = ? AND agent_id = ?";
constexpr std::string_view kValidatorHashes =
    "SELECT request_hash FROM agent_validation_requests WHERE validator_address = ?";

// The request with this hash on `c`, or none.
Result<std::optional<AgentValidationRequest>, SqliteAccessError> load_request(Connection& c,
                                                                              const std::string& request_hash) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelectRequest));
  // Parameters are numbered from 1 when bound, while result columns are read from 0 elsewhere in
  // this file.
  select.bind_text(1, request_hash);
  return read_first_row<AgentValidationRequest>(select, validation_request_columns, map_validation_request_row);
}

}  // namespace

Result<AgentValidationRequest, CommerceError> SqliteAgentValidationRepository::request_validation(
    RequestValidation input) const {
  // Taken before a connection is requested, so created_at marks the moment of the call and leaves
  // out any wait for the pool.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<AgentValidationRequest, SqliteAccessError> {
        KR_TRY(storage::run_statement(c, kInsertRequest,
                                      {input.request_hash, input.agent_registry, input.agent_id,
                                       input.validator_address, input.request_uri, now}));
        // The record handed back is read from the table through the same mapper as later lookups,
        // not assembled from the input, so the caller sees what was actually stored.
        KR_ASSIGN(std::optional<AgentValidationRequest> stored, load_request(c, input.request_hash));
        // An empty read-back becomes an error, which keeps the dereference on the next line valid.
        if (!stored) return Err(SqliteAccessError::no_row());
        return std::move(*stored);
      });
}

// Loads the request, inserts an answer that copies its identity columns, then reads that answer
// back, all on one connection. The caller supplies only the hash and the score details, so the
// validator recorded is the one the request names.
Result<AgentValidationResponse, CommerceError> SqliteAgentValidationRepository::respond_validation(
    const std::string& request_hash, RespondValidation input) const {
  // Checked before any connection is taken, so a refused score never reaches the database. A score
  // equal to the limit passes.
  if (input.response > kMaxValidationResponse) {
    return Err(CommerceError::validation_error("validation response must be between 0 and 100"));
  }
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<AgentValidationResponse, SqliteAccessError> {
        const std::string now = Instant::now().to_rfc3339();
        const std::string id = Uuid::new_v4().to_string();
        KR_ASSIGN(std::optional<AgentValidationRequest> request, load_request(c, request_hash));
        // Stopping here for an unknown hash means this method inserts no answer that lacks a
        // request.
        if (!request) return Err(SqliteAccessError::no_row());
        // Registry, agent and validator are repeated on the answer row so that validation_summary
        // can filter answers without a join. Each call adds a row under a fresh id and leaves
        // earlier answers in place; validation_status later picks the newest.
        KR_TRY(storage::run_statement(
            c, kInsertResponse,
            {id, request_hash, request->agent_registry, request->agent_id, request->validator_address,
             std::int64_t{input.response}, storage::optional_text_param(input.response_uri),
             storage::optional_text_param(input.response_hash), storage::optional_text_param(input.tag), now}));
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectResponse));
        // Looked up by the new id, because one request hash may have several answers.
        select.bind_text(1, id);
        KR_ASSIGN(std::optional<AgentValidationResponse> stored,
                  read_first_row<AgentValidationResponse>(select, validation_response_columns,
                                                          map_validation_response_row));
        if (!stored) return Err(SqliteAccessError::no_row());
        return std::move(*stored);
      });
}

// An empty optional is a normal result, while a database failure comes back as an error, so
// callers can tell the two apart.
Result<std::optional<AgentValidationStatus>, CommerceError> SqliteAgentValidationRepository::validation_status(
    const std::string& request_hash) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<AgentValidationStatus>, SqliteAccessError> {
        KR_ASSIGN(std::optional<AgentValidationRequest> request, load_request(c, request_hash));
        if (!request) return std::optional<AgentValidationStatus>();
        KR_ASSIGN(Statement select, c.prepare_cached(kLatestResponse));
        select.bind_text(1, request_hash);
        // One step is enough, as the query is limited to a single row.
        KR_ASSIGN(bool has_row, select.step());
        // A request nobody answered has no status, like an unknown one.
        if (!has_row) return std::optional<AgentValidationStatus>();
        AgentValidationStatus status;
        // The latest-answer query does not select these three fields, so they come from the
        // request loaded above. It is a local that nothing reads afterwards, so its strings can be
        // moved out.
        status.validator_address = std::move(request->validator_address);
        status.agent_registry = std::move(request->agent_registry);
        status.agent_id = std::move(request->agent_id);
        KR_ASSIGN(std::int64_t score, select.get_i64(0));
        // Narrowed from 64 bits; respond_validation bounds the score before storing it, so what it
        // wrote fits.
        status.response = static_cast<std::uint8_t>(score);
        KR_ASSIGN(status.response_hash, select.get_optional_text(1));
        KR_ASSIGN(status.tag, select.get_optional_text(2));
        // This is a view, not a copy, so it has to be parsed while the statement still stands on
        // this row.
        KR_ASSIGN(std::string_view updated, select.get_text_view(3));
        KR_ASSIGN(status.last_update,
                  storage::parse_stored_instant(updated, "agent_validation_response", "created_at"));
        return std::optional<AgentValidationStatus>(std::move(status));
      });
}

// Builds the filtered query first, then adds up the scores row by row on a pooled connection. An
// agent without matching answers gets a count of zero, not an error.
Result<ValidationSummary, CommerceError> SqliteAgentValidationRepository::validation_summary(
    const std::string& agent_registry, const std::string& agent_id,
    const std::optional<std::vector<std::string>>& validator_addresses, const std::optional<std::string>& tag) const {
  storage::StatementBuilder q(
      "SELECT response FROM agent_validation_responses WHERE agent_registry = ? AND agent_id = ?");
  // These fill the two placeholders of the base text in order, registry before agent id, so they
  // come ahead of the optional filters.
  q.bind(agent_registry).bind(agent_id);
  // An empty list means the same as no list: answers from every validator count, rather than none.
  if (validator_addresses && !validator_addresses->empty()) q.in("validator_address", *validator_addresses);
  // A tag that is present filters even when it is the empty string.
  if (tag) q.equal("tag", *tag);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<ValidationSummary, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(q.sql()));
    storage::bind_params(select, q.params());
    // Held from before the first step until the lambda returns, so it covers the whole row loop.
    const storage::ConnectionMutexHold hold(c);
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(std::int64_t score, select.get_i64(0));
      // Scores of 80, 90 and 95 give a sum of 265 and a count of 3, which averages to 88.
      sum += static_cast<std::uint64_t>(score);
      ++count;
    }
    ValidationSummary summary;
    // With no rows the division below is skipped, and average_response keeps the value it was
    // constructed with.
    summary.count = count;
    // Integer division: the average is rounded down.
    if (count > 0) summary.average_response = static_cast<std::uint8_t>(sum / count);
    return summary;
  });
}

Result<std::vector<std::string>, CommerceError> SqliteAgentValidationRepository::get_agent_request_hashes(
    const std::string& agent_registry, const std::string& agent_id) const {
  // Reads the requests table, so hashes still waiting for an answer are included. The query has no
  // ORDER BY, so callers must not rely on the order.
  return storage::query_rows<std::string>(pool_, kAgentHashes, {agent_registry, agent_id},
                                          [](const Statement& row) { return row.get_text(0); });
}

Result<std::vector<std::string>, CommerceError> SqliteAgentValidationRepository::get_validator_request_hashes(
    const std::string& validator_address) const {
  // As for agents, unanswered requests are included and the order is unspecified.
  return storage::query_rows<std::string>(pool_, kValidatorHashes, {validator_address},
                                          [](const Statement& row) { return row.get_text(0); });
}

}  // namespace kestrune::agent_identity
