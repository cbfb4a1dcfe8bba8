// SQLite invoices: the batch operations. The item-by-item forms run the
// single operation per entry; the atomic forms run one "BEGIN IMMEDIATE"
// transaction and read their result inside it.
#include <utility>

#include "engine/domains/invoicing/invoice_writes.hpp"
#include "engine/domains/invoicing/repository.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Creates, updates, deletes and reads many invoices per call. In the item-by-item forms each entry
// goes through the repository's own single method and the outcomes are gathered in a BatchResult;
// in the atomic forms in_transaction wraps the whole list, and the first error gives up the batch.
// The atomic forms and get_batch check the batch size first and answer an empty list without
// taking a connection. Inside a transaction body errors are SqliteAccessError, so domain errors
// are boxed to pass through it and come out as CommerceError.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

using storage::placeholders;

// SQLite numbers parameters from 1, hence i + 1: three ids fill slots 1 to 3. The statement must
// have been built with as many placeholders as there are ids.
void bind_ids(Statement& s, const std::vector<Uuid>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) s.bind_text(static_cast<int>(i + 1), ids[i].to_string());
}

// The pooled connection is held in this frame, so it outlives the transaction that runs on it. The
// return type follows from what the body yields, and the body's storage error is mapped just once,
// here.
template <typename F>
auto in_transaction(const storage::DbPool& pool, F&& body)
    -> Result<storage::detail::BodyValue<F>, CommerceError> {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto done = storage::run_immediate_transaction(*connection, std::forward<F>(body));
  if (!done.ok()) return Err(storage::map_sqlite_error(std::move(done).error()));
  return std::move(done).value();
}

}  // namespace

// Passes no function that names an entry, unlike the update and delete forms, as a new invoice has
// no id to report yet.
Result<BatchResult<Invoice>, CommerceError> SqliteInvoiceRepository::create_batch(
    std::vector<CreateInvoice> inputs) const {
  return run_batch_items(std::move(inputs), [&](CreateInvoice&& input) { return create(std::move(input)); });
}

// Results come in the order of the inputs. Each invoice is loaded again after its insert, so the
// caller gets the stored values and not an echo of the input.
Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::create_batch_atomic(
    std::vector<CreateInvoice> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<Invoice>();
  return in_transaction(pool_, [&](Connection& c) -> Result<std::vector<Invoice>, SqliteAccessError> {
    std::vector<Invoice> created;
    created.reserve(inputs.size());
    for (const CreateInvoice& input : inputs) {
      KR_ASSIGN(Uuid id, insert_invoice(c, input, AmountRounding::AsGiven));
      KR_ASSIGN(std::optional<Invoice> stored, load_invoice_with_items(c, id));
      if (!stored) return Err(boxed(CommerceError::not_found()));
      created.push_back(std::move(*stored));
    }
    return created;
  });
}

Result<BatchResult<Invoice>, CommerceError> SqliteInvoiceRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateInvoice>> updates) const {
  return run_batch_items(
      std::move(updates), [&](std::pair<Uuid, UpdateInvoice>&& u) { return update(u.first, std::move(u.second)); },
      [](const std::pair<Uuid, UpdateInvoice>& u) { return std::optional<std::string>(u.first.to_string()); });
}

Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateInvoice>> updates) const {
  KR_TRY(check_batch_size(updates.size()));
  if (updates.empty()) return std::vector<Invoice>();
  // The updated invoices and their lines are read before the commit, so the
  // call never reports a failure for a batch it stored.
  return in_transaction(pool_, [&](Connection& c) -> Result<std::vector<Invoice>, SqliteAccessError> {
    std::vector<Invoice> updated;
    std::vector<Uuid> ids;
    updated.reserve(updates.size());
    // The header is read straight after its own update. If one id is listed twice, the first
    // result shows the state after the first change and the second the state after both.
    for (const auto& [id, changes] : updates) {
      KR_TRY(update_invoice_header(c, id, changes));
      KR_ASSIGN(Invoice stored, load_invoice(c, id));
      updated.push_back(std::move(stored));
      ids.push_back(id);
    }
    KR_ASSIGN(auto items, load_items_for_invoices(c, ids));
    // An invoice updated twice appears twice; each copy gets its lines.
    for (Invoice& invoice : updated) {
      auto found = items.find(invoice.id.to_string());
      // The lines are copied, not moved, because a later duplicate looks up the same entry.
      if (found != items.end()) invoice.items = found->second;
    }
    return updated;
  });
}

// Each id goes through delete_invoice with its own transaction and draft check, so one refused
// invoice does not undo the deletions before it.
Result<BatchResult<Uuid>, CommerceError> SqliteInvoiceRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        KR_TRY(delete_invoice(id));
        return id;
      },
      [](const Uuid& id) { return std::optional<std::string>(id.to_string()); });
}

// Works in two passes: all statuses are checked before the first DELETE. With one draft and one
// sent invoice the call returns a validation error and both remain. An id without a row yields
// nothing to check and is passed over, whereas delete_invoice answers not found.
Status<CommerceError> SqliteInvoiceRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  const std::string in_list = placeholders(ids.size());
  return in_transaction(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    {
      // Prepared without the cache, since the text changes with the number of ids. The block ends
      // the read before the deletes start.
      KR_ASSIGN(Statement select, c.prepare("SELECT id, status FROM invoices WHERE id IN (" + in_list + ")"));
      bind_ids(select, ids);
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        KR_ASSIGN(std::string id, select.get_text(0));
        KR_ASSIGN(std::string status_text, select.get_text(1));
        auto status = parse_invoice_status(status_text);
        // A status that cannot be parsed is reported as a database error, apart from the
        // validation error for a known status other than draft.
        if (!status.ok())
          return Err(boxed(CommerceError::database_error("Invalid " + std::string(kInvoiceStatusTypePath) +
                                                         " for invoice.status: '" + status_text + "' - " +
                                                         status.error())));
        if (status.value() != InvoiceStatus::Draft)
          return Err(boxed(CommerceError::validation_error("Can only delete draft invoices. Invoice " + id +
                                                           " has status " + status_text)));
      }
    }
    // Lines are deleted before their invoices, so no line ever refers to an invoice that is
    // already gone.
    for (const char* table : {"DELETE FROM invoice_items WHERE invoice_id IN (", "DELETE FROM invoices WHERE id IN ("}) {
      KR_ASSIGN(Statement remove, c.prepare(std::string(table) + in_list + ")"));
      bind_ids(remove, ids);
      KR_TRY(remove.execute());
    }
    return Unit{};
  });
}

// The query has no ORDER BY and returns each matching row once: unknown ids are missing from the
// result and repeated ids appear once. Callers must match by invoice id, not by position.
Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Invoice>();
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Invoice>, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare("SELECT * FROM invoices WHERE id IN (" + placeholders(ids.size()) + ")"));
    bind_ids(select, ids);
    KR_ASSIGN(std::vector<Invoice> found, storage::collect_rows<Invoice>(select, map_invoice_row));
    std::vector<Uuid> found_ids;
    for (const Invoice& invoice : found) found_ids.push_back(invoice.id);
    KR_ASSIGN(auto items, load_items_for_invoices(c, found_ids));
    attach_invoice_items(found, items);
    return found;
  });
}

}  // namespace kestrune::invoicing
