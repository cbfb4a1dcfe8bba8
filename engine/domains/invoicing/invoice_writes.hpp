// The invoice writes that the single operations and the atomic batches share,
// on an open connection inside the caller's transaction.
#pragma once

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/invoicing/repository.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::invoicing {

// How the header amounts and line amounts of a new invoice are stored: the
// single create rounds them (round2), the atomic batch keeps them as given.
enum class AmountRounding { Round2, AsGiven };

// Inserts the draft header and its lines, then recomputes the totals; gives
// the new id. The lines' sort_order defaults to their position.
Result<Uuid, storage::SqliteAccessError> insert_invoice(storage::Connection& connection, const CreateInvoice& input,
                                                        AmountRounding rounding);

// Rewrites every settable header column (given value, else the stored one)
// and recomputes the totals. NotFound (the no-row failure) for an unknown id.
Status<storage::SqliteAccessError> update_invoice_header(storage::Connection& connection, const Uuid& id,
                                                         const UpdateInvoice& changes);

// line_total = quantity x unit_price - discount + tax, exactly, left to
// right, absent amounts as 0; an overflow is a ValidationError (boxed).
Result<Decimal, storage::SqliteAccessError> line_total_of(const InvoiceItemInput& item);

}  // namespace kestrune::invoicing
