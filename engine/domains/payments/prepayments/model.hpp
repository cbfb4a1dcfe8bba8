// Supplier prepayments: cash paid to a supplier in advance, applied in parts
// against bills or payment obligations (named only by kind and id, never
// looked up), with applications that can be reversed, and a refund that
// closes the prepayment. Unless refunded, remaining plus the amounts of the
// applications not reversed equals the amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::payments {

enum class PrepaymentStatus : std::uint8_t { Open, Applied, Refunded, Cancelled };
enum class PrepaymentTargetType : std::uint8_t { Bill, PaymentObligation };

// "open", "applied", "refunded", "cancelled"; "bill", "payment_obligation".
// Parsing compares the whole text ignoring ASCII case.
std::string_view prepayment_status_text(PrepaymentStatus status);
std::optional<PrepaymentStatus> parse_prepayment_status(std::string_view text);
std::string_view prepayment_target_type_text(PrepaymentTargetType type);
std::optional<PrepaymentTargetType> parse_prepayment_target_type(std::string_view text);

inline constexpr std::string_view kPrepaymentStatusTypePath =
    "kestrune_core::models::prepayment::PrepaymentStatus";
inline constexpr std::string_view kPrepaymentTargetTypePath =
    "kestrune_core::models::prepayment::PrepaymentTargetType";

struct Prepayment {
  Uuid id;
  std::string number;  // "PRE-" and the first eight hex digits of the id
  Uuid supplier_id;
  Decimal amount;
  Decimal remaining;
  CurrencyCode currency;
  PrepaymentStatus status = PrepaymentStatus::Open;
  std::optional<std::string> method;
  std::optional<std::string> reference;
  std::optional<std::string> memo;
  Instant created_at;
  Instant updated_at;
};

struct PrepaymentApplication {
  Uuid id;
  Uuid prepayment_id;
  PrepaymentTargetType target_type = PrepaymentTargetType::Bill;
  Uuid target_id;
  Decimal amount;
  bool reversed = false;
  Instant created_at;
};

struct CreatePrepayment {
  Uuid supplier_id;
  Decimal amount;
  std::optional<CurrencyCode> currency;  // absent: USD
  std::optional<std::string> method;
  std::optional<std::string> reference;
  std::optional<std::string> memo;
};

struct ApplyPrepayment {
  PrepaymentTargetType target_type = PrepaymentTargetType::Bill;
  Uuid target_id;
  Decimal amount;
};

struct PrepaymentFilter {
  std::optional<Uuid> supplier_id;
  std::optional<PrepaymentStatus> status;
  std::optional<std::uint32_t> limit;   // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::payments
