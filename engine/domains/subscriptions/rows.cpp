// Row readers of the subscription tables, the event-log writer, the line
// loaders and the failure texts of the subscription operations.
#include "engine/domains/subscriptions/rows.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::subscriptions {

namespace {

using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::decimal_at;
using storage::flag_at;
using storage::instant_at;
using storage::optional_decimal_at;
using storage::optional_instant_at;
using storage::optional_json_at;
using storage::optional_uuid_at;
using storage::uuid_at;

// Owners whose lines one query loads.
constexpr std::size_t kLineChunk = 500;

// Builds the failure for a stored text that names no known enum value. With the column "status"
// and the stored text "bogus", the message reads "Invalid ", the type path, " for ", the entity,
// ".status: 'bogus' - " and the closing constant. The stored text goes in unchanged, so the
// message shows what the row really holds.
SqliteAccessError enum_failure(std::string_view type_path, std::string_view entity, std::string_view column,
                               std::string_view text) {
  std::string message = "Invalid ";
  message.append(type_path).append(" for ").append(entity).append(".").append(column).append(": '");
  message.append(text).append("\' - ").append(kMatchingVariantNotFound);
  return storage::row_parse_failure(std::move(message));
}

// Column readers by position; an optional column gives none for NULL and
// for the empty text.
// "<column> IN (?, ?, ...)" over `count` values.
std::string in_list(std::string_view head, std::size_t count) {
  // The head has to end with the opening parenthesis, since only the placeholders and the closing
  // one are added here. Nothing follows the list, so a query built this way has no ORDER BY.
  std::string sql(head);
  sql += storage::placeholders(count);
  sql += ")";
  return sql;
}

// Loads the lines of `owners` (id() gives each owner's id) chunk by chunk
// and hands each owner its lines in the order they arrive.
template <typename Owner, typename Line, typename IdOf, typename LinesOf, typename Map>
Status<SqliteAccessError> attach_lines(storage::Connection& connection, std::vector<Owner>& owners,
                                       std::string_view head, IdOf id_of, LinesOf lines_of, Map map) {
  // No owners means no pass and no query, so an empty IN list is never built. With 1200 owners the
  // passes take 500, 500 and 200: the first two share one SQL text, the last has a shorter list
  // and so a text of its own.
  for (std::size_t first = 0; first < owners.size(); first += kLineChunk) {
    const std::size_t count = std::min(kLineChunk, owners.size() - first);
    // Rows of different owners may arrive mixed, because the query asks for no order; grouping by
    // owner id sorts them out. The map lives for one chunk, which bounds what is held beside the
    // owners themselves.
    std::map<Uuid, std::vector<Line>> by_owner;
    KR_ASSIGN(Statement select, connection.prepare_cached(in_list(head, count)));
    for (std::size_t k = 0; k < count; ++k)
      select.bind_text(static_cast<int>(k + 1), id_of(owners[first + k]).to_string());
    // Reads until the statement has no more rows. A line that cannot be parsed ends the whole load
    // with its failure, and owners of earlier chunks have their lines by then, so a caller should
    // drop the list on failure.
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(Line line, map(select));
      // The owner id is taken from the line before push_back moves the line into the vector;
      // reading it afterwards would look at a moved-from object.
      by_owner[lines_of(line)].push_back(std::move(line));
    }
    // Walks the owners rather than the map, so the caller's order stays as it was and an owner
    // without lines is simply left alone. The vector is moved out of the map, so owner ids must be
    // distinct: a second owner with the same id would find its lines already taken.
    for (std::size_t k = 0; k < count; ++k) {
      auto found = by_owner.find(id_of(owners[first + k]));
      if (found != by_owner.end()) owners[first + k].items = std::move(found->second);
    }
  }
  return Unit{};
}

}  // namespace

// An unknown text is a failure, not a default status, so one bad row fails the read instead of
// passing as some valid plan. The test asks whether a value was found, not what it is, so an
// enumerator equal to zero is still accepted.
Result<PlanStatus, SqliteAccessError> parse_plan_status_column(std::string_view text) {
  if (auto s = parse_plan_status(text)) return *s;
  return Err(enum_failure(kPlanStatusTypePath, kPlanRecord, "status", text));
}

// Takes the entity from the caller because plans and subscriptions both have a billing_interval
// column, and the failure text has to name the right one.
Result<BillingInterval, SqliteAccessError> parse_billing_interval_column(std::string_view text,
                                                                         std::string_view entity) {
  if (auto s = parse_billing_interval(text)) return *s;
  return Err(enum_failure(kBillingIntervalTypePath, entity, "billing_interval", text));
}

// Goes through the same failure builder as the plan status, with the subscription's own type path
// and record name, so the two "status" columns can be told apart in an error.
Result<SubscriptionStatus, SqliteAccessError> parse_subscription_status_column(std::string_view text) {
  if (auto s = parse_subscription_status(text)) return *s;
  return Err(enum_failure(kSubscriptionStatusTypePath, kSubscriptionRecord, "status", text));
}

// Billing cycles have a status set separate from that of subscriptions; a text valid for one is
// not thereby valid for the other.
Result<BillingCycleStatus, SqliteAccessError> parse_billing_cycle_status_column(std::string_view text) {
  if (auto s = parse_billing_cycle_status(text)) return *s;
  return Err(enum_failure(kBillingCycleStatusTypePath, kCycleRecord, "status", text));
}

// Reads 19 columns by position, 0 to 18, so the select must list them in exactly this order; a
// column added in the middle shifts the indexes after it. The plan's lines are not part of the
// row: query_plan or attach_plan_items fills them in.
Result<SubscriptionPlan, SqliteAccessError> map_subscription_plan_row(const Statement& row) {
  constexpr std::string_view e = kPlanRecord;
  SubscriptionPlan p;
  KR_ASSIGN(p.id, uuid_at(row, 0, e, "id"));
  KR_ASSIGN(p.code, row.get_text(1));
  KR_ASSIGN(p.name, row.get_text(2));
  KR_ASSIGN(p.description, row.get_optional_text(3));
  // The view does not own its text, so it is parsed at once, while the statement still stands on
  // this row.
  KR_ASSIGN(std::string_view status, row.get_text_view(4));
  KR_ASSIGN(p.status, parse_plan_status_column(status));
  KR_ASSIGN(std::string_view interval, row.get_text_view(5));
  KR_ASSIGN(p.billing_interval, parse_billing_interval_column(interval, e));
  KR_ASSIGN(p.custom_interval_days, row.get_optional_i32(6));
  KR_ASSIGN(p.price, decimal_at(row, 7, e, "price"));
  KR_ASSIGN(p.setup_fee, optional_decimal_at(row, 8, e, "setup_fee"));
  KR_ASSIGN(p.currency, storage::row_get_currency_code_by_index(row, 9));
  KR_ASSIGN(p.trial_days, row.get_i32(10));
  KR_ASSIGN(p.trial_requires_payment_method, flag_at(row, 11));
  KR_ASSIGN(p.min_cycles, row.get_optional_i32(12));
  KR_ASSIGN(p.max_cycles, row.get_optional_i32(13));
  KR_ASSIGN(p.discount_percent, optional_decimal_at(row, 14, e, "discount_percent"));
  KR_ASSIGN(p.discount_amount, optional_decimal_at(row, 15, e, "discount_amount"));
  KR_ASSIGN(p.metadata, optional_json_at(row, 16, e, "metadata"));
  KR_ASSIGN(p.created_at, instant_at(row, 17, e, "created_at"));
  KR_ASSIGN(p.updated_at, instant_at(row, 18, e, "updated_at"));
  return p;
}

// Reads 11 columns, 0 to 10, in the order of kPlanItemColumns. The unit price is optional here,
// while the subscription's own line requires one.
Result<SubscriptionPlanItem, SqliteAccessError> map_subscription_plan_item_row(const Statement& row) {
  constexpr std::string_view e = kPlanItemRecord;
  SubscriptionPlanItem item;
  KR_ASSIGN(item.id, uuid_at(row, 0, e, "id"));
  KR_ASSIGN(item.plan_id, uuid_at(row, 1, e, "plan_id"));
  KR_ASSIGN(item.product_id, uuid_at(row, 2, e, "product_id"));
  KR_ASSIGN(item.variant_id, optional_uuid_at(row, 3, e, "variant_id"));
  KR_ASSIGN(item.sku, row.get_text(4));
  KR_ASSIGN(item.name, row.get_text(5));
  KR_ASSIGN(item.quantity, row.get_i32(6));
  KR_ASSIGN(item.min_quantity, row.get_optional_i32(7));
  KR_ASSIGN(item.max_quantity, row.get_optional_i32(8));
  KR_ASSIGN(item.is_required, flag_at(row, 9));
  KR_ASSIGN(item.unit_price, optional_decimal_at(row, 10, e, "unit_price"));
  return item;
}

// Reads 30 columns, 0 to 29, by position. The items stay empty here and come from
// query_subscription or attach_subscription_items. A change of order must be made in step with
// each select that feeds this reader, including the one in locked_subscription.
Result<Subscription, SqliteAccessError> map_subscription_row(const Statement& row) {
  constexpr std::string_view e = kSubscriptionRecord;
  Subscription s;
  KR_ASSIGN(s.id, uuid_at(row, 0, e, "id"));
  KR_ASSIGN(s.subscription_number, row.get_text(1));
  KR_ASSIGN(s.customer_id, uuid_at(row, 2, e, "customer_id"));
  KR_ASSIGN(s.plan_id, uuid_at(row, 3, e, "plan_id"));
  KR_ASSIGN(s.plan_name, row.get_text(4));
  KR_ASSIGN(std::string_view status, row.get_text_view(5));
  KR_ASSIGN(s.status, parse_subscription_status_column(status));
  KR_ASSIGN(std::string_view interval, row.get_text_view(6));
  KR_ASSIGN(s.billing_interval, parse_billing_interval_column(interval, e));
  KR_ASSIGN(s.custom_interval_days, row.get_optional_i32(7));
  KR_ASSIGN(s.price, decimal_at(row, 8, e, "price"));
  KR_ASSIGN(s.currency, storage::row_get_currency_code_by_index(row, 9));
  KR_ASSIGN(s.payment_method_id, row.get_optional_text(10));
  KR_ASSIGN(s.started_at, instant_at(row, 11, e, "started_at"));
  KR_ASSIGN(s.current_period_start, instant_at(row, 12, e, "current_period_start"));
  KR_ASSIGN(s.current_period_end, instant_at(row, 13, e, "current_period_end"));
  KR_ASSIGN(s.next_billing_date, optional_instant_at(row, 14, e, "next_billing_date"));
  KR_ASSIGN(s.trial_ends_at, optional_instant_at(row, 15, e, "trial_ends_at"));
  KR_ASSIGN(s.cancelled_at, optional_instant_at(row, 16, e, "cancelled_at"));
  KR_ASSIGN(s.ends_at, optional_instant_at(row, 17, e, "ends_at"));
  KR_ASSIGN(s.paused_at, optional_instant_at(row, 18, e, "paused_at"));
  KR_ASSIGN(s.resume_at, optional_instant_at(row, 19, e, "resume_at"));
  KR_ASSIGN(s.billing_cycle_count, row.get_i32(20));
  KR_ASSIGN(s.failed_payment_attempts, row.get_i32(21));
  // Unlike the other optional columns, only NULL counts as absent for an address. An empty text
  // goes to the address parser like any other text. optional_address_param is the writing side and
  // stores NULL for no address.
  KR_ASSIGN(s.shipping_address, storage::optional_decoded_at(row, 22, kSubscriptionRecord, "shipping_address",
                                                        orders::parse_address_json, storage::Absence::kNullOnly));
  KR_ASSIGN(s.billing_address, storage::optional_decoded_at(row, 23, kSubscriptionRecord, "billing_address",
                                                       orders::parse_address_json, storage::Absence::kNullOnly));
  KR_ASSIGN(s.discount_percent, optional_decimal_at(row, 24, e, "discount_percent"));
  KR_ASSIGN(s.discount_amount, optional_decimal_at(row, 25, e, "discount_amount"));
  KR_ASSIGN(s.coupon_code, row.get_optional_text(26));
  KR_ASSIGN(s.metadata, optional_json_at(row, 27, e, "metadata"));
  KR_ASSIGN(s.created_at, instant_at(row, 28, e, "created_at"));
  KR_ASSIGN(s.updated_at, instant_at(row, 29, e, "updated_at"));
  return s;
}

// Reads 9 columns, 0 to 8. The line total is taken as stored and not worked out again from
// quantity and unit price, so whoever changes one of those in the table must write the total too.
Result<SubscriptionItem, SqliteAccessError> map_subscription_item_row(const Statement& row) {
  constexpr std::string_view e = kItemRecord;
  SubscriptionItem item;
  KR_ASSIGN(item.id, uuid_at(row, 0, e, "id"));
  KR_ASSIGN(item.subscription_id, uuid_at(row, 1, e, "subscription_id"));
  KR_ASSIGN(item.product_id, uuid_at(row, 2, e, "product_id"));
  KR_ASSIGN(item.variant_id, optional_uuid_at(row, 3, e, "variant_id"));
  KR_ASSIGN(item.sku, row.get_text(4));
  KR_ASSIGN(item.name, row.get_text(5));
  KR_ASSIGN(item.quantity, row.get_i32(6));
  KR_ASSIGN(item.unit_price, decimal_at(row, 7, e, "unit_price"));
  KR_ASSIGN(item.line_total, decimal_at(row, 8, e, "line_total"));
  return item;
}

// Reads 7 columns, 0 to 6. triggered_by is read although insert_subscription_event writes NULL
// there, so events written by that function come back without it.
Result<SubscriptionEvent, SqliteAccessError> map_subscription_event_row(const Statement& row) {
  constexpr std::string_view e = kEventRecord;
  SubscriptionEvent event;
  KR_ASSIGN(event.id, uuid_at(row, 0, e, "id"));
  KR_ASSIGN(event.subscription_id, uuid_at(row, 1, e, "subscription_id"));
  KR_ASSIGN(std::string_view type, row.get_text_view(2));
  auto parsed = parse_subscription_event_type(type);
  // One event of an unknown type fails the read of its row instead of being skipped, so a new type
  // must be known to the parser before it is written.
  if (!parsed) return Err(enum_failure(kSubscriptionEventTypeTypePath, e, "event_type", type));
  event.event_type = *parsed;
  KR_ASSIGN(event.description, row.get_text(3));
  KR_ASSIGN(event.data, optional_json_at(row, 4, e, "data"));
  KR_ASSIGN(event.triggered_by, row.get_optional_text(5));
  KR_ASSIGN(event.created_at, instant_at(row, 6, e, "created_at"));
  return event;
}

// Reads 20 columns, 0 to 19. Subtotal, discount, tax and total are four stored values, and no
// check is made here that they add up.
Result<BillingCycle, SqliteAccessError> map_billing_cycle_row(const Statement& row) {
  constexpr std::string_view e = kCycleRecord;
  BillingCycle c;
  KR_ASSIGN(c.id, uuid_at(row, 0, e, "id"));
  KR_ASSIGN(c.subscription_id, uuid_at(row, 1, e, "subscription_id"));
  KR_ASSIGN(c.cycle_number, row.get_i32(2));
  KR_ASSIGN(std::string_view status, row.get_text_view(3));
  KR_ASSIGN(c.status, parse_billing_cycle_status_column(status));
  KR_ASSIGN(c.period_start, instant_at(row, 4, e, "period_start"));
  KR_ASSIGN(c.period_end, instant_at(row, 5, e, "period_end"));
  KR_ASSIGN(c.billed_at, optional_instant_at(row, 6, e, "billed_at"));
  KR_ASSIGN(c.subtotal, decimal_at(row, 7, e, "subtotal"));
  KR_ASSIGN(c.discount, decimal_at(row, 8, e, "discount"));
  KR_ASSIGN(c.tax, decimal_at(row, 9, e, "tax"));
  KR_ASSIGN(c.total, decimal_at(row, 10, e, "total"));
  KR_ASSIGN(c.currency, storage::row_get_currency_code_by_index(row, 11));
  KR_ASSIGN(c.payment_id, row.get_optional_text(12));
  KR_ASSIGN(c.order_id, optional_uuid_at(row, 13, e, "order_id"));
  KR_ASSIGN(c.invoice_id, optional_uuid_at(row, 14, e, "invoice_id"));
  KR_ASSIGN(c.failure_reason, row.get_optional_text(15));
  KR_ASSIGN(c.retry_count, row.get_i32(16));
  KR_ASSIGN(c.next_retry_at, optional_instant_at(row, 17, e, "next_retry_at"));
  KR_ASSIGN(c.created_at, instant_at(row, 18, e, "created_at"));
  KR_ASSIGN(c.updated_at, instant_at(row, 19, e, "updated_at"));
  return c;
}

// The SQL must have one parameter and return the plan columns in the order of
// map_subscription_plan_row. The key may be any text the query matches on, such as an id or a
// code. No match is an empty optional, not a failure.
Result<std::optional<SubscriptionPlan>, SqliteAccessError> query_plan(storage::Connection& connection,
                                                                     std::string_view sql, const std::string& key) {
  std::optional<SubscriptionPlan> plan;
  {
    // The inner block ends this statement's life before the lines are queried on the same
    // connection.
    KR_ASSIGN(Statement select, connection.prepare_cached(sql));
    select.bind_text(1, key);
    KR_ASSIGN(plan, storage::first_row<SubscriptionPlan>(select, map_subscription_plan_row));
  }
  if (!plan) return plan;
  // Built once, on the first call, and kept. The lines are looked up by the id read from the row
  // rather than by the key, so a lookup by code finds them as well.
  static const std::string sql_items =
      "SELECT " + std::string(kPlanItemColumns) + " FROM subscription_plan_items WHERE plan_id = ?1";
  KR_ASSIGN(plan->items, storage::select_rows<SubscriptionPlanItem>(connection, sql_items,
                                                                     SqlParams{plan->id.to_string()},
                                                                     map_subscription_plan_item_row));
  return plan;
}

// Works like query_plan, but the lines are loaded only on request. With with_items false the items
// are empty whatever the table holds, so a caller must not read that as a subscription without
// lines.
Result<std::optional<Subscription>, SqliteAccessError> query_subscription(storage::Connection& connection,
                                                                         std::string_view sql, const std::string& key,
                                                                         bool with_items) {
  std::optional<Subscription> subscription;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached(sql));
    select.bind_text(1, key);
    KR_ASSIGN(subscription, storage::first_row<Subscription>(select, map_subscription_row));
  }
  if (!subscription || !with_items) return subscription;
  static const std::string kSelectItems =
      "SELECT " + std::string(kItemColumns) + " FROM subscription_items WHERE subscription_id = ?1";
  KR_ASSIGN(subscription->items,
            storage::select_rows<SubscriptionItem>(connection, kSelectItems, SqlParams{subscription->id.to_string()},
                                                   map_subscription_item_row));
  return subscription;
}

// Reads the subscription that a write is about to be computed from. It takes no lock itself: the
// caller's "BEGIN IMMEDIATE" has to be open already, which keeps other writers from changing the
// row between this read and the write.
Result<Subscription, SqliteAccessError> locked_subscription(storage::Connection& connection, const Uuid& id,
                                                            bool with_items) {
  // The star gives the columns in the table's own order, so that order must match
  // map_subscription_row. A column appended at the end does no harm, while a table rebuilt in
  // another order would put values into the wrong fields.
  static constexpr std::string_view kSelect = "SELECT * FROM subscriptions WHERE id = ?1";
  KR_ASSIGN(std::optional<Subscription> found, as_read(query_subscription(connection, kSelect, id.to_string(), with_items)));
  // A missing row leaves as a boxed NotFound, so that step_failure and unit_failure pass it on as
  // it is instead of turning it into a DatabaseError.
  if (!found) return Err(carried(CommerceError::not_found()));
  return std::move(*found);
}

// Fills the plans in place with one query per chunk instead of one per plan.
Status<SqliteAccessError> attach_plan_items(storage::Connection& connection, std::vector<SubscriptionPlan>& plans) {
  // Ends at the opening parenthesis because in_list adds the rest. The owner column, plan_id, must
  // be the one the second lambda below reads, or lines would be grouped under the wrong id.
  static const std::string kHead =
      "SELECT " + std::string(kPlanItemColumns) + " FROM subscription_plan_items WHERE plan_id IN (";
  return attach_lines<SubscriptionPlan, SubscriptionPlanItem>(
      connection, plans, kHead, [](const SubscriptionPlan& p) -> const Uuid& { return p.id; },
      [](const SubscriptionPlanItem& i) { return i.plan_id; }, map_subscription_plan_item_row);
}

// The subscription counterpart of attach_plan_items, keyed by subscription_id. The order of lines
// within a subscription is whatever the query yields, since none is asked for.
Status<SqliteAccessError> attach_subscription_items(storage::Connection& connection,
                                                    std::vector<Subscription>& subscriptions) {
  static const std::string kHead =
      "SELECT " + std::string(kItemColumns) + " FROM subscription_items WHERE subscription_id IN (";
  return attach_lines<Subscription, SubscriptionItem>(
      connection, subscriptions, kHead, [](const Subscription& s) -> const Uuid& { return s.id; },
      [](const SubscriptionItem& i) { return i.subscription_id; }, map_subscription_item_row);
}

// Writes one event and returns the object it was built from, without reading the row back. It
// opens no transaction, so inside a caller's unit the event is kept or rolled back with the change
// it describes.
Result<SubscriptionEvent, SqliteAccessError> insert_subscription_event(storage::Connection& connection,
                                                                      const Uuid& subscription_id,
                                                                      SubscriptionEventType type,
                                                                      std::string description,
                                                                      std::optional<json::Value> data) {
  // triggered_by is a literal NULL, so seven columns take six parameters and created_at is ?6, not
  // ?7. The parameter list below has to keep that order.
  static constexpr std::string_view kInsert =
      "INSERT INTO subscription_events (id, subscription_id, event_type, description, data, triggered_by, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)";
  SubscriptionEvent event;
  event.id = Uuid::new_v4();
  event.subscription_id = subscription_id;
  event.event_type = type;
  event.description = std::move(description);
  event.data = std::move(data);
  // The time is taken per event, not passed in, so two events written in one unit may carry
  // slightly different times.
  event.created_at = Instant::now();
  const SqlParams params = {event.id.to_string(),
                            subscription_id.to_string(),
                            std::string(subscription_event_type_text(type)),
                            event.description,
                            optional_json_param(event.data),
                            event.created_at.to_rfc3339()};
  // A storage failure gets the insert prefix here, at the step itself; further out it could no
  // longer be told from a failure of the transaction.
  KR_TRY(at_step(kInsertError, storage::run_statement(connection, kInsert, params)));
  return event;
}

// Stores a cycle from amounts the caller has already worked out; nothing is computed or checked
// here. Only the new id is returned, so a caller who wants the full cycle has to read it back.
Result<Uuid, SqliteAccessError> insert_billing_cycle(storage::Connection& connection, const CreateBillingCycle& cycle,
                                                     const CycleAmounts& amounts, const CurrencyCode& currency,
                                                     const Instant& now) {
  // Thirteen columns take eleven parameters, because the status 'scheduled' and the tax '0' are
  // literals. That is why the total is ?8, right after the discount at ?7. Columns not named, such
  // as billed_at and payment_id, take the table's defaults.
  static constexpr std::string_view kInsert =
      "INSERT INTO billing_cycles (id, subscription_id, cycle_number, status, period_start, period_end, subtotal, "
      "discount, tax, total, currency, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, 'scheduled', ?4, ?5, ?6, ?7, '0', ?8, ?9, ?10, ?11)";
  const Uuid id = Uuid::new_v4();
  // Formatted once and bound twice, so created_at and updated_at of a new cycle are the same text.
  const std::string now_text = now.to_rfc3339();
  const SqlParams params = {id.to_string(),
                            cycle.subscription_id.to_string(),
                            std::int64_t{cycle.cycle_number},
                            cycle.period_start.to_rfc3339(),
                            cycle.period_end.to_rfc3339(),
                            amounts.subtotal.to_string(),
                            amounts.discount.to_string(),
                            amounts.total.to_string(),
                            currency.to_string(),
                            now_text,
                            now_text};
  KR_TRY(at_step(kInsertError, storage::run_statement(connection, kInsert, params)));
  return id;
}

// Adds the prefix of the failed step and boxes the result as a DatabaseError. An error that
// already carries a CommerceError passes unchanged, so prefixes do not pile up: a failed insert
// stays "Insert error: " plus the storage text on its way through unit_failure.
SqliteAccessError step_failure(std::string_view prefix, SqliteAccessError error) {
  if (error.boxed_error() != nullptr) return error;
  return carried(CommerceError::database(std::string(prefix) + error.render()));
}

// Turns a failure into the caller's error type at the end of a read. A boxed error comes out as it
// went in; a bare storage failure becomes a DatabaseError with its text alone, without a prefix.
CommerceError read_failure(SqliteAccessError error) {
  if (const CommerceError* boxed = error.boxed_error()) return *boxed;
  return CommerceError::database(error.render());
}

// Fails before any statement has run, so there is nothing to roll back when this returns an error.
Result<storage::PooledConnection, CommerceError> take_connection(const storage::DbPool& pool) {
  auto connection = pool->get();
  if (!connection.ok()) return Err(CommerceError::database("Connection error: " + std::move(connection).error()));
  return std::move(connection).value();
}

// Names the failure of a whole unit. Boxed errors come from steps inside the body and keep their
// own text. A bare one is put down to the commit if the body ran, otherwise to the start of the
// transaction, so body steps must box their failures first or they get the wrong label.
CommerceError unit_failure(SqliteAccessError error, bool body_ran) {
  if (const CommerceError* boxed = error.boxed_error()) return *boxed;
  return CommerceError::database(std::string(body_ran ? "Commit error: " : "Transaction error: ") + error.render());
}

// No value is stored as SQL NULL, whereas a JSON null that is present is stored as text. Sorted
// keys make equal objects give the same text whatever order their members were added in.
storage::SqlParam optional_json_param(const std::optional<json::Value>& value) {
  if (value) return storage::SqlParam(json::to_compact_sorted(*value));
  return storage::SqlParam(nullptr);
}

// Writes SQL NULL, not an empty text, for a missing address, because map_subscription_row takes
// only NULL as absent.
storage::SqlParam optional_address_param(const std::optional<Address>& value) {
  if (value) return storage::SqlParam(orders::serialize_address_json(*value));
  return storage::SqlParam(nullptr);
}

}  // namespace kestrune::subscriptions
