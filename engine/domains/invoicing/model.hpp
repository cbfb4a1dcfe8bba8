// Invoices: the receivable document with its lines, its status and type
// enumerations, the invoice number and the money rounding every invoice
// amount written by the single-invoice operations goes through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::invoicing {

using kestrune::InvoiceStatus;

enum class InvoiceType : std::uint8_t { Standard, CreditMemo, DebitMemo, Proforma, Recurring, Final };

// Stored texts, in variant order.
inline constexpr std::array<std::string_view, 9> kInvoiceStatusTexts = {
    "draft", "sent", "viewed", "partially_paid", "paid", "overdue", "voided", "written_off", "disputed"};
inline constexpr std::array<std::string_view, 6> kInvoiceTypeTexts = {"standard",  "credit_memo", "debit_memo",
                                                                      "proforma", "recurring",   "final"};

// The type paths that name the enumerations in row-parse messages.
inline constexpr std::string_view kInvoiceStatusTypePath = "kestrune_core::models::invoice::InvoiceStatus";
inline constexpr std::string_view kInvoiceTypeTypePath = "kestrune_core::models::invoice::InvoiceType";

std::string_view invoice_status_text(InvoiceStatus status);
std::string_view invoice_type_text(InvoiceType type);

// ASCII letters lower-cased, then an exact match with one of the nine texts;
// otherwise "Unknown invoice status: <text as given>".
Result<InvoiceStatus, std::string> parse_invoice_status(std::string_view text);
// As above for the six type texts, plus "credit_note" (credit_memo) and
// "debit_note" (debit_memo); otherwise "Unknown invoice type: <text>".
Result<InvoiceType, std::string> parse_invoice_type(std::string_view text);

// "INV-" + UTC time "%Y%m%d%H%M%S%3f" + "-" + 8 lower-case hex digits of a
// new random UUID: 30 characters. Uniqueness rests on the UNIQUE column.
std::string generate_invoice_number();

// Invoice money rounding: more than two places round to two, midpoints away
// from zero (1.005 -> 1.01, -1.005 -> -1.01); two places or fewer stay as
// they are, scale included (5 stays 5).
Decimal round2(const Decimal& value);

struct InvoiceItem {
  Uuid id;
  Uuid invoice_id;
  std::optional<Uuid> order_item_id;
  std::optional<Uuid> product_id;
  std::optional<std::string> sku;
  std::string description;
  Decimal quantity;
  std::optional<std::string> unit_of_measure;
  Decimal unit_price;
  Decimal discount_amount;
  Decimal tax_amount;
  Decimal line_total;
  std::int32_t sort_order = 0;
  Instant created_at;
  Instant updated_at;
};

struct Invoice {
  Uuid id;
  std::string invoice_number;
  Uuid customer_id;
  std::optional<Uuid> order_id;
  InvoiceStatus status = InvoiceStatus::Draft;
  InvoiceType invoice_type = InvoiceType::Standard;
  Instant invoice_date;
  Instant due_date;
  std::optional<std::string> payment_terms;
  CurrencyCode currency;
  std::optional<std::string> billing_name;
  std::optional<std::string> billing_email;
  std::optional<std::string> billing_address;
  std::optional<std::string> billing_city;
  std::optional<std::string> billing_state;
  std::optional<std::string> billing_postal_code;
  std::optional<std::string> billing_country;
  Decimal subtotal;
  Decimal discount_amount;
  std::optional<Decimal> discount_percent;  // stored only
  Decimal tax_amount;
  std::optional<Decimal> tax_rate;  // stored only
  Decimal shipping_amount;
  Decimal total;        // subtotal - discount_amount + tax_amount + shipping_amount
  Decimal amount_paid;  // record_payment and the receivables' applications together
  Decimal balance_due;  // total - amount_paid
  std::optional<std::string> po_number;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> footer;
  std::optional<Instant> sent_at;
  std::optional<Instant> viewed_at;
  std::optional<Instant> paid_at;
  std::optional<Instant> voided_at;
  Instant created_at;
  Instant updated_at;
  std::vector<InvoiceItem> items;  // by sort_order; filled by the loaders only
};

}  // namespace kestrune::invoicing
