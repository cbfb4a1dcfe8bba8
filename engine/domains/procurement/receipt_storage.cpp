// SQLite receipts: creation with their lines, lookups, shipping-detail
// updates, the filtered list and count, deletion, and the batches.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/procurement/receiving_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kSelectByNumber = "SELECT * FROM receipts WHERE receipt_number = ?1";
// Sets all four columns each time, so update_receipt has to supply the stored value for each field
// the caller left out. The status is not among them and cannot be changed this way.
constexpr std::string_view kUpdateDetails =
    "UPDATE receipts SET carrier = ?1, tracking_number = ?2, expected_date = ?3, notes = ?4 WHERE id = ?5";
constexpr std::string_view kDelete = "DELETE FROM receipts WHERE id = ?1";

// The WHERE part shared by the list and the count, with its values in order:
// a count answers for exactly the rows the list would page through.
storage::StatementBuilder receipt_conditions(const ReceiptFilter& f) {
  storage::StatementBuilder q(" WHERE 1=1");
  if (f.warehouse_id) q.equal("warehouse_id", std::int64_t{*f.warehouse_id});
  if (f.receipt_type) q.equal("receipt_type", std::string(receipt_type_text(*f.receipt_type)));
  if (f.status) q.equal("status", std::string(receipt_status_text(*f.status)));
  if (f.supplier_id) q.equal("supplier_id", f.supplier_id->to_string());
  if (f.reference_id) q.equal("reference_id", f.reference_id->to_string());
  // The bounds are passed as RFC 3339 text, so the comparison with created_at follows time order
  // only while the stored values are written in that same form.
  if (f.from_date) q.at_least("created_at", f.from_date->to_rfc3339());
  if (f.to_date) q.at_most("created_at", f.to_date->to_rfc3339());
  return q;
}

Result<std::optional<Receipt>, SqliteAccessError> receipt_by_number(Connection& c, const std::string& number) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectByNumber));
  s.bind_text(1, number);
  return storage::first_row<Receipt>(s, map_receipt_row);
}

}  // namespace

Result<Receipt, CommerceError> SqliteReceivingRepository::create_receipt(CreateReceipt input) const {
  // The draft is prepared before the unit is opened, so input that it refuses fails without a
  // write having begun.
  KR_ASSIGN(ReceiptDraft draft, draft_receipt(std::move(input)));
  return storage::run_write_unit(pool_, [&](Connection& c) { return insert_receipt(c, draft); });
}

Result<std::optional<Receipt>, CommerceError> SqliteReceivingRepository::get_receipt(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return select_receipt(c, id); });
}

Result<std::optional<Receipt>, CommerceError> SqliteReceivingRepository::get_receipt_by_number(
    const std::string& receipt_number) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return receipt_by_number(c, receipt_number); });
}

Result<Receipt, CommerceError> SqliteReceivingRepository::update_receipt(const Uuid& id, UpdateReceipt changes) const {
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Receipt, SqliteAccessError> {
    // Read in the same unit as the update, so the values merged below come from the very row that
    // is about to be overwritten.
    KR_ASSIGN(std::optional<Receipt> stored, select_receipt(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    // A stored value stays where none is given; it is written back in the
    // engine's own form (an expected date as RFC 3339 text).
    const std::optional<Instant> expected = changes.expected_date ? changes.expected_date : stored->expected_date;
    KR_ASSIGN(Statement s, c.prepare_cached(kUpdateDetails));
    // An absent field means "keep", so leaving it out cannot clear a column. With a carrier stored
    // and only a tracking number given, the carrier is written back as it was and the tracking
    // number is replaced.
    s.bind_optional_text(1, changes.carrier ? changes.carrier : stored->carrier);
    s.bind_optional_text(2, changes.tracking_number ? changes.tracking_number : stored->tracking_number);
    if (expected) {
      s.bind_text(3, expected->to_rfc3339());
    } else {
      // NULL is bound explicitly because SQLite keeps a statement's bindings across a reset, and a
      // reused statement could otherwise still carry the date of an earlier call.
      s.bind_null(3);
    }
    s.bind_optional_text(4, changes.notes ? changes.notes : stored->notes);
    s.bind_text(5, id_text);
    KR_TRY(s.execute());
    // Read again after the write, so the caller gets the row as it is now stored and not the
    // merged values held in memory.
    KR_ASSIGN(std::optional<Receipt> updated, select_receipt(c, id));
    if (!updated) return Err(boxed(CommerceError::database("Failed to retrieve updated receipt")));
    return std::move(*updated);
  });
}

Result<std::vector<Receipt>, CommerceError> SqliteReceivingRepository::list_receipts(ReceiptFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM receipts");
  // Newest receipt first. Limit and offset are added after the shared conditions, which keeps them
  // out of count_receipts.
  q.append(receipt_conditions(filter)).append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Receipt>, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
    storage::bind_params(s, q.params());
    // Every column of every row is read under one hold of the connection's
    // mutex instead of one take per column.
    storage::ConnectionMutexHold hold(c);
    return storage::collect_rows<Receipt>(s, map_receipt_row);
  });
}

Result<std::int64_t, CommerceError> SqliteReceivingRepository::count_receipts(ReceiptFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM receipts");
  // The filter's limit and offset are not used here: with 25 matching receipts and a limit of 10,
  // the list gives at most 10 and the count gives 25.
  q.append(receipt_conditions(filter));
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

Status<CommerceError> SqliteReceivingRepository::delete_receipt(const Uuid& id) const {
  const std::string id_text = id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    // The status check and the delete share one unit, so both act on the same state of the
    // receipt. A missing receipt is NotFound; one that is "in_progress" gives the validation error
    // and stays in place.
    KR_ASSIGN(std::optional<Receipt> stored, select_receipt(c, id));
    if (!stored) return Err(boxed(CommerceError::not_found()));
    if (stored->status != ReceiptStatus::Expected)
      return Err(boxed(CommerceError::validation("Can only delete receipts in 'expected' status")));
    KR_TRY(storage::run_statement(c, kDelete, {id_text}));
    return Unit{};
  }));
  return Unit{};
}

Result<BatchResult<Receipt>, CommerceError> SqliteReceivingRepository::create_receipts_batch(
    std::vector<CreateReceipt> inputs) const {
  // Any number of inputs: no batch size check.
  BatchResult<Receipt> result;
  result.succeeded.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Each input is created in a unit of its own, so a failure does not undo the receipts before
    // it or stop those after it. If the second of three fails, the result holds two receipts and
    // one failure with index 1, and the call itself still succeeds.
    auto created = create_receipt(std::move(inputs[i]));
    if (created.ok()) {
      result.add_success(std::move(created).value());
    } else {
      result.add_failure(BatchItemError::from_error(i, std::nullopt, created.error()));
    }
  }
  return result;
}

Result<std::vector<Receipt>, CommerceError> SqliteReceivingRepository::get_receipts_batch(
    const std::vector<Uuid>& ids) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Receipt>, SqliteAccessError> {
    // Ids are looked up one by one in the given order. An unknown id is skipped, so the result can
    // be shorter than the input and must not be matched to it by position; an id given twice
    // yields its receipt twice. A failed read ends the whole call with that error.
    std::vector<Receipt> found;
    for (const Uuid& id : ids) {
      KR_ASSIGN(std::optional<Receipt> receipt, select_receipt(c, id));
      if (receipt) found.push_back(std::move(*receipt));
    }
    return found;
  });
}

}  // namespace kestrune::procurement
