// Agent-to-agent commerce: a seller agent quotes priced lines to a buyer
// agent ("QTE-" quotes with a validity), and a buyer turns a quote, or
// nothing at all, into a purchase ("PUR-") that moves through payment and
// shipping to a delivery the buyer confirms with a signature and a rating.
//
// The delivery signature and the agent ids are stored as given: nothing
// here verifies them, so nothing may be authorised by them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/core/x402_vocabulary.hpp"
#include "engine/storage/row_parse_json.hpp"

namespace kestrune::a2a {

using storage::CartAddress;

// ---- Quoted lines ----

enum class QuotedItemAvailability : std::uint8_t { InStock, LimitedStock, Backorder, OutOfStock, Discontinued, PreOrder };
inline constexpr std::array<std::string_view, 6> kQuotedItemAvailabilityTexts = {
    "in_stock", "limited_stock", "backorder", "out_of_stock", "discontinued", "pre_order"};

struct QuotedItem {
  std::uint32_t line_number = 0;
  std::optional<std::string> sku;
  std::string name;
  std::int32_t quantity = 0;
  Decimal unit_price;
  Decimal total;  // not checked against quantity x unit_price
  QuotedItemAvailability availability = QuotedItemAvailability::InStock;
  std::optional<std::int32_t> lead_time_days;
  bool operator==(const QuotedItem&) const = default;
};

// The compact JSON array of the items column: every key in field order,
// decimals as strings at their own scale.
std::string serialize_quoted_items_json(const std::vector<QuotedItem>& items);

// ---- Quotes ----

enum class A2AQuoteStatus : std::uint8_t { Pending, Quoted, Accepted, Rejected, Expired, Purchased };
inline constexpr std::array<std::string_view, 6> kA2AQuoteStatusTexts = {"pending",  "quoted",  "accepted",
                                                                         "rejected", "expired", "purchased"};
inline constexpr std::array<std::string_view, 6> kA2AQuoteStatusDebugNames = {"Pending",  "Quoted",  "Accepted",
                                                                              "Rejected", "Expired", "Purchased"};
std::string_view a2a_quote_status_text(A2AQuoteStatus status);
// pending -> quoted, rejected, expired; quoted -> accepted, rejected,
// expired; accepted -> purchased. Staying put is handled before.
bool a2a_quote_transition_allowed(A2AQuoteStatus from, A2AQuoteStatus to);

struct A2AQuote {
  Uuid id;
  std::string quote_number;
  A2AQuoteStatus status = A2AQuoteStatus::Pending;
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  std::vector<QuotedItem> items;
  Decimal subtotal;
  Decimal tax_amount;
  Decimal shipping_amount;
  Decimal discount_amount;
  Decimal total;
  CurrencyCode currency;
  std::optional<X402Network> payment_network;
  std::optional<X402Asset> payment_asset;  // stored as its display text ("USDC")
  std::optional<CartAddress> shipping_address;
  Instant valid_until;
  std::optional<Uuid> purchase_id;
  std::optional<Uuid> payment_intent_id;
  std::optional<std::string> notes;
  std::optional<std::string> metadata;
  Instant created_at;
  Instant updated_at;
};

struct CreateA2AQuote {
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  std::vector<QuotedItem> items;
  Decimal subtotal;
  std::optional<Decimal> tax_amount;
  std::optional<Decimal> shipping_amount;
  std::optional<Decimal> discount_amount;
  Decimal total;
  std::optional<CurrencyCode> currency;  // absent: USD
  std::optional<X402Network> payment_network;
  std::optional<X402Asset> payment_asset;
  std::optional<CartAddress> shipping_address;
  Instant valid_until;  // must lie ahead
  std::optional<std::string> notes;
  std::optional<std::string> metadata;
};

struct A2AQuoteFilter {
  std::optional<Uuid> buyer_agent_id;
  std::optional<Uuid> seller_agent_id;
  std::optional<A2AQuoteStatus> status;
  std::optional<Instant> created_after;
  std::optional<Instant> created_before;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Purchases ----

enum class A2APurchaseStatus : std::uint8_t {
  Initiated, PaymentPending, Paid, Fulfilling, Shipped, Delivered, Completed, Cancelled, Disputed
};
inline constexpr std::array<std::string_view, 9> kA2APurchaseStatusTexts = {
    "initiated", "payment_pending", "paid", "fulfilling", "shipped", "delivered", "completed", "cancelled", "disputed"};
inline constexpr std::array<std::string_view, 9> kA2APurchaseStatusDebugNames = {
    "Initiated", "PaymentPending", "Paid", "Fulfilling", "Shipped", "Delivered", "Completed", "Cancelled", "Disputed"};
std::string_view a2a_purchase_status_text(A2APurchaseStatus status);
bool a2a_purchase_transition_allowed(A2APurchaseStatus from, A2APurchaseStatus to);

inline constexpr std::uint8_t kMaxRating = 5;

struct A2APurchase {
  Uuid id;
  std::string purchase_number;
  A2APurchaseStatus status = A2APurchaseStatus::Initiated;
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  std::optional<Uuid> quote_id;
  std::optional<Uuid> cart_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> payment_intent_id;
  std::vector<QuotedItem> items;
  Decimal total;
  CurrencyCode currency;
  std::optional<std::string> fulfillment_type;
  std::optional<std::string> tracking_info;
  std::optional<Instant> delivered_at;
  std::optional<Instant> delivery_confirmed_at;
  std::optional<std::string> delivery_confirmation_signature;  // stored, never verified
  std::optional<std::uint8_t> buyer_rating;                     // 0 to 5
  std::optional<std::string> buyer_feedback;
  std::optional<std::uint8_t> seller_rating;
  std::optional<std::string> seller_feedback;
  std::optional<std::string> notes;
  std::optional<std::string> metadata;
  Instant created_at;
  Instant updated_at;
};

struct CreateA2APurchase {
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  std::optional<Uuid> quote_id;
  std::optional<Uuid> payment_intent_id;
  std::vector<QuotedItem> items;
  Decimal total;
  std::optional<CurrencyCode> currency;
  std::optional<std::string> fulfillment_type;
  std::optional<std::string> notes;
  std::optional<std::string> metadata;
};

struct A2APurchaseFilter {
  std::optional<Uuid> buyer_agent_id;
  std::optional<Uuid> seller_agent_id;
  std::optional<A2APurchaseStatus> status;
  std::optional<Uuid> order_id;
  std::optional<Instant> created_after;
  std::optional<Instant> created_before;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// "QTE-" or "PUR-", the instant's Unix milliseconds, "-" and eight
// upper-case hex digits of 32 random bits.
std::string a2a_document_number(std::string_view prefix, const Instant& at);

}  // namespace kestrune::a2a
