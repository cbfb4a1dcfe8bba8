// Python methods of Subscriptions: each converts its arguments, runs one
// subscription storage operation and hands back the record objects. Engine
// failures are raised with the method's prefix ("Failed to pause
// subscription: ").
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/subscriptions/bindings.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/subscriptions/repository.hpp"

namespace kestrune::py {
namespace {

namespace subs = kestrune::subscriptions;

// A Method holds the call's label, its parameter list and the prefix for engine failures.
// constexpr matters because run_method takes it as a template argument, while run_id_method takes
// it as an ordinary one.
constexpr Method kCreatePlan{"Subscriptions.create_plan()", kSubscriptionsCreatePlanParams,
                             "Failed to create plan: "};
constexpr Method kGetPlan{"Subscriptions.get_plan()", kSubscriptionsGetPlanParams, "Failed to get plan: "};
constexpr Method kListPlans{"Subscriptions.list_plans()", kSubscriptionsListPlansParams,
                            "Failed to list plans: "};
constexpr Method kActivatePlan{"Subscriptions.activate_plan()", kSubscriptionsActivatePlanParams,
                               "Failed to activate plan: "};
constexpr Method kArchivePlan{"Subscriptions.archive_plan()", kSubscriptionsArchivePlanParams,
                              "Failed to archive plan: "};
constexpr Method kSubscribe{"Subscriptions.subscribe()", kSubscriptionsSubscribeParams,
                            "Failed to create subscription: "};
constexpr Method kGet{"Subscriptions.get()", kSubscriptionsGetParams, "Failed to get subscription: "};
// Shares its prefix with kGet, so the message alone does not tell which of the two lookups failed.
constexpr Method kGetByNumber{"Subscriptions.get_by_number()", kSubscriptionsGetByNumberParams,
                              "Failed to get subscription: "};
constexpr Method kList{"Subscriptions.list()", kSubscriptionsListParams, "Failed to list subscriptions: "};
constexpr Method kPause{"Subscriptions.pause()", kSubscriptionsPauseParams, "Failed to pause subscription: "};
constexpr Method kResume{"Subscriptions.resume()", kSubscriptionsResumeParams,
                         "Failed to resume subscription: "};
constexpr Method kCancel{"Subscriptions.cancel()", kSubscriptionsCancelParams,
                         "Failed to cancel subscription: "};
constexpr Method kSkip{"Subscriptions.skip_next_cycle()", kSubscriptionsSkipNextCycleParams,
                       "Failed to skip billing cycle: "};
constexpr Method kListCycles{"Subscriptions.list_billing_cycles()", kSubscriptionsListBillingCyclesParams,
                             "Failed to list billing cycles: "};
constexpr Method kGetCycle{"Subscriptions.get_billing_cycle()", kSubscriptionsGetBillingCycleParams,
                           "Failed to get billing cycle: "};
constexpr Method kEvents{"Subscriptions.get_events()", kSubscriptionsGetEventsParams,
                         "Failed to get events: "};

// ValueError with the reader's message when the text names no value.
template <typename E>
bool read_text_choice(Result<E, std::string> read, std::optional<E>& out) {
  // Returning the result of fail_value lets a caller leave its step at once with the error set;
  // out stays as it was.
  if (!read.ok()) return fail_value(read.error());
  out = read.value();
  return true;
}

// Moves the record out of its argument, so the caller's variable is spent afterwards; the methods
// call this once, in their last step.
PyObject* plan_object(subs::SubscriptionPlan& plan) { return create_py_object(cls::SubscriptionPlan, std::move(plan)); }
PyObject* subscription_object(subs::Subscription& s) { return create_py_object(cls::Subscription, std::move(s)); }

// The methods that take one plan id and hand back the plan.
using PlanOperation = Result<subs::SubscriptionPlan, CommerceError> (subs::SubscriptionRepository::*)(
    const Uuid&) const;
// Activating and archiving differ only in the repository method, passed as a pointer to member
// that has to match PlanOperation, const included. KPY_ROAD_ARGS stands for the four parameters
// from self to kwnames.
PyObject* run_plan_change(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, PlanOperation operation) {
  subs::SubscriptionPlan plan;
  // plain_uuid_text reads the id before the first lambda runs, and the last lambda runs once take
  // has filled plan. get() is there because the built-in ->* needs a raw pointer, while the other
  // methods can use -> on the same handle.
  return run_id_method(
      method, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take((c.database().subscriptions().get()->*operation)(id), plan); },
      [&] { return plan_object(plan); });
}

}  // namespace

// Works in three steps that share the locals by reference: read the Python arguments, convert them
// and call storage, build the result. A step that returns false ends the call with its error, so a
// later step can rely on what the earlier ones filled. The other run_method calls follow the same
// plan.
KPY_API_METHOD(subscriptions_create_plan) {
  subs::CreateSubscriptionPlan input;
  double price = 0.0;
  std::optional<std::string> interval, currency;
  std::optional<double> setup_fee;
  subs::SubscriptionPlan created;
  return run_method<kCreatePlan>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The chain stops at the first bad argument. code is optional in the engine's input but
        // required here, so emplace() makes the string that text_arg fills. billing_interval_count
        // lands in custom_interval_days and leaves billing_interval alone.
        return text_arg(s, kCreatePlan["code"], input.code.emplace()) && text_arg(s, kCreatePlan["name"], input.name) &&
               f64_arg(s, kCreatePlan["price"], price) &&
               optional_text_arg(s, kCreatePlan["billing_interval"], interval) &&
               optional_i32_arg(s, kCreatePlan["billing_interval_count"], input.custom_interval_days) &&
               optional_text_arg(s, kCreatePlan["description"], input.description) &&
               optional_text_arg(s, kCreatePlan["currency"], currency) &&
               optional_f64_arg(s, kCreatePlan["setup_fee"], setup_fee) &&
               optional_i32_arg(s, kCreatePlan["trial_days"], input.trial_days);
      },
      [&](Call& c) {
        // When the text is omitted, input keeps the default interval of CreateSubscriptionPlan.
        if (interval) {
          std::optional<subs::BillingInterval> chosen;
          if (!read_text_choice(subs::read_billing_interval_choice(*interval), chosen)) return false;
          input.billing_interval = *chosen;
        }
        // input.price is a plain Decimal while the converter fills an optional, hence the detour;
        // the dereference is reached only after a successful conversion.
        std::optional<Decimal> exact_price;
        if (!decimal_from_f64_arg(price, "price", exact_price)) return false;
        input.price = *exact_price;
        // This step cannot refuse the call: "eur" gives EUR, while "EURO" gives USD.
        input.currency = subs::plan_currency_or_usd(currency);
        // The fee is optional on both sides, so an omitted one stays empty in storage and becomes
        // 0.0 only in the getter.
        if (!decimal_from_f64_arg(setup_fee, "setup_fee", input.setup_fee)) return false;
        return c.take(c.database().subscriptions()->create_plan(std::move(input)), created);
      },
      [&] { return plan_object(created); });
}

// A missing plan counts as success with found left empty, which optional_record turns into None;
// exceptions are left for a malformed id or an engine failure.
KPY_API_METHOD(subscriptions_get_plan) {
  std::optional<subs::SubscriptionPlan> found;
  return run_id_method(
      kGetPlan, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().subscriptions()->get_plan(id), found); },
      [&] { return optional_record(cls::SubscriptionPlan, found); });
}

// The choice texts wait in locals until the second step converts them; limit and offset need no
// conversion and go straight into filter.
KPY_API_METHOD(subscriptions_list_plans) {
  std::optional<std::string> status, interval;
  subs::SubscriptionPlanFilter filter;
  std::vector<subs::SubscriptionPlan> rows;
  return run_method<kListPlans>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListPlans["status"], status) &&
               optional_text_arg(s, kListPlans["billing_interval"], interval) &&
               optional_u32_arg(s, kListPlans["limit"], filter.limit) &&
               optional_u32_arg(s, kListPlans["offset"], filter.offset);
      },
      [&](Call& c) {
        // Testing interval first guards the dereference and leaves an omitted filter unset. The
        // interval is checked before the status, so with both wrong the error is about the
        // interval.
        if (interval && !read_text_choice(subs::read_billing_interval_choice(*interval), filter.billing_interval))
          return false;
        if (status && !read_text_choice(subs::read_plan_status_filter(*status), filter.status)) return false;
        return c.take(c.database().subscriptions()->list_plans(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::SubscriptionPlan, std::move(rows)); });
}

KPY_API_METHOD(subscriptions_activate_plan) {
  return run_plan_change(kActivatePlan, KPY_ROAD_ARGS, &subs::SubscriptionRepository::activate_plan);
}

KPY_API_METHOD(subscriptions_archive_plan) {
  return run_plan_change(kArchivePlan, KPY_ROAD_ARGS, &subs::SubscriptionRepository::archive_plan);
}

// The id texts are views of the Python arguments, which the caller keeps alive for the length of
// the call; the second step turns them into Uuid values, and no view is kept after that.
KPY_API_METHOD(subscriptions_subscribe) {
  std::string_view customer_text, plan_text;
  std::optional<bool> skip_trial;
  std::optional<double> price;
  subs::Subscription created;
  return run_method<kSubscribe>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kSubscribe["customer_id"], customer_text) &&
               text_view_arg(s, kSubscribe["plan_id"], plan_text) &&
               optional_bool_arg(s, kSubscribe["skip_trial"], skip_trial) &&
               optional_f64_arg(s, kSubscribe["price"], price);
      },
      [&](Call& c) {
        subs::CreateSubscription input;
        // Each id has its own message, so the caller learns which one is malformed, the customer's
        // first. An omitted price stays empty and means the plan's price, while 0 is a real price,
        // so the two have to stay distinct.
        if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id) ||
            !uuid_arg_or(plan_text, "Invalid plan UUID", input.plan_id) ||
            !decimal_from_f64_arg(price, "price", input.price))
          return false;
        input.skip_trial = skip_trial;
        if (!c.take(c.database().subscriptions()->subscribe(std::move(input)), created)) return false;
        // Counted only after storage has accepted the subscription; counting earlier would include
        // refused calls, such as one for a draft plan.
        c.metrics().count(c.metrics().subscriptions_created);
        return true;
      },
      [&] { return subscription_object(created); });
}

KPY_API_METHOD(subscriptions_get) {
  std::optional<subs::Subscription> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().subscriptions()->get(id), found); },
      [&] { return optional_record(cls::Subscription, found); });
}

// The number is not a UUID, so this goes through run_method and passes the text on as given,
// without trimming or changing case.
KPY_API_METHOD(subscriptions_get_by_number) {
  std::string number;
  std::optional<subs::Subscription> found;
  return run_method<kGetByNumber>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetByNumber["number"], number); },
      [&](Call& c) { return c.take(c.database().subscriptions()->get_by_number(number), found); },
      [&] { return optional_record(cls::Subscription, found); });
}

// Customer, plan and status are checked in that order before storage is called, so a malformed
// filter is refused, not ignored.
KPY_API_METHOD(subscriptions_list) {
  std::optional<std::string> customer, plan, status;
  subs::SubscriptionFilter filter;
  std::vector<subs::Subscription> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["customer_id"], customer) && optional_text_arg(s, kList["plan_id"], plan) &&
               optional_text_arg(s, kList["status"], status) && optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!optional_uuid_arg_or(customer, "Invalid customer UUID", filter.customer_id) ||
            !optional_uuid_arg_or(plan, "Invalid plan UUID", filter.plan_id))
          return false;
        // Takes the filter's spelling, "past_due", not the "pastdue" that a record shows.
        if (status && !read_text_choice(subs::read_subscription_status_filter(*status), filter.status)) return false;
        return c.take(c.database().subscriptions()->list(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::Subscription, std::move(rows)); });
}

// There is a reason beside the id, so this uses run_method and reads the id itself in the second
// step. An omitted reason stays unset in request, which leaves the default event text to the
// engine.
KPY_API_METHOD(subscriptions_pause) {
  std::string_view id_text;
  subs::PauseSubscription request;
  subs::Subscription paused;
  return run_method<kPause>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kPause["id"], id_text) &&
                            optional_text_arg(s, kPause["reason"], request.reason); },
      [&](Call& c) {
        Uuid id;
        // The && keeps pause from running with an id that was not filled.
        return plain_uuid_text(id_text, id) &&
               c.take(c.database().subscriptions()->pause(id, std::move(request)), paused);
      },
      [&] { return subscription_object(paused); });
}

// Whether the subscription is paused is not tested here; a refusal comes back from the repository
// as an engine failure and is raised with the prefix of kResume.
KPY_API_METHOD(subscriptions_resume) {
  subs::Subscription resumed;
  return run_id_method(
      kResume, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().subscriptions()->resume(id), resumed); },
      [&] { return subscription_object(resumed); });
}

// immediate stays optional in request, so choosing the default is left to the engine. The returned
// record is the one after the change: its status reads "cancelled" or "expired", depending on
// which way was taken.
KPY_API_METHOD(subscriptions_cancel) {
  std::string_view id_text;
  subs::CancelSubscription request;
  subs::Subscription cancelled;
  return run_method<kCancel>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCancel["id"], id_text) &&
               optional_bool_arg(s, kCancel["immediate"], request.immediate) &&
               optional_text_arg(s, kCancel["reason"], request.reason);
      },
      [&](Call& c) {
        Uuid id;
        return plain_uuid_text(id_text, id) &&
               c.take(c.database().subscriptions()->cancel(id, std::move(request)), cancelled);
      },
      [&] { return subscription_object(cancelled); });
}

// Storage takes the bare optional reason here, not a request record as pause and cancel do.
KPY_API_METHOD(subscriptions_skip_next_cycle) {
  std::string_view id_text;
  std::optional<std::string> reason;
  subs::Subscription skipped;
  return run_method<kSkip>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kSkip["id"], id_text) && optional_text_arg(s, kSkip["reason"], reason); },
      [&](Call& c) {
        Uuid id;
        return plain_uuid_text(id_text, id) &&
               c.take(c.database().subscriptions()->skip_next_cycle(id, std::move(reason)), skipped);
      },
      [&] { return subscription_object(skipped); });
}

// An omitted subscription_id lists the cycles of every subscription, while a malformed one is an
// error, so a bad id cannot widen the listing.
KPY_API_METHOD(subscriptions_list_billing_cycles) {
  std::optional<std::string> subscription, status;
  subs::BillingCycleFilter filter;
  std::vector<subs::BillingCycle> rows;
  return run_method<kListCycles>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListCycles["subscription_id"], subscription) &&
               optional_text_arg(s, kListCycles["status"], status) &&
               optional_u32_arg(s, kListCycles["limit"], filter.limit) &&
               optional_u32_arg(s, kListCycles["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!optional_uuid_arg_or(subscription, "Invalid subscription UUID", filter.subscription_id)) return false;
        if (status && !read_text_choice(subs::read_billing_cycle_status_filter(*status), filter.status)) return false;
        return c.take(c.database().subscriptions()->list_billing_cycles(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::BillingCycle, std::move(rows)); });
}

KPY_API_METHOD(subscriptions_get_billing_cycle) {
  std::optional<subs::BillingCycle> found;
  return run_id_method(
      kGetCycle, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().subscriptions()->get_billing_cycle(id), found); },
      [&] { return optional_record(cls::BillingCycle, found); });
}

// The id is the subscription's, not an event's. There is no limit or offset, so rows holds the
// whole history in memory before the Python list is made.
KPY_API_METHOD(subscriptions_get_events) {
  std::vector<subs::SubscriptionEvent> rows;
  return run_id_method(
      kEvents, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().subscriptions()->get_events(id), rows); },
      [&] { return create_py_list(cls::SubscriptionEvent, std::move(rows)); });
}

}  // namespace kestrune::py
