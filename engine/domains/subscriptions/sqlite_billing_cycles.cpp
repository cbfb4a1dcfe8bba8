// SQLite billing cycles: creating a cycle from its subscription's lines and
// discounts, reads, the filtered list, status updates, skipping a
// subscription's next cycle, and appending to the event log.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/subscriptions/repository.hpp"
#include "engine/domains/subscriptions/rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::subscriptions {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// create_billing_cycle and update_billing_cycle read back through this query too, so both return
// the row as stored rather than a copy built in memory.
constexpr std::string_view kSelectById = "SELECT * FROM billing_cycles WHERE id = ?1";
// The payment identifier is never written here (?2 is always NULL), every
// update clears the failure reason, and only paid and failed stamp billed_at.
constexpr std::string_view kUpdateStatus =
    "UPDATE billing_cycles SET status = ?1, payment_id = COALESCE(?2, payment_id), "
    "billed_at = COALESCE(?3, billed_at), failure_reason = ?4, "
    "retry_count = CASE WHEN ?1 = 'failed' THEN retry_count + 1 ELSE retry_count END, updated_at = ?5 "
    "WHERE id = ?6";
// The two dates receive the same value, while current_period_start and the status stay, so
// skipping lengthens the running period instead of opening a new one. The WHERE clause has no
// status test; skip_next_cycle makes that test earlier in the same unit.
constexpr std::string_view kSkip =
    "UPDATE subscriptions SET next_billing_date = ?1, current_period_end = ?2, updated_at = ?3 WHERE id = ?4";

}  // namespace

// The unit hands out just the new id. Its connection is released when the unit returns, before
// get_billing_cycle takes one of its own.
Result<BillingCycle, CommerceError> SqliteSubscriptionRepository::create_billing_cycle(CreateBillingCycle input) const {
  // The amounts are worked out from the subscription as it stands when the
  // cycle is written, not from an earlier read.
  auto stored = run_subscription_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
              // The lines are requested (true) because their totals feed the amounts. An unknown
              // subscription ends the unit here, before anything is inserted.
              KR_ASSIGN(Subscription subscription, locked_subscription(c, input.subscription_id, true));
              std::vector<Decimal> line_totals;
              line_totals.reserve(subscription.items.size());
              for (const SubscriptionItem& item : subscription.items) line_totals.push_back(item.line_total);
              // An overflow comes back as plain text; computed() turns it into a carried
              // validation error, the type a unit body can return, and the unit rolls back without
              // a cycle.
              KR_ASSIGN(CycleAmounts amounts,
                        computed(compute_cycle_amounts(line_totals, subscription.price, subscription.discount_percent,
                                                       subscription.discount_amount, subscription.currency)));
              return insert_billing_cycle(c, input, amounts, subscription.currency, Instant::now());
            });
  if (!stored.ok()) return Err(std::move(stored).error());
  const Uuid id = stored.value();
  KR_ASSIGN(std::optional<BillingCycle> created, get_billing_cycle(id));
  // The insert has been committed by now, so a missing row is a database error here, whereas
  // update_billing_cycle takes it for an unknown id.
  if (!created) return Err(CommerceError::database("Failed to retrieve created billing cycle"));
  return std::move(*created);
}

// An unknown id is a success with an empty optional; callers decide whether that is an error.
Result<std::optional<BillingCycle>, CommerceError> SqliteSubscriptionRepository::get_billing_cycle(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // The lambda gives the storage steps their own error type, so their early returns meet in one
  // place and are converted to CommerceError once.
  auto found = [&]() -> Result<std::optional<BillingCycle>, SqliteAccessError> {
    KR_ASSIGN(storage::Statement select, connection->prepare_cached(kSelectById));
    select.bind_text(1, id.to_string());
    return storage::first_row<BillingCycle>(select, map_billing_cycle_row);
  }();
  if (!found.ok()) return Err(read_failure(std::move(found).error()));
  return std::move(found).value();
}

Result<std::vector<BillingCycle>, CommerceError> SqliteSubscriptionRepository::list_billing_cycles(
    BillingCycleFilter filter) const {
  // The always true 1=1 provides the WHERE, so each filter can be added as a further condition
  // whichever others are set.
  storage::StatementBuilder q("SELECT * FROM billing_cycles WHERE 1=1");
  if (filter.subscription_id) q.equal("subscription_id", filter.subscription_id->to_string());
  if (filter.status) q.equal("status", std::string(billing_cycle_status_text(*filter.status)));
  // The two bounds enclose whole periods: with a window from 1 to 31 January, a cycle from 15
  // January to 15 February is left out although it overlaps. Dates are bound as RFC 3339 text, so
  // the comparison depends on stored dates having the same form.
  if (filter.period_start_from) q.at_least("period_start", filter.period_start_from->to_rfc3339());
  if (filter.period_end_to) q.at_most("period_end", filter.period_end_to->to_rfc3339());
  q.append(" ORDER BY period_start DESC");
  q.page(filter.limit, filter.offset);

  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto rows = storage::select_rows<BillingCycle>(*connection, q.sql(), q.params(), map_billing_cycle_row);
  if (!rows.ok()) return Err(read_failure(std::move(rows).error()));
  return std::move(rows).value();
}

// One statement needs no unit. The cycle's current status is not consulted, and an unknown id
// updates no row without failing, which shows up in the read below.
Result<BillingCycle, CommerceError> SqliteSubscriptionRepository::update_billing_cycle(
    const Uuid& id, BillingCycleStatus status) const {
  const std::string now = Instant::now().to_rfc3339();
  const bool billed = status == BillingCycleStatus::Paid || status == BillingCycleStatus::Failed;
  // The order follows ?1 to ?6. The two fixed NULLs act differently: COALESCE makes ?2 keep the
  // stored payment_id, while ?4 is assigned directly and empties failure_reason. Setting 'failed'
  // twice on a cycle with retry_count 0 leaves it at 2.
  const SqlParams params = {std::string(billing_cycle_status_text(status)),
                            nullptr,
                            billed ? SqlParam(now) : SqlParam(nullptr),
                            nullptr,
                            now,
                            id.to_string()};
  {
    // The block ends the connection's life before get_billing_cycle takes another; otherwise one
    // call would occupy two pooled connections at once.
    KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
    auto updated = storage::run_statement(*connection, kUpdateStatus, params);
    // step_failure adds the prefix and carries the error, then read_failure unwraps it unchanged.
    if (!updated.ok()) return Err(read_failure(step_failure(kUpdateError, std::move(updated).error())));
  }
  KR_ASSIGN(std::optional<BillingCycle> cycle, get_billing_cycle(id));
  if (!cycle) return Err(CommerceError::not_found());
  return std::move(*cycle);
}

Result<Subscription, CommerceError> SqliteSubscriptionRepository::skip_next_cycle(
    const Uuid& id, std::optional<std::string> reason) const {
  const std::string description = reason ? std::move(*reason) : std::string("Customer skipped billing cycle");
  // The moved dates and the "skipped" entry land together.
  auto done = run_subscription_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_ASSIGN(Subscription current, locked_subscription(c, id, false));
    // The refusal comes before both writes, so it leaves neither moved dates nor a log entry.
    if (current.status != SubscriptionStatus::Active)
      return Err(carried(CommerceError::validation("Can only skip billing for active subscriptions")));
    // The interval is added to the planned date, not to the present: with a 7-day interval, 1
    // March becomes 8 March even when the call comes on 20 March. Without a planned date the
    // period end is the base.
    const Instant base = current.next_billing_date.value_or(current.current_period_end);
    KR_ASSIGN(Instant next, computed(add_seconds(base, billing_interval_seconds(current.billing_interval,
                                                                                current.custom_interval_days))));
    const std::string next_text = next.to_rfc3339();
    const SqlParams params = {next_text, next_text, Instant::now().to_rfc3339(), id.to_string()};
    KR_TRY(at_step(kUpdateError, storage::run_statement(c, kSkip, params)));
    KR_TRY(insert_subscription_event(c, id, SubscriptionEventType::Skipped, description, std::nullopt));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());
  KR_ASSIGN(std::optional<Subscription> read, get(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

// The event is inserted without reading the subscription first, and the returned event is the one
// the insert gives back. A missing description is passed on as empty text.
Result<SubscriptionEvent, CommerceError> SqliteSubscriptionRepository::record_event(
    const Uuid& subscription_id, SubscriptionEventType type, std::optional<std::string> description) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto event = insert_subscription_event(*connection, subscription_id, type,
                                         description ? std::move(*description) : std::string(), std::nullopt);
  if (!event.ok()) return Err(read_failure(std::move(event).error()));
  return std::move(event).value();
}

}  // namespace kestrune::subscriptions
