// SQLite subscriptions after subscribing: reads by id and number, the
// filtered list, the partial update, cancelling, pausing and resuming with
// their log entries, and the event log's reader.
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

constexpr std::string_view kSelectById = "SELECT * FROM subscriptions WHERE id = ?1";
constexpr std::string_view kSelectByNumber = "SELECT * FROM subscriptions WHERE subscription_number = ?1";
// A NULL parameter keeps the stored value, so this statement can replace a field but cannot clear
// one: a price of 20 stays 20 when ?2 is NULL. updated_at moves even if no other field is given.
constexpr std::string_view kUpdate =
    "UPDATE subscriptions SET status = COALESCE(?1, status), price = COALESCE(?2, price), "
    "payment_method_id = COALESCE(?3, payment_method_id), shipping_address = COALESCE(?4, shipping_address), "
    "billing_address = COALESCE(?5, billing_address), next_billing_date = COALESCE(?6, next_billing_date), "
    "discount_percent = COALESCE(?7, discount_percent), discount_amount = COALESCE(?8, discount_amount), "
    "coupon_code = COALESCE(?9, coupon_code), metadata = COALESCE(?10, metadata), updated_at = ?11 "
    "WHERE id = ?12";
// Clearing next_billing_date leaves no planned charge date on the row. paused_at and resume_at are
// not touched, so a subscription cancelled while paused keeps them.
constexpr std::string_view kCancel =
    "UPDATE subscriptions SET status = ?1, cancelled_at = ?2, ends_at = ?3, next_billing_date = NULL, "
    "updated_at = ?4 WHERE id = ?5";
// The current period's dates stay as they were; kResume replaces them later. The status literal
// has to be a text that parse_subscription_status_column accepts, or the row can no longer be
// read.
constexpr std::string_view kPause =
    "UPDATE subscriptions SET status = 'paused', paused_at = ?1, resume_at = ?2, next_billing_date = NULL, "
    "updated_at = ?3 WHERE id = ?4";
// Both pause fields are emptied, so an active row carries no trace of the pause; the event log
// still does.
constexpr std::string_view kResume =
    "UPDATE subscriptions SET status = 'active', paused_at = NULL, resume_at = NULL, current_period_start = ?1, "
    "current_period_end = ?2, next_billing_date = ?3, updated_at = ?4 WHERE id = ?5";
// Events of one unit may carry the same instant: the later row comes first.
constexpr std::string_view kSelectEvents =
    "SELECT id, subscription_id, event_type, description, data, triggered_by, created_at "
    "FROM subscription_events WHERE subscription_id = ?1 ORDER BY created_at DESC, rowid DESC";

// Shared by get and get_by_number, with the lines loaded. A missing row is an empty optional, not
// a failure, and the connection is released on return.
Result<std::optional<Subscription>, CommerceError> read_subscription(const storage::DbPool& pool, std::string_view sql,
                                                                     const std::string& key) {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool));
  auto found = query_subscription(*connection, sql, key, true);
  if (!found.ok()) return Err(read_failure(std::move(found).error()));
  return std::move(found).value();
}

// Gives the error in the form a unit body returns, so a refusal also rolls the unit back. Resuming
// an active subscription reads "Cannot resume subscription in active status".
Err<SqliteAccessError> refused(std::string_view action, SubscriptionStatus status) {
  return Err(carried(CommerceError::validation("Cannot " + std::string(action) + " subscription in " +
                                               std::string(subscription_status_text(status)) + " status")));
}

}  // namespace

// The methods below that change a subscription, and skip_next_cycle, return their result through
// this read once their own connection is released.
Result<std::optional<Subscription>, CommerceError> SqliteSubscriptionRepository::get(const Uuid& id) const {
  return read_subscription(pool_, kSelectById, id.to_string());
}

// The number must match as a whole; partial matches are the business of the search filter in list.
Result<std::optional<Subscription>, CommerceError> SqliteSubscriptionRepository::get_by_number(
    const std::string& number) const {
  return read_subscription(pool_, kSelectByNumber, number);
}

// Subscriptions are selected first and their lines attached afterwards. The search text is checked
// before a connection is taken, so a rejected filter costs no database work.
Result<std::vector<Subscription>, CommerceError> SqliteSubscriptionRepository::list(SubscriptionFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q("SELECT * FROM subscriptions WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.plan_id) {
    // Beside a customer the plan is tested on the customer's few
    // subscriptions: the unary plus keeps SQLite from walking every
    // subscription of the plan (its index would tie with the customer's).
    // An index of the two would cost every subscription written an entry.
    q.equal(filter.customer_id ? "+plan_id" : "plan_id", filter.plan_id->to_string());
  }
  if (filter.status) q.equal("status", std::string(subscription_status_text(*filter.status)));
  if (filter.created_after) q.at_least("created_at", filter.created_after->to_rfc3339());
  if (filter.created_before) q.at_most("created_at", filter.created_before->to_rfc3339());
  if (filter.search) {
    // Escaping has to come before the outer wildcards are added, or those would be escaped as
    // well. A search for 50% becomes %50\%% and finds the literal text "50%".
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    // The pattern is passed twice, once per placeholder. The parentheses keep the OR inside this
    // condition; without them a plan name match would bypass the customer, plan and status
    // filters.
    q.where("(subscription_number LIKE ? ESCAPE '\\' OR plan_name LIKE ? ESCAPE '\\')", {pattern, pattern});
  }
  q.append(" ORDER BY created_at DESC");
  // The page counts subscriptions, since lines are fetched separately; joining them here would
  // make a subscription with three lines use up three rows of the page.
  q.page(filter.limit, filter.offset);

  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto rows = storage::select_rows<Subscription>(*connection, q.sql(), q.params(), map_subscription_row);
  if (!rows.ok()) return Err(read_failure(std::move(rows).error()));
  // map_subscription_row leaves the lines out, so they are filled into the same vector before it
  // is returned. A page of 1200 subscriptions takes three line queries.
  auto attached = attach_subscription_items(*connection, rows.value());
  if (!attached.ok()) return Err(read_failure(std::move(attached).error()));
  return std::move(rows).value();
}

// A single statement outside a unit, and no event is written, even for a status change. The dates
// that cancel, pause and resume set along with a status are not set here, apart from a
// next_billing_date the caller supplies.
Result<Subscription, CommerceError> SqliteSubscriptionRepository::update(const Uuid& id,
                                                                         UpdateSubscription changes) const {
  FieldIssues issues;
  // The given amounts are checked before any database work; they are not compared with the stored
  // ones.
  validate_subscription_amounts(issues, changes.price, std::nullopt, changes.discount_percent,
                                changes.discount_amount);
  KR_TRY(first_invalid_input_error(std::move(issues)));
  // The order must follow ?1 to ?12 in kUpdate. A field that is not given becomes NULL and
  // therefore keeps its stored value.
  const SqlParams params = {
      changes.status ? SqlParam(std::string(subscription_status_text(*changes.status))) : SqlParam(nullptr),
      optional_decimal_param(changes.price),
      storage::optional_text_param(changes.payment_method_id),
      optional_address_param(changes.shipping_address),
      optional_address_param(changes.billing_address),
      optional_instant_param(changes.next_billing_date),
      optional_decimal_param(changes.discount_percent),
      optional_decimal_param(changes.discount_amount),
      storage::optional_text_param(changes.coupon_code),
      optional_json_param(changes.metadata),
      Instant::now().to_rfc3339(),
      id.to_string(),
  };
  {
    // The inner block releases this connection before get takes its own. An id without a row
    // passes the update silently and ends as NotFound after the read.
    KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
    auto updated = storage::run_statement(*connection, kUpdate, params);
    if (!updated.ok()) return Err(read_failure(step_failure(kUpdateError, std::move(updated).error())));
  }
  KR_ASSIGN(std::optional<Subscription> read, get(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

// The status change and its log entry are one unit: a change never stays
// stored without the entry that explains it.
Result<Subscription, CommerceError> SqliteSubscriptionRepository::cancel(const Uuid& id,
                                                                         CancelSubscription request) const {
  std::string description = request.reason ? std::move(*request.reason) : std::string("Cancelled by customer");
  std::optional<json::Value> data;
  // Feedback goes into the event's data as an object such as {"feedback": "too expensive"}, apart
  // from the reason, which becomes the description. Without feedback the event has no data.
  if (request.feedback) {
    data = json::Value::object();
    data->add("feedback", json::Value(std::move(*request.feedback)));
  }
  // Unless the caller asks otherwise, the subscription runs to the end of its current period.
  const bool immediate = request.immediate.value_or(false);
  auto done = run_subscription_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_ASSIGN(Subscription current, locked_subscription(c, id, false));
    // Cancelling again would overwrite the first cancelled_at and ends_at. Other statuses, paused
    // included, may be cancelled.
    if (current.status == SubscriptionStatus::Cancelled || current.status == SubscriptionStatus::Expired)
      return refused("cancel", current.status);
    const Instant now = Instant::now();
    const std::string now_text = now.to_rfc3339();
    // With a period ending 31 March, cancelling on 10 March gives Cancelled with ends_at 31 March;
    // an immediate cancel gives Expired with ends_at 10 March. cancelled_at is 10 March in both
    // cases.
    const SubscriptionStatus next = immediate ? SubscriptionStatus::Expired : SubscriptionStatus::Cancelled;
    const SqlParams params = {std::string(subscription_status_text(next)), now_text,
                              immediate ? now_text : current.current_period_end.to_rfc3339(), now_text,
                              id.to_string()};
    // run_statement reports bare storage text, so at_step adds the update prefix;
    // insert_subscription_event already words its own failure.
    KR_TRY(at_step(kUpdateError, storage::run_statement(c, kCancel, params)));
    KR_TRY(insert_subscription_event(c, id, SubscriptionEventType::Cancelled, description, data));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());
  // This read follows the commit on another connection, so it can already show a later writer's
  // change, or find no row if the subscription was removed meanwhile.
  KR_ASSIGN(std::optional<Subscription> read, get(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

Result<Subscription, CommerceError> SqliteSubscriptionRepository::pause(const Uuid& id,
                                                                        PauseSubscription request) const {
  const std::string description =
      request.reason ? "Paused: " + *request.reason : std::string("Paused by customer");
  auto done = run_subscription_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_ASSIGN(Subscription current, locked_subscription(c, id, false));
    // A second pause is refused, which protects the paused_at of the first.
    if (current.status != SubscriptionStatus::Trial && current.status != SubscriptionStatus::Active)
      return refused("pause", current.status);
    const std::string now_text = Instant::now().to_rfc3339();
    // Without a resume date ?2 is NULL and replaces whatever resume_at held. The date is just
    // stored: resume neither reads it nor waits for it.
    const SqlParams params = {now_text, optional_instant_param(request.resume_at), now_text, id.to_string()};
    KR_TRY(at_step(kUpdateError, storage::run_statement(c, kPause, params)));
    KR_TRY(insert_subscription_event(c, id, SubscriptionEventType::Paused, description, std::nullopt));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());
  KR_ASSIGN(std::optional<Subscription> read, get(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

Result<Subscription, CommerceError> SqliteSubscriptionRepository::resume(const Uuid& id) const {
  auto done = run_subscription_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_ASSIGN(Subscription current, locked_subscription(c, id, false));
    // The status is tested inside the unit, so of two simultaneous calls the second finds the
    // subscription active and is refused instead of restarting the period.
    if (current.status != SubscriptionStatus::Paused) return refused("resume", current.status);
    // A new full period starts now: the time spent paused is not credited.
    const Instant now = Instant::now();
    // With a 30-day interval, a subscription resumed on 1 June runs to 1 July, however many days
    // were left when it was paused. An overflowing date fails here, before the row is touched.
    KR_ASSIGN(Instant end, computed(add_seconds(now, billing_interval_seconds(current.billing_interval,
                                                                              current.custom_interval_days))));
    const std::string end_text = end.to_rfc3339();
    const std::string now_text = now.to_rfc3339();
    // end_text is bound twice because the next charge falls exactly on the end of the new period.
    const SqlParams params = {now_text, end_text, end_text, now_text, id.to_string()};
    KR_TRY(at_step(kUpdateError, storage::run_statement(c, kResume, params)));
    KR_TRY(insert_subscription_event(c, id, SubscriptionEventType::Resumed, "Subscription resumed", std::nullopt));
    return Unit{};
  });
  if (!done.ok()) return Err(std::move(done).error());
  KR_ASSIGN(std::optional<Subscription> read, get(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

// Returns the whole log without paging. The subscription itself is not looked up, so an unknown id
// gives an empty list, just like one without events.
Result<std::vector<SubscriptionEvent>, CommerceError> SqliteSubscriptionRepository::get_events(
    const Uuid& subscription_id) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // The mapper reads by position, so the column list in kSelectEvents must keep the order of
  // kEventColumns.
  auto events = storage::select_rows<SubscriptionEvent>(*connection, kSelectEvents,
                                                        SqlParams{subscription_id.to_string()},
                                                        map_subscription_event_row);
  if (!events.ok()) return Err(read_failure(std::move(events).error()));
  return std::move(events).value();
}

}  // namespace kestrune::subscriptions
