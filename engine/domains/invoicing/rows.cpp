/*
 * Turns invoice and line rows into model objects and keeps the header's money columns in step with
 * lines and payments. The mappers resolve column names to indexes, then read by index; the loaders
 * run them over their query results. For a list of invoices, load_items_for_invoices fetches the
 * lines in bulk and attach_invoice_items then moves them into place, in that order. The two money
 * routines read the header, compute with checked decimals and finish with one UPDATE. One rebuilds
 * subtotal, total and balance_due but leaves the status; the other changes amount_paid,
 * balance_due and status.
 */
#include "engine/domains/invoicing/rows.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::invoicing {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Record names as failure texts show them. They differ from the table names (invoices,
// invoice_items), so they are no use for building SQL.
constexpr std::string_view kInvoice = "invoice";
constexpr std::string_view kItem = "invoice_item";

// Carries a domain error such as NotFound or ValidationError through functions whose error type is
// SqliteAccessError.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Checked decimal arithmetic: an overflow fails the operation with the
// decimal type's own text ("Addition overflowed").
Result<Decimal, SqliteAccessError> checked(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(boxed(CommerceError::validation_error(std::move(value).error())));
  return std::move(value).value();
}

using storage::decimal_at;
using storage::instant_at;
using storage::optional_uuid_at;
using storage::uuid_at;

// The invoice columns the record reads, in table order, so that resolving
// them on a "SELECT *" row costs one compare each. The collection columns
// that follow belong to the receivables and are not read.
enum InvoiceColumn : std::size_t {
  // The enumerators index both kInvoiceColumnNames and the `at` array of the mapper, so a new
  // column goes to the same position in the enum and in the name table. A swap in one of them
  // alone would still compile and read the wrong column.
  kId, kNumber, kCustomerId, kOrderId, kStatus, kType, kInvoiceDate, kDueDate, kPaymentTerms, kCurrency,
  kBillingName, kBillingEmail, kBillingAddress, kBillingCity, kBillingState, kBillingPostalCode, kBillingCountry,
  kSubtotal, kDiscountAmount, kDiscountPercent, kTaxAmount, kTaxRate, kShippingAmount, kTotal, kAmountPaid,
  kBalanceDue, kPoNumber, kNotes, kTerms, kFooter, kSentAt, kViewedAt, kPaidAt, kVoidedAt, kCreatedAt, kUpdatedAt,
  // Stays last: its value is the number of enumerators before it and sizes the name table and the
  // index array.
  kInvoiceColumnCount
};
// Too many names fail to compile, but a missing one leaves an empty name at the end of the table
// without a compile error.
constexpr std::string_view kInvoiceColumnNames[kInvoiceColumnCount] = {
    "id", "invoice_number", "customer_id", "order_id", "status", "invoice_type", "invoice_date", "due_date",
    "payment_terms", "currency", "billing_name", "billing_email", "billing_address", "billing_city",
    "billing_state", "billing_postal_code", "billing_country", "subtotal", "discount_amount", "discount_percent",
    "tax_amount", "tax_rate", "shipping_amount", "total", "amount_paid", "balance_due", "po_number", "notes",
    "terms", "footer", "sent_at", "viewed_at", "paid_at", "voided_at", "created_at", "updated_at"};

// Same pairing of enum and name table as for invoices. Both enums are unscoped and share one
// namespace, so a name used by both, such as the id or created_at, needs the Item form here.
enum ItemColumn : std::size_t {
  kItemId, kItemInvoiceId, kOrderItemId, kProductId, kSku, kDescription, kQuantity, kUnitOfMeasure, kUnitPrice,
  kItemDiscount, kItemTax, kLineTotal, kSortOrder, kItemCreatedAt, kItemUpdatedAt, kItemColumnCount
};
constexpr std::string_view kItemColumnNames[kItemColumnCount] = {
    "id",         "invoice_id",      "order_item_id",   "product_id", "sku",        "description",
    "quantity",   "unit_of_measure", "unit_price",      "discount_amount", "tax_amount", "line_total",
    "sort_order", "created_at",      "updated_at"};

}  // namespace

// Resolves the columns for the row, then fills the fields one by one. The first field that cannot
// be read ends the mapping with its error, so a caller gets a complete header or none.
Result<Invoice, SqliteAccessError> map_invoice_row(const Statement& row) {
  // Holds the position in the result row of each column, indexed by InvoiceColumn.
  std::array<int, kInvoiceColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kInvoiceColumnNames, at));

  Invoice inv;
  KR_ASSIGN(inv.id, uuid_at(row, at[kId], kInvoice, "id"));
  KR_ASSIGN(inv.invoice_number, row.get_text(at[kNumber]));
  KR_ASSIGN(inv.customer_id, uuid_at(row, at[kCustomerId], kInvoice, "customer_id"));
  KR_ASSIGN(inv.order_id, optional_uuid_at(row, at[kOrderId], kInvoice, "order_id"));
  // The raw text is kept next to the parsed value because the failure message quotes it. It is a
  // view, so it has to be used before the statement moves on.
  KR_ASSIGN(std::string_view status, row.get_text_view(at[kStatus]));
  auto parsed_status = parse_invoice_status(status);
  if (!parsed_status.ok()) return Err(storage::enum_failure(kInvoiceStatusTypePath, kInvoice, "status", status,
                                                            parsed_status.error()));
  inv.status = parsed_status.value();
  KR_ASSIGN(std::string_view type, row.get_text_view(at[kType]));
  auto parsed_type = parse_invoice_type(type);
  if (!parsed_type.ok()) return Err(storage::enum_failure(kInvoiceTypeTypePath, kInvoice, "invoice_type", type,
                                                          parsed_type.error()));
  inv.invoice_type = parsed_type.value();
  KR_ASSIGN(inv.invoice_date, instant_at(row, at[kInvoiceDate], kInvoice, "invoice_date"));
  KR_ASSIGN(inv.due_date, instant_at(row, at[kDueDate], kInvoice, "due_date"));
  KR_ASSIGN(inv.payment_terms, row.get_optional_text(at[kPaymentTerms]));
  KR_ASSIGN(inv.currency, storage::row_get_currency_code_by_index(row, at[kCurrency]));
  KR_ASSIGN(inv.billing_name, row.get_optional_text(at[kBillingName]));
  KR_ASSIGN(inv.billing_email, row.get_optional_text(at[kBillingEmail]));
  KR_ASSIGN(inv.billing_address, row.get_optional_text(at[kBillingAddress]));
  KR_ASSIGN(inv.billing_city, row.get_optional_text(at[kBillingCity]));
  KR_ASSIGN(inv.billing_state, row.get_optional_text(at[kBillingState]));
  KR_ASSIGN(inv.billing_postal_code, row.get_optional_text(at[kBillingPostalCode]));
  KR_ASSIGN(inv.billing_country, row.get_optional_text(at[kBillingCountry]));
  KR_ASSIGN(inv.subtotal, decimal_at(row, at[kSubtotal], kInvoice, "subtotal"));
  KR_ASSIGN(inv.discount_amount, decimal_at(row, at[kDiscountAmount], kInvoice, "discount_amount"));
  // discount_percent and tax_rate may be NULL, which gives an empty optional. The amounts around
  // them go through decimal_at and have no such empty state in the model.
  KR_ASSIGN(inv.discount_percent,
            storage::optional_decimal_at(row, at[kDiscountPercent], kInvoice, "discount_percent"));
  KR_ASSIGN(inv.tax_amount, decimal_at(row, at[kTaxAmount], kInvoice, "tax_amount"));
  KR_ASSIGN(inv.tax_rate, storage::optional_decimal_at(row, at[kTaxRate], kInvoice, "tax_rate"));
  KR_ASSIGN(inv.shipping_amount, decimal_at(row, at[kShippingAmount], kInvoice, "shipping_amount"));
  KR_ASSIGN(inv.total, decimal_at(row, at[kTotal], kInvoice, "total"));
  KR_ASSIGN(inv.amount_paid, decimal_at(row, at[kAmountPaid], kInvoice, "amount_paid"));
  KR_ASSIGN(inv.balance_due, decimal_at(row, at[kBalanceDue], kInvoice, "balance_due"));
  KR_ASSIGN(inv.po_number, row.get_optional_text(at[kPoNumber]));
  KR_ASSIGN(inv.notes, row.get_optional_text(at[kNotes]));
  KR_ASSIGN(inv.terms, row.get_optional_text(at[kTerms]));
  KR_ASSIGN(inv.footer, row.get_optional_text(at[kFooter]));
  // The four lifecycle times are optional, whereas created_at and updated_at below have to hold a
  // readable instant.
  KR_ASSIGN(inv.sent_at, storage::optional_instant_at(row, at[kSentAt], kInvoice, "sent_at"));
  KR_ASSIGN(inv.viewed_at, storage::optional_instant_at(row, at[kViewedAt], kInvoice, "viewed_at"));
  KR_ASSIGN(inv.paid_at, storage::optional_instant_at(row, at[kPaidAt], kInvoice, "paid_at"));
  KR_ASSIGN(inv.voided_at, storage::optional_instant_at(row, at[kVoidedAt], kInvoice, "voided_at"));
  KR_ASSIGN(inv.created_at, instant_at(row, at[kCreatedAt], kInvoice, "created_at"));
  KR_ASSIGN(inv.updated_at, instant_at(row, at[kUpdatedAt], kInvoice, "updated_at"));
  return inv;
}

// Works like map_invoice_row, with the item enum and the record name "invoice_item" in its
// failures.
Result<InvoiceItem, SqliteAccessError> map_invoice_item_row(const Statement& row) {
  std::array<int, kItemColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kItemColumnNames, at));

  InvoiceItem item;
  KR_ASSIGN(item.id, uuid_at(row, at[kItemId], kItem, "id"));
  KR_ASSIGN(item.invoice_id, uuid_at(row, at[kItemInvoiceId], kItem, "invoice_id"));
  KR_ASSIGN(item.order_item_id, optional_uuid_at(row, at[kOrderItemId], kItem, "order_item_id"));
  KR_ASSIGN(item.product_id, optional_uuid_at(row, at[kProductId], kItem, "product_id"));
  KR_ASSIGN(item.sku, row.get_optional_text(at[kSku]));
  KR_ASSIGN(item.description, row.get_text(at[kDescription]));
  KR_ASSIGN(item.quantity, decimal_at(row, at[kQuantity], kItem, "quantity"));
  KR_ASSIGN(item.unit_of_measure, row.get_optional_text(at[kUnitOfMeasure]));
  KR_ASSIGN(item.unit_price, decimal_at(row, at[kUnitPrice], kItem, "unit_price"));
  KR_ASSIGN(item.discount_amount, decimal_at(row, at[kItemDiscount], kItem, "discount_amount"));
  KR_ASSIGN(item.tax_amount, decimal_at(row, at[kItemTax], kItem, "tax_amount"));
  KR_ASSIGN(item.line_total, decimal_at(row, at[kLineTotal], kItem, "line_total"));
  KR_ASSIGN(item.sort_order, row.get_i32(at[kSortOrder]));
  KR_ASSIGN(item.created_at, instant_at(row, at[kItemCreatedAt], kItem, "created_at"));
  KR_ASSIGN(item.updated_at, instant_at(row, at[kItemUpdatedAt], kItem, "updated_at"));
  return item;
}

// Ids are stored as text, so the id is bound in its to_string form; the lookup depends on writers
// using the same form.
Result<Invoice, SqliteAccessError> load_invoice(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM invoices WHERE id = ?"));
  select.bind_text(1, id.to_string());
  return storage::single_row<Invoice>(select, map_invoice_row);
}

// The query orders by sort_order alone, so lines that share a value, such as 0, come back in no
// promised order among themselves.
Result<std::vector<InvoiceItem>, SqliteAccessError> load_invoice_items(Connection& connection,
                                                                      const Uuid& invoice_id) {
  return storage::select_rows<InvoiceItem>(connection,
                                           "SELECT * FROM invoice_items WHERE invoice_id = ? ORDER BY sort_order",
                                           {storage::SqlParam(invoice_id.to_string())}, map_invoice_item_row);
}

// Header and lines are two separate queries. They show one state of the database when the caller
// holds a transaction around them; without one, another connection may write in between.
Result<std::optional<Invoice>, SqliteAccessError> load_invoice_with_items(Connection& connection, const Uuid& id) {
  auto row = load_invoice(connection, id);
  if (!row.ok()) {
    // Just the missing row becomes an empty optional. Other failures, such as an unparsable
    // column, are passed on, so a damaged invoice is not mistaken for an absent one.
    if (row.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Invoice>();
    return Err(std::move(row).error());
  }
  Invoice invoice = std::move(row).value();
  KR_ASSIGN(invoice.items, load_invoice_items(connection, id));
  return std::optional<Invoice>(std::move(invoice));
}

// The ids should be distinct: a repeat within one chunk is harmless in an IN list, but an id
// present in two chunks would have its lines appended twice.
Result<std::map<std::string, std::vector<InvoiceItem>>, SqliteAccessError> load_items_for_invoices(
    Connection& connection, const std::vector<Uuid>& invoice_ids) {
  std::map<std::string, std::vector<InvoiceItem>> by_invoice;
  // Held until the function returns, across all chunks and also on an early error return.
  storage::ConnectionMutexHold hold(connection);
  for (std::size_t start = 0; start < invoice_ids.size(); start += kItemsLoadChunk) {
    // With 1200 ids the chunks are 0-499, 500-999 and 1000-1199, so the last query has 200
    // placeholders. That varying count is why the SQL text is built for each chunk.
    const std::size_t end = std::min(invoice_ids.size(), start + kItemsLoadChunk);
    std::string sql = "SELECT * FROM invoice_items WHERE invoice_id IN (";
    sql += storage::placeholders(end - start);
    sql += ") ORDER BY sort_order";
    KR_ASSIGN(Statement select, connection.prepare(sql));
    // Parameter numbers start again at 1 in each chunk: for i = 500 and start = 500 the index is
    // 1.
    for (std::size_t i = start; i < end; ++i)
      select.bind_text(static_cast<int>(i - start + 1), invoice_ids[i].to_string());
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(InvoiceItem item, map_invoice_item_row(select));
      // The result mixes the lines of many invoices, but it is ordered by sort_order, and
      // appending keeps that order within each invoice's own list.
      by_invoice[item.invoice_id.to_string()].push_back(std::move(item));
    }
  }
  return by_invoice;
}

// Matches by id text, the key load_items_for_invoices uses. An invoice without an entry keeps the
// items it had, which is an empty list after map_invoice_row.
void attach_invoice_items(std::vector<Invoice>& invoices, std::map<std::string, std::vector<InvoiceItem>>& items) {
  if (items.empty()) return;
  for (Invoice& invoice : invoices) {
    auto found = items.find(invoice.id.to_string());
    // Moves the list out and leaves the map entry behind, so the map is used up by this call and
    // an invoice should appear once in the vector.
    if (found != items.end()) invoice.items = std::move(found->second);
  }
}

// Example: lines summing to 100.00 with discount 10.00, tax 7.20 and shipping 5.00 give a total of
// 102.20; with 50.00 paid, balance_due becomes 52.20. Call it after the lines or header amounts
// are written, on the same connection, or it totals the old values.
Status<SqliteAccessError> recalculate_invoice_totals(Connection& connection, const Uuid& invoice_id) {
  const std::string id = invoice_id.to_string();
  const std::string_view id_param[] = {id};
  auto sum = storage::sum_decimal_column(connection, "SELECT line_total FROM invoice_items WHERE invoice_id = ?",
                                         id_param, kItem, "line_total");
  // The summing helper reports a domain error, so it is boxed before it can leave this function.
  if (!sum.ok()) return Err(boxed(std::move(sum).error()));

  KR_ASSIGN(Statement header, connection.prepare_cached(
                                  "SELECT discount_amount, tax_amount, shipping_amount, amount_paid FROM invoices "
                                  "WHERE id = ?"));
  header.bind_text(1, id);
  KR_ASSIGN(bool found, header.step());
  // The sum query returns no rows both for an unknown invoice and for one without lines; this read
  // of the header tells them apart.
  if (!found) return Err(SqliteAccessError::no_row());
  // Rounding is applied to the sum and not to each line: three lines of 0.333 give 0.999 and so
  // 1.00, where rounded lines would give 0.99.
  const Decimal subtotal = round2(sum.value());
  // With kCore an unreadable amount is reported as the decimal field reader's domain error, not as
  // the row-parse failure of the mappers.
  KR_ASSIGN(Decimal discount, storage::decimal_at(header, 0, kInvoice, "discount_amount", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal after_discount, checked(subtotal.checked_sub(discount)));
  KR_ASSIGN(Decimal tax, storage::decimal_at(header, 1, kInvoice, "tax_amount", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal after_tax, checked(after_discount.checked_add(tax)));
  KR_ASSIGN(Decimal shipping, storage::decimal_at(header, 2, kInvoice, "shipping_amount", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal unrounded_total, checked(after_tax.checked_add(shipping)));
  // The total is rounded before amount_paid is subtracted, so the stored balance_due follows from
  // the stored total.
  const Decimal total = round2(unrounded_total);
  KR_ASSIGN(Decimal paid, storage::decimal_at(header, 3, kInvoice, "amount_paid", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal balance, checked(total.checked_sub(paid)));
  // Ends the SELECT before the UPDATE touches the row it stands on; the values needed are already
  // parsed.
  header.reset();

  KR_ASSIGN(Statement update, connection.prepare_cached(
                                  "UPDATE invoices SET subtotal = ?, total = ?, balance_due = ?, updated_at = ? "
                                  "WHERE id = ?"));
  // Decimals are written as text, which keeps their digits exact where a floating-point column
  // would not.
  update.bind_text(1, subtotal.to_string())
      .bind_text(2, total.to_string())
      .bind_text(3, round2(balance).to_string())
      .bind_text(4, Instant::now().to_rfc3339())
      .bind_text(5, id);
  KR_TRY(update.execute());
  return Unit{};
}

// Reads the current amount and writes the new one in two statements, so a caller needs a write
// transaction around the call to keep a concurrent payment from being lost.
Status<SqliteAccessError> apply_amount_paid_change(Connection& connection, const Uuid& invoice_id,
                                                   const Decimal& delta) {
  const std::string id = invoice_id.to_string();
  KR_ASSIGN(Statement read, connection.prepare_cached("SELECT total, amount_paid FROM invoices WHERE id = ?"));
  read.bind_text(1, id);
  KR_ASSIGN(bool found, read.step());
  if (!found) return Err(boxed(CommerceError::not_found()));
  KR_ASSIGN(Decimal total, storage::decimal_at(read, 0, kInvoice, "total", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal paid, storage::decimal_at(read, 1, kInvoice, "amount_paid", storage::Unreadable::kCore));
  read.reset();

  KR_ASSIGN(Decimal new_paid, checked(paid.checked_add(delta)));
  KR_ASSIGN(Decimal balance, checked(total.checked_sub(new_paid)));
  // The status comes from the amounts alone, and the balance is tested first. For a total of
  // 100.00 with 40.00 paid, a delta of 60.00 gives balance 0 and Paid, 20.00 gives PartiallyPaid,
  // and -40.00 leaves nothing paid and gives Sent. A total of zero counts as Paid even with
  // nothing paid.
  InvoiceStatus status = InvoiceStatus::Sent;
  if (!balance.is_positive()) {
    status = InvoiceStatus::Paid;
  } else if (new_paid.is_positive()) {
    status = InvoiceStatus::PartiallyPaid;
  }
  KR_ASSIGN(Statement update, connection.prepare_cached(
                                  "UPDATE invoices SET amount_paid = ?, balance_due = ?, status = ? WHERE id = ?"));
  update.bind_text(1, new_paid.to_string())
      .bind_text(2, balance.to_string())
      .bind_text(3, invoice_status_text(status))
      .bind_text(4, id);
  KR_TRY(update.execute());
  return Unit{};
}

}  // namespace kestrune::invoicing
