// SQLite agent reputation: feedback numbered per client and agent, its
// revocation, reads and lists, the summary over a list of clients, and the
// responses appended to a feedback.
#include <sqlite3.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/agent_identity/repository.hpp"
#include "engine/domains/agent_identity/rows.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::agent_identity {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// MAX over no rows is NULL, which COALESCE turns into 0, so a client's first feedback for an agent
// gets index 1; after index 4 comes 5. Revoked feedback counts too, as its row stays, so a
// revocation does not free its number.
constexpr std::string_view kNextIndex =
    "SELECT COALESCE(MAX(feedback_index), 0) + 1 FROM agent_feedback WHERE agent_registry = ? AND agent_id = ? "
    "AND client_address = ?";
constexpr std::string_view kInsertFeedback =
    "INSERT INTO agent_feedback (id, agent_registry, agent_id, client_address, feedback_index, value, "
    "value_decimals, tag1, tag2, endpoint, feedback_uri, feedback_hash, is_revoked, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)";
constexpr std::string_view kRevoke =
    "UPDATE agent_feedback SET is_revoked = 1, revoked_at = ? WHERE agent_registry = ? AND agent_id = ? AND "
    "client_address = ? AND feedback_index = ?";
constexpr std::string_view kSelectFeedback =
    "SELECT * FROM agent_feedback WHERE agent_registry = ? AND agent_id = ? AND client_address = ? AND "
    "feedback_index = ?";
constexpr std::string_view kFeedbackExists =
    "SELECT 1 FROM agent_feedback WHERE agent_registry = ? AND agent_id = ? AND client_address = ? AND "
    "feedback_index = ?";
constexpr std::string_view kInsertResponse =
    "INSERT INTO agent_feedback_responses (id, agent_registry, agent_id, client_address, feedback_index, "
    "responder_address, response_uri, response_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectResponse = "SELECT * FROM agent_feedback_responses WHERE id = ?";
constexpr std::string_view kClients =
    "SELECT DISTINCT client_address FROM agent_feedback WHERE agent_registry = ? AND agent_id = ?";
constexpr std::string_view kLastIndex =
    "SELECT MAX(feedback_index) FROM agent_feedback WHERE agent_registry = ? AND agent_id = ? AND "
    "client_address = ?";

// Where the columns of "SELECT * FROM agent_feedback" stand on `c`.
auto feedback_positions(Connection& c) {
  return [&c](const Statement& row) { return kept_positions<FeedbackColumns, feedback_columns>(c, row); };
}

// The feedback stored value times 10^exponent, in 128 bits.
bool scale_up(FeedbackValue value, unsigned exponent, FeedbackValue& out) {
  // For exponent 2 the loop makes 10 and then 100, and a value of 25 becomes 2500. False means the
  // result does not fit, and out is then not to be used.
  FeedbackValue power = 1;
  for (unsigned i = 0; i < exponent; ++i) {
    // The builtin returns true on overflow. In signed 128 bits 10^38 still fits and 10^39 does
    // not, so an exponent from 39 up ends here.
    if (__builtin_mul_overflow(power, FeedbackValue{10}, &power)) return false;
  }
  return !__builtin_mul_overflow(value, power, &out);
}

constexpr FeedbackValue kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr FeedbackValue kI64Max = std::numeric_limits<std::int64_t>::max();

}  // namespace

// Checks the input, numbers and inserts the feedback in one write unit, then reads it back once
// that unit is over. The caller does not choose the index; it learns it from the returned
// feedback.
Result<AgentFeedback, CommerceError> SqliteAgentReputationRepository::give_feedback(GiveFeedback input) const {
  if (input.value_decimals > kMaxFeedbackDecimals) {
    return Err(CommerceError::validation_error("value_decimals must be between 0 and 18"));
  }
  // The value is carried in 128 bits but is written as a 64-bit integer, so what does not fit is
  // refused here rather than cut by the cast in the insert.
  if (input.value < kI64Min || input.value > kI64Max) {
    return Err(CommerceError::validation_error("feedback value exceeds i64 range"));
  }
  // Fixed once: a retried unit writes the same id and instant.
  const std::string id = Uuid::new_v4().to_string();
  const std::string created_at = Instant::now().to_rfc3339();
  KR_ASSIGN(std::int64_t index,
            storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
              // The number is read in the same unit that uses it; apart, two writers could both
              // read 4 as the last and both insert 5. A retried unit works the number out again.
              KR_ASSIGN(std::int64_t next, storage::query_count(c, kNextIndex,
                                                                {input.agent_registry, input.agent_id,
                                                                 input.client_address}));
              KR_TRY(storage::run_statement(
                  c, kInsertFeedback,
                  {id, input.agent_registry, input.agent_id, input.client_address, next,
                   static_cast<std::int64_t>(input.value), std::int64_t{input.value_decimals},
                   storage::optional_text_param(input.tag1), storage::optional_text_param(input.tag2),
                   storage::optional_text_param(input.endpoint), storage::optional_text_param(input.feedback_uri),
                   storage::optional_text_param(input.feedback_hash), created_at}));
              return next;
            }));
  KR_ASSIGN(std::optional<AgentFeedback> stored, read_feedback(input.agent_registry, input.agent_id,
                                                               input.client_address,
                                                               static_cast<std::uint64_t>(index)));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// Marks the feedback as revoked and keeps its row, so read_feedback still returns it, while
// feedback_summary leaves it out and read_all_feedback does so unless asked. Revoking twice
// succeeds: the WHERE does not look at is_revoked, so the row matches again and revoked_at takes
// the later time.
Result<AgentFeedback, CommerceError> SqliteAgentReputationRepository::revoke_feedback(
    const std::string& agent_registry, const std::string& agent_id, const std::string& client_address,
    std::uint64_t feedback_index) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_ASSIGN(std::int64_t changed,
            mapped(execute_counted(*connection, kRevoke,
                                   {Instant::now().to_rfc3339(), agent_registry, agent_id, client_address,
                                    static_cast<std::int64_t>(feedback_index)})));
  if (changed == 0) return Err(CommerceError::not_found());
  KR_ASSIGN(std::optional<AgentFeedback> stored,
            read_feedback(agent_registry, agent_id, client_address, feedback_index));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::optional<AgentFeedback>, CommerceError> SqliteAgentReputationRepository::read_feedback(
    const std::string& agent_registry, const std::string& agent_id, const std::string& client_address,
    std::uint64_t feedback_index) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<AgentFeedback>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectFeedback));
        select.bind_text(1, agent_registry);
        select.bind_text(2, agent_id);
        select.bind_text(3, client_address);
        select.bind_int(4, static_cast<std::int64_t>(feedback_index));
        const storage::ConnectionMutexHold hold(c);
        return read_first_row<AgentFeedback>(select, feedback_positions(c), map_feedback_row);
      });
}

Result<std::vector<AgentFeedback>, CommerceError> SqliteAgentReputationRepository::read_all_feedback(
    const FeedbackFilter& filter) const {
  // Numbered parameters: a page with the revoked feedback repeats the
  // filters in its second half under the same numbers, so that it binds
  // each value once, as many as the page without them.
  //
  // A page of several filters walks the rarest of them, and the others are
  // written with a unary plus, which keeps SQLite from reading by them:
  // without statistics it picks between the indexes of two filters by the
  // order they were made in, and walked a tag's feedback across the whole
  // registry to find one agent's. An agent's feedback is the fewest, then a
  // client's; a tag is shared by every agent, a registry holds them all.
  constexpr std::string_view kFeedbackWalks[] = {"agent_id", "client_address", "tag1", "tag2", "agent_registry"};
  // An empty client list counts as no filter here; written as an empty IN it would match no row.
  // feedback_summary refuses such a list instead.
  const bool by_clients = filter.client_addresses && !filter.client_addresses->empty();
  std::vector<std::string_view> given;
  if (filter.agent_registry) given.push_back("agent_registry");
  if (filter.agent_id) given.push_back("agent_id");
  if (by_clients) given.push_back("client_address");
  if (filter.tag1) given.push_back("tag1");
  if (filter.tag2) given.push_back("tag2");
  const std::optional<std::string_view> walked = storage::rarest_walk(kFeedbackWalks, given);
  // With agent_id and tag1 given, agent_id is walked and stays bare while tag1 becomes +tag1. With
  // no filter at all, walked is empty and nothing gets a plus.
  auto column_of = [&](std::string_view column) {
    return (walked && *walked != column ? "+" : "") + std::string(column);
  };
  std::string filters;
  SqlParams params;
  auto add = [&](std::string_view column, const std::string& value) {
    // The value goes in first, so that size() is already its number: the first filter becomes ?1.
    params.emplace_back(value);
    filters += " AND ";
    filters += column_of(column);
    filters += " = ?" + std::to_string(params.size());
  };
  if (filter.agent_registry) add("agent_registry", *filter.agent_registry);
  if (filter.agent_id) add("agent_id", *filter.agent_id);
  if (by_clients) {
    filters += " AND " + column_of("client_address") + " IN (";
    // Each client gets a number of its own. After a registry and an agent, the list reads (?3, ?4)
    // for two clients.
    for (std::size_t i = 0; i < filter.client_addresses->size(); ++i) {
      params.emplace_back((*filter.client_addresses)[i]);
      filters += (i ? ", ?" : "?") + std::to_string(params.size());
    }
    filters += ")";
  }
  if (filter.tag1) add("tag1", *filter.tag1);
  if (filter.tag2) add("tag2", *filter.tag2);
  // The page indexes of the feedback hold either the active rows or the
  // revoked ones, each under the term of its WHERE written here word for
  // word (SQLite takes a partial index only for a query that holds its
  // terms): the page of active feedback reads the active half; a page with
  // the revoked feedback reads both halves, each in the page's order, and
  // merges them by the time, stopping at the page.
  std::string sql = "SELECT * FROM agent_feedback WHERE 1=1" + filters + " AND is_revoked = 0";
  // The two halves cannot share a row, so UNION ALL, which does not look for duplicates, still
  // gives each feedback once.
  if (filter.include_revoked.value_or(false))
    sql += " UNION ALL SELECT * FROM agent_feedback WHERE 1=1" + filters + " AND is_revoked <> 0";
  // The page's two numbers are worked out before its values are added: two filter values make
  // LIMIT ?3 OFFSET ?4. The limit therefore has to be pushed first and the offset second. ORDER BY
  // stands after the union and so orders the whole result.
  sql += " ORDER BY created_at DESC LIMIT ?" + std::to_string(params.size() + 1) + " OFFSET ?" +
         std::to_string(params.size() + 2);
  params.emplace_back(
      std::int64_t{filter.limit ? std::min(*filter.limit, kMaxRegistryPage) : kDefaultRegistryPage});
  params.emplace_back(std::int64_t{filter.offset.value_or(0)});
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<AgentFeedback>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(sql));
        storage::bind_params(select, params);
        const storage::ConnectionMutexHold hold(c);
        return read_rows<AgentFeedback>(select, feedback_positions(c), map_feedback_row);
      });
}

// The database returns the rows and the adding is done here, in 128 bits with overflow checks,
// since the values carry different numbers of decimals. The result is a sum and a count, not a
// mean.
Result<FeedbackSummary, CommerceError> SqliteAgentReputationRepository::feedback_summary(
    const std::string& agent_registry, const std::string& agent_id, const std::vector<std::string>& client_addresses,
    const std::optional<std::string>& tag1, const std::optional<std::string>& tag2) const {
  if (client_addresses.empty()) return Err(CommerceError::validation_error("client_addresses must be provided"));
  storage::StatementBuilder q("SELECT value, value_decimals FROM agent_feedback WHERE agent_registry = ? AND agent_id = ?");
  // The two placeholders already in the text have to be bound first; in() and the filters after it
  // add their own text and values behind them.
  q.bind(agent_registry).bind(agent_id).in("client_address", client_addresses);
  if (tag1) q.equal("tag1", *tag1);
  if (tag2) q.equal("tag2", *tag2);
  q.where("is_revoked = 0");

  struct Scaled {
    FeedbackValue value;
    std::uint8_t decimals;
  };
  KR_ASSIGN(std::vector<Scaled> rows,
            storage::run_on_pooled_connection(
                pool_, [&](Connection& c) -> Result<std::vector<Scaled>, SqliteAccessError> {
                  KR_ASSIGN(Statement select, c.prepare_cached(q.sql()));
                  storage::bind_params(select, q.params());
                  const storage::ConnectionMutexHold hold(c);
                  std::vector<Scaled> out;
                  // The raw handle is borrowed from select and is valid as long as select is.
                  // Types are checked before values are taken, since sqlite3_column_int64 converts
                  // without an error: a NULL would read as 0.
                  sqlite3_stmt* raw = select.raw();
                  for (;;) {
                    KR_ASSIGN(bool has_row, select.step());
                    if (!has_row) break;
                    // The summary reads every row of an agent: the two integers are
                    // taken straight from SQLite, the typed readers only for a row
                    // that does not hold two integers (their failure text).
                    if (sqlite3_column_type(raw, 0) != SQLITE_INTEGER || sqlite3_column_type(raw, 1) != SQLITE_INTEGER) {
                      KR_TRY(select.get_i64(0));
                      KR_TRY(select.get_i64(1));
                    }
                    out.push_back({sqlite3_column_int64(raw, 0), static_cast<std::uint8_t>(sqlite3_column_int64(raw, 1))});
                  }
                  return out;
                }));
  FeedbackSummary summary;
  // No matching feedback is not an error; the summary is returned as constructed.
  if (rows.empty()) return summary;
  std::uint8_t scale = 0;
  // The largest number of decimals among the rows becomes the common scale. It is known after a
  // full pass, which is why the rows are collected first.
  for (const Scaled& row : rows) scale = std::max(scale, row.decimals);
  // Every value is brought up to the largest scale; none is divided, so no
  // decimal is lost.
  FeedbackValue sum = 0;
  // With 45 at 1 decimal and 325 at 2, the scale is 2: 45 becomes 450, the sum is 775 and the
  // count 2, which reads as 7.75 in total.
  for (const Scaled& row : rows) {
    FeedbackValue value = row.value;
    // Rows already at the scale skip the multiplication. An int64 times 10^18 is about 9.2 * 10^36
    // at most and fits in 128 bits, so a failure here takes a larger gap in decimals.
    if (row.decimals < scale && !scale_up(row.value, static_cast<unsigned>(scale - row.decimals), value)) {
      return Err(CommerceError::validation_error("decimal scaling overflow"));
    }
    // The sum has its own check, since values that fit one by one may not fit together: eighteen
    // of about 9.2 * 10^36 do, nineteen do not.
    if (__builtin_add_overflow(sum, value, &sum)) {
      return Err(CommerceError::validation_error("feedback summary overflow"));
    }
  }
  summary.count = rows.size();
  summary.summary_value = sum;
  summary.summary_value_decimals = scale;
  return summary;
}

// Runs the check, the insert and the read-back on a single connection, where give_feedback and
// revoke_feedback read back through read_feedback on one of its own.
Result<AgentFeedbackResponse, CommerceError> SqliteAgentReputationRepository::append_response(
    AppendFeedbackResponse input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string created_at = Instant::now().to_rfc3339();
  const auto index = static_cast<std::int64_t>(input.feedback_index);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<AgentFeedbackResponse, SqliteAccessError> {
        {
          // The block ends this statement before the insert; an unfinished SELECT would keep a
          // read transaction open while the insert runs.
          KR_ASSIGN(Statement exists, c.prepare_cached(kFeedbackExists));
          storage::bind_params(exists, {input.agent_registry, input.agent_id, input.client_address, index});
          KR_ASSIGN(bool found, exists.step());
          // The lambda's error type is SqliteAccessError, so not_found is boxed in one to reach
          // the caller.
          if (!found) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
        }
        KR_TRY(storage::run_statement(c, kInsertResponse,
                                      {id, input.agent_registry, input.agent_id, input.client_address, index,
                                       input.responder_address, input.response_uri,
                                       storage::optional_text_param(input.response_hash), created_at}));
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectResponse));
        select.bind_text(1, id);
        KR_ASSIGN(std::optional<AgentFeedbackResponse> stored,
                  read_first_row<AgentFeedbackResponse>(select, feedback_response_columns, map_feedback_response_row));
        if (!stored) return Err(SqliteAccessError::no_row());
        return std::move(*stored);
      });
}

Result<std::uint64_t, CommerceError> SqliteAgentReputationRepository::count_responses(
    const std::string& agent_registry, const std::string& agent_id, const std::string& client_address,
    std::uint64_t feedback_index, const std::optional<std::vector<std::string>>& responders) const {
  storage::StatementBuilder q(
      "SELECT COUNT(*) FROM agent_feedback_responses WHERE agent_registry = ? AND agent_id = ? AND "
      "client_address = ? AND feedback_index = ?");
  q.bind(agent_registry).bind(agent_id);
  q.bind(client_address).bind(static_cast<std::int64_t>(feedback_index));
  // An absent list and an empty one both count the responses of all responders. The feedback
  // itself is not looked up, so an index that does not exist gives 0 and no error.
  if (responders && !responders->empty()) q.in("responder_address", *responders);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    KR_ASSIGN(std::int64_t n, storage::query_count(c, q.sql(), q.params()));
    return static_cast<std::uint64_t>(n);
  });
}

Result<std::vector<std::string>, CommerceError> SqliteAgentReputationRepository::get_clients(
    const std::string& agent_registry, const std::string& agent_id) const {
  // A client is listed once however much feedback it gave, also when all of it is revoked, since
  // the query does not look at is_revoked. It has no ORDER BY, so the order of the clients is not
  // promised.
  return storage::query_rows<std::string>(pool_, kClients, {agent_registry, agent_id},
                                          [](const Statement& row) { return row.get_text(0); });
}

Result<std::uint64_t, CommerceError> SqliteAgentReputationRepository::get_last_feedback_index(
    const std::string& agent_registry, const std::string& agent_id, const std::string& client_address) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(kLastIndex));
    storage::bind_params(select, {agent_registry, agent_id, client_address});
    KR_ASSIGN(bool has_row, select.step());
    // An aggregate without GROUP BY returns one row even when nothing matches, so a client without
    // feedback shows as a NULL maximum in that row.
    if (!has_row) return std::uint64_t{0};
    KR_ASSIGN(std::optional<std::int64_t> last, select.get_optional_i64(0));
    // As the numbering starts at 1, a result of 0 means that the client has given this agent no
    // feedback.
    return static_cast<std::uint64_t>(last.value_or(0));
  });
}

}  // namespace kestrune::agent_identity
