// The subscription repository where Python does not reach it: plan updates
// and lookups by code, searches, the partial subscription update, billing
// cycles created and updated directly, the event writer, the readers of
// stored enumeration texts and their failures, and the number retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/engine/subscriptions/subscription_test_support.hpp"

namespace kestrune::subscriptions {
namespace {

using testing::at;
using testing::dec;

// raw_ writes rows straight through SQL, which lets the tests store texts and values that the
// repository's typed inputs cannot express. text and count read the tables back without passing
// through the repository's own readers.
class SubscriptionRepo : public testing::SubscriptionDatabase {};

TEST_F(SubscriptionRepo, UpdatePlanWritesOnlyTheGivenFields) {
  CreateSubscriptionPlan input;
  input.name = "Box";
  input.code = "box code";  // stored as given
  input.description = "first";
  input.price = dec("10.00");
  input.setup_fee = dec("1.50");
  auto created = repo_->create_plan(std::move(input));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->code, "box code");
  EXPECT_EQ(created->created_at, created->updated_at);
  EXPECT_EQ(created->currency.to_string(), "USD");
  EXPECT_TRUE(created->trial_requires_payment_method);

  // Only price is set here. The other optionals stay empty, and an empty field means "leave the
  // stored value", which is why description and setup_fee must come back as they were created.
  UpdateSubscriptionPlan changes;
  changes.price = dec("12.50");
  auto updated = repo_->update_plan(created->id, changes);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->price.to_string(), "12.50");
  EXPECT_EQ(updated->description, "first");
  EXPECT_EQ(updated->setup_fee->to_string(), "1.50");
  // Changing a plan does not activate it; that takes a separate activate_plan call.
  EXPECT_EQ(updated->status, PlanStatus::Draft);

  // Both fields are negative but the error names only the price, the first issue in the order that
  // validate_subscription_amounts reports them.
  UpdateSubscriptionPlan bad;
  bad.price = dec("-1");
  bad.discount_amount = dec("-1");
  EXPECT_EQ(repo_->update_plan(created->id, bad).error().message(), "Invalid input: price - cannot be negative");
  // 1.0001 lies just over the upper bound. The bound itself is allowed, so a discount of 1, the
  // whole price, is accepted below.
  UpdateSubscriptionPlan fraction;
  fraction.discount_percent = dec("1.0001");
  EXPECT_EQ(repo_->update_plan(created->id, fraction).error().message(),
            "Invalid input: discount_percent - must be a fraction between 0 and 1");
  fraction.discount_percent = dec("1");
  EXPECT_TRUE(repo_->update_plan(created->id, fraction).ok());
  // The same changes were accepted above, so the error here can only come from the unknown id.
  EXPECT_EQ(repo_->update_plan(Uuid::new_v4(), changes).error().message(), "Record not found");

  auto by_code = repo_->get_plan_by_code("box code");
  ASSERT_TRUE(by_code.ok() && by_code->has_value());
  EXPECT_EQ((*by_code)->id, created->id);
  // Lookup by code respects case, unlike the search in list_plans. A code that matches nothing is
  // a successful call with an empty optional, not an error.
  EXPECT_FALSE(repo_->get_plan_by_code("BOX CODE").value());
}

TEST_F(SubscriptionRepo, APlanAndItsLinesAreStoredTogether) {
  CreateSubscriptionPlan input;
  input.name = "Lined";
  input.price = dec("9");
  input.items.emplace();
  // The trailing 1, 3, false and 4 are read back below as min_quantity, max_quantity, is_required
  // and unit_price. The variant id is freshly made with no row created for it, and the plan is
  // stored all the same; only the product has to exist.
  input.items->push_back(CreateSubscriptionPlanItem{product(), Uuid::new_v4(), "A", "Known", 1, 1, 3, false, dec("4")});
  input.items->push_back(CreateSubscriptionPlanItem{product(), std::nullopt, "B", "Known", 2});
  // Passed without std::move because input is used again below, with its two good lines still in
  // it and a bad third one added.
  auto created = repo_->create_plan(input);
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_EQ(created->items.size(), 2u);
  EXPECT_EQ(created->status, PlanStatus::Draft);
  // The lines are told apart by sku, so the test does not depend on the order in which they are
  // read back.
  const auto& a = created->items[0].sku == "A" ? created->items[0] : created->items[1];
  EXPECT_EQ(a.min_quantity, 1);
  EXPECT_EQ(a.max_quantity, 3);
  EXPECT_FALSE(a.is_required);
  EXPECT_EQ(a.unit_price, dec("4"));
  EXPECT_TRUE(a.variant_id);

  // A line naming no product refuses the whole plan, not just the line.
  const long long plans = count("subscription_plans"), lines = count("subscription_plan_items");
  // A code of its own lets the lookup at the end of this step show that no plan row was left
  // behind.
  input.code = "ANOTHER";
  input.items->push_back(CreateSubscriptionPlanItem{Uuid::new_v4(), std::nullopt, "C", "Unknown", 1});
  EXPECT_EQ(repo_->create_plan(input).error().message(),
            "Database error: Insert error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("subscription_plans"), plans);
  // The two good lines come before the bad one in the list, so an unchanged count means that they
  // were undone along with the plan row.
  EXPECT_EQ(count("subscription_plan_items"), lines);
  EXPECT_FALSE(repo_->get_plan_by_code("ANOTHER").value());

  CreateSubscriptionPlan negative;
  negative.name = "Negative";
  negative.price = dec("-1");
  negative.discount_amount = dec("-1");
  // Amounts are checked before anything is inserted, so the plan count stays where it was.
  EXPECT_EQ(repo_->create_plan(negative).error().message(), "Invalid input: price - cannot be negative");
  EXPECT_EQ(count("subscription_plans"), plans);
}

TEST_F(SubscriptionRepo, PlanAndSubscriptionSearchesTakeWildcardsLiterally) {
  // Each name with a wildcard character has a near twin. If % and _ kept their LIKE meaning, "0%"
  // would also find "1000 Coffees" and "tea_" would also find "TeaXTime".
  for (const char* name : {"100% Coffee", "1000 Coffees", "Tea_Time", "TeaXTime"}) {
    CreateSubscriptionPlan input;
    input.name = name;
    input.price = dec("5");
    ASSERT_TRUE(repo_->create_plan(std::move(input)).ok());
  }
  auto names = [&](const char* search) {
    SubscriptionPlanFilter filter;
    filter.search = search;
    std::vector<std::string> out;
    // Kept in a local so that whatever value() refers to outlives the loop. Before C++23, a
    // temporary buried inside a range-for's range expression is destroyed before the first pass.
    auto plans = repo_->list_plans(filter);
    for (const auto& p : plans.value()) out.push_back(p.name);
    // Sorting makes the comparisons below independent of the order list_plans returns.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names("0%"), (std::vector<std::string>{"100% Coffee"}));
  EXPECT_EQ(names("tea_"), (std::vector<std::string>{"Tea_Time"}));
  EXPECT_EQ(names("%"), (std::vector<std::string>{"100% Coffee"}));
  EXPECT_EQ(names("coffee").size(), 3u);  // the seeded MONTHLY-COFFEE too; ASCII case ignored

  const SubscriptionPlan plan = active_plan("5");
  const Subscription s = subscribe(plan);
  SubscriptionFilter filter;
  // As a LIKE pattern this would match a number beginning with SUB-. Taken literally it needs a
  // percent sign in the number, so nothing is found.
  filter.search = "SUB-%";
  EXPECT_TRUE(repo_->list(filter).value().empty());
  // Part of the number is enough for a match; the one subscription made above is found by its
  // first eight characters.
  filter.search = s.subscription_number.substr(0, 8);
  EXPECT_EQ(repo_->list(filter).value().size(), 1u);
}

TEST_F(SubscriptionRepo, TheIntervalFilterMatchesEverySpelling) {
  // Stored with capitals and an underscore, a spelling the filter has to treat as the same value
  // as BillingInterval::Biweekly.
  ASSERT_EQ(raw_->exec("UPDATE subscription_plans SET billing_interval = 'Bi_Weekly' WHERE code = 'WEEKLY-MEALS'"),
            SQLITE_OK);
  SubscriptionPlanFilter filter;
  filter.billing_interval = BillingInterval::Annual;
  auto yearly = repo_->list_plans(filter).value();
  ASSERT_EQ(yearly.size(), 1u);
  EXPECT_EQ(yearly[0].code, "ANNUAL-PRO");
  EXPECT_EQ(yearly[0].billing_interval, BillingInterval::Annual);
  filter.billing_interval = BillingInterval::Biweekly;
  auto biweekly = repo_->list_plans(filter).value();
  ASSERT_EQ(biweekly.size(), 1u);
  EXPECT_EQ(biweekly[0].code, "WEEKLY-MEALS");
  // The plan coded WEEKLY-MEALS is stored as Bi_Weekly by now. An empty result shows that the
  // filter looks at the interval and not the code, and that "weekly" inside a longer text does not
  // count as a match.
  filter.billing_interval = BillingInterval::Weekly;
  EXPECT_TRUE(repo_->list_plans(filter).value().empty());
}

TEST_F(SubscriptionRepo, StoredEnumerationTextsReadWithTheirAliases) {
  const Subscription s = subscribe(active_plan("5"));
  const std::string where = " WHERE id = '" + s.id.to_string() + "'";
  // Pairs a text as it may stand in the column with the value it must read as. Each pass
  // overwrites the same row, so the cases do not depend on one another.
  struct Case {
    const char* interval;
    BillingInterval read;
  } intervals[] = {{"annual", BillingInterval::Annual},     {"Annual", BillingInterval::Annual},
                   {"biweekly", BillingInterval::Biweekly}, {"bi_monthly", BillingInterval::Bimonthly},
                   {"SEMI-ANNUAL", BillingInterval::Semiannual}};
  for (const Case& c : intervals) {
    ASSERT_EQ(raw_->exec(std::string("UPDATE subscriptions SET billing_interval = '") + c.interval + "'" + where),
              SQLITE_OK);
    EXPECT_EQ(repo_->get(s.id).value()->billing_interval, c.read) << c.interval;
  }
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET status = 'Canceled'" + where), SQLITE_OK);
  EXPECT_EQ(repo_->get(s.id).value()->status, SubscriptionStatus::Cancelled);
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET status = 'PASTDUE'" + where), SQLITE_OK);
  EXPECT_EQ(repo_->get(s.id).value()->status, SubscriptionStatus::PastDue);

  // Accepted spellings differ by enumeration. A hyphen is fine in the interval SEMI-ANNUAL above,
  // but the status takes PASTDUE and refuses past-due. An unknown text is reported as an error,
  // not mapped to a default.
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET status = 'past-due'" + where), SQLITE_OK);
  EXPECT_EQ(repo_->get(s.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::subscription::SubscriptionStatus for subscription.status: 'past-due' - "
            "Matching variant not found");
  // One unreadable row fails the whole list call; it is not skipped. An empty text is refused like
  // any other unknown one.
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET status = ''" + where), SQLITE_OK);
  EXPECT_NE(repo_->list({}).error().message().find("subscription.status: '' - Matching variant not found"),
            std::string::npos);

  // No WHERE clause is needed, since the only cycle in the table is the first one, which subscribe
  // created.
  ASSERT_EQ(raw_->exec("UPDATE billing_cycles SET status = 'VOIDED'"), SQLITE_OK);
  EXPECT_EQ(repo_->list_billing_cycles({}).value()[0].status, BillingCycleStatus::Voided);
  ASSERT_EQ(raw_->exec("UPDATE billing_cycles SET status = 'void'"), SQLITE_OK);
  EXPECT_NE(repo_->list_billing_cycles({}).error().message().find(
                "Invalid kestrune_core::models::subscription::BillingCycleStatus for billing_cycle.status: 'void'"),
            std::string::npos);

  // Subscribing leaves two events, and the activated one is read first, so element 0 below is the
  // row changed here.
  ASSERT_EQ(raw_->exec("UPDATE subscription_events SET event_type = 'TrialStarted' WHERE event_type = 'activated'"),
            SQLITE_OK);
  EXPECT_EQ(repo_->get_events(s.id).value()[0].event_type, SubscriptionEventType::TrialStarted);
  // The row no longer says activated, so it has to be found by the text written just before.
  // Changing the order of these two updates would leave this one with nothing to match.
  ASSERT_EQ(raw_->exec("UPDATE subscription_events SET event_type = 'trial-started' WHERE event_type = 'TrialStarted'"),
            SQLITE_OK);
  EXPECT_NE(repo_->get_events(s.id).error().message().find(
                "Invalid kestrune_core::models::subscription::SubscriptionEventType for subscription_event.event_type: "
                "'trial-started' - Matching variant not found"),
            std::string::npos);
}

TEST_F(SubscriptionRepo, PlanRowsReadFlagsAndMetadataByTheirRules) {
  // The second argument gives the plan one line, which the items[0] check below relies on.
  const SubscriptionPlan plan = active_plan("5", 1);
  const std::string where = " WHERE id = '" + plan.id.to_string() + "'";
  // Two edge values in one row: a flag that is neither 0 nor 1 reads as true, and empty metadata
  // text reads as no metadata instead of failing as invalid JSON.
  ASSERT_EQ(raw_->exec("UPDATE subscription_plans SET trial_requires_payment_method = 2, metadata = ''" + where),
            SQLITE_OK);
  ASSERT_EQ(raw_->exec("UPDATE subscription_plan_items SET is_required = 0"), SQLITE_OK);
  auto read = repo_->get_plan(plan.id).value();
  EXPECT_TRUE(read->trial_requires_payment_method);
  EXPECT_FALSE(read->metadata);
  EXPECT_FALSE(read->items[0].is_required);
  // Text that is not empty must parse. The message quotes the stored text and adds dots after it
  // even though nothing was cut off, as the billing_address check in the next test also shows.
  ASSERT_EQ(raw_->exec("UPDATE subscription_plans SET metadata = '{oops'" + where), SQLITE_OK);
  EXPECT_NE(repo_->get_plan(plan.id).error().message().find("Invalid JSON for subscription_plan.metadata: '{oops...'"),
            std::string::npos);
}

TEST_F(SubscriptionRepo, UpdateWritesAnyStatusAndCannotClear) {
  const Subscription s = subscribe(active_plan("5"));
  UpdateSubscription changes;
  // A plain update writes the status it is given, with no check here that the step from the
  // current one is allowed.
  changes.status = SubscriptionStatus::PastDue;
  changes.coupon_code = "SAVE";
  changes.shipping_address = Address{"1 Main St", std::nullopt, "Springfield", std::nullopt, "12345", "US"};
  auto updated = repo_->update(s.id, changes);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->status, SubscriptionStatus::PastDue);
  EXPECT_EQ(updated->coupon_code, "SAVE");
  EXPECT_EQ(updated->shipping_address->city, "Springfield");
  // The comparison is on the exact stored text, so it fixes the key order and the rule that absent
  // parts are written as null and not left out.
  EXPECT_EQ(text("SELECT shipping_address FROM subscriptions"),
            R"({"line1":"1 Main St","line2":null,"city":"Springfield","state":null,"postal_code":"12345","country":"US"})");
  // An update with nothing set succeeds and changes no coupon. Because empty means "leave it",
  // this input has no way to say "remove the coupon".
  auto again = repo_->update(s.id, UpdateSubscription{});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->coupon_code, "SAVE");
  EXPECT_EQ(repo_->update(Uuid::new_v4(), changes).error().message(), "Record not found");
  UpdateSubscription bad;
  bad.discount_percent = dec("-0.01");
  EXPECT_EQ(repo_->update(s.id, bad).error().message(),
            "Invalid input: discount_percent - must be a fraction between 0 and 1");
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET billing_address = 'nope'"), SQLITE_OK);
  EXPECT_NE(repo_->get(s.id).error().message().find("Invalid JSON for subscription.billing_address: 'nope...'"),
            std::string::npos);
}

TEST_F(SubscriptionRepo, CyclesAreComputedFromTheSubscriptionAsStored) {
  // Lines: 3 x (10 x 2) = 60; no lines: the price.
  const SubscriptionPlan lined = active_plan("30.00", 3);
  // The plan's 30.00 is shared over three lines at 10 each. With a quantity of 2, every line comes
  // to 20, so the lines sum to 60, twice the plan's price. That gap is what shows the subtotal is
  // taken from the lines.
  const Subscription with_lines = subscribe(lined);
  ASSERT_EQ(with_lines.items.size(), 3u);
  EXPECT_EQ(with_lines.items[0].unit_price, dec("10"));
  EXPECT_EQ(with_lines.items[0].line_total, dec("20"));
  // Number 2, because subscribe has already created cycle 1.
  auto cycle = repo_->create_billing_cycle({with_lines.id, 2, at("2024-03-01T00:00:00Z"), at("2024-03-31T00:00:00Z")});
  ASSERT_TRUE(cycle.ok()) << cycle.error();
  EXPECT_EQ(cycle->subtotal, dec("60"));
  EXPECT_EQ(cycle->total, dec("60"));
  EXPECT_EQ(cycle->status, BillingCycleStatus::Scheduled);
  EXPECT_EQ(cycle->cycle_number, 2);

  const Subscription bare = subscribe(active_plan("29.99"));
  // The discount is larger than the price: 29.99 - 50 would be -20.01. The total stops at zero
  // while the discount keeps its full 50, so in this case subtotal less discount is not the total.
  ASSERT_EQ(raw_->exec("UPDATE subscriptions SET discount_amount = '50' WHERE id = '" + bare.id.to_string() + "'"),
            SQLITE_OK);
  auto zero = repo_->create_billing_cycle({bare.id, 2, at("2024-03-01T00:00:00Z"), at("2024-03-31T00:00:00Z")});
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->subtotal.to_string(), "29.99");
  EXPECT_EQ(zero->discount.to_string(), "50");  // stored as computed
  EXPECT_EQ(zero->total, Decimal::zero());
  EXPECT_EQ(zero->tax.to_string(), "0");

  // A cancelled subscription still gets cycles; an unknown one none.
  ASSERT_TRUE(repo_->cancel(bare.id, {}).ok());
  // Creating a cycle does not look at the subscription's status; it only needs the subscription to
  // exist.
  EXPECT_TRUE(repo_->create_billing_cycle({bare.id, 3, at("2024-04-01T00:00:00Z"), at("2024-05-01T00:00:00Z")}).ok());
  const long long cycles = count("billing_cycles");
  EXPECT_EQ(repo_->create_billing_cycle({Uuid::new_v4(), 1, at("2024-04-01T00:00:00Z"), at("2024-05-01T00:00:00Z")})
                .error()
                .message(),
            "Record not found");
  EXPECT_EQ(count("billing_cycles"), cycles);
}

TEST_F(SubscriptionRepo, CycleStatusUpdatesStampRetryAndClear) {
  const Subscription s = subscribe(active_plan("5"));
  const BillingCycle first = repo_->list_billing_cycles({}).value().at(0);
  // Values left over from an earlier attempt. The next status update must clear failure_reason but
  // keep payment_id.
  ASSERT_EQ(raw_->exec("UPDATE billing_cycles SET failure_reason = 'card', payment_id = 'pay_9'"), SQLITE_OK);
  auto failed = repo_->update_billing_cycle(first.id, BillingCycleStatus::Failed);
  ASSERT_TRUE(failed.ok()) << failed.error();
  EXPECT_EQ(failed->retry_count, 1);
  ASSERT_TRUE(failed->billed_at);
  EXPECT_FALSE(failed->failure_reason);
  EXPECT_EQ(failed->payment_id, "pay_9");
  // The retry count goes up on each update to Failed, even when the cycle is Failed already: 0, 1,
  // then 2.
  auto twice = repo_->update_billing_cycle(first.id, BillingCycleStatus::Failed);
  EXPECT_EQ(twice->retry_count, 2);
  // Not strictly greater, since two calls in quick succession may get the same clock reading.
  EXPECT_GE(*twice->billed_at, *failed->billed_at);
  // Skipped is no billing attempt, so neither the retry count nor the billed_at stamp moves.
  auto skipped = repo_->update_billing_cycle(first.id, BillingCycleStatus::Skipped);
  EXPECT_EQ(skipped->retry_count, 2);
  EXPECT_EQ(skipped->billed_at, twice->billed_at);
  EXPECT_EQ(repo_->update_billing_cycle(Uuid::new_v4(), BillingCycleStatus::Paid).error().message(),
            "Record not found");
  // Reading an unknown cycle gives an empty optional, whereas updating one, just above, is an
  // error.
  EXPECT_FALSE(repo_->get_billing_cycle(Uuid::new_v4()).value());
  (void)s;
}

TEST_F(SubscriptionRepo, CycleListFiltersByPeriodAndPages) {
  const Subscription s = subscribe(active_plan("5"), at("2024-01-01T00:00:00Z"));
  // Cycle numbers equal their months, February as 2 to June as 6, with January's cycle 1 coming
  // from subscribe. That makes six cycles, and the numbers checked below can be read as months.
  for (int month = 2; month <= 6; ++month) {
    const std::string start = "2024-0" + std::to_string(month) + "-01T00:00:00Z";
    const std::string end = "2024-0" + std::to_string(month) + "-28T00:00:00Z";
    ASSERT_TRUE(repo_->create_billing_cycle({s.id, month, at(start.c_str()), at(end.c_str())}).ok());
  }
  BillingCycleFilter filter;
  // Both bounds are inclusive. March starts exactly on the lower one and May ends exactly on the
  // upper one, so cycles 3, 4 and 5 remain.
  filter.period_start_from = at("2024-03-01T00:00:00Z");
  filter.period_end_to = at("2024-05-28T00:00:00Z");
  auto between = repo_->list_billing_cycles(filter).value();
  ASSERT_EQ(between.size(), 3u);
  EXPECT_EQ(between[0].cycle_number, 5);  // latest period first
  EXPECT_EQ(between[2].cycle_number, 3);
  BillingCycleFilter page;
  // With the latest first the order is 6, 5, 4, 3, 2, 1; passing over four leaves 2 and 1. No
  // limit is set, so the offset has to work without one.
  page.offset = 4;
  auto rest = repo_->list_billing_cycles(page).value();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[1].cycle_number, 1);
}

TEST_F(SubscriptionRepo, RecordEventWritesWhateverTypeItIsGiven) {
  const Subscription s = subscribe(active_plan("5"));
  auto event = repo_->record_event(s.id, SubscriptionEventType::DiscountApplied, std::nullopt);
  ASSERT_TRUE(event.ok()) << event.error();
  // A missing description is stored as empty text.
  EXPECT_EQ(event->description, "");
  auto events = repo_->get_events(s.id).value();
  // Two events come from subscribe and the third is the one just recorded, which is listed first.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, event->id);
  EXPECT_EQ(text("SELECT event_type FROM subscription_events WHERE id = '" + event->id.to_string() + "'"),
            "discount_applied");
  // Nothing looks the subscription up beforehand, so an unknown id shows up as the database's
  // foreign key error and not as "Record not found".
  EXPECT_EQ(repo_->record_event(Uuid::new_v4(), SubscriptionEventType::Renewed, "x").error().message(),
            "Database error: Insert error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(repo_->get_events(Uuid::new_v4()).value().empty());
}

TEST_F(SubscriptionRepo, IntervalsAreFixedLengthsOfTime) {
  // A period of 30 days, not a calendar month: 2024 is a leap year, so 31 January plus 30 days
  // passes 29 February and lands on 1 March.
  EXPECT_EQ(subscribe(active_plan("5"), at("2024-01-31T10:00:00Z")).current_period_end.to_rfc3339(),
            "2024-03-01T10:00:00+00:00");
  // A year is 365 days. In leap year 2024 that ends one day short of the next 1 January, on 31
  // December.
  EXPECT_EQ(subscribe(active_plan("5", 0, 0, BillingInterval::Annual), at("2024-01-01T08:30:00Z"))
                .current_period_end.to_rfc3339(),
            "2024-12-31T08:30:00+00:00");
  // A custom plan without its own length runs 30 days; with one, that many.
  EXPECT_EQ(subscribe(active_plan("5", 0, 0, BillingInterval::Custom), at("2024-01-01T00:00:00Z"))
                .current_period_end.to_rfc3339(),
            "2024-01-31T00:00:00+00:00");
  CreateSubscriptionPlan custom;
  custom.name = "Ten days";
  custom.price = dec("1");
  custom.billing_interval = BillingInterval::Custom;
  custom.custom_interval_days = 10;
  const Uuid ten = repo_->create_plan(std::move(custom)).value().id;
  // A new plan is a draft, so it is activated before it is subscribed to.
  const Subscription s = subscribe(repo_->activate_plan(ten).value(), at("2024-01-01T00:00:00Z"));
  EXPECT_EQ(s.current_period_end.to_rfc3339(), "2024-01-11T00:00:00+00:00");
  EXPECT_EQ(s.created_at, s.started_at);
  // Skipping moves the next billing date on by one more interval of the plan's own length: 11
  // January plus 10 days is 21 January.
  auto skipped = repo_->skip_next_cycle(s.id, std::nullopt);
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  EXPECT_EQ(skipped->next_billing_date->to_rfc3339(), "2024-01-21T00:00:00+00:00");
  // An instant past year 9999 is refused before anything is written.
  const long long events = count("subscription_events");
  CreateSubscription beyond;
  beyond.customer_id = customer();
  beyond.plan_id = active_plan("5", 0, 0, BillingInterval::Annual).id;
  // Adding 365 days to this start would land in the year 10000.
  beyond.started_at = at("9999-12-01T00:00:00Z");
  EXPECT_EQ(repo_->subscribe(beyond).error().message(), "Validation error: `DateTime + TimeDelta` overflowed");
  EXPECT_EQ(count("subscription_events"), events);
}

TEST_F(SubscriptionRepo, EightNumberCollisionsEndTheCall) {
  // Every attempt's number collides.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER collide BEFORE INSERT ON subscriptions BEGIN "
                       "SELECT RAISE(ABORT, 'UNIQUE constraint failed: subscriptions.subscription_number'); END"),
            SQLITE_OK);
  // The trigger raises the same message SQLite gives for a repeated number, so drawing a new
  // number cannot help. Once the attempts run out, the caller gets that last error unchanged.
  CreateSubscription input;
  input.customer_id = customer();
  input.plan_id = active_plan("5").id;
  EXPECT_EQ(repo_->subscribe(input).error().message(),
            "Database error: Insert error: UNIQUE constraint failed: subscriptions.subscription_number");
  // Counts cannot be negative, so a sum of zero means that all three tables are empty and no
  // attempt left a partial subscription.
  EXPECT_EQ(count("subscriptions") + count("billing_cycles") + count("subscription_events"), 0);
}

TEST(SubscriptionRules, AmountChecksReportInOrder) {
  FieldIssues issues;
  // Issues are appended for every bad amount instead of stopping at the first. The arguments are
  // price, setup fee, discount percent and discount amount, and the issues follow that order.
  validate_subscription_amounts(issues, dec("-1"), dec("-1"), dec("2"), dec("-1"));
  ASSERT_EQ(issues.size(), 4u);
  EXPECT_EQ(issues[0], (std::pair<std::string, std::string>{"price", "cannot be negative"}));
  EXPECT_EQ(issues[1].first, "setup_fee");
  EXPECT_EQ(issues[2], (std::pair<std::string, std::string>{"discount_percent", "must be a fraction between 0 and 1"}));
  EXPECT_EQ(issues[3].first, "discount_amount");
  // Zero is allowed for every amount, both ends of the 0 to 1 range are allowed for the percent,
  // and an absent amount is not checked. Both calls append to the same list, so an issue from
  // either would show.
  FieldIssues none;
  validate_subscription_amounts(none, dec("0"), std::nullopt, dec("0"), std::nullopt);
  validate_subscription_amounts(none, std::nullopt, dec("0"), dec("1"), dec("0"));
  EXPECT_TRUE(none.empty());
}

TEST(SubscriptionRules, CycleAmountsRoundToTheCurrencysPlaces) {
  const CurrencyCode usd = CurrencyCode::parse("USD").value();
  const CurrencyCode jpy = CurrencyCode::parse("JPY").value();
  // 0.10 x 29.99 = 2.999, which rounds to 3.00. The total is taken from the rounded discount:
  // 29.99 - 3.00 = 26.99.
  auto ten_off = compute_cycle_amounts({}, dec("29.99"), dec("0.10"), std::nullopt, usd).value();
  EXPECT_EQ(ten_off.discount.to_string(), "3.00");
  EXPECT_EQ(ten_off.total.to_string(), "26.99");
  EXPECT_EQ(ten_off.tax.to_string(), "0");
  // Half to even: 0.125 -> 0.12, 0.135 -> 0.14.
  EXPECT_EQ(compute_cycle_amounts({}, dec("1.25"), dec("0.1"), std::nullopt, usd).value().discount.to_string(),
            "0.12");
  EXPECT_EQ(compute_cycle_amounts({}, dec("1.35"), dec("0.1"), std::nullopt, usd).value().discount.to_string(),
            "0.14");
  // 0.15 x 1005 + 1 = 151.75, which rounds to 152 with no decimal places; 1005 - 152 = 853.
  auto yen = compute_cycle_amounts({}, dec("1005"), dec("0.15"), dec("1"), jpy).value();
  EXPECT_EQ(yen.discount.to_string(), "152");
  EXPECT_EQ(yen.total.to_string(), "853");
  // When there are lines, the price of 99 is ignored. The lines sum to 30.005, a tie that goes to
  // the even 30.00.
  const Decimal lines[] = {dec("10.005"), dec("20")};
  auto summed = compute_cycle_amounts(lines, dec("99"), std::nullopt, std::nullopt, usd).value();
  EXPECT_EQ(summed.subtotal.to_string(), "30.00");
  EXPECT_EQ(summed.total.to_string(), "30.00");
  // The price divided by the number of lines, rounded to the currency's places: 10 / 3 gives 3.33.
  EXPECT_EQ(shared_unit_price(dec("10"), 3, usd).value().to_string(), "3.33");
  EXPECT_EQ(shared_unit_price(dec("30.00"), 3, usd).value(), dec("10"));
  // With a count of zero the price comes back whole, and no division by zero takes place.
  EXPECT_EQ(shared_unit_price(dec("7"), 0, jpy).value().to_string(), "7");
}

}  // namespace
}  // namespace kestrune::subscriptions
