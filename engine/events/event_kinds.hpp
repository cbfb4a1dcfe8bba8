// The table of the 81 event kinds, in index order: kind name, event-type
// name, JSON tag and number of fields (timestamp included). The writer, the
// reader, the store and the webhooks all take names from this one table.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

// Gives each event kind its names and its field count in one constant table, where a row's
// position is the kind's index. A row carries three spellings of one kind because the places that
// use them do not agree on how a name such as A2A is split into words. Everything is fixed at
// compile time: the names are views of string literals, so a row can be copied or kept for the
// whole run without owning anything, and threads can read the table without a lock.
struct EventKindInfo {
  // The words run together with capitals and no separators. The other two spellings are the same
  // words in lower case, joined by underscores, so a new row starts from this one.
  std::string_view kind;        // "A2AQuoteRequested"
  // Here A2A counts as a single word: A2AQuoteAccepted gives a2a_quote_accepted. A webhook's event
  // list is compared with the event-type name by exact, case-sensitive equality, so a changed
  // spelling silently stops matching the lists that hold the old one, and a list that holds the
  // tag spelling of an A2A kind matches nothing.
  std::string_view event_type;  // "a2a_quote_requested": routing, labels, headers
  // Follows one mechanical rule in every row: an underscore goes before each capital except the
  // first, then all is lower-cased. A2AQuoteRequested has capitals at A, A, Q and R, which gives
  // a2_a_quote_requested, while X402IntentCreated gives x402_intent_created. The tag therefore
  // differs from event_type in the six A2A rows and nowhere else, so code that mixes the two up
  // still works for the other 75 kinds.
  std::string_view tag;         // "a2_a_quote_requested": the JSON "type" member
  // Ranges from 2, for kinds such as X402IntentExpired, to 8 for X402IntentCreated. It is typed in
  // by hand, so adding a field to a kind or removing one means changing the number here as well.
  std::size_t field_count;      // timestamp included
};

// The index counts from 0: OrderCreated is 0, A2AQuoteRequested is 65 and MonthEndCloseCompleted
// is 80. A row put in the middle shifts all later ones; one placed after OrderCancelled would move
// OrderItemAdded from 5 to 6. More rows than kEventKindCount do not compile, but fewer do: the
// places left over at the end become rows with empty names and a count of 0. The count and the
// rows must therefore change together. The outer braces belong to std::array and the inner ones to
// the array inside it.
inline constexpr std::array<EventKindInfo, kEventKindCount> kEventKinds = {{
    {"OrderCreated", "order_created", "order_created", 5},
    {"OrderStatusChanged", "order_status_changed", "order_status_changed", 4},
    {"OrderPaymentStatusChanged", "order_payment_status_changed", "order_payment_status_changed", 4},
    {"OrderFulfillmentStatusChanged", "order_fulfillment_status_changed", "order_fulfillment_status_changed", 4},
    {"OrderCancelled", "order_cancelled", "order_cancelled", 3},
    {"OrderItemAdded", "order_item_added", "order_item_added", 5},
    {"OrderItemRemoved", "order_item_removed", "order_item_removed", 3},
    {"InventoryItemCreated", "inventory_item_created", "inventory_item_created", 4},
    {"InventoryAdjusted", "inventory_adjusted", "inventory_adjusted", 7},
    {"InventoryReserved", "inventory_reserved", "inventory_reserved", 6},
    {"InventoryReservationReleased", "inventory_reservation_released", "inventory_reservation_released", 4},
    {"InventoryReservationConfirmed", "inventory_reservation_confirmed", "inventory_reservation_confirmed", 4},
    {"LowStockAlert", "low_stock_alert", "low_stock_alert", 5},
    {"CustomerCreated", "customer_created", "customer_created", 3},
    {"CustomerUpdated", "customer_updated", "customer_updated", 3},
    {"CustomerStatusChanged", "customer_status_changed", "customer_status_changed", 4},
    {"CustomerAddressAdded", "customer_address_added", "customer_address_added", 3},
    {"ProductCreated", "product_created", "product_created", 4},
    {"ProductUpdated", "product_updated", "product_updated", 3},
    {"ProductStatusChanged", "product_status_changed", "product_status_changed", 4},
    {"ProductVariantAdded", "product_variant_added", "product_variant_added", 4},
    {"ProductVariantUpdated", "product_variant_updated", "product_variant_updated", 3},
    {"CustomObjectTypeCreated", "custom_object_type_created", "custom_object_type_created", 3},
    {"CustomObjectTypeUpdated", "custom_object_type_updated", "custom_object_type_updated", 4},
    {"CustomObjectTypeDeleted", "custom_object_type_deleted", "custom_object_type_deleted", 3},
    {"CustomObjectCreated", "custom_object_created", "custom_object_created", 5},
    {"CustomObjectUpdated", "custom_object_updated", "custom_object_updated", 4},
    {"CustomObjectDeleted", "custom_object_deleted", "custom_object_deleted", 3},
    {"ReturnRequested", "return_requested", "return_requested", 6},
    {"ReturnStatusChanged", "return_status_changed", "return_status_changed", 4},
    {"ReturnApproved", "return_approved", "return_approved", 3},
    {"ReturnRejected", "return_rejected", "return_rejected", 4},
    {"ReturnCompleted", "return_completed", "return_completed", 4},
    {"RefundIssued", "refund_issued", "refund_issued", 5},
    {"CartCreated", "cart_created", "cart_created", 3},
    {"CartItemAdded", "cart_item_added", "cart_item_added", 5},
    {"CartStatusChanged", "cart_status_changed", "cart_status_changed", 4},
    {"CartCheckoutCompleted", "cart_checkout_completed", "cart_checkout_completed", 4},
    {"PaymentCreated", "payment_created", "payment_created", 5},
    {"PaymentStatusChanged", "payment_status_changed", "payment_status_changed", 4},
    {"PaymentCompleted", "payment_completed", "payment_completed", 4},
    {"ShipmentCreated", "shipment_created", "shipment_created", 5},
    {"ShipmentDelivered", "shipment_delivered", "shipment_delivered", 3},
    {"InvoiceCreated", "invoice_created", "invoice_created", 5},
    {"InvoiceStatusChanged", "invoice_status_changed", "invoice_status_changed", 4},
    {"SubscriptionCreated", "subscription_created", "subscription_created", 5},
    {"SubscriptionStatusChanged", "subscription_status_changed", "subscription_status_changed", 4},
    {"SubscriptionRenewed", "subscription_renewed", "subscription_renewed", 3},
    {"SubscriptionCancelled", "subscription_cancelled", "subscription_cancelled", 3},
    {"GiftCardCreated", "gift_card_created", "gift_card_created", 4},
    {"GiftCardRedeemed", "gift_card_redeemed", "gift_card_redeemed", 4},
    {"StoreCreditIssued", "store_credit_issued", "store_credit_issued", 5},
    {"StoreCreditApplied", "store_credit_applied", "store_credit_applied", 4},
    {"LoyaltyPointsEarned", "loyalty_points_earned", "loyalty_points_earned", 5},
    {"LoyaltyPointsRedeemed", "loyalty_points_redeemed", "loyalty_points_redeemed", 4},
    {"X402IntentCreated", "x402_intent_created", "x402_intent_created", 8},
    {"X402IntentSigned", "x402_intent_signed", "x402_intent_signed", 4},
    {"X402IntentSequenced", "x402_intent_sequenced", "x402_intent_sequenced", 4},
    {"X402IntentSettled", "x402_intent_settled", "x402_intent_settled", 4},
    {"X402IntentFailed", "x402_intent_failed", "x402_intent_failed", 3},
    {"X402IntentExpired", "x402_intent_expired", "x402_intent_expired", 2},
    {"AgentCardCreated", "agent_card_created", "agent_card_created", 5},
    {"AgentCardVerified", "agent_card_verified", "agent_card_verified", 4},
    {"AgentCardSuspended", "agent_card_suspended", "agent_card_suspended", 3},
    {"AgentCardReactivated", "agent_card_reactivated", "agent_card_reactivated", 2},
    {"A2AQuoteRequested", "a2a_quote_requested", "a2_a_quote_requested", 6},
    {"A2AQuoteAccepted", "a2a_quote_accepted", "a2_a_quote_accepted", 4},
    {"A2AQuoteRejected", "a2a_quote_rejected", "a2_a_quote_rejected", 4},
    {"A2APurchaseInitiated", "a2a_purchase_initiated", "a2_a_purchase_initiated", 7},
    {"A2APurchasePaid", "a2a_purchase_paid", "a2_a_purchase_paid", 4},
    {"A2ADeliveryConfirmed", "a2a_delivery_confirmed", "a2_a_delivery_confirmed", 6},
    {"FixedAssetPlacedInService", "fixed_asset_placed_in_service", "fixed_asset_placed_in_service", 5},
    {"FixedAssetDisposed", "fixed_asset_disposed", "fixed_asset_disposed", 6},
    {"FixedAssetWrittenOff", "fixed_asset_written_off", "fixed_asset_written_off", 5},
    {"DepreciationPosted", "depreciation_posted", "depreciation_posted", 6},
    {"RevenueRecognized", "revenue_recognized", "revenue_recognized", 4},
    {"RevenueContractCompleted", "revenue_contract_completed", "revenue_contract_completed", 5},
    {"CycleCountCompleted", "cycle_count_completed", "cycle_count_completed", 6},
    {"ThreeWayMatchVarianceDetected", "three_way_match_variance_detected", "three_way_match_variance_detected", 5},
    {"FxRevaluationPosted", "fx_revaluation_posted", "fx_revaluation_posted", 5},
    {"MonthEndCloseCompleted", "month_end_close_completed", "month_end_close_completed", 7},
}};

}  // namespace kestrune::events
