// Texts and parsers of the inventory enumerations, and the item request check.
#include "engine/domains/inventory/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/products/model.hpp"

namespace kestrune::inventory {

namespace {

// Maps the two inventory enumerations to their texts and back, and checks an item creation
// request. Both directions go through one table per enumeration, so writing and parsing share the
// same texts. Those texts stand in enumerator order, "pending" first and "expired" last for a
// reservation; reservations.cpp writes and reads its status column through them.
constexpr std::array<std::string_view, kReservationStatusCount> kReservationStatusTexts = {
    "pending", "confirmed", "allocated", "cancelled", "released", "expired"};

constexpr std::array<std::string_view, kTransactionTypeCount> kTransactionTypeTexts = {
    "receipt", "shipment", "adjustment", "transfer", "return", "allocation", "deallocation",
    "cycle_count"};

// Read whole with ASCII case folded; a reservation also takes "canceled".
constexpr EnumSpelling kReservationStatusSpellings[] = {spelling("canceled", ReservationStatus::Cancelled)};
constexpr EnumTable<ReservationStatus> kReservationStatusTable{
    {.texts = kReservationStatusTexts, .spellings = kReservationStatusSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<TransactionType> kTransactionTypeTable{{.texts = kTransactionTypeTexts,
    .fold = TextFold::AsciiCase}};

// An absent value is not negative, so validate lets a quantity that was left out pass.
bool negative(const std::optional<Decimal>& value) { return value && value->is_negative(); }

}  // namespace

std::string_view reservation_status_text(ReservationStatus status) { return kReservationStatusTable.text(status); }

std::optional<ReservationStatus> parse_reservation_status(std::string_view text) {
  return kReservationStatusTable.find(text);
}

// kSelectLapsed in reservations.cpp names the same three statuses as text. The two lists must
// change together, or the sweep and the single-reservation paths would disagree on what can
// expire.
bool is_open_reservation_status(ReservationStatus status) {
  return status == ReservationStatus::Pending || status == ReservationStatus::Confirmed ||
         status == ReservationStatus::Allocated;
}

std::string_view transaction_type_text(TransactionType type) { return kTransactionTypeTable.text(type); }

std::optional<TransactionType> parse_transaction_type(std::string_view text) {
  return kTransactionTypeTable.find(text);
}

// Works in two stages: field issues are gathered and the first one ends the call, and only then
// are location and unit looked at. A request with a blank name and location_id 0 therefore reports
// the name.
Status<CommerceError> CreateInventoryItem::validate() const {
  FieldIssues issues;
  catalog::validate_sku_format(sku, issues);
  if (is_blank(name)) issues.emplace_back("name", "cannot be empty");
  if (negative(initial_quantity)) issues.emplace_back("initial_quantity", "cannot be negative");
  if (negative(reorder_point)) issues.emplace_back("reorder_point", "cannot be negative");
  if (negative(safety_stock)) issues.emplace_back("safety_stock", "cannot be negative");
  KR_TRY(first_invalid_input_error(std::move(issues)));
  if (location_id && *location_id < 1)
    return Err(CommerceError::validation_error("location_id must be positive"));
  if (unit_of_measure && is_blank(*unit_of_measure))
    return Err(CommerceError::validation_error("unit_of_measure cannot be empty"));
  return Unit{};
}

// Item 42 at location 1 gives "42:1".
std::string balance_key(std::int64_t item_id, std::int32_t location_id) {
  return std::to_string(item_id) + ":" + std::to_string(location_id);
}

}  // namespace kestrune::inventory
