// SQLite collections: collection activities per invoice, the invoice's
// collection status, the invoices due for a dunning letter and the
// recording of the letters sent.
#include <utility>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/invoicing/receivables_support.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

using namespace detail;
using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;

namespace {

// Keeps the record of attempts to collect unpaid invoices in SQLite: activities go into
// ar_collection_activities, while the collection status, letter counter and last letter date sit
// on the invoice row. A new activity runs from the input through activity_from, which adds id,
// customer and time, to insert_activity; map_activity_row turns stored rows back into the same
// type. get_invoices_due_for_dunning picks the candidates, and record_dunning_letter stamps
// last_dunning_date, which keeps that invoice out of the selection for the next seven days. The
// invoice has to exist first, because the activity's customer id is taken from it.
constexpr std::string_view kActivityRecord = "collection_activity";

// Columns are read by name, so a SELECT used with this mapper must return all thirteen of them, in
// whatever order. The first column that cannot be read or parsed ends the mapping with an error,
// and no half-filled activity gets out.
Result<CollectionActivity, SqliteAccessError> map_activity_row(const Statement& row) {
  constexpr std::string_view r = kActivityRecord;
  CollectionActivity a;
  KR_ASSIGN(a.id, uuid_of(row, r, "id"));
  KR_ASSIGN(a.invoice_id, uuid_of(row, r, "invoice_id"));
  KR_ASSIGN(a.customer_id, uuid_of(row, r, "customer_id"));
  KR_ASSIGN(std::string type, storage::text_column(row, "activity_type"));
  KR_ASSIGN(a.activity_type,
            enum_column(parse_collection_activity_type(type), "CollectionActivityType", r, "activity_type", type));
  KR_ASSIGN(a.activity_date, instant_of(row, r, "activity_date"));
  KR_ASSIGN(std::optional<std::string> letter, storage::optional_text_column(row, "dunning_letter_type"));
  // NULL is normal here, since an activity need not be a letter; the field then stays empty. Text
  // that is present must parse, so an unknown letter type fails the row instead of passing for "no
  // letter".
  if (letter) {
    KR_ASSIGN(a.dunning_letter_type, enum_column(parse_dunning_letter_type(*letter), "DunningLetterType", r,
                                                 "dunning_letter_type", *letter));
  }
  KR_ASSIGN(a.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(a.contact_method, storage::optional_text_column(row, "contact_method"));
  KR_ASSIGN(a.contact_result, storage::optional_text_column(row, "contact_result"));
  KR_ASSIGN(a.promise_to_pay_date, opt_instant_of(row, r, "promise_to_pay_date"));
  KR_ASSIGN(a.promise_to_pay_amount, opt_decimal_of(row, r, "promise_to_pay_amount"));
  KR_ASSIGN(a.performed_by, storage::optional_text_column(row, "performed_by"));
  KR_ASSIGN(a.created_at, instant_of(row, r, "created_at"));
  return a;
}

// Takes the input by value so that its strings can be moved out. The customer is a separate
// argument because both callers look it up from the invoice instead of accepting it from outside.
CollectionActivity activity_from(CreateCollectionActivity input, const Uuid& customer, const Instant& now) {
  CollectionActivity a;
  a.id = Uuid::new_v4();
  a.invoice_id = input.invoice_id;
  a.customer_id = customer;
  a.activity_type = input.activity_type;
  // One instant fills both fields, and insert_activity depends on that.
  a.activity_date = a.created_at = now;
  a.dunning_letter_type = input.dunning_letter_type;
  a.notes = std::move(input.notes);
  a.contact_method = std::move(input.contact_method);
  a.contact_result = std::move(input.contact_result);
  a.promise_to_pay_date = input.promise_to_pay_date;
  a.promise_to_pay_amount = input.promise_to_pay_amount;
  a.performed_by = std::move(input.performed_by);
  return a;
}

// Values are bound by position and must stay in the order of the column list, ?1 to ?13. The
// activity_date slot gets the text of created_at, not of a.activity_date, so the two must be equal
// on entry for the stored row to match the struct. A missing letter type is bound as NULL, which
// map_activity_row reads back as empty.
Status<SqliteAccessError> insert_activity(Connection& c, const CollectionActivity& a) {
  const std::string now = a.created_at.to_rfc3339();
  return storage::run_statement(
      c,
      "INSERT INTO ar_collection_activities (id, invoice_id, customer_id, activity_type, activity_date, "
      "dunning_letter_type, notes, contact_method, contact_result, promise_to_pay_date, promise_to_pay_amount, "
      "performed_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      {SqlParam(a.id.to_string()), SqlParam(a.invoice_id.to_string()), SqlParam(a.customer_id.to_string()),
       SqlParam(std::string(collection_activity_type_text(a.activity_type))), SqlParam(now),
       a.dunning_letter_type ? SqlParam(std::string(dunning_letter_type_text(*a.dunning_letter_type)))
                             : SqlParam(nullptr),
       storage::optional_text_param(a.notes), storage::optional_text_param(a.contact_method),
       storage::optional_text_param(a.contact_result), optional_instant_param(a.promise_to_pay_date),
       optional_decimal_param(a.promise_to_pay_amount), storage::optional_text_param(a.performed_by), SqlParam(now)});
}

}  // namespace

// The customer lookup comes first, so a failed lookup ends the call before anything is written.
// The result is the struct that was inserted, with its new id, not a row read back. The invoice
// itself is left as it is, even for a letter activity; record_dunning_letter is the call that also
// updates the invoice.
Result<CollectionActivity, CommerceError> SqliteAccountsReceivableRepository::record_collection_activity(
    CreateCollectionActivity input) const {
  const Instant now = Instant::now();
  KR_ASSIGN(Uuid customer, get_invoice_customer_id(pool_, input.invoice_id));
  CollectionActivity a = activity_from(std::move(input), customer, now);
  KR_TRY(storage::run_on_pooled_connection(pool_, [&](Connection& c) { return insert_activity(c, a); }));
  return a;
}

Result<std::vector<CollectionActivity>, CommerceError> SqliteAccountsReceivableRepository::list_collection_activities(
    CollectionActivityFilter filter) const {
  // The condition 1=1 lets each filter below start with AND, whichever of them comes first.
  std::string sql =
      "SELECT id, invoice_id, customer_id, activity_type, activity_date, dunning_letter_type, notes, contact_method, "
      "contact_result, promise_to_pay_date, promise_to_pay_amount, performed_by, created_at FROM "
      "ar_collection_activities WHERE 1=1";
  // Plain ? marks are numbered by their place in the text, so each value must be appended together
  // with its mark. With only a customer and an offset of 20, the text ends in "AND customer_id = ?
  // ORDER BY activity_date DESC LIMIT -1 OFFSET ?" and params holds the customer, then 20.
  SqlParams params;
  if (filter.invoice_id) {
    sql += " AND invoice_id = ?";
    params.emplace_back(filter.invoice_id->to_string());
  }
  if (filter.customer_id) {
    sql += " AND customer_id = ?";
    params.emplace_back(filter.customer_id->to_string());
  }
  if (filter.activity_type) {
    sql += " AND activity_type = ?";
    params.emplace_back(std::string(collection_activity_type_text(*filter.activity_type)));
  }
  sql += " ORDER BY activity_date DESC";
  if (filter.limit) {
    sql += " LIMIT ?";
    params.emplace_back(std::int64_t{*filter.limit});
  } else if (filter.offset) {
    sql += " LIMIT -1";  // SQLite takes an OFFSET only after a LIMIT
  }
  if (filter.offset) {
    sql += " OFFSET ?";
    params.emplace_back(std::int64_t{*filter.offset});
  }
  return storage::query_rows<CollectionActivity>(pool_, sql, params, map_activity_row);
}

// Changes this one column and logs no activity; dunning_count and last_dunning_date stay as they
// are.
Status<CommerceError> SqliteAccountsReceivableRepository::set_collection_status(const Uuid& invoice_id,
                                                                               CollectionStatus status) const {
  return storage::execute_autocommit(pool_, "UPDATE invoices SET collection_status = ?1 WHERE id = ?2",
                                     {SqlParam(std::string(collection_status_text(status))),
                                      SqlParam(invoice_id.to_string())});
}

// SQL filters on status and time, then the loop filters on the balance and keeps the order, oldest
// due date first. An invoice without any letter so far qualifies at once; one whose letter went
// out exactly seven days ago does not yet, as the test is strict. A NULL due_date makes its
// comparison NULL and leaves the invoice out.
Result<std::vector<Invoice>, CommerceError> SqliteAccountsReceivableRepository::get_invoices_due_for_dunning() const {
  // Both time tests compare stored text with datetime()'s text: a due date
  // (RFC 3339, "T") counts as past only from the next UTC day, while
  // last_dunning_date is written by datetime() itself.
  KR_ASSIGN(std::vector<Invoice> rows,
            storage::query_rows<Invoice>(
                pool_,
                "SELECT * FROM invoices WHERE status NOT IN ('paid', 'voided', 'written_off') AND due_date < "
                "datetime('now') AND (last_dunning_date IS NULL OR last_dunning_date < datetime('now', '-7 days')) "
                "ORDER BY due_date ASC",
                {}, map_invoice_row));
  std::vector<Invoice> due;
  for (Invoice& invoice : rows) {
    // The test runs on the parsed decimal: 0.01 stays, while 0.00 and an overpaid -10.00 drop out.
    if (!invoice.balance_due.is_positive()) continue;
    // A candidate carries the dunning letter's fields only.
    invoice.invoice_type = InvoiceType::Standard;
    // The resets touch only the copy in memory. An empty field in the result therefore does not
    // mean that the column is NULL, and the result is no basis for writing the whole invoice back.
    invoice.payment_terms.reset();
    invoice.billing_name.reset();
    invoice.billing_email.reset();
    invoice.billing_address.reset();
    invoice.billing_city.reset();
    invoice.billing_state.reset();
    invoice.billing_postal_code.reset();
    invoice.billing_country.reset();
    invoice.po_number.reset();
    invoice.footer.reset();
    invoice.discount_percent.reset();
    invoice.tax_rate.reset();
    invoice.sent_at.reset();
    invoice.viewed_at.reset();
    invoice.paid_at.reset();
    invoice.voided_at.reset();
    due.push_back(std::move(invoice));
  }
  return due;
}

// The letter type decides the note, the activity's type field and, through
// collection_status_after, the invoice's new collection status.
Result<CollectionActivity, CommerceError> SqliteAccountsReceivableRepository::record_dunning_letter(
    const Uuid& invoice_id, DunningLetterType letter_type, std::optional<std::string> performed_by) const {
  const Instant now = Instant::now();
  const std::string id = invoice_id.to_string();
  CreateCollectionActivity input;
  input.invoice_id = invoice_id;
  input.activity_type = CollectionActivityType::DunningLetterSent;
  input.dunning_letter_type = letter_type;
  input.notes = "Sent " + std::string(dunning_letter_type_text(letter_type)) + " dunning letter";
  input.performed_by = std::move(performed_by);
  // Counter, date, status and activity change together or not at all.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CollectionActivity, SqliteAccessError> {
    // A NULL counter becomes 1 and a counter of 2 becomes 3. The date must come from
    // datetime('now') and not from the RFC 3339 text of now, or the seven-day comparison would mix
    // two text forms.
    KR_TRY(storage::run_statement(c,
                                  "UPDATE invoices SET last_dunning_date = datetime('now'), dunning_count = "
                                  "COALESCE(dunning_count, 0) + 1 WHERE id = ?1",
                                  {SqlParam(id)}));
    KR_TRY(storage::run_statement(
        c, "UPDATE invoices SET collection_status = ?1 WHERE id = ?2",
        {SqlParam(std::string(collection_status_text(collection_status_after(letter_type)))), SqlParam(id)}));
    // Declared outside the block because it outlives the statement, which is confined to this one
    // read and out of scope before the insert.
    Uuid customer;
    {
      KR_ASSIGN(Statement s, c.prepare_cached("SELECT customer_id FROM invoices WHERE id = ?1"));
      s.bind_text(1, id);
      KR_ASSIGN(bool has_row, s.step());
      // For an unknown id the two updates match no row and raise no error, so this read is what
      // detects it and fails the unit.
      if (!has_row) return Err(fail(CommerceError::not_found()));
      KR_ASSIGN(std::string text, s.get_text(0));
      KR_ASSIGN(customer, storage::parse_uuid_sql(text, "invoice", "customer_id"));
    }
    // The input is copied here, not moved, so the captured original stays whole if the body is run
    // again.
    CollectionActivity a = activity_from(input, customer, now);
    KR_TRY(insert_activity(c, a));
    return a;
  });
}

}  // namespace kestrune::invoicing
