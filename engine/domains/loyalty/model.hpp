// Records of loyalty: programs with their ordered tiers, member accounts with
// their points balance and the journal of point transactions, and the reward
// catalogue of a program. Programs, tiers and rewards are records only: no
// operation computes points from a program's rate, applies a tier or redeems
// a reward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::loyalty {

// ---- Enumerations ----
// Parsers compare ASCII case-insensitively with the stored texts only: no
// other spelling, no trimming.

enum class LoyaltyProgramStatus : std::uint8_t { Active, Paused, Archived };
inline constexpr std::size_t kLoyaltyProgramStatusCount = 3;
std::string_view loyalty_program_status_text(LoyaltyProgramStatus status);  // "active", "paused", "archived"
std::optional<LoyaltyProgramStatus> parse_loyalty_program_status(std::string_view text);

// A label of a point transaction: it does not decide whether points are
// added or taken away.
enum class LoyaltyTransactionType : std::uint8_t { Earn, Redeem, Adjust, Expire, Bonus, Refund };
inline constexpr std::size_t kLoyaltyTransactionTypeCount = 6;
// "earn", "redeem", "adjust", "expire", "bonus", "refund".
std::string_view loyalty_transaction_type_text(LoyaltyTransactionType type);
std::optional<LoyaltyTransactionType> parse_loyalty_transaction_type(std::string_view text);

enum class RewardType : std::uint8_t { Discount, FreeShipping, FreeProduct, StoreCredit, ExclusiveAccess };
inline constexpr std::size_t kRewardTypeCount = 5;
// "discount", "free_shipping", "free_product", "store_credit", "exclusive_access".
std::string_view reward_type_text(RewardType type);
std::optional<RewardType> parse_reward_type(std::string_view text);

inline constexpr std::string_view kLoyaltyProgramStatusTypePath =
    "kestrune_core::models::loyalty::LoyaltyProgramStatus";
inline constexpr std::string_view kLoyaltyTransactionTypeTypePath =
    "kestrune_core::models::loyalty::LoyaltyTransactionType";
inline constexpr std::string_view kRewardTypeTypePath = "kestrune_core::models::loyalty::RewardType";

// ---- Programs and tiers ----

struct LoyaltyTier {
  std::string name;
  std::uint64_t min_points = 0;  // the points threshold
  double multiplier = 1.0;
  std::vector<std::string> perks;
};

struct LoyaltyProgram {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  std::int32_t points_per_dollar = 1;
  std::vector<LoyaltyTier> tiers;  // in stored order
  LoyaltyProgramStatus status = LoyaltyProgramStatus::Active;
  Instant created_at;
  Instant updated_at;
};

struct CreateLoyaltyProgram {
  std::string name;
  std::int32_t points_per_dollar = 1;
  std::optional<std::string> description;
  std::vector<LoyaltyTier> tiers;
};

// The message of a tier whose multiplier is NaN or an infinity. Such a tier
// has no JSON form (it would be written as null, and the whole tier list
// would then read back empty), so it is refused before anything is stored.
inline constexpr std::string_view kNonFiniteMultiplierMessage = "Invalid multiplier: expected a finite number";
// Success, or kNonFiniteMultiplierMessage for the first tier whose
// multiplier is not finite.
Status<std::string> check_tier_multipliers(const std::vector<LoyaltyTier>& tiers);

// The JSON text of a tier list: a compact array of objects with the keys
// "name", "min_points", "multiplier" and "perks" in this order; "[]" when
// empty. A non-finite multiplier is written as null.
std::string tiers_to_json(const std::vector<LoyaltyTier>& tiers);
// Reads a stored tier list. Each element is an object holding the four keys
// (others are skipped, a repeated one spoils the text) or an array of the
// four values in order. Text that does not read that way gives an empty
// list: a program stays readable whatever its tiers column holds.
std::vector<LoyaltyTier> tiers_from_json(std::string_view text);

// ---- Accounts and points ----

// One row of loyalty_accounts (its status column is written, never read).
struct LoyaltyAccount {
  Uuid id;
  Uuid customer_id;
  Uuid program_id;
  std::int64_t points_balance = 0;   // never below 0
  std::int64_t lifetime_points = 0;  // the sum of all positive adjustments
  std::string tier;                  // a free name; "bronze" when enrolled
  Instant created_at;
  Instant updated_at;
};

struct LoyaltyTransaction {
  Uuid id;
  Uuid account_id;
  std::int64_t points = 0;  // the signed change of the balance
  LoyaltyTransactionType transaction_type = LoyaltyTransactionType::Earn;
  std::optional<std::string> reference_id;
  std::optional<std::string> description;  // the column "notes"
  Instant created_at;
};

struct AdjustLoyaltyPoints {
  Uuid account_id;
  std::int64_t points = 0;  // positive adds, negative takes away
  LoyaltyTransactionType transaction_type = LoyaltyTransactionType::Adjust;
  std::optional<std::string> reference_id;
  std::optional<std::string> description;
};

struct LoyaltyAccountFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> program_id;
  std::optional<std::string> tier;  // compared exactly, case included
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

inline constexpr std::string_view kPointsOverflowMessage = "Points adjustment overflows";
inline constexpr std::string_view kInsufficientPointsMessage = "Insufficient points balance";

// ---- Rewards ----

struct Reward {
  Uuid id;
  Uuid program_id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t points_cost = 0;
  RewardType reward_type = RewardType::Discount;
  std::optional<Decimal> value;  // kept at its own scale
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

struct CreateReward {
  Uuid program_id;
  std::string name;
  std::int64_t points_cost = 0;
  RewardType reward_type = RewardType::Discount;
  std::optional<std::string> description;
  std::optional<Decimal> value;
};

struct RewardFilter {
  std::optional<Uuid> program_id;
  std::optional<RewardType> reward_type;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::loyalty
