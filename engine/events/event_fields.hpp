// The field table of every event kind: its kind name and, in declaration
// order, each field's JSON name, member and wire type. The writer and the
// reader both walk these tables, so the two cannot disagree on a name, an
// order or a type. Internal to the event model (heavy templates: include only
// from the writer, the reader and their tests).
#pragma once

#include <string_view>
#include <tuple>

#include "engine/events/commerce_event.hpp"
#include "engine/events/event_field.hpp"

namespace kestrune::events {

// Maps each event struct to its wire form at compile time. The primary template is only declared,
// so using the fields of a struct without a specialization fails to compile. A specialization
// pairs the kind text with a constexpr tuple of descriptors from the f factories; code walking the
// tuple gets the name, member pointer and wire tag from one entry and applies the pointer to an
// event to reach the value. Tuple order is field order, so moving an entry changes the order on
// the wire. Each table ends with the event's timestamp.
template <typename Kind>
struct KindFields;

// item_count uses count rather than u64, which affects the type name in reader messages and not
// the stored number. The total travels without a currency field.
template <>
struct KindFields<OrderCreated> {
  // This text is the kind's name on the wire and is independent of the C++ struct name; renaming
  // the struct alone leaves it as it is.
  static constexpr std::string_view kind = "OrderCreated";
  // A tuple is needed because descriptors with different member types or wire tags are different
  // C++ types and could not share an array.
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderCreated::order_id),
      f::uuid("customer_id", &OrderCreated::customer_id),
      f::decimal("total_amount", &OrderCreated::total_amount),
      f::count("item_count", &OrderCreated::item_count),
      f::timestamp("timestamp", &OrderCreated::timestamp));
};

// Both statuses have the same C++ type, so exchanging the two member pointers would still compile
// and would reverse the transition. A change from value 0 to value 1 is written as "pending" to
// "confirmed".
template <>
struct KindFields<OrderStatusChanged> {
  static constexpr std::string_view kind = "OrderStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderStatusChanged::order_id),
      f::enumeration("from_status", &OrderStatusChanged::from_status),
      f::enumeration("to_status", &OrderStatusChanged::to_status),
      f::timestamp("timestamp", &OrderStatusChanged::timestamp));
};

// Uses the same JSON field names as OrderStatusChanged, so only the kind tells a payment
// transition from an order transition. Value 2 is written as "paid" here, not "processing".
template <>
struct KindFields<OrderPaymentStatusChanged> {
  static constexpr std::string_view kind = "OrderPaymentStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderPaymentStatusChanged::order_id),
      f::enumeration("from_status", &OrderPaymentStatusChanged::from_status),
      f::enumeration("to_status", &OrderPaymentStatusChanged::to_status),
      f::timestamp("timestamp", &OrderPaymentStatusChanged::timestamp));
};

// Third transition of an order, with its own set of names. "shipped" is value 3 here but value 4
// among the order statuses, so numbers must not be carried from one enum to the other.
template <>
struct KindFields<OrderFulfillmentStatusChanged> {
  static constexpr std::string_view kind = "OrderFulfillmentStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderFulfillmentStatusChanged::order_id),
      f::enumeration("from_status", &OrderFulfillmentStatusChanged::from_status),
      f::enumeration("to_status", &OrderFulfillmentStatusChanged::to_status),
      f::timestamp("timestamp", &OrderFulfillmentStatusChanged::timestamp));
};

// The reason is optional text, so a cancellation without one stays distinct from a cancellation
// whose reason is an empty string.
template <>
struct KindFields<OrderCancelled> {
  static constexpr std::string_view kind = "OrderCancelled";
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderCancelled::order_id),
      f::optional_text("reason", &OrderCancelled::reason),
      f::timestamp("timestamp", &OrderCancelled::timestamp));
};

// quantity is a signed 32-bit whole number, while the inventory kinds carry quantities as
// decimals. Code that relates the two has to convert.
template <>
struct KindFields<OrderItemAdded> {
  static constexpr std::string_view kind = "OrderItemAdded";
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderItemAdded::order_id),
      f::uuid("item_id", &OrderItemAdded::item_id),
      f::text("sku", &OrderItemAdded::sku),
      f::i32("quantity", &OrderItemAdded::quantity),
      f::timestamp("timestamp", &OrderItemAdded::timestamp));
};

// Carries identifiers only. The SKU and quantity of the removed line are not repeated, so a
// consumer that needs them must keep them from OrderItemAdded, matched by item_id.
template <>
struct KindFields<OrderItemRemoved> {
  static constexpr std::string_view kind = "OrderItemRemoved";
  static constexpr auto fields = std::make_tuple(
      f::uuid("order_id", &OrderItemRemoved::order_id),
      f::uuid("item_id", &OrderItemRemoved::item_id),
      f::timestamp("timestamp", &OrderItemRemoved::timestamp));
};

// item_id is a 64-bit integer here, whereas OrderItemAdded has a Uuid under the same JSON name. A
// consumer cannot pick the type of item_id without knowing the kind.
template <>
struct KindFields<InventoryItemCreated> {
  static constexpr std::string_view kind = "InventoryItemCreated";
  static constexpr auto fields = std::make_tuple(
      f::i64("item_id", &InventoryItemCreated::item_id),
      f::text("sku", &InventoryItemCreated::sku),
      f::text("name", &InventoryItemCreated::name),
      f::timestamp("timestamp", &InventoryItemCreated::timestamp));
};

// Holds both the change and the resulting quantity, so a consumer can check one against the other:
// a change of -3 that leaves 7 implies 10 before it. The location is a 32-bit integer and the item
// a 64-bit one, and the factories reject a member of the other width.
template <>
struct KindFields<InventoryAdjusted> {
  static constexpr std::string_view kind = "InventoryAdjusted";
  static constexpr auto fields = std::make_tuple(
      f::i64("item_id", &InventoryAdjusted::item_id),
      f::text("sku", &InventoryAdjusted::sku),
      f::i32("location_id", &InventoryAdjusted::location_id),
      f::decimal("quantity_change", &InventoryAdjusted::quantity_change),
      f::decimal("new_quantity", &InventoryAdjusted::new_quantity),
      f::text("reason", &InventoryAdjusted::reason),
      f::timestamp("timestamp", &InventoryAdjusted::timestamp));
};

// reference_type and reference_id are both plain text, so the referenced record need not have a
// Uuid key. Since they share a type, swapping their members would compile.
template <>
struct KindFields<InventoryReserved> {
  static constexpr std::string_view kind = "InventoryReserved";
  static constexpr auto fields = std::make_tuple(
      f::uuid("reservation_id", &InventoryReserved::reservation_id),
      f::text("sku", &InventoryReserved::sku),
      f::decimal("quantity", &InventoryReserved::quantity),
      f::text("reference_type", &InventoryReserved::reference_type),
      f::text("reference_id", &InventoryReserved::reference_id),
      f::timestamp("timestamp", &InventoryReserved::timestamp));
};

// Repeats the SKU and quantity, so a consumer can give the stock back without having kept the
// reservation event. The reference fields are not repeated and must be found through
// reservation_id.
template <>
struct KindFields<InventoryReservationReleased> {
  static constexpr std::string_view kind = "InventoryReservationReleased";
  static constexpr auto fields = std::make_tuple(
      f::uuid("reservation_id", &InventoryReservationReleased::reservation_id),
      f::text("sku", &InventoryReservationReleased::sku),
      f::decimal("quantity", &InventoryReservationReleased::quantity),
      f::timestamp("timestamp", &InventoryReservationReleased::timestamp));
};

// Has the same fields in the same order as InventoryReservationReleased. Only the kind separates a
// confirmed reservation from a released one, so the two kind texts must never be mixed up.
template <>
struct KindFields<InventoryReservationConfirmed> {
  static constexpr std::string_view kind = "InventoryReservationConfirmed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("reservation_id", &InventoryReservationConfirmed::reservation_id),
      f::text("sku", &InventoryReservationConfirmed::sku),
      f::decimal("quantity", &InventoryReservationConfirmed::quantity),
      f::timestamp("timestamp", &InventoryReservationConfirmed::timestamp));
};

// Has no identifier of its own and begins with the SKU, so the stock position is known by SKU and
// location together. Both quantities are decimals and can be compared without conversion.
template <>
struct KindFields<LowStockAlert> {
  static constexpr std::string_view kind = "LowStockAlert";
  static constexpr auto fields = std::make_tuple(
      f::text("sku", &LowStockAlert::sku),
      f::i32("location_id", &LowStockAlert::location_id),
      f::decimal("current_quantity", &LowStockAlert::current_quantity),
      f::decimal("reorder_point", &LowStockAlert::reorder_point),
      f::timestamp("timestamp", &LowStockAlert::timestamp));
};

// The email is carried as plain text with no wire type of its own, so this table puts no format on
// it.
template <>
struct KindFields<CustomerCreated> {
  static constexpr std::string_view kind = "CustomerCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("customer_id", &CustomerCreated::customer_id),
      f::text("email", &CustomerCreated::email),
      f::timestamp("timestamp", &CustomerCreated::timestamp));
};

// Lists the names of the changed fields but not their values, so a consumer that needs the new
// data has to fetch the customer.
template <>
struct KindFields<CustomerUpdated> {
  static constexpr std::string_view kind = "CustomerUpdated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("customer_id", &CustomerUpdated::customer_id),
      f::text_list("fields_changed", &CustomerUpdated::fields_changed),
      f::timestamp("timestamp", &CustomerUpdated::timestamp));
};

// The names come from the customer enum: a move from value 0 to value 2 is written as "active" to
// "suspended".
template <>
struct KindFields<CustomerStatusChanged> {
  static constexpr std::string_view kind = "CustomerStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("customer_id", &CustomerStatusChanged::customer_id),
      f::enumeration("from_status", &CustomerStatusChanged::from_status),
      f::enumeration("to_status", &CustomerStatusChanged::to_status),
      f::timestamp("timestamp", &CustomerStatusChanged::timestamp));
};

// Gives only the two identifiers. Both are Uuid members, so the compiler does not notice if their
// pointers are exchanged, and the address content is not part of the event.
template <>
struct KindFields<CustomerAddressAdded> {
  static constexpr std::string_view kind = "CustomerAddressAdded";
  static constexpr auto fields = std::make_tuple(
      f::uuid("customer_id", &CustomerAddressAdded::customer_id),
      f::uuid("address_id", &CustomerAddressAdded::address_id),
      f::timestamp("timestamp", &CustomerAddressAdded::timestamp));
};

// name and slug are separate text fields of the same type; each JSON name has to stay beside its
// own member, as a swap would compile.
template <>
struct KindFields<ProductCreated> {
  static constexpr std::string_view kind = "ProductCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("product_id", &ProductCreated::product_id),
      f::text("name", &ProductCreated::name),
      f::text("slug", &ProductCreated::slug),
      f::timestamp("timestamp", &ProductCreated::timestamp));
};

// Same shape as CustomerUpdated: fields_changed is a list of texts, so several changes fit in one
// event, and an empty list is still a list rather than an absent value.
template <>
struct KindFields<ProductUpdated> {
  static constexpr std::string_view kind = "ProductUpdated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("product_id", &ProductUpdated::product_id),
      f::text_list("fields_changed", &ProductUpdated::fields_changed),
      f::timestamp("timestamp", &ProductUpdated::timestamp));
};

// Unlike the other status transitions in these tables, both statuses are plain text. No
// EventEnumNames specialization applies, so the strings in the struct are carried as they are and
// no list of accepted names limits them.
template <>
struct KindFields<ProductStatusChanged> {
  static constexpr std::string_view kind = "ProductStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("product_id", &ProductStatusChanged::product_id),
      f::text("from_status", &ProductStatusChanged::from_status),
      f::text("to_status", &ProductStatusChanged::to_status),
      f::timestamp("timestamp", &ProductStatusChanged::timestamp));
};

// Carries the parent product as well as the variant, which lets a consumer link the two from this
// event alone.
template <>
struct KindFields<ProductVariantAdded> {
  static constexpr std::string_view kind = "ProductVariantAdded";
  static constexpr auto fields = std::make_tuple(
      f::uuid("product_id", &ProductVariantAdded::product_id),
      f::uuid("variant_id", &ProductVariantAdded::variant_id),
      f::text("sku", &ProductVariantAdded::sku),
      f::timestamp("timestamp", &ProductVariantAdded::timestamp));
};

// Has no product_id and no list of changed fields. The parent product has to be known from
// ProductVariantAdded, matched by variant_id.
template <>
struct KindFields<ProductVariantUpdated> {
  static constexpr std::string_view kind = "ProductVariantUpdated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("variant_id", &ProductVariantUpdated::variant_id),
      f::text("sku", &ProductVariantUpdated::sku),
      f::timestamp("timestamp", &ProductVariantUpdated::timestamp));
};

// The handle accompanies the id because object events refer to their type by handle and not by
// type_id, so this event ties the two together.
template <>
struct KindFields<CustomObjectTypeCreated> {
  static constexpr std::string_view kind = "CustomObjectTypeCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("type_id", &CustomObjectTypeCreated::type_id),
      f::text("handle", &CustomObjectTypeCreated::handle),
      f::timestamp("timestamp", &CustomObjectTypeCreated::timestamp));
};

// Gives the handle as well as the changed field names. It holds one handle only, so if the handle
// itself changed, the event does not show both the old and the new one.
template <>
struct KindFields<CustomObjectTypeUpdated> {
  static constexpr std::string_view kind = "CustomObjectTypeUpdated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("type_id", &CustomObjectTypeUpdated::type_id),
      f::text("handle", &CustomObjectTypeUpdated::handle),
      f::text_list("fields_changed", &CustomObjectTypeUpdated::fields_changed),
      f::timestamp("timestamp", &CustomObjectTypeUpdated::timestamp));
};

// The handle is included so that a consumer can name the type without looking up a record that has
// been deleted.
template <>
struct KindFields<CustomObjectTypeDeleted> {
  static constexpr std::string_view kind = "CustomObjectTypeDeleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("type_id", &CustomObjectTypeDeleted::type_id),
      f::text("handle", &CustomObjectTypeDeleted::handle),
      f::timestamp("timestamp", &CustomObjectTypeDeleted::timestamp));
};

// The owner is described by two independent optional texts. The table does not tie them together,
// so a reader of the event must be ready for one being present without the other.
template <>
struct KindFields<CustomObjectCreated> {
  static constexpr std::string_view kind = "CustomObjectCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("object_id", &CustomObjectCreated::object_id),
      f::text("type_handle", &CustomObjectCreated::type_handle),
      f::optional_text("owner_type", &CustomObjectCreated::owner_type),
      f::optional_text("owner_id", &CustomObjectCreated::owner_id),
      f::timestamp("timestamp", &CustomObjectCreated::timestamp));
};

// Omits the owner fields that CustomObjectCreated has; a consumer grouping objects by owner must
// remember the owner under object_id.
template <>
struct KindFields<CustomObjectUpdated> {
  static constexpr std::string_view kind = "CustomObjectUpdated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("object_id", &CustomObjectUpdated::object_id),
      f::text("type_handle", &CustomObjectUpdated::type_handle),
      f::text_list("fields_changed", &CustomObjectUpdated::fields_changed),
      f::timestamp("timestamp", &CustomObjectUpdated::timestamp));
};

// type_handle lets a consumer route the deletion by type even though the object can no longer be
// fetched.
template <>
struct KindFields<CustomObjectDeleted> {
  static constexpr std::string_view kind = "CustomObjectDeleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("object_id", &CustomObjectDeleted::object_id),
      f::text("type_handle", &CustomObjectDeleted::type_handle),
      f::timestamp("timestamp", &CustomObjectDeleted::timestamp));
};

// reason is an enumeration here, while ReturnRejected uses free text under the same JSON name.
// "damaged" is value 6 in the reason table, and adding a reason means extending that table as well
// as the enum.
template <>
struct KindFields<ReturnRequested> {
  static constexpr std::string_view kind = "ReturnRequested";
  static constexpr auto fields = std::make_tuple(
      f::uuid("return_id", &ReturnRequested::return_id),
      f::uuid("order_id", &ReturnRequested::order_id),
      f::uuid("customer_id", &ReturnRequested::customer_id),
      f::enumeration("reason", &ReturnRequested::reason),
      f::count("item_count", &ReturnRequested::item_count),
      f::timestamp("timestamp", &ReturnRequested::timestamp));
};

// Only the return is identified; the order has to be found through ReturnRequested. A change from
// value 0 to value 1 is written as "requested" to "approved".
template <>
struct KindFields<ReturnStatusChanged> {
  static constexpr std::string_view kind = "ReturnStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("return_id", &ReturnStatusChanged::return_id),
      f::enumeration("from_status", &ReturnStatusChanged::from_status),
      f::enumeration("to_status", &ReturnStatusChanged::to_status),
      f::timestamp("timestamp", &ReturnStatusChanged::timestamp));
};

// Carries order_id as well, which ReturnStatusChanged does not, so a consumer can update the order
// without a lookup.
template <>
struct KindFields<ReturnApproved> {
  static constexpr std::string_view kind = "ReturnApproved";
  static constexpr auto fields = std::make_tuple(
      f::uuid("return_id", &ReturnApproved::return_id),
      f::uuid("order_id", &ReturnApproved::order_id),
      f::timestamp("timestamp", &ReturnApproved::timestamp));
};

// The reason is mandatory text, in contrast to the optional reason of OrderCancelled. A rejection
// without an explanation can only be expressed as an empty string.
template <>
struct KindFields<ReturnRejected> {
  static constexpr std::string_view kind = "ReturnRejected";
  static constexpr auto fields = std::make_tuple(
      f::uuid("return_id", &ReturnRejected::return_id),
      f::uuid("order_id", &ReturnRejected::order_id),
      f::text("reason", &ReturnRejected::reason),
      f::timestamp("timestamp", &ReturnRejected::timestamp));
};

// refund_amount is a plain decimal that cannot be absent, so a completed return with nothing to
// refund has to carry zero. No currency accompanies it.
template <>
struct KindFields<ReturnCompleted> {
  static constexpr std::string_view kind = "ReturnCompleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("return_id", &ReturnCompleted::return_id),
      f::uuid("order_id", &ReturnCompleted::order_id),
      f::decimal("refund_amount", &ReturnCompleted::refund_amount),
      f::timestamp("timestamp", &ReturnCompleted::timestamp));
};

// Has no refund identifier of its own. It is tied to a return and an order, so return_id alone
// does not tell two refunds of one return apart. method is free text.
template <>
struct KindFields<RefundIssued> {
  static constexpr std::string_view kind = "RefundIssued";
  static constexpr auto fields = std::make_tuple(
      f::uuid("return_id", &RefundIssued::return_id),
      f::uuid("order_id", &RefundIssued::order_id),
      f::decimal("amount", &RefundIssued::amount),
      f::text("method", &RefundIssued::method),
      f::timestamp("timestamp", &RefundIssued::timestamp));
};

// customer_id is an optional Uuid, so a cart can exist without a known customer. Switching to the
// uuid factory would not compile against this member.
template <>
struct KindFields<CartCreated> {
  static constexpr std::string_view kind = "CartCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("cart_id", &CartCreated::cart_id),
      f::optional_uuid("customer_id", &CartCreated::customer_id),
      f::timestamp("timestamp", &CartCreated::timestamp));
};

// Refers to the product by product_id and SKU, but has no id for the cart line. Adding the same
// SKU twice gives two events that differ at most in quantity and timestamp.
template <>
struct KindFields<CartItemAdded> {
  static constexpr std::string_view kind = "CartItemAdded";
  static constexpr auto fields = std::make_tuple(
      f::uuid("cart_id", &CartItemAdded::cart_id),
      f::uuid("product_id", &CartItemAdded::product_id),
      f::text("sku", &CartItemAdded::sku),
      f::i32("quantity", &CartItemAdded::quantity),
      f::timestamp("timestamp", &CartItemAdded::timestamp));
};

// Cart names overlap with those of other enums, though not their values: "cancelled" is value 5
// here and value 6 among the order statuses.
template <>
struct KindFields<CartStatusChanged> {
  static constexpr std::string_view kind = "CartStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("cart_id", &CartStatusChanged::cart_id),
      f::enumeration("from_status", &CartStatusChanged::from_status),
      f::enumeration("to_status", &CartStatusChanged::to_status),
      f::timestamp("timestamp", &CartStatusChanged::timestamp));
};

// Links a cart to the order that came from it. This is the only table holding both cart_id and
// order_id, so a consumer that follows a sale from cart to order relies on it.
template <>
struct KindFields<CartCheckoutCompleted> {
  static constexpr std::string_view kind = "CartCheckoutCompleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("cart_id", &CartCheckoutCompleted::cart_id),
      f::uuid("order_id", &CartCheckoutCompleted::order_id),
      f::decimal("total_amount", &CartCheckoutCompleted::total_amount),
      f::timestamp("timestamp", &CartCheckoutCompleted::timestamp));
};

// currency has its own wire type instead of text, so the member must be a CurrencyCode. Later
// payment kinds leave the currency out, and consumers have to keep it from this event.
template <>
struct KindFields<PaymentCreated> {
  static constexpr std::string_view kind = "PaymentCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("payment_id", &PaymentCreated::payment_id),
      f::uuid("order_id", &PaymentCreated::order_id),
      f::decimal("amount", &PaymentCreated::amount),
      f::currency("currency", &PaymentCreated::currency),
      f::timestamp("timestamp", &PaymentCreated::timestamp));
};

// Uses payment names where value 3 is "partially_paid" and value 5 is "partially_refunded". The
// order is not repeated and is reached through payment_id.
template <>
struct KindFields<PaymentStatusChanged> {
  static constexpr std::string_view kind = "PaymentStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("payment_id", &PaymentStatusChanged::payment_id),
      f::enumeration("from_status", &PaymentStatusChanged::from_status),
      f::enumeration("to_status", &PaymentStatusChanged::to_status),
      f::timestamp("timestamp", &PaymentStatusChanged::timestamp));
};

// Repeats the order and amount but not the currency, so the amount has meaning only together with
// the PaymentCreated event of the same payment_id.
template <>
struct KindFields<PaymentCompleted> {
  static constexpr std::string_view kind = "PaymentCompleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("payment_id", &PaymentCompleted::payment_id),
      f::uuid("order_id", &PaymentCompleted::order_id),
      f::decimal("amount", &PaymentCompleted::amount),
      f::timestamp("timestamp", &PaymentCompleted::timestamp));
};

// The carrier is required, but tracking_number is optional, so a shipment can be announced before
// a number exists. Consumers should treat an absent number as unknown, not as empty text.
template <>
struct KindFields<ShipmentCreated> {
  static constexpr std::string_view kind = "ShipmentCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("shipment_id", &ShipmentCreated::shipment_id),
      f::uuid("order_id", &ShipmentCreated::order_id),
      f::text("carrier", &ShipmentCreated::carrier),
      f::optional_text("tracking_number", &ShipmentCreated::tracking_number),
      f::timestamp("timestamp", &ShipmentCreated::timestamp));
};

// Has no separate delivery date field, so the event timestamp is the only time it offers. Carrier
// and tracking number have to come from ShipmentCreated.
template <>
struct KindFields<ShipmentDelivered> {
  static constexpr std::string_view kind = "ShipmentDelivered";
  static constexpr auto fields = std::make_tuple(
      f::uuid("shipment_id", &ShipmentDelivered::shipment_id),
      f::uuid("order_id", &ShipmentDelivered::order_id),
      f::timestamp("timestamp", &ShipmentDelivered::timestamp));
};

// Refers to a customer but not to an order, so an invoice cannot be matched to an order from this
// event alone. The total and its currency belong together.
template <>
struct KindFields<InvoiceCreated> {
  static constexpr std::string_view kind = "InvoiceCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("invoice_id", &InvoiceCreated::invoice_id),
      f::uuid("customer_id", &InvoiceCreated::customer_id),
      f::decimal("total_amount", &InvoiceCreated::total_amount),
      f::currency("currency", &InvoiceCreated::currency),
      f::timestamp("timestamp", &InvoiceCreated::timestamp));
};

// "partially_paid" and "paid" are values 3 and 4 here but 3 and 2 among the payment statuses, so a
// number taken from one enum would be misnamed in the other.
template <>
struct KindFields<InvoiceStatusChanged> {
  static constexpr std::string_view kind = "InvoiceStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("invoice_id", &InvoiceStatusChanged::invoice_id),
      f::enumeration("from_status", &InvoiceStatusChanged::from_status),
      f::enumeration("to_status", &InvoiceStatusChanged::to_status),
      f::timestamp("timestamp", &InvoiceStatusChanged::timestamp));
};

// The plan is given by name and not by identifier. price is a decimal without a currency field, so
// a consumer must learn the currency elsewhere.
template <>
struct KindFields<SubscriptionCreated> {
  static constexpr std::string_view kind = "SubscriptionCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("subscription_id", &SubscriptionCreated::subscription_id),
      f::uuid("customer_id", &SubscriptionCreated::customer_id),
      f::text("plan_name", &SubscriptionCreated::plan_name),
      f::decimal("price", &SubscriptionCreated::price),
      f::timestamp("timestamp", &SubscriptionCreated::timestamp));
};

// The names do not run from a pending state onwards: "trial" is value 0 and "pending" is value 6,
// the last. Code must not read progress from the numeric order.
template <>
struct KindFields<SubscriptionStatusChanged> {
  static constexpr std::string_view kind = "SubscriptionStatusChanged";
  static constexpr auto fields = std::make_tuple(
      f::uuid("subscription_id", &SubscriptionStatusChanged::subscription_id),
      f::enumeration("from_status", &SubscriptionStatusChanged::from_status),
      f::enumeration("to_status", &SubscriptionStatusChanged::to_status),
      f::timestamp("timestamp", &SubscriptionStatusChanged::timestamp));
};

// billing_amount is separate from the price in SubscriptionCreated, and nothing in the tables
// makes the two equal. Use this one for the renewal.
template <>
struct KindFields<SubscriptionRenewed> {
  static constexpr std::string_view kind = "SubscriptionRenewed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("subscription_id", &SubscriptionRenewed::subscription_id),
      f::decimal("billing_amount", &SubscriptionRenewed::billing_amount),
      f::timestamp("timestamp", &SubscriptionRenewed::timestamp));
};

// Follows OrderCancelled in making the reason optional. The event has no effective date besides
// its timestamp.
template <>
struct KindFields<SubscriptionCancelled> {
  static constexpr std::string_view kind = "SubscriptionCancelled";
  static constexpr auto fields = std::make_tuple(
      f::uuid("subscription_id", &SubscriptionCancelled::subscription_id),
      f::optional_text("reason", &SubscriptionCancelled::reason),
      f::timestamp("timestamp", &SubscriptionCancelled::timestamp));
};

// Identifies the card by Uuid only; no code or number of the card is part of the event. The
// currency appears here and is not repeated on redemption.
template <>
struct KindFields<GiftCardCreated> {
  static constexpr std::string_view kind = "GiftCardCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("gift_card_id", &GiftCardCreated::gift_card_id),
      f::decimal("initial_balance", &GiftCardCreated::initial_balance),
      f::currency("currency", &GiftCardCreated::currency),
      f::timestamp("timestamp", &GiftCardCreated::timestamp));
};

// order_id is optional, so an amount can be redeemed without an order. The event gives the amount
// taken and not the balance left, which a consumer must work out: 50 initially less 20 redeemed
// leaves 30.
template <>
struct KindFields<GiftCardRedeemed> {
  static constexpr std::string_view kind = "GiftCardRedeemed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("gift_card_id", &GiftCardRedeemed::gift_card_id),
      f::decimal("amount", &GiftCardRedeemed::amount),
      f::optional_uuid("order_id", &GiftCardRedeemed::order_id),
      f::timestamp("timestamp", &GiftCardRedeemed::timestamp));
};

// The reason is required free text, and the customer is identified here but not when the credit is
// applied.
template <>
struct KindFields<StoreCreditIssued> {
  static constexpr std::string_view kind = "StoreCreditIssued";
  static constexpr auto fields = std::make_tuple(
      f::uuid("store_credit_id", &StoreCreditIssued::store_credit_id),
      f::uuid("customer_id", &StoreCreditIssued::customer_id),
      f::decimal("amount", &StoreCreditIssued::amount),
      f::text("reason", &StoreCreditIssued::reason),
      f::timestamp("timestamp", &StoreCreditIssued::timestamp));
};

// order_id is a plain Uuid, unlike in GiftCardRedeemed, so store credit is always applied to an
// order. The customer is reached through store_credit_id.
template <>
struct KindFields<StoreCreditApplied> {
  static constexpr std::string_view kind = "StoreCreditApplied";
  static constexpr auto fields = std::make_tuple(
      f::uuid("store_credit_id", &StoreCreditApplied::store_credit_id),
      f::uuid("order_id", &StoreCreditApplied::order_id),
      f::decimal("amount", &StoreCreditApplied::amount),
      f::timestamp("timestamp", &StoreCreditApplied::timestamp));
};

// points is a signed 64-bit whole number rather than a decimal, so fractional points cannot be
// expressed. source is free text.
template <>
struct KindFields<LoyaltyPointsEarned> {
  static constexpr std::string_view kind = "LoyaltyPointsEarned";
  static constexpr auto fields = std::make_tuple(
      f::uuid("program_id", &LoyaltyPointsEarned::program_id),
      f::uuid("customer_id", &LoyaltyPointsEarned::customer_id),
      f::i64("points", &LoyaltyPointsEarned::points),
      f::text("source", &LoyaltyPointsEarned::source),
      f::timestamp("timestamp", &LoyaltyPointsEarned::timestamp));
};

// Drops the source field but keeps the same type for points. The kind, and not the sign of points,
// is what tells a redemption from an award, so a consumer has to choose the direction from the
// kind.
template <>
struct KindFields<LoyaltyPointsRedeemed> {
  static constexpr std::string_view kind = "LoyaltyPointsRedeemed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("program_id", &LoyaltyPointsRedeemed::program_id),
      f::uuid("customer_id", &LoyaltyPointsRedeemed::customer_id),
      f::i64("points", &LoyaltyPointsRedeemed::points),
      f::timestamp("timestamp", &LoyaltyPointsRedeemed::timestamp));
};

// amount is an unsigned 64-bit integer, unlike the decimal amounts of the other payment kinds, so
// it cannot hold a fraction or a negative value. asset is written by its single name but read
// under either spelling where two exist, as with "kr_usd" and "krusd". cart_id is optional, since
// an intent need not come from a cart.
template <>
struct KindFields<X402IntentCreated> {
  static constexpr std::string_view kind = "X402IntentCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("intent_id", &X402IntentCreated::intent_id),
      f::optional_uuid("cart_id", &X402IntentCreated::cart_id),
      f::text("payer_address", &X402IntentCreated::payer_address),
      f::text("payee_address", &X402IntentCreated::payee_address),
      f::u64("amount", &X402IntentCreated::amount),
      f::enumeration("asset", &X402IntentCreated::asset),
      f::enumeration("network", &X402IntentCreated::network),
      f::timestamp("timestamp", &X402IntentCreated::timestamp));
};

// The hash and the public key are carried as text, so the table fixes neither their encoding nor
// their length. The signature itself is not a field.
template <>
struct KindFields<X402IntentSigned> {
  static constexpr std::string_view kind = "X402IntentSigned";
  static constexpr auto fields = std::make_tuple(
      f::uuid("intent_id", &X402IntentSigned::intent_id),
      f::text("signing_hash", &X402IntentSigned::signing_hash),
      f::text("payer_public_key", &X402IntentSigned::payer_public_key),
      f::timestamp("timestamp", &X402IntentSigned::timestamp));
};

// sequence_number is a u64 and not a count, so reader messages name its type "u64". batch_id is
// required, so an intent without a batch cannot be described by this event.
template <>
struct KindFields<X402IntentSequenced> {
  static constexpr std::string_view kind = "X402IntentSequenced";
  static constexpr auto fields = std::make_tuple(
      f::uuid("intent_id", &X402IntentSequenced::intent_id),
      f::u64("sequence_number", &X402IntentSequenced::sequence_number),
      f::uuid("batch_id", &X402IntentSequenced::batch_id),
      f::timestamp("timestamp", &X402IntentSequenced::timestamp));
};

// The payment network is not repeated, and block_number has meaning only on one network; consumers
// must take the network from X402IntentCreated through intent_id.
template <>
struct KindFields<X402IntentSettled> {
  static constexpr std::string_view kind = "X402IntentSettled";
  static constexpr auto fields = std::make_tuple(
      f::uuid("intent_id", &X402IntentSettled::intent_id),
      f::text("tx_hash", &X402IntentSettled::tx_hash),
      f::u64("block_number", &X402IntentSettled::block_number),
      f::timestamp("timestamp", &X402IntentSettled::timestamp));
};

// The failure reason is mandatory free text, with no list of codes behind it, so code should not
// branch on its exact wording.
template <>
struct KindFields<X402IntentFailed> {
  static constexpr std::string_view kind = "X402IntentFailed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("intent_id", &X402IntentFailed::intent_id),
      f::text("reason", &X402IntentFailed::reason),
      f::timestamp("timestamp", &X402IntentFailed::timestamp));
};

// The smallest shape in these tables: the identifier and the time. Nothing else is needed because
// the kind itself is the message.
template <>
struct KindFields<X402IntentExpired> {
  static constexpr std::string_view kind = "X402IntentExpired";
  static constexpr auto fields = std::make_tuple(
      f::uuid("intent_id", &X402IntentExpired::intent_id),
      f::timestamp("timestamp", &X402IntentExpired::timestamp));
};

// trust_level is written by name, with "sandbox" for value 0 and "enterprise" for value 3.
// wallet_address is plain text, and this table puts no format on it.
template <>
struct KindFields<AgentCardCreated> {
  static constexpr std::string_view kind = "AgentCardCreated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("agent_id", &AgentCardCreated::agent_id),
      f::text("name", &AgentCardCreated::name),
      f::text("wallet_address", &AgentCardCreated::wallet_address),
      f::enumeration("trust_level", &AgentCardCreated::trust_level),
      f::timestamp("timestamp", &AgentCardCreated::timestamp));
};

// Reports the trust level of the card but not the previous one, so a consumer that wants the
// change has to compare with the last level it saw.
template <>
struct KindFields<AgentCardVerified> {
  static constexpr std::string_view kind = "AgentCardVerified";
  static constexpr auto fields = std::make_tuple(
      f::uuid("agent_id", &AgentCardVerified::agent_id),
      f::enumeration("trust_level", &AgentCardVerified::trust_level),
      f::text("verification_method", &AgentCardVerified::verification_method),
      f::timestamp("timestamp", &AgentCardVerified::timestamp));
};

// The reason is required here, while reactivation has none. trust_level is absent, so the event
// says nothing about it.
template <>
struct KindFields<AgentCardSuspended> {
  static constexpr std::string_view kind = "AgentCardSuspended";
  static constexpr auto fields = std::make_tuple(
      f::uuid("agent_id", &AgentCardSuspended::agent_id),
      f::text("reason", &AgentCardSuspended::reason),
      f::timestamp("timestamp", &AgentCardSuspended::timestamp));
};

// Pairs with AgentCardSuspended through agent_id. A consumer that tracks suspensions clears them
// on this kind, since no status field is carried.
template <>
struct KindFields<AgentCardReactivated> {
  static constexpr std::string_view kind = "AgentCardReactivated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("agent_id", &AgentCardReactivated::agent_id),
      f::timestamp("timestamp", &AgentCardReactivated::timestamp));
};

// Buyer and seller are both plain Uuid members, so exchanging their pointers compiles but reverses
// the roles. item_count is a count, and the quoted items themselves are not listed.
template <>
struct KindFields<A2AQuoteRequested> {
  static constexpr std::string_view kind = "A2AQuoteRequested";
  static constexpr auto fields = std::make_tuple(
      f::uuid("quote_id", &A2AQuoteRequested::quote_id),
      f::uuid("buyer_agent_id", &A2AQuoteRequested::buyer_agent_id),
      f::uuid("seller_agent_id", &A2AQuoteRequested::seller_agent_id),
      f::decimal("total", &A2AQuoteRequested::total),
      f::count("item_count", &A2AQuoteRequested::item_count),
      f::timestamp("timestamp", &A2AQuoteRequested::timestamp));
};

// The quoted total is not repeated, so the accepted price has to be taken from A2AQuoteRequested
// under the same quote_id.
template <>
struct KindFields<A2AQuoteAccepted> {
  static constexpr std::string_view kind = "A2AQuoteAccepted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("quote_id", &A2AQuoteAccepted::quote_id),
      f::uuid("buyer_agent_id", &A2AQuoteAccepted::buyer_agent_id),
      f::uuid("seller_agent_id", &A2AQuoteAccepted::seller_agent_id),
      f::timestamp("timestamp", &A2AQuoteAccepted::timestamp));
};

// Names the buyer but not the seller, unlike A2AQuoteAccepted. A consumer notifying the seller has
// to find it through quote_id, and must also allow for a missing reason.
template <>
struct KindFields<A2AQuoteRejected> {
  static constexpr std::string_view kind = "A2AQuoteRejected";
  static constexpr auto fields = std::make_tuple(
      f::uuid("quote_id", &A2AQuoteRejected::quote_id),
      f::uuid("buyer_agent_id", &A2AQuoteRejected::buyer_agent_id),
      f::optional_text("reason", &A2AQuoteRejected::reason),
      f::timestamp("timestamp", &A2AQuoteRejected::timestamp));
};

// quote_id is optional, so a purchase may start without a quote, but payment_intent_id is required
// and the intent must therefore be known before this event is built.
template <>
struct KindFields<A2APurchaseInitiated> {
  static constexpr std::string_view kind = "A2APurchaseInitiated";
  static constexpr auto fields = std::make_tuple(
      f::uuid("purchase_id", &A2APurchaseInitiated::purchase_id),
      f::optional_uuid("quote_id", &A2APurchaseInitiated::quote_id),
      f::uuid("buyer_agent_id", &A2APurchaseInitiated::buyer_agent_id),
      f::uuid("seller_agent_id", &A2APurchaseInitiated::seller_agent_id),
      f::uuid("payment_intent_id", &A2APurchaseInitiated::payment_intent_id),
      f::decimal("total", &A2APurchaseInitiated::total),
      f::timestamp("timestamp", &A2APurchaseInitiated::timestamp));
};

// Connects the purchase to its payment intent and transaction hash. Neither agent nor the total is
// included; they come from A2APurchaseInitiated through purchase_id.
template <>
struct KindFields<A2APurchasePaid> {
  static constexpr std::string_view kind = "A2APurchasePaid";
  static constexpr auto fields = std::make_tuple(
      f::uuid("purchase_id", &A2APurchasePaid::purchase_id),
      f::uuid("payment_intent_id", &A2APurchasePaid::payment_intent_id),
      f::text("tx_hash", &A2APurchasePaid::tx_hash),
      f::timestamp("timestamp", &A2APurchasePaid::timestamp));
};

// rating is an optional 8-bit number: absent means that no rating was given, which differs from a
// rating of 0. The table sets no range beyond the 0 to 255 of the type. order_id may be absent
// too.
template <>
struct KindFields<A2ADeliveryConfirmed> {
  static constexpr std::string_view kind = "A2ADeliveryConfirmed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("purchase_id", &A2ADeliveryConfirmed::purchase_id),
      f::optional_uuid("order_id", &A2ADeliveryConfirmed::order_id),
      f::uuid("buyer_agent_id", &A2ADeliveryConfirmed::buyer_agent_id),
      f::uuid("seller_agent_id", &A2ADeliveryConfirmed::seller_agent_id),
      f::optional_u8("rating", &A2ADeliveryConfirmed::rating),
      f::timestamp("timestamp", &A2ADeliveryConfirmed::timestamp));
};

// in_service_date is a calendar date without a time of day, separate from the timestamp. The two
// can differ, as when an asset is entered days after it went into service, so accounting should
// use the date.
template <>
struct KindFields<FixedAssetPlacedInService> {
  static constexpr std::string_view kind = "FixedAssetPlacedInService";
  static constexpr auto fields = std::make_tuple(
      f::uuid("asset_id", &FixedAssetPlacedInService::asset_id),
      f::text("asset_number", &FixedAssetPlacedInService::asset_number),
      f::date("in_service_date", &FixedAssetPlacedInService::in_service_date),
      f::decimal("acquisition_cost", &FixedAssetPlacedInService::acquisition_cost),
      f::timestamp("timestamp", &FixedAssetPlacedInService::timestamp));
};

// gain_loss is one signed decimal for both outcomes, so its sign carries meaning and must not be
// dropped. It stands beside proceeds and is not derived by the table.
template <>
struct KindFields<FixedAssetDisposed> {
  static constexpr std::string_view kind = "FixedAssetDisposed";
  static constexpr auto fields = std::make_tuple(
      f::uuid("asset_id", &FixedAssetDisposed::asset_id),
      f::text("asset_number", &FixedAssetDisposed::asset_number),
      f::date("disposal_date", &FixedAssetDisposed::disposal_date),
      f::decimal("proceeds", &FixedAssetDisposed::proceeds),
      f::decimal("gain_loss", &FixedAssetDisposed::gain_loss),
      f::timestamp("timestamp", &FixedAssetDisposed::timestamp));
};

// Has a single loss figure in place of the proceeds and gain_loss of a disposal, so the two kinds
// need separate handling although both take an asset out of use.
template <>
struct KindFields<FixedAssetWrittenOff> {
  static constexpr std::string_view kind = "FixedAssetWrittenOff";
  static constexpr auto fields = std::make_tuple(
      f::uuid("asset_id", &FixedAssetWrittenOff::asset_id),
      f::text("asset_number", &FixedAssetWrittenOff::asset_number),
      f::date("write_off_date", &FixedAssetWrittenOff::write_off_date),
      f::decimal("loss", &FixedAssetWrittenOff::loss),
      f::timestamp("timestamp", &FixedAssetWrittenOff::timestamp));
};

// One event can cover several periods, so amount should not be taken as a single month's charge.
// periods is the one 32-bit unsigned field in these tables. The accumulated figure lets a consumer
// set its total directly instead of adding up amounts.
template <>
struct KindFields<DepreciationPosted> {
  static constexpr std::string_view kind = "DepreciationPosted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("asset_id", &DepreciationPosted::asset_id),
      f::text("asset_number", &DepreciationPosted::asset_number),
      f::u32("periods", &DepreciationPosted::periods),
      f::decimal("amount", &DepreciationPosted::amount),
      f::decimal("accumulated_depreciation", &DepreciationPosted::accumulated_depreciation),
      f::timestamp("timestamp", &DepreciationPosted::timestamp));
};

// Refers to the obligation and not to the contract, so a consumer needs its own link between them.
// amount is this posting and total_recognized the running figure: 100 after an earlier 200 gives
// 300.
template <>
struct KindFields<RevenueRecognized> {
  static constexpr std::string_view kind = "RevenueRecognized";
  static constexpr auto fields = std::make_tuple(
      f::uuid("obligation_id", &RevenueRecognized::obligation_id),
      f::decimal("amount", &RevenueRecognized::amount),
      f::decimal("total_recognized", &RevenueRecognized::total_recognized),
      f::timestamp("timestamp", &RevenueRecognized::timestamp));
};

// Carries the whole contract price with its currency, while RevenueRecognized has amounts without
// one. The contract number is text, so leading zeros survive.
template <>
struct KindFields<RevenueContractCompleted> {
  static constexpr std::string_view kind = "RevenueContractCompleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("contract_id", &RevenueContractCompleted::contract_id),
      f::text("contract_number", &RevenueContractCompleted::contract_number),
      f::decimal("transaction_price", &RevenueContractCompleted::transaction_price),
      f::currency("currency", &RevenueContractCompleted::currency),
      f::timestamp("timestamp", &RevenueContractCompleted::timestamp));
};

// line_count and variance_line_count have the same type and wire tag, so a swap would compile
// unnoticed. total_variance is a decimal; if it sums signed differences, lines of +5 and -5 cancel
// out, so the variance line count is worth checking as well.
template <>
struct KindFields<CycleCountCompleted> {
  static constexpr std::string_view kind = "CycleCountCompleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("cycle_count_id", &CycleCountCompleted::cycle_count_id),
      f::i32("warehouse_id", &CycleCountCompleted::warehouse_id),
      f::count("line_count", &CycleCountCompleted::line_count),
      f::count("variance_line_count", &CycleCountCompleted::variance_line_count),
      f::decimal("total_variance", &CycleCountCompleted::total_variance),
      f::timestamp("timestamp", &CycleCountCompleted::timestamp));
};

// Identifies the bill and purchase order but gives only the number of differing lines, not which
// they are. tolerance_percent is a decimal, so a fractional limit such as 2.5 can be expressed.
template <>
struct KindFields<ThreeWayMatchVarianceDetected> {
  static constexpr std::string_view kind = "ThreeWayMatchVarianceDetected";
  static constexpr auto fields = std::make_tuple(
      f::uuid("bill_id", &ThreeWayMatchVarianceDetected::bill_id),
      f::uuid("purchase_order_id", &ThreeWayMatchVarianceDetected::purchase_order_id),
      f::count("variance_line_count", &ThreeWayMatchVarianceDetected::variance_line_count),
      f::decimal("tolerance_percent", &ThreeWayMatchVarianceDetected::tolerance_percent),
      f::timestamp("timestamp", &ThreeWayMatchVarianceDetected::timestamp));
};

// The only table without a SKU or a primary identifier at its head; it begins with the date the
// revaluation applies to. journal_entry_id is optional, so a consumer must not assume that an
// entry was posted. The total is signed, covering gains and losses.
template <>
struct KindFields<FxRevaluationPosted> {
  static constexpr std::string_view kind = "FxRevaluationPosted";
  static constexpr auto fields = std::make_tuple(
      f::date("as_of_date", &FxRevaluationPosted::as_of_date),
      f::currency("base_currency", &FxRevaluationPosted::base_currency),
      f::decimal("total_unrealized_gain_loss", &FxRevaluationPosted::total_unrealized_gain_loss),
      f::optional_uuid("journal_entry_id", &FxRevaluationPosted::journal_entry_id),
      f::timestamp("timestamp", &FxRevaluationPosted::timestamp));
};

// The three totals are plain decimals and so are always present, with zero as the way to show that
// a step had no effect. closing_entry_id is optional, so a completed close may come without a
// closing entry. No currency is named for the totals.
template <>
struct KindFields<MonthEndCloseCompleted> {
  static constexpr std::string_view kind = "MonthEndCloseCompleted";
  static constexpr auto fields = std::make_tuple(
      f::uuid("period_id", &MonthEndCloseCompleted::period_id),
      f::text("period_name", &MonthEndCloseCompleted::period_name),
      f::decimal("depreciation_total", &MonthEndCloseCompleted::depreciation_total),
      f::decimal("revenue_recognized_total", &MonthEndCloseCompleted::revenue_recognized_total),
      f::decimal("fx_unrealized_gain_loss", &MonthEndCloseCompleted::fx_unrealized_gain_loss),
      f::optional_uuid("closing_entry_id", &MonthEndCloseCompleted::closing_entry_id),
      f::timestamp("timestamp", &MonthEndCloseCompleted::timestamp));
};

}  // namespace kestrune::events
