// The method entry points of Subscriptions that classes.cpp lists. The record
// objects hold the engine's records as read and render the attributes Python
// sees (floats, RFC 3339 texts, lower-cased variant names) when read.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

#define KPY_SUBSCRIPTIONS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_SUBSCRIPTIONS_METHOD(subscriptions_create_plan);
inline constexpr Param kSubscriptionsCreatePlanParams[] = {
    {"code", "str"},
    {"name", "str"},
    {"price", "float"},
    {"billing_interval", "str | None @BillingInterval", "None"},
    {"billing_interval_count", "int | None", "None"},
    {"description", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"setup_fee", "float | None", "None"},
    {"trial_days", "int | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_plan);
inline constexpr Param kSubscriptionsGetPlanParams[] = {{"id", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_list_plans);
inline constexpr Param kSubscriptionsListPlansParams[] = {
    {"status", "str | None @SubscriptionPlanStatus", "None"},
    {"billing_interval", "str | None @BillingInterval", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_activate_plan);
inline constexpr Param kSubscriptionsActivatePlanParams[] = {{"id", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_archive_plan);
inline constexpr Param kSubscriptionsArchivePlanParams[] = {{"id", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_subscribe);
inline constexpr Param kSubscriptionsSubscribeParams[] = {
    {"customer_id", "str"},
    {"plan_id", "str"},
    {"skip_trial", "bool | None", "None"},
    {"price", "float | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get);
inline constexpr Param kSubscriptionsGetParams[] = {{"id", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_by_number);
inline constexpr Param kSubscriptionsGetByNumberParams[] = {{"number", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_list);
inline constexpr Param kSubscriptionsListParams[] = {
    {"customer_id", "str | None", "None"},
    {"plan_id", "str | None", "None"},
    {"status", "str | None @SubscriptionStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_pause);
inline constexpr Param kSubscriptionsPauseParams[] = {{"id", "str"}, {"reason", "str | None", "None"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_resume);
inline constexpr Param kSubscriptionsResumeParams[] = {{"id", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_cancel);
inline constexpr Param kSubscriptionsCancelParams[] = {
    {"id", "str"},
    {"immediate", "bool | None", "None"},
    {"reason", "str | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_skip_next_cycle);
inline constexpr Param kSubscriptionsSkipNextCycleParams[] = {
    {"id", "str"},
    {"reason", "str | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_list_billing_cycles);
inline constexpr Param kSubscriptionsListBillingCyclesParams[] = {
    {"subscription_id", "str | None", "None"},
    {"status", "str | None @BillingCycleStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_billing_cycle);
inline constexpr Param kSubscriptionsGetBillingCycleParams[] = {{"id", "str"}};
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_events);
inline constexpr Param kSubscriptionsGetEventsParams[] = {{"subscription_id", "str"}};

#undef KPY_SUBSCRIPTIONS_METHOD

}  // namespace kestrune::py
