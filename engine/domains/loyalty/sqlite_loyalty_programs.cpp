// SQLite loyalty programs: creation with the tier list, reading and listing.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/loyalty/repository.hpp"
#include "engine/domains/loyalty/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::loyalty {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;

// The eight placeholders are filled by position, so this column list and the params in
// create_program must change together.
constexpr std::string_view kInsertProgram =
    "INSERT INTO loyalty_programs (id, name, description, points_per_dollar, status, tiers, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectProgram = "SELECT * FROM loyalty_programs WHERE id = ?";
// Programs with an equal created_at come in no fixed order.
constexpr std::string_view kListPrograms = "SELECT * FROM loyalty_programs ORDER BY created_at DESC";

}  // namespace

Result<LoyaltyProgram, CommerceError> SqliteLoyaltyRepository::create_program(CreateLoyaltyProgram input) const {
  // The tier multipliers are checked before an id is made or the database is touched, so a refused
  // tier list ends as a validation error with nothing written.
  auto finite = check_tier_multipliers(input.tiers);
  if (!finite.ok()) return Err(CommerceError::validation_error(std::move(finite).error()));
  const std::string id = Uuid::new_v4().to_string();
  // One reading of the clock fills both created_at and updated_at, so a new program has them
  // equal.
  const std::string now = Instant::now().to_rfc3339();
  const SqlParams params = {id,
                            input.name,
                            storage::optional_text_param(input.description),
                            std::int64_t{input.points_per_dollar},
                            std::string(loyalty_program_status_text(LoyaltyProgramStatus::Active)),
                            tiers_to_json(input.tiers),
                            now,
                            now};
  // Insert and read-back share one write unit, and the caller gets the row as stored and mapped,
  // not an echo of the input. The id, time and parameters are built outside the lambda, so a
  // repeated run after a busy database would write the same values again.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<LoyaltyProgram, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertProgram, params));
    KR_ASSIGN(storage::Statement select, c.prepare_cached(kSelectProgram));
    select.bind_text(1, id);
    return storage::single_row<LoyaltyProgram>(select, map_loyalty_program_row);
  });
}

Result<std::optional<LoyaltyProgram>, CommerceError> SqliteLoyaltyRepository::get_program(const Uuid& id) const {
  return storage::query_optional_row<LoyaltyProgram>(pool_, kSelectProgram, SqlParams{id.to_string()},
                                                     map_loyalty_program_row);
}

Result<std::vector<LoyaltyProgram>, CommerceError> SqliteLoyaltyRepository::list_programs() const {
  return storage::query_rows<LoyaltyProgram>(pool_, kListPrograms, SqlParams{}, map_loyalty_program_row);
}

}  // namespace kestrune::loyalty
