// SQLite reward catalogue: creation, reading, listing and deletion.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/loyalty/repository.hpp"
#include "engine/domains/loyalty/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::loyalty {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Ten columns but nine placeholders: is_active is the literal 1, so a reward starts active. The
// params in create_reward therefore go straight from value to the two timestamps.
constexpr std::string_view kInsertReward =
    "INSERT INTO rewards (id, program_id, name, description, points_cost, reward_type, value, is_active, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
constexpr std::string_view kSelectReward = "SELECT * FROM rewards WHERE id = ?";
constexpr std::string_view kDeleteReward = "DELETE FROM rewards WHERE id = ?";

}  // namespace

Result<Reward, CommerceError> SqliteRewardRepository::create_reward(CreateReward input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // Starts as SQL NULL and stays so when the input has no value; otherwise the value is bound as
  // its text.
  SqlParam value(nullptr);
  if (input.value) value = input.value->to_string();
  const SqlParams params = {id,
                            input.program_id.to_string(),
                            input.name,
                            storage::optional_text_param(input.description),
                            input.points_cost,
                            std::string(reward_type_text(input.reward_type)),
                            value,
                            now,
                            now};
  // The select runs on the connection that did the insert, inside the same unit, so it sees the
  // new row before commit and a failed read-back fails the whole creation.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Reward, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertReward, params));
    KR_ASSIGN(storage::Statement select, c.prepare_cached(kSelectReward));
    select.bind_text(1, id);
    return storage::single_row<Reward>(select, map_reward_row);
  });
}

Result<std::optional<Reward>, CommerceError> SqliteRewardRepository::get_reward(const Uuid& id) const {
  return storage::query_optional_row<Reward>(pool_, kSelectReward, SqlParams{id.to_string()}, map_reward_row);
}

Result<std::vector<Reward>, CommerceError> SqliteRewardRepository::list_rewards(RewardFilter filter) const {
  // The condition that is always true gives the statement a WHERE clause even when no filter is
  // set, so each filter below can be added in the same way, whichever others are present.
  storage::StatementBuilder q("SELECT * FROM rewards WHERE 1=1");
  if (filter.program_id) q.equal("program_id", filter.program_id->to_string());
  if (filter.reward_type) q.equal("reward_type", std::string(reward_type_text(*filter.reward_type)));
  // Tests whether the flag was given, not its value: false lists the inactive rewards, and an
  // absent flag lists both kinds.
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
  // A program has a few rewards; a type and the flag are shared by every program's.
  constexpr std::string_view kRewardWalks[] = {"program_id", "reward_type", "is_active"};
  q.walk_rarest(kRewardWalks);
  // SQL fixes this order: the ordering follows the last condition and precedes the page limits, so
  // new filters belong above this line.
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<Reward>(pool_, q.sql(), q.params(), map_reward_row);
}

Status<CommerceError> SqliteRewardRepository::delete_reward(const Uuid& id) const {
  // A single statement needs no write unit around it. SQLite does not treat a DELETE that matches
  // no row as an error.
  return storage::execute_autocommit(pool_, kDeleteReward, SqlParams{id.to_string()});
}

}  // namespace kestrune::loyalty
