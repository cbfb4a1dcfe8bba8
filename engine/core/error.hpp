// CommerceError: the one failure value of all storage and domain work. Every
// repository, domain service, validator and the database facade returns its
// result or a CommerceError (through kestrune::Result); nothing is thrown
// across layers. The binding layer shows users a per-method prefix followed by
// message(), so the message texts here are what users read.
//
// The error is an immutable value: a kind (one of 46 variants, in declaration
// order) and the variant's fields, kept behind a shared pointer so that
// Result<T, CommerceError> stays small and copies are cheap. The field structs
// live in error_fields.hpp for the few callers that inspect them.
//
// Identifier fields hold the 36-character lower-case hyphenated UUID text;
// callers pass `uuid.to_string()`. Amount fields hold exact decimal text as
// rendered by the raiser; they are printed as stored.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/error_nested.hpp"

namespace kestrune {

namespace commerce_error {
struct Fields;
}  // namespace commerce_error

class CommerceError {
 public:
  // The variants in declaration order; the ordinal is part of the contract.
  enum class Kind : std::uint8_t {
    OrderNotFound,                 // 0
    OrderCannotBeCancelled,
    OrderCannotBeRefunded,
    InvalidOrderStatusTransition,
    InventoryItemNotFound,
    InsufficientStock,             // 5
    ShipmentExceedsOrdered,
    RefundExceedsCaptured,
    CaptureExceedsOrderTotal,
    ReturnOrderNotShipped,
    ReturnExceedsReturnable,       // 10
    JournalEntryUnbalanced,
    JournalLineNotSingleSided,
    MoneyScaleExceedsCurrency,
    ReservationNotFound,
    ReservationExpired,            // 15
    DuplicateSku,
    CustomerNotFound,
    EmailAlreadyExists,
    CustomerNotActive,
    ProductNotFound,               // 20
    ProductVariantNotFound,
    DuplicateSlug,
    ProductNotPurchasable,
    ReturnNotFound,
    ReturnCannotBeApproved,        // 25
    ReturnPeriodExpired,
    ItemNotEligibleForReturn,
    ValidationError,
    InvalidInput,
    DatabaseError,                 // 30
    Database,
    NotFound,
    Conflict,
    OptimisticLockFailure,
    VersionConflict,               // 35
    ExternalServiceError,
    Order,
    Inventory,
    Customer,
    Product,                       // 40
    Return,
    Payment,
    Shipping,
    Internal,
    NotPermitted,                  // 45
  };
  static constexpr std::size_t kKindCount = 46;

  // Which quantity a returnable count was taken from (ReturnExceedsReturnable).
  static constexpr std::string_view kReturnBasisShipped = "shipped";
  static constexpr std::string_view kReturnBasisOrdered = "ordered";

  // --- One factory per variant, named after it. ---------------------------
  static CommerceError order_not_found(std::string_view id);
  static CommerceError order_cannot_be_cancelled(std::string status);
  static CommerceError order_cannot_be_refunded(std::string reason);
  static CommerceError invalid_order_status_transition(std::string from, std::string to);
  static CommerceError inventory_item_not_found(std::string item);
  static CommerceError insufficient_stock(std::string sku, std::string requested,
                                          std::string available);
  static CommerceError shipment_exceeds_ordered(std::string_view order_item_id,
                                                std::int32_t requested, std::int32_t remaining);
  static CommerceError refund_exceeds_captured(std::string_view payment_id, std::string captured,
                                               std::string already_refunded,
                                               std::string requested);
  static CommerceError capture_exceeds_order_total(std::string_view order_id,
                                                   std::string order_total,
                                                   std::string already_captured,
                                                   std::string requested);
  static CommerceError return_order_not_shipped(std::string_view order_id, std::string status);
  // `basis` is kReturnBasisShipped or kReturnBasisOrdered.
  static CommerceError return_exceeds_returnable(std::string_view order_item_id,
                                                 std::string_view basis, std::int64_t returnable,
                                                 std::int64_t already_returned,
                                                 std::int64_t requested);
  static CommerceError journal_entry_unbalanced(std::string_view entry_id,
                                                std::string total_debits,
                                                std::string total_credits);
  static CommerceError journal_line_not_single_sided(std::string_view entry_id,
                                                     std::int32_t line_number);
  static CommerceError money_scale_exceeds_currency(std::string currency, std::string amount,
                                                    std::uint32_t allowed_scale);
  static CommerceError reservation_not_found(std::string_view id);
  static CommerceError reservation_expired(std::string_view id);
  static CommerceError duplicate_sku(std::string sku);
  static CommerceError customer_not_found(std::string_view id);
  static CommerceError email_already_exists(std::string email);
  static CommerceError customer_not_active();
  static CommerceError product_not_found(std::string_view id);
  static CommerceError product_variant_not_found(std::string_view id);
  static CommerceError duplicate_slug(std::string slug);
  static CommerceError product_not_purchasable();
  static CommerceError return_not_found(std::string_view id);
  static CommerceError return_cannot_be_approved(std::string status);
  static CommerceError return_period_expired();
  static CommerceError item_not_eligible_for_return();
  static CommerceError validation_error(std::string message);
  static CommerceError invalid_input(std::string field, std::string message);
  static CommerceError database_error(std::string message);
  static CommerceError storage(StorageError error);  // the `Database` variant
  static CommerceError not_found();
  static CommerceError conflict(std::string message);
  static CommerceError optimistic_lock_failure();
  static CommerceError version_conflict(std::string entity, std::string id,
                                        std::int32_t expected_version);
  static CommerceError external_service_error(std::string message);
  static CommerceError order(OrderError error);
  static CommerceError inventory(InventoryError error);
  static CommerceError customer(CustomerError error);
  static CommerceError product(ProductError error);
  static CommerceError return_error(ReturnError error);  // the `Return` variant
  static CommerceError payment(PaymentError error);
  static CommerceError shipping(ShippingError error);
  static CommerceError internal(std::string message);
  static CommerceError not_permitted(std::string message);

  // Short names for the most used variants.
  static CommerceError validation(std::string message) { return validation_error(std::move(message)); }
  static CommerceError database(std::string message) { return database_error(std::move(message)); }

  // --- Observers. ----------------------------------------------------------
  Kind kind() const { return kind_; }
  // The variant name, e.g. "OrderNotFound".
  static std::string_view kind_name(Kind kind);
  std::string_view kind_name() const { return kind_name(kind_); }

  // The user-facing text. Nested and storage errors give their own message.
  std::string message() const;
  // Diagnostic text: the variant name and its fields in declaration order,
  // e.g. `InvalidInput { field: "a", message: "b" }`, `Database(Other { ... })`.
  std::string debug() const;
  // Category reported for this error by item-by-item batches (0, 1, 2, 4, 5).
  std::uint8_t batch_category() const;
  // The underlying cause: only a nested `Other` has one, and it is the boxed
  // error's own cause (the boxed error itself is the message). Null otherwise.
  const ErrorObject* source() const;

  // The variant's fields; see error_fields.hpp.
  const commerce_error::Fields& fields() const { return *fields_; }

  bool operator==(const CommerceError& other) const;

  // A moved-from error keeps its value: the fields are shared and immutable,
  // so a move is a cheap copy and no error is ever left empty. Defined out of
  // line: errors pass through nearly every function, and an inlined copy of
  // the shared count's handling in each one costs compile time and code.
  CommerceError(const CommerceError&);
  CommerceError(CommerceError&& other) noexcept;
  CommerceError& operator=(const CommerceError&);
  CommerceError& operator=(CommerceError&& other) noexcept;
  ~CommerceError();

 private:
  CommerceError(Kind kind, std::shared_ptr<const commerce_error::Fields> fields);
  template <typename F>
  static CommerceError make(F fields);

  Kind kind_;
  std::shared_ptr<const commerce_error::Fields> fields_;
};

// Streams debug(); lets test frameworks print errors readably.
std::ostream& operator<<(std::ostream& os, const CommerceError& error);

}  // namespace kestrune
