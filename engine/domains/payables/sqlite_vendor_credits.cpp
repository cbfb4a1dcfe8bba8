// SQLite vendor credits and their applications.
#include <utility>

#include "engine/domains/payables/list_sql.hpp"
#include "engine/domains/payables/ap_rows.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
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

// Keeps vendor credits and the record of where each was spent. Applying a credit checks the target
// document, inserts an application row and lowers the credit's remaining balance; reversing marks
// that row and puts the amount back. The balance and the application rows must tell the same
// story, so both are written in one write unit. A credit is open while something remains and
// applied at zero, and it can be cancelled only once no unreversed application is left.
constexpr std::string_view kCredit = "vendor_credit";
constexpr std::string_view kApp = "vendor_credit_app";
// The status literal must be one that parse_vendor_credit_status reads, because create loads the
// row back through map_credit_row.
constexpr std::string_view kInsert =
    "INSERT INTO vendor_credits (id, number, supplier_id, vendor_return_id, amount, remaining, currency, status, "
    "memo, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?, 'open', ?, ?, ?)";
constexpr std::string_view kSelect = "SELECT * FROM vendor_credits WHERE id = ?";
// An application starts with reversed at 0, the value kActive counts and kReverse changes to 1.
// Rows are marked and not deleted, so the history stays complete.
constexpr std::string_view kInsertApp =
    "INSERT INTO vendor_credit_applications (id, vendor_credit_id, target_type, target_id, amount, reversed, "
    "created_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, 0, ?)";
constexpr std::string_view kUpdateBalance =
    "UPDATE vendor_credits SET remaining = ?, status = ?, updated_at = ? WHERE id = ?";
// Reversed applications are listed too, oldest first; callers tell them apart by the reversed
// flag.
constexpr std::string_view kApps =
    "SELECT * FROM vendor_credit_applications WHERE vendor_credit_id = ? ORDER BY created_at";
// Matching on both ids keeps an application of one credit from being reversed through another.
// After that check, kReverse needs only the application id.
constexpr std::string_view kApp1 =
    "SELECT amount, reversed FROM vendor_credit_applications WHERE id = ? AND vendor_credit_id = ?";
constexpr std::string_view kReverse = "UPDATE vendor_credit_applications SET reversed = 1 WHERE id = ?";
constexpr std::string_view kActive =
    "SELECT COUNT(*) FROM vendor_credit_applications WHERE vendor_credit_id = ? AND reversed = 0";
// This query and kObligationTarget must select the same three columns in the same order, as
// check_application_target reads either result by position.
constexpr std::string_view kBillTarget = "SELECT supplier_id, currency, status FROM ap_bills WHERE id = ?";
constexpr std::string_view kObligationTarget =
    "SELECT supplier_id, currency, status FROM payment_obligations WHERE id = ?";
constexpr std::string_view kCancel = "UPDATE vendor_credits SET status = 'cancelled', updated_at = ? WHERE id = ?";

// Builds a credit from a full row by column name, stopping at the first value that cannot be read.
// An unknown status is an error that carries the stored text.
Result<VendorCredit, SqliteAccessError> map_credit_row(const Statement& row) {
  VendorCredit v;
  KR_ASSIGN(v.id, uuid_of(row, kCredit, "id"));
  KR_ASSIGN(std::string_view number, text_of(row, "number"));
  v.number = std::string(number);
  KR_ASSIGN(v.supplier_id, uuid_of(row, kCredit, "supplier_id"));
  KR_ASSIGN(v.vendor_return_id, opt_uuid_of(row, kCredit, "vendor_return_id"));
  KR_ASSIGN(v.amount, decimal_of(row, kCredit, "amount"));
  KR_ASSIGN(v.remaining, decimal_of(row, kCredit, "remaining"));
  KR_ASSIGN(std::string_view currency, text_of(row, "currency"));
  KR_ASSIGN(v.currency, storage::parse_currency_code_field(currency, kCredit));
  KR_ASSIGN(std::string_view status, text_of(row, "status"));
  auto parsed = parse_vendor_credit_status(status);
  if (!parsed) return Err(enum_failure(kVendorCreditStatusTypePath, kCredit, "status", status, kMatchingVariantNotFound));
  v.status = *parsed;
  KR_ASSIGN(v.memo, opt_text(row, "memo"));
  KR_ASSIGN(v.created_at, instant_of(row, kCredit, "created_at"));
  KR_ASSIGN(v.updated_at, instant_of(row, kCredit, "updated_at"));
  return v;
}

// Maps one application row. The target type is parsed strictly because it decides which table
// target_id refers to.
Result<VendorCreditApplication, SqliteAccessError> map_app_row(const Statement& row) {
  VendorCreditApplication a;
  KR_ASSIGN(a.id, uuid_of(row, kApp, "id"));
  KR_ASSIGN(a.vendor_credit_id, uuid_of(row, kApp, "vendor_credit_id"));
  KR_ASSIGN(std::string_view type, text_of(row, "target_type"));
  auto parsed = parse_vendor_credit_target_type(type);
  if (!parsed) {
    return Err(enum_failure(kVendorCreditTargetTypePath, kApp, "target_type", type, kMatchingVariantNotFound));
  }
  a.target_type = *parsed;
  KR_ASSIGN(a.target_id, uuid_of(row, kApp, "target_id"));
  KR_ASSIGN(a.amount, decimal_of(row, kApp, "amount"));
  KR_ASSIGN(a.reversed, storage::flag_column(row, "reversed"));
  KR_ASSIGN(a.created_at, instant_of(row, kApp, "created_at"));
  return a;
}

// Loads a credit that is expected to exist; a missing row is a failure here, while get returns an
// empty optional for it.
Result<VendorCredit, SqliteAccessError> load_credit(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelect));
  s.bind_text(1, id.to_string());
  return storage::single_row<VendorCredit>(s, map_credit_row);
}

// Whether the target's stored status is cancelled; a status that does not
// read fails as the target's row reader reports it.
Result<bool, SqliteAccessError> target_is_cancelled(bool bill, std::string_view entity, std::string_view status) {
  if (bill) {
    auto parsed = parse_bill_status(status);
    if (!parsed.ok()) return Err(enum_failure(kBillStatusTypePath, entity, "status", status, parsed.error()));
    return parsed.value() == BillStatus::Cancelled;
  }
  auto parsed = parse_payment_obligation_status(status);
  if (!parsed) {
    return Err(enum_failure(kPaymentObligationStatusTypePath, entity, "status", status, kMatchingVariantNotFound));
  }
  return *parsed == PaymentObligationStatus::Cancelled;
}

// The document a credit is applied to must exist, be live (not cancelled),
// be owed to the credit's supplier and be in the credit's currency: a credit
// spent on anything else would be consumed without lowering what that
// supplier is owed.
Status<SqliteAccessError> check_application_target(Connection& c, const VendorCredit& credit,
                                                   const ApplyVendorCredit& input) {
  // Whatever is not a bill is treated as a payment obligation, so a further target type would need
  // its own query and status parser.
  const bool bill = input.target_type == VendorCreditTargetType::Bill;
  const std::string_view target = bill ? "bill" : "payment obligation";
  KR_ASSIGN(Statement s, c.prepare_cached(bill ? kBillTarget : kObligationTarget));
  s.bind_text(1, input.target_id.to_string());
  KR_ASSIGN(bool found, s.step());
  if (!found) {
    // Resets the cached statement before leaving, so that it is not left in use for whoever
    // prepares it next.
    s.reset();
    return Err(boxed(CommerceError::validation_error("application target " + std::string(target) + " not found")));
  }
  // This is the record name for parse errors, with an underscore; target above is the wording for
  // the caller's messages.
  const std::string_view entity = bill ? "bill" : "payment_obligation";
  // The three values are copied into strings before the reset, because SQLite's column text is no
  // longer valid after it.
  KR_ASSIGN(std::string supplier_text, s.get_text(0));
  KR_ASSIGN(std::string currency_text, s.get_text(1));
  KR_ASSIGN(std::string status_text, s.get_text(2));
  s.reset();
  // The checks run in a fixed order: cancelled, then supplier, then currency. A target that fails
  // several of them reports just the first.
  KR_ASSIGN(bool cancelled, target_is_cancelled(bill, entity, status_text));
  if (cancelled) {
    return Err(boxed(CommerceError::validation_error("application target " + std::string(target) + " is cancelled")));
  }
  KR_ASSIGN(Uuid supplier, storage::parse_uuid_sql(supplier_text, entity, "supplier_id"));
  if (supplier != credit.supplier_id) {
    return Err(boxed(CommerceError::validation_error("application target belongs to another supplier")));
  }
  KR_ASSIGN(CurrencyCode currency, storage::parse_currency_code_field(currency_text, entity));
  // No conversion takes place: the amount is subtracted from the credit as it stands, so the two
  // currencies have to be the same.
  if (!(currency == credit.currency)) {
    return Err(boxed(CommerceError::validation_error("application target is in " + currency.to_string() +
                                                     ", the credit in " + credit.currency.to_string())));
  }
  return Unit{};
}

// Writes balance and status together, so that no caller changes one without deciding the other. An
// id without a row is not detected here; callers load the credit first.
Status<SqliteAccessError> write_balance(Connection& c, const Uuid& id, const Decimal& remaining,
                                        VendorCreditStatus status, const std::string& now) {
  return storage::run_statement(
      c, kUpdateBalance,
      {remaining.to_string(), std::string(vendor_credit_status_text(status)), now, id.to_string()});
}

}  // namespace

// Requires a positive amount and takes the credit's number from its new id, so no counter is
// involved.
Result<VendorCredit, CommerceError> SqliteVendorCreditRepository::create(CreateVendorCredit input) const {
  if (!input.amount.is_positive()) return Err(CommerceError::validation_error("vendor credit amount must be positive"));
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  // The amount appears twice, once as the fixed amount and once as the remaining balance: a credit
  // of 80 starts with 80 to spend. A missing currency is stored as USD.
  const SqlParams params = {id.to_string(),
                            short_number("VC-", id),
                            input.supplier_id.to_string(),
                            storage::optional_uuid_param(input.vendor_return_id),
                            input.amount.to_string(),
                            input.amount.to_string(),
                            input.currency ? input.currency->to_string() : std::string("USD"),
                            storage::optional_text_param(input.memo),
                            now,
                            now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorCredit, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsert, params));
    return load_credit(c, id);
  });
}

Result<std::optional<VendorCredit>, CommerceError> SqliteVendorCreditRepository::get(const Uuid& id) const {
  return storage::query_optional_row<VendorCredit>(pool_, kSelect, {id.to_string()}, map_credit_row);
}

// The newest credits come first; the supplier and status filters are added only when they are set.
Result<std::vector<VendorCredit>, CommerceError> SqliteVendorCreditRepository::list(VendorCreditFilter filter) const {
  std::string sql = "SELECT * FROM vendor_credits WHERE 1=1";
  SqlParams params;
  append_supplier_status(sql, params, filter.supplier_id,
                         filter.status ? std::optional<std::string_view>(vendor_credit_status_text(*filter.status)) : std::nullopt);
  sql += " ORDER BY created_at DESC";
  storage::append_limit_offset(sql, filter.limit, filter.offset);
  return storage::query_rows<VendorCredit>(pool_, sql, params, map_credit_row);
}

// Spends part of a credit on a bill or obligation. The target row is only read: what changes is a
// new application row and the credit's own balance and status.
Result<VendorCredit, CommerceError> SqliteVendorCreditRepository::apply(const Uuid& id, ApplyVendorCredit input) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorCredit, SqliteAccessError> {
    // The credit is loaded inside the write unit, so the balance tested below is the one the new
    // balance is computed from.
    KR_ASSIGN(VendorCredit credit, load_credit(c, id));
    if (credit.status == VendorCreditStatus::Cancelled) {
      return Err(boxed(CommerceError::conflict("cannot apply a cancelled vendor credit")));
    }
    // A negative amount would pass the test against the remaining balance and then raise it, so
    // the sign is checked first.
    if (!input.amount.is_positive()) {
      return Err(boxed(CommerceError::validation_error("application amount must be positive")));
    }
    // Spending the exact remainder is allowed. A fully applied credit needs no status test of its
    // own, since with 0 remaining any positive amount is refused here.
    if (input.amount > credit.remaining) {
      return Err(boxed(CommerceError::validation_error("application exceeds remaining balance")));
    }
    KR_TRY(check_application_target(c, credit, input));
    KR_ASSIGN(Decimal remaining, checked(credit.remaining.checked_sub(input.amount)));
    // From a remaining 50, applying 20 leaves 30 and the credit stays Open; applying 50 leaves 0
    // and makes it Applied.
    const VendorCreditStatus status =
        remaining.is_positive() ? VendorCreditStatus::Open : VendorCreditStatus::Applied;
    // Each call inserts a new row with its own id, so applying twice to the same target gives two
    // applications that can be reversed separately.
    KR_TRY(storage::run_statement(c, kInsertApp,
                                  {Uuid::new_v4().to_string(), id.to_string(),
                                   std::string(vendor_credit_target_type_text(input.target_type)),
                                   input.target_id.to_string(), input.amount.to_string(), now}));
    KR_TRY(write_balance(c, id, remaining, status, now));
    return load_credit(c, id);
  });
}

Result<std::vector<VendorCreditApplication>, CommerceError> SqliteVendorCreditRepository::list_applications(
    const Uuid& id) const {
  return storage::query_rows<VendorCreditApplication>(pool_, kApps, {id.to_string()}, map_app_row);
}

// Puts an application's amount back on its credit. The flag is read and set in the same write unit
// as the balance change, so the amount is returned once.
Result<VendorCredit, CommerceError> SqliteVendorCreditRepository::reverse_application(
    const Uuid& id, const Uuid& application_id) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorCredit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kApp1));
    s.bind_text(1, application_id.to_string()).bind_text(2, id.to_string());
    KR_ASSIGN(bool has_row, s.step());
    // An unknown application id and one that belongs to another credit end in the same no-row
    // failure.
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(std::string amount_text, s.get_text(0));
    KR_ASSIGN(std::int32_t reversed, s.get_i32(1));
    s.reset();
    // Without this stop, a second call would add the amount again and could lift the balance above
    // the credit's original amount.
    if (reversed != 0) return Err(boxed(CommerceError::conflict("application already reversed")));
    // An amount that does not read is a damaged row, not a zero: putting
    // nothing back while marking the application reversed would lose it.
    KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(amount_text, kApp, "amount"));
    KR_ASSIGN(VendorCredit credit, load_credit(c, id));
    KR_ASSIGN(Decimal remaining, checked(credit.remaining.checked_add(amount)));
    // A cancelled credit stays cancelled, whatever its balance becomes. Otherwise the status
    // follows the new balance: an Applied credit with 0 remaining that gets 50 back becomes Open
    // and can be spent again.
    VendorCreditStatus status = VendorCreditStatus::Cancelled;
    if (credit.status != VendorCreditStatus::Cancelled) {
      status = remaining.is_positive() ? VendorCreditStatus::Open : VendorCreditStatus::Applied;
    }
    // The application is marked and the balance written together. Either step alone would leave
    // the unreversed applications and the remaining balance out of agreement.
    KR_TRY(storage::run_statement(c, kReverse, {application_id.to_string()}));
    KR_TRY(write_balance(c, id, remaining, status, now));
    return load_credit(c, id);
  });
}

// Refuses while any application is still in force, so those have to be reversed first. The
// remaining balance stays in the row; it is the cancelled status that makes apply refuse the
// credit.
Result<VendorCredit, CommerceError> SqliteVendorCreditRepository::cancel(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorCredit, SqliteAccessError> {
    // Only unreversed rows count: a credit with two applications, both reversed, gives 0 and may
    // be cancelled.
    KR_ASSIGN(std::int64_t active, storage::query_count(c, kActive, {id.to_string()}));
    if (active > 0) {
      return Err(boxed(CommerceError::conflict("cannot cancel a vendor credit with active applications")));
    }
    // The count of an unknown credit is also 0 and this update then matches no row, so it is the
    // load below that reports the missing credit.
    KR_TRY(storage::run_statement(c, kCancel, {now, id.to_string()}));
    return load_credit(c, id);
  });
}

}  // namespace kestrune::payables
