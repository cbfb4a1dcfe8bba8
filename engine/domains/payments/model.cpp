// Text forms of the payment enumerations and the payment and refund rules.
#include "engine/domains/payments/model.hpp"

#include "engine/core/enum_table.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::payments {

namespace {

// Each enumeration's text forms, its JSON forms where they differ, and the
// further texts its reader accepts; every reader folds ASCII case.
using TS = PaymentTransactionStatus;
// Holds the spellings of the payment enumerations and the checks on payments, payment methods and
// refunds. Each enumeration has a table of texts listed by value, with extra spellings that are
// accepted when reading but never written; the small text and parse functions only look things up
// there. The validators collect field problems first and check an amount against its currency's
// scale afterwards. The refund check works from the stored payment and returns the amount to
// refund. Nothing here keeps state between calls.
constexpr std::string_view kStatusTexts[] = {"pending",   "processing", "requires_action",    "completed", "failed",
                                             "cancelled", "refunded",   "partially_refunded", "disputed"};
// Reading "canceled" gives Cancelled, which is then written as "cancelled", so the one-l spelling
// does not survive a round trip.
constexpr EnumSpelling kStatusSpellings[] = {spelling("canceled", TS::Cancelled)};
constexpr EnumTable<PaymentTransactionStatus> kStatusTable{
    {.texts = kStatusTexts, .spellings = kStatusSpellings, .fold = TextFold::AsciiCase}};

using MT = PaymentMethodType;
// The texts carry no enumeration value beside them, so position is the only link: a new method
// must take the same place here, in kMethodJson and in the enumeration.
constexpr std::string_view kMethodTexts[] = {
    "credit_card", "debit_card", "bank_transfer", "paypal",           "apple_pay", "google_pay", "cryptocurrency",
    "stablecoin",  "store_credit", "gift_card",   "cash_on_delivery", "invoice",   "other"};
constexpr std::string_view kMethodJson[] = {
    "credit_card", "debit_card",   "bank_transfer", "pay_pal",          "apple_pay", "google_pay", "crypto",
    "stablecoin",  "store_credit", "gift_card",     "cash_on_delivery", "invoice",   "other"};
// Several spellings may lead to one value: "usdc", "usdt" and "krusd" all read as Stablecoin, so
// the particular coin is not kept by the method.
constexpr EnumSpelling kMethodSpellings[] = {
    spelling("ach", MT::BankTransfer), spelling("crypto", MT::Cryptocurrency), spelling("usdc", MT::Stablecoin),
    spelling("usdt", MT::Stablecoin),  spelling("krusd", MT::Stablecoin),      spelling("cod", MT::CashOnDelivery)};
constexpr EnumTable<PaymentMethodType> kMethodTable{
    {.texts = kMethodTexts, .spellings = kMethodSpellings, .fold = TextFold::AsciiCase}};
// Has no extra spellings or case folding, and in this code it is used only for writing.
constexpr EnumTable<PaymentMethodType> kMethodJsonTable{{.texts = kMethodJson}};
// A payment created from a plain text: lower-cased in full, four methods
// named, anything else a credit card.
constexpr EnumSpelling kSimpleMethods[] = {spelling("debit_card", MT::DebitCard),
                                           spelling("bank_transfer", MT::BankTransfer),
                                           spelling("paypal", MT::PayPal), spelling("crypto", MT::Cryptocurrency)};
// With reads_texts off, only the four spellings above are matched, though kMethodTexts is still
// supplied. Thus "PayPal" is lower-cased and found, while "gift_card" is not, even though it is a
// method text.
constexpr EnumTable<PaymentMethodType> kSimpleMethodTable{
    {.texts = kMethodTexts, .spellings = kSimpleMethods, .fold = TextFold::UnicodeLower, .reads_texts = false}};

constexpr std::string_view kBrandTexts[] = {"unknown",  "visa",        "mastercard", "american_express",
                                            "discover", "diners_club", "jcb",        "union_pay"};
// Differs from kBrandTexts in one entry: American Express is "amex" here and "american_express"
// there. The reader of the text form accepts both, through kBrandSpellings.
constexpr std::string_view kBrandJson[] = {"unknown",  "visa",        "mastercard", "amex",
                                           "discover", "diners_club", "jcb",        "union_pay"};
constexpr EnumSpelling kBrandSpellings[] = {spelling("amex", CardBrand::AmericanExpress),
                                            spelling("diners", CardBrand::DinersClub),
                                            spelling("unionpay", CardBrand::UnionPay)};
constexpr EnumTable<CardBrand> kBrandTable{
    {.texts = kBrandTexts, .spellings = kBrandSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CardBrand> kBrandJsonTable{{.texts = kBrandJson}};

using BN = BlockchainNetwork;
// One table gives both the JSON names and the texts read by parse_blockchain_network, so renaming
// an entry changes the JSON form of payments too.
constexpr std::string_view kNetworkTexts[] = {"solana",   "solana_devnet", "kes_chain", "kes_chain_testnet", "ethereum",
                                              "base",     "arbitrum",      "near",      "cosmos"};
constexpr EnumSpelling kNetworkSpellings[] = {
    spelling("solana_mainnet", BN::Solana), spelling("mainnet-beta", BN::Solana),
    spelling("devnet", BN::SolanaDevnet),   spelling("kes", BN::KesChain),
    spelling("krc", BN::KesChain),          spelling("kes_testnet", BN::KesChainTestnet),
    spelling("eth", BN::Ethereum),          spelling("arb", BN::Arbitrum),
    spelling("atom", BN::Cosmos)};
constexpr EnumTable<BlockchainNetwork> kNetworkTable{
    {.texts = kNetworkTexts, .spellings = kNetworkSpellings, .fold = TextFold::AsciiCase}};

// Also the JSON names, as for networks. "kr_usd" is the written form, while "krusd" is accepted
// only when reading text.
constexpr std::string_view kStablecoinTexts[] = {"usdc", "usdt", "kr_usd", "wkr_usd", "dai"};
constexpr EnumSpelling kStablecoinSpellings[] = {spelling("tether", StablecoinType::Usdt),
                                                 spelling("krusd", StablecoinType::KrUsd),
                                                 spelling("wkrusd", StablecoinType::WkrUsd)};
constexpr EnumTable<StablecoinType> kStablecoinTable{
    {.texts = kStablecoinTexts, .spellings = kStablecoinSpellings, .fold = TextFold::AsciiCase}};

constexpr std::string_view kRefundStatusTexts[] = {"pending", "processing", "completed", "failed", "cancelled"};
constexpr EnumSpelling kRefundStatusSpellings[] = {spelling("canceled", RefundStatus::Cancelled)};
constexpr EnumTable<RefundStatus> kRefundStatusTable{
    {.texts = kRefundStatusTexts, .spellings = kRefundStatusSpellings, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view payment_status_text(PaymentTransactionStatus s) { return kStatusTable.text(s); }
// An empty optional means the text matched neither a listed text nor an extra spelling; the caller
// decides whether that is an error. The other parse functions behave the same.
std::optional<PaymentTransactionStatus> parse_payment_status(std::string_view text) { return kStatusTable.find(text); }

std::string_view payment_method_text(PaymentMethodType m) { return kMethodTable.text(m); }
std::string_view payment_method_json(PaymentMethodType m) { return kMethodJsonTable.text(m); }
std::optional<PaymentMethodType> parse_payment_method(std::string_view text) { return kMethodTable.find(text); }

// Taken from the table that parse_payment_method searches, so a spelling added there appears in
// this list without a second edit.
std::vector<std::string> payment_method_readable_texts() { return kMethodTable.spellings_by_value(); }

std::string_view card_brand_text(CardBrand b) { return kBrandTable.text(b); }
std::string_view card_brand_json(CardBrand b) { return kBrandJsonTable.text(b); }
std::optional<CardBrand> parse_card_brand(std::string_view text) { return kBrandTable.find(text); }

std::string_view blockchain_network_json(BlockchainNetwork n) { return kNetworkTable.text(n); }
std::optional<BlockchainNetwork> parse_blockchain_network(std::string_view text) { return kNetworkTable.find(text); }

std::string_view stablecoin_type_json(StablecoinType c) { return kStablecoinTable.text(c); }
std::optional<StablecoinType> parse_stablecoin_type(std::string_view text) { return kStablecoinTable.find(text); }

std::string_view refund_status_text(RefundStatus s) { return kRefundStatusTable.text(s); }
std::optional<RefundStatus> parse_refund_status(std::string_view text) { return kRefundStatusTable.find(text); }

// Never fails. No text, unknown text and "credit_card" itself all end in CreditCard, the last
// because it is not among the four spellings and falls through to the default.
PaymentMethodType payment_method_from_simple_text(const std::optional<std::string>& text) {
  if (!text) return PaymentMethodType::CreditCard;
  return kSimpleMethodTable.find(*text).value_or(PaymentMethodType::CreditCard);
}

CurrencyCode CreatePayment::currency_or_default() const {
  if (currency) return *currency;
  // The parse result is taken without a check, so kDefaultPaymentCurrency must remain a valid
  // currency code.
  return CurrencyCode::parse(kDefaultPaymentCurrency).value();
}

// Works on text and not on a number, so leading zeros count: "0042" passes, while "42" and "12a4"
// do not. Comparing with '0' and '9' keeps the test independent of the locale.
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

// Zero is a valid amount; only negative ones are refused. An empty billing_email counts as not
// given, but an empty card_last4 is an error, since it does not have four digits.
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
  // Field problems return here, so the scale check below only sees requests whose fields passed.
  // It uses the default currency when the request names none.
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

// The currency comes from the caller because the request is checked against one it does not supply
// here. A missing amount skips the scale check, as check_refund_amount then takes the whole
// remainder. The sign of the amount is also left to that function.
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
  // The subtraction is checked, so a result that Decimal cannot hold becomes a validation error
  // instead of a wrong remainder.
  auto remaining = payment.amount.checked_sub(payment.amount_refunded);
  if (!remaining.ok()) return Err(CommerceError::validation(remaining.error()));
  const Decimal amount = requested ? *requested : remaining.value();
  // Also catches a payment with nothing left: without a request the amount is then zero, and the
  // caller gets this message. A negative request stops here too, before the comparison with the
  // remainder, which it would pass.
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

// Joins prefix, time and random part: "PAY" at 1700000000000 with a UUID starting 0f3a9c7be12d
// gives PAY-1700000000000-0F3A9C7BE12D. The random part keeps apart numbers made in the same
// millisecond.
std::string generate_payment_document_number(std::string_view prefix) {
  const std::int64_t millis = Instant::now().unix_millis();
  // The version digit of a version 4 UUID is its 13th hex digit, so the first 12 are all random.
  std::string digits = Uuid::new_v4().to_simple_string().substr(0, 12);
  for (char& c : digits) {
    // Only a to f are shifted to upper case; decimal digits stay as they are.
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string number(prefix);
  number += '-';
  number += std::to_string(millis);
  number += '-';
  number += digits;
  return number;
}

// A conflict and not a validation error: the request may be well formed, but its key already
// belongs to a different one.
CommerceError idempotency_key_reused() {
  return CommerceError::conflict("idempotency key was already used for a different request");
}

}  // namespace kestrune::payments
