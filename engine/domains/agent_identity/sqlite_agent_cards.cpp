// SQLite agent cards: registration (one card, a batch item by item, or a
// batch all at once), lookups by id and by wallet, the merged update, and
// deletion, after which identities that named the card keep no link.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/agent_identity/repository.hpp"
#include "engine/domains/agent_identity/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::agent_identity {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// The 21 placeholders take their values by position from new_card_row, so a column added here
// needs its value at the same place in that list. Otherwise the later values slide into the wrong
// columns.
constexpr std::string_view kInsertCard =
    "INSERT INTO agent_cards (id, name, description, wallet_address, public_key, supported_networks, "
    "supported_assets, a2a_skills, trust_level, endpoint_url, endpoint_protocol, merchant_id, merchant_name, "
    "business_category, max_transaction_amount, daily_volume_limit, requires_kyc, active, metadata, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectById = "SELECT * FROM agent_cards WHERE id = ?";
constexpr std::string_view kSelectByWallet = "SELECT * FROM agent_cards WHERE wallet_address = ?";
// The SET list leaves out wallet_address, public_key and created_at, so they keep the values from
// registration. Its 17 placeholders and the id of the WHERE make 18, in the order of the list
// built in update.
constexpr std::string_view kUpdateCard =
    "UPDATE agent_cards SET name = ?, description = ?, supported_networks = ?, supported_assets = ?, "
    "a2a_skills = ?, trust_level = ?, endpoint_url = ?, endpoint_protocol = ?, merchant_id = ?, "
    "merchant_name = ?, business_category = ?, max_transaction_amount = ?, daily_volume_limit = ?, "
    "requires_kyc = ?, active = ?, metadata = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kDeleteCard = "DELETE FROM agent_cards WHERE id = ?";

// The 21 values of a new card's row, with its defaults filled in: a new id,
// one clock reading for both instants, and always active.
SqlParams new_card_row(const RegisterAgentCard& input, Uuid& id) {
  // The id leaves through the reference because callers need it after the insert: they read the
  // card back by it.
  id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  // The defaults stand in for an absent list. A list that is given but empty is passed on as it
  // is, not replaced.
  const std::vector<X402Network> default_networks = {X402Network::KesChain};
  const std::vector<X402Asset> default_assets = {X402Asset::Usdc};
  return {
      id.to_string(),
      input.name,
      storage::optional_text_param(input.description),
      input.wallet_address,
      input.public_key,
      networks_json(input.supported_networks ? *input.supported_networks : default_networks),
      assets_json(input.supported_assets ? *input.supported_assets : default_assets),
      storage::optional_text_param(input.a2a_skills ? skills_json(*input.a2a_skills) : std::nullopt),
      std::string(trust_level_text(input.trust_level.value_or(TrustLevel::Standard))),
      storage::optional_text_param(input.endpoint_url),
      storage::optional_text_param(input.endpoint_protocol),
      storage::optional_text_param(input.merchant_id),
      storage::optional_text_param(input.merchant_name),
      storage::optional_text_param(input.business_category),
      optional_i64_param(input.max_transaction_amount),
      optional_i64_param(input.daily_volume_limit),
      storage::flag_param(input.requires_kyc.value_or(false)),
      storage::flag_param(true),
      storage::optional_text_param(input.metadata),
      now,
      now,
  };
}

Result<std::optional<AgentCard>, SqliteAccessError> first_card(Connection& c, Statement& statement) {
  // The hold lives until the function returns, so it covers finding the column positions, stepping
  // and mapping the row. The caller has to bind the statement's parameters first.
  const storage::ConnectionMutexHold hold(c);
  return read_first_row<AgentCard>(
      statement, [&c](const Statement& row) { return kept_positions<CardColumns, card_columns>(c, row); },
      map_card_row);
}

}  // namespace

// Inserts the row and then returns the card as get reads it from the table, not as it was passed
// in, so the caller sees the defaults and the stored form. The read takes a pooled connection of
// its own while the insert's is still held, so one call uses two at a time.
Result<AgentCard, CommerceError> SqliteAgentCardRepository::register_card(RegisterAgentCard input) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  Uuid id;
  const SqlParams row = new_card_row(input, id);
  KR_TRY(mapped(storage::run_statement(*connection, kInsertCard, row)));
  KR_ASSIGN(std::optional<AgentCard> stored, get(id));
  // Reached when the card was deleted between the insert and the read.
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// An unknown id gives an empty optional, not an error; register_card, update and
// register_batch_atomic each turn that into not_found themselves.
Result<std::optional<AgentCard>, CommerceError> SqliteAgentCardRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<AgentCard>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectById));
        select.bind_text(1, id.to_string());
        return first_card(c, select);
      });
}

Result<std::optional<AgentCard>, CommerceError> SqliteAgentCardRepository::get_by_wallet(
    const std::string& wallet_address) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<AgentCard>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectByWallet));
        select.bind_text(1, wallet_address);
        return first_card(c, select);
      });
}

// Reads the card, lays the given changes over it and writes the whole row back. An absent field
// means keep, so a call can replace an optional text but not set it to NULL. With trust_level
// alone in the changes, all 17 columns are written: trust_level and updated_at get new values, the
// other 15 the ones just read.
Result<AgentCard, CommerceError> SqliteAgentCardRepository::update(const Uuid& id, UpdateAgentCard changes) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_ASSIGN(std::optional<AgentCard> current, get(id));
  if (!current) return Err(CommerceError::not_found());
  AgentCard& m = *current;
  if (changes.name) m.name = std::move(*changes.name);
  // Fields the card itself holds as optional are moved over with their wrapper; those it always
  // has, such as the name, are unwrapped first.
  if (changes.description) m.description = std::move(changes.description);
  if (changes.supported_networks) m.supported_networks = std::move(*changes.supported_networks);
  if (changes.supported_assets) m.supported_assets = std::move(*changes.supported_assets);
  if (changes.a2a_skills) m.a2a_skills = std::move(*changes.a2a_skills);
  if (changes.trust_level) m.trust_level = *changes.trust_level;
  if (changes.endpoint_url) m.endpoint_url = std::move(changes.endpoint_url);
  if (changes.endpoint_protocol) m.endpoint_protocol = std::move(changes.endpoint_protocol);
  if (changes.merchant_id) m.merchant_id = std::move(changes.merchant_id);
  if (changes.merchant_name) m.merchant_name = std::move(changes.merchant_name);
  if (changes.business_category) m.business_category = std::move(changes.business_category);
  if (changes.max_transaction_amount) m.max_transaction_amount = changes.max_transaction_amount;
  if (changes.daily_volume_limit) m.daily_volume_limit = changes.daily_volume_limit;
  if (changes.requires_kyc) m.requires_kyc = *changes.requires_kyc;
  // A card starts active, and this flag is what turns it off or on again; the row stays either
  // way.
  if (changes.active) m.active = *changes.active;
  if (changes.metadata) m.metadata = std::move(changes.metadata);
  const SqlParams params = {
      m.name,
      storage::optional_text_param(m.description),
      networks_json(m.supported_networks),
      assets_json(m.supported_assets),
      storage::optional_text_param(skills_json(m.a2a_skills)),
      std::string(trust_level_text(m.trust_level)),
      storage::optional_text_param(m.endpoint_url),
      storage::optional_text_param(m.endpoint_protocol),
      storage::optional_text_param(m.merchant_id),
      storage::optional_text_param(m.merchant_name),
      storage::optional_text_param(m.business_category),
      optional_i64_param(m.max_transaction_amount),
      optional_i64_param(m.daily_volume_limit),
      storage::flag_param(m.requires_kyc),
      storage::flag_param(m.active),
      storage::optional_text_param(m.metadata),
      Instant::now().to_rfc3339(),
      id.to_string(),
  };
  KR_TRY(mapped(storage::run_statement(*connection, kUpdateCard, params)));
  KR_ASSIGN(std::optional<AgentCard> stored, get(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Status<CommerceError> SqliteAgentCardRepository::delete_card(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // The row count tells a real deletion from a miss: the first call for a card removes 1 row, a
    // second removes 0 and fails with no_row. The statement names agent_cards alone; this method
    // runs none on agent_identities.
    KR_ASSIGN(std::int64_t removed, execute_counted(c, kDeleteCard, {id.to_string()}));
    if (removed == 0) return Err(SqliteAccessError::no_row());
    return Unit{};
  });
}

Result<BatchResult<AgentCard>, CommerceError> SqliteAgentCardRepository::register_batch(
    std::vector<RegisterAgentCard> items) const {
  // Each item is a register_card call with its own insert, so a card stored earlier in the batch
  // stays when a later item fails.
  return run_batch_items(std::move(items), [&](RegisterAgentCard&& item) { return register_card(std::move(item)); });
}

Result<std::vector<AgentCard>, CommerceError> SqliteAgentCardRepository::register_batch_atomic(
    std::vector<RegisterAgentCard> items) const {
  // The size is checked before a connection is taken, and an empty batch returns without touching
  // the database.
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<AgentCard>();
  // One slot per item, filled by new_card_row inside the transaction. Item, id and returned card
  // share an index: items[2] gets ids[2] and comes back as cards[2].
  std::vector<Uuid> ids(items.size());
  {
    // The inner block gives this connection back to the pool before the reads below, each of which
    // takes one through get.
    KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
    // One plain transaction: no deferred foreign keys and no busy retry, so
    // a locked database fails the batch once the busy time-out has run out.
    auto written = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
      for (std::size_t i = 0; i < items.size(); ++i) {
        KR_TRY(storage::run_statement(c, kInsertCard, new_card_row(items[i], ids[i])));
      }
      return Unit{};
    });
    KR_TRY(mapped(std::move(written)));
  }
  std::vector<AgentCard> cards;
  cards.reserve(ids.size());
  for (const Uuid& id : ids) {
    KR_ASSIGN(std::optional<AgentCard> stored, get(id));
    if (!stored) return Err(CommerceError::not_found());
    cards.push_back(std::move(*stored));
  }
  return cards;
}

}  // namespace kestrune::agent_identity
