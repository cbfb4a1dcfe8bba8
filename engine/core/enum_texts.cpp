// Text forms of the shared enumerations. The intent-status parser lower-cases
// with ICU so that the full Unicode case mapping applies, as it does for text
// written by any client.
#include "engine/core/enum_texts.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

namespace kestrune {

namespace {

constexpr std::array<std::string_view, kOrderStatusCount> kOrderStatusTexts = {
    "pending", "confirmed", "processing", "partially_shipped",
    "shipped", "delivered", "cancelled",  "refunded",
};

constexpr std::array<std::string_view, kX402AssetCount> kX402AssetTexts = {
    "USDC", "TETHER", "KR_USD", "WKR_USD", "DAI", "ETHER",
};

constexpr std::array<std::string_view, kX402IntentStatusCount> kX402IntentStatusTexts = {
    "created", "signed", "sequenced", "batched", "settled", "expired", "failed", "cancelled",
};

// The American spelling is accepted for the cancelled status.
constexpr std::string_view kCanceledSpelling = "canceled";

// Lower-casing never lowers the number of characters and a character takes at
// most 4 bytes, so a longer input cannot match a spelling of at most 9 letters.
constexpr std::size_t kMaxIntentStatusInputBytes = 64;

constexpr std::array<std::string_view, kCurrencyCount> kCurrencyTexts = {
    "USD", "EUR", "GBP", "JPY", "CAD", "AUD", "CHF", "CNY", "HKD", "SGD", "SEK", "NOK",
    "DKK", "NZD", "MXN", "INR", "BRL", "KRW", "ZAR", "RUB", "TRY", "PLN", "THB", "IDR",
    "MYR", "PHP", "CZK", "ILS", "AED", "SAR", "TWD", "VND", "BTC", "ETH", "USDC", "USDT",
};

constexpr std::array<std::string_view, kCloseMonthStepStatusCount> kCloseMonthStepStatusTexts = {
    "executed", "skipped", "dry_run",
};

template <std::size_t N, typename E>
std::string_view text_of(const std::array<std::string_view, N>& texts, E value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? texts[i] : std::string_view();
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool str_eq_folded_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view order_status_text(OrderStatus status) { return text_of(kOrderStatusTexts, status); }

std::string_view x402_asset_text(X402Asset asset) { return text_of(kX402AssetTexts, asset); }

std::string_view x402_intent_status_text(X402IntentStatus status) {
  return text_of(kX402IntentStatusTexts, status);
}

Result<X402IntentStatus, std::string> parse_x402_intent_status(std::string_view text) {
  if (text.size() > kMaxIntentStatusInputBytes) {
    return Err("Unknown x402 intent status: " + std::string(text));
  }
  // Invalid UTF-8 becomes U+FFFD and so matches nothing.
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  for (std::size_t i = 0; i < kX402IntentStatusCount; ++i) {
    if (lowered == kX402IntentStatusTexts[i]) return static_cast<X402IntentStatus>(i);
  }
  if (lowered == kCanceledSpelling) return X402IntentStatus::Cancelled;
  return Err("Unknown x402 intent status: " + std::string(text));
}

std::string_view currency_text(Currency currency) { return text_of(kCurrencyTexts, currency); }

std::string_view close_month_step_status_text(CloseMonthStepStatus status) {
  return text_of(kCloseMonthStepStatusTexts, status);
}

CloseMonthStep CloseMonthStep::skipped(std::optional<std::string> reason) {
  CloseMonthStep step;
  step.status = CloseMonthStepStatus::Skipped;
  step.entry_count = 0;
  step.total_amount = Decimal::zero();
  if (reason) step.warnings.push_back(std::move(*reason));
  return step;
}

}  // namespace kestrune
