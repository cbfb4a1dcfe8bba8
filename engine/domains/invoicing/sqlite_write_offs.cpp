// SQLite write-offs: an invoice taken out of the open receivables with a
// numbered record, and the one-time reversal that reopens it as "overdue".
#include <utility>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/invoicing/receivables_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

using namespace detail;
using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;

namespace {

constexpr std::string_view kWriteOffRecord = "write_off";
// Shared by the single read and the list. The row mapper fetches columns by name, so a column it
// reads must stay in this list.
constexpr std::string_view kWriteOffColumns =
    "SELECT id, write_off_number, invoice_id, customer_id, amount, reason, notes, write_off_date, approved_by, "
    "approved_at, reversed_at, gl_journal_entry_id, created_at FROM ar_write_offs";

Result<WriteOff, SqliteAccessError> map_write_off_row(const Statement& row) {
  constexpr std::string_view r = kWriteOffRecord;
  WriteOff w;
  KR_ASSIGN(w.id, uuid_of(row, r, "id"));
  KR_ASSIGN(w.write_off_number, storage::text_column(row, "write_off_number"));
  KR_ASSIGN(w.invoice_id, uuid_of(row, r, "invoice_id"));
  KR_ASSIGN(w.customer_id, uuid_of(row, r, "customer_id"));
  KR_ASSIGN(w.amount, decimal_of(row, r, "amount"));
  KR_ASSIGN(std::string reason, storage::text_column(row, "reason"));
  KR_ASSIGN(w.reason, enum_column(parse_write_off_reason(reason), "WriteOffReason", r, "reason", reason));
  KR_ASSIGN(w.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(w.write_off_date, instant_of(row, r, "write_off_date"));
  KR_ASSIGN(w.approved_by, storage::optional_text_column(row, "approved_by"));
  KR_ASSIGN(w.approved_at, opt_instant_of(row, r, "approved_at"));
  KR_ASSIGN(w.reversed_at, opt_instant_of(row, r, "reversed_at"));
  KR_ASSIGN(w.gl_journal_entry_id, opt_uuid_of(row, r, "gl_journal_entry_id"));
  KR_ASSIGN(w.created_at, instant_of(row, r, "created_at"));
  return w;
}

}  // namespace

// Id, number and timestamps are fixed before the write unit starts, and the returned record is
// this in-memory copy, not a fresh read. The customer isn't part of what is copied from the input:
// it is taken from the invoice row.
Result<WriteOff, CommerceError> SqliteAccountsReceivableRepository::write_off_invoice(CreateWriteOff input) const {
  WriteOff w;
  w.id = Uuid::new_v4();
  const Instant now = Instant::now();
  w.write_off_number = generate_write_off_number(now);
  w.invoice_id = input.invoice_id;
  w.amount = input.amount;
  w.reason = input.reason;
  w.notes = std::move(input.notes);
  w.write_off_date = w.created_at = now;
  w.approved_by = std::move(input.approved_by);
  // The approval time exists only together with an approver. The insert below repeats this
  // condition, so the stored row and the returned record agree.
  if (w.approved_by) w.approved_at = now;
  const std::string now_text = now.to_rfc3339();
  const std::string invoice_id = w.invoice_id.to_string();
  // Lookup, status change and record insert share one write unit, so an invoice can't be marked
  // written off without its record. The unit's result is the customer id, the one field still open
  // in w.
  KR_ASSIGN(w.customer_id, storage::run_write_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    Uuid customer;
    {
      // Looking the invoice up first makes an unknown id a NotFound, separate from the Conflict
      // given below for an invoice already written off.
      KR_ASSIGN(Statement s, c.prepare_cached("SELECT customer_id FROM invoices WHERE id = ?1"));
      s.bind_text(1, invoice_id);
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(fail(CommerceError::not_found()));
      KR_ASSIGN(std::string text, s.get_text(0));
      KR_ASSIGN(customer, storage::parse_uuid_sql(text, "invoice", "customer_id"));
    }
    {
      // Test and change are a single statement, so of two write-offs of the same invoice the
      // second changes 0 rows and stops before the insert. A reversal sets the status to
      // 'overdue', after which the invoice can be written off again and gets a further record.
      KR_ASSIGN(Statement u, c.prepare_cached("UPDATE invoices SET status = 'written_off', collection_status = "
                                              "'written_off' WHERE id = ?1 AND status != 'written_off'"));
      u.bind_text(1, invoice_id);
      KR_ASSIGN(std::int64_t changed, u.execute());
      if (changed == 0) return Err(fail(CommerceError::conflict("Invoice not found or already written off")));
    }
    // reversed_at and gl_journal_entry_id aren't in the column list, so they take the table's
    // defaults.
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO ar_write_offs (id, write_off_number, invoice_id, customer_id, amount, reason, notes, "
        "write_off_date, approved_by, approved_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {SqlParam(w.id.to_string()), SqlParam(w.write_off_number), SqlParam(invoice_id), SqlParam(customer.to_string()),
         SqlParam(storage::decimal_to_string(w.amount)), SqlParam(std::string(write_off_reason_text(w.reason))),
         storage::optional_text_param(w.notes), SqlParam(now_text), storage::optional_text_param(w.approved_by),
         w.approved_by ? SqlParam(now_text) : SqlParam(nullptr), SqlParam(now_text)}));
    return customer;
  }));
  return w;
}

Result<std::optional<WriteOff>, CommerceError> SqliteAccountsReceivableRepository::get_write_off(const Uuid& id) const {
  return storage::query_optional_row<WriteOff>(pool_, std::string(kWriteOffColumns) + " WHERE id = ?1",
                                               {SqlParam(id.to_string())}, map_write_off_row);
}

Result<std::vector<WriteOff>, CommerceError> SqliteAccountsReceivableRepository::list_write_offs(
    WriteOffFilter filter) const {
  // The constant condition lets each filter simply append its own AND. The placeholders are
  // unnumbered and bind by position, so each value must be pushed in the order its "?" appears:
  // invoice_id and limit together give the parameters invoice, then limit.
  std::string sql = std::string(kWriteOffColumns) + " WHERE 1=1";
  SqlParams params;
  if (filter.customer_id) {
    sql += " AND customer_id = ?";
    params.emplace_back(filter.customer_id->to_string());
  }
  if (filter.invoice_id) {
    sql += " AND invoice_id = ?";
    params.emplace_back(filter.invoice_id->to_string());
  }
  // An unset flag counts as false, so reversed write-offs are hidden unless the caller asks for
  // them.
  if (!filter.include_reversed.value_or(false)) sql += " AND reversed_at IS NULL";
  sql += " ORDER BY write_off_date DESC";
  // The limit applies after the sort and therefore keeps the newest write-offs; a limit of 0
  // returns no rows.
  if (filter.limit) {
    sql += " LIMIT ?";
    params.emplace_back(std::int64_t{*filter.limit});
  }
  return storage::query_rows<WriteOff>(pool_, sql, params, map_write_off_row);
}

// This first read happens before the write unit and serves to give clear errors and the invoice
// id. It can't settle a race between two reversals; the guarded update below does that.
Result<WriteOff, CommerceError> SqliteAccountsReceivableRepository::reverse_write_off(const Uuid& id) const {
  const Instant now = Instant::now();
  KR_ASSIGN(std::optional<WriteOff> found, get_write_off(id));
  if (!found) return Err(CommerceError::not_found());
  if (found->reversed_at) return Err(CommerceError::validation("Write-off already reversed"));
  const std::string now_text = now.to_rfc3339();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    {
      // The IS NULL guard lets one reversal through. A second one that passed the earlier check
      // changes 0 rows and ends in a Conflict, before the invoice is touched.
      KR_ASSIGN(Statement u,
                c.prepare_cached("UPDATE ar_write_offs SET reversed_at = ?1 WHERE id = ?2 AND reversed_at IS NULL"));
      u.bind_text(1, now_text).bind_text(2, id.to_string());
      KR_ASSIGN(std::int64_t changed, u.execute());
      if (changed == 0) return Err(fail(CommerceError::conflict("Write-off not found or already reversed")));
    }
    // This update has no status guard of its own. It relies on the step above, which lets it run
    // only when this call has just marked the write-off reversed.
    return storage::run_statement(c, "UPDATE invoices SET status = 'overdue', collection_status = 'none' WHERE id = ?1",
                                  {SqlParam(found->invoice_id.to_string())});
  }));
  // The record read earlier is returned with the same instant that was stored as now_text, which
  // saves a second read.
  WriteOff w = std::move(*found);
  w.reversed_at = now;
  return w;
}

}  // namespace kestrune::invoicing
