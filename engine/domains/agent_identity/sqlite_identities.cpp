// SQLite agent identities: registration, lookups by key and by wallet, the
// merged update, the wallet binding, the filtered list and count, and the
// free metadata kept beside identities. Every statement runs in autocommit
// mode; writes read the identity back on a second pooled connection.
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

// The 16 placeholders are filled by position from register_identity. There is no conflict clause,
// so a second identity with the same registry and agent id fails on the uniqueness constraint
// instead of replacing the first.
constexpr std::string_view kInsertIdentity =
    "INSERT INTO agent_identities (id, agent_registry, agent_id, agent_uri, agent_wallet, owner_address, "
    "agent_card_id, registration, registration_hash, wallet_proof_type, wallet_proof, wallet_proof_chain_id, "
    "wallet_proof_deadline, active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectByKey = "SELECT * FROM agent_identities WHERE agent_registry = ? AND agent_id = ?";
constexpr std::string_view kSelectByWallet = "SELECT * FROM agent_identities WHERE agent_wallet = ?";
// The key stands in the WHERE and not in the SET list, so an update cannot move an identity to
// another registry or agent id. The id and created_at are not written either.
constexpr std::string_view kUpdateIdentity =
    "UPDATE agent_identities SET agent_uri = ?, agent_wallet = ?, owner_address = ?, agent_card_id = ?, "
    "registration = ?, registration_hash = ?, wallet_proof_type = ?, wallet_proof = ?, wallet_proof_chain_id = ?, "
    "wallet_proof_deadline = ?, active = ?, updated_at = ? WHERE agent_registry = ? AND agent_id = ?";
// Writes the wallet and the four proof columns together, so that no proof of an earlier wallet
// stays beside the new one: the parts that are not given are bound as NULL.
constexpr std::string_view kSetWallet =
    "UPDATE agent_identities SET agent_wallet = ?, wallet_proof_type = ?, wallet_proof = ?, "
    "wallet_proof_chain_id = ?, wallet_proof_deadline = ?, updated_at = ? WHERE agent_registry = ? AND agent_id = ?";
constexpr std::string_view kClearWallet =
    "UPDATE agent_identities SET agent_wallet = NULL, wallet_proof_type = NULL, wallet_proof = NULL, "
    "wallet_proof_chain_id = NULL, wallet_proof_deadline = NULL, updated_at = ? "
    "WHERE agent_registry = ? AND agent_id = ?";
// An upsert: the first write of a key inserts the row with both times equal. A later one hits the
// conflict on the three key columns and replaces the value and updated_at alone, so created_at
// keeps the time of the first write.
constexpr std::string_view kSetMetadata =
    "INSERT INTO agent_identity_metadata (agent_registry, agent_id, metadata_key, metadata_value, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(agent_registry, agent_id, metadata_key) "
    "DO UPDATE SET metadata_value = excluded.metadata_value, updated_at = excluded.updated_at";
constexpr std::string_view kGetMetadata =
    "SELECT metadata_value FROM agent_identity_metadata WHERE agent_registry = ? AND agent_id = ? AND "
    "metadata_key = ?";
constexpr std::string_view kDeleteMetadata =
    "DELETE FROM agent_identity_metadata WHERE agent_registry = ? AND agent_id = ? AND metadata_key = ?";

// Where the columns of "SELECT * FROM agent_identities" stand on `c`.
auto identity_positions(Connection& c) {
  // The lambda holds a reference to the connection, so it has to be used while that connection is
  // alive; the callers here pass it straight to a read.
  return [&c](const Statement& row) { return kept_positions<IdentityColumns, identity_columns>(c, row); };
}

// The first identity of a statement on `c` whose texts are already bound.
Result<std::optional<AgentIdentity>, SqliteAccessError> first_identity(Connection& c, Statement& statement) {
  const storage::ConnectionMutexHold hold(c);
  return read_first_row<AgentIdentity>(statement, identity_positions(c), map_identity_row);
}

// The WHERE part shared by the list and the count, with its values in order.
// The filters a page of several walks by, the rarer first: the key (a
// registry and an agent id, which the uniqueness constraint holds together)
// names one identity at most, whatever else is given; a wallet and a card
// name one agent, an owner has a few, a registry and the flag are shared by
// many.
constexpr std::string_view kIdentityWalks[] = {"agent_registry agent_id", "agent_wallet", "agent_card_id",
                                               "owner_address", "agent_registry", "active"};

storage::StatementBuilder identity_conditions(const AgentIdentityFilter& f) {
  // The leading 1=1 keeps the WHERE valid when no filter is given and lets each filter join in
  // with AND. The bound values gather in the order of the calls below.
  storage::StatementBuilder q("1=1");
  if (f.agent_registry) q.equal("agent_registry", *f.agent_registry);
  if (f.agent_id) q.equal("agent_id", *f.agent_id);
  if (f.agent_wallet) q.equal("agent_wallet", *f.agent_wallet);
  if (f.owner_address) q.equal("owner_address", *f.owner_address);
  if (f.agent_card_id) q.equal("agent_card_id", f.agent_card_id->to_string());
  // Left out, the flag does not narrow the result: active and inactive identities both match.
  if (f.active) q.equal("active", storage::flag_param(*f.active));
  // Runs last because it picks from the filters already added. With owner_address and active
  // given, the owner comes earlier in kIdentityWalks and is the one walked.
  q.walk_rarest(kIdentityWalks);
  return q;
}

}  // namespace

// Inserts on one connection and answers with what get_identity reads on another, so the caller
// gets the stored row with its new id, its times, and active set to true when the input left it
// out.
Result<AgentIdentity, CommerceError> SqliteAgentIdentityRepository::register_identity(
    RegisterAgentIdentity input) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string now = Instant::now().to_rfc3339();
  // agent_uri can be moved out since it is not used again, but the registry and the agent id are
  // copied: the read-back below needs them.
  const SqlParams params = {
      Uuid::new_v4().to_string(),
      input.agent_registry,
      input.agent_id,
      std::move(input.agent_uri),
      storage::optional_text_param(input.agent_wallet),
      storage::optional_text_param(input.owner_address),
      storage::optional_uuid_param(input.agent_card_id),
      storage::optional_text_param(input.registration),
      storage::optional_text_param(input.registration_hash),
      optional_proof_type_param(input.wallet_proof_type),
      storage::optional_text_param(input.wallet_proof),
      optional_u64_param(input.wallet_proof_chain_id),
      optional_instant_param(input.wallet_proof_deadline),
      storage::flag_param(input.active.value_or(true)),
      now,
      now,
  };
  KR_TRY(mapped(storage::run_statement(*connection, kInsertIdentity, params)));
  // Read back on a second connection while the first is still held.
  KR_ASSIGN(std::optional<AgentIdentity> stored, get_identity(input.agent_registry, input.agent_id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::optional<AgentIdentity>, CommerceError> SqliteAgentIdentityRepository::get_identity(
    std::string_view agent_registry, std::string_view agent_id) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<AgentIdentity>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectByKey));
        select.bind_text(1, agent_registry);
        select.bind_text(2, agent_id);
        return first_identity(c, select);
      });
}

Result<std::optional<AgentIdentity>, CommerceError> SqliteAgentIdentityRepository::get_identity_by_wallet(
    std::string_view agent_wallet) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<AgentIdentity>, SqliteAccessError> {
        // An identity without a wallet holds NULL in agent_wallet, and in SQL NULL equals nothing,
        // so this lookup cannot return one, whatever text is passed in.
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectByWallet));
        select.bind_text(1, agent_wallet);
        return first_identity(c, select);
      });
}

// Reads the identity, lays the given changes over it and writes the row back with a new
// updated_at. An absent field keeps the stored value, so a wallet cannot be taken away here;
// clear_agent_wallet does that. The wallet and its proof fields merge one by one, whereas
// set_agent_wallet replaces all five.
Result<AgentIdentity, CommerceError> SqliteAgentIdentityRepository::update_identity(
    const std::string& agent_registry, const std::string& agent_id, UpdateAgentIdentity changes) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_ASSIGN(std::optional<AgentIdentity> current, get_identity(agent_registry, agent_id));
  if (!current) return Err(CommerceError::not_found());
  AgentIdentity& m = *current;
  if (changes.agent_uri) m.agent_uri = std::move(*changes.agent_uri);
  if (changes.agent_wallet) m.agent_wallet = std::move(changes.agent_wallet);
  if (changes.owner_address) m.owner_address = std::move(changes.owner_address);
  if (changes.agent_card_id) m.agent_card_id = changes.agent_card_id;
  if (changes.registration) m.registration = std::move(changes.registration);
  if (changes.registration_hash) m.registration_hash = std::move(changes.registration_hash);
  if (changes.wallet_proof_type) m.wallet_proof_type = changes.wallet_proof_type;
  if (changes.wallet_proof) m.wallet_proof = std::move(changes.wallet_proof);
  if (changes.wallet_proof_chain_id) m.wallet_proof_chain_id = changes.wallet_proof_chain_id;
  if (changes.wallet_proof_deadline) m.wallet_proof_deadline = changes.wallet_proof_deadline;
  if (changes.active) m.active = *changes.active;
  // The order is that of kUpdateIdentity: twelve values for the SET list, then the two of the key.
  // The key comes from the arguments, not from the merged identity.
  const SqlParams params = {
      m.agent_uri,
      storage::optional_text_param(m.agent_wallet),
      storage::optional_text_param(m.owner_address),
      storage::optional_uuid_param(m.agent_card_id),
      storage::optional_text_param(m.registration),
      storage::optional_text_param(m.registration_hash),
      optional_proof_type_param(m.wallet_proof_type),
      storage::optional_text_param(m.wallet_proof),
      optional_u64_param(m.wallet_proof_chain_id),
      optional_instant_param(m.wallet_proof_deadline),
      storage::flag_param(m.active),
      Instant::now().to_rfc3339(),
      agent_registry,
      agent_id,
  };
  KR_TRY(mapped(storage::run_statement(*connection, kUpdateIdentity, params)));
  KR_ASSIGN(std::optional<AgentIdentity> stored, get_identity(agent_registry, agent_id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// Binds a wallet to an identity, with the proof stored as it was given. In contrast to
// update_identity it does not read first: proof parts left out become NULL, so a call with a
// wallet alone also drops the proof of the one before.
Result<AgentIdentity, CommerceError> SqliteAgentIdentityRepository::set_agent_wallet(
    const std::string& agent_registry, const std::string& agent_id, const std::string& agent_wallet,
    std::optional<AgentWalletProofType> proof_type, std::optional<std::string> proof,
    std::optional<std::uint64_t> proof_chain_id, std::optional<Instant> proof_deadline) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  const SqlParams params = {
      agent_wallet,
      optional_proof_type_param(proof_type),
      storage::optional_text_param(proof),
      optional_u64_param(proof_chain_id),
      optional_instant_param(proof_deadline),
      Instant::now().to_rfc3339(),
      agent_registry,
      agent_id,
  };
  // To SQLite an UPDATE that matches no row is no error, so an unknown key passes this line and
  // turns up as not_found from the read below.
  KR_TRY(mapped(storage::run_statement(*connection, kSetWallet, params)));
  KR_ASSIGN(std::optional<AgentIdentity> stored, get_identity(agent_registry, agent_id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// Sets the wallet and its proof to NULL in one statement and keeps the rest of the row. Clearing
// an identity that has no wallet succeeds too and moves updated_at on.
Result<AgentIdentity, CommerceError> SqliteAgentIdentityRepository::clear_agent_wallet(
    const std::string& agent_registry, const std::string& agent_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(
      storage::run_statement(*connection, kClearWallet, {Instant::now().to_rfc3339(), agent_registry, agent_id})));
  KR_ASSIGN(std::optional<AgentIdentity> stored, get_identity(agent_registry, agent_id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::vector<AgentIdentity>, CommerceError> SqliteAgentIdentityRepository::list_identities(
    const AgentIdentityFilter& filter) const {
  storage::StatementBuilder q("SELECT * FROM agent_identities WHERE ");
  // The conditions come first so that their values are bound before those of the page. Without a
  // limit the page holds at most kDefaultRegistryPage rows, a larger limit is cut to
  // kMaxRegistryPage, and a limit of 0 stays 0 and gives an empty list.
  q.append(identity_conditions(filter))
      .append(" ORDER BY created_at DESC")
      .bound_page(std::int64_t{filter.limit ? std::min(*filter.limit, kMaxRegistryPage) : kDefaultRegistryPage},
                  std::int64_t{filter.offset.value_or(0)});
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<AgentIdentity>, SqliteAccessError> {
        // Filter values travel as parameters, so the SQL text depends on which filters are set and
        // not on their values, and calls with the same set of filters can share a cached
        // statement.
        KR_ASSIGN(Statement select, c.prepare_cached(q.sql()));
        storage::bind_params(select, q.params());
        const storage::ConnectionMutexHold hold(c);
        return read_rows<AgentIdentity>(select, identity_positions(c), map_identity_row);
      });
}

Result<std::uint64_t, CommerceError> SqliteAgentIdentityRepository::count_identities(
    const AgentIdentityFilter& filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM agent_identities WHERE ");
  // Uses the same conditions as list_identities, so the number is the total that its pages run
  // through; the limit and the offset in the filter are ignored here.
  q.append(identity_conditions(filter));
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    KR_ASSIGN(std::int64_t n, storage::query_count(c, q.sql(), q.params()));
    // COUNT(*) is never negative, so the cast to unsigned keeps the value.
    return static_cast<std::uint64_t>(n);
  });
}

Status<CommerceError> SqliteAgentIdentityRepository::set_metadata(const std::string& agent_registry,
                                                                  const std::string& agent_id,
                                                                  const std::string& metadata_key,
                                                                  const std::vector<std::uint8_t>& metadata_value) const {
  // One reading serves both time columns; on a conflict the created_at bound here is dropped.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kSetMetadata));
    insert.bind_text(1, agent_registry);
    insert.bind_text(2, agent_id);
    insert.bind_text(3, metadata_key);
    // The value is bound as a blob with its length, so zero bytes inside it are kept.
    insert.bind_blob(4, metadata_value.data(), metadata_value.size());
    insert.bind_text(5, now);
    insert.bind_text(6, now);
    KR_TRY(insert.execute());
    return Unit{};
  });
}

Result<std::optional<std::vector<std::uint8_t>>, CommerceError> SqliteAgentIdentityRepository::get_metadata(
    const std::string& agent_registry, const std::string& agent_id, const std::string& metadata_key) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<std::vector<std::uint8_t>>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(kGetMetadata));
        select.bind_text(1, agent_registry);
        select.bind_text(2, agent_id);
        select.bind_text(3, metadata_key);
        KR_ASSIGN(bool has_row, select.step());
        // No row means that the key is not set; that is an answer, not an error.
        if (!has_row) return std::optional<std::vector<std::uint8_t>>();
        KR_ASSIGN(std::vector<std::uint8_t> value, select.get_blob(0));
        return std::optional<std::vector<std::uint8_t>>(std::move(value));
      });
}

Status<CommerceError> SqliteAgentIdentityRepository::delete_metadata(const std::string& agent_registry,
                                                                     const std::string& agent_id,
                                                                     const std::string& metadata_key) const {
  // Removes one key of one identity; the identity and its other keys are left alone. The three
  // values follow the order of the WHERE.
  return storage::execute_autocommit(pool_, kDeleteMetadata, {agent_registry, agent_id, metadata_key});
}

}  // namespace kestrune::agent_identity
