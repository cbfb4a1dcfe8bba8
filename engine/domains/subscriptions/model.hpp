// Records of the subscriptions area: plans (the templates customers subscribe
// to, with their product lines), subscriptions (a customer's running instance
// of a plan, with its own lines), the per-subscription event log and the
// billing cycles; the five enumerations with their stored texts, the
// spellings read back and the variant names Python shows; the inputs of the
// storage operations; and the rules every operation shares (amount checks,
// interval lengths, plan codes, subscription numbers, cycle amounts).
//
// Amounts are exact decimals kept with their scale; instants are UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/validators.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/orders/model.hpp"

namespace kestrune::subscriptions {

using orders::Address;

// ---- Enumerations ----
//
// Each has a stored text per variant (what every write produces), the
// variant name, and a reader that compares the whole text ASCII
// case-insensitively with the stored texts and the aliases listed with it.

// The length of one billing period.
enum class BillingInterval : std::uint8_t { Weekly, Biweekly, Monthly, Bimonthly, Quarterly, Semiannual, Annual, Custom };
inline constexpr std::size_t kBillingIntervalCount = 8;
// "weekly", "bi-weekly", "monthly", "bi-monthly", "quarterly", "semi-annual", "yearly", "custom".
std::string_view billing_interval_text(BillingInterval interval);
// "Weekly", "Biweekly", "Monthly", "Bimonthly", "Quarterly", "Semiannual", "Annual", "Custom".
std::string_view billing_interval_variant_name(BillingInterval interval);
// The stored texts, and also "biweekly", "bi_weekly", "bimonthly", "bi_monthly",
// "semiannual", "semi_annual" and "annual".
std::optional<BillingInterval> parse_billing_interval(std::string_view text);
// Every lower-case text the reader takes for `interval`, the stored one first:
// what a filter on the interval column has to match.
std::vector<std::string_view> billing_interval_spellings(BillingInterval interval);

enum class PlanStatus : std::uint8_t { Draft, Active, Archived };
inline constexpr std::size_t kPlanStatusCount = 3;
// "draft", "active", "archived".
std::string_view plan_status_text(PlanStatus status);
// "Draft", "Active", "Archived".
std::string_view plan_status_variant_name(PlanStatus status);
// The stored texts only.
std::optional<PlanStatus> parse_plan_status(std::string_view text);

enum class SubscriptionStatus : std::uint8_t { Trial, Active, Paused, PastDue, Cancelled, Expired, Pending };
inline constexpr std::size_t kSubscriptionStatusCount = 7;
// "trial", "active", "paused", "past_due", "cancelled", "expired", "pending".
std::string_view subscription_status_text(SubscriptionStatus status);
// "Trial", "Active", "Paused", "PastDue", "Cancelled", "Expired", "Pending".
std::string_view subscription_status_variant_name(SubscriptionStatus status);
// The stored texts, and also "pastdue" and "canceled".
std::optional<SubscriptionStatus> parse_subscription_status(std::string_view text);

enum class BillingCycleStatus : std::uint8_t { Scheduled, Processing, Paid, Failed, Skipped, Refunded, Voided };
inline constexpr std::size_t kBillingCycleStatusCount = 7;
// "scheduled", "processing", "paid", "failed", "skipped", "refunded", "voided".
std::string_view billing_cycle_status_text(BillingCycleStatus status);
// "Scheduled", "Processing", "Paid", "Failed", "Skipped", "Refunded", "Voided".
std::string_view billing_cycle_status_variant_name(BillingCycleStatus status);
// The stored texts only.
std::optional<BillingCycleStatus> parse_billing_cycle_status(std::string_view text);

enum class SubscriptionEventType : std::uint8_t {
  Created, Activated, TrialStarted, TrialEnded, Renewed, PaymentFailed, PaymentRetrySucceeded, Paused, Resumed,
  Skipped, Cancelled, Expired, PlanChanged, ItemsModified, QuantityChanged, AddressUpdated, PaymentMethodUpdated,
  DiscountApplied, DiscountRemoved, Refunded
};
inline constexpr std::size_t kSubscriptionEventTypeCount = 20;
// "created", "activated", "trial_started", ..., "refunded" (snake_case).
std::string_view subscription_event_type_text(SubscriptionEventType type);
// "Created", "Activated", "TrialStarted", ..., "Refunded".
std::string_view subscription_event_type_variant_name(SubscriptionEventType type);
// The stored texts, each with its underscores left out ("trialstarted"),
// and "canceled". Hyphenated forms are refused.
std::optional<SubscriptionEventType> parse_subscription_event_type(std::string_view text);

// The type paths named when a stored enumeration text does not read.
inline constexpr std::string_view kBillingIntervalTypePath = "kestrune_core::models::subscription::BillingInterval";
inline constexpr std::string_view kPlanStatusTypePath = "kestrune_core::models::subscription::PlanStatus";
inline constexpr std::string_view kSubscriptionStatusTypePath =
    "kestrune_core::models::subscription::SubscriptionStatus";
inline constexpr std::string_view kBillingCycleStatusTypePath =
    "kestrune_core::models::subscription::BillingCycleStatus";
inline constexpr std::string_view kSubscriptionEventTypeTypePath =
    "kestrune_core::models::subscription::SubscriptionEventType";

// ---- Records ----

// One row of subscription_plan_items.
struct SubscriptionPlanItem {
  Uuid id;
  Uuid plan_id;
  Uuid product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 1;
  std::optional<std::int32_t> min_quantity;
  std::optional<std::int32_t> max_quantity;
  bool is_required = true;
  std::optional<Decimal> unit_price;  // none: subscribing shares the plan price
  bool operator==(const SubscriptionPlanItem&) const = default;
};

// One row of subscription_plans with its lines.
struct SubscriptionPlan {
  Uuid id;
  std::string code;  // unique among plans
  std::string name;
  std::optional<std::string> description;
  PlanStatus status = PlanStatus::Draft;
  BillingInterval billing_interval = BillingInterval::Monthly;
  std::optional<std::int32_t> custom_interval_days;  // the period of a custom interval
  Decimal price;                                     // per billing period
  std::optional<Decimal> setup_fee;
  CurrencyCode currency;
  std::int32_t trial_days = 0;  // 0 or less: no trial
  bool trial_requires_payment_method = true;
  std::optional<std::int32_t> min_cycles;
  std::optional<std::int32_t> max_cycles;
  std::optional<Decimal> discount_percent;  // a fraction: 0.10 is ten per cent
  std::optional<Decimal> discount_amount;
  std::optional<json::Value> metadata;
  Instant created_at;
  Instant updated_at;
  std::vector<SubscriptionPlanItem> items;
};

// One row of subscription_items.
struct SubscriptionItem {
  Uuid id;
  Uuid subscription_id;
  Uuid product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 1;
  Decimal unit_price;
  Decimal line_total;  // quantity times unit price
  bool operator==(const SubscriptionItem&) const = default;
};

// One row of subscriptions with its lines.
struct Subscription {
  Uuid id;
  std::string subscription_number;  // "SUB-<unix ms>-<8 hex>", unique
  Uuid customer_id;
  Uuid plan_id;
  std::string plan_name;  // the plan's name when subscribing
  SubscriptionStatus status = SubscriptionStatus::Pending;
  BillingInterval billing_interval = BillingInterval::Monthly;
  std::optional<std::int32_t> custom_interval_days;
  Decimal price;  // per cycle
  CurrencyCode currency;
  std::optional<std::string> payment_method_id;
  Instant started_at;
  Instant current_period_start;
  Instant current_period_end;
  std::optional<Instant> next_billing_date;
  std::optional<Instant> trial_ends_at;
  std::optional<Instant> cancelled_at;
  std::optional<Instant> ends_at;
  std::optional<Instant> paused_at;
  std::optional<Instant> resume_at;
  std::int32_t billing_cycle_count = 0;
  std::int32_t failed_payment_attempts = 0;
  std::optional<Address> shipping_address;
  std::optional<Address> billing_address;
  std::optional<Decimal> discount_percent;
  std::optional<Decimal> discount_amount;
  std::optional<std::string> coupon_code;
  std::optional<json::Value> metadata;
  Instant created_at;
  Instant updated_at;
  std::vector<SubscriptionItem> items;
};

// One row of subscription_events: the log only grows.
struct SubscriptionEvent {
  Uuid id;
  Uuid subscription_id;
  SubscriptionEventType event_type = SubscriptionEventType::Created;
  std::string description;
  std::optional<json::Value> data;
  std::optional<std::string> triggered_by;
  Instant created_at;
};

// One row of billing_cycles, fields in column order.
struct BillingCycle {
  Uuid id;
  Uuid subscription_id;
  std::int32_t cycle_number = 0;
  BillingCycleStatus status = BillingCycleStatus::Scheduled;
  Instant period_start;
  Instant period_end;
  std::optional<Instant> billed_at;
  Decimal subtotal;
  Decimal discount;
  Decimal tax;
  Decimal total;
  CurrencyCode currency;
  std::optional<std::string> payment_id;  // the payment provider's text, not parsed
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<std::string> failure_reason;
  std::int32_t retry_count = 0;
  std::optional<Instant> next_retry_at;
  Instant created_at;
  Instant updated_at;

  // Equal field by field; amounts compare by value and by scale.
  bool operator==(const BillingCycle& other) const;

  // The JSON form carried by the charge command: an object with the 20 field
  // names in order (absent values as null, amounts as decimal strings,
  // instants as RFC 3339 strings, the status as its stored text).
  json::Value to_json() const;
  // Reads the JSON form back: that object (members in any order, unknown
  // ones skipped, a repeated one refused, the optional six absent or null)
  // or an array of the 20 values in field order. The reader names itself
  // "struct BillingCycle"; the status must be an exact stored text or an
  // object with such a text as its only key and null as its value.
  static Result<BillingCycle, json::JsonError> deserialize(const json::Value& value);
};

// ---- Inputs ----

struct CreateSubscriptionPlanItem {
  Uuid product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 1;
  std::optional<std::int32_t> min_quantity;
  std::optional<std::int32_t> max_quantity;
  std::optional<bool> is_required;  // true when absent
  std::optional<Decimal> unit_price;
};

// A new plan is always a draft.
struct CreateSubscriptionPlan {
  std::string name;
  std::optional<std::string> code;  // generated from the name when absent
  std::optional<std::string> description;
  BillingInterval billing_interval = BillingInterval::Monthly;
  std::optional<std::int32_t> custom_interval_days;
  Decimal price;
  std::optional<Decimal> setup_fee;
  std::optional<CurrencyCode> currency;  // USD when absent
  std::optional<std::int32_t> trial_days;  // 0 when absent
  std::optional<bool> trial_requires_payment_method;  // true when absent
  std::optional<std::int32_t> min_cycles;
  std::optional<std::int32_t> max_cycles;
  std::optional<Decimal> discount_percent;
  std::optional<Decimal> discount_amount;
  std::optional<json::Value> metadata;
  std::optional<std::vector<CreateSubscriptionPlanItem>> items;
};

// Given fields replace the stored ones; nothing can be cleared to NULL, and
// code, interval and currency never change.
struct UpdateSubscriptionPlan {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<PlanStatus> status;
  std::optional<Decimal> price;
  std::optional<Decimal> setup_fee;
  std::optional<std::int32_t> trial_days;
  std::optional<bool> trial_requires_payment_method;
  std::optional<std::int32_t> min_cycles;
  std::optional<std::int32_t> max_cycles;
  std::optional<Decimal> discount_percent;
  std::optional<Decimal> discount_amount;
  std::optional<json::Value> metadata;
};

struct SubscriptionPlanFilter {
  std::optional<PlanStatus> status;
  // Matches every spelling the interval column reads as this interval.
  std::optional<BillingInterval> billing_interval;
  // A substring of the name, code or description (ASCII case ignored); "%"
  // and "_" in it are plain characters.
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;  // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

struct CreateSubscriptionItem {
  Uuid product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 1;
  std::optional<Decimal> unit_price;  // absent: an equal share of the plan price
};

struct CreateSubscription {
  Uuid customer_id;
  Uuid plan_id;
  // Absent: the plan's lines are copied; present: exactly these lines.
  std::optional<std::vector<CreateSubscriptionItem>> items;
  std::optional<Decimal> price;  // replaces the plan price; zero allowed, not negative
  std::optional<std::string> payment_method_id;
  std::optional<Address> shipping_address;
  std::optional<Address> billing_address;
  std::optional<std::string> coupon_code;
  std::optional<json::Value> metadata;
  std::optional<Instant> started_at;  // now when absent
  std::optional<bool> skip_trial;
};

struct UpdateSubscription {
  std::optional<SubscriptionStatus> status;  // any status, unchecked
  std::optional<Decimal> price;
  std::optional<std::string> payment_method_id;
  std::optional<Address> shipping_address;
  std::optional<Address> billing_address;
  std::optional<Instant> next_billing_date;
  std::optional<Decimal> discount_percent;
  std::optional<Decimal> discount_amount;
  std::optional<std::string> coupon_code;
  std::optional<json::Value> metadata;
};

struct SubscriptionFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> plan_id;
  std::optional<SubscriptionStatus> status;
  std::optional<Instant> created_after;   // inclusive
  std::optional<Instant> created_before;  // inclusive
  // A substring of the number or the plan name (ASCII case ignored); "%" and
  // "_" in it are plain characters.
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;  // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

struct CancelSubscription {
  std::optional<std::string> reason;    // the event's description; "Cancelled by customer"
  std::optional<std::string> feedback;  // the event's data {"feedback": ...}
  std::optional<bool> immediate;        // true: expired now; else cancelled at period end
};

struct PauseSubscription {
  std::optional<std::string> reason;
  std::optional<Instant> resume_at;  // stored only; nothing acts on it
};

struct CreateBillingCycle {
  Uuid subscription_id;
  std::int32_t cycle_number = 1;
  Instant period_start;
  Instant period_end;
};

struct BillingCycleFilter {
  std::optional<Uuid> subscription_id;
  std::optional<BillingCycleStatus> status;
  std::optional<Instant> period_start_from;
  std::optional<Instant> period_end_to;
  std::optional<std::uint32_t> limit;  // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

// ---- Texts callers pass to the Python methods ----
//
// Each reader lower-cases the whole text (full Unicode lower-casing) and
// compares it exactly; a refused text gives the message to raise, which
// quotes the text as given.

// "weekly", "biweekly", "monthly", "quarterly", "annual" or "yearly";
// otherwise "Invalid billing interval: <text>". The other intervals cannot
// be chosen this way.
Result<BillingInterval, std::string> read_billing_interval_choice(std::string_view text);
// "draft", "active" or "archived"; otherwise "Invalid plan status: <text>".
Result<PlanStatus, std::string> read_plan_status_filter(std::string_view text);
// The stored texts, "trialing", "pastdue" and "canceled"; otherwise
// "Invalid subscription status: <text>".
Result<SubscriptionStatus, std::string> read_subscription_status_filter(std::string_view text);
// The stored texts; otherwise "Invalid billing cycle status: <text>".
Result<BillingCycleStatus, std::string> read_billing_cycle_status_filter(std::string_view text);
// The texts each reader above takes, in its table's order.
std::vector<std::string> billing_interval_choice_texts();
std::vector<std::string> plan_status_filter_texts();
std::vector<std::string> subscription_status_filter_texts();
std::vector<std::string> billing_cycle_status_filter_texts();
// A plan's currency: exactly three bytes that are ASCII letters, upper-cased;
// any other text, and none, is USD.
CurrencyCode plan_currency_or_usd(const std::optional<std::string>& text);

// ---- Rules ----

// Appends, in this order: ("price", "cannot be negative"), ("setup_fee",
// "cannot be negative"), ("discount_percent", "must be a fraction between 0
// and 1") for a value outside 0..1, ("discount_amount", "cannot be
// negative"). Absent values pass; callers report the first issue with
// first_invalid_input_error (core validators).
void validate_subscription_amounts(FieldIssues& issues, const std::optional<Decimal>& price,
                                   const std::optional<Decimal>& setup_fee,
                                   const std::optional<Decimal>& discount_percent,
                                   const std::optional<Decimal>& discount_amount);

// Seconds in one period: 7, 14, 30, 60, 90, 180 or 365 days; custom is
// `custom_days` days as stored (zero or negative included), 30 without it.
std::int64_t billing_interval_seconds(BillingInterval interval, std::optional<std::int32_t> custom_days);

// `at` moved by `seconds`; "`DateTime + TimeDelta` overflowed" when the
// result leaves the years 0 to 9999, which RFC 3339 text can hold.
Result<Instant, std::string> add_seconds(const Instant& at, std::int64_t seconds);

// The code of a plan created without one: the name upper-cased, its letters,
// digits and spaces up to the 20th kept character, trimmed, spaces made
// hyphens, then "-" and `suffix` % 10000 as four digits; "PLAN-" and the
// digits when nothing is left.
std::string generate_plan_code(std::string_view name, std::uint32_t suffix);
// The same with a random suffix.
std::string generate_plan_code(std::string_view name);

// "SUB-" + unix milliseconds of `now` + "-" + the first four bytes of `salt`
// as eight upper-case hex digits.
std::string subscription_number(const Instant& now, const Uuid& salt);

// The per-line price of a line without its own: the plan price shared
// equally over the plan's lines (one share when it has none), rounded half
// to even to the currency's places.
Result<Decimal, std::string> shared_unit_price(const Decimal& plan_price, std::size_t plan_item_count,
                                               const CurrencyCode& currency);

// What a billing cycle charges.
struct CycleAmounts {
  Decimal subtotal;
  Decimal discount;
  Decimal tax;
  Decimal total;
};
// Subtotal: the sum of `line_totals`, or `price` when there are none,
// rounded half to even to the currency's places. Discount: the fixed amount
// plus the fraction of that subtotal, rounded the same way; total: subtotal
// less discount, never below zero (a discount above the subtotal is kept as
// computed); tax: zero. So subtotal - discount is the total wherever the
// discount does not exceed the subtotal. Overflow fails with the
// decimal's message ("Addition overflowed", ...).
Result<CycleAmounts, std::string> compute_cycle_amounts(std::span<const Decimal> line_totals, const Decimal& price,
                                                        const std::optional<Decimal>& discount_percent,
                                                        const std::optional<Decimal>& discount_amount,
                                                        const CurrencyCode& currency);

}  // namespace kestrune::subscriptions
