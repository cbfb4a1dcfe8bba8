// The fields of each CommerceError variant, one struct per variant named after
// it, for the callers that inspect an error beyond its kind and message (tests,
// error-code mapping). Most code needs only error.hpp.
//
// Identifier fields (`id`, `*_id`) hold UUID text; amount fields hold exact
// decimal text; `VersionConflict::id` is free text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/core/error.hpp"

namespace kestrune::commerce_error {

// Gives CommerceError its payload: a plain struct for each kind, a variant over those structs, and
// the Fields wrapper that an error shares by pointer. A caller goes from an error through fields()
// to the variant, and get_if hands back the wanted struct or null. error.hpp only forward-declares
// Fields, so code that merely passes errors along need not compile the variant. The macro gives
// each struct memberwise equality, which std::variant needs for its own ==, and it is undefined
// after the last struct so that it does not leak into includers.
#define KESTRUNE_FIELDS_EQ(T) bool operator==(const T&) const = default;

// The structs stay aggregates, since a defaulted operator== adds no constructor. Brace
// initialisation therefore follows declaration order, and reordering members changes what existing
// initialisers mean.
struct OrderNotFound { std::string id; KESTRUNE_FIELDS_EQ(OrderNotFound) };
struct OrderCannotBeCancelled { std::string status; KESTRUNE_FIELDS_EQ(OrderCannotBeCancelled) };
struct OrderCannotBeRefunded { std::string reason; KESTRUNE_FIELDS_EQ(OrderCannotBeRefunded) };
struct InvalidOrderStatusTransition {
  // Both members have the same type, so swapped values would still compile.
  std::string from, to;
  KESTRUNE_FIELDS_EQ(InvalidOrderStatusTransition)
};
struct InventoryItemNotFound { std::string item; KESTRUNE_FIELDS_EQ(InventoryItemNotFound) };
struct InsufficientStock {
  // Quantities are text here, so equality compares characters: "1.0" and "1.00" count as
  // different.
  std::string sku, requested, available;
  KESTRUNE_FIELDS_EQ(InsufficientStock)
};
struct ShipmentExceedsOrdered {
  std::string order_item_id;
  // The zero initialisers keep a default-constructed struct from holding indeterminate integers.
  std::int32_t requested = 0, remaining = 0;
  KESTRUNE_FIELDS_EQ(ShipmentExceedsOrdered)
};
struct RefundExceedsCaptured {
  std::string payment_id, captured, already_refunded, requested;
  KESTRUNE_FIELDS_EQ(RefundExceedsCaptured)
};
struct CaptureExceedsOrderTotal {
  std::string order_id, order_total, already_captured, requested;
  KESTRUNE_FIELDS_EQ(CaptureExceedsOrderTotal)
};
struct ReturnOrderNotShipped {
  std::string order_id, status;
  KESTRUNE_FIELDS_EQ(ReturnOrderNotShipped)
};
struct ReturnExceedsReturnable {
  // An owned copy of the basis text, so it does not depend on the lifetime of the view given to
  // the factory.
  std::string order_item_id, basis;
  std::int64_t returnable = 0, already_returned = 0, requested = 0;
  KESTRUNE_FIELDS_EQ(ReturnExceedsReturnable)
};
struct JournalEntryUnbalanced {
  std::string entry_id, total_debits, total_credits;
  KESTRUNE_FIELDS_EQ(JournalEntryUnbalanced)
};
struct JournalLineNotSingleSided {
  std::string entry_id;
  std::int32_t line_number = 0;
  KESTRUNE_FIELDS_EQ(JournalLineNotSingleSided)
};
struct MoneyScaleExceedsCurrency {
  std::string currency, amount;
  std::uint32_t allowed_scale = 0;
  KESTRUNE_FIELDS_EQ(MoneyScaleExceedsCurrency)
};
struct ReservationNotFound { std::string id; KESTRUNE_FIELDS_EQ(ReservationNotFound) };
struct ReservationExpired { std::string id; KESTRUNE_FIELDS_EQ(ReservationExpired) };
struct DuplicateSku { std::string sku; KESTRUNE_FIELDS_EQ(DuplicateSku) };
struct CustomerNotFound { std::string id; KESTRUNE_FIELDS_EQ(CustomerNotFound) };
struct EmailAlreadyExists { std::string email; KESTRUNE_FIELDS_EQ(EmailAlreadyExists) };
// With no members, the defaulted comparison is always true, so two values of this struct are
// equal.
struct CustomerNotActive { KESTRUNE_FIELDS_EQ(CustomerNotActive) };
struct ProductNotFound { std::string id; KESTRUNE_FIELDS_EQ(ProductNotFound) };
struct ProductVariantNotFound { std::string id; KESTRUNE_FIELDS_EQ(ProductVariantNotFound) };
struct DuplicateSlug { std::string slug; KESTRUNE_FIELDS_EQ(DuplicateSlug) };
struct ProductNotPurchasable { KESTRUNE_FIELDS_EQ(ProductNotPurchasable) };
struct ReturnNotFound { std::string id; KESTRUNE_FIELDS_EQ(ReturnNotFound) };
struct ReturnCannotBeApproved { std::string status; KESTRUNE_FIELDS_EQ(ReturnCannotBeApproved) };
struct ReturnPeriodExpired { KESTRUNE_FIELDS_EQ(ReturnPeriodExpired) };
struct ItemNotEligibleForReturn { KESTRUNE_FIELDS_EQ(ItemNotEligibleForReturn) };
struct ValidationError { std::string message; KESTRUNE_FIELDS_EQ(ValidationError) };
struct InvalidInput { std::string field, message; KESTRUNE_FIELDS_EQ(InvalidInput) };
struct DatabaseError { std::string message; KESTRUNE_FIELDS_EQ(DatabaseError) };
// Holds the structured StorageError by value, unlike DatabaseError above, which carries only text.
// Equality here relies on StorageError having its own ==.
struct Database { StorageError error; KESTRUNE_FIELDS_EQ(Database) };
struct NotFound { KESTRUNE_FIELDS_EQ(NotFound) };
struct Conflict { std::string message; KESTRUNE_FIELDS_EQ(Conflict) };
struct OptimisticLockFailure { KESTRUNE_FIELDS_EQ(OptimisticLockFailure) };
struct VersionConflict {
  std::string entity, id;
  std::int32_t expected_version = 0;
  KESTRUNE_FIELDS_EQ(VersionConflict)
};
struct ExternalServiceError { std::string message; KESTRUNE_FIELDS_EQ(ExternalServiceError) };
// Inside this namespace the bare name Order means this wrapper, hiding any type of that name in
// kestrune. The same goes for the wrappers below.
struct Order { OrderError error; KESTRUNE_FIELDS_EQ(Order) };
struct Inventory { InventoryError error; KESTRUNE_FIELDS_EQ(Inventory) };
struct Customer { CustomerError error; KESTRUNE_FIELDS_EQ(Customer) };
struct Product { ProductError error; KESTRUNE_FIELDS_EQ(Product) };
struct Return { ReturnError error; KESTRUNE_FIELDS_EQ(Return) };
struct Payment { PaymentError error; KESTRUNE_FIELDS_EQ(Payment) };
struct Shipping { ShippingError error; KESTRUNE_FIELDS_EQ(Shipping) };
struct Internal { std::string message; KESTRUNE_FIELDS_EQ(Internal) };
struct NotPermitted { std::string message; KESTRUNE_FIELDS_EQ(NotPermitted) };

#undef KESTRUNE_FIELDS_EQ

// Alternative i is the fields of the variant with ordinal i.
using FieldsVariant = std::variant<
    OrderNotFound, OrderCannotBeCancelled, OrderCannotBeRefunded, InvalidOrderStatusTransition,
    InventoryItemNotFound, InsufficientStock, ShipmentExceedsOrdered, RefundExceedsCaptured,
    CaptureExceedsOrderTotal, ReturnOrderNotShipped, ReturnExceedsReturnable,
    JournalEntryUnbalanced, JournalLineNotSingleSided, MoneyScaleExceedsCurrency,
    ReservationNotFound, ReservationExpired, DuplicateSku, CustomerNotFound, EmailAlreadyExists,
    CustomerNotActive, ProductNotFound, ProductVariantNotFound, DuplicateSlug,
    ProductNotPurchasable, ReturnNotFound, ReturnCannotBeApproved, ReturnPeriodExpired,
    ItemNotEligibleForReturn, ValidationError, InvalidInput, DatabaseError, Database, NotFound,
    Conflict, OptimisticLockFailure, VersionConflict, ExternalServiceError, Order, Inventory,
    Customer, Product, Return, Payment, Shipping, Internal, NotPermitted>;

// Checks the count only, not the order. Swapping ProductNotFound (20) and ProductVariantNotFound
// (21) in the list still gives 46 and compiles, yet breaks the match with Kind. A new kind needs
// its enumerator, struct and list entry at the same position, plus a higher kKindCount.
static_assert(std::variant_size_v<FieldsVariant> == CommerceError::kKindCount);

// A real struct rather than an alias, because error.hpp declares it as `struct Fields` and an
// alias could not complete that declaration.
struct Fields {
  FieldsVariant value;
};

// The fields of `error` when it is the variant `F`, else null.
template <typename F>
const F* get_if(const CommerceError& error) {
  // Selection goes by the alternative held, not by kind(): with InsufficientStock stored, asking
  // for NotFound gives null. The pointer leads into the shared Fields, so it stays valid only
  // while some CommerceError still holds them; do not keep one taken from a temporary. An F that
  // is not in the list fails to compile.
  return std::get_if<F>(&error.fields().value);
}

}  // namespace kestrune::commerce_error
