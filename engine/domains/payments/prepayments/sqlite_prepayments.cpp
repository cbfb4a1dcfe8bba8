// The SQLite prepayments: create, get, list,
// apply, applications, reversal and refund.
#include <string>

#include "engine/domains/payments/prepayments/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/domains/payments/stored_value.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// Keeps a prepayment's remaining balance and status in step with its recorded applications. Apply,
// reversal and refund share one path: a write unit opens on the pool, the current row is read, its
// status and balance are tested, the new values are written, and the row is read back as the
// result. Creation skips the first read, and the plain queries run outside a write unit. Rows
// become records through the two map functions, and rule failures raised inside a unit travel as
// boxed errors until the unit hands them to the caller.
constexpr std::string_view kPrepayment = "prepayment";
constexpr std::string_view kApplication = "prepayment_app";
constexpr std::size_t kNumberDigits = 8;

// The status is fixed in the text, so a prepayment cannot start in another state. The amount is
// bound twice, for amount and remaining.
constexpr std::string_view kInsertPrepayment =
    "INSERT INTO prepayments (id, number, supplier_id, amount, remaining, currency, status, method, "
    "reference, memo, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, 'open', ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectPrepayment = "SELECT * FROM prepayments WHERE id = ?";
// The 0 is the reversed flag: an application starts as counted against the balance.
constexpr std::string_view kInsertApplication =
    "INSERT INTO prepayment_applications (id, prepayment_id, target_type, target_id, amount, "
    "reversed, created_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, 0, ?)";
// The placeholders run remaining, status, instant, id, while write_remaining passes the id ahead
// of the values.
constexpr std::string_view kUpdateRemaining =
    "UPDATE prepayments SET remaining = ?, status = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectApplications =
    "SELECT * FROM prepayment_applications WHERE prepayment_id = ? ORDER BY created_at";
// Both ids must match, so an application that belongs to another prepayment is reported as not
// found. reverse_application reads the two columns by position, amount at 0 and reversed at 1.
constexpr std::string_view kSelectApplication =
    "SELECT amount, reversed FROM prepayment_applications WHERE id = ? AND prepayment_id = ?";
// Needs only the application's id, because reverse_application has already matched it to its
// prepayment with kSelectApplication.
constexpr std::string_view kMarkReversed = "UPDATE prepayment_applications SET reversed = 1 WHERE id = ?";
// Touches the prepayment row alone. The amount keeps its first value and the applications keep
// their flags, so after a refund the remaining can no longer be derived from them.
constexpr std::string_view kRefund =
    "UPDATE prepayments SET remaining = '0', status = 'refunded', updated_at = ? WHERE id = ?";

// Reads columns by name, so the order in the table does not matter. The first column that cannot
// be read or parsed ends the mapping with an error naming the record and column, and no
// half-filled prepayment is returned.
Result<Prepayment, SqliteAccessError> map_prepayment(const Statement& row) {
  Prepayment p;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(p.id, storage::parse_uuid_sql(id, kPrepayment, "id"));
  KR_ASSIGN(p.number, text_column(row, "number"));
  KR_ASSIGN(std::string supplier, text_column(row, "supplier_id"));
  KR_ASSIGN(p.supplier_id, storage::parse_uuid_sql(supplier, kPrepayment, "supplier_id"));
  KR_ASSIGN(std::string amount, text_column(row, "amount"));
  KR_ASSIGN(p.amount, storage::parse_decimal_sql(amount, kPrepayment, "amount"));
  KR_ASSIGN(std::string remaining, text_column(row, "remaining"));
  KR_ASSIGN(p.remaining, storage::parse_decimal_sql(remaining, kPrepayment, "remaining"));
  KR_ASSIGN(std::string currency, text_column(row, "currency"));
  KR_ASSIGN(p.currency, storage::parse_currency_code_field(currency, kPrepayment));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  auto parsed = parse_prepayment_status(status);
  // An unknown status fails the row instead of keeping the field's default, Open, which would let
  // apply spend from a prepayment in an unknown state.
  if (!parsed) return Err(enum_column_failure(kPrepaymentStatusTypePath, kPrepayment, "status", status));
  p.status = *parsed;
  KR_ASSIGN(p.method, optional_text_column(row, "method"));
  KR_ASSIGN(p.reference, optional_text_column(row, "reference"));
  KR_ASSIGN(p.memo, optional_text_column(row, "memo"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(p.created_at, storage::parse_stored_instant(created, kPrepayment, "created_at"));
  KR_ASSIGN(std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(p.updated_at, storage::parse_stored_instant(updated, kPrepayment, "updated_at"));
  return p;
}

// Works like map_prepayment for one application row, with errors that carry the application's own
// record name.
Result<PrepaymentApplication, SqliteAccessError> map_application(const Statement& row) {
  PrepaymentApplication a;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(a.id, storage::parse_uuid_sql(id, kApplication, "id"));
  KR_ASSIGN(std::string prepayment, text_column(row, "prepayment_id"));
  KR_ASSIGN(a.prepayment_id, storage::parse_uuid_sql(prepayment, kApplication, "prepayment_id"));
  KR_ASSIGN(std::string type, text_column(row, "target_type"));
  auto parsed = parse_prepayment_target_type(type);
  // The default target is Bill, so an unknown text has to fail here or the application would seem
  // to stand against a bill.
  if (!parsed) return Err(enum_column_failure(kPrepaymentTargetTypePath, kApplication, "target_type", type));
  a.target_type = *parsed;
  KR_ASSIGN(std::string target, text_column(row, "target_id"));
  KR_ASSIGN(a.target_id, storage::parse_uuid_sql(target, kApplication, "target_id"));
  KR_ASSIGN(std::string amount, text_column(row, "amount"));
  KR_ASSIGN(a.amount, storage::parse_decimal_sql(amount, kApplication, "amount"));
  KR_ASSIGN(std::int64_t reversed, i64_column(row, "reversed"));
  // A stored value other than 0 counts as reversed, the same test reverse_application makes before
  // it gives money back.
  a.reversed = reversed != 0;
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(a.created_at, storage::parse_stored_instant(created, kApplication, "created_at"));
  return a;
}

// Shared by apply and reverse_application. It stores what it is given: the caller must choose a
// status that fits the new remaining and hold the write unit in which it read the old one.
Status<SqliteAccessError> write_remaining(Connection& c, const std::string& id, const Decimal& remaining,
                                         PrepaymentStatus status, const std::string& now) {
  return write_balance(c, kUpdateRemaining, id, remaining, prepayment_status_text(status), now);
}

}  // namespace

Result<Prepayment, CommerceError> SqlitePrepaymentRepository::create(CreatePrepayment input) const {
  // Zero and negative amounts are refused before a write unit is opened.
  if (!input.amount.is_positive())
    return Err(CommerceError::validation("prepayment amount must be positive"));
  // The id, number and instant are drawn outside the unit, so a unit that is run again inserts the
  // same row.
  const std::string id = Uuid::new_v4().to_string();
  // Eight characters are the whole first group of a UUID's text: the id 3f2a9c10-… gives
  // PRE-3f2a9c10, with no hyphen inside the digits.
  const std::string number = "PRE-" + id.substr(0, kNumberDigits);
  const std::string now = Instant::now().to_rfc3339();
  const std::string amount = input.amount.to_string();
  const std::string currency = input.currency ? input.currency->to_string() : std::string("USD");
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Prepayment, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertPrepayment));
    // Positions 4 and 5 take the same amount, so nothing is spent at the start. Positions 10 and
    // 11 take the same instant, so created_at equals updated_at until the first change.
    insert.bind_text(1, id)
        .bind_text(2, number)
        .bind_text(3, input.supplier_id.to_string())
        .bind_text(4, amount)
        .bind_text(5, amount)
        .bind_text(6, currency)
        .bind_optional_text(7, input.method)
        .bind_optional_text(8, input.reference)
        .bind_optional_text(9, input.memo)
        .bind_text(10, now)
        .bind_text(11, now);
    KR_TRY(insert.execute());
    // Reading back inside the unit returns the values as stored and parsed, before another writer
    // can change them.
    return read_one<Prepayment>(c, kSelectPrepayment, id, map_prepayment);
  });
}

Result<std::optional<Prepayment>, CommerceError> SqlitePrepaymentRepository::get(const Uuid& id) const {
  return lookup_one<Prepayment>(pool_, kSelectPrepayment, id.to_string(), map_prepayment);
}

Result<std::vector<Prepayment>, CommerceError> SqlitePrepaymentRepository::list(PrepaymentFilter filter) const {
  // The condition 1=1 holds for every row, so each filter can be added in the same way whether or
  // not it is the first, and no filter at all still gives valid SQL.
  storage::StatementBuilder q("SELECT * FROM prepayments WHERE 1=1");
  if (filter.supplier_id) q.equal("supplier_id", filter.supplier_id->to_string());
  // The filter goes through the same table that supplies the status in write_remaining, so it
  // compares the stored spelling.
  if (filter.status) q.equal("status", std::string(prepayment_status_text(*filter.status)));
  // The order has to come before the page, since SQL takes LIMIT after ORDER BY and a page is only
  // meaningful over sorted rows.
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  return storage::query_rows<Prepayment>(pool_, q.sql(), q.params(), map_prepayment);
}

// Spends part of the remaining. The amount and the status are both judged against the row read
// inside the unit, not against anything the caller saw earlier.
Result<Prepayment, CommerceError> SqlitePrepaymentRepository::apply(const Uuid& id, ApplyPrepayment input) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Prepayment, SqliteAccessError> {
    KR_ASSIGN(Prepayment current, read_one<Prepayment>(c, kSelectPrepayment, id_text, map_prepayment));
    // A fully applied, refunded or cancelled prepayment is refused before the amount is looked at.
    // The boxed form carries this rule failure through the storage error type that the unit works
    // with.
    if (current.status != PrepaymentStatus::Open)
      return boxed(CommerceError::conflict("prepayment is not open for application"));
    if (!input.amount.is_positive())
      return boxed(CommerceError::validation("application amount must be positive"));
    // The new balance is worked out before the first write, so spending too much leaves without an
    // application row. With 100 remaining, 30 gives 70, while 120 fails with the message given
    // here.
    KR_ASSIGN(Decimal remaining,
              balance_after_spend(current.remaining, input.amount, "application exceeds remaining balance"));
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertApplication));
    // The application's id is drawn inside the unit, unlike its instant, so each run of the unit
    // names its own row.
    insert.bind_text(1, Uuid::new_v4().to_string())
        .bind_text(2, id_text)
        .bind_text(3, prepayment_target_type_text(input.target_type))
        .bind_text(4, input.target_id.to_string())
        .bind_text(5, input.amount.to_string())
        .bind_text(6, now);
    KR_TRY(insert.execute());
    // Spending 30 of 100 leaves 70 and the prepayment stays open; spending the last 70 leaves 0
    // and it becomes applied, which closes it to further applications.
    const PrepaymentStatus status = remaining.is_positive() ? PrepaymentStatus::Open : PrepaymentStatus::Applied;
    // Must stay in the same unit as the insert above: either write alone would break the balance
    // between the remaining and the applications.
    KR_TRY(write_remaining(c, id_text, remaining, status, now));
    return read_one<Prepayment>(c, kSelectPrepayment, id_text, map_prepayment);
  });
}

Result<std::vector<PrepaymentApplication>, CommerceError> SqlitePrepaymentRepository::list_applications(
    const Uuid& prepayment_id) const {
  // The prepayment itself is not looked up, so an unknown id and a prepayment without applications
  // give the same empty list.
  return storage::query_rows<PrepaymentApplication>(pool_, kSelectApplications, {prepayment_id.to_string()},
                                          map_application);
}

Result<Prepayment, CommerceError> SqlitePrepaymentRepository::reverse_application(
    const Uuid& prepayment_id, const Uuid& application_id) const {
  const std::string id_text = prepayment_id.to_string();
  const std::string application = application_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  // The reversed flag, the amount and the balance are read in the unit that changes them, so two
  // reversals of one application cannot both find it unreversed.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Prepayment, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectApplication));
    select.bind_text(1, application).bind_text(2, id_text);
    KR_ASSIGN(bool found, select.step());
    if (!found) return boxed(CommerceError::not_found());
    KR_ASSIGN(std::string amount_text, select.get_text(0));
    KR_ASSIGN(std::int64_t reversed, select.get_i64(1));
    // Ends the read before the writes begin. The amount text and the flag were taken out first,
    // since a reset statement no longer offers its row.
    select.reset();
    if (reversed != 0) return boxed(CommerceError::conflict("application already reversed"));
    // A stored amount that does not parse fails the reversal: counting it as
    // zero would report success and return nothing to the remaining.
    KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(amount_text, kApplication, "amount"));
    KR_ASSIGN(Prepayment current, read_one<Prepayment>(c, kSelectPrepayment, id_text, map_prepayment));
    // A refund has already closed the balance at zero; a credit here would make refunded money
    // available again.
    if (current.status == PrepaymentStatus::Refunded)
      return boxed(CommerceError::conflict("cannot reverse against a refunded prepayment"));
    // Reversing an application of 30 on a remaining of 70 gives 100.
    KR_ASSIGN(Decimal remaining, balance_after_credit(current.remaining, amount));
    // A cancelled prepayment gets its balance back but stays cancelled. Otherwise the status
    // follows the new balance: an applied one at 0 that regains 30 is open again and can be
    // applied.
    PrepaymentStatus status = current.status;
    if (status != PrepaymentStatus::Cancelled)
      status = remaining.is_positive() ? PrepaymentStatus::Open : PrepaymentStatus::Applied;
    KR_ASSIGN(Statement mark, c.prepare_cached(kMarkReversed));
    mark.bind_text(1, application);
    // Marking the application and crediting the balance belong together: a mark alone would lose
    // the amount, and a credit alone could be repeated.
    KR_TRY(mark.execute());
    KR_TRY(write_remaining(c, id_text, remaining, status, now));
    return read_one<Prepayment>(c, kSelectPrepayment, id_text, map_prepayment);
  });
}

// Open and applied prepayments both pass. Refunding one that is already refunded writes the same
// zero and status again, with a newer updated_at.
Result<Prepayment, CommerceError> SqlitePrepaymentRepository::refund(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Prepayment, SqliteAccessError> {
    // Also settles an unknown id here, since an UPDATE that matches no row would succeed without
    // changing anything.
    KR_ASSIGN(Prepayment current, read_one<Prepayment>(c, kSelectPrepayment, id_text, map_prepayment));
    if (current.status == PrepaymentStatus::Cancelled)
      return boxed(CommerceError::conflict("cannot refund a cancelled prepayment"));
    KR_ASSIGN(Statement update, c.prepare_cached(kRefund));
    update.bind_text(1, now).bind_text(2, id_text);
    KR_TRY(update.execute());
    return read_one<Prepayment>(c, kSelectPrepayment, id_text, map_prepayment);
  });
}

}  // namespace kestrune::payments
