// Row readers of suppliers, purchase orders and lines; reading orders with
// their lines; status reads; the totals; and the create and update steps the
// single operations and the atomic batches share.
#include "engine/domains/procurement/purchase_order_rows.hpp"

#include <array>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/page_lines.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// These labels name the record in the errors of the column readers. They are singular and are not
// the table names: the SQL below reads purchase_orders, purchase_order_items and suppliers.
constexpr std::string_view kOrder = "purchase_order";
constexpr std::string_view kItem = "purchase_order_item";
constexpr std::string_view kSupplier = "supplier";

constexpr std::string_view kSelectOrder = "SELECT * FROM purchase_orders WHERE id = ?";
// There is no ORDER BY, so the lines come in the order SQLite walks them for this filter. A change
// to the index or the filter can change the order a caller sees.
constexpr std::string_view kSelectItems = "SELECT * FROM purchase_order_items WHERE purchase_order_id = ?";
// The ids of the page travel as one JSON array in a single parameter, so the SQL text stays the
// same for 2 orders or 200 and one prepared statement serves any page size. Sorting by order id
// first keeps the lines of an order next to each other.
constexpr std::string_view kSelectPageItems =
    "SELECT * FROM purchase_order_items WHERE purchase_order_id IN (SELECT value FROM json_each(?)) "
    "ORDER BY purchase_order_id, rowid";
constexpr std::string_view kSelectSupplier = "SELECT * FROM suppliers WHERE id = ?";
constexpr std::string_view kSelectStatus = "SELECT status FROM purchase_orders WHERE id = ?";
// Despite the name, no SUM happens in SQL: the query returns one line_total per row and
// sum_decimal_column adds them. Amounts are stored as decimal text, and SQLite's own SUM would
// turn them into floating point and lose exactness.
constexpr std::string_view kSumLineTotals = "SELECT line_total FROM purchase_order_items WHERE purchase_order_id = ?";
// recalculate_purchase_order_totals reads these by position, 0, 1 and 2, so the column order here
// is part of its contract.
constexpr std::string_view kSelectHeaderAmounts =
    "SELECT tax_amount, shipping_cost, discount_amount FROM purchase_orders WHERE id = ?";
constexpr std::string_view kUpdateTotals =
    "UPDATE purchase_orders SET subtotal = ?, total = ?, updated_at = ? WHERE id = ?";
// The 23 columns pair by position with the value list in insert_purchase_order, so a column added
// here needs its placeholder and its value at the same place. Delivery, approval and sending
// columns and supplier_reference are left out, so a new order gets the table's defaults for them.
constexpr std::string_view kInsertOrder =
    "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, ship_to_address, "
    "ship_to_city, ship_to_state, ship_to_postal_code, ship_to_country, payment_terms, currency, subtotal, "
    "tax_amount, shipping_cost, discount_amount, total, amount_paid, notes, supplier_notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertItem =
    "INSERT INTO purchase_order_items (id, purchase_order_id, product_id, sku, name, supplier_sku, quantity_ordered, "
    "quantity_received, unit_of_measure, unit_cost, line_total, tax_amount, discount_amount, expected_date, notes, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Subtotal and total are left out because they are derived: update_purchase_order_header
// recomputes them after this statement. Status, supplier and currency are not changed by it
// either.
constexpr std::string_view kUpdateHeader =
    "UPDATE purchase_orders SET expected_date = ?, ship_to_address = ?, ship_to_city = ?, ship_to_state = ?, "
    "ship_to_postal_code = ?, ship_to_country = ?, payment_terms = ?, tax_amount = ?, shipping_cost = ?, "
    "discount_amount = ?, notes = ?, supplier_notes = ?, supplier_reference = ?, updated_at = ? WHERE id = ?";

using storage::decimal_at;
using storage::instant_at;
using storage::optional_decimal_at;
using storage::optional_instant_at;
using storage::optional_uuid_at;
using storage::uuid_at;

// The columns each record reads, in table order, so that resolving them on
// a "SELECT *" row costs one compare each.
enum OrderColumn : std::size_t {
  // Each enumerator indexes both kOrderColumnNames and the array of resolved positions, so kStatus
  // is 3 and entry 3 of the names is "status". The count must stay last, since it sizes both
  // arrays.
  kId, kPoNumber, kSupplierId, kStatus, kOrderDate, kExpectedDate, kDeliveredDate, kShipToAddress, kShipToCity,
  kShipToState, kShipToPostalCode, kShipToCountry, kPaymentTerms, kCurrency, kSubtotal, kTaxAmount, kShippingCost,
  kDiscountAmount, kTotal, kAmountPaid, kSupplierReference, kNotes, kSupplierNotes, kApprovedBy, kApprovedAt,
  kSentAt, kCreatedAt, kUpdatedAt, kOrderColumnCount
};
// Must follow OrderColumn entry for entry. A surplus name fails to compile, but a missing one
// leaves an empty name at the end, and two swapped names would make fields read each other's
// column.
constexpr std::string_view kOrderColumnNames[kOrderColumnCount] = {
    "id", "po_number", "supplier_id", "status", "order_date", "expected_date", "delivered_date", "ship_to_address",
    "ship_to_city", "ship_to_state", "ship_to_postal_code", "ship_to_country", "payment_terms", "currency",
    "subtotal", "tax_amount", "shipping_cost", "discount_amount", "total", "amount_paid", "supplier_reference",
    "notes", "supplier_notes", "approved_by", "approved_at", "sent_at", "created_at", "updated_at"};

// The enums are unscoped and share one namespace, so their names must differ across records. That
// is why the tax of a line is kItemTax while the order has kTaxAmount, though both columns are
// called tax_amount.
enum ItemColumn : std::size_t {
  kItemId, kItemOrderId, kProductId, kSku, kName, kSupplierSku, kQuantityOrdered, kQuantityReceived,
  kUnitOfMeasure, kUnitCost, kLineTotal, kItemTax, kItemDiscount, kItemExpectedDate, kItemNotes, kItemCreatedAt,
  kItemUpdatedAt, kItemColumnCount
};
constexpr std::string_view kItemColumnNames[kItemColumnCount] = {
    "id", "purchase_order_id", "product_id", "sku", "name", "supplier_sku", "quantity_ordered",
    "quantity_received", "unit_of_measure", "unit_cost", "line_total", "tax_amount", "discount_amount",
    "expected_date", "notes", "created_at", "updated_at"};

// The same pairing of enumerator and name as for orders: kSupActive is 17, and entry 17 of
// kSupplierColumnNames is "is_active".
enum SupplierColumn : std::size_t {
  kSupId, kSupCode, kSupName, kSupContact, kSupEmail, kSupPhone, kSupWebsite, kSupAddress, kSupCity, kSupState,
  kSupPostalCode, kSupCountry, kSupTaxId, kSupTerms, kSupCurrency, kSupLeadTime, kSupMinimumOrder, kSupActive,
  kSupNotes, kSupCreatedAt, kSupUpdatedAt, kSupplierColumnCount
};
constexpr std::string_view kSupplierColumnNames[kSupplierColumnCount] = {
    "id", "supplier_code", "name", "contact_name", "email", "phone", "website", "address", "city", "state",
    "postal_code", "country", "tax_id", "payment_terms", "currency", "lead_time_days", "minimum_order", "is_active",
    "notes", "created_at", "updated_at"};

// Binds the amount as text, which keeps the exact decimal digits that a floating-point parameter
// could not.
storage::SqlParam decimal_param(const Decimal& value) { return storage::SqlParam(value.to_string()); }
// An absent instant is stored as SQL NULL rather than as an empty string, to match the optional
// readers that turn it back into an empty value.
storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return storage::SqlParam(value->to_rfc3339());
  return storage::SqlParam(nullptr);
}

}  // namespace

// Maps the header alone and leaves items empty; load_purchase_order and read_orders_with_items
// fill them afterwards. Columns are found by name, so a query may return them in another order,
// but it has to return them under these names. The first column that cannot be read ends the
// mapping with its error, and no half-filled order is returned.
Result<PurchaseOrder, SqliteAccessError> map_purchase_order_row(const Statement& row) {
  std::array<int, kOrderColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kOrderColumnNames, at));

  PurchaseOrder o;
  KR_ASSIGN(o.id, uuid_at(row, at[kId], kOrder, "id"));
  KR_ASSIGN(o.po_number, row.get_text(at[kPoNumber]));
  KR_ASSIGN(o.supplier_id, uuid_at(row, at[kSupplierId], kOrder, "supplier_id"));
  // The view does not own its text, so it is parsed, and copied into the error if need be, while
  // the statement still stands on this row.
  KR_ASSIGN(std::string_view status, row.get_text_view(at[kStatus]));
  // Parsed here rather than through enum_at, so the message is built by hand: it holds the type
  // path, the stored text in quotes and the parser's reason.
  auto parsed_status = parse_purchase_order_status(status);
  if (!parsed_status.ok()) {
    return Err(storage::row_parse_failure("Invalid " + std::string(kPurchaseOrderStatusTypePath) +
                                          " for purchase_order.status: '" + std::string(status) + "' - " +
                                          parsed_status.error()));
  }
  o.status = parsed_status.value();
  KR_ASSIGN(o.order_date, instant_at(row, at[kOrderDate], kOrder, "order_date"));
  KR_ASSIGN(o.expected_date, optional_instant_at(row, at[kExpectedDate], kOrder, "expected_date"));
  KR_ASSIGN(o.delivered_date, optional_instant_at(row, at[kDeliveredDate], kOrder, "delivered_date"));
  KR_ASSIGN(o.ship_to_address, row.get_optional_text(at[kShipToAddress]));
  KR_ASSIGN(o.ship_to_city, row.get_optional_text(at[kShipToCity]));
  KR_ASSIGN(o.ship_to_state, row.get_optional_text(at[kShipToState]));
  KR_ASSIGN(o.ship_to_postal_code, row.get_optional_text(at[kShipToPostalCode]));
  KR_ASSIGN(o.ship_to_country, row.get_optional_text(at[kShipToCountry]));
  KR_ASSIGN(o.payment_terms, storage::enum_at(row, at[kPaymentTerms], kPaymentTermsTypePath, kOrder, "payment_terms",
                                              parse_payment_terms));
  KR_ASSIGN(o.currency, storage::row_get_currency_code_by_index(row, at[kCurrency]));
  KR_ASSIGN(o.subtotal, decimal_at(row, at[kSubtotal], kOrder, "subtotal"));
  KR_ASSIGN(o.tax_amount, decimal_at(row, at[kTaxAmount], kOrder, "tax_amount"));
  KR_ASSIGN(o.shipping_cost, decimal_at(row, at[kShippingCost], kOrder, "shipping_cost"));
  KR_ASSIGN(o.discount_amount, decimal_at(row, at[kDiscountAmount], kOrder, "discount_amount"));
  KR_ASSIGN(o.total, decimal_at(row, at[kTotal], kOrder, "total"));
  KR_ASSIGN(o.amount_paid, decimal_at(row, at[kAmountPaid], kOrder, "amount_paid"));
  KR_ASSIGN(o.supplier_reference, row.get_optional_text(at[kSupplierReference]));
  KR_ASSIGN(o.notes, row.get_optional_text(at[kNotes]));
  KR_ASSIGN(o.supplier_notes, row.get_optional_text(at[kSupplierNotes]));
  KR_ASSIGN(o.approved_by, row.get_optional_text(at[kApprovedBy]));
  KR_ASSIGN(o.approved_at, optional_instant_at(row, at[kApprovedAt], kOrder, "approved_at"));
  KR_ASSIGN(o.sent_at, optional_instant_at(row, at[kSentAt], kOrder, "sent_at"));
  KR_ASSIGN(o.created_at, instant_at(row, at[kCreatedAt], kOrder, "created_at"));
  KR_ASSIGN(o.updated_at, instant_at(row, at[kUpdatedAt], kOrder, "updated_at"));
  return o;
}

// Works like the order mapper, on a line. product_id may be empty, so a line need not refer to a
// product, while its sku and name are read as required text.
Result<PurchaseOrderItem, SqliteAccessError> map_purchase_order_item_row(const Statement& row) {
  std::array<int, kItemColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kItemColumnNames, at));

  PurchaseOrderItem i;
  KR_ASSIGN(i.id, uuid_at(row, at[kItemId], kItem, "id"));
  KR_ASSIGN(i.purchase_order_id, uuid_at(row, at[kItemOrderId], kItem, "purchase_order_id"));
  KR_ASSIGN(i.product_id, optional_uuid_at(row, at[kProductId], kItem, "product_id"));
  KR_ASSIGN(i.sku, row.get_text(at[kSku]));
  KR_ASSIGN(i.name, row.get_text(at[kName]));
  KR_ASSIGN(i.supplier_sku, row.get_optional_text(at[kSupplierSku]));
  KR_ASSIGN(i.quantity_ordered, decimal_at(row, at[kQuantityOrdered], kItem, "quantity_ordered"));
  KR_ASSIGN(i.quantity_received, decimal_at(row, at[kQuantityReceived], kItem, "quantity_received"));
  KR_ASSIGN(i.unit_of_measure, row.get_optional_text(at[kUnitOfMeasure]));
  KR_ASSIGN(i.unit_cost, decimal_at(row, at[kUnitCost], kItem, "unit_cost"));
  KR_ASSIGN(i.line_total, decimal_at(row, at[kLineTotal], kItem, "line_total"));
  KR_ASSIGN(i.tax_amount, decimal_at(row, at[kItemTax], kItem, "tax_amount"));
  KR_ASSIGN(i.discount_amount, decimal_at(row, at[kItemDiscount], kItem, "discount_amount"));
  KR_ASSIGN(i.expected_date, optional_instant_at(row, at[kItemExpectedDate], kItem, "expected_date"));
  KR_ASSIGN(i.notes, row.get_optional_text(at[kItemNotes]));
  KR_ASSIGN(i.created_at, instant_at(row, at[kItemCreatedAt], kItem, "created_at"));
  KR_ASSIGN(i.updated_at, instant_at(row, at[kItemUpdatedAt], kItem, "updated_at"));
  return i;
}

// The payment terms and currency read here do more than describe the supplier:
// insert_purchase_order falls back on them when a new order names none.
Result<Supplier, SqliteAccessError> map_supplier_row(const Statement& row) {
  std::array<int, kSupplierColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kSupplierColumnNames, at));

  Supplier s;
  KR_ASSIGN(s.id, uuid_at(row, at[kSupId], kSupplier, "id"));
  KR_ASSIGN(s.supplier_code, row.get_text(at[kSupCode]));
  KR_ASSIGN(s.name, row.get_text(at[kSupName]));
  KR_ASSIGN(s.contact_name, row.get_optional_text(at[kSupContact]));
  KR_ASSIGN(s.email, row.get_optional_text(at[kSupEmail]));
  KR_ASSIGN(s.phone, row.get_optional_text(at[kSupPhone]));
  KR_ASSIGN(s.website, row.get_optional_text(at[kSupWebsite]));
  KR_ASSIGN(s.address, row.get_optional_text(at[kSupAddress]));
  KR_ASSIGN(s.city, row.get_optional_text(at[kSupCity]));
  KR_ASSIGN(s.state, row.get_optional_text(at[kSupState]));
  KR_ASSIGN(s.postal_code, row.get_optional_text(at[kSupPostalCode]));
  KR_ASSIGN(s.country, row.get_optional_text(at[kSupCountry]));
  KR_ASSIGN(s.tax_id, row.get_optional_text(at[kSupTaxId]));
  KR_ASSIGN(s.payment_terms, storage::enum_at(row, at[kSupTerms], kPaymentTermsTypePath, kSupplier, "payment_terms",
                                              parse_payment_terms));
  KR_ASSIGN(s.currency, storage::row_get_currency_code_by_index(row, at[kSupCurrency]));
  KR_ASSIGN(s.lead_time_days, row.get_optional_i32(at[kSupLeadTime]));
  KR_ASSIGN(s.minimum_order, optional_decimal_at(row, at[kSupMinimumOrder], kSupplier, "minimum_order"));
  // The flag is stored as an integer, and any value other than 0 counts as active, not just 1.
  KR_ASSIGN(std::int32_t active, row.get_i32(at[kSupActive]));
  s.is_active = active != 0;
  KR_ASSIGN(s.notes, row.get_optional_text(at[kSupNotes]));
  KR_ASSIGN(s.created_at, instant_at(row, at[kSupCreatedAt], kSupplier, "created_at"));
  KR_ASSIGN(s.updated_at, instant_at(row, at[kSupUpdatedAt], kSupplier, "updated_at"));
  return s;
}

// Returns the header without its lines. A missing id is an error of kind NoRow, which
// load_purchase_order turns into an empty result and update_purchase_order_header passes on as it
// is.
Result<PurchaseOrder, SqliteAccessError> select_purchase_order_row(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectOrder));
  select.bind_text(1, id.to_string());
  return storage::single_row<PurchaseOrder>(select, map_purchase_order_row);
}

// Does not check that the order exists; a caller that needs to tell a missing order from one
// without lines has to read the header too.
Result<std::vector<PurchaseOrderItem>, SqliteAccessError> load_purchase_order_items(Connection& connection,
                                                                                   const Uuid& order_id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectItems));
  select.bind_text(1, order_id.to_string());
  return storage::collect_rows<PurchaseOrderItem>(select, map_purchase_order_item_row);
}

// Missing and failed are kept apart: an unknown id gives a successful but empty optional, while an
// unreadable row or a database failure comes back as an error.
Result<std::optional<PurchaseOrder>, SqliteAccessError> load_purchase_order(Connection& connection, const Uuid& id) {
  auto row = select_purchase_order_row(connection, id);
  if (!row.ok()) {
    // Only NoRow means that the order is absent. Treating other errors the same way would report a
    // damaged row as an order that does not exist.
    if (row.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<PurchaseOrder>();
    return Err(std::move(row).error());
  }
  PurchaseOrder order = std::move(row).value();
  KR_ASSIGN(order.items, load_purchase_order_items(connection, id));
  return std::optional<PurchaseOrder>(std::move(order));
}

// For callers to whom a missing order is a failure: the empty optional becomes the domain's
// not_found error.
Result<PurchaseOrder, SqliteAccessError> require_purchase_order(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<PurchaseOrder> order, load_purchase_order(connection, id));
  if (!order) return Err(boxed(CommerceError::not_found()));
  return std::move(*order);
}

// The rows of the page first, then the lines of all of them by one
// statement, in one snapshot of the file. Each order's lines come in the
// order its own read gives them (its index's order: as they were added).
Result<std::vector<PurchaseOrder>, SqliteAccessError> read_orders_with_items(Connection& connection,
                                                                            Statement& statement) {
  // The caller prepares and binds the statement, but its rows are first read inside this lambda.
  // Reading them before the snapshot starts could pair an order's header with lines written after
  // it.
  return storage::in_one_snapshot(connection, [&]() -> Result<std::vector<PurchaseOrder>, SqliteAccessError> {
    KR_ASSIGN(std::vector<PurchaseOrder> orders,
              storage::collect_rows<PurchaseOrder>(statement, map_purchase_order_row));
    // The two member pointers say which vector to fill and which field of a line names its order.
    // Matching goes by id and not by position, because the lines arrive sorted by order id while
    // the page keeps the order of the caller's statement.
    KR_TRY(storage::attach_page_lines(connection, orders, &PurchaseOrder::items, &PurchaseOrderItem::purchase_order_id,
                                      kSelectPageItems, map_purchase_order_item_row));
    return orders;
  });
}

// An unknown id gives an empty optional and no error, so the caller decides what absence means;
// insert_purchase_order makes it not_found.
Result<std::optional<Supplier>, SqliteAccessError> read_supplier_by_id(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectSupplier));
  select.bind_text(1, id.to_string());
  return storage::first_row<Supplier>(select, map_supplier_row);
}

// Reads the one column, so a check of the status costs neither the full row nor the lines. Unlike
// select_purchase_order_row, it reports a missing order directly as not_found.
Result<PurchaseOrderStatus, SqliteAccessError> read_purchase_order_status(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectStatus));
  select.bind_text(1, id.to_string());
  KR_ASSIGN(bool found, select.step());
  if (!found) return Err(boxed(CommerceError::not_found()));
  KR_ASSIGN(std::string_view text, select.get_text_view(0));
  auto status = parse_purchase_order_status(text);
  // Unknown status text is reported as a database_error here, whereas the row mapper reports it as
  // a row parse failure, so code that tells errors apart sees two forms for the same stored value.
  if (!status.ok()) {
    return Err(boxed(CommerceError::database_error("Invalid purchase_order.status '" + std::string(text) +
                                                   "': " + status.error())));
  }
  return status.value();
}

// Rebuilds subtotal and total from what is stored, so lines and header amounts must be written
// before the call. Subtotal is the sum of the line totals, and total is subtotal plus header tax
// plus shipping minus header discount. With lines of 25.50 and 10.00, tax 3.00, shipping 5.00 and
// discount 2.00, the subtotal is 35.50 and the total 41.50. Line totals already include the tax
// and discount of their line, so the header amounts come on top of those.
Status<SqliteAccessError> recalculate_purchase_order_totals(Connection& connection, const Uuid& order_id) {
  const std::string id = order_id.to_string();
  // Holds a view into id, so that string has to stay alive and unchanged while the sum runs.
  const std::string_view id_param[] = {id};
  auto subtotal = storage::sum_decimal_column(connection, kSumLineTotals, id_param, kItem, "line_total");
  if (!subtotal.ok()) return Err(boxed(std::move(subtotal).error()));

  KR_ASSIGN(Statement header, connection.prepare_cached(kSelectHeaderAmounts));
  header.bind_text(1, id);
  KR_ASSIGN(bool found, header.step());
  // An unknown order is noticed here and not by the sum, which only looks at lines.
  if (!found) return Err(boxed(CommerceError::not_found()));
  KR_ASSIGN(Decimal tax, storage::decimal_at(header, 0, kOrder, "tax_amount", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal shipping, storage::decimal_at(header, 1, kOrder, "shipping_cost", storage::Unreadable::kCore));
  KR_ASSIGN(Decimal discount, storage::decimal_at(header, 2, kOrder, "discount_amount", storage::Unreadable::kCore));
  // The three amounts are already copied out. A SQLite statement that has returned a row stays
  // active until it is reset or finished, so this ends the read before the same table is updated.
  header.reset();
  // Each step is checked, so an overflow in any of them, even one the discount would have brought
  // back into range, returns an error before the update and leaves the stored totals as they were.
  KR_ASSIGN(Decimal with_tax, checked(subtotal.value().checked_add(tax)));
  KR_ASSIGN(Decimal with_shipping, checked(with_tax.checked_add(shipping)));
  KR_ASSIGN(Decimal total, checked(with_shipping.checked_sub(discount)));

  KR_ASSIGN(Statement update, connection.prepare_cached(kUpdateTotals));
  // Stamps updated_at with a fresh instant even when the amounts come out the same. It therefore
  // replaces the time that the insert or header update wrote just before.
  update.bind_text(1, subtotal.value().to_string())
      .bind_text(2, total.to_string())
      .bind_text(3, Instant::now().to_rfc3339())
      .bind_text(4, id);
  KR_TRY(update.execute());
  return Unit{};
}

// Line total is quantity times unit cost, minus discount, plus tax, and an absent discount or tax
// counts as zero. The discount is an amount for the whole line, not per unit: 3 at 4.50 is 13.50,
// less 1.50 is 12.00, plus 0.96 tax is 12.96. Overflow in any step is an error.
Result<Decimal, SqliteAccessError> line_total_of(const CreatePurchaseOrderItem& item) {
  KR_ASSIGN(Decimal extended, checked(item.quantity.checked_mul(item.unit_cost)));
  KR_ASSIGN(Decimal discounted, checked(extended.checked_sub(item.discount_amount.value_or(Decimal()))));
  return checked(discounted.checked_add(item.tax_amount.value_or(Decimal())));
}

// Writes the header, then the lines, then the totals, and returns only the new id. No transaction
// is opened here, so if a later line fails, the rows already written stay unless the caller's
// transaction rolls them back.
Result<Uuid, SqliteAccessError> insert_purchase_order(Connection& connection, const CreatePurchaseOrder& input) {
  // Read before anything is written, for two reasons: an unknown supplier ends the call as
  // not_found, and the supplier's payment terms and currency are the defaults for the order.
  KR_ASSIGN(std::optional<Supplier> supplier, read_supplier_by_id(connection, input.supplier_id));
  if (!supplier) return Err(boxed(CommerceError::not_found()));

  const Uuid id = Uuid::new_v4();
  // One instant serves the whole order: it is created_at for the header and each line, and the
  // order date when the input gives none.
  const Instant now = Instant::now();
  const std::string id_text = id.to_string();
  const std::string now_text = now.to_rfc3339();
  // The values follow the column order of kInsertOrder. An order starts as Draft with nothing
  // paid; the zeros for subtotal and total only hold the place until the recalculation at the end.
  KR_TRY(storage::run_statement(
      connection, kInsertOrder,
      {id_text,
       generate_po_number(),
       input.supplier_id.to_string(),
       std::string(purchase_order_status_text(PurchaseOrderStatus::Draft)),
       input.order_date.value_or(now).to_rfc3339(),
       optional_instant_param(input.expected_date),
       storage::optional_text_param(input.ship_to_address),
       storage::optional_text_param(input.ship_to_city),
       storage::optional_text_param(input.ship_to_state),
       storage::optional_text_param(input.ship_to_postal_code),
       storage::optional_text_param(input.ship_to_country),
       std::string(payment_terms_text(input.payment_terms.value_or(supplier->payment_terms))),
       input.currency.value_or(supplier->currency).to_string(),
       std::string("0"),
       decimal_param(input.tax_amount.value_or(Decimal())),
       decimal_param(input.shipping_cost.value_or(Decimal())),
       decimal_param(input.discount_amount.value_or(Decimal())),
       std::string("0"),
       std::string("0"),
       storage::optional_text_param(input.notes),
       storage::optional_text_param(input.supplier_notes),
       now_text,
       now_text}));

  // The line total is computed from the input, not taken from it, and before the insert, so a line
  // whose amounts overflow is not written. The received quantity starts at zero.
  for (const CreatePurchaseOrderItem& item : input.items) {
    KR_ASSIGN(Decimal line_total, line_total_of(item));
    KR_TRY(storage::run_statement(
        connection, kInsertItem,
        {Uuid::new_v4().to_string(),
         id_text,
         storage::optional_uuid_param(item.product_id),
         item.sku,
         item.name,
         storage::optional_text_param(item.supplier_sku),
         decimal_param(item.quantity),
         std::string("0"),
         storage::optional_text_param(item.unit_of_measure),
         decimal_param(item.unit_cost),
         decimal_param(line_total),
         decimal_param(item.tax_amount.value_or(Decimal())),
         decimal_param(item.discount_amount.value_or(Decimal())),
         optional_instant_param(item.expected_date),
         storage::optional_text_param(item.notes),
         now_text,
         now_text}));
  }
  // Has to come after the loop, because it sums the line totals from the table and not from the
  // input.
  KR_TRY(recalculate_purchase_order_totals(connection, id));
  return id;
}

// Applies a partial change: a field that is absent keeps its stored value, so absence cannot be
// used to clear one. The order's status is not looked at, so whether the order may still be edited
// is not decided here.
Status<SqliteAccessError> update_purchase_order_header(Connection& connection, const Uuid& id,
                                                       const UpdatePurchaseOrder& changes) {
  const std::string now_text = Instant::now().to_rfc3339();
  // The stored header supplies the values to keep, since the update writes its full set of columns
  // each time. A missing order ends the call here, before any write.
  KR_ASSIGN(PurchaseOrder stored, select_purchase_order_row(connection, id));
  // Tests whether a value was given, not whether it has content, so a given empty string is
  // preferred over the stored text.
  auto text = [](const std::optional<std::string>& given, const std::optional<std::string>& kept) {
    return storage::optional_text_param(given ? given : kept);
  };
  KR_TRY(storage::run_statement(
      connection, kUpdateHeader,
      {optional_instant_param(changes.expected_date ? changes.expected_date : stored.expected_date),
       text(changes.ship_to_address, stored.ship_to_address),
       text(changes.ship_to_city, stored.ship_to_city),
       text(changes.ship_to_state, stored.ship_to_state),
       text(changes.ship_to_postal_code, stored.ship_to_postal_code),
       text(changes.ship_to_country, stored.ship_to_country),
       std::string(payment_terms_text(changes.payment_terms.value_or(stored.payment_terms))),
       decimal_param(changes.tax_amount.value_or(stored.tax_amount)),
       decimal_param(changes.shipping_cost.value_or(stored.shipping_cost)),
       decimal_param(changes.discount_amount.value_or(stored.discount_amount)),
       text(changes.notes, stored.notes),
       text(changes.supplier_notes, stored.supplier_notes),
       text(changes.supplier_reference, stored.supplier_reference),
       now_text,
       id.to_string()}));
  // Tax, shipping and discount feed the total, so it is rebuilt once they are written. With a
  // subtotal of 35.50, tax 3.00 and discount 2.00, raising shipping from 5.00 to 8.00 moves the
  // total from 41.50 to 44.50.
  return recalculate_purchase_order_totals(connection, id);
}

}  // namespace kestrune::procurement
