// SQLite payment obligations.
#include <utility>

#include "engine/domains/payables/list_sql.hpp"
#include "engine/domains/payables/ap_rows.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payables {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;
using storage::Statement;
using storage::text_of, storage::opt_text, storage::uuid_of, storage::opt_uuid_of, storage::decimal_of,
    storage::instant_of, storage::enum_failure;

// Stores payment obligations in SQLite, each with an amount, the part already paid and a JSON list
// of linked bill ids. Rows are read through map_obligation_row, which fails on a value it cannot
// parse. The changing methods run in a write unit and finish with load_obligation, so the caller
// gets the row as stored, and an id without a row ends in the no-row failure. Payments and the
// dashboard both rely on obligation_outstanding for what is still owed.
constexpr std::string_view kRecord = "payment_obligation";
// Three columns start from literals: nothing paid, status pending and an empty JSON array. The
// literals must stay readable by map_obligation_row, since create loads the new row straight back.
constexpr std::string_view kInsert =
    "INSERT INTO payment_obligations (id, number, supplier_id, purchase_order_id, amount, amount_paid, currency, "
    "due_date, status, linked_bill_ids, notes, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, '0', ?, ?, 'pending', '[]', ?, ?, ?)";
constexpr std::string_view kSelect = "SELECT * FROM payment_obligations WHERE id = ?";
constexpr std::string_view kPay =
    "UPDATE payment_obligations SET amount_paid = ?, status = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSetStatus = "UPDATE payment_obligations SET status = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kLinked = "SELECT linked_bill_ids FROM payment_obligations WHERE id = ?";
constexpr std::string_view kLink =
    "UPDATE payment_obligations SET linked_bill_ids = ?, updated_at = ? WHERE id = ?";
// These are the statuses the dashboard counts as open. A new status that still leaves money owed
// has to be added here, or its obligations drop out of the totals.
constexpr std::string_view kOpen =
    "SELECT * FROM payment_obligations WHERE status IN ('pending', 'scheduled', 'partially_paid')";

// Builds an obligation from a full row, by column name. The first column that is missing or does
// not parse ends the mapping, so one bad row fails a whole list read.
Result<PaymentObligation, SqliteAccessError> map_obligation_row(const Statement& row) {
  PaymentObligation o;
  // This column is fetched first and copied, but parsed only near the end. A failure to fetch it
  // is reported ahead of any other column, while bad JSON in it is reported after a bad status.
  KR_ASSIGN(std::string_view linked, text_of(row, "linked_bill_ids"));
  const std::string linked_text(linked);
  KR_ASSIGN(o.id, uuid_of(row, kRecord, "id"));
  KR_ASSIGN(std::string_view number, text_of(row, "number"));
  o.number = std::string(number);
  KR_ASSIGN(o.supplier_id, uuid_of(row, kRecord, "supplier_id"));
  KR_ASSIGN(o.purchase_order_id, opt_uuid_of(row, kRecord, "purchase_order_id"));
  KR_ASSIGN(o.amount, decimal_of(row, kRecord, "amount"));
  KR_ASSIGN(o.amount_paid, decimal_of(row, kRecord, "amount_paid"));
  KR_ASSIGN(std::string_view currency, text_of(row, "currency"));
  KR_ASSIGN(o.currency, storage::parse_currency_code_field(currency, kRecord));
  KR_ASSIGN(std::string_view due, text_of(row, "due_date"));
  KR_ASSIGN(o.due_date, storage::parse_date_field(due, kRecord, "due_date"));
  KR_ASSIGN(std::string_view status, text_of(row, "status"));
  // An unknown status is an error that carries the stored text; no default status is put in its
  // place.
  auto parsed = parse_payment_obligation_status(status);
  if (!parsed) {
    return Err(enum_failure(kPaymentObligationStatusTypePath, kRecord, "status", status, kMatchingVariantNotFound));
  }
  o.status = *parsed;
  KR_ASSIGN(o.linked_bill_ids, storage::parse_uuid_list_json_sql(linked_text, kRecord, "linked_bill_ids"));
  KR_ASSIGN(o.notes, opt_text(row, "notes"));
  KR_ASSIGN(o.created_at, instant_of(row, kRecord, "created_at"));
  KR_ASSIGN(o.updated_at, instant_of(row, kRecord, "updated_at"));
  return o;
}

// The obligation, or the no-row failure (NotFound once mapped).
Result<PaymentObligation, SqliteAccessError> load_obligation(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelect));
  s.bind_text(1, id.to_string());
  return storage::single_row<PaymentObligation>(s, map_obligation_row);
}

// Gives the outstanding amount with the error type that write-unit callbacks return. The dashboard
// calls obligation_outstanding directly, as it reports CommerceError.
Result<Decimal, SqliteAccessError> outstanding_of(const PaymentObligation& o) {
  return checked(obligation_outstanding(o));
}

}  // namespace

// Refuses a zero or negative amount before touching the database. The number is derived from the
// new id, so no counter has to be read or kept.
Result<PaymentObligation, CommerceError> SqlitePaymentObligationRepository::create(
    CreatePaymentObligation input) const {
  if (!input.amount.is_positive()) {
    return Err(CommerceError::validation_error("payment obligation amount must be positive"));
  }
  const Uuid id = Uuid::new_v4();
  const std::string number = short_number("OBL-", id);
  const std::string now = Instant::now().to_rfc3339();
  // The order must match the ten placeholders of kInsert, which skip the columns filled by
  // literals. A missing currency is stored as USD, and the same timestamp serves as created_at and
  // updated_at.
  const SqlParams params = {id.to_string(),
                            number,
                            input.supplier_id.to_string(),
                            storage::optional_uuid_param(input.purchase_order_id),
                            input.amount.to_string(),
                            input.currency ? input.currency->to_string() : std::string("USD"),
                            input.due_date.to_string(),
                            storage::optional_text_param(input.notes),
                            now,
                            now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PaymentObligation, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsert, params));
    return load_obligation(c, id);
  });
}

Result<std::optional<PaymentObligation>, CommerceError> SqlitePaymentObligationRepository::get(const Uuid& id) const {
  return storage::query_optional_row<PaymentObligation>(pool_, kSelect, {id.to_string()}, map_obligation_row);
}

// Filters are joined with AND, and the soonest due dates come first.
Result<std::vector<PaymentObligation>, CommerceError> SqlitePaymentObligationRepository::list(
    PaymentObligationFilter filter) const {
  std::string sql = "SELECT * FROM payment_obligations WHERE 1=1";
  SqlParams params;
  append_supplier_status(sql, params, filter.supplier_id,
                         filter.status ? std::optional<std::string_view>(payment_obligation_status_text(*filter.status)) : std::nullopt);
  // The bound is inclusive: an obligation due on the due_before date itself is returned.
  if (filter.due_before) {
    sql += " AND due_date <= ?";
    params.emplace_back(filter.due_before->to_string());
  }
  sql += " ORDER BY due_date ASC";
  storage::append_limit_offset(sql, filter.limit, filter.offset);
  return storage::query_rows<PaymentObligation>(pool_, sql, params, map_obligation_row);
}

// Adds a payment to amount_paid and derives the status from the new sum. The row is loaded inside
// the same write unit as the update, because the new sum is computed here and not in SQL, and a
// payment recorded in between would be overwritten.
Result<PaymentObligation, CommerceError> SqlitePaymentObligationRepository::record_payment(
    const Uuid& id, const Decimal& amount) const {
  if (!amount.is_positive()) return Err(CommerceError::validation_error("payment amount must be positive"));
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PaymentObligation, SqliteAccessError> {
    KR_ASSIGN(PaymentObligation o, load_obligation(c, id));
    // Tested before the balance, so a cancelled obligation reports a conflict whatever the amount.
    if (o.status == PaymentObligationStatus::Cancelled) {
      return Err(boxed(CommerceError::conflict("cannot pay a cancelled obligation")));
    }
    KR_ASSIGN(Decimal outstanding, outstanding_of(o));
    // Paying exactly the outstanding balance is allowed; anything above it is refused, which keeps
    // amount_paid from passing the amount.
    if (amount > outstanding) {
      return Err(boxed(CommerceError::validation_error("payment " + amount.to_string() +
                                                       " exceeds outstanding balance " + outstanding.to_string())));
    }
    KR_ASSIGN(Decimal paid, checked(o.amount_paid.checked_add(amount)));
    // With 100 owed and 40 paid, a payment of 60 makes 100 and the status Paid, while 59 makes 99
    // and PartiallyPaid. A scheduled obligation leaves that status with its first payment.
    const PaymentObligationStatus status =
        paid >= o.amount ? PaymentObligationStatus::Paid : PaymentObligationStatus::PartiallyPaid;
    KR_TRY(storage::run_statement(
        c, kPay, {paid.to_string(), std::string(payment_obligation_status_text(status)), now, id.to_string()}));
    return load_obligation(c, id);
  });
}

// Writes the given status without looking at the old one and leaves amount_paid alone. An id
// without a row updates nothing, and the load that follows then reports it.
Result<PaymentObligation, CommerceError> SqlitePaymentObligationRepository::set_status(
    const Uuid& id, PaymentObligationStatus status) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PaymentObligation, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kSetStatus,
                                  {std::string(payment_obligation_status_text(status)), now, id.to_string()}));
    return load_obligation(c, id);
  });
}

// Adds a bill to the JSON list. The column is rewritten whole, so the read and the write share a
// write unit; a link added between them would otherwise be lost.
Result<PaymentObligation, CommerceError> SqlitePaymentObligationRepository::link_bill(const Uuid& id,
                                                                                    const Uuid& bill_id) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PaymentObligation, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kLinked));
    s.bind_text(1, id.to_string());
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    // The text is copied out before the reset, since SQLite's column memory does not outlive it.
    KR_ASSIGN(std::string text, s.get_text(0));
    s.reset();
    // A list that does not parse stops here, so unreadable text is never replaced by a list
    // holding just the new bill.
    auto ids = storage::read_uuid_list_json(text);
    if (!ids.ok()) return Err(storage::wrap_json_error_as_sql_error(ids.error()));
    std::vector<Uuid> list = std::move(ids).value();
    bool present = false;
    // Linking the same bill again keeps the list as it is, though updated_at still moves.
    for (const Uuid& linked : list) present = present || linked == bill_id;
    if (!present) list.push_back(bill_id);
    KR_TRY(storage::run_statement(c, kLink, {storage::serialize_uuid_list_json(list), now, id.to_string()}));
    return load_obligation(c, id);
  });
}

// Sums the open obligations in one pass over the rows. An addition that fails ends the read with a
// validation error, so no partial totals are returned.
Result<PaymentObligationDashboard, CommerceError> SqlitePaymentObligationRepository::dashboard(
    const Date& today) const {
  KR_ASSIGN(std::vector<PaymentObligation> open,
            storage::query_rows<PaymentObligation>(pool_, kOpen, {}, map_obligation_row));
  PaymentObligationDashboard d;
  for (const PaymentObligation& o : open) {
    auto outstanding = obligation_outstanding(o);
    if (!outstanding.ok()) return Err(CommerceError::validation_error(outstanding.error()));
    // An obligation in an open status counts here even if nothing is outstanding on it.
    ++d.open_count;
    auto total = d.total_outstanding.checked_add(outstanding.value());
    if (!total.ok()) return Err(CommerceError::validation_error(total.error()));
    d.total_outstanding = total.value();
    // Overdue needs both a balance and a due date before today. With today the 10th, one due on
    // the 10th is not overdue and one due on the 9th is, provided something is still owed on it.
    if (outstanding.value().is_positive() && o.due_date < today) {
      ++d.overdue_count;
      auto overdue = d.overdue_amount.checked_add(outstanding.value());
      if (!overdue.ok()) return Err(CommerceError::validation_error(overdue.error()));
      d.overdue_amount = overdue.value();
    }
  }
  return d;
}

}  // namespace kestrune::payables
