// The method entry points of Erc8004 that classes.cpp lists. The data
// classes hold the engine's records as read and render an attribute (UUID
// and instant texts, 64- and 128-bit integers as decimal text) only when
// Python reads it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::py {

#define KPY_ERC8004_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// Identities.
KPY_ERC8004_METHOD(erc8004_register_identity);
KPY_ERC8004_METHOD(erc8004_get_identity);
KPY_ERC8004_METHOD(erc8004_get_identity_by_wallet);
KPY_ERC8004_METHOD(erc8004_update_identity);
KPY_ERC8004_METHOD(erc8004_set_agent_wallet);
KPY_ERC8004_METHOD(erc8004_clear_agent_wallet);
KPY_ERC8004_METHOD(erc8004_list_identities);
KPY_ERC8004_METHOD(erc8004_count_identities);

// Reputation.
KPY_ERC8004_METHOD(erc8004_give_feedback);
KPY_ERC8004_METHOD(erc8004_revoke_feedback);
KPY_ERC8004_METHOD(erc8004_read_feedback);
KPY_ERC8004_METHOD(erc8004_read_all_feedback);
KPY_ERC8004_METHOD(erc8004_feedback_summary);

// Validation.
KPY_ERC8004_METHOD(erc8004_request_validation);
KPY_ERC8004_METHOD(erc8004_respond_validation);
KPY_ERC8004_METHOD(erc8004_validation_status);
KPY_ERC8004_METHOD(erc8004_validation_summary);

#undef KPY_ERC8004_METHOD

}  // namespace kestrune::py
