// The method entry points of CostAccountingApi and RevenueRecognition that
// classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

#define KPY_COST_REVENUE_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_COST_REVENUE_METHOD(cost_get_item_cost);
inline constexpr Param kCostGetItemCostParams[] = {{"sku", "str"}};
KPY_COST_REVENUE_METHOD(cost_set_item_cost);
// None and 0.0 mean different things for the four costs: None leaves the part of an existing
// record unchanged, while 0.0 is a cost to store.
inline constexpr Param kCostSetItemCostParams[] = {
    {"sku", "str"},
    {"standard_cost", "float | None", "None"},
    {"material_cost", "float | None", "None"},
    {"labor_cost", "float | None", "None"},
    {"overhead_cost", "float | None", "None"},
};
KPY_COST_REVENUE_METHOD(cost_update_average_cost);
inline constexpr Param kCostUpdateAverageCostParams[] = {
    {"sku", "str"},
    {"quantity", "float"},
    {"unit_cost", "float"},
};
KPY_COST_REVENUE_METHOD(cost_get_inventory_valuation);
inline constexpr Param kCostGetInventoryValuationParams[] = {
    {"cost_method", "str | None @ValuationMethod", "None"},
};
// A method without arguments takes CPython's two-parameter form, whose second parameter is unused,
// so the macro above does not fit and no parameter table exists.
PyObject* cost_get_total_inventory_value(PyObject* self, PyObject*);

// The six texts of a PerformanceObligationInput, checked only for their
// Python types until create_contract reads them.
struct PerformanceObligationInputPy {
  std::string description;
  std::string allocated_amount;
  std::string recognition_method;
  // The dates stay optional because only ratable_over_time needs them, and that cannot be judged
  // until recognition_method is read too.
  std::optional<std::string> standalone_selling_price;
  std::optional<std::string> recognition_start;
  std::optional<std::string> recognition_end;
};

// Takes the type instead of a self, because the object does not exist until this function makes
// it.
PyObject* construct_performance_obligation_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// The rows follow the field order of PerformanceObligationInputPy; the first three have no default
// and must be given.
inline constexpr Param kConstructPerformanceObligationInputParams[] = {
    {"description", "str"},
    {"allocated_amount", "str"},
    {"recognition_method", "str @!RevenueRecognitionMethod"},
    {"standalone_selling_price", "str | None", "None"},
    {"recognition_start", "str | None", "None"},
    {"recognition_end", "str | None", "None"},
};

// The texts the cost-method, recognition-method and contract-status
// arguments are read against (their parse tables), for the stub.
std::vector<std::string> valuation_method_texts();
std::vector<std::string> recognition_method_texts();
std::vector<std::string> revenue_contract_status_texts();
KPY_COST_REVENUE_METHOD(revenue_create_contract);
inline constexpr Param kRevenueCreateContractParams[] = {
    {"customer_id", "str"},
    {"transaction_price", "str"},
    {"effective_date", "str"},
    {"obligations", "Sequence[PerformanceObligationInput]"},
    {"contract_number", "str | None", "None"},
    {"order_id", "str | None", "None"},
    {"invoice_id", "str | None", "None"},
    {"currency", "str | None", "None"},
};
KPY_COST_REVENUE_METHOD(revenue_get_contract);
inline constexpr Param kRevenueGetContractParams[] = {{"id", "str"}};
KPY_COST_REVENUE_METHOD(revenue_list_contracts);
inline constexpr Param kRevenueListContractsParams[] = {
    {"customer_id", "str | None", "None"},
    {"order_id", "str | None", "None"},
    {"invoice_id", "str | None", "None"},
    {"status", "str | None @RevenueContractStatus", "None"},
    {"effective_from", "str | None", "None"},
    {"effective_to", "str | None", "None"},
    {"search", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_COST_REVENUE_METHOD(revenue_update_contract);
// None stands for unchanged, so passing None cannot clear an order_id or invoice_id that is
// already set.
inline constexpr Param kRevenueUpdateContractParams[] = {
    {"id", "str"},
    {"order_id", "str | None", "None"},
    {"invoice_id", "str | None", "None"},
    {"status", "str | None @RevenueContractStatus", "None"},
    {"effective_date", "str | None", "None"},
};
KPY_COST_REVENUE_METHOD(revenue_list_obligations);
inline constexpr Param kRevenueListObligationsParams[] = {{"contract_id", "str"}};
KPY_COST_REVENUE_METHOD(revenue_generate_schedule);
inline constexpr Param kRevenueGenerateScheduleParams[] = {{"obligation_id", "str"}};
KPY_COST_REVENUE_METHOD(revenue_get_schedule);
inline constexpr Param kRevenueGetScheduleParams[] = {{"obligation_id", "str"}};
KPY_COST_REVENUE_METHOD(revenue_recognize);
// The cut-off date has no default, so the caller has to name it.
inline constexpr Param kRevenueRecognizeParams[] = {{"obligation_id", "str"}, {"through", "str"}};

}  // namespace kestrune::py
