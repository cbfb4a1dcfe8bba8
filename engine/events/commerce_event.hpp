// CommerceEvent: the record of one domain change, as it is published on the
// event bus, kept by the event store and delivered to webhooks. It is a closed
// set of 81 kinds, each a plain struct whose fields stand in their fixed
// declaration order (the order of the JSON members) and end with `timestamp`.
//
// Every kind has an index (its place in the payload variant), an event-type
// name ("order_created") used for routing and labelling, and a JSON tag that
// equals the event-type name except for the six agent-to-agent kinds, which
// are tagged "a2_a_..." while their event-type names read "a2a_..." (see
// event_kinds.hpp).
//
// Events are immutable values once built: they own their texts and lists, and
// copies may be handed to other threads freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::events {

// ---- Orders

struct OrderCreated {
  // The two ids have the same type and the struct is a plain aggregate, so a brace list that swaps
  // order_id and customer_id still compiles. Keep the order or name the fields.
  Uuid order_id;
  Uuid customer_id;
  Decimal total_amount;
  // Only the number of items travels with the event; a consumer that needs the items themselves
  // has to find them through order_id.
  std::uint64_t item_count = 0;
  Instant timestamp;
  // Member-wise comparison takes in the timestamp too, so two events that tell the same change at
  // different instants are unequal. This holds for every kind below.
  bool operator==(const OrderCreated&) const = default;
};

struct OrderStatusChanged {
  Uuid order_id;
  // Both ends of the change are carried, so a reader need not have seen the previous event. The
  // empty braces give the enum's zero value when nothing is set, which looks the same as a status
  // set to that value.
  OrderStatus from_status{};
  OrderStatus to_status{};
  Instant timestamp;
  bool operator==(const OrderStatusChanged&) const = default;
};

struct OrderPaymentStatusChanged {
  Uuid order_id;
  // Shares its enum with PaymentStatusChanged, but this status belongs to the order and is keyed
  // by order_id; the other is keyed by payment_id. The two kinds are filed under different
  // aggregates.
  PaymentStatus from_status{};
  PaymentStatus to_status{};
  Instant timestamp;
  bool operator==(const OrderPaymentStatusChanged&) const = default;
};

struct OrderFulfillmentStatusChanged {
  Uuid order_id;
  FulfillmentStatus from_status{};
  FulfillmentStatus to_status{};
  Instant timestamp;
  bool operator==(const OrderFulfillmentStatusChanged&) const = default;
};

struct OrderCancelled {
  Uuid order_id;
  // No value and an empty text are two different states: they compare unequal, and only the first
  // is written as null.
  std::optional<std::string> reason;
  Instant timestamp;
  bool operator==(const OrderCancelled&) const = default;
};

struct OrderItemAdded {
  Uuid order_id;
  Uuid item_id;
  std::string sku;
  // A signed whole number, so the type itself excludes neither zero nor negative values. The
  // inventory kinds hold quantities as Decimal instead, so moving a figure between them needs a
  // conversion.
  std::int32_t quantity = 0;
  Instant timestamp;
  bool operator==(const OrderItemAdded&) const = default;
};

// Names the item by its ids alone; SKU and quantity are not repeated from OrderItemAdded.
struct OrderItemRemoved {
  Uuid order_id;
  Uuid item_id;
  Instant timestamp;
  bool operator==(const OrderItemRemoved&) const = default;
};

// ---- Inventory

struct InventoryItemCreated {
  // Inventory items are keyed by an integer, not a Uuid. The aggregate identity is its decimal
  // text, so item 42 becomes "42".
  std::int64_t item_id = 0;
  std::string sku;
  std::string name;
  Instant timestamp;
  bool operator==(const InventoryItemCreated&) const = default;
};

struct InventoryAdjusted {
  std::int64_t item_id = 0;
  std::string sku;
  std::int32_t location_id = 0;
  // The change and the resulting level are both carried, so a reader can take the level without
  // summing earlier events. A change of 3 with a new quantity of 10 means the level was 7 before.
  Decimal quantity_change;
  Decimal new_quantity;
  std::string reason;
  Instant timestamp;
  bool operator==(const InventoryAdjusted&) const = default;
};

struct InventoryReserved {
  // The reserved, released and confirmed kinds all carry this id and are filed under it, which
  // keeps one reservation's events together. None of the three holds the integer item id, only the
  // SKU.
  Uuid reservation_id;
  std::string sku;
  Decimal quantity;
  // Type and id are plain texts to be read as a pair: the id alone does not say what sort of
  // record it belongs to.
  std::string reference_type;
  std::string reference_id;
  Instant timestamp;
  bool operator==(const InventoryReserved&) const = default;
};

struct InventoryReservationReleased {
  Uuid reservation_id;
  std::string sku;
  Decimal quantity;
  Instant timestamp;
  bool operator==(const InventoryReservationReleased&) const = default;
};

struct InventoryReservationConfirmed {
  Uuid reservation_id;
  std::string sku;
  Decimal quantity;
  Instant timestamp;
  bool operator==(const InventoryReservationConfirmed&) const = default;
};

struct LowStockAlert {
  std::string sku;
  std::int32_t location_id = 0;
  Decimal current_quantity;
  Decimal reorder_point;
  Instant timestamp;
  bool operator==(const LowStockAlert&) const = default;
};

// ---- Customers

struct CustomerCreated {
  Uuid customer_id;
  std::string email;
  Instant timestamp;
  bool operator==(const CustomerCreated&) const = default;
};

struct CustomerUpdated {
  Uuid customer_id;
  // Holds the names of the changed fields, not their old or new values. Order counts in
  // comparison: a list of "email", "name" is unequal to "name", "email".
  std::vector<std::string> fields_changed;
  Instant timestamp;
  bool operator==(const CustomerUpdated&) const = default;
};

struct CustomerStatusChanged {
  Uuid customer_id;
  CustomerStatus from_status{};
  CustomerStatus to_status{};
  Instant timestamp;
  bool operator==(const CustomerStatusChanged&) const = default;
};

struct CustomerAddressAdded {
  Uuid customer_id;
  Uuid address_id;
  Instant timestamp;
  bool operator==(const CustomerAddressAdded&) const = default;
};

// ---- Products and variants

struct ProductCreated {
  Uuid product_id;
  std::string name;
  std::string slug;
  Instant timestamp;
  bool operator==(const ProductCreated&) const = default;
};

struct ProductUpdated {
  Uuid product_id;
  std::vector<std::string> fields_changed;
  Instant timestamp;
  bool operator==(const ProductUpdated&) const = default;
};

struct ProductStatusChanged {
  Uuid product_id;
  // Product statuses are texts, unlike the enums of the order and customer kinds. The compiler
  // cannot hold them to a known set, and a comparison depends on exact spelling.
  std::string from_status;
  std::string to_status;
  Instant timestamp;
  bool operator==(const ProductStatusChanged&) const = default;
};

struct ProductVariantAdded {
  Uuid product_id;
  // Both ids are carried, but the event is filed under the variant, so reading a product's
  // aggregate does not turn up its added variants.
  Uuid variant_id;
  std::string sku;
  Instant timestamp;
  bool operator==(const ProductVariantAdded&) const = default;
};

struct ProductVariantUpdated {
  // The product is not named here; a consumer that needs it must find it through variant_id.
  Uuid variant_id;
  std::string sku;
  Instant timestamp;
  bool operator==(const ProductVariantUpdated&) const = default;
};

// ---- Custom object types and records

struct CustomObjectTypeCreated {
  Uuid type_id;
  // The custom object kinds below refer to their type by handle and carry no type_id, so this
  // event is where the two are seen together.
  std::string handle;
  Instant timestamp;
  bool operator==(const CustomObjectTypeCreated&) const = default;
};

struct CustomObjectTypeUpdated {
  Uuid type_id;
  std::string handle;
  std::vector<std::string> fields_changed;
  Instant timestamp;
  bool operator==(const CustomObjectTypeUpdated&) const = default;
};

struct CustomObjectTypeDeleted {
  Uuid type_id;
  std::string handle;
  Instant timestamp;
  bool operator==(const CustomObjectTypeDeleted&) const = default;
};

struct CustomObjectCreated {
  Uuid object_id;
  std::string type_handle;
  // Owner type and owner id are separate optionals. The struct does not tie them together, so test
  // each one before use.
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  Instant timestamp;
  bool operator==(const CustomObjectCreated&) const = default;
};

struct CustomObjectUpdated {
  Uuid object_id;
  std::string type_handle;
  std::vector<std::string> fields_changed;
  Instant timestamp;
  bool operator==(const CustomObjectUpdated&) const = default;
};

struct CustomObjectDeleted {
  Uuid object_id;
  std::string type_handle;
  Instant timestamp;
  bool operator==(const CustomObjectDeleted&) const = default;
};

// ---- Returns

struct ReturnRequested {
  Uuid return_id;
  Uuid order_id;
  Uuid customer_id;
  // A value from a closed enum, while the reason in ReturnRejected is free text; code that handles
  // one cannot take the other.
  ReturnReason reason{};
  std::uint64_t item_count = 0;
  Instant timestamp;
  bool operator==(const ReturnRequested&) const = default;
};

struct ReturnStatusChanged {
  Uuid return_id;
  ReturnStatus from_status{};
  ReturnStatus to_status{};
  Instant timestamp;
  bool operator==(const ReturnStatusChanged&) const = default;
};

// Unlike ReturnStatusChanged, this kind and the other outcome kinds below name the order as well,
// so a consumer can reach it without looking up the return.
struct ReturnApproved {
  Uuid return_id;
  Uuid order_id;
  Instant timestamp;
  bool operator==(const ReturnApproved&) const = default;
};

struct ReturnRejected {
  Uuid return_id;
  Uuid order_id;
  std::string reason;
  Instant timestamp;
  bool operator==(const ReturnRejected&) const = default;
};

struct ReturnCompleted {
  Uuid return_id;
  Uuid order_id;
  // No currency goes with the amount, in contrast to PaymentCreated; do not add up amounts from
  // different orders on the strength of this event alone.
  Decimal refund_amount;
  Instant timestamp;
  bool operator==(const ReturnCompleted&) const = default;
};

struct RefundIssued {
  Uuid return_id;
  Uuid order_id;
  Decimal amount;
  std::string method;
  Instant timestamp;
  bool operator==(const RefundIssued&) const = default;
};

// ---- Carts

struct CartCreated {
  Uuid cart_id;
  // A cart can be without a customer. Test the optional first: dereferencing an empty one is
  // undefined behaviour.
  std::optional<Uuid> customer_id;
  Instant timestamp;
  bool operator==(const CartCreated&) const = default;
};

struct CartItemAdded {
  Uuid cart_id;
  Uuid product_id;
  std::string sku;
  std::int32_t quantity = 0;
  Instant timestamp;
  bool operator==(const CartItemAdded&) const = default;
};

struct CartStatusChanged {
  Uuid cart_id;
  CartStatus from_status{};
  CartStatus to_status{};
  Instant timestamp;
  bool operator==(const CartStatusChanged&) const = default;
};

struct CartCheckoutCompleted {
  Uuid cart_id;
  // The only cart kind that names an order, and so the link from a cart to what it became.
  Uuid order_id;
  Decimal total_amount;
  Instant timestamp;
  bool operator==(const CartCheckoutCompleted&) const = default;
};

// ---- Payments

struct PaymentCreated {
  Uuid payment_id;
  Uuid order_id;
  Decimal amount;
  // PaymentCompleted repeats the amount but not the currency, so a consumer that totals completed
  // payments by currency has to remember it from here or look up the payment.
  CurrencyCode currency;
  Instant timestamp;
  bool operator==(const PaymentCreated&) const = default;
};

struct PaymentStatusChanged {
  Uuid payment_id;
  // The order is not carried, unlike in the created and completed kinds; it has to be found
  // through payment_id.
  PaymentStatus from_status{};
  PaymentStatus to_status{};
  Instant timestamp;
  bool operator==(const PaymentStatusChanged&) const = default;
};

struct PaymentCompleted {
  Uuid payment_id;
  Uuid order_id;
  Decimal amount;
  Instant timestamp;
  bool operator==(const PaymentCompleted&) const = default;
};

// ---- Shipments

struct ShipmentCreated {
  Uuid shipment_id;
  Uuid order_id;
  std::string carrier;
  // May be empty, as a shipment can be recorded without a tracking number. ShipmentDelivered does
  // not carry one either.
  std::optional<std::string> tracking_number;
  Instant timestamp;
  bool operator==(const ShipmentCreated&) const = default;
};

struct ShipmentDelivered {
  Uuid shipment_id;
  Uuid order_id;
  Instant timestamp;
  bool operator==(const ShipmentDelivered&) const = default;
};

// ---- Invoices

struct InvoiceCreated {
  Uuid invoice_id;
  Uuid customer_id;
  Decimal total_amount;
  CurrencyCode currency;
  Instant timestamp;
  bool operator==(const InvoiceCreated&) const = default;
};

struct InvoiceStatusChanged {
  Uuid invoice_id;
  InvoiceStatus from_status{};
  InvoiceStatus to_status{};
  Instant timestamp;
  bool operator==(const InvoiceStatusChanged&) const = default;
};

// ---- Subscriptions

struct SubscriptionCreated {
  Uuid subscription_id;
  Uuid customer_id;
  std::string plan_name;
  Decimal price;
  Instant timestamp;
  bool operator==(const SubscriptionCreated&) const = default;
};

struct SubscriptionStatusChanged {
  Uuid subscription_id;
  SubscriptionStatus from_status{};
  SubscriptionStatus to_status{};
  Instant timestamp;
  bool operator==(const SubscriptionStatusChanged&) const = default;
};

struct SubscriptionRenewed {
  Uuid subscription_id;
  // The amount billed for this renewal, separate from the price in SubscriptionCreated; neither
  // kind carries a currency.
  Decimal billing_amount;
  Instant timestamp;
  bool operator==(const SubscriptionRenewed&) const = default;
};

struct SubscriptionCancelled {
  Uuid subscription_id;
  std::optional<std::string> reason;
  Instant timestamp;
  bool operator==(const SubscriptionCancelled&) const = default;
};

// ---- Gift cards, store credit and loyalty

struct GiftCardCreated {
  Uuid gift_card_id;
  Decimal initial_balance;
  CurrencyCode currency;
  Instant timestamp;
  bool operator==(const GiftCardCreated&) const = default;
};

struct GiftCardRedeemed {
  Uuid gift_card_id;
  Decimal amount;
  // Empty when the redemption names no order, so do not rely on it to link gift cards to orders.
  std::optional<Uuid> order_id;
  Instant timestamp;
  bool operator==(const GiftCardRedeemed&) const = default;
};

struct StoreCreditIssued {
  Uuid store_credit_id;
  Uuid customer_id;
  Decimal amount;
  std::string reason;
  Instant timestamp;
  bool operator==(const StoreCreditIssued&) const = default;
};

struct StoreCreditApplied {
  // The customer appears in StoreCreditIssued only; store_credit_id is the link between the two
  // events.
  Uuid store_credit_id;
  Uuid order_id;
  Decimal amount;
  Instant timestamp;
  bool operator==(const StoreCreditApplied&) const = default;
};

struct LoyaltyPointsEarned {
  Uuid program_id;
  Uuid customer_id;
  // Earned and redeemed points use the same signed field, and it is the kind that tells which way
  // they go. A balance therefore has to look at the kind, not just sum the field.
  std::int64_t points = 0;
  std::string source;
  Instant timestamp;
  bool operator==(const LoyaltyPointsEarned&) const = default;
};

struct LoyaltyPointsRedeemed {
  Uuid program_id;
  Uuid customer_id;
  std::int64_t points = 0;
  Instant timestamp;
  bool operator==(const LoyaltyPointsRedeemed&) const = default;
};

// ---- x402 payment intents

struct X402IntentCreated {
  Uuid intent_id;
  std::optional<Uuid> cart_id;
  std::string payer_address;
  std::string payee_address;
  // A whole unsigned number, where PaymentCreated has a Decimal. The figure means nothing without
  // the asset beside it and must not be mixed with Decimal amounts unconverted.
  std::uint64_t amount = 0;
  X402Asset asset{};
  X402Network network{};
  Instant timestamp;
  bool operator==(const X402IntentCreated&) const = default;
};

struct X402IntentSigned {
  Uuid intent_id;
  std::string signing_hash;
  std::string payer_public_key;
  Instant timestamp;
  bool operator==(const X402IntentSigned&) const = default;
};

struct X402IntentSequenced {
  Uuid intent_id;
  // Intents get their sequence number and batch in one event, so neither is present in the created
  // or signed kinds.
  std::uint64_t sequence_number = 0;
  Uuid batch_id;
  Instant timestamp;
  bool operator==(const X402IntentSequenced&) const = default;
};

struct X402IntentSettled {
  Uuid intent_id;
  std::string tx_hash;
  std::uint64_t block_number = 0;
  Instant timestamp;
  bool operator==(const X402IntentSettled&) const = default;
};

struct X402IntentFailed {
  Uuid intent_id;
  std::string reason;
  Instant timestamp;
  bool operator==(const X402IntentFailed&) const = default;
};

// Carries no reason, unlike X402IntentFailed; a consumer that treats both as an end of the intent
// has to allow for that.
struct X402IntentExpired {
  Uuid intent_id;
  Instant timestamp;
  bool operator==(const X402IntentExpired&) const = default;
};

// ---- Agent cards

struct AgentCardCreated {
  Uuid agent_id;
  std::string name;
  std::string wallet_address;
  // AgentCardVerified carries a level again, but the suspended and reactivated kinds do not, so a
  // consumer that tracks the level must keep the last one seen.
  TrustLevel trust_level{};
  Instant timestamp;
  bool operator==(const AgentCardCreated&) const = default;
};

struct AgentCardVerified {
  Uuid agent_id;
  TrustLevel trust_level{};
  std::string verification_method;
  Instant timestamp;
  bool operator==(const AgentCardVerified&) const = default;
};

struct AgentCardSuspended {
  Uuid agent_id;
  std::string reason;
  Instant timestamp;
  bool operator==(const AgentCardSuspended&) const = default;
};

struct AgentCardReactivated {
  Uuid agent_id;
  Instant timestamp;
  bool operator==(const AgentCardReactivated&) const = default;
};

// ---- Agent-to-agent quotes and purchases

struct A2AQuoteRequested {
  Uuid quote_id;
  // Buyer and seller have the same type and stand side by side, so swapping them compiles without
  // a warning. Check the order wherever this is filled by position.
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  Decimal total;
  std::uint64_t item_count = 0;
  Instant timestamp;
  bool operator==(const A2AQuoteRequested&) const = default;
};

struct A2AQuoteAccepted {
  Uuid quote_id;
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  Instant timestamp;
  bool operator==(const A2AQuoteAccepted&) const = default;
};

struct A2AQuoteRejected {
  Uuid quote_id;
  // Only the buyer is named here; the seller has to be found through quote_id.
  Uuid buyer_agent_id;
  std::optional<std::string> reason;
  Instant timestamp;
  bool operator==(const A2AQuoteRejected&) const = default;
};

struct A2APurchaseInitiated {
  Uuid purchase_id;
  // A purchase may have no quote. The field still keeps its place, so buyer_agent_id is the third
  // field whether or not a quote is set, which matters when fields are read by position.
  std::optional<Uuid> quote_id;
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  Uuid payment_intent_id;
  Decimal total;
  Instant timestamp;
  bool operator==(const A2APurchaseInitiated&) const = default;
};

struct A2APurchasePaid {
  Uuid purchase_id;
  Uuid payment_intent_id;
  std::string tx_hash;
  Instant timestamp;
  bool operator==(const A2APurchasePaid&) const = default;
};

struct A2ADeliveryConfirmed {
  Uuid purchase_id;
  std::optional<Uuid> order_id;
  Uuid buyer_agent_id;
  Uuid seller_agent_id;
  // An absent rating is not a rating of 0, so leave it out of an average. The type alone allows 0
  // to 255; no narrower scale is enforced here.
  std::optional<std::uint8_t> rating;
  Instant timestamp;
  bool operator==(const A2ADeliveryConfirmed&) const = default;
};

// ---- Fixed assets

struct FixedAssetPlacedInService {
  Uuid asset_id;
  std::string asset_number;
  // A calendar day in its own right, not derived from timestamp. The two may differ, for instance
  // when an asset is recorded some days after it went into service.
  Date in_service_date;
  Decimal acquisition_cost;
  Instant timestamp;
  bool operator==(const FixedAssetPlacedInService&) const = default;
};

struct FixedAssetDisposed {
  Uuid asset_id;
  std::string asset_number;
  Date disposal_date;
  Decimal proceeds;
  // One field serves for both gain and loss, so its sign matters; FixedAssetWrittenOff has a field
  // for the loss alone.
  Decimal gain_loss;
  Instant timestamp;
  bool operator==(const FixedAssetDisposed&) const = default;
};

struct FixedAssetWrittenOff {
  Uuid asset_id;
  std::string asset_number;
  Date write_off_date;
  Decimal loss;
  Instant timestamp;
  bool operator==(const FixedAssetWrittenOff&) const = default;
};

struct DepreciationPosted {
  Uuid asset_id;
  std::string asset_number;
  // One event can cover several periods, so count periods by summing this field, not by counting
  // events: three events with 1, 1 and 4 stand for six periods.
  std::uint32_t periods = 0;
  Decimal amount;
  Decimal accumulated_depreciation;
  Instant timestamp;
  bool operator==(const DepreciationPosted&) const = default;
};

// ---- Revenue recognition

struct RevenueRecognized {
  Uuid obligation_id;
  Decimal amount;
  // The running total travels with the single amount; add up one or the other across events, never
  // both.
  Decimal total_recognized;
  Instant timestamp;
  bool operator==(const RevenueRecognized&) const = default;
};

struct RevenueContractCompleted {
  // Keyed by contract, while RevenueRecognized is keyed by obligation. The two kinds share no id,
  // so they cannot be joined from the events alone.
  Uuid contract_id;
  std::string contract_number;
  Decimal transaction_price;
  CurrencyCode currency;
  Instant timestamp;
  bool operator==(const RevenueContractCompleted&) const = default;
};

// ---- Cycle counts, three-way match, revaluation and month-end close

struct CycleCountCompleted {
  Uuid cycle_count_id;
  std::int32_t warehouse_id = 0;
  std::uint64_t line_count = 0;
  // Both counts are unsigned, so a subtraction that would go below zero wraps to a huge number
  // instead.
  std::uint64_t variance_line_count = 0;
  Decimal total_variance;
  Instant timestamp;
  bool operator==(const CycleCountCompleted&) const = default;
};

struct ThreeWayMatchVarianceDetected {
  Uuid bill_id;
  Uuid purchase_order_id;
  std::uint64_t variance_line_count = 0;
  Decimal tolerance_percent;
  Instant timestamp;
  bool operator==(const ThreeWayMatchVarianceDetected&) const = default;
};

struct FxRevaluationPosted {
  // The event has no id of its own; this date is what identifies it in the event store.
  Date as_of_date;
  CurrencyCode base_currency;
  Decimal total_unrealized_gain_loss;
  // Empty when no journal entry is linked to the revaluation, so the event by itself does not
  // prove that an entry exists.
  std::optional<Uuid> journal_entry_id;
  Instant timestamp;
  bool operator==(const FxRevaluationPosted&) const = default;
};

struct MonthEndCloseCompleted {
  Uuid period_id;
  std::string period_name;
  Decimal depreciation_total;
  Decimal revenue_recognized_total;
  Decimal fx_unrealized_gain_loss;
  // Optional like the journal entry of FxRevaluationPosted: a completed close may name no closing
  // entry.
  std::optional<Uuid> closing_entry_id;
  Instant timestamp;
  bool operator==(const MonthEndCloseCompleted&) const = default;
};

// Has to equal the number of alternatives in Payload: twenty rows of four plus
// MonthEndCloseCompleted make 81, with indexes 0 to 80. A static_assert in the source file holds
// the two together.
inline constexpr std::size_t kEventKindCount = 81;

// Wraps the variant of all kinds. An alternative's place in Payload is its index, and the names
// are looked up by that index, so inserting or moving an alternative means doing the same in the
// kEventKinds table. CustomerCreated, for instance, is second in the fourth row, index 13. A new
// kind also needs its overload in AggregateOf. There is no default constructor: an event starts
// from a kind.
class CommerceEvent {
 public:
  using Payload = std::variant<
    OrderCreated, OrderStatusChanged, OrderPaymentStatusChanged, OrderFulfillmentStatusChanged,
    OrderCancelled, OrderItemAdded, OrderItemRemoved, InventoryItemCreated,
    InventoryAdjusted, InventoryReserved, InventoryReservationReleased, InventoryReservationConfirmed,
    LowStockAlert, CustomerCreated, CustomerUpdated, CustomerStatusChanged,
    CustomerAddressAdded, ProductCreated, ProductUpdated, ProductStatusChanged,
    ProductVariantAdded, ProductVariantUpdated, CustomObjectTypeCreated, CustomObjectTypeUpdated,
    CustomObjectTypeDeleted, CustomObjectCreated, CustomObjectUpdated, CustomObjectDeleted,
    ReturnRequested, ReturnStatusChanged, ReturnApproved, ReturnRejected,
    ReturnCompleted, RefundIssued, CartCreated, CartItemAdded,
    CartStatusChanged, CartCheckoutCompleted, PaymentCreated, PaymentStatusChanged,
    PaymentCompleted, ShipmentCreated, ShipmentDelivered, InvoiceCreated,
    InvoiceStatusChanged, SubscriptionCreated, SubscriptionStatusChanged, SubscriptionRenewed,
    SubscriptionCancelled, GiftCardCreated, GiftCardRedeemed, StoreCreditIssued,
    StoreCreditApplied, LoyaltyPointsEarned, LoyaltyPointsRedeemed, X402IntentCreated,
    X402IntentSigned, X402IntentSequenced, X402IntentSettled, X402IntentFailed,
    X402IntentExpired, AgentCardCreated, AgentCardVerified, AgentCardSuspended,
    AgentCardReactivated, A2AQuoteRequested, A2AQuoteAccepted, A2AQuoteRejected,
    A2APurchaseInitiated, A2APurchasePaid, A2ADeliveryConfirmed, FixedAssetPlacedInService,
    FixedAssetDisposed, FixedAssetWrittenOff, DepreciationPosted, RevenueRecognized,
    RevenueContractCompleted, CycleCountCompleted, ThreeWayMatchVarianceDetected, FxRevaluationPosted,
    MonthEndCloseCompleted>;

  // Any one kind converts to an event.
  template <typename Kind>
    requires(!std::is_same_v<std::remove_cvref_t<Kind>, CommerceEvent> && std::is_constructible_v<Payload, Kind>)
  CommerceEvent(Kind kind) : payload_(std::move(kind)) {}

  // The kind's index, 0 (OrderCreated) to 80 (MonthEndCloseCompleted).
  std::size_t kind_index() const { return payload_.index(); }
  // The kind's event-type name, e.g. "a2a_quote_requested"; a constant text.
  std::string_view event_type() const;
  // The kind's JSON tag, e.g. "a2_a_quote_requested"; a constant text.
  std::string_view json_tag() const;
  // When the change happened (every kind carries it).
  const Instant& timestamp() const;

  // Appends the event's compact JSON text: {"type":<tag>, then every field in
  // declaration order (a field without a value as null), then "}". Writing
  // into memory cannot fail short of memory exhaustion.
  void serialize(std::string& out) const;
  // Returns what serialize appends, in a string of its own. To gather several events in one
  // buffer, call serialize instead and save a string for each.
  std::string to_json() const;

  // Meant for std::visit, as in aggregate_of, where each kind needs its own handling. The
  // reference lives only as long as the event.
  const Payload& payload() const { return payload_; }
  // The kind's fields, or null when the event is of another kind.
  template <typename Kind>
  const Kind* get() const {
    // The pointer leads into this event, so it must not be kept beyond it. Asking for a type that
    // is not in Payload does not compile, so null can only mean another kind.
    return std::get_if<Kind>(&payload_);
  }

  // Compares the kinds first and the fields only if they match, so events of different kinds are
  // unequal even when their fields hold the same values.
  friend bool operator==(const CommerceEvent&, const CommerceEvent&) = default;

 private:
  // The public members hand it out as const only; it changes just when the whole event is assigned
  // to or moved from.
  Payload payload_;
};

// Reads the JSON text of one event: the object form the writer produces (with
// members in any order, unknown members ignored) or the array form whose
// first element is the tag and whose further elements are the fields in
// declaration order. The error's description is the reader's message; faults
// of the text itself, of the tag and of trailing text carry a position.
Result<CommerceEvent, json::JsonError> parse_commerce_event_json(std::string_view text);

}  // namespace kestrune::events
