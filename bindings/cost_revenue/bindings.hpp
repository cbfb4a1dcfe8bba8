// The method entry points of CostAccountingApi and RevenueRecognition that
// classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune::py {

#define KPY_COST_REVENUE_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_COST_REVENUE_METHOD(cost_get_item_cost);
KPY_COST_REVENUE_METHOD(cost_set_item_cost);
KPY_COST_REVENUE_METHOD(cost_update_average_cost);
KPY_COST_REVENUE_METHOD(cost_get_inventory_valuation);
PyObject* cost_get_total_inventory_value(PyObject* self, PyObject*);

// The six texts of a PerformanceObligationInput, checked only for their
// Python types until create_contract reads them.
struct PerformanceObligationInputPy {
  std::string description;
  std::string allocated_amount;
  std::string recognition_method;
  std::optional<std::string> standalone_selling_price;
  std::optional<std::string> recognition_start;
  std::optional<std::string> recognition_end;
};

PyObject* construct_performance_obligation_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// The texts the cost-method, recognition-method and contract-status
// arguments are read against (their parse tables), for the stub.
std::vector<std::string> valuation_method_texts();
std::vector<std::string> recognition_method_texts();
std::vector<std::string> revenue_contract_status_texts();
KPY_COST_REVENUE_METHOD(revenue_create_contract);
KPY_COST_REVENUE_METHOD(revenue_get_contract);
KPY_COST_REVENUE_METHOD(revenue_list_contracts);
KPY_COST_REVENUE_METHOD(revenue_update_contract);
KPY_COST_REVENUE_METHOD(revenue_list_obligations);
KPY_COST_REVENUE_METHOD(revenue_generate_schedule);
KPY_COST_REVENUE_METHOD(revenue_get_schedule);
KPY_COST_REVENUE_METHOD(revenue_recognize);

}  // namespace kestrune::py
