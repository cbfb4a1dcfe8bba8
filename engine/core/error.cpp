// CommerceError: factories, messages, diagnostic texts, batch categories and
// equality of the 46 variants.
#include "engine/core/error.hpp"

#include <array>
#include <concepts>
#include <ostream>
#include <type_traits>

#include "engine/core/enum_table.hpp"
#include "engine/core/error_debug.hpp"
#include "engine/core/error_fields.hpp"

namespace kestrune {

namespace ce = commerce_error;
using error_debug::Record;

namespace {

// The position in this list is the numeric value of the Kind, which make() takes from the index of
// the variant alternative. The enumerators, the alternatives and these names therefore have to
// keep one common order; a swap of two names here still compiles and mislabels both errors.
constexpr std::array<std::string_view, CommerceError::kKindCount> kKindNames = {
    "OrderNotFound", "OrderCannotBeCancelled", "OrderCannotBeRefunded",
    "InvalidOrderStatusTransition", "InventoryItemNotFound", "InsufficientStock",
    "ShipmentExceedsOrdered", "RefundExceedsCaptured", "CaptureExceedsOrderTotal",
    "ReturnOrderNotShipped", "ReturnExceedsReturnable", "JournalEntryUnbalanced",
    "JournalLineNotSingleSided", "MoneyScaleExceedsCurrency", "ReservationNotFound",
    "ReservationExpired", "DuplicateSku", "CustomerNotFound", "EmailAlreadyExists",
    "CustomerNotActive", "ProductNotFound", "ProductVariantNotFound", "DuplicateSlug",
    "ProductNotPurchasable", "ReturnNotFound", "ReturnCannotBeApproved", "ReturnPeriodExpired",
    "ItemNotEligibleForReturn", "ValidationError", "InvalidInput", "DatabaseError", "Database",
    "NotFound", "Conflict", "OptimisticLockFailure", "VersionConflict", "ExternalServiceError",
    "Order", "Inventory", "Customer", "Product", "Return", "Payment", "Shipping", "Internal",
    "NotPermitted",
};
// Building the table checks at compile time that the names are as many as the enumerators, not
// empty and all different. A new Kind without a name would leave an empty text at the end of the
// array and stop the build.
constexpr EnumTable<CommerceError::Kind> kKindNameTable{{.texts = kKindNames}};

// The difference of two 64-bit values can leave the 64-bit range; it is
// computed and printed exactly.
std::string difference_text(std::int64_t a, std::int64_t b) {
  // Both operands are widened before the subtraction; subtracting first could overflow the signed
  // 64-bit type, which is undefined. The lowest value minus the highest gives -(2^64 - 1), which
  // fits easily in 128 bits.
  __int128 d = static_cast<__int128>(a) - static_cast<__int128>(b);
  const bool negative = d < 0;
  // Adding one before negating and one again afterwards gives the magnitude without negating the
  // lowest signed value, which has no positive counterpart. For d = -5 this is -(-4) + 1 = 5.
  unsigned __int128 m = negative ? static_cast<unsigned __int128>(-(d + 1)) + 1
                                 : static_cast<unsigned __int128>(d);
  std::string digits;
  // The body runs once before the test, so a difference of zero prints as "0" and not as an empty
  // text.
  do {
    // The remainders arrive from the lowest digit up, so each goes to the front: 120 builds "0",
    // "20", "120".
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  return negative ? "-" + digits : digits;
}

// Narrower signed counts widen to 64 bits without loss, so one helper serves the 32-bit quantities
// and the 64-bit ones.
std::string s(std::int64_t v) { return std::to_string(v); }

// --- Messages, one per variant. ---------------------------------------------

std::string message_of(const ce::OrderNotFound& f) { return "Order not found: " + f.id; }
// The visitor in message() selects among these overloads by the type of the active alternative, so
// an alternative that no overload accepts stops the build instead of yielding an empty message at
// run time.
std::string message_of(const ce::OrderCannotBeCancelled& f) {
  return "Order cannot be cancelled in status: " + f.status;
}
std::string message_of(const ce::OrderCannotBeRefunded& f) {
  return "Order cannot be refunded: " + f.reason;
}
std::string message_of(const ce::InvalidOrderStatusTransition& f) {
  return "Invalid order status transition from " + f.from + " to " + f.to;
}
std::string message_of(const ce::InventoryItemNotFound& f) {
  return "Inventory item not found: " + f.item;
}
// The quantities are already texts and are inserted as the caller formatted them; nothing here
// rounds or compares them.
std::string message_of(const ce::InsufficientStock& f) {
  return "Insufficient stock for SKU " + f.sku + ": requested " + f.requested + ", available " +
         f.available;
}
std::string message_of(const ce::ShipmentExceedsOrdered& f) {
  return "Shipment exceeds ordered quantity for order item " + f.order_item_id + ": requested " +
         s(f.requested) + ", remaining " + s(f.remaining);
}
std::string message_of(const ce::RefundExceedsCaptured& f) {
  return "Refund amount " + f.requested + " exceeds the refundable balance of payment " +
         f.payment_id + ": " + f.captured + " captured, " + f.already_refunded +
         " already refunded or in flight";
}
std::string message_of(const ce::CaptureExceedsOrderTotal& f) {
  return "Payment of " + f.requested + " would exceed order " + f.order_id + " total " +
         f.order_total + ": " + f.already_captured + " already captured or in flight";
}
std::string message_of(const ce::ReturnOrderNotShipped& f) {
  return "Order " + f.order_id +
         " must be shipped or delivered before a return can be requested (current status: " +
         f.status + ")";
}
// The remaining quantity is derived here and is not a field. With returnable 5, already_returned
// 3, requested 4 and basis "shipped" the text says "Cannot return 4 ... only 2 remain returnable
// (5 shipped, 3 already returned)". Were already_returned the larger, the remainder would print
// with a minus sign.
std::string message_of(const ce::ReturnExceedsReturnable& f) {
  return "Cannot return " + s(f.requested) + " of order item " + f.order_item_id + ": only " +
         difference_text(f.returnable, f.already_returned) + " remain returnable (" +
         s(f.returnable) + " " + f.basis + ", " + s(f.already_returned) + " already returned)";
}
std::string message_of(const ce::JournalEntryUnbalanced& f) {
  return "Journal entry " + f.entry_id + " does not balance: debits " + f.total_debits +
         " != credits " + f.total_credits;
}
std::string message_of(const ce::JournalLineNotSingleSided& f) {
  return "Journal line " + s(f.line_number) + " of entry " + f.entry_id +
         " must have either a positive debit or a positive credit, not both and not neither";
}
std::string message_of(const ce::MoneyScaleExceedsCurrency& f) {
  return "Amount " + f.amount + " has more decimal places than " + f.currency +
         " allows (maximum " + std::to_string(f.allowed_scale) + ")";
}
std::string message_of(const ce::ReservationNotFound& f) {
  return "Inventory reservation not found: " + f.id;
}
std::string message_of(const ce::ReservationExpired& f) {
  return "Inventory reservation expired: " + f.id;
}
std::string message_of(const ce::DuplicateSku& f) { return "Duplicate SKU: " + f.sku; }
std::string message_of(const ce::CustomerNotFound& f) { return "Customer not found: " + f.id; }
std::string message_of(const ce::EmailAlreadyExists& f) {
  return "Email already exists: " + f.email;
}
std::string message_of(const ce::CustomerNotActive&) { return "Customer is not active"; }
std::string message_of(const ce::ProductNotFound& f) { return "Product not found: " + f.id; }
std::string message_of(const ce::ProductVariantNotFound& f) {
  return "Product variant not found: " + f.id;
}
std::string message_of(const ce::DuplicateSlug& f) { return "Duplicate product slug: " + f.slug; }
std::string message_of(const ce::ProductNotPurchasable&) { return "Product is not purchasable"; }
std::string message_of(const ce::ReturnNotFound& f) { return "Return not found: " + f.id; }
std::string message_of(const ce::ReturnCannotBeApproved& f) {
  return "Return cannot be approved in status: " + f.status;
}
std::string message_of(const ce::ReturnPeriodExpired&) { return "Return period expired"; }
std::string message_of(const ce::ItemNotEligibleForReturn&) {
  return "Item not eligible for return";
}
std::string message_of(const ce::ValidationError& f) { return "Validation error: " + f.message; }
std::string message_of(const ce::InvalidInput& f) {
  return "Invalid input: " + f.field + " - " + f.message;
}
std::string message_of(const ce::DatabaseError& f) { return "Database error: " + f.message; }
// The wrapped storage error speaks for itself: its message is passed on without a prefix, unlike
// DatabaseError, which holds plain text and puts "Database error: " before it.
std::string message_of(const ce::Database& f) { return f.error.message(); }
std::string message_of(const ce::NotFound&) { return "Record not found"; }
std::string message_of(const ce::Conflict& f) { return "Conflict: " + f.message; }
std::string message_of(const ce::OptimisticLockFailure&) {
  return "Optimistic lock failure: record was modified";
}
std::string message_of(const ce::VersionConflict& f) {
  return "Version conflict on " + f.entity + " " + f.id + ": expected version " +
         s(f.expected_version);
}
std::string message_of(const ce::ExternalServiceError& f) {
  return "External service error: " + f.message;
}
// This and the other domain wrappers return the nested message unchanged, so the wrapping is
// invisible to a reader of message(); debug() is where the name of the wrapper appears.
std::string message_of(const ce::Order& f) { return f.error.message(); }
std::string message_of(const ce::Inventory& f) { return f.error.message(); }
std::string message_of(const ce::Customer& f) { return f.error.message(); }
std::string message_of(const ce::Product& f) { return f.error.message(); }
std::string message_of(const ce::Return& f) { return f.error.message(); }
std::string message_of(const ce::Payment& f) { return f.error.message(); }
std::string message_of(const ce::Shipping& f) { return f.error.message(); }
std::string message_of(const ce::Internal& f) { return "Internal error: " + f.message; }
std::string message_of(const ce::NotPermitted& f) {
  return "Operation not permitted: " + f.message;
}

// --- Diagnostic texts. Identifiers are shown bare, texts quoted. -------------

std::string debug_of(std::string_view name, const ce::OrderNotFound& f) {
  return Record(name).raw("id", f.id).str();
}
// The record name is passed in by debug() instead of being written in each overload, so the names
// in diagnostic texts come from one table.
std::string debug_of(std::string_view name, const ce::OrderCannotBeCancelled& f) {
  return Record(name).text("status", f.status).str();
}
std::string debug_of(std::string_view name, const ce::OrderCannotBeRefunded& f) {
  return Record(name).text("reason", f.reason).str();
}
std::string debug_of(std::string_view name, const ce::InvalidOrderStatusTransition& f) {
  return Record(name).text("from", f.from).text("to", f.to).str();
}
std::string debug_of(std::string_view name, const ce::InventoryItemNotFound& f) {
  return Record(name).text("item", f.item).str();
}
std::string debug_of(std::string_view name, const ce::InsufficientStock& f) {
  return Record(name)
      .text("sku", f.sku)
      .text("requested", f.requested)
      .text("available", f.available)
      .str();
}
std::string debug_of(std::string_view name, const ce::ShipmentExceedsOrdered& f) {
  return Record(name)
      .raw("order_item_id", f.order_item_id)
      .num("requested", f.requested)
      .num("remaining", f.remaining)
      .str();
}
// The fields are listed in the order the factory fills them, with requested last, and not in the
// order of the message sentence.
std::string debug_of(std::string_view name, const ce::RefundExceedsCaptured& f) {
  return Record(name)
      .raw("payment_id", f.payment_id)
      .text("captured", f.captured)
      .text("already_refunded", f.already_refunded)
      .text("requested", f.requested)
      .str();
}
std::string debug_of(std::string_view name, const ce::CaptureExceedsOrderTotal& f) {
  return Record(name)
      .raw("order_id", f.order_id)
      .text("order_total", f.order_total)
      .text("already_captured", f.already_captured)
      .text("requested", f.requested)
      .str();
}
std::string debug_of(std::string_view name, const ce::ReturnOrderNotShipped& f) {
  return Record(name).raw("order_id", f.order_id).text("status", f.status).str();
}
std::string debug_of(std::string_view name, const ce::ReturnExceedsReturnable& f) {
  return Record(name)
      .raw("order_item_id", f.order_item_id)
      .text("basis", f.basis)
      .num("returnable", f.returnable)
      .num("already_returned", f.already_returned)
      .num("requested", f.requested)
      .str();
}
std::string debug_of(std::string_view name, const ce::JournalEntryUnbalanced& f) {
  return Record(name)
      .raw("entry_id", f.entry_id)
      .text("total_debits", f.total_debits)
      .text("total_credits", f.total_credits)
      .str();
}
std::string debug_of(std::string_view name, const ce::JournalLineNotSingleSided& f) {
  return Record(name).raw("entry_id", f.entry_id).num("line_number", f.line_number).str();
}
// The scale goes through unum, the counterpart of num for this unsigned field.
std::string debug_of(std::string_view name, const ce::MoneyScaleExceedsCurrency& f) {
  return Record(name)
      .text("currency", f.currency)
      .text("amount", f.amount)
      .unum("allowed_scale", f.allowed_scale)
      .str();
}
template <typename F>
  requires requires(const F& f) { f.id; }
// Serves the variants whose single field is an id, such as ReservationExpired and
// CustomerNotFound. A non-template overload wins over this one when both fit. A variant with an id
// and further fields needs its own overload, since this one would print the id and silently drop
// the rest.
std::string debug_of(std::string_view name, const F& f) {
  return Record(name).raw("id", f.id).str();
}
std::string debug_of(std::string_view name, const ce::DuplicateSku& f) {
  return Record(name).text("sku", f.sku).str();
}
std::string debug_of(std::string_view name, const ce::EmailAlreadyExists& f) {
  return Record(name).text("email", f.email).str();
}
std::string debug_of(std::string_view name, const ce::DuplicateSlug& f) {
  return Record(name).text("slug", f.slug).str();
}
std::string debug_of(std::string_view name, const ce::ReturnCannotBeApproved& f) {
  return Record(name).text("status", f.status).str();
}
// The generic overload for a message text would also accept this type and would lose the field
// name; being a non-template, this one is preferred.
std::string debug_of(std::string_view name, const ce::InvalidInput& f) {
  return Record(name).text("field", f.field).text("message", f.message).str();
}
// The type has an id, so without this overload the generic one would take it and leave out the
// entity and the version. The id is quoted here as a text, where the generic form shows it bare.
std::string debug_of(std::string_view name, const ce::VersionConflict& f) {
  return Record(name)
      .text("entity", f.entity)
      .text("id", f.id)
      .num("expected_version", f.expected_version)
      .str();
}
// Variants holding one message text.
template <typename F>
  requires requires(const F& f) { { f.message } -> std::convertible_to<std::string>; }
// Chosen for types such as Conflict and Internal. The constraint asks for a data member
// convertible to a string, so wrappers, whose message is a function of the nested error, do not
// qualify. A type with both an id and a message would fit two templates equally well and be
// ambiguous.
std::string debug_of(std::string_view name, const F& f) {
  return Record(name).text("message", f.message).str();
}
// Variants wrapping a nested or storage error.
template <typename F>
  requires requires(const F& f) { f.error.debug(); }
// The nested diagnostic text is placed inside the name of the wrapper, so both layers stay
// visible, which the forwarded message does not offer.
std::string debug_of(std::string_view name, const F& f) {
  return error_debug::tuple(name, f.error.debug());
}
// Variants without fields.
template <typename F>
  requires std::is_empty_v<F>
std::string debug_of(std::string_view name, const F&) {
  // With no fields to show, the kind name is the whole text, for example "CustomerNotActive".
  return std::string(name);
}

// The kind decides the category, and the variant is opened just for the domain wrappers. Both
// arguments must describe the same error: std::get throws std::bad_variant_access when the active
// alternative is not the one the kind names.
std::uint8_t category_of(const ce::FieldsVariant& v, CommerceError::Kind kind) {
  using K = CommerceError::Kind;
  switch (kind) {
    // These are the lookups that found nothing. ReservationExpired is not among them, as the
    // reservation was there, and it falls to the default.
    case K::OrderNotFound:
    case K::InventoryItemNotFound:
    case K::ReservationNotFound:
    case K::CustomerNotFound:
    case K::ProductNotFound:
    case K::ProductVariantNotFound:
    case K::ReturnNotFound:
    case K::NotFound:
      return kBatchCategoryNotFound;
    // Amounts, quantities and journal entries that break a rule share this category with plainly
    // malformed input.
    case K::RefundExceedsCaptured:
    case K::CaptureExceedsOrderTotal:
    case K::ReturnOrderNotShipped:
    case K::ReturnExceedsReturnable:
    case K::JournalEntryUnbalanced:
    case K::JournalLineNotSingleSided:
    case K::MoneyScaleExceedsCurrency:
    case K::ValidationError:
    case K::InvalidInput:
      return kBatchCategoryValidation;
    // Uniqueness clashes and version clashes are grouped together, so a batch caller that must
    // tell a duplicate SKU from a stale version has to look at the kind.
    case K::DuplicateSku:
    case K::EmailAlreadyExists:
    case K::DuplicateSlug:
    case K::Conflict:
    case K::OptimisticLockFailure:
    case K::VersionConflict:
      return kBatchCategoryConflict;
    case K::DatabaseError:
    case K::Database:
      return kBatchCategoryDatabase;
    // A wrapper has no category of its own; the nested error is asked, so two errors of kind Order
    // can fall into different categories.
    case K::Order: return std::get<ce::Order>(v).error.batch_category();
    case K::Inventory: return std::get<ce::Inventory>(v).error.batch_category();
    case K::Customer: return std::get<ce::Customer>(v).error.batch_category();
    case K::Product: return std::get<ce::Product>(v).error.batch_category();
    case K::Return: return std::get<ce::Return>(v).error.batch_category();
    case K::Payment: return std::get<ce::Payment>(v).error.batch_category();
    case K::Shipping: return std::get<ce::Shipping>(v).error.batch_category();
    // Takes the kinds not listed above, among them InsufficientStock, ExternalServiceError,
    // Internal and NotPermitted. A newly added Kind also lands here without any complaint from the
    // switch, so its category has to be considered by hand.
    default:
      return kBatchCategoryOther;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

CommerceError::CommerceError(const CommerceError&) = default;
// Copies the shared pointer on purpose instead of moving it: a moved pointer would leave the
// source with null fields, and its message() or debug() would then dereference null. The source
// stays a complete error, at the price of one reference count increment, and copying a shared_ptr
// cannot throw, so noexcept holds.
CommerceError::CommerceError(CommerceError&& other) noexcept : kind_(other.kind_), fields_(other.fields_) {}
// A copy shares the same fields object; as that object is const, neither holder can change what
// the other reports.
CommerceError& CommerceError::operator=(const CommerceError&) = default;
// Follows the move constructor: the source keeps its kind and its fields and remains usable.
// Assigning an error to itself changes nothing.
CommerceError& CommerceError::operator=(CommerceError&& other) noexcept {
  kind_ = other.kind_;
  fields_ = other.fields_;
  return *this;
}
CommerceError::~CommerceError() = default;

// Expects a non-null pointer and a kind equal to the index of the active alternative. Neither is
// checked here, and the accessors below rely on both.
CommerceError::CommerceError(Kind kind, std::shared_ptr<const commerce_error::Fields> fields)
    : kind_(kind), fields_(std::move(fields)) {}

// The common end of the factories: it takes one filled field struct by value and moves it into a
// shared, immutable holder. The type of the struct alone determines which kind of error results.
template <typename F>
CommerceError CommerceError::make(F fields) {
  auto holder = std::make_shared<const ce::Fields>(ce::Fields{ce::FieldsVariant(std::move(fields))});
  // The kind is read off the variant index, so it cannot disagree with the stored fields as long
  // as Kind and FieldsVariant list their entries in the same order. Inserting an entry into one of
  // them alone would shift the later kinds.
  const auto kind = static_cast<Kind>(holder->value.index());
  // The kind was computed on its own line because the holder is given away here and could not be
  // read afterwards.
  return CommerceError(kind, std::move(holder));
}

// A value outside the table yields an empty text and not a failure, because the table lookup
// checks the index.
std::string_view CommerceError::kind_name(Kind kind) { return kKindNameTable.text(kind); }

std::string CommerceError::message() const {
  return std::visit([](const auto& f) { return message_of(f); }, fields_->value);
}

std::string CommerceError::debug() const {
  // The lambda captures this to reach kind_name(); the field structs do not carry their own names.
  return std::visit([this](const auto& f) { return debug_of(kind_name(), f); }, fields_->value);
}

std::uint8_t CommerceError::batch_category() const { return category_of(fields_->value, kind_); }

// For a wrapper this returns the source of the nested error, not the nested error itself. As
// message() already speaks with the nested error's words, a caller walking the chain does not meet
// the same message twice.
const ErrorObject* CommerceError::source() const {
  // The explicit return type is needed because std::visit requires one type for all alternatives,
  // and nullptr alone would be deduced as a different one.
  return std::visit(
      [](const auto& f) -> const ErrorObject* {
        // Decided at compile time for each alternative: types without a nested error that offers
        // source() never instantiate the call and report null, meaning no deeper cause.
        if constexpr (requires { f.error.source(); }) {
          return f.error.source();
        } else {
          return nullptr;
        }
      },
      fields_->value);
}

bool CommerceError::operator==(const CommerceError& other) const {
  // Different kinds settle the answer first. Copies of one error share their fields, so equal
  // pointers avoid the deep comparison; errors built separately with the same contents still
  // compare equal through the variant.
  return kind_ == other.kind_ && (fields_ == other.fields_ || fields_->value == other.fields_->value);
}

std::ostream& operator<<(std::ostream& os, const CommerceError& error) {
  // Streams the diagnostic text, which carries the kind name and the fields, and not the sentence
  // from message().
  return os << error.debug();
}

// --- Factories. -------------------------------------------------------------

CommerceError CommerceError::order_not_found(std::string_view id) {
  return make(ce::OrderNotFound{std::string(id)});
}
// Texts taken by value are moved on into the fields, so a caller passing a temporary pays for no
// copy. Identifiers taken as string_view are instead copied into an owned string, so the error
// does not depend on the caller's buffer.
CommerceError CommerceError::order_cannot_be_cancelled(std::string status) {
  return make(ce::OrderCannotBeCancelled{std::move(status)});
}
CommerceError CommerceError::order_cannot_be_refunded(std::string reason) {
  return make(ce::OrderCannotBeRefunded{std::move(reason)});
}
CommerceError CommerceError::invalid_order_status_transition(std::string from, std::string to) {
  return make(ce::InvalidOrderStatusTransition{std::move(from), std::move(to)});
}
CommerceError CommerceError::inventory_item_not_found(std::string item) {
  return make(ce::InventoryItemNotFound{std::move(item)});
}
// Requested comes before available. Both are plain strings, so the compiler does not notice
// swapped arguments.
CommerceError CommerceError::insufficient_stock(std::string sku, std::string requested,
                                                std::string available) {
  return make(ce::InsufficientStock{std::move(sku), std::move(requested), std::move(available)});
}
CommerceError CommerceError::shipment_exceeds_ordered(std::string_view order_item_id,
                                                      std::int32_t requested,
                                                      std::int32_t remaining) {
  return make(ce::ShipmentExceedsOrdered{std::string(order_item_id), requested, remaining});
}
// The three amounts share one type and differ by position alone: captured, already refunded,
// requested. A mix-up compiles and shows only in the wording of the message.
CommerceError CommerceError::refund_exceeds_captured(std::string_view payment_id,
                                                     std::string captured,
                                                     std::string already_refunded,
                                                     std::string requested) {
  return make(ce::RefundExceedsCaptured{std::string(payment_id), std::move(captured),
                                        std::move(already_refunded), std::move(requested)});
}
// The order total comes first and the new amount last, in parallel to refund_exceeds_captured.
CommerceError CommerceError::capture_exceeds_order_total(std::string_view order_id,
                                                         std::string order_total,
                                                         std::string already_captured,
                                                         std::string requested) {
  return make(ce::CaptureExceedsOrderTotal{std::string(order_id), std::move(order_total),
                                           std::move(already_captured), std::move(requested)});
}
CommerceError CommerceError::return_order_not_shipped(std::string_view order_id,
                                                      std::string status) {
  return make(ce::ReturnOrderNotShipped{std::string(order_id), std::move(status)});
}
// Stores the numbers as given and does not test that the request really exceeds the remainder;
// that decision belongs to the caller. The basis is a word placed after the returnable count in
// the message.
CommerceError CommerceError::return_exceeds_returnable(std::string_view order_item_id,
                                                       std::string_view basis,
                                                       std::int64_t returnable,
                                                       std::int64_t already_returned,
                                                       std::int64_t requested) {
  return make(ce::ReturnExceedsReturnable{std::string(order_item_id), std::string(basis),
                                          returnable, already_returned, requested});
}
// Debits come before credits, and the totals are texts, so they appear with the precision the
// caller chose.
CommerceError CommerceError::journal_entry_unbalanced(std::string_view entry_id,
                                                      std::string total_debits,
                                                      std::string total_credits) {
  return make(ce::JournalEntryUnbalanced{std::string(entry_id), std::move(total_debits),
                                         std::move(total_credits)});
}
CommerceError CommerceError::journal_line_not_single_sided(std::string_view entry_id,
                                                           std::int32_t line_number) {
  return make(ce::JournalLineNotSingleSided{std::string(entry_id), line_number});
}
// The currency comes first here, while the message names the amount first.
CommerceError CommerceError::money_scale_exceeds_currency(std::string currency, std::string amount,
                                                          std::uint32_t allowed_scale) {
  return make(ce::MoneyScaleExceedsCurrency{std::move(currency), std::move(amount), allowed_scale});
}
CommerceError CommerceError::reservation_not_found(std::string_view id) {
  return make(ce::ReservationNotFound{std::string(id)});
}
CommerceError CommerceError::reservation_expired(std::string_view id) {
  return make(ce::ReservationExpired{std::string(id)});
}
CommerceError CommerceError::duplicate_sku(std::string sku) {
  return make(ce::DuplicateSku{std::move(sku)});
}
CommerceError CommerceError::customer_not_found(std::string_view id) {
  return make(ce::CustomerNotFound{std::string(id)});
}
CommerceError CommerceError::email_already_exists(std::string email) {
  return make(ce::EmailAlreadyExists{std::move(email)});
}
// Variants without fields go through make() as well, so they also own a holder and the accessors
// need no special case for them.
CommerceError CommerceError::customer_not_active() { return make(ce::CustomerNotActive{}); }
CommerceError CommerceError::product_not_found(std::string_view id) {
  return make(ce::ProductNotFound{std::string(id)});
}
CommerceError CommerceError::product_variant_not_found(std::string_view id) {
  return make(ce::ProductVariantNotFound{std::string(id)});
}
CommerceError CommerceError::duplicate_slug(std::string slug) {
  return make(ce::DuplicateSlug{std::move(slug)});
}
CommerceError CommerceError::product_not_purchasable() { return make(ce::ProductNotPurchasable{}); }
CommerceError CommerceError::return_not_found(std::string_view id) {
  return make(ce::ReturnNotFound{std::string(id)});
}
CommerceError CommerceError::return_cannot_be_approved(std::string status) {
  return make(ce::ReturnCannotBeApproved{std::move(status)});
}
CommerceError CommerceError::return_period_expired() { return make(ce::ReturnPeriodExpired{}); }
CommerceError CommerceError::item_not_eligible_for_return() {
  return make(ce::ItemNotEligibleForReturn{});
}
CommerceError CommerceError::validation_error(std::string message) {
  return make(ce::ValidationError{std::move(message)});
}
// The field name comes first, then the complaint; the message joins them as "Invalid input:
// quantity - must be positive".
CommerceError CommerceError::invalid_input(std::string field, std::string message) {
  return make(ce::InvalidInput{std::move(field), std::move(message)});
}
CommerceError CommerceError::database_error(std::string message) {
  return make(ce::DatabaseError{std::move(message)});
}
// Keeps the whole storage error, so its own message and diagnostic text stay reachable.
// database_error() keeps a text alone; both fall into the database category.
CommerceError CommerceError::storage(StorageError error) {
  return make(ce::Database{std::move(error)});
}
// Names neither entity nor id, so callers that know them give more detail through a specific
// factory such as customer_not_found().
CommerceError CommerceError::not_found() { return make(ce::NotFound{}); }
CommerceError CommerceError::conflict(std::string message) {
  return make(ce::Conflict{std::move(message)});
}
CommerceError CommerceError::optimistic_lock_failure() { return make(ce::OptimisticLockFailure{}); }
// The entity and the id are texts, which lets one factory serve any record type: "order", "42" and
// 3 give "Version conflict on order 42: expected version 3".
CommerceError CommerceError::version_conflict(std::string entity, std::string id,
                                              std::int32_t expected_version) {
  return make(ce::VersionConflict{std::move(entity), std::move(id), expected_version});
}
CommerceError CommerceError::external_service_error(std::string message) {
  return make(ce::ExternalServiceError{std::move(message)});
}
// The domain factories keep the nested error whole, so its message and batch category still answer
// for the wrapper.
CommerceError CommerceError::order(OrderError error) { return make(ce::Order{std::move(error)}); }
CommerceError CommerceError::inventory(InventoryError error) {
  return make(ce::Inventory{std::move(error)});
}
CommerceError CommerceError::customer(CustomerError error) {
  return make(ce::Customer{std::move(error)});
}
CommerceError CommerceError::product(ProductError error) {
  return make(ce::Product{std::move(error)});
}
// Named apart from its siblings because return is a keyword; the variant behind it is still called
// Return.
CommerceError CommerceError::return_error(ReturnError error) {
  return make(ce::Return{std::move(error)});
}
CommerceError CommerceError::payment(PaymentError error) {
  return make(ce::Payment{std::move(error)});
}
CommerceError CommerceError::shipping(ShippingError error) {
  return make(ce::Shipping{std::move(error)});
}
// The text is shown in message() after a fixed prefix, so whatever is put here reaches anyone who
// is shown the message.
CommerceError CommerceError::internal(std::string message) {
  return make(ce::Internal{std::move(message)});
}
CommerceError CommerceError::not_permitted(std::string message) {
  return make(ce::NotPermitted{std::move(message)});
}

}  // namespace kestrune
