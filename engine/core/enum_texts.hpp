// Text forms of the enumerations that the storage layer and several domain
// areas share: order statuses as stored in order rows, x402 asset display
// texts, x402 intent statuses and their lenient parser, currency codes of the
// currency model, the month-end close step status, and the ASCII
// case-insensitive comparison that enumeration parsers use. Also the outcome
// of a month-end close step that did not run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

// True when both texts have the same byte length and are equal byte by byte
// after mapping "A".."Z" onto "a".."z"; no other character is folded.
// Stored enum texts are written in their one spelling, so the length and
// the exact bytes decide most calls here; only the rest are folded.
bool str_eq_folded_ascii(std::string_view a, std::string_view b);
inline bool str_eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a == b || str_eq_folded_ascii(a, b);
}

// The order status, in declaration order.
enum class OrderStatus : std::uint8_t {
  Pending, Confirmed, Processing, PartiallyShipped, Shipped, Delivered, Cancelled, Refunded
};
inline constexpr std::size_t kOrderStatusCount = 8;
// The form stored in order rows; the orders area reads it with its own rules.
inline constexpr std::array<std::string_view, kOrderStatusCount> kOrderStatusTexts = {
    "pending", "confirmed", "processing", "partially_shipped", "shipped", "delivered", "cancelled", "refunded"};
std::string_view order_status_text(OrderStatus status);

// The asset of an x402 payment, in declaration order.
enum class X402Asset : std::uint8_t { Usdc, Usdt, KrUsd, WkrUsd, Dai, Eth };
inline constexpr std::size_t kX402AssetCount = 6;
// Display text: "USDC", "TETHER", "KR_USD", "WKR_USD", "DAI", "ETHER".
std::string_view x402_asset_text(X402Asset asset);

// The state of an x402 payment intent, in declaration order.
enum class X402IntentStatus : std::uint8_t {
  Created, Signed, Sequenced, Batched, Settled, Expired, Failed, Cancelled
};
inline constexpr std::size_t kX402IntentStatusCount = 8;
// "created", "signed", "sequenced", "batched", "settled", "expired", "failed", "cancelled".
std::string_view x402_intent_status_text(X402IntentStatus status);
// Lower-cases the whole text (full Unicode lower-casing) and accepts the eight
// texts and "canceled"; anything else fails with
// "Unknown x402 intent status: <text as given>".
Result<X402IntentStatus, std::string> parse_x402_intent_status(std::string_view text);

// The currencies of the currency model, in declaration order.
enum class Currency : std::uint8_t {
  USD, EUR, GBP, JPY, CAD, AUD, CHF, CNY, HKD, SGD, SEK, NOK, DKK, NZD, MXN, INR, BRL, KRW,
  ZAR, RUB, TRY, PLN, THB, IDR, MYR, PHP, CZK, ILS, AED, SAR, TWD, VND, BTC, ETH, USDC, USDT
};
inline constexpr std::size_t kCurrencyCount = 36;
// The code, e.g. "USD"; "USDC" and "USDT" have four letters.
std::string_view currency_text(Currency currency);

// How a step of the month-end close ended.
enum class CloseMonthStepStatus : std::uint8_t { Executed, Skipped, DryRun };
inline constexpr std::size_t kCloseMonthStepStatusCount = 3;
// "executed", "skipped", "dry_run".
std::string_view close_month_step_status_text(CloseMonthStepStatus status);

// The outcome of one step of the month-end close.
struct CloseMonthStep {
  CloseMonthStepStatus status = CloseMonthStepStatus::Skipped;
  std::uint64_t entry_count = 0;  // journal entries the step created (or would create)
  Decimal total_amount;
  std::vector<std::string> warnings;  // in the order they arose

  // A step that did not run: no entries, amount zero, and the reason as the
  // only warning when one is given.
  static CloseMonthStep skipped(std::optional<std::string> reason);
};

}  // namespace kestrune
