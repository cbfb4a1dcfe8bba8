// The six automatic postings: one source row (an invoice, a payment, a bill,
// a bill payment, a cost transaction or a receivables write-off) becomes a
// balanced two-line entry between two configured accounts, created and
// posted at once. They all take the same road; what differs is the source
// statement, the date column and the two accounts.
//
// The source connection stays checked out until creation has returned, so
// creation and posting run on further pooled connections. Nothing is written
// to the source table and a document may be posted more than once.
#include <string>
#include <utility>

#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::SqliteAccessError;
using storage::Statement;

namespace {

// The first line is the debit, the second the credit.
struct LinePair {
  std::string_view debit_label;
  Uuid debit_account;
  std::string_view credit_label;
  Uuid credit_account;
};

// What one source row gives: the amount, the date text and, for cost
// transactions, the transaction type.
struct SourceRow {
  Decimal amount;
  std::string date_text;
  std::string transaction_type;
};

// The calendar date of an RFC 3339 date-time in its own offset (not turned
// into UTC): 2024-03-31T23:30:00-05:00 is 2024-03-31. The strict reader
// guarantees the text starts with the "YYYY-MM-DD" it checked.
Result<Date, std::string> local_date_of(std::string_view text) {
  auto instant = Instant::parse_rfc3339(text);
  if (!instant.ok()) return Err(std::move(instant).error());
  return Date::parse(text.substr(0, 10));
}

}  // namespace

struct SqliteGeneralLedgerRepository::AutoPostSource {
  std::string_view statement;
  // "invalid invoice_date " and so on, followed by the text and the reason.
  std::string_view invalid_date;
  std::string_view description;  // followed by the id
  std::string_view document_type;
  bool reads_transaction_type = false;
  bool needs_bad_debt_account = false;
  LinePair (*lines)(const AutoPostingConfig& config, const SourceRow& row);
};

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post(const Uuid& id,
                                                                             const AutoPostSource& source) const {
  KR_ASSIGN(std::optional<AutoPostingConfig> config, get_auto_posting_config());
  if (!config) return Err(CommerceError::validation_error(std::string(texts::kAutoPostingNotConfigured)));
  if (source.needs_bad_debt_account && !config->bad_debt_expense_account_id)
    return Err(CommerceError::validation_error(std::string(texts::kBadDebtNotConfigured)));

  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto read = [&]() -> Result<SourceRow, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached(source.statement));
    s.bind_text(1, id.to_string());
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    SourceRow row;
    // Each column is read as text first: a NULL or a number is the access
    // layer's type failure, not a decimal conversion failure.
    KR_ASSIGN(std::string amount_text, s.get_text(0));
    KR_ASSIGN(row.date_text, s.get_text(1));
    if (source.reads_transaction_type) {
      KR_ASSIGN(row.transaction_type, s.get_text(2));
    }
    KR_ASSIGN(row.amount, storage::converted_at(s, 0, Decimal::parse));
    return row;
  };
  auto row = read();
  if (!row.ok()) return Err(storage::map_sqlite_error(std::move(row).error()));

  auto date = local_date_of(row.value().date_text);
  if (!date.ok())
    return Err(CommerceError::database_error(std::string(source.invalid_date) + row.value().date_text + ": " +
                                             std::move(date).error()));

  const LinePair pair = source.lines(*config, row.value());
  const std::string id_text = id.to_string();
  CreateJournalEntry input;
  input.entry_date = date.value();
  input.entry_type = JournalEntryType::Standard;
  input.description = std::string(source.description) + id_text;
  input.source_document_type = std::string(source.document_type);
  input.source_document_id = id;
  input.auto_post = true;
  CreateJournalEntryLine debit;
  debit.account_id = pair.debit_account;
  debit.debit_amount = row.value().amount;
  debit.credit_amount = Decimal::zero();
  debit.description = std::string(pair.debit_label);
  CreateJournalEntryLine credit;
  credit.account_id = pair.credit_account;
  credit.debit_amount = Decimal::zero();
  credit.credit_amount = row.value().amount;
  credit.description = std::string(pair.credit_label);
  input.lines = {std::move(debit), std::move(credit)};
  return create_journal_entry(input);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post_invoice(const Uuid& invoice_id) const {
  static const AutoPostSource source{
      "SELECT total, invoice_date FROM invoices WHERE id = ?1", "invalid invoice_date ", "Invoice ", "invoice",
      false, false, [](const AutoPostingConfig& c, const SourceRow&) {
        return LinePair{"Accounts Receivable", c.accounts_receivable_account_id, "Sales Revenue",
                        c.sales_revenue_account_id};
      }};
  return auto_post(invoice_id, source);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post_payment(const Uuid& payment_id) const {
  static const AutoPostSource source{
      "SELECT amount, COALESCE(paid_at, created_at) FROM payments WHERE id = ?1", "invalid payment date ",
      "Payment ", "payment", false, false, [](const AutoPostingConfig& c, const SourceRow&) {
        return LinePair{"Cash", c.cash_account_id, "Accounts Receivable", c.accounts_receivable_account_id};
      }};
  return auto_post(payment_id, source);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post_ap_bill(const Uuid& bill_id) const {
  static const AutoPostSource source{
      "SELECT total_amount, bill_date FROM ap_bills WHERE id = ?1", "invalid bill_date ", "Bill ", "bill", false,
      false, [](const AutoPostingConfig& c, const SourceRow&) {
        return LinePair{"Inventory/Expense", c.inventory_account_id, "Accounts Payable",
                        c.accounts_payable_account_id};
      }};
  return auto_post(bill_id, source);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post_ap_payment(
    const Uuid& payment_id) const {
  static const AutoPostSource source{
      "SELECT amount, payment_date FROM ap_payments WHERE id = ?1", "invalid payment date ", "Bill Payment ",
      "bill_payment", false, false, [](const AutoPostingConfig& c, const SourceRow&) {
        return LinePair{"Accounts Payable", c.accounts_payable_account_id, "Cash", c.cash_account_id};
      }};
  return auto_post(payment_id, source);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post_cost_transaction(
    const Uuid& transaction_id) const {
  static const AutoPostSource source{
      "SELECT total_cost, created_at, transaction_type FROM cost_transactions WHERE id = ?1", "invalid created_at ",
      "Inventory Cost ", "cost_transaction", true, false, [](const AutoPostingConfig& c, const SourceRow& row) {
        // Byte-wise: "Issue" or "SALE" move cost the receiving way.
        if (row.transaction_type == "sale" || row.transaction_type == "issue")
          return LinePair{"COGS", c.cogs_account_id, "Inventory", c.inventory_account_id};
        return LinePair{"Inventory", c.inventory_account_id, "COGS", c.cogs_account_id};
      }};
  return auto_post(transaction_id, source);
}

// The receivables area stores write_off_date as a date-time and reads it
// back as one, so it is read here the way the other five dates are.
Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::auto_post_ar_write_off(
    const Uuid& write_off_id) const {
  static const AutoPostSource source{
      "SELECT amount, write_off_date FROM ar_write_offs WHERE id = ?1", "invalid write_off_date ", "Write-off ",
      "write_off", false, true, [](const AutoPostingConfig& c, const SourceRow&) {
        return LinePair{"Bad Debt Expense", *c.bad_debt_expense_account_id, "Accounts Receivable",
                        c.accounts_receivable_account_id};
      }};
  return auto_post(write_off_id, source);
}

}  // namespace kestrune::ledger
