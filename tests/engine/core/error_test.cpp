// CommerceError: messages, variant names and batch categories of every
// variant, the nested and storage errors, underlying causes, equality through
// copies, and diagnostic texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/error_fields.hpp"

namespace kestrune {
namespace {

using K = CommerceError::Kind;

// A plain C string, so expected messages built with + need a std::string on one side, hence the
// local id copies and std::string wrappers below.
constexpr const char* kId = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
constexpr const char* kId2 = "0e5e7d1c-2b1a-4c3d-9e8f-112233445566";

// One row of the full variant table. The category is written as a bare number so that the expected
// value does not come from the constants under test.
struct VariantCase {
  CommerceError error;
  K kind;
  const char* name;
  std::string message;
  std::uint8_t category;
};

// Rows must stay in the declaration order of CommerceError::Kind, because the test below compares
// each row's index with its kind. A new variant goes in at its own position, not at the end. The
// copy and move test walks the same table.
std::vector<VariantCase> all_variants() {
  const std::string id = kId;
  // The limit variants take the limit first, then the amount already used, then the request,
  // though the message may print them in another order. For the refund, 100.00 captured less 90
  // refunded leaves 10, so 10.01 is too much; for the capture, 40.5 plus 10 passes the total of
  // 50. Similar names do not imply the same category: ShipmentExceedsOrdered expects 5, while
  // RefundExceedsCaptured and ReturnExceedsReturnable expect 1.
  return {
      {CommerceError::order_not_found(kId), K::OrderNotFound, "OrderNotFound",
       "Order not found: " + id, 0},
      {CommerceError::order_cannot_be_cancelled("shipped"), K::OrderCannotBeCancelled,
       "OrderCannotBeCancelled", "Order cannot be cancelled in status: shipped", 5},
      {CommerceError::order_cannot_be_refunded("not paid"), K::OrderCannotBeRefunded,
       "OrderCannotBeRefunded", "Order cannot be refunded: not paid", 5},
      {CommerceError::invalid_order_status_transition("pending", "delivered"),
       K::InvalidOrderStatusTransition, "InvalidOrderStatusTransition",
       "Invalid order status transition from pending to delivered", 5},
      {CommerceError::inventory_item_not_found("SKU-1"), K::InventoryItemNotFound,
       "InventoryItemNotFound", "Inventory item not found: SKU-1", 0},
      {CommerceError::insufficient_stock("SKU-1", "5.50", "2"), K::InsufficientStock,
       "InsufficientStock", "Insufficient stock for SKU SKU-1: requested 5.50, available 2", 5},
      {CommerceError::shipment_exceeds_ordered(kId, 4, -1), K::ShipmentExceedsOrdered,
       "ShipmentExceedsOrdered",
       "Shipment exceeds ordered quantity for order item " + id + ": requested 4, remaining -1",
       5},
      {CommerceError::refund_exceeds_captured(kId, "100.00", "90", "10.01"),
       K::RefundExceedsCaptured, "RefundExceedsCaptured",
       "Refund amount 10.01 exceeds the refundable balance of payment " + id +
           ": 100.00 captured, 90 already refunded or in flight",
       1},
      {CommerceError::capture_exceeds_order_total(kId, "50", "40.5", "10"),
       K::CaptureExceedsOrderTotal, "CaptureExceedsOrderTotal",
       "Payment of 10 would exceed order " + id + " total 50: 40.5 already captured or in flight",
       1},
      {CommerceError::return_order_not_shipped(kId, "pending"), K::ReturnOrderNotShipped,
       "ReturnOrderNotShipped",
       "Order " + id +
           " must be shipped or delivered before a return can be requested (current status: "
           "pending)",
       1},
      {CommerceError::return_exceeds_returnable(kId, CommerceError::kReturnBasisShipped, 3, 1, 5),
       K::ReturnExceedsReturnable, "ReturnExceedsReturnable",
       "Cannot return 5 of order item " + id +
           ": only 2 remain returnable (3 shipped, 1 already returned)",
       1},
      {CommerceError::journal_entry_unbalanced(kId, "10.00", "9.99"), K::JournalEntryUnbalanced,
       "JournalEntryUnbalanced",
       "Journal entry " + id + " does not balance: debits 10.00 != credits 9.99", 1},
      {CommerceError::journal_line_not_single_sided(kId, 3), K::JournalLineNotSingleSided,
       "JournalLineNotSingleSided",
       "Journal line 3 of entry " + id +
           " must have either a positive debit or a positive credit, not both and not neither",
       1},
      {CommerceError::money_scale_exceeds_currency("JPY", "1.5", 0), K::MoneyScaleExceedsCurrency,
       "MoneyScaleExceedsCurrency", "Amount 1.5 has more decimal places than JPY allows (maximum 0)",
       1},
      {CommerceError::reservation_not_found(kId), K::ReservationNotFound, "ReservationNotFound",
       "Inventory reservation not found: " + id, 0},
      {CommerceError::reservation_expired(kId), K::ReservationExpired, "ReservationExpired",
       "Inventory reservation expired: " + id, 5},
      {CommerceError::duplicate_sku("SKU-1"), K::DuplicateSku, "DuplicateSku",
       "Duplicate SKU: SKU-1", 2},
      {CommerceError::customer_not_found(kId), K::CustomerNotFound, "CustomerNotFound",
       "Customer not found: " + id, 0},
      {CommerceError::email_already_exists("a@b.co"), K::EmailAlreadyExists, "EmailAlreadyExists",
       "Email already exists: a@b.co", 2},
      {CommerceError::customer_not_active(), K::CustomerNotActive, "CustomerNotActive",
       "Customer is not active", 5},
      {CommerceError::product_not_found(kId), K::ProductNotFound, "ProductNotFound",
       "Product not found: " + id, 0},
      {CommerceError::product_variant_not_found(kId), K::ProductVariantNotFound,
       "ProductVariantNotFound", "Product variant not found: " + id, 0},
      {CommerceError::duplicate_slug("red-shoe"), K::DuplicateSlug, "DuplicateSlug",
       "Duplicate product slug: red-shoe", 2},
      {CommerceError::product_not_purchasable(), K::ProductNotPurchasable,
       "ProductNotPurchasable", "Product is not purchasable", 5},
      {CommerceError::return_not_found(kId), K::ReturnNotFound, "ReturnNotFound",
       "Return not found: " + id, 0},
      {CommerceError::return_cannot_be_approved("received"), K::ReturnCannotBeApproved,
       "ReturnCannotBeApproved", "Return cannot be approved in status: received", 5},
      {CommerceError::return_period_expired(), K::ReturnPeriodExpired, "ReturnPeriodExpired",
       "Return period expired", 5},
      {CommerceError::item_not_eligible_for_return(), K::ItemNotEligibleForReturn,
       "ItemNotEligibleForReturn", "Item not eligible for return", 5},
      {CommerceError::validation_error("Email cannot be empty"), K::ValidationError,
       "ValidationError", "Validation error: Email cannot be empty", 1},
      {CommerceError::invalid_input("customer.first_name", "cannot be empty"), K::InvalidInput,
       "InvalidInput", "Invalid input: customer.first_name - cannot be empty", 1},
      {CommerceError::database_error("disk I/O error"), K::DatabaseError, "DatabaseError",
       "Database error: disk I/O error", 4},
      {CommerceError::storage(StorageError(StorageError::TransactionFailed{"aborted"})),
       K::Database, "Database", "Transaction failed: aborted", 4},
      {CommerceError::not_found(), K::NotFound, "NotFound", "Record not found", 0},
      {CommerceError::conflict("UNIQUE constraint failed: products.sku"), K::Conflict, "Conflict",
       "Conflict: UNIQUE constraint failed: products.sku", 2},
      {CommerceError::optimistic_lock_failure(), K::OptimisticLockFailure,
       "OptimisticLockFailure", "Optimistic lock failure: record was modified", 2},
      {CommerceError::version_conflict("invoice", "INV-7", 3), K::VersionConflict,
       "VersionConflict", "Version conflict on invoice INV-7: expected version 3", 2},
      {CommerceError::external_service_error("timeout"), K::ExternalServiceError,
       "ExternalServiceError", "External service error: timeout", 5},
      {CommerceError::order(OrderError(OrderError::CannotCancel{"shipped"})), K::Order, "Order",
       "order cannot be cancelled in status: shipped", 5},
      {CommerceError::inventory(InventoryError(InventoryError::DuplicateSku{"S"})), K::Inventory,
       "Inventory", "duplicate SKU: S", 2},
      {CommerceError::customer(CustomerError(CustomerError::NotFound{kId})), K::Customer,
       "Customer", "customer not found: " + id, 0},
      {CommerceError::product(ProductError(ProductError::NotPurchasable{})), K::Product, "Product",
       "product is not purchasable", 5},
      {CommerceError::return_error(ReturnError(ReturnError::PeriodExpired{})), K::Return, "Return",
       "return period expired", 5},
      {CommerceError::payment(PaymentError(PaymentError::Declined{"insufficient funds"})),
       K::Payment, "Payment", "payment declined: insufficient funds", 5},
      {CommerceError::shipping(ShippingError(ShippingError::NotFound{kId})), K::Shipping,
       "Shipping", "shipment not found: " + id, 0},
      {CommerceError::internal("lock poisoned"), K::Internal, "Internal",
       "Internal error: lock poisoned", 5},
      {CommerceError::not_permitted("read-only"), K::NotPermitted, "NotPermitted",
       "Operation not permitted: read-only", 5},
  };
}

TEST(CommerceErrorTest, EveryVariantHasItsMessageNameAndCategory) {
  const auto cases = all_variants();
  // A variant added without a row stops the test here, before the loop can report a shifted order
  // for the rows that follow it.
  ASSERT_EQ(cases.size(), CommerceError::kKindCount);
  std::set<int> ordinals;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // The cast makes position part of the check: if two rows are swapped, both fail here even
    // though each still matches its own kind.
    EXPECT_EQ(static_cast<std::size_t>(c.error.kind()), i) << "declaration order";
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.kind_name(), c.name);
    EXPECT_EQ(c.error.message(), c.message);
    // Nested variants take their category from the error inside: the Inventory row holds a
    // duplicate SKU and expects 2, the Customer row holds a not-found and expects 0.
    EXPECT_EQ(c.error.batch_category(), c.category);
    // Holds for the nested rows as well, because none of them carries an OtherError, the one
    // alternative that can have an underlying cause.
    EXPECT_EQ(c.error.source(), nullptr);
    ordinals.insert(static_cast<int>(c.error.kind()));
  }
  // As many distinct kinds as there are variants means that no kind appears twice and none is left
  // out.
  EXPECT_EQ(ordinals.size(), CommerceError::kKindCount);
}

// Equality alone would also pass if both spellings built the same wrong variant, so the kinds are
// checked too.
TEST(CommerceErrorTest, ShortNamesBuildTheSameVariants) {
  EXPECT_EQ(CommerceError::validation("x"), CommerceError::validation_error("x"));
  EXPECT_EQ(CommerceError::database("x"), CommerceError::database_error("x"));
  EXPECT_EQ(CommerceError::validation("x").kind(), K::ValidationError);
  EXPECT_EQ(CommerceError::database("x").kind(), K::DatabaseError);
}

// The two texts differ only in their first letter, and both errors hold the same id. Code that
// matches on message text has to expect both forms.
TEST(CommerceErrorTest, NestedOrderNotFoundIsLowerCaseUnlikeTheTopLevelVariant) {
  const auto nested = CommerceError::order(OrderError(OrderError::NotFound{kId}));
  const auto top = CommerceError::order_not_found(kId);
  EXPECT_EQ(nested.message(), std::string("order not found: ") + kId);
  EXPECT_EQ(top.message(), std::string("Order not found: ") + kId);
  // The nested error has kind Order and the other OrderNotFound, so they are unequal although they
  // describe the same failure.
  EXPECT_NE(nested, top);
}

TEST(CommerceErrorTest, ReturnExceedsReturnablePrintsANegativeRemainderWithItsSign) {
  // The arguments after the basis are its quantity, the quantity already returned and the quantity
  // requested. The remainder is the first less the second, here 2 - 5 = -3, and is neither clamped
  // to zero nor printed as unsigned.
  const auto e = CommerceError::return_exceeds_returnable(kId, CommerceError::kReturnBasisOrdered,
                                                          2, 5, 1);
  EXPECT_EQ(e.message(), std::string("Cannot return 1 of order item ") + kId +
                             ": only -3 remain returnable (2 ordered, 5 already returned)");
  // The remainder is exact even where it leaves the 64-bit range.
  const auto extreme = CommerceError::return_exceeds_returnable(
      kId, "shipped", INT64_MAX, INT64_MIN, 1);
  // INT64_MAX - INT64_MIN is (2^63 - 1) + 2^63 = 2^64 - 1. Subtracting in int64_t would overflow,
  // which is undefined behaviour for signed integers, so the message needs wider or sign-aware
  // arithmetic.
  EXPECT_NE(extreme.message().find("only 18446744073709551615 remain"), std::string::npos)
      << extreme.message();
  // The mirror case gives -(2^64 - 1), which fits neither int64_t nor uint64_t, so switching to
  // unsigned arithmetic would not be enough.
  const auto lowest = CommerceError::return_exceeds_returnable(kId, "shipped", INT64_MIN,
                                                               INT64_MAX, 1);
  EXPECT_NE(lowest.message().find("only -18446744073709551615 remain"), std::string::npos)
      << lowest.message();
}

TEST(CommerceErrorTest, VersionConflictWithMinusOne) {
  // The expected version is signed and printed as it stands; a negative one gets no special
  // wording.
  const auto e = CommerceError::version_conflict("product", kId, -1);
  EXPECT_EQ(e.message(), std::string("Version conflict on product ") + kId +
                             ": expected version -1");
}

// Unlike VariantCase this has no kind or name, since many rows share one outer kind and differ
// only in the error inside.
struct NestedCase {
  CommerceError error;
  std::string message;
  std::uint8_t category;
};

// Covers the alternatives inside the seven nested error types, where the first table has a single
// row for each type. Row order does not matter here, because no test compares it with an ordinal.
std::vector<NestedCase> nested_variants() {
  const std::string id = kId;
  // Each call makes a new boxed error without a cause. The OtherError it returns converts to any
  // of the seven nested types, so one helper serves them all, and in each the boxed text becomes
  // the whole message with category 5.
  auto boxed = [] { return OtherError{make_boxed_error("boxed failure")}; };
  // InvalidTransition wraps a separate from/to structure, hence the extra pair of braces. The
  // order version holds OrderStatusLabel values while the return and payment versions hold plain
  // strings; the messages read alike, but the debug text shows the difference.
  return {
      // OrderError
      {CommerceError::order(OrderError(OrderError::NotFound{kId})), "order not found: " + id, 0},
      {CommerceError::order(OrderError(OrderError::CannotCancel{"shipped"})),
       "order cannot be cancelled in status: shipped", 5},
      {CommerceError::order(OrderError(OrderError::CannotRefund{"no payment"})),
       "order cannot be refunded: no payment", 5},
      {CommerceError::order(OrderError(OrderError::InvalidTransition{
           {OrderStatusLabel{"pending"}, OrderStatusLabel{"refunded"}}})),
       "invalid state transition from pending to refunded", 5},
      {CommerceError::order(OrderError(boxed())), "boxed failure", 5},
      // InventoryError
      {CommerceError::inventory(InventoryError(InventoryError::ItemNotFound{"SKU-9"})),
       "inventory item not found: SKU-9", 0},
      {CommerceError::inventory(InventoryError(InventoryError::InsufficientStock{"S", "3", "1.5"})),
       "insufficient stock for S: requested 3, available 1.5", 5},
      {CommerceError::inventory(InventoryError(InventoryError::ReservationNotFound{kId})),
       "reservation not found: " + id, 0},
      {CommerceError::inventory(InventoryError(InventoryError::ReservationExpired{kId})),
       "reservation expired: " + id, 5},
      {CommerceError::inventory(InventoryError(InventoryError::DuplicateSku{"S"})),
       "duplicate SKU: S", 2},
      {CommerceError::inventory(InventoryError(boxed())), "boxed failure", 5},
      // CustomerError
      {CommerceError::customer(CustomerError(CustomerError::NotFound{kId})),
       "customer not found: " + id, 0},
      {CommerceError::customer(CustomerError(CustomerError::EmailAlreadyExists{"a@b.co"})),
       "email already exists: a@b.co", 2},
      {CommerceError::customer(CustomerError(CustomerError::NotActive{})),
       "customer is not active", 5},
      {CommerceError::customer(CustomerError(boxed())), "boxed failure", 5},
      // ProductError
      {CommerceError::product(ProductError(ProductError::NotFound{kId})),
       "product not found: " + id, 0},
      {CommerceError::product(ProductError(ProductError::VariantNotFound{kId})),
       "product variant not found: " + id, 0},
      {CommerceError::product(ProductError(ProductError::DuplicateSlug{"s"})),
       "duplicate product slug: s", 2},
      {CommerceError::product(ProductError(ProductError::NotPurchasable{})),
       "product is not purchasable", 5},
      {CommerceError::product(ProductError(boxed())), "boxed failure", 5},
      // ReturnError
      {CommerceError::return_error(ReturnError(ReturnError::NotFound{kId})),
       "return not found: " + id, 0},
      {CommerceError::return_error(ReturnError(ReturnError::CannotApprove{"closed"})),
       "return cannot be approved in status: closed", 5},
      {CommerceError::return_error(ReturnError(ReturnError::PeriodExpired{})),
       "return period expired", 5},
      {CommerceError::return_error(ReturnError(ReturnError::ItemNotEligible{})),
       "item not eligible for return", 5},
      {CommerceError::return_error(
           ReturnError(ReturnError::InvalidTransition{{"requested", "refunded"}})),
       "invalid state transition from requested to refunded", 5},
      {CommerceError::return_error(ReturnError(boxed())), "boxed failure", 5},
      // PaymentError
      {CommerceError::payment(PaymentError(PaymentError::NotFound{kId})),
       "payment not found: " + id, 0},
      {CommerceError::payment(PaymentError(PaymentError::Declined{"card expired"})),
       "payment declined: card expired", 5},
      {CommerceError::payment(PaymentError(PaymentError::RefundFailed{"gateway down"})),
       "refund failed: gateway down", 5},
      {CommerceError::payment(PaymentError(PaymentError::CurrencyMismatch{"USD", "EUR"})),
       "currency mismatch: expected USD, got EUR", 5},
      {CommerceError::payment(PaymentError(PaymentError::InvalidTransition{{"captured", "pending"}})),
       "invalid state transition from captured to pending", 5},
      {CommerceError::payment(PaymentError(boxed())), "boxed failure", 5},
      // ShippingError
      {CommerceError::shipping(ShippingError(ShippingError::NotFound{kId})),
       "shipment not found: " + id, 0},
      {CommerceError::shipping(ShippingError(ShippingError::CarrierError{"UPS", "label refused"})),
       "carrier error: label refused", 5},
      {CommerceError::shipping(ShippingError(ShippingError::InvalidTrackingNumber{"1Z?"})),
       "invalid tracking number: 1Z?", 5},
      {CommerceError::shipping(ShippingError(boxed())), "boxed failure", 5},
  };
}

TEST(CommerceErrorTest, NestedErrorsRenderTheirOwnMessageAndCategory) {
  for (const auto& c : nested_variants()) {
    // The trace uses debug() because messages repeat: "boxed failure" occurs once for each nested
    // type, and only the debug text tells which row failed.
    SCOPED_TRACE(c.error.debug());
    // The outer error adds no prefix of its own, so a caller sees exactly the nested text.
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.batch_category(), c.category);
  }
}

TEST(CommerceErrorTest, CarrierErrorNeverPrintsTheCarrier) {
  // The fields are carrier, then reason. Only the reason reaches the message, so a caller who
  // needs the carrier must take it from the fields or the debug text.
  const auto a = ShippingError(ShippingError::CarrierError{"UPS", "no route"});
  const auto b = ShippingError(ShippingError::CarrierError{"", "no route"});
  EXPECT_EQ(a.message(), "carrier error: no route");
  EXPECT_EQ(a.message(), b.message());
  EXPECT_NE(a, b);  // the carrier still counts for equality
}

TEST(CommerceErrorTest, StorageErrorMessages) {
  struct Case {
    StorageError error;
    std::string message;
  };
  // Rows follow the declaration order of the StorageError kinds, which the loop checks by index.
  // QueryFailed holds table, operation and message, and its operation is left out of the text.
  // Migration versions are signed, so -7 prints with its sign.
  const std::vector<Case> cases = {
      {StorageError(StorageError::ConnectionFailed{"file:a.db", "denied"}),
       "Connection failed to file:a.db: denied"},
      {StorageError(StorageError::QueryFailed{"orders", "insert", "no such column"}),
       "Query failed on orders: no such column"},
      {StorageError(StorageError::ConstraintViolation{"orders", "orders_pk", "duplicate"}),
       "Constraint violation on orders: orders_pk - duplicate"},
      {StorageError(StorageError::MigrationFailed{-7, "bad script"}),
       "Migration -7 failed: bad script"},
      {StorageError(StorageError::TransactionFailed{"rolled back"}),
       "Transaction failed: rolled back"},
      {StorageError(StorageError::PoolExhausted{30000}),
       "Connection pool exhausted after 30000ms"},
      {StorageError(StorageError::SerializationError{"metadata", "not JSON"}),
       "Serialization error for metadata: not JSON"},
      {StorageError(StorageError::Other{"gone"}), "Database error: gone"},
  };
  // The number is a literal, so adding a row for a new alternative means raising it as well.
  ASSERT_EQ(cases.size(), 8u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].message);
    EXPECT_EQ(static_cast<std::size_t>(cases[i].error.kind()), i);
    EXPECT_EQ(cases[i].error.message(), cases[i].message);
    // Wrapping must leave the text unchanged and give the database category whatever the
    // alternative. That includes ConstraintViolation, although CommerceError::conflict, which also
    // reports a failed constraint in the first table, expects 2.
    const auto wrapped = CommerceError::storage(cases[i].error);
    EXPECT_EQ(wrapped.message(), cases[i].message);
    EXPECT_EQ(wrapped.batch_category(), kBatchCategoryDatabase);
  }
}

TEST(CommerceErrorTest, StorageOtherReadsLikeDatabaseErrorButIsAnotherVariant) {
  // Both messages read "Database error: x", but the kinds are Database and DatabaseError. Code
  // that branches on kind must handle both, since the text cannot separate them.
  const auto storage = CommerceError::storage(StorageError(StorageError::Other{"x"}));
  const auto db = CommerceError::database_error("x");
  EXPECT_EQ(storage.message(), db.message());
  EXPECT_NE(storage, db);
  // The operation of QueryFailed is carried but not printed.
  const auto q1 = StorageError(StorageError::QueryFailed{"t", "select", "m"});
  const auto q2 = StorageError(StorageError::QueryFailed{"t", "update", "m"});
  EXPECT_EQ(q1.message(), q2.message());
  // Equality compares every field, printed or not, so two errors that look the same in a log may
  // still be unequal.
  EXPECT_NE(q1, q2);
}

TEST(CommerceErrorTest, OnlyNestedOtherReportsAnUnderlyingCause) {
  const auto root = make_boxed_error("socket closed");
  // Builds a chain of two: "upload failed" is caused by "socket closed". The test keeps both
  // handles so that it can compare addresses later.
  const auto boxed = make_boxed_error("upload failed", root);
  const auto e = CommerceError::payment(PaymentError(OtherError{boxed}));
  EXPECT_EQ(e.message(), "upload failed");  // the boxed error is the message ...
  // Guards the dereference on the next line; a null source would otherwise crash the test program
  // instead of failing this one test.
  ASSERT_NE(e.source(), nullptr);           // ... and its own cause is the cause
  EXPECT_EQ(e.source()->message(), "socket closed");
  // Comparing addresses shows that source() hands back the stored cause itself and not a copy with
  // the same text.
  EXPECT_EQ(e.source(), root.get());

  const auto without = CommerceError::order(OrderError(OtherError{make_boxed_error("plain")}));
  // A boxed error without a cause gives null, the same answer as a variant that boxes nothing. A
  // null source therefore does not show that no OtherError is present.
  EXPECT_EQ(without.source(), nullptr);
  EXPECT_EQ(CommerceError::order(OrderError(OrderError::NotFound{kId})).source(), nullptr);
  // The nested type gives the same answer when asked directly, so the outer error only passes the
  // cause through.
  EXPECT_EQ(PaymentError(OtherError{boxed}).source(), root.get());
}

TEST(CommerceErrorTest, CopiesAndMovesComeBackEqual) {
  // The full table is used so that each variant's fields go through both copy and move, including
  // those that hold another error type.
  for (const auto& c : all_variants()) {
    SCOPED_TRACE(c.name);
    CommerceError copy = c.error;
    EXPECT_EQ(copy, c.error);
    // After a move a std::string is only promised to be valid, with unspecified content. The check
    // on copy below asks for more, namely the complete original message, so a plain
    // member-by-member move of the strings would not meet it.
    CommerceError moved = std::move(copy);
    EXPECT_EQ(moved, c.error);
    EXPECT_EQ(moved.message(), c.message);
    // A moved-from error is never left empty.
    EXPECT_EQ(copy.message(), c.message);  // NOLINT(bugprone-use-after-move)
  }
  // Errors built separately from equal values are equal; any field difference is not.
  EXPECT_EQ(CommerceError::insufficient_stock("A", "1", "0"),
            CommerceError::insufficient_stock("A", "1", "0"));
  // Amounts are held and compared as text, so "1" and "1.0" differ although they are the same
  // number. Callers that want numeric equality must bring amounts to one form first.
  EXPECT_NE(CommerceError::insufficient_stock("A", "1", "0"),
            CommerceError::insufficient_stock("A", "1.0", "0"));
  // The same payload under different variants is not equal, because the kind takes part in the
  // comparison.
  EXPECT_NE(CommerceError::validation_error("x"), CommerceError::conflict("x"));
  // Boxed errors compare by message and cause chain.
  auto other = [](const char* m, BoxedError cause) {
    // The cause is taken by value and moved into the new box, so each call builds a chain of its
    // own; nullptr stands for no cause.
    return CommerceError::product(ProductError(OtherError{make_boxed_error(m, std::move(cause))}));
  };
  // The two sides are separate allocations, so comparing pointers would fail here; equality has to
  // follow the texts down the chain.
  EXPECT_EQ(other("a", make_boxed_error("b")), other("a", make_boxed_error("b")));
  // The outer messages match and only the causes differ, so a comparison that stopped at the first
  // level would miss this.
  EXPECT_NE(other("a", make_boxed_error("b")), other("a", make_boxed_error("c")));
  // A chain that ends early is unequal to a longer one with the same start, so a null cause on one
  // side must be handled before either cause is read.
  EXPECT_NE(other("a", make_boxed_error("b")), other("a", nullptr));
}

TEST(CommerceErrorTest, FieldsAreReadableByVariant) {
  // The four values all differ, so two fields stored in each other's place would show up in the
  // checks below. They also make a real excess: 10 captured less 2 refunded leaves 8, and 9 is
  // asked for.
  const auto e = CommerceError::refund_exceeds_captured(kId, "10", "2", "9");
  // get_if selects by field type and answers with a pointer, null when the error is a different
  // variant. Callers must test it before reading any field.
  const auto* f = commerce_error::get_if<commerce_error::RefundExceedsCaptured>(e);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->payment_id, kId);
  EXPECT_EQ(f->captured, "10");
  EXPECT_EQ(f->already_refunded, "2");
  EXPECT_EQ(f->requested, "9");
  // NotFound is a real variant but not the one held, so this shows the mismatch path: a null
  // result and no throw.
  EXPECT_EQ(commerce_error::get_if<commerce_error::NotFound>(e), nullptr);
}

// The debug text is the form that shows what message() leaves out, such as the carrier and the
// query operation, so it is compared in full, punctuation included.
TEST(CommerceErrorTest, DebugShowsVariantNameAndFieldsInOrder) {
  const std::string id = kId;
  struct Case {
    CommerceError error;
    std::string debug;
  };
  // A variant without fields is its bare name; the others list fields in order inside braces. UUID
  // ids and numbers stand unquoted, while text is quoted and escaped, which is why the "o-1" of
  // VersionConflict has quotes. Nested errors sit in parentheses. In the raw string literals a
  // backslash is a real character, so \n there means two characters of output. The length 9 in the
  // last row counts nul, the NUL byte, bell and the 0x07 byte; without it the text would end after
  // "nul".
  const std::vector<Case> cases = {
      {CommerceError::not_found(), "NotFound"},
      {CommerceError::order_not_found(kId), "OrderNotFound { id: " + id + " }"},
      {CommerceError::invalid_input("customer.email", "bad \"quote\"\n"),
       R"(InvalidInput { field: "customer.email", message: "bad \"quote\"\n" })"},
      {CommerceError::shipment_exceeds_ordered(kId, 3, 1),
       "ShipmentExceedsOrdered { order_item_id: " + id + ", requested: 3, remaining: 1 }"},
      {CommerceError::version_conflict("order", "o-1", -1),
       R"(VersionConflict { entity: "order", id: "o-1", expected_version: -1 })"},
      {CommerceError::storage(StorageError(StorageError::QueryFailed{"orders", "select", "m"})),
       R"(Database(QueryFailed { table: "orders", operation: "select", message: "m" }))"},
      {CommerceError::storage(StorageError(StorageError::PoolExhausted{250})),
       "Database(PoolExhausted { timeout_ms: 250 })"},
      {CommerceError::order(OrderError(OrderError::InvalidTransition{
           {OrderStatusLabel{"pending"}, OrderStatusLabel{"shipped"}}})),
       R"(Order(InvalidTransition(StateTransitionError { from: OrderStatusLabel("pending"), to: OrderStatusLabel("shipped") })))"},
      {CommerceError::payment(PaymentError(PaymentError::InvalidTransition{{"a", "b"}})),
       R"(Payment(InvalidTransition(StateTransitionError { from: "a", to: "b" })))"},
      {CommerceError::shipping(ShippingError(ShippingError::CarrierError{"UPS", "x"})),
       R"(Shipping(CarrierError { carrier: "UPS", reason: "x" }))"},
      {CommerceError::customer(CustomerError(OtherError{make_boxed_error("boom")})),
       R"(Customer(Other("boom")))"},
      {CommerceError::internal(std::string("nul\0bell\x07", 9)),
       R"(Internal { message: "nul\0bell\u{7}" })"},
  };
  for (const auto& c : cases) {
    // No trace is needed here, since a failure prints both strings and each begins with its
    // variant name.
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace kestrune
