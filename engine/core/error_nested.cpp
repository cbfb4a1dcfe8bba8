// Messages, diagnostic texts and batch categories of the errors nested inside
// CommerceError, the boxed error object of the `Other` variants, and the
// shared debug-text builder.
#include "engine/core/error_nested.hpp"

#include <cstdio>

#include "engine/core/error_debug.hpp"

namespace kestrune {

// ---------------------------------------------------------------------------
// Debug texts.

std::string debug_quoted(std::string_view text) {
  // Works byte by byte in a single pass and assumes UTF-8 input without checking it. The reserve
  // covers the text plus its two quotes; each escape makes the result longer than that, so the
  // string may still grow.
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The unsigned view matters where char is signed: a byte such as 0xc3 would otherwise be
    // negative, pass the `c < 0x20` test below and be escaped as a control character.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      // In this switch `continue` moves on to the next byte of the loop, so a character with a
      // short escape never reaches the hex escapes or the plain copy further down.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      // An embedded NUL gets here because the loop runs on the view's size and does not stop at a
      // terminator.
      case '\0': out += "\\0"; continue;
      default: break;
    }
    char buf[16];
    if (c < 0x20 || c == 0x7f) {
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      out += buf;
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // C1 control characters (U+0080 to U+009F) are escaped as well.
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
      out += buf;
      ++i;
    } else {
      // Other bytes pass through unchanged, including those of multi-byte characters, so accented
      // or non-Latin text stays readable in the diagnostics.
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

namespace error_debug {

// Starts a field for the four appenders below. The first call opens the brace and later calls
// write a comma instead: expected and then got give ` { expected: "USD"` followed by `, got:
// "EUR"`. A field's value must be appended right after this call.
void Record::open(std::string_view field) {
  out_ += fields_ ? ", " : " { ";
  fields_ = true;
  out_ += field;
  out_ += ": ";
}

// For free text: the value is quoted and escaped, so quotes or line breaks inside it can't be
// mistaken for the structure of the record. Returning the record lets calls be chained, and fields
// print in call order.
Record& Record::text(std::string_view field, std::string_view value) {
  open(field);
  out_ += debug_quoted(value);
  return *this;
}

// Appends the value with no quotes and no escaping. The nested errors use it for their `id`
// fields, which therefore print bare, while other strings go through text().
Record& Record::raw(std::string_view field, std::string_view value) {
  open(field);
  out_ += value;
  return *this;
}

// Takes signed values; the 32-bit migration version widens to this type without loss, sign
// included.
Record& Record::num(std::string_view field, std::int64_t value) {
  open(field);
  out_ += std::to_string(value);
  return *this;
}

// Kept apart from num() because an unsigned value above the signed 64-bit maximum would print as
// negative there.
Record& Record::unum(std::string_view field, std::uint64_t value) {
  open(field);
  out_ += std::to_string(value);
  return *this;
}

}  // namespace error_debug

using error_debug::Record;

// ---------------------------------------------------------------------------
// Boxed error objects.

ErrorObject::~ErrorObject() = default;

// Calls the virtual message(), so a derived class that overrides just message() gets a matching
// debug text. The cause is not part of this rendering; it has to be reached through source().
std::string ErrorObject::debug() const { return debug_quoted(message()); }

namespace {

// The concrete type behind make_boxed_error(). It is local to this file, so callers depend on
// ErrorObject alone. Its members are set once in the constructor and nothing changes them later,
// which is what allows many errors to share one object.
class MessageError final : public ErrorObject {
 public:
  MessageError(std::string message, BoxedError source)
      : message_(std::move(message)), source_(std::move(source)) {}
  std::string message() const override { return message_; }
  // Hands out a non-owning pointer, null when there is no cause. It stays valid as long as this
  // object lives, since source_ shares ownership of the cause.
  const ErrorObject* source() const override { return source_.get(); }

 private:
  std::string message_;
  BoxedError source_;
};

}  // namespace

// Takes both arguments by value and moves them in. Chains are built from the innermost cause
// outwards: the box for the root cause is made first and then passed as the source of the next
// one.
BoxedError make_boxed_error(std::string message, BoxedError source) {
  return std::make_shared<const MessageError>(std::move(message), std::move(source));
}

// Walks both cause chains in step. The loop ends with true when the pointers meet, either at a
// shared object, whose remaining chain is then identical, or at null when both chains end
// together. With "save failed" caused by "disk full" against "save failed" with no cause, the
// first messages match, then one side is null and the result is false. Dynamic types and debug
// texts are not compared.
bool boxed_errors_equal(const ErrorObject* a, const ErrorObject* b) {
  while (a != b) {
    if (a == nullptr || b == nullptr || a->message() != b->message()) return false;
    a = a->source();
    b = b->source();
  }
  return true;
}

// StateTransitionError<Label>::debug() picks between these two overloads by label type: a plain
// string is just quoted, while an OrderStatusLabel also shows its type name.
std::string label_debug(const std::string& s) { return debug_quoted(s); }
std::string label_debug(const OrderStatusLabel& l) {
  return error_debug::tuple("OrderStatusLabel", debug_quoted(l.text));
}

namespace {

// The pieces every `Other` variant shares.
std::string other_message(const OtherError& o) { return o.error ? o.error->message() : std::string(); }
// An empty box is allowed: it gives an empty message, an empty inner text here and no cause, so a
// default-built OtherError can be rendered without dereferencing null.
std::string other_debug(const OtherError& o) {
  return error_debug::tuple("Other", o.error ? o.error->debug() : std::string());
}
// Returns the cause of the boxed error and not the boxed error itself. The enclosing error already
// shows the box's message as its own, so returning the box would make a reader who walks the chain
// see that message twice.
const ErrorObject* other_source(const OtherError& o) { return o.error ? o.error->source() : nullptr; }

// A template because each error class has its own variant type. The lookup is by type, so the
// variant must list OtherError exactly once; for any other alternative held, the result is null.
template <typename Variant>
const ErrorObject* nested_source(const Variant& v) {
  const OtherError* other = std::get_if<OtherError>(&v);
  return other ? other_source(*other) : nullptr;
}

// Serves both label types: orders carry OrderStatusLabel, returns and payments carry plain
// strings.
template <typename T>
std::string transition_debug(const StateTransitionError<T>& t) {
  return error_debug::tuple("InvalidTransition", t.debug());
}

}  // namespace

// ---------------------------------------------------------------------------
// OrderError.

std::string OrderError::message() const {
  // kind() is the variant's index cast to Kind, so the enumerators and the variant's alternatives
  // must stay in the same order. CannotRefund is 2 in both, for example. If they drift apart,
  // std::get throws std::bad_variant_access or a case renders the wrong alternative. The same
  // holds for each error class below.
  switch (kind()) {
    case Kind::NotFound: return "order not found: " + std::get<NotFound>(value_).id;
    case Kind::CannotCancel:
      return "order cannot be cancelled in status: " + std::get<CannotCancel>(value_).status;
    case Kind::CannotRefund:
      return "order cannot be refunded: " + std::get<CannotRefund>(value_).reason;
    case Kind::InvalidTransition: return std::get<InvalidTransition>(value_).transition.message();
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  // Reached when no case matches, as with a variant left valueless by an exception during
  // assignment: its index then casts to 255, which is no Kind. The result is an empty text.
  return {};
}

std::string OrderError::debug() const {
  switch (kind()) {
    // The id is printed bare, whereas status and reason below are quoted as free text.
    case Kind::NotFound: return Record("NotFound").raw("id", std::get<NotFound>(value_).id).str();
    case Kind::CannotCancel:
      return Record("CannotCancel").text("status", std::get<CannotCancel>(value_).status).str();
    case Kind::CannotRefund:
      return Record("CannotRefund").text("reason", std::get<CannotRefund>(value_).reason).str();
    case Kind::InvalidTransition:
      return transition_debug(std::get<InvalidTransition>(value_).transition);
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

// Refused cancellations, refunds and transitions all count as kBatchCategoryOther, not as
// conflicts.
std::uint8_t OrderError::batch_category() const {
  return kind() == Kind::NotFound ? kBatchCategoryNotFound : kBatchCategoryOther;
}

const ErrorObject* OrderError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// InventoryError.

std::string InventoryError::message() const {
  switch (kind()) {
    case Kind::ItemNotFound: return "inventory item not found: " + std::get<ItemNotFound>(value_).key;
    // The braces give `f` a scope of its own; without them the later case labels would jump past
    // its initialisation, which C++ rejects.
    case Kind::InsufficientStock: {
      const auto& f = std::get<InsufficientStock>(value_);
      // The quantities are already strings and are joined as given: sku A-1, requested 5 and
      // available 2 read "insufficient stock for A-1: requested 5, available 2".
      return "insufficient stock for " + f.sku + ": requested " + f.requested + ", available " +
             f.available;
    }
    case Kind::ReservationNotFound:
      return "reservation not found: " + std::get<ReservationNotFound>(value_).id;
    case Kind::ReservationExpired:
      return "reservation expired: " + std::get<ReservationExpired>(value_).id;
    case Kind::DuplicateSku: return "duplicate SKU: " + std::get<DuplicateSku>(value_).sku;
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  return {};
}

std::string InventoryError::debug() const {
  switch (kind()) {
    case Kind::ItemNotFound:
      // An item is looked up by a text key, so it is quoted here, unlike the reservation ids
      // below.
      return Record("ItemNotFound").text("key", std::get<ItemNotFound>(value_).key).str();
    case Kind::InsufficientStock: {
      const auto& f = std::get<InsufficientStock>(value_);
      return Record("InsufficientStock")
          .text("sku", f.sku)
          .text("requested", f.requested)
          .text("available", f.available)
          .str();
    }
    case Kind::ReservationNotFound:
      return Record("ReservationNotFound").raw("id", std::get<ReservationNotFound>(value_).id).str();
    case Kind::ReservationExpired:
      return Record("ReservationExpired").raw("id", std::get<ReservationExpired>(value_).id).str();
    case Kind::DuplicateSku:
      return Record("DuplicateSku").text("sku", std::get<DuplicateSku>(value_).sku).str();
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

std::uint8_t InventoryError::batch_category() const {
  switch (kind()) {
    case Kind::ItemNotFound:
    case Kind::ReservationNotFound: return kBatchCategoryNotFound;
    case Kind::DuplicateSku: return kBatchCategoryConflict;
    // Takes in InsufficientStock, ReservationExpired and Other. A newly added Kind also lands here
    // without a compiler warning, so its category has to be chosen deliberately.
    default: return kBatchCategoryOther;
  }
}

const ErrorObject* InventoryError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// CustomerError.

std::string CustomerError::message() const {
  switch (kind()) {
    case Kind::NotFound: return "customer not found: " + std::get<NotFound>(value_).id;
    case Kind::EmailAlreadyExists:
      return "email already exists: " + std::get<EmailAlreadyExists>(value_).email;
    case Kind::NotActive: return "customer is not active";
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  return {};
}

std::string CustomerError::debug() const {
  switch (kind()) {
    case Kind::NotFound: return Record("NotFound").raw("id", std::get<NotFound>(value_).id).str();
    case Kind::EmailAlreadyExists:
      return Record("EmailAlreadyExists")
          .text("email", std::get<EmailAlreadyExists>(value_).email)
          .str();
    // Variants without fields render as their bare name, with no braces.
    case Kind::NotActive: return "NotActive";
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

std::uint8_t CustomerError::batch_category() const {
  switch (kind()) {
    case Kind::NotFound: return kBatchCategoryNotFound;
    // An email that is already taken is a clash with existing data, grouped with duplicate SKUs
    // and duplicate slugs.
    case Kind::EmailAlreadyExists: return kBatchCategoryConflict;
    default: return kBatchCategoryOther;
  }
}

const ErrorObject* CustomerError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// ProductError.

std::string ProductError::message() const {
  switch (kind()) {
    case Kind::NotFound: return "product not found: " + std::get<NotFound>(value_).id;
    case Kind::VariantNotFound:
      return "product variant not found: " + std::get<VariantNotFound>(value_).id;
    case Kind::DuplicateSlug:
      return "duplicate product slug: " + std::get<DuplicateSlug>(value_).slug;
    case Kind::NotPurchasable: return "product is not purchasable";
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  return {};
}

std::string ProductError::debug() const {
  switch (kind()) {
    case Kind::NotFound: return Record("NotFound").raw("id", std::get<NotFound>(value_).id).str();
    case Kind::VariantNotFound:
      return Record("VariantNotFound").raw("id", std::get<VariantNotFound>(value_).id).str();
    case Kind::DuplicateSlug:
      return Record("DuplicateSlug").text("slug", std::get<DuplicateSlug>(value_).slug).str();
    case Kind::NotPurchasable: return "NotPurchasable";
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

std::uint8_t ProductError::batch_category() const {
  switch (kind()) {
    case Kind::NotFound:
    // A missing variant shares the category of a missing product; the two can be told apart by
    // message() or kind(), not by the category.
    case Kind::VariantNotFound: return kBatchCategoryNotFound;
    case Kind::DuplicateSlug: return kBatchCategoryConflict;
    default: return kBatchCategoryOther;
  }
}

const ErrorObject* ProductError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// ReturnError.

std::string ReturnError::message() const {
  switch (kind()) {
    case Kind::NotFound: return "return not found: " + std::get<NotFound>(value_).id;
    case Kind::CannotApprove:
      return "return cannot be approved in status: " + std::get<CannotApprove>(value_).status;
    case Kind::PeriodExpired: return "return period expired";
    case Kind::ItemNotEligible: return "item not eligible for return";
    case Kind::InvalidTransition: return std::get<InvalidTransition>(value_).transition.message();
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  return {};
}

std::string ReturnError::debug() const {
  switch (kind()) {
    case Kind::NotFound: return Record("NotFound").raw("id", std::get<NotFound>(value_).id).str();
    case Kind::CannotApprove:
      return Record("CannotApprove").text("status", std::get<CannotApprove>(value_).status).str();
    case Kind::PeriodExpired: return "PeriodExpired";
    case Kind::ItemNotEligible: return "ItemNotEligible";
    case Kind::InvalidTransition:
      // The labels are plain strings here, so the states appear as quoted text without the
      // OrderStatusLabel name seen in order errors.
      return transition_debug(std::get<InvalidTransition>(value_).transition);
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

// An expired period, an ineligible item and a refused approval all fall under kBatchCategoryOther.
std::uint8_t ReturnError::batch_category() const {
  return kind() == Kind::NotFound ? kBatchCategoryNotFound : kBatchCategoryOther;
}

const ErrorObject* ReturnError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// PaymentError.

std::string PaymentError::message() const {
  switch (kind()) {
    case Kind::NotFound: return "payment not found: " + std::get<NotFound>(value_).id;
    case Kind::Declined: return "payment declined: " + std::get<Declined>(value_).reason;
    case Kind::RefundFailed: return "refund failed: " + std::get<RefundFailed>(value_).reason;
    case Kind::CurrencyMismatch: {
      const auto& f = std::get<CurrencyMismatch>(value_);
      return "currency mismatch: expected " + f.expected + ", got " + f.got;
    }
    case Kind::InvalidTransition: return std::get<InvalidTransition>(value_).transition.message();
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  return {};
}

std::string PaymentError::debug() const {
  switch (kind()) {
    case Kind::NotFound: return Record("NotFound").raw("id", std::get<NotFound>(value_).id).str();
    case Kind::Declined:
      return Record("Declined").text("reason", std::get<Declined>(value_).reason).str();
    case Kind::RefundFailed:
      return Record("RefundFailed").text("reason", std::get<RefundFailed>(value_).reason).str();
    case Kind::CurrencyMismatch: {
      const auto& f = std::get<CurrencyMismatch>(value_);
      // The order of these calls is the order in the output, so swapping them changes the debug
      // text.
      return Record("CurrencyMismatch").text("expected", f.expected).text("got", f.got).str();
    }
    case Kind::InvalidTransition:
      return transition_debug(std::get<InvalidTransition>(value_).transition);
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

std::uint8_t PaymentError::batch_category() const {
  return kind() == Kind::NotFound ? kBatchCategoryNotFound : kBatchCategoryOther;
}

const ErrorObject* PaymentError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// ShippingError.

std::string ShippingError::message() const {
  switch (kind()) {
    case Kind::NotFound: return "shipment not found: " + std::get<NotFound>(value_).id;
    case Kind::CarrierError: return "carrier error: " + std::get<CarrierError>(value_).reason;
    case Kind::InvalidTrackingNumber:
      return "invalid tracking number: " + std::get<InvalidTrackingNumber>(value_).tracking_number;
    case Kind::Other: return other_message(std::get<Other>(value_));
  }
  return {};
}

std::string ShippingError::debug() const {
  switch (kind()) {
    case Kind::NotFound: return Record("NotFound").raw("id", std::get<NotFound>(value_).id).str();
    case Kind::CarrierError: {
      const auto& f = std::get<CarrierError>(value_);
      return Record("CarrierError").text("carrier", f.carrier).text("reason", f.reason).str();
    }
    case Kind::InvalidTrackingNumber:
      // The tracking number is rendered by position, without a field name, so it is quoted by
      // hand; tuple() is given text that is already rendered.
      return error_debug::tuple(
          "InvalidTrackingNumber",
          debug_quoted(std::get<InvalidTrackingNumber>(value_).tracking_number));
    case Kind::Other: return other_debug(std::get<Other>(value_));
  }
  return {};
}

std::uint8_t ShippingError::batch_category() const {
  return kind() == Kind::NotFound ? kBatchCategoryNotFound : kBatchCategoryOther;
}

const ErrorObject* ShippingError::source() const { return nested_source(value_); }

// ---------------------------------------------------------------------------
// StorageError.

std::string StorageError::message() const {
  switch (kind()) {
    case Kind::ConnectionFailed: {
      const auto& f = std::get<ConnectionFailed>(value_);
      return "Connection failed to " + f.url + ": " + f.message;
    }
    case Kind::QueryFailed: {
      const auto& f = std::get<QueryFailed>(value_);
      // The operation is left out of the message and appears in debug() alone.
      return "Query failed on " + f.table + ": " + f.message;
    }
    case Kind::ConstraintViolation: {
      const auto& f = std::get<ConstraintViolation>(value_);
      return "Constraint violation on " + f.table + ": " + f.constraint + " - " + f.message;
    }
    case Kind::MigrationFailed: {
      const auto& f = std::get<MigrationFailed>(value_);
      return "Migration " + std::to_string(f.version) + " failed: " + f.message;
    }
    case Kind::TransactionFailed:
      return "Transaction failed: " + std::get<TransactionFailed>(value_).message;
    case Kind::PoolExhausted:
      // The number is the timeout in milliseconds with the unit attached, so 5000 reads
      // "Connection pool exhausted after 5000ms".
      return "Connection pool exhausted after " +
             std::to_string(std::get<PoolExhausted>(value_).timeout_ms) + "ms";
    case Kind::SerializationError: {
      const auto& f = std::get<SerializationError>(value_);
      return "Serialization error for " + f.field + ": " + f.message;
    }
    // This Other is StorageError's own struct holding a plain string, not the boxed OtherError.
    // There is no null box to handle and no cause to report, and the message gets a prefix that
    // the other classes' Other variants don't have.
    case Kind::Other: return "Database error: " + std::get<Other>(value_).message;
  }
  return {};
}

std::string StorageError::debug() const {
  switch (kind()) {
    case Kind::ConnectionFailed: {
      const auto& f = std::get<ConnectionFailed>(value_);
      return Record("ConnectionFailed").text("url", f.url).text("message", f.message).str();
    }
    case Kind::QueryFailed: {
      const auto& f = std::get<QueryFailed>(value_);
      return Record("QueryFailed")
          .text("table", f.table)
          .text("operation", f.operation)
          .text("message", f.message)
          .str();
    }
    case Kind::ConstraintViolation: {
      const auto& f = std::get<ConstraintViolation>(value_);
      return Record("ConstraintViolation")
          .text("table", f.table)
          .text("constraint", f.constraint)
          .text("message", f.message)
          .str();
    }
    case Kind::MigrationFailed: {
      const auto& f = std::get<MigrationFailed>(value_);
      return Record("MigrationFailed").num("version", f.version).text("message", f.message).str();
    }
    case Kind::TransactionFailed:
      return Record("TransactionFailed")
          .text("message", std::get<TransactionFailed>(value_).message)
          .str();
    case Kind::PoolExhausted:
      return Record("PoolExhausted")
          .unum("timeout_ms", std::get<PoolExhausted>(value_).timeout_ms)
          .str();
    case Kind::SerializationError: {
      const auto& f = std::get<SerializationError>(value_);
      return Record("SerializationError").text("field", f.field).text("message", f.message).str();
    }
    case Kind::Other:
      // Rendered as a record with a named field, unlike the other classes, whose Other goes
      // through other_debug() as a tuple.
      return Record("Other").text("message", std::get<Other>(value_).message).str();
  }
  return {};
}

}  // namespace kestrune
