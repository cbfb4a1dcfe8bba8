// Store credits: money issued to one customer with a reason, drawn down by
// applications and corrected by signed adjustments; every change of the
// balance leaves one ledger row, so a credit's ledger amounts add up to its
// balance.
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

enum class StoreCreditStatus : std::uint8_t { Active, Depleted, Expired, Voided };
enum class StoreCreditReason : std::uint8_t { Return, Loyalty, Compensation, Promotion, Manual, GiftCard };
enum class StoreCreditTransactionType : std::uint8_t { Issue, Apply, Adjust, Void, Expire };

// Text forms ("active", "return", "issue", ...); parsing compares the whole
// text ignoring ASCII case and accepts nothing else.
std::string_view store_credit_status_text(StoreCreditStatus status);
std::optional<StoreCreditStatus> parse_store_credit_status(std::string_view text);
std::string_view store_credit_reason_text(StoreCreditReason reason);
std::optional<StoreCreditReason> parse_store_credit_reason(std::string_view text);
std::string_view store_credit_transaction_type_text(StoreCreditTransactionType type);
std::optional<StoreCreditTransactionType> parse_store_credit_transaction_type(std::string_view text);

inline constexpr std::string_view kStoreCreditStatusTypePath =
    "kestrune_core::models::store_credit::StoreCreditStatus";
inline constexpr std::string_view kStoreCreditReasonTypePath =
    "kestrune_core::models::store_credit::StoreCreditReason";
inline constexpr std::string_view kStoreCreditTransactionTypePath =
    "kestrune_core::models::store_credit::StoreCreditTransactionType";

struct StoreCredit {
  Uuid id;
  Uuid customer_id;
  Decimal original_balance;
  Decimal current_balance;
  CurrencyCode currency;
  StoreCreditStatus status = StoreCreditStatus::Active;
  StoreCreditReason reason = StoreCreditReason::Return;
  std::optional<std::string> reference_id;
  std::optional<std::string> note;
  std::optional<Instant> expires_at;
  Instant created_at;
  Instant updated_at;
};

struct StoreCreditTransaction {
  Uuid id;
  Uuid store_credit_id;
  Decimal amount;  // signed: positive adds to the credit
  Decimal balance_after;
  StoreCreditTransactionType transaction_type = StoreCreditTransactionType::Issue;
  std::optional<std::string> reference_id;
  Instant created_at;
};

struct CreateStoreCredit {
  Uuid customer_id;
  Decimal amount;
  CurrencyCode currency;
  StoreCreditReason reason = StoreCreditReason::Return;
  std::optional<std::string> reference_id;
  std::optional<std::string> note;
  std::optional<Instant> expires_at;
};

// `note` is accepted and, as the credit's own note is the issue's, stored
// nowhere.
struct AdjustStoreCredit {
  Decimal amount;
  std::optional<std::string> note;
  std::optional<std::string> reference_id;
};

struct StoreCreditFilter {
  std::optional<Uuid> customer_id;
  std::optional<StoreCreditStatus> status;
  std::optional<StoreCreditReason> reason;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::payments
