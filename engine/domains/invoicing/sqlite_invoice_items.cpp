// SQLite invoices: line writes and the explicit recalculation of the totals.
#include <utility>

#include "engine/domains/invoicing/invoice_writes.hpp"
#include "engine/domains/invoicing/repository.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Writes single invoice lines and, as a separate step, brings the invoice's stored totals up to
// date. Adding and updating a line both work out its line total, write the row and then read it
// back through this helper, so the caller gets what the table holds and not an echo of its input.
// Removing a line is one DELETE. None of the three calls the recalculation, so a caller that
// changes lines runs recalculate afterwards to have the totals follow.
Result<InvoiceItem, SqliteAccessError> read_invoice_item_row(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement select, c.prepare_cached("SELECT * FROM invoice_items WHERE id = ?"));
  select.bind_text(1, id);
  return storage::single_row<InvoiceItem>(select, map_invoice_item_row);
}

}  // namespace

Result<InvoiceItem, CommerceError> SqliteInvoiceRepository::add_item(const Uuid& invoice_id,
                                                                     InvoiceItemInput item) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<InvoiceItem, SqliteAccessError> {
    // The id is made here and kept as text, because the read-back after the insert has to find the
    // same row.
    const std::string id = Uuid::new_v4().to_string();
    // One reading of the clock serves created_at and updated_at, so a new line carries two equal
    // times.
    const std::string now = Instant::now().to_rfc3339();
    // Worked out before anything is written: if the line total cannot be computed, the method
    // returns its error and no row is stored.
    KR_ASSIGN(Decimal line_total, line_total_of(item));
    KR_ASSIGN(Statement insert, c.prepare_cached(
                                    "INSERT INTO invoice_items (id, invoice_id, order_item_id, product_id, sku, "
                                    "description,\n"
                                    "quantity, unit_of_measure, unit_price, discount_amount, tax_amount, line_total,\n"
                                    "sort_order, created_at, updated_at)\n"
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bind_text(1, id).bind_text(2, invoice_id.to_string());
    storage::bind_optional_uuid(insert, 3, item.order_item_id);
    storage::bind_optional_uuid(insert, 4, item.product_id);
    // Decimals are bound as text, not as doubles, so no digits are lost to binary rounding on the
    // way in. An absent discount or tax is stored as a default Decimal and an absent sort_order as
    // 0, while sku and unit_of_measure are bound as optional.
    insert.bind_optional_text(5, item.sku)
        .bind_text(6, item.description)
        .bind_text(7, item.quantity.to_string())
        .bind_optional_text(8, item.unit_of_measure)
        .bind_text(9, item.unit_price.to_string())
        .bind_text(10, item.discount_amount.value_or(Decimal()).to_string())
        .bind_text(11, item.tax_amount.value_or(Decimal()).to_string())
        .bind_text(12, line_total.to_string())
        .bind_int(13, item.sort_order.value_or(0))
        .bind_text(14, now)
        .bind_text(15, now);
    KR_TRY(insert.execute());
    return read_invoice_item_row(c, id);
  });
}

// Overwrites the editable columns of one line and recomputes its total from the input alone;
// nothing is merged with the stored row. An optional discount, tax or sort_order left out of the
// input therefore resets that column to its default. The input's order_item_id and product_id are
// not written, so the line keeps its links, as it keeps its invoice and created_at.
Result<InvoiceItem, CommerceError> SqliteInvoiceRepository::update_item(const Uuid& item_id,
                                                                        InvoiceItemInput item) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<InvoiceItem, SqliteAccessError> {
    const std::string id = item_id.to_string();
    KR_ASSIGN(Decimal line_total, line_total_of(item));
    KR_ASSIGN(Statement update, c.prepare_cached(
                                    "UPDATE invoice_items SET sku = ?, description = ?, quantity = ?, "
                                    "unit_of_measure = ?,\n"
                                    "unit_price = ?, discount_amount = ?, tax_amount = ?, line_total = ?, "
                                    "sort_order = ?,\n"
                                    "updated_at = ? WHERE id = ?"));
    update.bind_optional_text(1, item.sku)
        .bind_text(2, item.description)
        .bind_text(3, item.quantity.to_string())
        .bind_optional_text(4, item.unit_of_measure)
        .bind_text(5, item.unit_price.to_string())
        .bind_text(6, item.discount_amount.value_or(Decimal()).to_string())
        .bind_text(7, item.tax_amount.value_or(Decimal()).to_string())
        .bind_text(8, line_total.to_string())
        .bind_int(9, item.sort_order.value_or(0))
        .bind_text(10, Instant::now().to_rfc3339())
        .bind_text(11, id);
    KR_TRY(update.execute());
    // An UPDATE that matches no row is no error in SQLite, so an unknown item id first shows in
    // this read.
    return read_invoice_item_row(c, id);
  });
}

Status<CommerceError> SqliteInvoiceRepository::remove_item(const Uuid& item_id) const {
  return storage::execute_autocommit(pool_, "DELETE FROM invoice_items WHERE id = ?",
                                     {storage::SqlParam(item_id.to_string())});
}

// Recomputes the totals and loads the finished invoice inside one immediate transaction, which
// takes the write lock at its start, so no other writer can come between the two steps.
Result<Invoice, CommerceError> SqliteInvoiceRepository::recalculate(const Uuid& invoice_id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // Read back before the commit, as create and update do: a failed read
  // undoes the recalculation instead of following it.
  auto done = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Invoice, SqliteAccessError> {
    KR_TRY(recalculate_invoice_totals(c, invoice_id));
    KR_ASSIGN(std::optional<Invoice> stored, load_invoice_with_items(c, invoice_id));
    // The closure can only return a SqliteAccessError, so the not-found error travels boxed inside
    // one and map_sqlite_error turns the result into a CommerceError below.
    if (!stored) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    return std::move(*stored);
  });
  if (!done.ok()) return Err(storage::map_sqlite_error(std::move(done).error()));
  return std::move(done).value();
}

}  // namespace kestrune::invoicing
