// Backorder reports: the summary of open backorders, the summary of one
// sku, the overdue list and the pending count. Owed quantities are added up
// as exact decimals, never by SQL over the decimal text.
#include "engine/domains/backorders/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::backorders {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Any status other than these two counts as open, so allocated and partly fulfilled backorders are
// included. The text is pasted after WHERE or AND, and it must stay free of placeholders because
// the queries around it bind their parameters by position.
constexpr std::string_view kOpen = "status NOT IN ('fulfilled', 'cancelled')";

}  // namespace

// Runs three queries on one pooled connection: the grouped counts, the overdue count, then the
// decimal total.
Result<BackorderSummary, CommerceError> SqliteBackorderRepository::get_summary() const {
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // KR_ASSIGN returns from the function that encloses it, so inside this lambda a storage error
  // ends only the lambda. The error is then mapped to a CommerceError in one place below.
  auto counts = [&]() -> Result<BackorderSummary, SqliteAccessError> {
    BackorderSummary s;
    {
      // With no open rows, SUM yields NULL while COUNT yields 0, which is why the columns are read
      // as optionals and default to 0. One pending, one allocated and one partly fulfilled
      // critical backorder give 3, 1, 1 and 1.
      KR_ASSIGN(Statement q, connection->prepare_cached(
                                 "SELECT COUNT(*), SUM(CASE WHEN status = 'pending' THEN 1 ELSE 0 END), "
                                 "SUM(CASE WHEN status = 'allocated' THEN 1 ELSE 0 END), "
                                 "SUM(CASE WHEN priority = 'critical' THEN 1 ELSE 0 END) FROM backorders WHERE " +
                                 std::string(kOpen)));
      KR_ASSIGN(bool has_row, q.step());
      if (has_row) {
        KR_ASSIGN(std::optional<std::int32_t> total_backorders, q.get_optional_i32(0));
        s.total_backorders = total_backorders.value_or(0);
        KR_ASSIGN(std::optional<std::int32_t> pending_count, q.get_optional_i32(1));
        s.pending_count = pending_count.value_or(0);
        KR_ASSIGN(std::optional<std::int32_t> allocated_count, q.get_optional_i32(2));
        s.allocated_count = allocated_count.value_or(0);
        KR_ASSIGN(std::optional<std::int32_t> critical_count, q.get_optional_i32(3));
        s.critical_count = critical_count.value_or(0);
      }
    }
    // Dates are compared as text, in the form to_rfc3339 writes, which is also how create and
    // update store expected_date. A date equal to now is not yet overdue.
    KR_ASSIGN(std::int64_t overdue,
              storage::query_count(connection.get(),
                          "SELECT COUNT(*) FROM backorders WHERE " + std::string(kOpen) +
                              " AND expected_date IS NOT NULL AND expected_date < ?",
                          {now}));
    s.overdue_count = static_cast<std::int32_t>(overdue);
    return s;
  }();
  if (!counts.ok()) return Err(storage::map_sqlite_error(std::move(counts).error()));
  BackorderSummary summary = std::move(counts).value();
  // Adds what is still owed, not what was ordered: a backorder for 10 with 4 fulfilled contributes
  // 6.
  KR_ASSIGN(summary.total_quantity,
            storage::sum_decimal_column(connection.get(),
                                        "SELECT quantity_remaining FROM backorders WHERE " + std::string(kOpen), {},
                                        "backorders", "quantity_remaining"));
  return summary;
}

// Counts first and sums only if something is open. A sku without open backorders is a successful
// empty result, not a not_found error.
Result<std::optional<SkuBackorderSummary>, CommerceError> SqliteBackorderRepository::get_sku_summary(
    const std::string& sku) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // Carries the dates out of the lambda as raw text; they are parsed only once the count is known
  // to be above zero.
  struct Minima {
    std::int32_t count = 0;
    std::optional<std::string> oldest, earliest;
  };
  auto read = [&]() -> Result<Minima, SqliteAccessError> {
    // MIN skips NULL, so the earliest expected date is null only when no open backorder of the sku
    // has one.
    KR_ASSIGN(Statement q, connection->prepare_cached(
                               "SELECT COUNT(*), MIN(created_at), MIN(expected_date) FROM backorders WHERE sku = ? AND " +
                               std::string(kOpen)));
    q.bind_text(1, sku);
    Minima m;
    KR_ASSIGN(bool has_row, q.step());
    if (!has_row) return m;
    KR_ASSIGN(m.count, q.get_i32(0));
    KR_ASSIGN(m.oldest, q.get_optional_text(1));
    KR_ASSIGN(m.earliest, q.get_optional_text(2));
    return m;
  }();
  if (!read.ok()) return Err(storage::map_sqlite_error(std::move(read).error()));
  const Minima m = std::move(read).value();
  // An aggregate query without GROUP BY returns a row even when nothing matches, so the count, not
  // a missing row, tells that the sku has nothing open.
  if (m.count == 0) return std::optional<SkuBackorderSummary>();
  SkuBackorderSummary s;
  s.sku = sku;
  s.backorder_count = m.count;
  const std::string_view params[] = {sku};
  KR_ASSIGN(s.total_quantity,
            storage::sum_decimal_column(connection.get(),
                                        "SELECT quantity_remaining FROM backorders WHERE sku = ? AND " + std::string(kOpen),
                                        params, "backorders", "quantity_remaining"));
  KR_ASSIGN(s.oldest_date, storage::parse_optional_datetime_field(m.oldest, "sku_backorder_summary", "oldest_date"));
  KR_ASSIGN(s.earliest_expected,
            storage::parse_optional_datetime_field(m.earliest, "sku_backorder_summary", "earliest_expected"));
  return std::optional<SkuBackorderSummary>(std::move(s));
}

// Uses the same condition as the overdue count in get_summary, so a change to one belongs in both.
// The longest overdue comes first.
Result<std::vector<Backorder>, CommerceError> SqliteBackorderRepository::get_overdue_backorders() const {
  const std::string sql = "SELECT " + std::string(kBackorderColumns) + " FROM backorders WHERE " + std::string(kOpen) +
                          " AND expected_date IS NOT NULL AND expected_date < ? ORDER BY expected_date";
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_on_pooled_connection(pool_,
                             [&](storage::Connection& c) { return storage::select_rows<Backorder>(c, sql, {now}, map_backorder_row); });
}

// Narrower than the open condition: allocated and partly fulfilled backorders are left out.
Result<std::int64_t, CommerceError> SqliteBackorderRepository::count_pending() const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
    return storage::query_count(c, "SELECT COUNT(*) FROM backorders WHERE status = 'pending'", {});
  });
}

}  // namespace kestrune::backorders
