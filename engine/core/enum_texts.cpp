// Text forms of the shared enumerations.
#include "engine/core/enum_texts.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune {

namespace {

// Each text stands at the index of its enumerator, so Usdt shows as "TETHER" and Eth as "ETHER".
// The table check compares the number of texts and refuses empty or repeated ones, but not their
// order, so a reordering of X402Asset has to be repeated here.
constexpr std::array<std::string_view, kX402AssetCount> kX402AssetTexts = {
    "USDC", "TETHER", "KR_USD", "WKR_USD", "DAI", "ETHER",
};

constexpr std::array<std::string_view, kX402IntentStatusCount> kX402IntentStatusTexts = {
    "created", "signed", "sequenced", "batched", "settled", "expired", "failed", "cancelled",
};

// Lower-cased in full, as text written by any client is; the American
// spelling is accepted for the cancelled status.
constexpr EnumSpelling kX402IntentStatusSpellings[] = {spelling("canceled", X402IntentStatus::Cancelled)};
// The fold changes the incoming text and not the table, so an entry with a capital letter could
// never match. "CANCELED" is lowered to "canceled", misses the eight texts, then matches the extra
// spelling and gives Cancelled, which is still written as "cancelled".
constexpr EnumTable<X402IntentStatus> kX402IntentStatusTable{
    {.texts = kX402IntentStatusTexts, .spellings = kX402IntentStatusSpellings, .fold = TextFold::UnicodeLower,
     .refusal = "Unknown x402 intent status: "}};

constexpr std::array<std::string_view, kCurrencyCount> kCurrencyTexts = {
    "USD", "EUR", "GBP", "JPY", "CAD", "AUD", "CHF", "CNY", "HKD", "SGD", "SEK", "NOK",
    "DKK", "NZD", "MXN", "INR", "BRL", "KRW", "ZAR", "RUB", "TRY", "PLN", "THB", "IDR",
    "MYR", "PHP", "CZK", "ILS", "AED", "SAR", "TWD", "VND", "BTC", "ETH", "USDC", "USDT",
};

constexpr std::array<std::string_view, kCloseMonthStepStatusCount> kCloseMonthStepStatusTexts = {
    "executed", "skipped", "dry_run",
};

constexpr EnumTable<OrderStatus> kOrderStatusTable{{.texts = kOrderStatusTexts}};
constexpr EnumTable<X402Asset> kX402AssetTable{{.texts = kX402AssetTexts}};
constexpr EnumTable<Currency> kCurrencyTable{{.texts = kCurrencyTexts}};
constexpr EnumTable<CloseMonthStepStatus> kCloseMonthStepStatusTable{{.texts = kCloseMonthStepStatusTexts}};

// Tests the byte range itself, so the result does not depend on the locale and the bytes of a
// multi-byte UTF-8 character pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool str_eq_folded_ascii(std::string_view a, std::string_view b) {
  // The loop indexes b by the length of a, so unequal lengths must leave here; the inline
  // wrapper's own check does not cover direct callers.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view order_status_text(OrderStatus status) { return kOrderStatusTable.text(status); }

std::string_view x402_asset_text(X402Asset asset) { return kX402AssetTable.text(asset); }

std::string_view x402_intent_status_text(X402IntentStatus status) { return kX402IntentStatusTable.text(status); }

Result<X402IntentStatus, std::string> parse_x402_intent_status(std::string_view text) {
  return kX402IntentStatusTable.parse(text);
}

std::string_view currency_text(Currency currency) { return kCurrencyTable.text(currency); }

std::string_view close_month_step_status_text(CloseMonthStepStatus status) {
  return kCloseMonthStepStatusTable.text(status);
}

CloseMonthStep CloseMonthStep::skipped(std::optional<std::string> reason) {
  CloseMonthStep step;
  step.status = CloseMonthStepStatus::Skipped;
  step.entry_count = 0;
  step.total_amount = Decimal::zero();
  // An absent reason leaves the warnings empty, while a present but empty one still adds an entry.
  if (reason) step.warnings.push_back(std::move(*reason));
  return step;
}

}  // namespace kestrune
