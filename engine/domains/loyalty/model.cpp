// Texts of the loyalty enumerations and the JSON form of a tier list.
#include "engine/domains/loyalty/model.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "engine/core/enum_table.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::loyalty {

namespace {

// Converts the loyalty enumerations to and from their stored texts, and a tier list to and from
// JSON. Each enumeration has one text array inside one lookup table, and that table serves both
// the text function and the parser, so the two directions cannot drift apart. A tier element is
// read through a key array and a reader array that share one index, whether it comes as an object
// or as a plain array of values. Reading is all or nothing: one bad element empties the whole
// list, which is why check_tier_multipliers belongs before storing.
constexpr std::array<std::string_view, kLoyaltyProgramStatusCount> kProgramStatusTexts = {"active", "paused",
                                                                                          "archived"};
// The order must stay that of the enumerators: the table gets only these texts and the enum type,
// so position is the only link between a text and its value.
constexpr std::array<std::string_view, kLoyaltyTransactionTypeCount> kTransactionTexts = {
    "earn", "redeem", "adjust", "expire", "bonus", "refund"};
constexpr std::array<std::string_view, kRewardTypeCount> kRewardTexts = {
    "discount", "free_shipping", "free_product", "store_credit", "exclusive_access"};

// Read whole with ASCII case folded.
constexpr EnumTable<LoyaltyProgramStatus> kProgramStatusTable{
    {.texts = kProgramStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<LoyaltyTransactionType> kTransactionTable{
    {.texts = kTransactionTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<RewardType> kRewardTable{{.texts = kRewardTexts, .fold = TextFold::AsciiCase}};

// Entry i is read by kTierReaders[i], and the same position is the place of the value in the array
// form. A key added or moved here needs the same change there.
constexpr std::string_view kTierKeys[] = {"name", "min_points", "multiplier", "perks"};

bool read_name(const json::Value& v, LoyaltyTier& tier) {
  if (!v.is_string()) return false;
  tier.name = v.as_string();
  return true;
}
// A whole number from 0 to 2^64 - 1 written without fraction or exponent;
// the reader keeps exactly those as unsigned integers.
bool read_min_points(const json::Value& v, LoyaltyTier& tier) {
  if (!v.is_u64()) return false;
  tier.min_points = v.as_u64();
  return true;
}
bool read_multiplier(const json::Value& v, LoyaltyTier& tier) {
  // Whole and fractional numbers both pass, so 2 and 1.5 are fine. Null is not a number, so the
  // null written for a non-finite multiplier is refused here.
  if (!v.is_number()) return false;
  tier.multiplier = v.to_f64();
  return true;
}
bool read_perks(const json::Value& v, LoyaltyTier& tier) {
  if (!v.is_array()) return false;
  for (const json::Value& perk : v.as_array()) {
    // Perks appended before the bad one stay in the tier; the caller drops the whole tier on
    // false.
    if (!perk.is_string()) return false;
    tier.perks.push_back(perk.as_string());
  }
  return true;
}

using FieldReader = bool (*)(const json::Value&, LoyaltyTier&);
constexpr FieldReader kTierReaders[] = {read_name, read_min_points, read_multiplier, read_perks};

std::optional<LoyaltyTier> tier_from_json(const json::Value& element) {
  LoyaltyTier tier;
  if (element.is_array()) {
    const json::Array& values = element.as_array();
    // The size must match exactly, since the loop below indexes kTierReaders by value position;
    // three or five values are refused.
    if (values.size() != std::size(kTierReaders)) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!kTierReaders[i](values[i], tier)) return std::nullopt;
    }
    return tier;
  }
  if (!element.is_object()) return std::nullopt;
  bool seen[std::size(kTierKeys)] = {};
  for (const json::Member& member : element.as_object()) {
    for (std::size_t i = 0; i < std::size(kTierKeys); ++i) {
      if (member.key != kTierKeys[i]) continue;
      // The seen test comes before the reader, because read_perks appends: a second "perks" key
      // would otherwise be joined to the first.
      if (seen[i] || !kTierReaders[i](member.value, tier)) return std::nullopt;
      seen[i] = true;
    }
  }
  // The defaults of LoyaltyTier do not stand in for a missing key: an object without "multiplier"
  // is refused, not read as 1.0.
  for (bool found : seen) {
    if (!found) return std::nullopt;
  }
  return tier;
}

}  // namespace

std::string_view loyalty_program_status_text(LoyaltyProgramStatus status) { return kProgramStatusTable.text(status); }
std::optional<LoyaltyProgramStatus> parse_loyalty_program_status(std::string_view text) {
  return kProgramStatusTable.find(text);
}

std::string_view loyalty_transaction_type_text(LoyaltyTransactionType type) { return kTransactionTable.text(type); }
std::optional<LoyaltyTransactionType> parse_loyalty_transaction_type(std::string_view text) {
  return kTransactionTable.find(text);
}

std::string_view reward_type_text(RewardType type) { return kRewardTable.text(type); }
std::optional<RewardType> parse_reward_type(std::string_view text) { return kRewardTable.find(text); }

Status<std::string> check_tier_multipliers(const std::vector<LoyaltyTier>& tiers) {
  for (const LoyaltyTier& tier : tiers) {
    if (!std::isfinite(tier.multiplier)) return Err(std::string(kNonFiniteMultiplierMessage));
  }
  return Unit{};
}

std::string tiers_to_json(const std::vector<LoyaltyTier>& tiers) {
  json::Value list = json::Value::array();
  for (const LoyaltyTier& tier : tiers) {
    json::Value perks = json::Value::array();
    for (const std::string& perk : tier.perks) perks.push_back(json::Value(perk));
    json::Value object = json::Value::object();
    object.add("name", json::Value(tier.name));
    object.add("min_points", json::Value::from_u64(tier.min_points));
    object.add("multiplier", json::Value::from_f64(tier.multiplier));
    object.add("perks", std::move(perks));
    list.push_back(std::move(object));
  }
  return json::to_compact(list);
}

std::vector<LoyaltyTier> tiers_from_json(std::string_view text) {
  auto parsed = json::parse(text);
  // Broken JSON and valid JSON of another kind, such as an object, end the same way as "[]".
  if (!parsed.ok() || !parsed->is_array()) return {};
  std::vector<LoyaltyTier> tiers;
  for (const json::Value& element : parsed->as_array()) {
    std::optional<LoyaltyTier> tier = tier_from_json(element);
    // Tiers already read are dropped too: if the second of three elements is bad, the result is
    // empty, not one tier.
    if (!tier) return {};
    tiers.push_back(std::move(*tier));
  }
  return tiers;
}

}  // namespace kestrune::loyalty
