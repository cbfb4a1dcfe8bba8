// The aggregate each event kind is filed under in the event store: the kind
// of record it concerns and that record's identity as text. Low-stock alerts
// name their item by SKU, not by its integer key, so they get an aggregate
// type of their own: SKU "42" must never be taken for item 42.
#include <string>

#include "engine/events/event_aggregate.hpp"

namespace kestrune::events {

namespace {

// A visitor with one overload for each kind. No kind converts to another, so a kind without an
// overload fails to compile and cannot go unfiled. The parameter type does the choosing, not the
// order of the lines, which follows Payload so the two lists can be checked side by side. Type
// text and identity together name the aggregate: altering either would file new events apart from
// those already stored.
struct AggregateOf {
  Aggregate operator()(const OrderCreated& e) const { return {"order", e.order_id.to_string()}; }
  Aggregate operator()(const OrderStatusChanged& e) const { return {"order", e.order_id.to_string()}; }
  // Payment and fulfillment changes of an order stay with the order, so its aggregate holds the
  // whole course of the order's own statuses.
  Aggregate operator()(const OrderPaymentStatusChanged& e) const { return {"order", e.order_id.to_string()}; }
  Aggregate operator()(const OrderFulfillmentStatusChanged& e) const { return {"order", e.order_id.to_string()}; }
  Aggregate operator()(const OrderCancelled& e) const { return {"order", e.order_id.to_string()}; }
  Aggregate operator()(const OrderItemAdded& e) const { return {"order", e.order_id.to_string()}; }
  Aggregate operator()(const OrderItemRemoved& e) const { return {"order", e.order_id.to_string()}; }
  // The two kinds with an integer key are filed by its decimal digits, so item_id 42 gives
  // "inventory" and "42".
  Aggregate operator()(const InventoryItemCreated& e) const { return {"inventory", std::to_string(e.item_id)}; }
  Aggregate operator()(const InventoryAdjusted& e) const { return {"inventory", std::to_string(e.item_id)}; }
  // Reservation events are filed by reservation, not by item. Reading the "inventory" aggregate of
  // an item therefore shows its adjustments but not its reservations.
  Aggregate operator()(const InventoryReserved& e) const { return {"reservation", e.reservation_id.to_string()}; }
  Aggregate operator()(const InventoryReservationReleased& e) const { return {"reservation", e.reservation_id.to_string()}; }
  Aggregate operator()(const InventoryReservationConfirmed& e) const { return {"reservation", e.reservation_id.to_string()}; }
  // The location is not part of the identity: alerts for one SKU at locations 1 and 2 share an
  // aggregate, and a reader has to tell them apart by location_id.
  Aggregate operator()(const LowStockAlert& e) const { return {"inventory_sku", e.sku}; }
  Aggregate operator()(const CustomerCreated& e) const { return {"customer", e.customer_id.to_string()}; }
  Aggregate operator()(const CustomerUpdated& e) const { return {"customer", e.customer_id.to_string()}; }
  Aggregate operator()(const CustomerStatusChanged& e) const { return {"customer", e.customer_id.to_string()}; }
  Aggregate operator()(const CustomerAddressAdded& e) const { return {"customer", e.customer_id.to_string()}; }
  Aggregate operator()(const ProductCreated& e) const { return {"product", e.product_id.to_string()}; }
  Aggregate operator()(const ProductUpdated& e) const { return {"product", e.product_id.to_string()}; }
  Aggregate operator()(const ProductStatusChanged& e) const { return {"product", e.product_id.to_string()}; }
  // Filed under the variant although product_id is at hand, so that it sits with
  // ProductVariantUpdated, which knows only the variant.
  Aggregate operator()(const ProductVariantAdded& e) const { return {"variant", e.variant_id.to_string()}; }
  Aggregate operator()(const ProductVariantUpdated& e) const { return {"variant", e.variant_id.to_string()}; }
  Aggregate operator()(const CustomObjectTypeCreated& e) const { return {"custom_object_type", e.type_id.to_string()}; }
  Aggregate operator()(const CustomObjectTypeUpdated& e) const { return {"custom_object_type", e.type_id.to_string()}; }
  Aggregate operator()(const CustomObjectTypeDeleted& e) const { return {"custom_object_type", e.type_id.to_string()}; }
  // An object is filed by its own id under a different type text from its object type, so changes
  // to a type and to its objects do not mix.
  Aggregate operator()(const CustomObjectCreated& e) const { return {"custom_object", e.object_id.to_string()}; }
  Aggregate operator()(const CustomObjectUpdated& e) const { return {"custom_object", e.object_id.to_string()}; }
  Aggregate operator()(const CustomObjectDeleted& e) const { return {"custom_object", e.object_id.to_string()}; }
  Aggregate operator()(const ReturnRequested& e) const { return {"return", e.return_id.to_string()}; }
  Aggregate operator()(const ReturnStatusChanged& e) const { return {"return", e.return_id.to_string()}; }
  Aggregate operator()(const ReturnApproved& e) const { return {"return", e.return_id.to_string()}; }
  Aggregate operator()(const ReturnRejected& e) const { return {"return", e.return_id.to_string()}; }
  Aggregate operator()(const ReturnCompleted& e) const { return {"return", e.return_id.to_string()}; }
  // Filed under the return, beside ReturnCompleted, even though the event also names the order.
  Aggregate operator()(const RefundIssued& e) const { return {"return", e.return_id.to_string()}; }
  Aggregate operator()(const CartCreated& e) const { return {"cart", e.cart_id.to_string()}; }
  Aggregate operator()(const CartItemAdded& e) const { return {"cart", e.cart_id.to_string()}; }
  Aggregate operator()(const CartStatusChanged& e) const { return {"cart", e.cart_id.to_string()}; }
  // The checkout ends the cart's story and is filed there. The order it names is not touched by
  // this event; its aggregate has kinds of its own, such as OrderCreated.
  Aggregate operator()(const CartCheckoutCompleted& e) const { return {"cart", e.cart_id.to_string()}; }
  // Payments have their own aggregate. To follow an order's payments, go by the order_id inside
  // the created and completed events, not by the "order" aggregate.
  Aggregate operator()(const PaymentCreated& e) const { return {"payment", e.payment_id.to_string()}; }
  Aggregate operator()(const PaymentStatusChanged& e) const { return {"payment", e.payment_id.to_string()}; }
  Aggregate operator()(const PaymentCompleted& e) const { return {"payment", e.payment_id.to_string()}; }
  Aggregate operator()(const ShipmentCreated& e) const { return {"shipment", e.shipment_id.to_string()}; }
  Aggregate operator()(const ShipmentDelivered& e) const { return {"shipment", e.shipment_id.to_string()}; }
  Aggregate operator()(const InvoiceCreated& e) const { return {"invoice", e.invoice_id.to_string()}; }
  Aggregate operator()(const InvoiceStatusChanged& e) const { return {"invoice", e.invoice_id.to_string()}; }
  Aggregate operator()(const SubscriptionCreated& e) const { return {"subscription", e.subscription_id.to_string()}; }
  Aggregate operator()(const SubscriptionStatusChanged& e) const { return {"subscription", e.subscription_id.to_string()}; }
  Aggregate operator()(const SubscriptionRenewed& e) const { return {"subscription", e.subscription_id.to_string()}; }
  Aggregate operator()(const SubscriptionCancelled& e) const { return {"subscription", e.subscription_id.to_string()}; }
  Aggregate operator()(const GiftCardCreated& e) const { return {"gift_card", e.gift_card_id.to_string()}; }
  Aggregate operator()(const GiftCardRedeemed& e) const { return {"gift_card", e.gift_card_id.to_string()}; }
  Aggregate operator()(const StoreCreditIssued& e) const { return {"store_credit", e.store_credit_id.to_string()}; }
  // Filed under the credit, not the order it was spent on, so issue and use of one credit can be
  // read together.
  Aggregate operator()(const StoreCreditApplied& e) const { return {"store_credit", e.store_credit_id.to_string()}; }
  // The identity is the program, not the customer: the points of all customers in a program share
  // one aggregate. For one customer's points, filter by customer_id.
  Aggregate operator()(const LoyaltyPointsEarned& e) const { return {"loyalty", e.program_id.to_string()}; }
  Aggregate operator()(const LoyaltyPointsRedeemed& e) const { return {"loyalty", e.program_id.to_string()}; }
  // All six x402 kinds use the intent id, so an intent can be followed from creation to
  // settlement, failure or expiry in one aggregate.
  Aggregate operator()(const X402IntentCreated& e) const { return {"x402_intent", e.intent_id.to_string()}; }
  Aggregate operator()(const X402IntentSigned& e) const { return {"x402_intent", e.intent_id.to_string()}; }
  Aggregate operator()(const X402IntentSequenced& e) const { return {"x402_intent", e.intent_id.to_string()}; }
  Aggregate operator()(const X402IntentSettled& e) const { return {"x402_intent", e.intent_id.to_string()}; }
  Aggregate operator()(const X402IntentFailed& e) const { return {"x402_intent", e.intent_id.to_string()}; }
  Aggregate operator()(const X402IntentExpired& e) const { return {"x402_intent", e.intent_id.to_string()}; }
  Aggregate operator()(const AgentCardCreated& e) const { return {"agent_card", e.agent_id.to_string()}; }
  Aggregate operator()(const AgentCardVerified& e) const { return {"agent_card", e.agent_id.to_string()}; }
  Aggregate operator()(const AgentCardSuspended& e) const { return {"agent_card", e.agent_id.to_string()}; }
  Aggregate operator()(const AgentCardReactivated& e) const { return {"agent_card", e.agent_id.to_string()}; }
  // The type text begins with "a2a_", as the event-type names do, and not with the "a2_a_" of the
  // JSON tags.
  Aggregate operator()(const A2AQuoteRequested& e) const { return {"a2a_quote", e.quote_id.to_string()}; }
  Aggregate operator()(const A2AQuoteAccepted& e) const { return {"a2a_quote", e.quote_id.to_string()}; }
  Aggregate operator()(const A2AQuoteRejected& e) const { return {"a2a_quote", e.quote_id.to_string()}; }
  // A purchase starts an aggregate of its own even if it came from a quote; quote_id in this event
  // is the way back to the quote.
  Aggregate operator()(const A2APurchaseInitiated& e) const { return {"a2a_purchase", e.purchase_id.to_string()}; }
  Aggregate operator()(const A2APurchasePaid& e) const { return {"a2a_purchase", e.purchase_id.to_string()}; }
  // A delivery belongs to the purchase it completes, not to the order, which may be absent from
  // the event.
  Aggregate operator()(const A2ADeliveryConfirmed& e) const { return {"a2a_purchase", e.purchase_id.to_string()}; }
  Aggregate operator()(const FixedAssetPlacedInService& e) const { return {"fixed_asset", e.asset_id.to_string()}; }
  Aggregate operator()(const FixedAssetDisposed& e) const { return {"fixed_asset", e.asset_id.to_string()}; }
  Aggregate operator()(const FixedAssetWrittenOff& e) const { return {"fixed_asset", e.asset_id.to_string()}; }
  Aggregate operator()(const DepreciationPosted& e) const { return {"fixed_asset", e.asset_id.to_string()}; }
  // Recognized revenue is filed by obligation and the completed contract by contract, so reading
  // one aggregate does not show the other.
  Aggregate operator()(const RevenueRecognized& e) const { return {"performance_obligation", e.obligation_id.to_string()}; }
  Aggregate operator()(const RevenueContractCompleted& e) const { return {"revenue_contract", e.contract_id.to_string()}; }
  Aggregate operator()(const CycleCountCompleted& e) const { return {"cycle_count", e.cycle_count_id.to_string()}; }
  // The bill is the subject here; the purchase order it was matched against is only a field of the
  // event.
  Aggregate operator()(const ThreeWayMatchVarianceDetected& e) const { return {"bill", e.bill_id.to_string()}; }
  // The date stands in for an id. Two revaluations as of the same day fall under one aggregate,
  // even with different base currencies, so a reader must look at base_currency to separate them.
  Aggregate operator()(const FxRevaluationPosted& e) const { return {"fx_revaluation", e.as_of_date.to_string()}; }
  // Uses the period's id, not its name, so the identity does not depend on how the period is
  // called.
  Aggregate operator()(const MonthEndCloseCompleted& e) const { return {"gl_period", e.period_id.to_string()}; }
};

}  // namespace

// The outcome depends on the payload alone, so equal events get the same aggregate. The visitor
// holds no state, which is why a temporary will do.
Aggregate aggregate_of(const CommerceEvent& event) { return std::visit(AggregateOf{}, event.payload()); }

}  // namespace kestrune::events
