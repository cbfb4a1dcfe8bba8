// Gift cards: stored value held under a redemption code, issued with an
// initial balance, spent by charges and credited by refunds; every charge
// and refund leaves one journal row with the balance that resulted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/money.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::payments {

enum class GiftCardStatus : std::uint8_t { Active, Depleted, Expired, Disabled };
// "active", "depleted", "expired", "disabled".
std::string_view gift_card_status_text(GiftCardStatus status);
// Exact length, ASCII case-insensitive; nothing else.
std::optional<GiftCardStatus> parse_gift_card_status(std::string_view text);

enum class GiftCardTransactionType : std::uint8_t { Charge, Refund, Adjustment };
// "charge", "refund", "adjustment".
std::string_view gift_card_transaction_type_text(GiftCardTransactionType type);
std::optional<GiftCardTransactionType> parse_gift_card_transaction_type(std::string_view text);

inline constexpr std::string_view kGiftCardStatusTypePath =
    "kestrune_core::models::gift_card::GiftCardStatus";
inline constexpr std::string_view kGiftCardTransactionTypePath =
    "kestrune_core::models::gift_card::GiftCardTransactionType";

struct GiftCard {
  Uuid id;
  std::string code;
  Decimal initial_balance;
  Decimal current_balance;
  CurrencyCode currency;
  GiftCardStatus status = GiftCardStatus::Active;
  std::optional<std::string> recipient_email;  // column customer_id
  std::optional<std::string> sender_name;      // column issued_by
  std::optional<std::string> message;          // column notes
  std::optional<Instant> expires_at;
  Instant created_at;
  Instant updated_at;
};

struct GiftCardTransaction {
  Uuid id;
  Uuid gift_card_id;
  Decimal amount;  // as the caller gave it; the direction is the type
  Decimal balance_after;
  GiftCardTransactionType transaction_type = GiftCardTransactionType::Charge;
  std::optional<std::string> reference_id;
  Instant created_at;
};

struct CreateGiftCard {
  Decimal initial_balance;
  CurrencyCode currency;
  std::optional<std::string> code;  // absent: generated
  std::optional<std::string> recipient_email;
  std::optional<std::string> sender_name;
  std::optional<std::string> message;
  std::optional<Instant> expires_at;
};

struct UpdateGiftCard {
  std::optional<GiftCardStatus> status;
  std::optional<std::string> recipient_email;
  // Not given: left alone; given as none: cleared; given: replaced.
  std::optional<std::optional<Instant>> expires_at;
};

struct GiftCardFilter {
  std::optional<GiftCardStatus> status;
  std::optional<std::string> code;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// A new redemption code "XXXX-XXXX-XXXX-XXXX" of upper-case hexadecimal
// digits, the first of the fourth group always "4"; every other digit comes
// from the cryptographic random source, since a code spends the card.
Result<std::string, CommerceError> generate_gift_card_code();

}  // namespace kestrune::payments
