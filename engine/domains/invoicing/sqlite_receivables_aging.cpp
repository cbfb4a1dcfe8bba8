// SQLite receivables aging: the company summary, one customer's aging, the
// aging list of all customers, days sales outstanding and average days to
// pay. Read-only, plain SELECTs outside any transaction.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "engine/domains/invoicing/receivables_repository.hpp"
#include "engine/domains/invoicing/receivables_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::invoicing {

using namespace detail;
using storage::Connection;
using storage::SqlParam;

namespace {

// Computes receivables figures from the stored invoices. The aging reports read the invoices that
// are not paid, voided or written off, skip balances that are not positive and add the others to
// five amounts by due date. They take the current time once per report, so all invoices of a
// report are measured against the same limits. Decimals are parsed and added in code, which keeps
// the sums free of floating point. Days sales outstanding is built from two sums, and the average
// days to pay is the one figure that SQLite computes itself.
constexpr std::string_view kInvoiceRecord = "invoice";

// The five bucket amounts of one report.
struct Buckets {
  Decimal current, d1_30, d31_60, d61_90, over_90;

  // Picks the slot first and adds in one place, so the overflow check is written once. The slot
  // starts at current, which is also where a value outside the enum would land, matching the
  // fallback in of.
  Status<CommerceError> add(AgingBucket bucket, const Decimal& amount) {
    Decimal* slot = &current;
    switch (bucket) {
      case AgingBucket::Current: slot = &current; break;
      case AgingBucket::Days1To30: slot = &d1_30; break;
      case AgingBucket::Days31To60: slot = &d31_60; break;
      case AgingBucket::Days61To90: slot = &d61_90; break;
      case AgingBucket::DaysOver90: slot = &over_90; break;
    }
    KR_ASSIGN(*slot, exact(slot->checked_add(amount)));
    return Unit{};
  }
  // Everything past due, so current is left out. With 100 in current, 40 in d1_30 and 10 in
  // over_90 this gives 50, while total gives 150.
  Result<Decimal, CommerceError> overdue() const {
    KR_ASSIGN(Decimal sum, exact(d1_30.checked_add(d31_60)));
    KR_ASSIGN(sum, exact(sum.checked_add(d61_90)));
    return exact(sum.checked_add(over_90));
  }
  Result<Decimal, CommerceError> total() const {
    KR_ASSIGN(Decimal sum, exact(current.checked_add(d1_30)));
    KR_ASSIGN(sum, exact(sum.checked_add(d31_60)));
    KR_ASSIGN(sum, exact(sum.checked_add(d61_90)));
    return exact(sum.checked_add(over_90));
  }
  // Returns a reference into this object, so it must not outlive the Buckets it came from.
  const Decimal& of(AgingBucket bucket) const {
    switch (bucket) {
      case AgingBucket::Current: return current;
      case AgingBucket::Days1To30: return d1_30;
      case AgingBucket::Days31To60: return d31_60;
      case AgingBucket::Days61To90: return d61_90;
      case AgingBucket::DaysOver90: return over_90;
    }
    return current;
  }
};

// The running state of one customer while rows are read. No total is kept here; to_record derives
// it from the buckets at the end, so the two cannot drift apart.
struct AgingEntry {
  Uuid customer_id;
  std::optional<std::string> name, email;
  Buckets buckets;
  std::int32_t count = 0;
  // The earliest created_at among the counted invoices, not the earliest due date. Empty until the
  // first invoice is counted.
  std::optional<Instant> oldest;
};

Result<CustomerAging, CommerceError> to_record(AgingEntry e) {
  CustomerAging a;
  a.customer_id = e.customer_id;
  a.customer_name = std::move(e.name);
  a.customer_email = std::move(e.email);
  a.current = e.buckets.current;
  a.days_1_30 = e.buckets.d1_30;
  a.days_31_60 = e.buckets.d31_60;
  a.days_61_90 = e.buckets.d61_90;
  a.days_over_90 = e.buckets.over_90;
  KR_ASSIGN(a.total, e.buckets.total());
  a.invoice_count = e.count;
  a.oldest_invoice_date = e.oldest;
  return a;
}

// A parse failure inside a row loop, in the shared row-parse form.
template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  // Statement calls fail with a SqliteAccessError while the methods around the loops return a
  // CommerceError; this converts the error so that KR_ASSIGN can pass it on.
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

}  // namespace

Result<ArAgingSummary, CommerceError> SqliteAccountsReceivableRepository::get_aging_summary() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  const AgingLimits limits = AgingLimits::at(Instant::now());
  Buckets b;
  auto statement = connection.get().prepare_cached(
      "SELECT due_date, balance_due FROM invoices WHERE status NOT IN ('paid', 'voided', 'written_off')");
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  Statement& s = statement.value();
  // Covers the whole row loop. It is declared after the connection and the statement, so it is
  // released before either of them is destroyed.
  const storage::ConnectionMutexHold hold(connection.get());
  for (;;) {
    KR_ASSIGN(bool has_row, mapped(s.step()));
    if (!has_row) break;
    // The view points into the statement's current row and is parsed before the next step, which
    // would invalidate it.
    KR_ASSIGN(std::string_view due_text, mapped(s.get_text_view(0)));
    KR_ASSIGN(Instant due, mapped(storage::parse_datetime_sql(due_text, kInvoiceRecord, "due_date")));
    KR_ASSIGN(std::string_view balance_text, mapped(s.get_text_view(1)));
    KR_ASSIGN(Decimal balance, mapped(storage::parse_decimal_sql(balance_text, kInvoiceRecord, "balance_due")));
    // Negative balances are dropped, not netted: balances of 100 and -30 give a total of 100.
    if (!balance.is_positive()) continue;
    KR_TRY(b.add(limits.bucket_of(due), balance));
  }
  // The zero only fills the total's place in the positional list; the next line sets the sum of
  // the five buckets.
  ArAgingSummary summary{limits.as_of, b.current, b.d1_30, b.d31_60, b.d61_90, b.over_90, Decimal::zero()};
  KR_ASSIGN(summary.total, b.total());
  return summary;
}

// Runs the full summary and keeps its total, so the two figures follow the same rules about which
// invoices count.
Result<Decimal, CommerceError> SqliteAccountsReceivableRepository::get_aging_totals() const {
  KR_ASSIGN(ArAgingSummary summary, get_aging_summary());
  return summary.total;
}

// An unknown customer gives an empty optional. A known one without open balances still gives a
// record, with a count of 0 and no oldest date, whereas get_aging_by_customer lists only customers
// with at least one positive balance.
Result<std::optional<CustomerAging>, CommerceError> SqliteAccountsReceivableRepository::get_customer_aging(
    const Uuid& customer_id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  Connection& c = connection.get();
  const std::string id = customer_id.to_string();
  AgingEntry e;
  e.customer_id = customer_id;
  {
    auto statement = c.prepare_cached("SELECT first_name, last_name, email FROM customers WHERE id = ?1");
    if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
    Statement& s = statement.value();
    s.bind_text(1, id);
    KR_ASSIGN(bool has_row, mapped(s.step()));
    if (!has_row) return std::optional<CustomerAging>();
    KR_ASSIGN(std::string first, mapped(s.get_text(0)));
    KR_ASSIGN(std::string last, mapped(s.get_text(1)));
    KR_ASSIGN(std::string email, mapped(s.get_text(2)));
    e.name = first + " " + last;
    e.email = std::move(email);
  }
  const AgingLimits limits = AgingLimits::at(Instant::now());
  auto statement = c.prepare_cached(
      "SELECT due_date, balance_due, created_at FROM invoices WHERE customer_id = ?1 AND status NOT IN ('paid', "
      "'voided', 'written_off')");
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  Statement& s = statement.value();
  s.bind_text(1, id);
  for (;;) {
    KR_ASSIGN(bool has_row, mapped(s.step()));
    if (!has_row) break;
    KR_ASSIGN(std::string_view balance_text, mapped(s.get_text_view(1)));
    KR_ASSIGN(Decimal balance, mapped(storage::parse_decimal_sql(balance_text, kInvoiceRecord, "balance_due")));
    // Skipped rows add neither to the count nor to the oldest date, and their dates are not
    // parsed.
    if (!balance.is_positive()) continue;
    KR_ASSIGN(std::string_view due_text, mapped(s.get_text_view(0)));
    KR_ASSIGN(Instant due, mapped(storage::parse_datetime_sql(due_text, kInvoiceRecord, "due_date")));
    KR_ASSIGN(std::string_view created_text, mapped(s.get_text_view(2)));
    KR_ASSIGN(Instant created, mapped(storage::parse_datetime_sql(created_text, kInvoiceRecord, "created_at")));
    ++e.count;
    if (!e.oldest || created < *e.oldest) e.oldest = created;
    KR_TRY(e.buckets.add(limits.bucket_of(due), balance));
  }
  KR_ASSIGN(CustomerAging aging, to_record(std::move(e)));
  return std::optional<CustomerAging>(std::move(aging));
}

// Groups the open invoices by customer in memory, then filters, sorts and pages the finished
// records. The filters on amounts have to wait until the rows are read, because they test a
// customer's sums and not single invoices.
Result<std::vector<CustomerAging>, CommerceError> SqliteAccountsReceivableRepository::get_aging_by_customer(
    AgingFilter filter) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  const AgingLimits limits = AgingLimits::at(Instant::now());
  // The LEFT JOIN keeps invoices whose customer row is missing; their customer then appears
  // without name and email.
  std::string sql =
      "SELECT i.customer_id, c.first_name, c.last_name, c.email, i.due_date, i.balance_due, i.created_at FROM "
      "invoices i LEFT JOIN customers c ON i.customer_id = c.id WHERE i.status NOT IN ('paid', 'voided', "
      "'written_off')";
  if (filter.customer_id) sql += " AND i.customer_id = ?1";
  auto statement = connection.get().prepare_cached(sql);
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  Statement& s = statement.value();
  // Must follow the same condition as the appended SQL, since the placeholder exists only with
  // that filter.
  if (filter.customer_id) s.bind_text(1, filter.customer_id->to_string());
  // Maps a customer id to a position in entries. Positions stay valid when push_back moves the
  // vector's storage; pointers would not.
  std::unordered_map<std::string, std::size_t> index;
  std::vector<AgingEntry> entries;
  for (;;) {
    KR_ASSIGN(bool has_row, mapped(s.step()));
    if (!has_row) break;
    KR_ASSIGN(std::string customer_text, mapped(s.get_text(0)));
    KR_ASSIGN(Uuid customer, mapped(storage::parse_uuid_sql(customer_text, kInvoiceRecord, "customer_id")));
    KR_ASSIGN(std::optional<std::string> first, mapped(s.get_optional_text(1)));
    KR_ASSIGN(std::optional<std::string> last, mapped(s.get_optional_text(2)));
    KR_ASSIGN(std::optional<std::string> email, mapped(s.get_optional_text(3)));
    KR_ASSIGN(std::string_view balance_text, mapped(s.get_text_view(5)));
    KR_ASSIGN(Decimal balance, mapped(storage::parse_decimal_sql(balance_text, kInvoiceRecord, "balance_due")));
    if (!balance.is_positive()) continue;
    KR_ASSIGN(std::string_view due_text, mapped(s.get_text_view(4)));
    KR_ASSIGN(Instant due, mapped(storage::parse_datetime_sql(due_text, kInvoiceRecord, "due_date")));
    KR_ASSIGN(std::string_view created_text, mapped(s.get_text_view(6)));
    KR_ASSIGN(Instant created, mapped(storage::parse_datetime_sql(created_text, kInvoiceRecord, "created_at")));
    const std::string key = customer.to_string();
    // The size is taken before the new entry is pushed, so it is that entry's future position:
    // with two entries present, a third customer gets 2 and is then stored as entries[2].
    auto [it, inserted] = index.try_emplace(key, entries.size());
    if (inserted) {
      AgingEntry e;
      e.customer_id = customer;
      if (first && last) e.name = *first + " " + *last;
      else if (first) e.name = *first;
      else if (last) e.name = *last;
      e.email = std::move(email);
      entries.push_back(std::move(e));
    }
    AgingEntry& e = entries[it->second];
    ++e.count;
    if (!e.oldest || created < *e.oldest) e.oldest = created;
    KR_TRY(e.buckets.add(limits.bucket_of(due), balance));
  }
  std::vector<CustomerAging> kept;
  for (AgingEntry& e : entries) {
    KR_ASSIGN(Decimal overdue, e.buckets.overdue());
    KR_ASSIGN(Decimal total, e.buckets.total());
    // The filters combine, and a customer must pass each one that is set. The minimum is
    // inclusive, so a total of 100 passes a min_total of 100.
    if (filter.overdue_only.value_or(false) && !overdue.is_positive()) continue;
    if (filter.min_total && total < *filter.min_total) continue;
    if (filter.bucket && !e.buckets.of(*filter.bucket).is_positive()) continue;
    // Moves the entry away, so the sums tested above have to be taken before this line.
    KR_ASSIGN(CustomerAging record, to_record(std::move(e)));
    kept.push_back(std::move(record));
  }
  // Largest total first. Equal totals are ordered by customer id, which is unique in the list, so
  // the order is fully determined and pages do not shift between calls on the same data.
  std::sort(kept.begin(), kept.end(), [](const CustomerAging& a, const CustomerAging& b) {
    if (a.total != b.total) return a.total > b.total;
    return a.customer_id < b.customer_id;
  });
  const std::size_t offset = filter.offset.value_or(0);
  // Ends early for an offset at or past the end, which also keeps the erase below within range. Of
  // five records, offset 2 and limit 2 return the third and the fourth.
  if (offset >= kept.size()) return std::vector<CustomerAging>{};
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(offset));
  if (filter.limit && *filter.limit < kept.size()) kept.resize(*filter.limit);
  return kept;
}

// Divides the open receivables by the sales of the last given days and multiplies by those days:
// 500 open against sales of 2000 in 30 days gives 0.25 * 30 = 7.5.
Result<Decimal, CommerceError> SqliteAccountsReceivableRepository::get_dso(std::int32_t days) const {
  // A negative value would also spoil the modifier built below: -5 would become "--5 days".
  if (days < 0) return Err(CommerceError::validation("days must not be negative"));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  Connection& c = connection.get();
  // Sums the balances as they stand, so negative ones lower the figure here, unlike in the aging
  // reports.
  KR_ASSIGN(Decimal receivables,
            storage::sum_decimal_column(
                c, "SELECT balance_due FROM invoices WHERE status NOT IN ('paid', 'voided', 'written_off')", {},
                "invoices", "balance_due"));
  // The window's modifier is bound, never written into the SQL text.
  const std::string modifier = "-" + std::to_string(days) + " days";
  const std::string_view params[] = {modifier};
  // The comparison is between texts. A created_at written with "T" sorts after the blank that
  // datetime() puts in the same place, so invoices from the window's first day count whatever
  // their hour.
  KR_ASSIGN(Decimal sales, storage::sum_decimal_column(c, "SELECT total FROM invoices WHERE created_at >= datetime('now', ?1)",
                                                        params, "invoices", "total"));
  // Without sales there is nothing to divide by, and the result is defined as zero.
  if (sales.is_zero()) return Decimal::zero();
  KR_ASSIGN(Decimal ratio, exact(receivables.checked_div(sales)));
  return exact(ratio.checked_mul(Decimal::from_i64(days)));
}

// Averages over applications, not over invoices or amounts: an invoice settled in two parts after
// 10 and 20 days contributes both values, which alone average 15.
Result<std::optional<std::int32_t>, CommerceError> SqliteAccountsReceivableRepository::get_average_days_to_pay(
    const Uuid& customer_id) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<std::int32_t>, SqliteAccessError> {
        KR_ASSIGN(Statement s, c.prepare_cached(
                                   "SELECT AVG(JULIANDAY(pa.applied_date) - JULIANDAY(i.invoice_date)) FROM "
                                   "ar_payment_applications pa JOIN invoices i ON pa.invoice_id = i.id WHERE "
                                   "i.customer_id = ?1 AND i.status = 'paid'"));
        s.bind_text(1, customer_id.to_string());
        KR_ASSIGN(bool has_row, s.step());
        // An aggregate without GROUP BY yields a row even when nothing matches, with AVG as null,
        // so the null test is what detects a customer without paid applications.
        if (!has_row || s.column_type(0) == storage::SqlValueType::Null) return std::optional<std::int32_t>();
        KR_ASSIGN(double days, storage::row_get_f64_by_index(s, 0));
        if (std::isnan(days)) return std::optional<std::int32_t>(0);
        constexpr double kMax = std::numeric_limits<std::int32_t>::max();
        constexpr double kMin = std::numeric_limits<std::int32_t>::min();
        // Cuts toward zero: 12.9 becomes 12 and -0.5 becomes 0.
        const double truncated = std::trunc(days);
        // Converting a double outside the range of int32 is undefined in C++, so such values are
        // held at the limits before the cast; the NaN test above is needed for the same reason.
        if (truncated >= kMax) return std::optional<std::int32_t>(std::numeric_limits<std::int32_t>::max());
        if (truncated <= kMin) return std::optional<std::int32_t>(std::numeric_limits<std::int32_t>::min());
        return std::optional<std::int32_t>(static_cast<std::int32_t>(truncated));
      });
}

}  // namespace kestrune::invoicing
