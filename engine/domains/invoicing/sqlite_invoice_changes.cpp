// SQLite invoices: header update, deletion of drafts, the status changes and
// payments.
#include <utility>

#include "engine/domains/invoicing/invoice_writes.hpp"
#include "engine/domains/invoicing/repository.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Changes single invoices and hands back what is then stored: header edits, deletion of drafts,
// status moves and payments. The plain status moves share change_status, which runs one UPDATE and
// reloads the invoice. Header edits, deletions and payments run as one unit instead, because they
// combine several statements or decide from values they have just read. Inside those bodies domain
// errors are boxed as SqliteAccessError, and callers see them as CommerceError.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// One status statement in autocommit mode, then the invoice as stored; an
// id that matches nothing changes nothing and reads back as NotFound.
Result<Invoice, CommerceError> change_status(const storage::DbPool& pool, const Uuid& id, const char* sql,
                                             std::optional<std::string_view> status, int instant_params) {
  return storage::run_on_pooled_connection(pool, [&](Connection& c) -> Result<Invoice, SqliteAccessError> {
    // Taken once, so that all time columns set by one call hold the same text.
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(Statement update, c.prepare_cached(sql));
    // Slots are filled in a fixed order that each SQL text must follow: the status if given, then
    // instant_params copies of now, then the id. For send that is "sent" in 1, now in 2 and 3, the
    // id in 4; for mark_viewed it is now in 1 and 2, the id in 3.
    int index = 1;
    if (status) update.bind_text(index++, *status);
    for (int k = 0; k < instant_params; ++k) update.bind_text(index++, now);
    update.bind_text(index, id.to_string());
    KR_TRY(update.execute());
    KR_ASSIGN(std::optional<Invoice> stored, load_invoice_with_items(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    return std::move(*stored);
  });
}

}  // namespace

// The reload happens inside the transaction, so the result shows this update and no later one, and
// a failed reload also fails the update.
Result<Invoice, CommerceError> SqliteInvoiceRepository::update(const Uuid& id, UpdateInvoice changes) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto updated = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Invoice, SqliteAccessError> {
    KR_TRY(update_invoice_header(c, id, changes));
    KR_ASSIGN(std::optional<Invoice> stored, load_invoice_with_items(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    return std::move(*stored);
  });
  if (!updated.ok()) return Err(storage::map_sqlite_error(std::move(updated).error()));
  return std::move(updated).value();
}

// Status check and deletes share one transaction, so the invoice cannot leave draft between them.
// An unknown id is an error here, not a silent success.
Status<CommerceError> SqliteInvoiceRepository::delete_invoice(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto deleted = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
    const std::string id_text = id.to_string();
    KR_ASSIGN(Statement select, c.prepare_cached("SELECT status FROM invoices WHERE id = ?"));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    if (!found) return Err(boxed(CommerceError::not_found()));
    KR_ASSIGN(std::string status_text, select.get_text(0));
    // Ends the read before the deletes run. status_text is an owned string, so it stays valid
    // after the reset.
    select.reset();
    auto status = parse_invoice_status(status_text);
    if (!status.ok())
      return Err(boxed(CommerceError::database_error("Invalid " + std::string(kInvoiceStatusTypePath) +
                                                     " for invoice.status: '" + status_text + "' - " +
                                                     status.error())));
    if (status.value() != InvoiceStatus::Draft)
      return Err(boxed(CommerceError::validation_error("Can only delete draft invoices")));
    // Lines go first, so that none is left without its invoice.
    KR_TRY(storage::run_statement(c, "DELETE FROM invoice_items WHERE invoice_id = ?", {storage::SqlParam(id_text)}));
    KR_TRY(storage::run_statement(c, "DELETE FROM invoices WHERE id = ?", {storage::SqlParam(id_text)}));
    return Unit{};
  });
  if (!deleted.ok()) return Err(storage::map_sqlite_error(std::move(deleted).error()));
  return Unit{};
}

Result<Invoice, CommerceError> SqliteInvoiceRepository::send(const Uuid& id) const {
  return change_status(pool_, id, "UPDATE invoices SET status = ?, sent_at = ?, updated_at = ? WHERE id = ?", "sent", 2);
}

// No status is passed, as the SQL works it out from the row: "sent" becomes "viewed", while "paid"
// or "disputed" stays. COALESCE keeps the time of the first view on repeated calls, whereas send
// writes sent_at anew each time.
Result<Invoice, CommerceError> SqliteInvoiceRepository::mark_viewed(const Uuid& id) const {
  return change_status(pool_, id,
                       "UPDATE invoices SET status = CASE WHEN status = 'sent' THEN 'viewed' ELSE status END,\n"
                       "viewed_at = COALESCE(viewed_at, ?), updated_at = ? WHERE id = ?",
                       std::nullopt, 2);
}

// Amounts and lines are kept. Once the invoice is voided, record_payment refuses it.
Result<Invoice, CommerceError> SqliteInvoiceRepository::void_invoice(const Uuid& id) const {
  return change_status(pool_, id, "UPDATE invoices SET status = ?, voided_at = ?, updated_at = ? WHERE id = ?",
                       "voided", 2);
}

// Sets no time column of its own, hence one instant for updated_at alone. This status also closes
// the invoice to payments.
Result<Invoice, CommerceError> SqliteInvoiceRepository::mark_written_off(const Uuid& id) const {
  return change_status(pool_, id, "UPDATE invoices SET status = ?, updated_at = ? WHERE id = ?", "written_off", 1);
}

// A disputed invoice still takes payments, and the next one replaces this status with paid or
// partially paid.
Result<Invoice, CommerceError> SqliteInvoiceRepository::mark_disputed(const Uuid& id) const {
  return change_status(pool_, id, "UPDATE invoices SET status = ?, updated_at = ? WHERE id = ?", "disputed", 1);
}

// The amount is checked before a connection is taken. The rest reads the stored totals, works out
// the new ones and writes them in one write unit, so the sum builds on the figures that the update
// replaces.
Result<Invoice, CommerceError> SqliteInvoiceRepository::record_payment(const Uuid& id,
                                                                       RecordInvoicePayment payment) const {
  if (!payment.amount.is_positive())
    return Err(CommerceError::validation_error("Invoice payment amount must be positive"));
  // Paid amounts are kept to 2 places: a smaller amount would record nothing
  // yet still move the invoice to partially paid, and a finer one would be
  // rounded into the paid total at every payment, so that what was received
  // and what is recorded drift apart.
  if (round2(payment.amount).is_zero())
    return Err(CommerceError::validation_error("Invoice payment amount rounds to zero at 2 decimal places"));
  // An amount of 0.004 has already been stopped by the test above; 10.005 gets past that one and
  // is stopped here, while 10.50 goes through.
  if (round2(payment.amount) != payment.amount)
    return Err(CommerceError::validation_error("Invoice payment amount cannot have more than 2 decimal places"));
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Invoice, SqliteAccessError> {
    KR_ASSIGN(Statement read, c.prepare_cached("SELECT total, amount_paid, status FROM invoices WHERE id = ?"));
    read.bind_text(1, id_text);
    KR_ASSIGN(bool found, read.step());
    if (!found) return Err(boxed(CommerceError::not_found()));
    // The two views point into the statement's current row, so both must be parsed into decimals
    // before read.reset() below.
    KR_ASSIGN(std::string_view total_text, read.get_text_view(0));
    KR_ASSIGN(Decimal total, storage::parse_decimal_sql(total_text, "invoice", "total"));
    KR_ASSIGN(std::string_view paid_text, read.get_text_view(1));
    KR_ASSIGN(Decimal paid, storage::parse_decimal_sql(paid_text, "invoice", "amount_paid"));
    KR_ASSIGN(std::string status_text, read.get_text(2));
    read.reset();
    // A voided or written-off invoice is closed: money taken on it would
    // turn it back into a paid one.
    auto status = parse_invoice_status(status_text);
    if (!status.ok())
      return Err(boxed(CommerceError::database_error("Invalid " + std::string(kInvoiceStatusTypePath) +
                                                     " for invoice.status: '" + status_text + "' - " +
                                                     status.error())));
    if (status.value() == InvoiceStatus::Voided || status.value() == InvoiceStatus::WrittenOff)
      return Err(boxed(CommerceError::validation_error(
          "Cannot record a payment on a " + std::string(invoice_status_text(status.value())) + " invoice")));

    // Checked arithmetic turns an overflow into a validation error before anything is written.
    auto sum = paid.checked_add(payment.amount);
    if (!sum.ok()) return Err(boxed(CommerceError::validation_error(sum.error())));
    const Decimal new_paid = round2(sum.value());
    auto difference = total.checked_sub(new_paid);
    if (!difference.ok()) return Err(boxed(CommerceError::validation_error(difference.error())));
    // With a total of 100.00 and 60.00 paid, a payment of 25.00 gives 85.00 paid and a balance of
    // 15.00, partially paid. A payment of 40.00 brings the balance to 0.00, paid. An overpayment
    // of 50.00 is accepted too: the balance is stored as -10.00 and the invoice counts as paid.
    const Decimal new_balance = round2(difference.value());
    const bool paid_in_full = !new_balance.is_positive();

    // A NULL in the paid_at slot keeps the stored value, so a partial payment does not erase it.
    // Each payment that leaves nothing owing writes its own time there, even on an invoice that
    // was already paid.
    KR_ASSIGN(Statement update, c.prepare_cached(
                                    "UPDATE invoices SET amount_paid = ?, balance_due = ?, status = ?,\n"
                                    "paid_at = COALESCE(?, paid_at), updated_at = ? WHERE id = ?"));
    // The status follows from the new balance alone and replaces the earlier one, be it sent,
    // viewed or disputed.
    update.bind_text(1, new_paid.to_string())
        .bind_text(2, new_balance.to_string())
        .bind_text(3, invoice_status_text(paid_in_full ? InvoiceStatus::Paid : InvoiceStatus::PartiallyPaid));
    if (paid_in_full) {
      update.bind_text(4, now);
    } else {
      update.bind_null(4);
    }
    update.bind_text(5, now).bind_text(6, id_text);
    KR_TRY(update.execute());
    KR_ASSIGN(std::optional<Invoice> stored, load_invoice_with_items(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    return std::move(*stored);
  });
}

}  // namespace kestrune::invoicing
