// Customer returns: the return record with its lines, its enumerations and
// the return status machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::returns {

using kestrune::ReturnReason;
using kestrune::ReturnStatus;

enum class ItemCondition : std::uint8_t { New, Opened, Used, Damaged, Defective };
enum class ReturnDisposition : std::uint8_t { Restock, Refurbish, Scrap, ReturnToVendor, Quarantine };

// Stored and JSON texts, in variant order.
inline constexpr std::array<std::string_view, 8> kReturnStatusTexts = {
    "requested", "approved", "rejected", "in_transit", "received", "inspecting", "completed", "cancelled"};
inline constexpr std::array<std::string_view, 8> kReturnReasonTexts = {
    "defective", "wrong_item", "not_as_described", "changed_mind", "better_price_found", "no_longer_needed",
    "damaged", "other"};
inline constexpr std::array<std::string_view, 5> kItemConditionTexts = {"new", "opened", "used", "damaged",
                                                                        "defective"};
inline constexpr std::array<std::string_view, 5> kReturnDispositionTexts = {"restock", "refurbish", "scrap",
                                                                            "return_to_vendor", "quarantine"};

std::string_view return_status_text(ReturnStatus status);
std::string_view return_reason_text(ReturnReason reason);
std::string_view item_condition_text(ItemCondition condition);
std::string_view return_disposition_text(ReturnDisposition disposition);

// Database parsers: ASCII case-insensitive; nothing when the text matches no form.
std::optional<ReturnStatus> parse_return_status(std::string_view text);
std::optional<ReturnReason> parse_return_reason(std::string_view text);
std::optional<ItemCondition> parse_item_condition(std::string_view text);
std::optional<ReturnDisposition> parse_return_disposition(std::string_view text);

// The status machine: a status may always stay as it is; otherwise requested
// -> approved | rejected | cancelled, approved -> in_transit | cancelled,
// in_transit -> received, received -> inspecting | completed, inspecting ->
// rejected | completed; rejected, completed and cancelled are final.
bool can_transition_to(ReturnStatus from, ReturnStatus to);

struct ReturnItem {
  Uuid id;
  Uuid return_id;
  Uuid order_item_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 0;
  ItemCondition condition = ItemCondition::New;
  Decimal refund_amount;
  std::optional<ReturnDisposition> disposition;
  std::optional<Instant> disposition_at;
  std::optional<std::string> disposition_by;
};

struct Return {
  Uuid id;
  Uuid order_id;
  Uuid customer_id;
  ReturnStatus status = ReturnStatus::Requested;
  ReturnReason reason = ReturnReason::Other;
  std::optional<std::string> reason_details;
  std::optional<std::string> idempotency_key;
  std::optional<Decimal> refund_amount;
  std::optional<std::string> refund_method;
  std::optional<std::string> tracking_number;
  std::vector<ReturnItem> items;
  std::optional<std::string> notes;
  std::int32_t version = 1;
  Instant created_at;
  Instant updated_at;
};

}  // namespace kestrune::returns
