// SQLite invoices: creation and the reads (one invoice, lists, the overdue
// list, counts, lines).
#include <utility>

#include "engine/domains/invoicing/invoice_writes.hpp"
#include "engine/domains/invoicing/repository.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;

// Overdue: due before the start of today's UTC date as SQLite's text
// compares it (the stored "T" sorts after the blank of datetime('now')),
// and neither paid nor voided.
constexpr const char* kOverdueTest = "due_date < datetime('now') AND status NOT IN ('paid', 'voided')";

// The SQL conditions of the filter in their fixed order. Every one narrows
// the count as it narrows the list.
void append_filter(storage::StatementBuilder& q, const InvoiceFilter& filter) {
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.status) q.equal("status", std::string(invoice_status_text(*filter.status)));
  if (filter.invoice_type) q.equal("invoice_type", std::string(invoice_type_text(*filter.invoice_type)));
  if (filter.overdue_only.value_or(false)) q.where(kOverdueTest);
  if (filter.invoice_date_from) q.at_least("invoice_date", filter.invoice_date_from->to_rfc3339());
  if (filter.invoice_date_to) q.at_most("invoice_date", filter.invoice_date_to->to_rfc3339());
  if (filter.due_date_from) q.at_least("due_date", filter.due_date_from->to_rfc3339());
  if (filter.due_date_to) q.at_most("due_date", filter.due_date_to->to_rfc3339());
  if (filter.search) {
    // The text is looked for as written: "%" and "_" in it are literal.
    q.where("invoice_number LIKE ? ESCAPE '\\'", {"%" + storage::escape_like_pattern(*filter.search) + "%"});
  }
}

bool has_amount_filter(const InvoiceFilter& filter) {
  return filter.min_total || filter.max_total || filter.min_balance_due;
}

bool passes_amounts(const InvoiceFilter& filter, const Decimal& total, const Decimal& balance_due) {
  if (filter.min_total && total < *filter.min_total) return false;
  if (filter.max_total && total > *filter.max_total) return false;
  if (filter.min_balance_due && balance_due < *filter.min_balance_due) return false;
  return true;
}

Result<std::vector<Invoice>, SqliteAccessError> list_on(Connection& c, const InvoiceFilter& filter) {
  storage::StatementBuilder q("SELECT * FROM invoices WHERE 1=1");
  append_filter(q, filter);
  // The overdue invoices are found by the open invoices' due-date index and
  // then sorted: a "+" keeps the planner from walking every invoice of the
  // file in invoice_date order to skip that sort. Equal dates keep the order
  // that walk gave them, the newest row first.
  q.append(filter.overdue_only.value_or(false) ? " ORDER BY +invoice_date DESC, rowid DESC"
                                             : " ORDER BY invoice_date DESC");
  KR_ASSIGN(storage::Statement select, c.prepare_cached(q.sql()));
  storage::bind_params(select, q.params());
  const std::size_t skip = filter.offset.value_or(0);
  std::size_t matched = 0;
  std::vector<Invoice> kept;
  {
    storage::ConnectionMutexHold hold(c);
    for (;;) {
      if (filter.limit && kept.size() >= *filter.limit) break;
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(Invoice invoice, map_invoice_row(select));
      if (!passes_amounts(filter, invoice.total, invoice.balance_due)) continue;
      if (matched++ < skip) continue;
      kept.push_back(std::move(invoice));
    }
  }
  select.reset();
  std::vector<Uuid> ids;
  ids.reserve(kept.size());
  for (const Invoice& invoice : kept) ids.push_back(invoice.id);
  KR_ASSIGN(auto items, load_items_for_invoices(c, ids));
  attach_invoice_items(kept, items);
  return kept;
}

}  // namespace

Result<Invoice, CommerceError> SqliteInvoiceRepository::create(CreateInvoice input) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The invoice is read back before the commit, so a failed read leaves
  // nothing stored behind an error.
  auto created = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Invoice, SqliteAccessError> {
    KR_ASSIGN(Uuid id, insert_invoice(c, input, AmountRounding::Round2));
    KR_ASSIGN(std::optional<Invoice> stored, load_invoice_with_items(c, id));
    if (!stored) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    return std::move(*stored);
  });
  if (!created.ok()) return Err(storage::map_sqlite_error(std::move(created).error()));
  return std::move(created).value();
}

Result<std::optional<Invoice>, CommerceError> SqliteInvoiceRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return load_invoice_with_items(c, id); });
}

Result<std::optional<Invoice>, CommerceError> SqliteInvoiceRepository::get_by_number(const std::string& number) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<Invoice>, SqliteAccessError> {
        KR_ASSIGN(storage::Statement select, c.prepare_cached("SELECT * FROM invoices WHERE invoice_number = ?"));
        select.bind_text(1, number);
        KR_ASSIGN(std::optional<Invoice> found, storage::first_row<Invoice>(select, map_invoice_row));
        select.reset();
        if (found) {
          KR_ASSIGN(found->items, load_invoice_items(c, found->id));
        }
        return found;
      });
}

Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::list(InvoiceFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return list_on(c, filter); });
}

Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::list_for_customer(const Uuid& customer_id) const {
  InvoiceFilter filter;
  filter.customer_id = customer_id;
  return list(std::move(filter));
}

Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::list_for_order(const Uuid& order_id) const {
  InvoiceFilter filter;
  filter.order_id = order_id;
  return list(std::move(filter));
}

Result<std::vector<InvoiceItem>, CommerceError> SqliteInvoiceRepository::get_items(const Uuid& invoice_id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return load_invoice_items(c, invoice_id); });
}

Result<std::vector<Invoice>, CommerceError> SqliteInvoiceRepository::get_overdue() const {
  InvoiceFilter filter;
  filter.overdue_only = true;
  return list(std::move(filter));
}

Result<std::int64_t, CommerceError> SqliteInvoiceRepository::count(InvoiceFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  if (!has_amount_filter(filter)) {
    storage::StatementBuilder q("SELECT COUNT(*) FROM invoices WHERE 1=1");
    append_filter(q, filter);
    return storage::run_on_pooled_connection(pool_,
                                             [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
  }
  // The amount filters compare exact decimals, which SQL cannot do on the
  // stored texts: the two amounts are read and compared here, as list does.
  storage::StatementBuilder q("SELECT total, balance_due FROM invoices WHERE 1=1");
  append_filter(q, filter);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(storage::Statement select, c.prepare_cached(q.sql()));
    storage::bind_params(select, q.params());
    std::int64_t n = 0;
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(std::string_view total_text, select.get_text_view(0));
      KR_ASSIGN(Decimal total, storage::parse_decimal_sql(total_text, "invoice", "total"));
      KR_ASSIGN(std::string_view balance_text, select.get_text_view(1));
      KR_ASSIGN(Decimal balance, storage::parse_decimal_sql(balance_text, "invoice", "balance_due"));
      if (passes_amounts(filter, total, balance)) ++n;
    }
    return n;
  });
}

}  // namespace kestrune::invoicing
