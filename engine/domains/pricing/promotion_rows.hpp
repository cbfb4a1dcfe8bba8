// Reading promotions, their conditions and coupon codes from their tables,
// and the lookups other areas use: the cart's coupon application calls
// find_coupon_by_code and then find_promotion_by_id.
//
// Promotions and coupons are read with "SELECT *" by column position, so
// the column order of the tables is part of what these readers rely on.
// Lookups fail only for storage faults; an unknown id or code is no result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/pricing/promotion_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::pricing {

// The tiers column: NULL or empty is none, else a JSON array of tier objects
// (or 4-element arrays). Failure in the row-parse form naming promotion.tiers.
Result<std::optional<std::vector<DiscountTier>>, storage::SqliteAccessError> parse_discount_tiers_column(
    const std::optional<std::string>& text);
// Compact JSON of tiers, each decimal as a JSON string, absent values as null.
std::string serialize_discount_tiers_json(const std::vector<DiscountTier>& tiers);

// Row mappers over "SELECT *" of promotions and coupon_codes, and over the
// six selected condition columns (from column `first` on: 0 in the
// conditions query, later where they follow other columns).
Result<Promotion, storage::SqliteAccessError> map_promotion_row(const storage::Statement& row);
Result<PromotionCondition, storage::SqliteAccessError> map_promotion_condition_row(
    const storage::Statement& row, int first = 0);
Result<Coupon, storage::SqliteAccessError> map_coupon_row(const storage::Statement& row);

inline constexpr std::string_view kSelectConditionColumns =
    "SELECT id, promotion_id, condition_type, operator, value, is_required FROM promotion_conditions";

// The conditions of one promotion, in the order the database returns them.
Result<std::vector<PromotionCondition>, storage::SqliteAccessError> load_promotion_conditions(
    storage::Connection& connection, const Uuid& promotion_id);

// Gives each promotion its conditions, read with one IN query per 500
// promotions (ids in the order of `promotions`) and distributed by
// promotion id; each list keeps the order the database returns.
Status<storage::SqliteAccessError> attach_promotion_conditions(storage::Connection& connection,
                                                             std::vector<Promotion>& promotions);

// "Connection error: <pool text>" as a DatabaseError, or the connection.
Result<storage::PooledConnection, CommerceError> promotion_connection(const storage::DbPool& pool);

// The promotion with its conditions, or none.
Result<std::optional<Promotion>, CommerceError> find_promotion_by_id(const storage::DbPool& pool,
                                                                     const Uuid& id);
// The promotion whose code is exactly `code` (case-sensitive), with its conditions.
Result<std::optional<Promotion>, CommerceError> find_promotion_by_code(const storage::DbPool& pool,
                                                                       std::string_view code);
// The coupon whose stored code equals the full Unicode upper-casing of
// `code` (nothing trimmed), or none.
Result<std::optional<Coupon>, CommerceError> find_coupon_by_code(const storage::DbPool& pool,
                                                                 std::string_view code);
// The same lookup on the caller's connection (inside its transaction).
Result<std::optional<Coupon>, storage::SqliteAccessError> find_coupon_by_code_in(storage::Connection& connection,
                                                                               std::string_view code);

}  // namespace kestrune::pricing
