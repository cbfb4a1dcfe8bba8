// Records of purchase orders and suppliers: the order header with its money
// totals, its lines with ordered and received quantities, the supplier an
// order is placed with, the two enumerations with their stored texts, the
// status machine, and the generators of order numbers and supplier codes.
// Amounts and quantities are exact decimals kept with their scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::procurement {

// ---- Enumerations ----

// Where an order stands, in declaration order.
enum class PurchaseOrderStatus : std::uint8_t {
  Draft, PendingApproval, Approved, Sent, Acknowledged, PartiallyReceived, Received, Completed, Cancelled, OnHold
};
inline constexpr std::size_t kPurchaseOrderStatusCount = 10;

// "draft", "pending_approval", "approved", "sent", "acknowledged",
// "partially_received", "received", "completed", "cancelled", "on_hold".
std::string_view purchase_order_status_text(PurchaseOrderStatus status);
// The whole text lower-cased with the full Unicode mapping must equal one of
// the ten forms, or be "canceled"; blanks are kept, so " draft" fails.
// Otherwise "Unknown purchase order status: <text as given>".
Result<PurchaseOrderStatus, std::string> parse_purchase_order_status(std::string_view text);
// Every lower-case spelling that parser takes, in declaration order with
// "canceled" after "cancelled".
std::vector<std::string> purchase_order_status_spellings();

// The moves of the status machine between two different statuses. A move to
// the status an order already has is not listed here; the workflow accepts
// it separately.
bool can_transition_to(PurchaseOrderStatus from, PurchaseOrderStatus to);

// Whether goods may be booked against an order in this status: only once it
// has gone to the supplier and until it is closed.
bool accepts_receipts(PurchaseOrderStatus status);

inline constexpr std::string_view kPurchaseOrderStatusTypePath =
    "kestrune_core::models::purchase_order::PurchaseOrderStatus";

// The terms an order is paid on, in declaration order.
enum class PaymentTerms : std::uint8_t {
  DueOnReceipt, Net15, Net30, Net45, Net60, Net90, TwoTenNet30, Prepaid, CashOnDelivery, LetterOfCredit
};
inline constexpr std::size_t kPaymentTermsCount = 10;

// "due_on_receipt", "net_15", "net_30", "net_45", "net_60", "net_90",
// "2/10_net_30", "prepaid", "cash_on_delivery", "letter_of_credit".
std::string_view payment_terms_text(PaymentTerms terms);
// One of the ten forms ignoring ASCII case, the net forms also without their
// underscore ("net30"), "cod" and "lc"; nothing otherwise.
std::optional<PaymentTerms> parse_payment_terms(std::string_view text);

inline constexpr std::string_view kPaymentTermsTypePath = "kestrune_core::models::purchase_order::PaymentTerms";

// ---- Document numbers ----

// "PO-" + "%Y%m%d%H%M%S" of `now` + "-" + the first 8 characters of `salt`.
std::string po_number_from(const Instant& now, const Uuid& salt);
// The same with the current time and a fresh random UUID of its own.
std::string generate_po_number();
// "SUP-" + "%Y%m%d%H%M%S" of `now` + "-" + the first 8 characters of `salt`.
std::string supplier_code_from(const Instant& now, const Uuid& salt);
std::string generate_supplier_code();

// ---- Records ----

// One row of purchase_order_items.
struct PurchaseOrderItem {
  Uuid id;
  Uuid purchase_order_id;
  std::optional<Uuid> product_id;
  std::string sku;
  std::string name;
  std::optional<std::string> supplier_sku;
  Decimal quantity_ordered;
  Decimal quantity_received;
  std::optional<std::string> unit_of_measure;
  Decimal unit_cost;
  Decimal line_total;  // quantity_ordered x unit_cost - discount_amount + tax_amount
  Decimal tax_amount;
  Decimal discount_amount;
  std::optional<Instant> expected_date;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// One row of purchase_orders, with its lines where the read loads them.
struct PurchaseOrder {
  Uuid id;
  std::string po_number;
  Uuid supplier_id;
  PurchaseOrderStatus status = PurchaseOrderStatus::Draft;
  Instant order_date;
  std::optional<Instant> expected_date;
  std::optional<Instant> delivered_date;  // when the order became fully received
  std::optional<std::string> ship_to_address;
  std::optional<std::string> ship_to_city;
  std::optional<std::string> ship_to_state;
  std::optional<std::string> ship_to_postal_code;
  std::optional<std::string> ship_to_country;
  PaymentTerms payment_terms = PaymentTerms::Net30;
  CurrencyCode currency;
  Decimal subtotal;  // sum of the lines' line_total
  Decimal tax_amount;
  Decimal shipping_cost;
  Decimal discount_amount;
  Decimal total;  // subtotal + tax_amount + shipping_cost - discount_amount
  Decimal amount_paid;
  std::optional<std::string> supplier_reference;
  std::optional<std::string> notes;
  std::optional<std::string> supplier_notes;
  std::optional<std::string> approved_by;  // a label the host vouches for, not a user id
  std::optional<Instant> approved_at;
  std::optional<Instant> sent_at;
  Instant created_at;
  Instant updated_at;
  std::vector<PurchaseOrderItem> items;
};

// One row of suppliers.
struct Supplier {
  Uuid id;
  std::string supplier_code;
  std::string name;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> website;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
  std::optional<std::string> tax_id;
  PaymentTerms payment_terms = PaymentTerms::DueOnReceipt;
  CurrencyCode currency;
  std::optional<std::int32_t> lead_time_days;
  std::optional<Decimal> minimum_order;
  bool is_active = true;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

}  // namespace kestrune::procurement
