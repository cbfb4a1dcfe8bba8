// Text forms of the payment enumerations and the payment and refund rules.
#include "engine/domains/payments/model.hpp"

#include <array>
#include <initializer_list>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "engine/core/enum_texts.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::payments {

namespace {

// One variant's texts: its text form, its JSON form and the further texts
// its text reader accepts.
struct VariantTexts {
  std::string_view text;
  std::string_view json;
  std::initializer_list<std::string_view> also;
};

template <typename E, std::size_t N>
std::optional<E> read_variant(const std::array<VariantTexts, N>& table, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, table[i].text)) return static_cast<E>(i);
    for (std::string_view alias : table[i].also) {
      if (str_eq_ignore_ascii_case(text, alias)) return static_cast<E>(i);
    }
  }
  return std::nullopt;
}

const std::array<VariantTexts, 9> kStatusTexts{{
    {"pending", "pending", {}},
    {"processing", "processing", {}},
    {"requires_action", "requires_action", {}},
    {"completed", "completed", {}},
    {"failed", "failed", {}},
    {"cancelled", "cancelled", {"canceled"}},
    {"refunded", "refunded", {}},
    {"partially_refunded", "partially_refunded", {}},
    {"disputed", "disputed", {}},
}};

const std::array<VariantTexts, 13> kMethodTexts{{
    {"credit_card", "credit_card", {}},
    {"debit_card", "debit_card", {}},
    {"bank_transfer", "bank_transfer", {"ach"}},
    {"paypal", "pay_pal", {}},
    {"apple_pay", "apple_pay", {}},
    {"google_pay", "google_pay", {}},
    {"cryptocurrency", "crypto", {"crypto"}},
    {"stablecoin", "stablecoin", {"usdc", "usdt", "krusd"}},
    {"store_credit", "store_credit", {}},
    {"gift_card", "gift_card", {}},
    {"cash_on_delivery", "cash_on_delivery", {"cod"}},
    {"invoice", "invoice", {}},
    {"other", "other", {}},
}};

const std::array<VariantTexts, 8> kBrandTexts{{
    {"unknown", "unknown", {}},
    {"visa", "visa", {}},
    {"mastercard", "mastercard", {}},
    {"american_express", "amex", {"amex"}},
    {"discover", "discover", {}},
    {"diners_club", "diners_club", {"diners"}},
    {"jcb", "jcb", {}},
    {"union_pay", "union_pay", {"unionpay"}},
}};

const std::array<VariantTexts, 9> kNetworkTexts{{
    {"solana", "solana", {"solana_mainnet", "mainnet-beta"}},
    {"solana_devnet", "solana_devnet", {"devnet"}},
    {"kes_chain", "kes_chain", {"kes", "krc"}},
    {"kes_chain_testnet", "kes_chain_testnet", {"kes_testnet"}},
    {"ethereum", "ethereum", {"eth"}},
    {"base", "base", {}},
    {"arbitrum", "arbitrum", {"arb"}},
    {"near", "near", {}},
    {"cosmos", "cosmos", {"atom"}},
}};

const std::array<VariantTexts, 5> kStablecoinTexts{{
    {"usdc", "usdc", {}},
    {"usdt", "usdt", {"tether"}},
    {"kr_usd", "kr_usd", {"krusd"}},
    {"wkr_usd", "wkr_usd", {"wkrusd"}},
    {"dai", "dai", {}},
}};

const std::array<VariantTexts, 5> kRefundStatusTexts{{
    {"pending", "pending", {}},
    {"processing", "processing", {}},
    {"completed", "completed", {}},
    {"failed", "failed", {}},
    {"cancelled", "cancelled", {"canceled"}},
}};

template <typename E, std::size_t N>
const VariantTexts& texts_of(const std::array<VariantTexts, N>& table, E value) {
  return table[static_cast<std::size_t>(value)];
}


}  // namespace

std::string_view payment_status_text(PaymentTransactionStatus s) { return texts_of(kStatusTexts, s).text; }
std::optional<PaymentTransactionStatus> parse_payment_status(std::string_view text) {
  return read_variant<PaymentTransactionStatus>(kStatusTexts, text);
}

std::string_view payment_method_text(PaymentMethodType m) { return texts_of(kMethodTexts, m).text; }
std::string_view payment_method_json(PaymentMethodType m) { return texts_of(kMethodTexts, m).json; }
std::optional<PaymentMethodType> parse_payment_method(std::string_view text) {
  return read_variant<PaymentMethodType>(kMethodTexts, text);
}

std::vector<std::string_view> payment_method_readable_texts() {
  std::vector<std::string_view> out;
  for (const VariantTexts& v : kMethodTexts) {
    out.push_back(v.text);
    out.insert(out.end(), v.also.begin(), v.also.end());
  }
  return out;
}

std::string_view card_brand_text(CardBrand b) { return texts_of(kBrandTexts, b).text; }
std::string_view card_brand_json(CardBrand b) { return texts_of(kBrandTexts, b).json; }
std::optional<CardBrand> parse_card_brand(std::string_view text) {
  return read_variant<CardBrand>(kBrandTexts, text);
}

std::string_view blockchain_network_json(BlockchainNetwork n) { return texts_of(kNetworkTexts, n).json; }
std::optional<BlockchainNetwork> parse_blockchain_network(std::string_view text) {
  return read_variant<BlockchainNetwork>(kNetworkTexts, text);
}

std::string_view stablecoin_type_json(StablecoinType c) { return texts_of(kStablecoinTexts, c).json; }
std::optional<StablecoinType> parse_stablecoin_type(std::string_view text) {
  return read_variant<StablecoinType>(kStablecoinTexts, text);
}

std::string_view refund_status_text(RefundStatus s) { return texts_of(kRefundStatusTexts, s).text; }
std::optional<RefundStatus> parse_refund_status(std::string_view text) {
  return read_variant<RefundStatus>(kRefundStatusTexts, text);
}

PaymentMethodType payment_method_from_simple_text(const std::optional<std::string>& text) {
  if (!text) return PaymentMethodType::CreditCard;
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text->data(), static_cast<int32_t>(text->size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  if (lowered == "debit_card") return PaymentMethodType::DebitCard;
  if (lowered == "bank_transfer") return PaymentMethodType::BankTransfer;
  if (lowered == "paypal") return PaymentMethodType::PayPal;
  if (lowered == "crypto") return PaymentMethodType::Cryptocurrency;
  return PaymentMethodType::CreditCard;
}

CurrencyCode CreatePayment::currency_or_default() const {
  if (currency) return *currency;
  return CurrencyCode::parse(kDefaultPaymentCurrency).value();
}

bool is_last4_digits(std::string_view text) {
  if (text.size() != 4) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {
constexpr std::string_view kLast4Message = "must be exactly 4 digits";
}  // namespace

Status<CommerceError> validate_create_payment(const CreatePayment& input) {
  FieldIssues issues;
  if (input.amount.is_negative()) issues.emplace_back("amount", "cannot be negative");
  if (input.billing_email && !input.billing_email->empty() &&
      !validate_email(*input.billing_email).ok()) {
    issues.emplace_back("billing_email", "must be a valid email address");
  }
  if (input.card_last4 && !is_last4_digits(*input.card_last4)) {
    issues.emplace_back("card_last4", std::string(kLast4Message));
  }
  KR_TRY(first_invalid_input_error(std::move(issues)));
  return check_money_scale_for_currency(input.currency_or_default(), input.amount);
}

Status<CommerceError> validate_create_payment_method(const CreatePaymentMethod& input) {
  FieldIssues issues;
  if (input.card_last4 && !is_last4_digits(*input.card_last4)) {
    issues.emplace_back("card_last4", std::string(kLast4Message));
  }
  if (input.account_last4 && !is_last4_digits(*input.account_last4)) {
    issues.emplace_back("account_last4", std::string(kLast4Message));
  }
  return first_invalid_input_error(std::move(issues));
}

Status<CommerceError> validate_create_refund(const CreateRefund& input, const CurrencyCode& currency) {
  FieldIssues issues;
  if (input.payment_id.is_nil()) issues.emplace_back("payment_id", "cannot be nil");
  KR_TRY(first_invalid_input_error(std::move(issues)));
  if (input.amount) KR_TRY(check_money_scale_for_currency(currency, *input.amount));
  return Unit{};
}

Result<Decimal, CommerceError> check_refund_amount(const Payment& payment,
                                                   const std::optional<Decimal>& requested) {
  if (payment.status != PaymentTransactionStatus::Completed &&
      payment.status != PaymentTransactionStatus::PartiallyRefunded) {
    return Err(CommerceError::validation(
        "Cannot refund a payment in status '" + std::string(payment_status_text(payment.status)) +
        "'; only completed or partially refunded payments are refundable"));
  }
  auto remaining = payment.amount.checked_sub(payment.amount_refunded);
  if (!remaining.ok()) return Err(CommerceError::validation(remaining.error()));
  const Decimal amount = requested ? *requested : remaining.value();
  if (!amount.is_positive()) {
    return Err(CommerceError::validation("Refund amount must be greater than zero"));
  }
  if (amount > remaining.value()) {
    return Err(CommerceError::refund_exceeds_captured(payment.id.to_string(),
                                                      payment.amount.to_string(),
                                                      payment.amount_refunded.to_string(),
                                                      amount.to_string()));
  }
  return amount;
}

std::string generate_payment_document_number(std::string_view prefix) {
  const std::int64_t millis = Instant::now().unix_millis();
  std::string digits = Uuid::new_v4().to_simple_string().substr(0, 12);
  for (char& c : digits) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string number(prefix);
  number += '-';
  number += std::to_string(millis);
  number += '-';
  number += digits;
  return number;
}

CommerceError idempotency_key_reused() {
  return CommerceError::conflict("idempotency key was already used for a different request");
}

}  // namespace kestrune::payments
