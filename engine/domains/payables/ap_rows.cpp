// Row readers of accounts payable and the bill steps every write shares.
#include "engine/domains/payables/ap_rows.hpp"

#include <sqlite3.h>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::payables {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;
using storage::text_of, storage::opt_text, storage::uuid_of, storage::opt_uuid_of, storage::decimal_of,
    storage::instant_of, storage::opt_instant_of, storage::enum_failure;

// These labels name the record when a column can't be read. Each row reader passes its own label
// to the storage helpers, so a failure says which kind of record and which column held the bad
// value.
constexpr std::string_view kBill = "bill";
constexpr std::string_view kBillItem = "bill_item";
constexpr std::string_view kPayment = "bill_payment";
constexpr std::string_view kAllocation = "payment_allocation";
constexpr std::string_view kRun = "payment_run";

constexpr std::string_view kSelectBill = "SELECT * FROM ap_bills WHERE id = ?1";
constexpr std::string_view kSelectPayment = "SELECT * FROM ap_payments WHERE id = ?1";
constexpr std::string_view kSelectRun = "SELECT * FROM ap_payment_runs WHERE id = ?1";
constexpr std::string_view kNextLineNumber =
    "SELECT COALESCE(MAX(line_number), 0) + 1 FROM ap_bill_items WHERE bill_id = ?1";
constexpr std::string_view kInsertItem =
    "INSERT INTO ap_bill_items (id, bill_id, line_number, description, account_code, quantity, unit_price, amount, "
    "tax_rate, tax_amount, po_line_id, created_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view kSelectItem = "SELECT * FROM ap_bill_items WHERE id = ?1";
// The amounts are fetched row by row and added as Decimal in C++. SQLite's SUM would add them as
// floating point and lose exact decimal places.
constexpr std::string_view kLineAmounts = "SELECT amount, tax_amount FROM ap_bill_items WHERE bill_id = ?1";
// An allocation counts as paid unless its payment is voided or failed, so one from a payment that
// is still pending already lowers the amount due. The join is needed because the status lives on
// the payment, not on the allocation.
constexpr std::string_view kLiveAllocations =
    "SELECT a.amount\n"
    "FROM ap_payment_allocations a\n"
    "JOIN ap_payments p ON p.id = a.payment_id\n"
    "WHERE a.bill_id = ?1\n"
    "AND p.status NOT IN ('voided', 'failed')";
constexpr std::string_view kUpdateTotals =
    "UPDATE ap_bills SET subtotal = ?1, tax_amount = ?2, total_amount = ?3, amount_paid = ?4, amount_due = ?5 "
    "WHERE id = ?6";

// Runs a query with a single text parameter and adds up its decimal column. The storage helper
// reports a different error type, which is boxed here so that callers can pass it on with
// KR_ASSIGN like other access failures.
Result<Decimal, SqliteAccessError> sum_decimal_rows(Connection& c, std::string_view sql, const std::string& param,
                                                    std::string_view record, std::string_view column) {
  const std::string_view params[] = {param};
  auto sum = storage::sum_decimal_column(c, sql, params, record, column);
  if (!sum.ok()) return Err(boxed(std::move(sum).error()));
  return std::move(sum).value();
}

}  // namespace

// Reads columns by name, which lets the SELECT * queries work whatever the column order. The first
// column that can't be read ends the mapping with its error, so a partly filled Bill is never
// returned.
Result<Bill, SqliteAccessError> map_bill_row(const Statement& row) {
  Bill b;
  KR_ASSIGN(b.id, uuid_of(row, kBill, "id"));
  KR_ASSIGN(std::string_view number, text_of(row, "bill_number"));
  // The text read from the row is only a view. The bill takes its own copy because it outlives the
  // statement's current row.
  b.bill_number = std::string(number);
  KR_ASSIGN(b.supplier_id, uuid_of(row, kBill, "supplier_id"));
  KR_ASSIGN(b.supplier_name, opt_text(row, "supplier_name"));
  KR_ASSIGN(b.purchase_order_id, opt_uuid_of(row, kBill, "purchase_order_id"));
  KR_ASSIGN(std::string_view status_text, text_of(row, "status"));
  auto status = parse_bill_status(status_text);
  // The parser's error is only a string, so enum_failure adds the type, record, column and
  // offending text. A status outside the known texts fails the whole read instead of falling back
  // to a default.
  if (!status.ok()) return Err(enum_failure(kBillStatusTypePath, kBill, "status", status_text, status.error()));
  b.status = status.value();
  KR_ASSIGN(b.bill_date, instant_of(row, kBill, "bill_date"));
  KR_ASSIGN(b.due_date, instant_of(row, kBill, "due_date"));
  KR_ASSIGN(b.payment_terms, opt_text(row, "payment_terms"));
  KR_ASSIGN(b.subtotal, decimal_of(row, kBill, "subtotal"));
  KR_ASSIGN(b.tax_amount, decimal_of(row, kBill, "tax_amount"));
  KR_ASSIGN(b.shipping_amount, decimal_of(row, kBill, "shipping_amount"));
  KR_ASSIGN(b.discount_amount, decimal_of(row, kBill, "discount_amount"));
  KR_ASSIGN(b.total_amount, decimal_of(row, kBill, "total_amount"));
  KR_ASSIGN(b.amount_paid, decimal_of(row, kBill, "amount_paid"));
  KR_ASSIGN(b.amount_due, decimal_of(row, kBill, "amount_due"));
  KR_ASSIGN(std::string_view currency, text_of(row, "currency"));
  KR_ASSIGN(b.currency, storage::parse_currency_code_field(currency, kBill));
  KR_ASSIGN(b.reference_number, opt_text(row, "reference_number"));
  KR_ASSIGN(b.memo, opt_text(row, "memo"));
  KR_ASSIGN(b.created_at, instant_of(row, kBill, "created_at"));
  KR_ASSIGN(b.updated_at, instant_of(row, kBill, "updated_at"));
  return b;
}

Result<BillItem, SqliteAccessError> map_bill_item_row(const Statement& row) {
  BillItem i;
  KR_ASSIGN(i.id, uuid_of(row, kBillItem, "id"));
  KR_ASSIGN(i.bill_id, uuid_of(row, kBillItem, "bill_id"));
  // The integer getter takes a column position, not a name, so the position is looked up first.
  KR_ASSIGN(int line_index, row.column_index("line_number"));
  KR_ASSIGN(i.line_number, row.get_i32(line_index));
  KR_ASSIGN(std::string_view description, text_of(row, "description"));
  i.description = std::string(description);
  KR_ASSIGN(i.account_code, opt_text(row, "account_code"));
  KR_ASSIGN(i.quantity, decimal_of(row, kBillItem, "quantity"));
  KR_ASSIGN(i.unit_price, decimal_of(row, kBillItem, "unit_price"));
  KR_ASSIGN(i.amount, decimal_of(row, kBillItem, "amount"));
  // insert_bill_item stores NULL for a line without a tax rate. The column is therefore read as
  // optional text before parsing, unlike the decimals around it, which must be present.
  KR_ASSIGN(std::optional<std::string> rate, opt_text(row, "tax_rate"));
  KR_ASSIGN(i.tax_rate, storage::parse_optional_decimal_sql(rate, kBillItem, "tax_rate"));
  KR_ASSIGN(i.tax_amount, decimal_of(row, kBillItem, "tax_amount"));
  KR_ASSIGN(i.po_line_id, opt_uuid_of(row, kBillItem, "po_line_id"));
  KR_ASSIGN(i.created_at, instant_of(row, kBillItem, "created_at"));
  return i;
}

Result<BillPayment, SqliteAccessError> map_bill_payment_row(const Statement& row) {
  BillPayment p;
  KR_ASSIGN(p.id, uuid_of(row, kPayment, "id"));
  KR_ASSIGN(std::string_view number, text_of(row, "payment_number"));
  p.payment_number = std::string(number);
  KR_ASSIGN(p.supplier_id, uuid_of(row, kPayment, "supplier_id"));
  KR_ASSIGN(p.payment_date, instant_of(row, kPayment, "payment_date"));
  KR_ASSIGN(p.payment_method,
            storage::enum_of(row, kPayment, "payment_method", kPaymentMethodTypePath, parse_payment_method));
  KR_ASSIGN(p.amount, decimal_of(row, kPayment, "amount"));
  KR_ASSIGN(p.currency, storage::read_currency_column(row));
  KR_ASSIGN(p.reference_number, opt_text(row, "reference_number"));
  KR_ASSIGN(p.bank_account, opt_text(row, "bank_account"));
  KR_ASSIGN(p.check_number, opt_text(row, "check_number"));
  KR_ASSIGN(p.memo, opt_text(row, "memo"));
  KR_ASSIGN(std::string_view status_text, text_of(row, "status"));
  auto status = parse_payment_status(status_text);
  if (!status.ok()) {
    return Err(enum_failure(kPaymentStatusTypePath, kPayment, "status", status_text, status.error()));
  }
  p.status = status.value();
  KR_ASSIGN(p.created_at, instant_of(row, kPayment, "created_at"));
  KR_ASSIGN(p.updated_at, instant_of(row, kPayment, "updated_at"));
  return p;
}

// Reads amount and created_at in two steps, first the text and then the parsed value. The field
// parsers fail with another error type than the column readers, hence the boxing after each parse.
Result<BillPaymentAllocation, SqliteAccessError> map_allocation_row(const Statement& row) {
  BillPaymentAllocation a;
  KR_ASSIGN(a.id, uuid_of(row, kAllocation, "id"));
  KR_ASSIGN(a.payment_id, uuid_of(row, kAllocation, "payment_id"));
  KR_ASSIGN(a.bill_id, uuid_of(row, kAllocation, "bill_id"));
  KR_ASSIGN(std::string_view amount, text_of(row, "amount"));
  auto parsed = storage::parse_decimal_field(amount, kAllocation, "amount");
  if (!parsed.ok()) return Err(boxed(std::move(parsed).error()));
  a.amount = parsed.value();
  KR_ASSIGN(std::string_view created, text_of(row, "created_at"));
  auto at = storage::parse_datetime_field(created, kAllocation, "created_at");
  if (!at.ok()) return Err(boxed(std::move(at).error()));
  a.created_at = at.value();
  return a;
}

Result<PaymentRun, SqliteAccessError> map_payment_run_row(const Statement& row) {
  PaymentRun r;
  KR_ASSIGN(r.id, uuid_of(row, kRun, "id"));
  KR_ASSIGN(std::string_view number, text_of(row, "run_number"));
  r.run_number = std::string(number);
  KR_ASSIGN(std::string_view status_text, text_of(row, "status"));
  auto status = parse_payment_run_status(status_text);
  if (!status.ok()) return Err(enum_failure(kPaymentRunStatusTypePath, kRun, "status", status_text, status.error()));
  r.status = status.value();
  KR_ASSIGN(r.payment_date, instant_of(row, kRun, "payment_date"));
  KR_ASSIGN(r.payment_method,
            storage::enum_of(row, kRun, "payment_method", kPaymentMethodTypePath, parse_payment_method));
  KR_ASSIGN(r.total_amount, decimal_of(row, kRun, "total_amount"));
  KR_ASSIGN(int count_index, row.column_index("payment_count"));
  KR_ASSIGN(r.payment_count, row.get_i32(count_index));
  KR_ASSIGN(r.notes, opt_text(row, "notes"));
  KR_ASSIGN(r.created_by, opt_text(row, "created_by"));
  KR_ASSIGN(r.approved_by, opt_text(row, "approved_by"));
  // A run may not have been approved or processed yet, so these two instants may be NULL, while
  // the payment, creation and update dates must be present.
  KR_ASSIGN(r.approved_at, opt_instant_of(row, kRun, "approved_at"));
  KR_ASSIGN(r.processed_at, opt_instant_of(row, kRun, "processed_at"));
  KR_ASSIGN(r.created_at, instant_of(row, kRun, "created_at"));
  KR_ASSIGN(r.updated_at, instant_of(row, kRun, "updated_at"));
  return r;
}

// An unknown id is a success holding an empty optional. An error means that the query failed or
// that the stored row could not be mapped. find_payment and find_payment_run follow the same rule.
Result<std::optional<Bill>, SqliteAccessError> find_bill(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectBill));
  s.bind_text(1, id.to_string());
  return storage::first_row<Bill>(s, map_bill_row);
}

// Builds on find_bill and turns its empty result into a failure, for callers that can't go on
// without the bill.
Result<Bill, SqliteAccessError> load_bill(Connection& c, const Uuid& id) {
  KR_ASSIGN(std::optional<Bill> bill, find_bill(c, id));
  if (!bill) return Err(SqliteAccessError::no_row());
  return std::move(*bill);
}

Result<std::optional<BillPayment>, SqliteAccessError> find_payment(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectPayment));
  s.bind_text(1, id.to_string());
  return storage::first_row<BillPayment>(s, map_bill_payment_row);
}

Result<std::optional<PaymentRun>, SqliteAccessError> find_payment_run(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectRun));
  s.bind_text(1, id.to_string());
  return storage::first_row<PaymentRun>(s, map_payment_run_row);
}

// Works out the line number, amount and tax first, then writes the row and reads it back. For
// quantity 3, price 19.99 and rate 8.25 the amount is 59.97 and the tax 59.97 * 8.25 / 100 =
// 4.947525, stored as 4.9475. A result out of range fails before anything is written.
Result<BillItem, SqliteAccessError> insert_bill_item(Connection& c, const Uuid& bill_id, const CreateBillItem& item,
                                                    const std::string& now) {
  const Uuid id = Uuid::new_v4();
  const std::string bill_text = bill_id.to_string();
  KR_ASSIGN(std::int64_t next, storage::query_count(c, kNextLineNumber, {bill_text}));
  // The amount comes from the quantity and price as given, and rounding waits until the values are
  // bound. Quantity 0.33335 at price 3 gives 1.00005, stored as 1.0001; rounding the quantity
  // first to 0.3334 would give 1.0002.
  KR_ASSIGN(Decimal amount, checked(item.quantity.checked_mul(item.unit_price)));
  Decimal tax;
  // The rate is a percentage, hence the division by 100. Without a rate the tax keeps its initial
  // value and is still written, while the rate column becomes NULL.
  if (item.tax_rate) {
    KR_ASSIGN(Decimal product, checked(amount.checked_mul(*item.tax_rate)));
    KR_ASSIGN(tax, checked(product.checked_div(Decimal::from_i64(100))));
  }
  KR_ASSIGN(Statement s, c.prepare_cached(kInsertItem));
  s.bind_text(1, id.to_string()).bind_text(2, bill_text).bind_int(3, next).bind_text(4, item.description);
  s.bind_optional_text(5, item.account_code);
  s.bind_text(6, round_amount(item.quantity).to_string());
  s.bind_text(7, round_amount(item.unit_price).to_string());
  s.bind_text(8, round_amount(amount).to_string());
  if (item.tax_rate) {
    // Rates keep six decimal places where amounts keep four, so a fine-grained rate survives
    // storage.
    s.bind_text(9, round_rate(*item.tax_rate).to_string());
  } else {
    s.bind_null(9);
  }
  s.bind_text(10, round_amount(tax).to_string());
  storage::bind_optional_uuid(s, 11, item.po_line_id);
  s.bind_text(12, now);
  KR_TRY(s.execute());
  // Reading the row back gives the caller the rounded values as stored, which may differ from the
  // input, in the same form as any later read.
  KR_ASSIGN(Statement read, c.prepare_cached(kSelectItem));
  read.bind_text(1, id.to_string());
  KR_ASSIGN(std::optional<BillItem> stored, storage::first_row<BillItem>(read, map_bill_item_row));
  if (!stored) return Err(boxed(CommerceError::database_error("Failed to create bill item")));
  return std::move(*stored);
}

// Adds up the stored line amounts and taxes, then the live allocations, and writes all five
// figures in one UPDATE as the last step. Any parse failure or overflow on the way returns early
// and leaves the old totals in place. Call it again after lines, allocations or a payment's status
// change, since the figures are not derived on read.
Status<SqliteAccessError> recalculate_bill_totals(Connection& c, const Uuid& bill_id) {
  const std::string bill_text = bill_id.to_string();
  Decimal subtotal;
  Decimal tax;
  {
    // The enclosing block ends this statement's life before the allocations are read and the bill
    // is updated.
    KR_ASSIGN(Statement s, c.prepare_cached(kLineAmounts));
    s.bind_text(1, bill_text);
    for (;;) {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) break;
      // The views belong to the current row, so both columns are parsed to Decimal before the loop
      // steps again.
      KR_ASSIGN(std::string_view amount_text, s.get_text_view(0));
      auto amount = storage::parse_decimal_field(amount_text, "ap_bill_items", "amount");
      if (!amount.ok()) return Err(boxed(std::move(amount).error()));
      KR_ASSIGN(std::string_view tax_text, s.get_text_view(1));
      auto line_tax = storage::parse_decimal_field(tax_text, "ap_bill_items", "tax_amount");
      if (!line_tax.ok()) return Err(boxed(std::move(line_tax).error()));
      KR_ASSIGN(subtotal, checked(subtotal.checked_add(amount.value())));
      KR_ASSIGN(tax, checked(tax.checked_add(line_tax.value())));
    }
  }
  KR_ASSIGN(Decimal total, checked(subtotal.checked_add(tax)));
  KR_ASSIGN(Decimal paid, sum_decimal_rows(c, kLiveAllocations, bill_text, "ap_payment_allocations", "amount"));
  // The due amount is what the stored total leaves after the stored paid
  // amount, so that the three stored values always add up (each rounded on
  // its own, they could differ in the last place).
  const Decimal stored_total = round_amount(total);
  // Due is not held at zero: a stored total of 100 with 120 paid gives -20.
  const Decimal stored_paid = round_amount(paid);
  KR_ASSIGN(Decimal due, checked(stored_total.checked_sub(stored_paid)));
  KR_ASSIGN(Statement u, c.prepare_cached(kUpdateTotals));
  u.bind_text(1, round_amount(subtotal).to_string())
      .bind_text(2, round_amount(tax).to_string())
      .bind_text(3, stored_total.to_string())
      .bind_text(4, stored_paid.to_string())
      .bind_text(5, due.to_string())
      .bind_text(6, bill_text);
  KR_TRY(u.execute());
  return Unit{};
}

// SQLITE_CONSTRAINT also covers NOT NULL, CHECK and foreign key failures, so the code alone is not
// enough. SQLite's message tells them apart, as in "UNIQUE constraint failed: table.column", and
// the column shows which key clashed. The message is tested for presence before it is searched.
bool is_unique_clash(const SqliteAccessError& e, std::string_view column) {
  return e.kind() == SqliteAccessError::Kind::SqliteFailure && e.primary_code() == SQLITE_CONSTRAINT &&
         e.sqlite_message() && e.sqlite_message()->find("UNIQUE") != std::string::npos &&
         e.sqlite_message()->find(column) != std::string::npos;
}

}  // namespace kestrune::payables
