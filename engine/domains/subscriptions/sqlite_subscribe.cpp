// SQLite subscribing: a customer and an active plan become a numbered
// subscription with its first period, its lines, its first two log entries
// and billing cycle 1, all in one unit.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/subscriptions/repository.hpp"
#include "engine/domains/subscriptions/rows.hpp"

namespace kestrune::subscriptions {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Subscription numbers tried before a collision is reported.
constexpr int kNumberAttempts = 8;
// Matched as a substring of SQLite's error message to tell a taken number from other failures. It
// contains the table and column names, so renaming either without changing this text would end the
// retries.
constexpr std::string_view kNumberCollision = "UNIQUE constraint failed: subscriptions.subscription_number";

// Twenty-four parameters fill twenty-six columns: billing_cycle_count and failed_payment_attempts
// are written as literal zeros. The count therefore starts at 0 although billing cycle 1 is
// inserted in the same unit.
constexpr std::string_view kInsertSubscription =
    "INSERT INTO subscriptions (id, subscription_number, customer_id, plan_id, plan_name, status, billing_interval, "
    "custom_interval_days, price, currency, payment_method_id, started_at, current_period_start, "
    "current_period_end, next_billing_date, trial_ends_at, billing_cycle_count, failed_payment_attempts, "
    "shipping_address, billing_address, discount_percent, discount_amount, coupon_code, metadata, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0, 0, ?17, ?18, "
    "?19, ?20, ?21, ?22, ?23, ?24)";
constexpr std::string_view kInsertItem =
    "INSERT INTO subscription_items (id, subscription_id, product_id, variant_id, sku, name, quantity, unit_price, "
    "line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// One line as it will be stored, its amounts worked out before the unit.
struct Line {
  CreateSubscriptionItem item;
  Decimal unit_price;
  Decimal line_total;
};

// A line's own unit price wins; one without a price gets a share of the plan's price. The total is
// unit price times quantity, so 4.50 with quantity 3 gives 13.50. A failed share or an overflowing
// product is returned as a validation error.
Result<std::vector<Line>, CommerceError> price_lines(std::vector<CreateSubscriptionItem> items,
                                                     const SubscriptionPlan& plan) {
  std::vector<Line> lines;
  lines.reserve(items.size());
  for (CreateSubscriptionItem& item : items) {
    Line line;
    if (item.unit_price) {
      line.unit_price = *item.unit_price;
    } else {
      auto share = shared_unit_price(plan.price, plan.items.size(), plan.currency);
      if (!share.ok()) return Err(CommerceError::validation(std::move(share).error()));
      line.unit_price = share.value();
    }
    auto total = line.unit_price.checked_mul(Decimal::from_i64(item.quantity));
    if (!total.ok()) return Err(CommerceError::validation(std::move(total).error()));
    line.line_total = total.value();
    // The item is moved last, once its price and quantity have been read.
    line.item = std::move(item);
    lines.push_back(std::move(line));
  }
  return lines;
}

// Copies the plan's lines into the input form, so both sources go through price_lines. A missing
// unit price stays missing and is resolved there.
std::vector<CreateSubscriptionItem> plan_lines(const SubscriptionPlan& plan) {
  std::vector<CreateSubscriptionItem> items;
  items.reserve(plan.items.size());
  for (const SubscriptionPlanItem& p : plan.items)
    items.push_back(CreateSubscriptionItem{p.product_id, p.variant_id, p.sku, p.name, p.quantity, p.unit_price});
  return items;
}

}  // namespace

// Checks and calculations all come before the first write, so bad input, an unsuitable plan or an
// overflow leaves nothing stored. Only then does the loop try to store the subscription, and the
// result is read back.
Result<Subscription, CommerceError> SqliteSubscriptionRepository::subscribe(CreateSubscription input) const {
  FieldIssues issues;
  // Only the price is checked, as it is the one amount taken from the caller here; the discounts
  // come from the stored plan.
  validate_subscription_amounts(issues, input.price, std::nullopt, std::nullopt, std::nullopt);
  KR_TRY(first_invalid_input_error(std::move(issues)));

  KR_ASSIGN(std::optional<SubscriptionPlan> found, get_plan(input.plan_id));
  if (!found) return Err(CommerceError::not_found());
  const SubscriptionPlan& plan = *found;
  // Draft and archived plans are refused here, which is why a new plan must go through
  // activate_plan first.
  if (plan.status != PlanStatus::Active) return Err(CommerceError::validation("Plan is not active"));

  const Instant start = input.started_at.value_or(Instant::now());
  // A trial needs both a plan with at least one trial day and a caller who did not skip it. A plan
  // with zero trial days starts as active at once.
  const bool trial = !input.skip_trial.value_or(false) && plan.trial_days >= 1;
  std::optional<Instant> trial_ends_at;
  Instant period_end;
  {
    // The trial takes the place of the first billing interval rather than preceding it. A 14-day
    // trial gives 14 × 86,400 = 1,209,600 seconds, and its end is also the end of the first
    // period.
    const std::int64_t seconds = trial ? std::int64_t{plan.trial_days} * Instant::kSecondsPerDay
                                       : billing_interval_seconds(plan.billing_interval, plan.custom_interval_days);
    auto end = add_seconds(start, seconds);
    if (!end.ok()) return Err(CommerceError::validation(std::move(end).error()));
    period_end = end.value();
    if (trial) trial_ends_at = period_end;
  }
  const Decimal price = input.price.value_or(plan.price);
  // Items from the caller replace the plan's lines entirely; the two are not merged. An empty list
  // that was given stays empty.
  KR_ASSIGN(std::vector<Line> lines,
            price_lines(input.items ? std::move(*input.items) : plan_lines(plan), plan));
  std::vector<Decimal> line_totals;
  line_totals.reserve(lines.size());
  for (const Line& line : lines) line_totals.push_back(line.line_total);
  auto amounts = compute_cycle_amounts(line_totals, price, plan.discount_percent, plan.discount_amount, plan.currency);
  if (!amounts.ok()) return Err(CommerceError::validation(std::move(amounts).error()));

  const std::string start_text = start.to_rfc3339();
  const std::string end_text = period_end.to_rfc3339();
  // Positions match ?1 to ?24, so row[0] and row[1] are the id and number set in the loop. Plan
  // name, interval, price and discounts are copied in, so a later update_plan does not change this
  // row. The period end also serves as the next billing date.
  SqlParams row = {
      nullptr,  // id, per attempt
      nullptr,  // number, per attempt
      input.customer_id.to_string(),
      input.plan_id.to_string(),
      plan.name,
      std::string(subscription_status_text(trial ? SubscriptionStatus::Trial : SubscriptionStatus::Active)),
      std::string(billing_interval_text(plan.billing_interval)),
      storage::optional_i32_param(plan.custom_interval_days),
      decimal_param(price),
      plan.currency.to_string(),
      storage::optional_text_param(input.payment_method_id),
      start_text,
      start_text,
      end_text,
      end_text,
      optional_instant_param(trial_ends_at),
      optional_address_param(input.shipping_address),
      optional_address_param(input.billing_address),
      optional_decimal_param(plan.discount_percent),
      optional_decimal_param(plan.discount_amount),
      storage::optional_text_param(input.coupon_code),
      optional_json_param(input.metadata),
      start_text,
      start_text,
  };
  // Dereferencing trial_ends_at is valid because it is set whenever trial is true.
  const std::string second_event = trial ? "Trial started, ends on " + trial_ends_at->date().to_string()
                                         : std::string("Subscription activated");

  Uuid id;
  // The loop has no condition of its own: it ends by the break on success or by returning the
  // error. The id lives outside it because the read afterwards needs the one that was stored.
  for (int attempt = 1;; ++attempt) {
    id = Uuid::new_v4();
    const std::string id_text = id.to_string();
    row[0] = id_text;
    // Each attempt draws a new random UUID for the number, so a retry does not simply repeat the
    // one that collided.
    row[1] = subscription_number(Instant::now(), Uuid::new_v4());
    // Billing cycle 1 is part of the subscription: a subscription without it
    // would never be charged, and a caller retrying after such a failure
    // would subscribe the customer twice.
    auto stored = run_subscription_unit(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
      // The subscription row comes first because the items, events and billing cycle all carry its
      // id.
      KR_TRY(at_step(kInsertError, storage::run_statement(c, kInsertSubscription, row)));
      for (const Line& line : lines) {
        const SqlParams item = {Uuid::new_v4().to_string(),
                                id_text,
                                line.item.product_id.to_string(),
                                storage::optional_uuid_param(line.item.variant_id),
                                line.item.sku,
                                line.item.name,
                                std::int64_t{line.item.quantity},
                                decimal_param(line.unit_price),
                                decimal_param(line.line_total)};
        KR_TRY(at_step(kInsertError, storage::run_statement(c, kInsertItem, item)));
      }
      KR_TRY(insert_subscription_event(c, id, SubscriptionEventType::Created, "Subscription created", std::nullopt));
      KR_TRY(insert_subscription_event(
          c, id, trial ? SubscriptionEventType::TrialStarted : SubscriptionEventType::Activated, second_event,
          std::nullopt));
      // Cycle 1 covers the same span as the current period stored in the subscription row.
      KR_TRY(insert_billing_cycle(c, CreateBillingCycle{id, 1, start, period_end}, amounts.value(), plan.currency,
                                  Instant::now()));
      return Unit{};
    });
    if (stored.ok()) break;
    // Only a number collision is retried, on attempts 1 to 7. The eighth collision, or any other
    // error at any attempt, goes back to the caller. Retrying is possible because a failed unit
    // leaves no rows behind.
    if (attempt < kNumberAttempts && stored.error().message().find(kNumberCollision) != std::string::npos) continue;
    return Err(std::move(stored).error());
  }

  KR_ASSIGN(std::optional<Subscription> created, get(id));
  if (!created) return Err(CommerceError::database("Failed to retrieve created subscription"));
  return std::move(*created);
}

}  // namespace kestrune::subscriptions
