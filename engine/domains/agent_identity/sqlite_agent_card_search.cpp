// SQLite agent card queries: the filtered search, count and active list,
// the trust level and suspension changes, and the batch read by ids.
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

// The values are bound by position: level, verification time, method, update time, then the id.
// Changing the order of the columns here means changing the list in set_trust_level too.
constexpr std::string_view kSetTrust =
    "UPDATE agent_cards SET trust_level = ?, verified_at = ?, verification_method = ?, updated_at = ? WHERE id = ?";
// The active flag is part of the text and not a bound value. The trust columns are left alone, so
// a card keeps its level through a suspension.
constexpr std::string_view kSuspend =
    "UPDATE agent_cards SET active = 0, suspended_at = ?, suspension_reason = ?, updated_at = ? WHERE id = ?";
// Clears the time and reason together with setting the flag, so an active card does not carry the
// marks of an earlier suspension.
constexpr std::string_view kReactivate =
    "UPDATE agent_cards SET active = 1, suspended_at = NULL, suspension_reason = NULL, updated_at = ? WHERE id = ?";

// The WHERE part shared by search and count, with its values in order. A
// list filter matches a whole quoted JSON name, so "base" does not find a
// card that lists only "base_sepolia".
storage::StatementBuilder card_conditions(const AgentCardFilter& f) {
  // A condition that is true for every row keeps the text after WHERE valid when no filter is set;
  // the query then covers all cards.
  storage::StatementBuilder q("1=1");
  if (f.wallet_address) q.equal("wallet_address", *f.wallet_address);
  if (f.trust_level) q.equal("trust_level", std::string(trust_level_text(*f.trust_level)));
  if (f.min_trust_level) {
    storage::SqlParams levels;
    // Turns "at least this level" into the list of names from that level to the last one, because
    // the column holds text that does not sort by rank. With a minimum at index 1, the names from
    // index 1 to kTrustLevelCount - 1 are bound. This needs the enumerators to be contiguous and
    // to run from lowest to highest.
    for (std::size_t level = static_cast<std::size_t>(*f.min_trust_level); level < kTrustLevelCount; ++level) {
      levels.emplace_back(std::string(trust_level_text(static_cast<TrustLevel>(level))));
    }
    q.in("trust_level", std::move(levels));
  }
  if (f.supported_network) q.where("supported_networks LIKE ?", {network_list_pattern(*f.supported_network)});
  if (f.supported_asset) q.where("supported_assets LIKE ?", {asset_list_pattern(*f.supported_asset)});
  if (f.skill) q.where("a2a_skills LIKE ?", {skill_list_pattern(*f.skill)});
  // An unset filter gives active and inactive cards alike, whereas false asks for the inactive
  // ones only.
  if (f.active) q.equal("active", storage::flag_param(*f.active));
  if (f.merchant_id) q.equal("merchant_id", *f.merchant_id);
  return q;
}

// Every card of a bound "SELECT * FROM agent_cards ..." on `c`.
Result<std::vector<AgentCard>, SqliteAccessError> read_card_rows(Connection& c, Statement& select) {
  // Held until all rows are read, as both the stepping and the kept column positions use this
  // connection. `select` has to be bound and not yet stepped. With no rows the positions are never
  // looked up.
  const storage::ConnectionMutexHold hold(c);
  return read_rows<AgentCard>(
      select, [&c](const Statement& row) { return kept_positions<CardColumns, card_columns>(c, row); }, map_card_row);
}

}  // namespace

Result<std::vector<AgentCard>, CommerceError> SqliteAgentCardRepository::search(const AgentCardFilter& filter) const {
  storage::StatementBuilder q("SELECT * FROM agent_cards WHERE ");
  // The conditions come before the page in both the text and the values, so the limit and offset
  // are bound last. A missing limit becomes kDefaultRegistryPage, a larger one than
  // kMaxRegistryPage is cut to it, and a missing offset is 0.
  q.append(card_conditions(filter))
      .append(" ORDER BY created_at DESC")
      .bound_page(std::int64_t{filter.limit ? std::min(*filter.limit, kMaxRegistryPage) : kDefaultRegistryPage},
                  std::int64_t{filter.offset.value_or(0)});
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<AgentCard>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(q.sql()));
        storage::bind_params(select, q.params());
        return read_card_rows(c, select);
      });
}

// Uses the same conditions as search but ignores limit and offset, so the result is the total over
// all pages and not the size of one page.
Result<std::uint64_t, CommerceError> SqliteAgentCardRepository::count(const AgentCardFilter& filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM agent_cards WHERE ");
  q.append(card_conditions(filter));
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    KR_ASSIGN(std::int64_t n, storage::query_count(c, q.sql(), q.params()));
    return static_cast<std::uint64_t>(n);
  });
}

Result<std::vector<AgentCard>, CommerceError> SqliteAgentCardRepository::list(AgentCardFilter filter) const {
  // The filter is a copy, so the caller's own stays as it was. Any value it had for active is
  // overwritten, even false.
  filter.active = true;
  return search(filter);
}

// Writes the level, then reads the card again so that the caller gets the row as stored. An UPDATE
// that matches no row is no error in SQLite, so an unknown id shows only when the read finds
// nothing, and becomes not_found.
Result<AgentCard, CommerceError> SqliteAgentCardRepository::set_trust_level(
    const Uuid& id, TrustLevel level, const std::string& verification_method) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string verified_at = Instant::now().to_rfc3339();
  const std::string updated_at = Instant::now().to_rfc3339();
  KR_TRY(mapped(storage::run_statement(
      *connection, kSetTrust,
      {std::string(trust_level_text(level)), verified_at, verification_method, updated_at, id.to_string()})));
  KR_ASSIGN(std::optional<AgentCard> stored, get(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<AgentCard, CommerceError> SqliteAgentCardRepository::suspend(const Uuid& id, const std::string& reason) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // The clock is read twice, so suspended_at and updated_at may differ slightly; nothing should
  // rely on them being equal.
  const std::string suspended_at = Instant::now().to_rfc3339();
  const std::string updated_at = Instant::now().to_rfc3339();
  KR_TRY(mapped(storage::run_statement(*connection, kSuspend, {suspended_at, reason, updated_at, id.to_string()})));
  KR_ASSIGN(std::optional<AgentCard> stored, get(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<AgentCard, CommerceError> SqliteAgentCardRepository::reactivate(const Uuid& id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(storage::run_statement(*connection, kReactivate, {Instant::now().to_rfc3339(), id.to_string()})));
  KR_ASSIGN(std::optional<AgentCard> stored, get(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// Unknown ids are simply absent from the result, and an id given twice yields its card once, since
// IN only tests membership. There is no ORDER BY, so callers have to match cards by id and not by
// position.
Result<std::vector<AgentCard>, CommerceError> SqliteAgentCardRepository::get_batch(const std::vector<Uuid>& ids) const {
  // Answered without touching the pool; the size check comes next, before any text is built.
  if (ids.empty()) return std::vector<AgentCard>();
  KR_TRY(check_batch_size(ids.size()));
  std::string sql = "SELECT * FROM agent_cards WHERE id IN (";
  SqlParams params;
  params.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // One mark for each id, with its value added in the same step so that the two stay in line:
    // three ids give "?, ?, ?".
    sql += i ? ", ?" : "?";
    params.emplace_back(ids[i].to_string());
  }
  sql += ")";
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<AgentCard>, SqliteAccessError> {
        // Prepared outside the cache: every batch size is a new text.
        KR_ASSIGN(Statement select, c.prepare(sql));
        storage::bind_params(select, params);
        return read_card_rows(c, select);
      });
}

}  // namespace kestrune::agent_identity
