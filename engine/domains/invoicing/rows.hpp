// Reading and settling invoices on an open connection: the row mappers, the
// loaders of one invoice and of the lines of many, the totals routine that
// every header-changing write runs, and the change of amount_paid that the
// receivables' applications make. These run on the connection they are
// given, inside the caller's transaction when there is one, and open none
// of their own.
//
// Rows are mapped by column name from "SELECT * ..." queries. A stored value
// that does not parse fails the whole read with the row-parse failure
// naming record "invoice" or "invoice_item" and the column; enumerations are
// named by their type path ("Invalid kestrune_core::models::invoice::
// InvoiceStatus for invoice.status: 'x' - Unknown invoice status: x").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/invoicing/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::invoicing {

// Ids per IN (...) query when loading the lines of many invoices.
inline constexpr std::size_t kItemsLoadChunk = 500;

// One row of "SELECT * FROM invoices ..." (items left empty).
Result<Invoice, storage::SqliteAccessError> map_invoice_row(const storage::Statement& row);
// One row of "SELECT * FROM invoice_items ...".
Result<InvoiceItem, storage::SqliteAccessError> map_invoice_item_row(const storage::Statement& row);

// The invoice row alone (items empty); the access layer's no-row failure
// (NotFound once mapped) when no invoice has the id.
Result<Invoice, storage::SqliteAccessError> load_invoice(storage::Connection& connection, const Uuid& id);
// The lines of one invoice by ascending sort_order; none for an unknown id.
Result<std::vector<InvoiceItem>, storage::SqliteAccessError> load_invoice_items(storage::Connection& connection,
                                                                               const Uuid& invoice_id);
// The invoice with its lines, or none when no invoice has the id.
Result<std::optional<Invoice>, storage::SqliteAccessError> load_invoice_with_items(storage::Connection& connection,
                                                                                  const Uuid& id);
// The lines of many invoices, keyed by invoice id text, each list by
// ascending sort_order; one query per kItemsLoadChunk ids, none for an
// empty list. Invoices without lines have no entry.
Result<std::map<std::string, std::vector<InvoiceItem>>, storage::SqliteAccessError> load_items_for_invoices(
    storage::Connection& connection, const std::vector<Uuid>& invoice_ids);
// Gives each invoice the lines stored under its id (taken out of the map).
void attach_invoice_items(std::vector<Invoice>& invoices, std::map<std::string, std::vector<InvoiceItem>>& items);

// Recomputes the header totals from the stored lines and header amounts:
// subtotal = round2(sum of line_total), total = round2(subtotal - discount
// + tax + shipping), balance_due = round2(total - amount_paid), updated_at =
// now. The status is left as it is. NotFound (boxed) for an unknown invoice;
// an overflow is a ValidationError (boxed) before anything is written.
Status<storage::SqliteAccessError> recalculate_invoice_totals(storage::Connection& connection,
                                                                       const Uuid& invoice_id);

// Adds `delta` (negative to take an amount back) to the invoice's
// amount_paid, which counts what record_payment recorded and every payment
// or credit memo application alike. Then balance_due = total - amount_paid
// (exact, may be negative) and the status follows: "paid" when the balance is
// zero or less, else "partially_paid" while anything is paid, else "sent".
// updated_at and paid_at keep their values. NotFound (boxed) for an unknown
// invoice; an unreadable total or amount_paid is the DatabaseError of the
// decimal field reader, an overflow a ValidationError (both boxed).
Status<storage::SqliteAccessError> apply_amount_paid_change(storage::Connection& connection,
                                                                     const Uuid& invoice_id, const Decimal& delta);

}  // namespace kestrune::invoicing
