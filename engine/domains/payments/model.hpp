// Payment records and their rules: the payment and refund records, the five
// payment enumerations and the refund status with their text forms (columns,
// status lists, Python values, outbox payloads) and JSON forms, the inputs of
// a new payment, an update, a list and a refund, saved payment methods, the
// validation of new payments and refunds, the refund bound and the document
// numbers of payments and refunds.
//
// These are plain values and functions: the storage of payments
// (repository.hpp), the Python layer and the kernel's payment commands all
// share them, so their texts are a contract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::payments {

// ---- Enumerations ----------------------------------------------------------
// Text forms are read by whole-text comparison ignoring ASCII case against
// the text form and the further texts listed beside it; JSON forms are
// matched exactly.

enum class PaymentTransactionStatus : std::uint8_t {
  Pending, Processing, RequiresAction, Completed, Failed, Cancelled, Refunded, PartiallyRefunded,
  Disputed
};
// "pending", ..., "cancelled" (also read: "canceled"), ..., "disputed".
std::string_view payment_status_text(PaymentTransactionStatus status);
std::optional<PaymentTransactionStatus> parse_payment_status(std::string_view text);

enum class PaymentMethodType : std::uint8_t {
  CreditCard, DebitCard, BankTransfer, PayPal, ApplePay, GooglePay, Cryptocurrency, Stablecoin,
  StoreCredit, GiftCard, CashOnDelivery, Invoice, Other
};
// "credit_card", "debit_card", "bank_transfer" (also "ach"), "paypal",
// "apple_pay", "google_pay", "cryptocurrency" (also "crypto"), "stablecoin"
// (also "usdc", "usdt", "krusd"), "store_credit", "gift_card",
// "cash_on_delivery" (also "cod"), "invoice", "other".
std::string_view payment_method_text(PaymentMethodType method);
// JSON: as the text form except "pay_pal" and "crypto".
std::string_view payment_method_json(PaymentMethodType method);
std::optional<PaymentMethodType> parse_payment_method(std::string_view text);
// Every text parse_payment_method reads, in table order: each text form
// followed by its other spellings.
std::vector<std::string> payment_method_readable_texts();

enum class CardBrand : std::uint8_t {
  Unknown, Visa, Mastercard, AmericanExpress, Discover, DinersClub, Jcb, UnionPay
};
// "american_express" (also "amex"), "diners_club" (also "diners"),
// "union_pay" (also "unionpay"); JSON "amex" for American Express.
std::string_view card_brand_text(CardBrand brand);
std::string_view card_brand_json(CardBrand brand);
std::optional<CardBrand> parse_card_brand(std::string_view text);

enum class BlockchainNetwork : std::uint8_t {
  Solana, SolanaDevnet, KesChain, KesChainTestnet, Ethereum, Base, Arbitrum, Near, Cosmos
};
std::string_view blockchain_network_json(BlockchainNetwork network);
std::optional<BlockchainNetwork> parse_blockchain_network(std::string_view text);

enum class StablecoinType : std::uint8_t { Usdc, Usdt, KrUsd, WkrUsd, Dai };
std::string_view stablecoin_type_json(StablecoinType coin);
std::optional<StablecoinType> parse_stablecoin_type(std::string_view text);

enum class RefundStatus : std::uint8_t { Pending, Processing, Completed, Failed, Cancelled };
// "pending", "processing", "completed", "failed", "cancelled" (also read:
// "canceled"); the JSON form is the same text, matched exactly.
std::string_view refund_status_text(RefundStatus status);
std::optional<RefundStatus> parse_refund_status(std::string_view text);

// Type paths named by row-parse failures of enumeration columns.
inline constexpr std::string_view kPaymentStatusTypePath =
    "kestrune_core::models::payment::PaymentTransactionStatus";
inline constexpr std::string_view kPaymentMethodTypePath =
    "kestrune_core::models::payment::PaymentMethodType";
inline constexpr std::string_view kCardBrandTypePath = "kestrune_core::models::payment::CardBrand";
inline constexpr std::string_view kBlockchainNetworkTypePath =
    "kestrune_core::models::payment::BlockchainNetwork";
inline constexpr std::string_view kStablecoinTypePath =
    "kestrune_core::models::payment::StablecoinType";
inline constexpr std::string_view kRefundStatusTypePath =
    "kestrune_core::models::payment::RefundStatus";

inline constexpr std::string_view kDefaultPaymentCurrency = "USD";

// The method of a payment recorded through the float road of the Python
// API: the text lower-cased (full Unicode lower-casing) must be exactly
// "credit_card", "debit_card", "bank_transfer", "paypal" or "crypto"
// (cryptocurrency); anything else, and no text, is credit_card.
PaymentMethodType payment_method_from_simple_text(const std::optional<std::string>& text);

// ---- Records -----------------------------------------------------------------

// One payment. The fields from blockchain_network to zel_intent_id have no
// column: a payment read from storage has them absent.
struct Payment {
  Uuid id;
  std::string payment_number;
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<Uuid> customer_id;
  PaymentTransactionStatus status = PaymentTransactionStatus::Pending;
  PaymentMethodType payment_method = PaymentMethodType::CreditCard;
  Decimal amount;
  CurrencyCode currency;
  Decimal amount_refunded;
  std::optional<std::string> external_id;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> processor;
  std::optional<CardBrand> card_brand;
  std::optional<std::string> card_last4;
  std::optional<std::int32_t> card_exp_month;
  std::optional<std::int32_t> card_exp_year;
  std::optional<BlockchainNetwork> blockchain_network;
  std::optional<StablecoinType> stablecoin_type;
  std::optional<std::string> from_wallet_address;
  std::optional<std::string> to_wallet_address;
  std::optional<std::string> tx_hash;
  std::optional<std::int64_t> block_number;
  std::optional<std::int32_t> confirmations;
  std::optional<std::string> token_address;
  std::optional<std::string> zel_intent_id;
  std::optional<std::string> billing_email;
  std::optional<std::string> billing_name;
  std::optional<std::string> billing_address;
  std::optional<std::string> description;
  std::optional<std::string> failure_reason;
  std::optional<std::string> failure_code;
  std::optional<std::string> metadata;
  std::optional<Instant> paid_at;
  std::int32_t version = 1;
  Instant created_at;
  Instant updated_at;
};

// A new payment; it is always created pending with nothing refunded.
struct CreatePayment {
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<Uuid> customer_id;
  PaymentMethodType payment_method = PaymentMethodType::CreditCard;
  Decimal amount;
  std::optional<CurrencyCode> currency;  // absent: USD
  std::optional<std::string> external_id;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> processor;
  std::optional<CardBrand> card_brand;
  std::optional<std::string> card_last4;
  std::optional<std::int32_t> card_exp_month;
  std::optional<std::int32_t> card_exp_year;
  std::optional<BlockchainNetwork> blockchain_network;  // accepted, not stored
  std::optional<StablecoinType> stablecoin_type;        // accepted, not stored
  std::optional<std::string> from_wallet_address;       // accepted, not stored
  std::optional<std::string> to_wallet_address;         // accepted, not stored
  std::optional<std::string> token_address;             // accepted, not stored
  std::optional<std::string> billing_email;
  std::optional<std::string> billing_name;
  std::optional<std::string> billing_address;
  std::optional<std::string> description;
  std::optional<std::string> metadata;

  CurrencyCode currency_or_default() const;
};

// Present fields overwrite their columns; absent ones keep the stored value.
struct UpdatePayment {
  std::optional<PaymentTransactionStatus> status;
  std::optional<std::string> external_id;
  std::optional<std::string> failure_reason;
  std::optional<std::string> failure_code;
  std::optional<std::string> metadata;
};

struct PaymentFilter {
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<Uuid> customer_id;
  std::optional<PaymentTransactionStatus> status;
  std::optional<std::uint32_t> limit;   // list only
  std::optional<std::uint32_t> offset;  // list only
};

struct Refund {
  Uuid id;
  std::string refund_number;
  Uuid payment_id;
  RefundStatus status = RefundStatus::Pending;
  Decimal amount;
  CurrencyCode currency;
  std::optional<std::string> reason;
  std::optional<std::string> external_id;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> failure_reason;
  std::optional<std::string> notes;
  std::optional<Instant> refunded_at;
  Instant created_at;
  Instant updated_at;
};

struct CreateRefund {
  Uuid payment_id;
  std::optional<Decimal> amount;  // absent: the whole refundable remainder
  std::optional<std::string> reason;
  std::optional<std::string> external_id;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> notes;
};

// A payment method a customer keeps on file. The wallet and chain fields
// have no column and always read absent.
struct PaymentMethod {
  Uuid id;
  Uuid customer_id;
  PaymentMethodType method_type = PaymentMethodType::CreditCard;
  bool is_default = false;
  std::optional<CardBrand> card_brand;
  std::optional<std::string> card_last4;
  std::optional<std::int32_t> card_exp_month;
  std::optional<std::int32_t> card_exp_year;
  std::optional<std::string> cardholder_name;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_last4;
  std::optional<std::string> wallet_address;
  std::optional<BlockchainNetwork> blockchain_network;
  std::optional<StablecoinType> stablecoin_type;
  std::optional<std::string> external_id;
  std::optional<std::string> billing_address;
  Instant created_at;
  Instant updated_at;
};

struct CreatePaymentMethod {
  Uuid customer_id;
  PaymentMethodType method_type = PaymentMethodType::CreditCard;
  std::optional<bool> is_default;  // absent counts as false
  std::optional<CardBrand> card_brand;
  std::optional<std::string> card_last4;
  std::optional<std::string> cardholder_name;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_last4;
  std::optional<std::string> external_id;
  std::optional<std::string> billing_address;
  std::optional<std::int32_t> card_exp_month;
  std::optional<std::int32_t> card_exp_year;
  std::optional<std::string> wallet_address;             // accepted, not stored
  std::optional<BlockchainNetwork> blockchain_network;  // accepted, not stored
  std::optional<StablecoinType> stablecoin_type;        // accepted, not stored
};

// ---- Rules -------------------------------------------------------------------

// A new payment: the first input issue of amount ("cannot be negative"),
// billing_email ("must be a valid email address"; an empty address is not
// checked) and card_last4 (must be four ASCII digits, so that no full card
// number is ever stored), as InvalidInput; then the amount's decimal places
// against the currency (USD when absent), as MoneyScaleExceedsCurrency.
Status<CommerceError> validate_create_payment(const CreatePayment& input);

// A saved method's last-four texts must each be four ASCII digits
// (InvalidInput naming card_last4 or account_last4).
Status<CommerceError> validate_create_payment_method(const CreatePaymentMethod& input);

// Whether `text` is exactly four ASCII digits.
bool is_last4_digits(std::string_view text);

// A refund request: a nil payment id ("payment_id", "cannot be nil"), then
// the amount's decimal places against the payment's currency.
Status<CommerceError> validate_create_refund(const CreateRefund& input, const CurrencyCode& currency);

// The amount a refund of `payment` may take: the requested amount, or the
// whole remainder (amount minus amount_refunded) when none is requested.
// Only completed and partially refunded payments are refundable; the amount
// must be above zero and at most the remainder. `payment.amount_refunded`
// is taken as given: storage passes it with the refunds in flight added.
Result<Decimal, CommerceError> check_refund_amount(const Payment& payment,
                                                   const std::optional<Decimal>& requested);

// "<prefix>-<milliseconds since the epoch>-<12 upper-case hex digits>", the
// digits drawn from a new random UUID.
std::string generate_payment_document_number(std::string_view prefix);

// The Conflict of an idempotency key that a stored record holds for another
// request.
CommerceError idempotency_key_reused();

}  // namespace kestrune::payments
