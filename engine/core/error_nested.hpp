// The error values that a CommerceError can wrap: the failures of the older
// domain areas (orders, inventory, customers, products, returns, payments,
// shipping), the structured storage failure, the state-transition record and
// the boxed error object that every `Other` variant carries. Each renders its
// own message; the wrapping CommerceError adds nothing to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrune {

// Batch categories reported per failed item of an item-by-item batch. Category 3
// is reserved: no error maps to it.
inline constexpr std::uint8_t kBatchCategoryNotFound = 0;
inline constexpr std::uint8_t kBatchCategoryValidation = 1;
inline constexpr std::uint8_t kBatchCategoryConflict = 2;
inline constexpr std::uint8_t kBatchCategoryDatabase = 4;
inline constexpr std::uint8_t kBatchCategoryOther = 5;

// Diagnostic quoting of a text: double quotes around it, with backslash,
// double quote and control characters escaped. Used by every debug rendering.
std::string debug_quoted(std::string_view text);

// ---------------------------------------------------------------------------
// Boxed error object: any owned, immutable error value with a message and an
// optional underlying cause. Shared ownership keeps the errors that hold one
// cheap to copy; the object never changes after it is built.
class ErrorObject {
 public:
  virtual ~ErrorObject();
  virtual std::string message() const = 0;
  // The error that caused this one, or null.
  virtual const ErrorObject* source() const { return nullptr; }
  // Diagnostic rendering; defaults to the quoted message.
  virtual std::string debug() const;
};
using BoxedError = std::shared_ptr<const ErrorObject>;

// A boxed error with the given message and optional cause.
BoxedError make_boxed_error(std::string message, BoxedError source = nullptr);

// Two boxed errors are equal when they are the same object, or when their
// messages are equal and their cause chains are equal link by link.
bool boxed_errors_equal(const ErrorObject* a, const ErrorObject* b);

// ---------------------------------------------------------------------------
// The text of an order status as carried in an order state-transition error.
struct OrderStatusLabel {
  std::string text;
  bool operator==(const OrderStatusLabel&) const = default;
};

inline const std::string& label_text(const std::string& s) { return s; }
inline const std::string& label_text(const OrderStatusLabel& l) { return l.text; }
std::string label_debug(const std::string& s);
std::string label_debug(const OrderStatusLabel& l);

// A refused state change; `Label` is a plain text or an OrderStatusLabel.
template <typename Label>
struct StateTransitionError {
  Label from;
  Label to;
  std::string message() const {
    return "invalid state transition from " + label_text(from) + " to " + label_text(to);
  }
  std::string debug() const {
    return "StateTransitionError { from: " + label_debug(from) + ", to: " + label_debug(to) + " }";
  }
  bool operator==(const StateTransitionError&) const = default;
};

// The wrapper of the boxed error in each nested `Other` variant.
struct OtherError {
  BoxedError error;
  bool operator==(const OtherError& o) const {
    return boxed_errors_equal(error.get(), o.error.get());
  }
};

// ---------------------------------------------------------------------------
// Every nested enumeration below has the same surface: the variant structs,
// `kind()` (declaration ordinal), `message()`, `debug()`, `batch_category()`,
// `source()` (only `Other` reports one: its boxed error's own cause) and
// equality. `get_if<V>()` gives typed access to the variant's fields.
#define KESTRUNE_NESTED_ERROR_SURFACE(Name)                                  \
 public:                                                                     \
  template <typename V>                                                      \
    requires(!std::is_same_v<std::decay_t<V>, Name> &&                       \
             std::is_constructible_v<Variant, V>)                            \
  explicit Name(V v) : value_(std::move(v)) {}                               \
  Kind kind() const { return static_cast<Kind>(value_.index()); }            \
  std::string message() const;                                               \
  std::string debug() const;                                                 \
  std::uint8_t batch_category() const;                                       \
  const ErrorObject* source() const;                                         \
  template <typename V>                                                      \
  const V* get_if() const { return std::get_if<V>(&value_); }               \
  bool operator==(const Name& o) const { return value_ == o.value_; }        \
                                                                             \
 private:                                                                    \
  Variant value_;

class OrderError {
 public:
  enum class Kind : std::uint8_t { NotFound, CannotCancel, CannotRefund, InvalidTransition, Other };
  struct NotFound { std::string id; bool operator==(const NotFound&) const = default; };
  struct CannotCancel { std::string status; bool operator==(const CannotCancel&) const = default; };
  struct CannotRefund { std::string reason; bool operator==(const CannotRefund&) const = default; };
  struct InvalidTransition {
    StateTransitionError<OrderStatusLabel> transition;
    bool operator==(const InvalidTransition&) const = default;
  };
  using Other = OtherError;
  using Variant = std::variant<NotFound, CannotCancel, CannotRefund, InvalidTransition, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(OrderError)
};

class InventoryError {
 public:
  enum class Kind : std::uint8_t {
    ItemNotFound, InsufficientStock, ReservationNotFound, ReservationExpired, DuplicateSku, Other
  };
  struct ItemNotFound { std::string key; bool operator==(const ItemNotFound&) const = default; };
  struct InsufficientStock {
    std::string sku, requested, available;
    bool operator==(const InsufficientStock&) const = default;
  };
  struct ReservationNotFound { std::string id; bool operator==(const ReservationNotFound&) const = default; };
  struct ReservationExpired { std::string id; bool operator==(const ReservationExpired&) const = default; };
  struct DuplicateSku { std::string sku; bool operator==(const DuplicateSku&) const = default; };
  using Other = OtherError;
  using Variant = std::variant<ItemNotFound, InsufficientStock, ReservationNotFound,
                               ReservationExpired, DuplicateSku, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(InventoryError)
};

class CustomerError {
 public:
  enum class Kind : std::uint8_t { NotFound, EmailAlreadyExists, NotActive, Other };
  struct NotFound { std::string id; bool operator==(const NotFound&) const = default; };
  struct EmailAlreadyExists { std::string email; bool operator==(const EmailAlreadyExists&) const = default; };
  struct NotActive { bool operator==(const NotActive&) const = default; };
  using Other = OtherError;
  using Variant = std::variant<NotFound, EmailAlreadyExists, NotActive, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(CustomerError)
};

class ProductError {
 public:
  enum class Kind : std::uint8_t { NotFound, VariantNotFound, DuplicateSlug, NotPurchasable, Other };
  struct NotFound { std::string id; bool operator==(const NotFound&) const = default; };
  struct VariantNotFound { std::string id; bool operator==(const VariantNotFound&) const = default; };
  struct DuplicateSlug { std::string slug; bool operator==(const DuplicateSlug&) const = default; };
  struct NotPurchasable { bool operator==(const NotPurchasable&) const = default; };
  using Other = OtherError;
  using Variant = std::variant<NotFound, VariantNotFound, DuplicateSlug, NotPurchasable, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(ProductError)
};

class ReturnError {
 public:
  enum class Kind : std::uint8_t {
    NotFound, CannotApprove, PeriodExpired, ItemNotEligible, InvalidTransition, Other
  };
  struct NotFound { std::string id; bool operator==(const NotFound&) const = default; };
  struct CannotApprove { std::string status; bool operator==(const CannotApprove&) const = default; };
  struct PeriodExpired { bool operator==(const PeriodExpired&) const = default; };
  struct ItemNotEligible { bool operator==(const ItemNotEligible&) const = default; };
  struct InvalidTransition {
    StateTransitionError<std::string> transition;
    bool operator==(const InvalidTransition&) const = default;
  };
  using Other = OtherError;
  using Variant = std::variant<NotFound, CannotApprove, PeriodExpired, ItemNotEligible,
                               InvalidTransition, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(ReturnError)
};

class PaymentError {
 public:
  enum class Kind : std::uint8_t {
    NotFound, Declined, RefundFailed, CurrencyMismatch, InvalidTransition, Other
  };
  struct NotFound { std::string id; bool operator==(const NotFound&) const = default; };
  struct Declined { std::string reason; bool operator==(const Declined&) const = default; };
  struct RefundFailed { std::string reason; bool operator==(const RefundFailed&) const = default; };
  struct CurrencyMismatch {
    std::string expected, got;
    bool operator==(const CurrencyMismatch&) const = default;
  };
  struct InvalidTransition {
    StateTransitionError<std::string> transition;
    bool operator==(const InvalidTransition&) const = default;
  };
  using Other = OtherError;
  using Variant = std::variant<NotFound, Declined, RefundFailed, CurrencyMismatch,
                               InvalidTransition, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(PaymentError)
};

class ShippingError {
 public:
  enum class Kind : std::uint8_t { NotFound, CarrierError, InvalidTrackingNumber, Other };
  struct NotFound { std::string id; bool operator==(const NotFound&) const = default; };
  // The carrier is kept for diagnostics but is not part of the message.
  struct CarrierError {
    std::string carrier, reason;
    bool operator==(const CarrierError&) const = default;
  };
  struct InvalidTrackingNumber {
    std::string tracking_number;
    bool operator==(const InvalidTrackingNumber&) const = default;
  };
  using Other = OtherError;
  using Variant = std::variant<NotFound, CarrierError, InvalidTrackingNumber, Other>;
  KESTRUNE_NESTED_ERROR_SURFACE(ShippingError)
};

// The structured storage failure. `table` and `operation` are names fixed by
// the raising code; `operation` is carried but not printed.
class StorageError {
 public:
  enum class Kind : std::uint8_t {
    ConnectionFailed, QueryFailed, ConstraintViolation, MigrationFailed,
    TransactionFailed, PoolExhausted, SerializationError, Other
  };
  struct ConnectionFailed {
    std::string url, message;
    bool operator==(const ConnectionFailed&) const = default;
  };
  struct QueryFailed {
    std::string table, operation, message;
    bool operator==(const QueryFailed&) const = default;
  };
  struct ConstraintViolation {
    std::string table, constraint, message;
    bool operator==(const ConstraintViolation&) const = default;
  };
  struct MigrationFailed {
    std::int32_t version = 0;
    std::string message;
    bool operator==(const MigrationFailed&) const = default;
  };
  struct TransactionFailed { std::string message; bool operator==(const TransactionFailed&) const = default; };
  struct PoolExhausted { std::uint64_t timeout_ms = 0; bool operator==(const PoolExhausted&) const = default; };
  struct SerializationError {
    std::string field, message;
    bool operator==(const SerializationError&) const = default;
  };
  struct Other { std::string message; bool operator==(const Other&) const = default; };
  using Variant = std::variant<ConnectionFailed, QueryFailed, ConstraintViolation, MigrationFailed,
                               TransactionFailed, PoolExhausted, SerializationError, Other>;

  template <typename V>
    requires(!std::is_same_v<std::decay_t<V>, StorageError> &&
             std::is_constructible_v<Variant, V>)
  explicit StorageError(V v) : value_(std::move(v)) {}
  Kind kind() const { return static_cast<Kind>(value_.index()); }
  std::string message() const;
  std::string debug() const;
  template <typename V>
  const V* get_if() const { return std::get_if<V>(&value_); }
  bool operator==(const StorageError& o) const { return value_ == o.value_; }

 private:
  Variant value_;
};

#undef KESTRUNE_NESTED_ERROR_SURFACE

}  // namespace kestrune
