// Fixed asset enumerations, derived amounts, input checks, asset numbers and
// the lifecycle moves.
#include "engine/domains/fixed_assets/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::fixed_assets {

namespace {

// Holds the text forms of the fixed asset enumerations and the rules applied to an asset before it
// is stored or moved: input checks, derived amounts, number generation and permitted status
// changes. Texts are paired with enumerators by position, so each array must follow its enum's
// declaration order. The checks work only on the values passed in, and failures come back as
// results.
constexpr std::array<std::string_view, kFixedAssetCategoryCount> kCategoryTexts = {
    "land",     "building", "machinery",          "equipment",         "vehicle", "furniture_and_fixtures",
    "computer_hardware", "software", "leasehold_improvement", "other"};
constexpr std::array<std::string_view, kFixedAssetStatusCount> kStatusTexts = {
    "draft", "in_service", "fully_depreciated", "disposed", "written_off"};
constexpr std::array<std::string_view, kDepreciationEntryStatusCount> kEntryStatusTexts = {"scheduled", "posted"};
// These are the names written into the method JSON, while reading matches against kVariantNames in
// depreciation_method_json.cpp. A change to one list must be made in the other, or stored methods
// can no longer be read.
constexpr std::array<std::string_view, 3> kMethodTexts = {"straight_line", "declining_balance",
                                                          "units_of_production"};

// The readers fold ASCII case and refuse with one fixed text.
constexpr EnumTable<FixedAssetCategory> kCategoryTable{
    {.texts = kCategoryTexts, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr EnumTable<FixedAssetStatus> kStatusTable{
    {.texts = kStatusTexts, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr EnumTable<DepreciationEntryStatus> kEntryStatusTable{
    {.texts = kEntryStatusTexts, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
// Only the texts are set because this table is used for output alone; parsing a method goes
// through the JSON reader.
constexpr EnumTable<DepreciationMethodKind> kMethodTable{{.texts = kMethodTexts}};

Result<Decimal, CommerceError> exact_sub(const Decimal& a, const Decimal& b) {
  auto r = a.checked_sub(b);
  // The overflow text ("Subtraction overflowed") as the operation's failure.
  if (!r.ok()) return Err(CommerceError::internal(std::move(r).error()));
  return std::move(r).value();
}

std::string too_long_life_message() {
  return "must not exceed " + std::to_string(kMaxUsefulLifeMonths);
}

}  // namespace

std::string_view fixed_asset_category_text(FixedAssetCategory category) { return kCategoryTable.text(category); }
std::string_view fixed_asset_status_text(FixedAssetStatus status) { return kStatusTable.text(status); }
std::string_view depreciation_entry_status_text(DepreciationEntryStatus status) {
  return kEntryStatusTable.text(status);
}
std::string_view depreciation_method_kind_text(DepreciationMethodKind kind) { return kMethodTable.text(kind); }

Result<FixedAssetCategory, std::string> parse_fixed_asset_category(std::string_view text) {
  return kCategoryTable.parse(text);
}
Result<FixedAssetStatus, std::string> parse_fixed_asset_status(std::string_view text) {
  return kStatusTable.parse(text);
}
Result<DepreciationEntryStatus, std::string> parse_depreciation_entry_status(std::string_view text) {
  return kEntryStatusTable.parse(text);
}

// The result can be zero or negative, as when salvage equals or exceeds cost.
// compute_depreciation_entries refuses such a base instead of producing an empty schedule.
Result<Decimal, CommerceError> FixedAsset::depreciable_amount() const {
  return exact_sub(acquisition_cost, salvage_value);
}

Result<Decimal, CommerceError> FixedAsset::book_value() const {
  return exact_sub(acquisition_cost, accumulated_depreciation);
}

// Problems are gathered in field order and the first one becomes the error, so the order of these
// checks decides which message a caller sees when several fields are wrong.
Status<CommerceError> validate_new_fixed_asset(const CreateFixedAsset& input) {
  FieldIssues issues;
  if (is_blank(input.name)) issues.emplace_back("name", "cannot be empty");
  if (!input.acquisition_cost.is_positive()) issues.emplace_back("acquisition_cost", "must be positive");
  if (input.salvage_value.is_negative()) issues.emplace_back("salvage_value", "cannot be negative");
  // Equality passes: cost 1000 with salvage 1000 is a valid asset, though its depreciable base of
  // 0 yields no schedule.
  if (Decimal::compare(input.salvage_value, input.acquisition_cost) > 0)
    issues.emplace_back("salvage_value", "must not exceed acquisition_cost");
  if (input.useful_life_months == 0) issues.emplace_back("useful_life_months", "must be positive");
  if (input.useful_life_months > kMaxUsefulLifeMonths)
    issues.emplace_back("useful_life_months", too_long_life_message());
  if (input.depreciation_method.kind == DepreciationMethodKind::DecliningBalance) {
    const Decimal& rate = input.depreciation_method.rate;
    // Both ends are excluded. A rate of 0 would take nothing until the last month, and a rate of 1
    // would claim the whole book value in the first; 0.2 passes. Other kinds skip the check, so
    // their rate is not looked at.
    if (!rate.is_positive() || Decimal::compare(rate, Decimal::one()) >= 0)
      issues.emplace_back("depreciation_method.rate", "must be between 0 and 1 exclusive");
  }
  return first_invalid_input_error(std::move(issues));
}

// Absent fields are skipped, so an update with no fields raises no issue. The changes carry no
// acquisition cost, which leaves salvage with only its sign to check.
Status<CommerceError> validate_fixed_asset_update(const UpdateFixedAsset& changes) {
  FieldIssues issues;
  if (changes.name && is_blank(*changes.name)) issues.emplace_back("name", "cannot be empty if provided");
  if (changes.salvage_value && changes.salvage_value->is_negative())
    issues.emplace_back("salvage_value", "cannot be negative");
  if (changes.useful_life_months) {
    if (*changes.useful_life_months == 0) issues.emplace_back("useful_life_months", "must be positive");
    if (*changes.useful_life_months > kMaxUsefulLifeMonths)
      issues.emplace_back("useful_life_months", too_long_life_message());
  }
  return first_invalid_input_error(std::move(issues));
}

std::string generate_asset_number(const Instant& now) {
  // The length adds up as 3 for the prefix, 17 for the time down to milliseconds, 1 for the dash
  // and 8 for the digits, making 29; kAssetNumberLength must follow any change here. The random
  // part separates numbers generated within the same millisecond.
  return "FA-" + now.format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_simple_string().substr(0, 8);
}

// The target selects the rule and the source is then tested. Disposed and WrittenOff are never
// accepted as sources, so both are final and a second disposal is refused, as is placing an asset
// in service twice.
bool lifecycle_move_allowed(FixedAssetStatus from, FixedAssetStatus to) {
  switch (to) {
    case FixedAssetStatus::InService:
      return from == FixedAssetStatus::Draft;
    case FixedAssetStatus::Disposed:
    case FixedAssetStatus::WrittenOff:
      return from == FixedAssetStatus::InService || from == FixedAssetStatus::FullyDepreciated;
    // Draft and FullyDepreciated land here as targets. Any status added to the enum is also
    // refused until it gets its own case.
    default:
      return false;
  }
}

}  // namespace kestrune::fixed_assets
