/*
 * Inserts draft invoices with their lines and rewrites the header of existing ones, both on a
 * connection the caller supplies. An insert settles the dates first, writes the header with zero
 * totals, then writes each line with its computed total. An update loads the stored invoice and
 * lays the given changes over it. Both paths finish with recalculate_invoice_totals, so the totals
 * follow from the rows just written. Nothing here commits or rolls back: after a failure partway,
 * the rows already written are the caller's transaction to undo.
 */
#include "engine/domains/invoicing/invoice_writes.hpp"

#include <string>
#include <utility>

#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::invoicing {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Applies only when neither a due date nor payment_terms_days is given. The free text in
// payment_terms has no influence on the due date.
constexpr std::int64_t kDefaultTermsDays = 30;
constexpr std::int64_t kSecondsPerDay = 86400;

SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Decimal arithmetic reports failure as plain text; this turns it into a boxed validation error so
// that KR_ASSIGN can pass it up.
Result<Decimal, SqliteAccessError> checked(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(boxed(CommerceError::validation_error(std::move(value).error())));
  return std::move(value).value();
}

// An absent amount is stored as zero, never as NULL, and is rounded only in Round2 mode.
Decimal stored_amount(const std::optional<Decimal>& value, AmountRounding rounding) {
  const Decimal amount = value.value_or(Decimal());
  return rounding == AmountRounding::Round2 ? round2(amount) : amount;
}

// Keeps an absent percentage or rate as NULL, so "not given" stays distinct from a given zero.
void bind_optional_decimal(Statement& s, int index, const std::optional<Decimal>& value) {
  if (value) {
    s.bind_text(index, value->to_string());
  } else {
    s.bind_null(index);
  }
}

// The default due date; a date outside the years the instant text can carry
// fails the create before anything is written.
Result<Instant, SqliteAccessError> due_date_of(const CreateInvoice& input, const Instant& invoice_date) {
  // An explicit due date wins and is returned unchanged; payment_terms_days is then ignored.
  if (input.due_date) return *input.due_date;
  const std::int64_t days = input.payment_terms_days ? *input.payment_terms_days : kDefaultTermsDays;
  // Whole days are added in seconds, so the time of day is kept: 15 January plus the default 30
  // days gives 14 February at the same hour.
  const Instant due = invoice_date.plus_seconds(days * kSecondsPerDay);
  if (due.date().year() < 0 || due.date().year() > 9999)
    return Err(boxed(CommerceError::validation_error("Due date out of range")));
  return due;
}

// The status, subtotal, total, amount_paid and balance_due are literals, so 27 parameters serve 32
// columns and a parameter's number is not its column's position: invoice_type is the sixth column
// but parameter 5. Adding a column means renumbering the binds that follow it.
constexpr const char* kInsertHeader =
    "INSERT INTO invoices (id, invoice_number, customer_id, order_id, status, invoice_type, invoice_date, "
    "due_date, payment_terms, currency, billing_name, billing_email, billing_address, billing_city, "
    "billing_state, billing_postal_code, billing_country, subtotal, discount_amount, discount_percent, "
    "tax_amount, tax_rate, shipping_amount, total, amount_paid, balance_due, po_number, notes, terms, footer, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', ?, ?, ?, ?, ?, "
    "'0', '0', '0', ?, ?, ?, ?, ?, ?)";

// Every column here is bound, so parameter numbers match column positions.
constexpr const char* kInsertItem =
    "INSERT INTO invoice_items (id, invoice_id, order_item_id, product_id, sku, description, quantity, "
    "unit_of_measure, unit_price, discount_amount, tax_amount, line_total, sort_order, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

// For 3 units at 19.99 with 5.00 discount and 4.40 tax: 59.97, then 54.97, then 59.37. No rounding
// happens here; insert_invoice rounds the result if its mode asks for it.
Result<Decimal, SqliteAccessError> line_total_of(const InvoiceItemInput& item) {
  KR_ASSIGN(Decimal gross, checked(item.quantity.checked_mul(item.unit_price)));
  KR_ASSIGN(Decimal net, checked(gross.checked_sub(item.discount_amount.value_or(Decimal()))));
  return checked(net.checked_add(item.tax_amount.value_or(Decimal())));
}

// The header goes in before the lines that carry its id, and the totals are computed last, when
// all rows exist.
Result<Uuid, SqliteAccessError> insert_invoice(Connection& connection, const CreateInvoice& input,
                                               AmountRounding rounding) {
  const Uuid id = Uuid::new_v4();
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string id_text = id.to_string();
  // Without a given invoice date, the invoice is dated with the same instant that goes into
  // created_at and updated_at.
  const Instant invoice_date = input.invoice_date.value_or(now);
  KR_ASSIGN(Instant due_date, due_date_of(input, invoice_date));

  KR_ASSIGN(Statement header, connection.prepare_cached(kInsertHeader));
  header.bind_text(1, id_text).bind_text(2, generate_invoice_number()).bind_text(3, input.customer_id.to_string());
  storage::bind_optional_uuid(header, 4, input.order_id);
  // Absent choices become a standard invoice in USD.
  header.bind_text(5, invoice_type_text(input.invoice_type.value_or(InvoiceType::Standard)))
      .bind_text(6, invoice_date.to_rfc3339())
      .bind_text(7, due_date.to_rfc3339())
      .bind_optional_text(8, input.payment_terms)
      .bind_text(9, input.currency ? input.currency->view() : std::string_view("USD"))
      .bind_optional_text(10, input.billing_name)
      .bind_optional_text(11, input.billing_email)
      .bind_optional_text(12, input.billing_address)
      .bind_optional_text(13, input.billing_city)
      .bind_optional_text(14, input.billing_state)
      .bind_optional_text(15, input.billing_postal_code)
      .bind_optional_text(16, input.billing_country)
      .bind_text(17, stored_amount(input.discount_amount, rounding).to_string());
  // Percentage and rate are stored as given in both modes; only the discount, tax and shipping
  // amounts go through the rounding.
  bind_optional_decimal(header, 18, input.discount_percent);
  header.bind_text(19, stored_amount(input.tax_amount, rounding).to_string());
  bind_optional_decimal(header, 20, input.tax_rate);
  header.bind_text(21, stored_amount(input.shipping_amount, rounding).to_string())
      .bind_optional_text(22, input.po_number)
      .bind_optional_text(23, input.notes)
      .bind_optional_text(24, input.terms)
      .bind_optional_text(25, input.footer)
      .bind_text(26, now_text)
      .bind_text(27, now_text);
  KR_TRY(header.execute());

  for (std::size_t k = 0; k < input.items.size(); ++k) {
    const InvoiceItemInput& item = input.items[k];
    // The total is computed from the amounts as given and rounded once at the end, not built from
    // rounded parts. One unit at 10.004 with 0.004 tax makes 10.008 and is stored as 10.01,
    // although the tax itself is stored as zero.
    KR_ASSIGN(Decimal line_total, line_total_of(item));
    if (rounding == AmountRounding::Round2) line_total = round2(line_total);
    KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertItem));
    // The default sort_order is the zero-based index in the input and takes no account of explicit
    // values: a first line given 5 and a second given none are stored as 5 and 1.
    insert.bind_text(1, Uuid::new_v4().to_string()).bind_text(2, id_text);
    storage::bind_optional_uuid(insert, 3, item.order_item_id);
    storage::bind_optional_uuid(insert, 4, item.product_id);
    insert.bind_optional_text(5, item.sku)
        .bind_text(6, item.description)
        .bind_text(7, item.quantity.to_string())
        .bind_optional_text(8, item.unit_of_measure)
        .bind_text(9, item.unit_price.to_string())
        .bind_text(10, stored_amount(item.discount_amount, rounding).to_string())
        .bind_text(11, stored_amount(item.tax_amount, rounding).to_string())
        .bind_text(12, line_total.to_string())
        .bind_int(13, item.sort_order.value_or(static_cast<std::int32_t>(k)))
        .bind_text(14, now_text)
        .bind_text(15, now_text);
    KR_TRY(insert.execute());
  }
  // Until this runs, the header still holds the literal zeros from the insert.
  KR_TRY(recalculate_invoice_totals(connection, id));
  return id;
}

// Loading the invoice first supplies the values to keep and makes an unknown id fail before the
// UPDATE, which would otherwise match no row without an error.
Status<SqliteAccessError> update_invoice_header(Connection& connection, const Uuid& id, const UpdateInvoice& changes) {
  const Instant now = Instant::now();
  KR_ASSIGN(Invoice current, load_invoice(connection, id));
  // An absent change means "keep the stored value", so leaving a field out does not clear it. A
  // given empty string counts as a value and is written.
  auto text_or = [](const std::optional<std::string>& given, const std::optional<std::string>& stored) {
    return given ? given : stored;
  };
  auto decimal_or = [](const std::optional<Decimal>& given, const std::optional<Decimal>& stored) {
    return given ? given : stored;
  };
  KR_ASSIGN(Statement update, connection.prepare_cached(
                                  "UPDATE invoices SET due_date = ?, payment_terms = ?, billing_name = ?, "
                                  "billing_email = ?,\n"
                                  "billing_address = ?, billing_city = ?, billing_state = ?, billing_postal_code = ?,\n"
                                  "billing_country = ?, discount_amount = ?, discount_percent = ?, tax_amount = ?,\n"
                                  "tax_rate = ?, shipping_amount = ?, po_number = ?, notes = ?, terms = ?, footer = ?,\n"
                                  "updated_at = ? WHERE id = ?"));
  // The binds follow the order of the SET list, with the id last for the WHERE clause. Amounts are
  // written as given, without the rounding choice that insert_invoice offers.
  update.bind_text(1, changes.due_date.value_or(current.due_date).to_rfc3339())
      .bind_optional_text(2, text_or(changes.payment_terms, current.payment_terms))
      .bind_optional_text(3, text_or(changes.billing_name, current.billing_name))
      .bind_optional_text(4, text_or(changes.billing_email, current.billing_email))
      .bind_optional_text(5, text_or(changes.billing_address, current.billing_address))
      .bind_optional_text(6, text_or(changes.billing_city, current.billing_city))
      .bind_optional_text(7, text_or(changes.billing_state, current.billing_state))
      .bind_optional_text(8, text_or(changes.billing_postal_code, current.billing_postal_code))
      .bind_optional_text(9, text_or(changes.billing_country, current.billing_country))
      .bind_text(10, changes.discount_amount.value_or(current.discount_amount).to_string());
  bind_optional_decimal(update, 11, decimal_or(changes.discount_percent, current.discount_percent));
  update.bind_text(12, changes.tax_amount.value_or(current.tax_amount).to_string());
  bind_optional_decimal(update, 13, decimal_or(changes.tax_rate, current.tax_rate));
  update.bind_text(14, changes.shipping_amount.value_or(current.shipping_amount).to_string())
      .bind_optional_text(15, text_or(changes.po_number, current.po_number))
      .bind_optional_text(16, text_or(changes.notes, current.notes))
      .bind_optional_text(17, text_or(changes.terms, current.terms))
      .bind_optional_text(18, text_or(changes.footer, current.footer))
      .bind_text(19, now.to_rfc3339())
      .bind_text(20, id.to_string());
  KR_TRY(update.execute());
  // Must follow the UPDATE, since the discount, tax and shipping amounts may just have changed.
  // The line rows are not rewritten by the statement above.
  return recalculate_invoice_totals(connection, id);
}

}  // namespace kestrune::invoicing
