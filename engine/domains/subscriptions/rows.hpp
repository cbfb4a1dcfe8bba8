// Row readers of the subscription tables, the one writer of the event log,
// the subscription write unit, and the failure texts every subscription
// operation reports (a step's prefix and the storage layer's text).
//
// Rows are read by column position in the tables' column order ("SELECT *"
// on plans, subscriptions and billing cycles; the listed columns of lines and
// events). The first column that does not read fails the row with the
// row-parse message "Invalid <kind> for <record>.<column>: '<value>' -
// <reason>", enumeration texts with their type path and "Matching variant
// not found".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/subscriptions/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::subscriptions {

// Record names of the row-parse messages.
inline constexpr std::string_view kPlanRecord = "subscription_plan";
inline constexpr std::string_view kPlanItemRecord = "subscription_plan_item";
inline constexpr std::string_view kSubscriptionRecord = "subscription";
inline constexpr std::string_view kItemRecord = "subscription_item";
inline constexpr std::string_view kEventRecord = "subscription_event";
inline constexpr std::string_view kCycleRecord = "billing_cycle";

// The selected columns of the tables read by a column list.
inline constexpr std::string_view kPlanItemColumns =
    "id, plan_id, product_id, variant_id, sku, name, quantity, min_quantity, max_quantity, is_required, unit_price";
inline constexpr std::string_view kItemColumns =
    "id, subscription_id, product_id, variant_id, sku, name, quantity, unit_price, line_total";
inline constexpr std::string_view kEventColumns =
    "id, subscription_id, event_type, description, data, triggered_by, created_at";

// ---- Column readers of the enumerations ----
Result<PlanStatus, storage::SqliteAccessError> parse_plan_status_column(std::string_view text);
// `entity`: "subscription_plan" or "subscription".
Result<BillingInterval, storage::SqliteAccessError> parse_billing_interval_column(std::string_view text,
                                                                                  std::string_view entity);
Result<SubscriptionStatus, storage::SqliteAccessError> parse_subscription_status_column(std::string_view text);
Result<BillingCycleStatus, storage::SqliteAccessError> parse_billing_cycle_status_column(std::string_view text);

// ---- Row mappers (plans and subscriptions come without their lines) ----
Result<SubscriptionPlan, storage::SqliteAccessError> map_subscription_plan_row(const storage::Statement& row);
Result<SubscriptionPlanItem, storage::SqliteAccessError> map_subscription_plan_item_row(
    const storage::Statement& row);
Result<Subscription, storage::SqliteAccessError> map_subscription_row(const storage::Statement& row);
Result<SubscriptionItem, storage::SqliteAccessError> map_subscription_item_row(const storage::Statement& row);
Result<SubscriptionEvent, storage::SqliteAccessError> map_subscription_event_row(const storage::Statement& row);
// Any "SELECT * FROM billing_cycles" row: the kernel's charge command reads
// cycles with it too.
Result<BillingCycle, storage::SqliteAccessError> map_billing_cycle_row(const storage::Statement& row);

// ---- Reads on an open connection ----
// A plan or subscription row of "SELECT * FROM <table> WHERE <column> = ?1"
// bound to `key`, with its lines; none without a row.
Result<std::optional<SubscriptionPlan>, storage::SqliteAccessError> query_plan(storage::Connection& connection,
                                                                              std::string_view sql,
                                                                              const std::string& key);
Result<std::optional<Subscription>, storage::SqliteAccessError> query_subscription(
    storage::Connection& connection, std::string_view sql, const std::string& key, bool with_items);
// The subscription by id inside the caller's unit (so that what it decides
// on stays true until the unit commits); NotFound, carried, when there is
// none. A failed read is carried as the read's failure.
Result<Subscription, storage::SqliteAccessError> locked_subscription(storage::Connection& connection,
                                                                     const Uuid& id, bool with_items);
// The lines of the given plans or subscriptions, one query per 500 owners,
// attached to each owner in the order the rows come.
Status<storage::SqliteAccessError> attach_plan_items(storage::Connection& connection,
                                                     std::vector<SubscriptionPlan>& plans);
Status<storage::SqliteAccessError> attach_subscription_items(storage::Connection& connection,
                                                             std::vector<Subscription>& subscriptions);

// ---- The event log ----
// Writes one event on the caller's connection (inside its unit when it has
// one) with a new id and the current instant; gives the event as written.
// A failure is "Insert error: " and the storage text.
Result<SubscriptionEvent, storage::SqliteAccessError> insert_subscription_event(
    storage::Connection& connection, const Uuid& subscription_id, SubscriptionEventType type,
    std::string description, std::optional<json::Value> data);

// ---- Billing cycles ----
// Inserts a scheduled cycle with the given amounts (tax '0') on the caller's
// connection, created and updated `now`; a failure is "Insert error: " and
// the storage text. Gives the new cycle's id.
Result<Uuid, storage::SqliteAccessError> insert_billing_cycle(storage::Connection& connection,
                                                              const CreateBillingCycle& cycle,
                                                              const CycleAmounts& amounts,
                                                              const CurrencyCode& currency, const Instant& now);

// ---- Failures ----
// A failed write step: DatabaseError "<prefix><storage text>", carried out of
// a unit body; a core error already carried passes unchanged.
storage::SqliteAccessError step_failure(std::string_view prefix, storage::SqliteAccessError error);
// A failed read: DatabaseError with the storage text; a carried core error
// passes unchanged.
CommerceError read_failure(storage::SqliteAccessError error);
inline storage::SqliteAccessError carried(CommerceError error) {
  return storage::SqliteAccessError::boxed(std::move(error));
}
// `result` with its failure turned into a failed write step.
template <typename T>
Result<T, storage::SqliteAccessError> at_step(std::string_view prefix, Result<T, storage::SqliteAccessError> result) {
  if (!result.ok()) return Err(step_failure(prefix, std::move(result).error()));
  return std::move(result).value();
}
// `result` with its failure turned into a failed read, carried.
template <typename T>
Result<T, storage::SqliteAccessError> as_read(Result<T, storage::SqliteAccessError> result) {
  if (!result.ok()) return Err(carried(read_failure(std::move(result).error())));
  return std::move(result).value();
}
// A decimal or instant computation that overflowed, carried.
template <typename T>
Result<T, storage::SqliteAccessError> computed(Result<T, std::string> value) {
  if (!value.ok()) return Err(carried(CommerceError::validation(std::move(value).error())));
  return std::move(value).value();
}

inline constexpr std::string_view kInsertError = "Insert error: ";
inline constexpr std::string_view kUpdateError = "Update error: ";

// A pooled connection, or DatabaseError "Connection error: <pool text>".
Result<storage::PooledConnection, CommerceError> take_connection(const storage::DbPool& pool);

// The subscription write unit: "BEGIN IMMEDIATE", `body`, "COMMIT" on one
// pooled connection, rolled back on any failure; foreign keys are checked
// statement by statement and nothing is retried. `body` carries its own
// failures (step_failure, carried); a failing BEGIN is "Transaction error:
// ", a failing COMMIT "Commit error: ".
CommerceError unit_failure(storage::SqliteAccessError error, bool body_ran);
template <typename F>
auto run_subscription_unit(const storage::DbPool& pool, F&& body)
    -> Result<storage::detail::BodyValue<F>, CommerceError> {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool));
  bool body_ran = false;
  auto result = storage::run_immediate_transaction(*connection, [&](storage::Connection& c) {
    body_ran = true;
    return body(c);
  });
  if (!result.ok()) return Err(unit_failure(std::move(result).error(), body_ran));
  return std::move(result).value();
}

// Bound values.
inline storage::SqlParam decimal_param(const Decimal& value) { return storage::SqlParam(value.to_string()); }
inline storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return decimal_param(*value);
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam instant_param(const Instant& value) { return storage::SqlParam(value.to_rfc3339()); }
inline storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return instant_param(*value);
  return storage::SqlParam(nullptr);
}
storage::SqlParam optional_json_param(const std::optional<json::Value>& value);
storage::SqlParam optional_address_param(const std::optional<Address>& value);

}  // namespace kestrune::subscriptions
