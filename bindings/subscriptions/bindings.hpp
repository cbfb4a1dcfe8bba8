// The method entry points of Subscriptions that classes.cpp lists. The record
// objects hold the engine's records as read and render the attributes Python
// sees (floats, RFC 3339 texts, lower-cased variant names) when read.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::py {

#define KPY_SUBSCRIPTIONS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_SUBSCRIPTIONS_METHOD(subscriptions_create_plan);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_plan);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_list_plans);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_activate_plan);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_archive_plan);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_subscribe);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_by_number);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_list);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_pause);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_resume);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_cancel);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_skip_next_cycle);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_list_billing_cycles);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_billing_cycle);
KPY_SUBSCRIPTIONS_METHOD(subscriptions_get_events);

#undef KPY_SUBSCRIPTIONS_METHOD

}  // namespace kestrune::py
