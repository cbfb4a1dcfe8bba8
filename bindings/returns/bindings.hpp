// The returns and warranties area's Python-facing records and the method
// entry points that classes.cpp lists. Return, Warranty and WarrantyClaim
// hold the engine records as they are and render a field when Python reads
// it; CreateReturnItemInput holds the Python values as given until
// Returns.create reads them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/returns/model.hpp"
#include "engine/domains/warranties/model.hpp"

namespace kestrune::py {

using ReturnPy = returns::Return;
using WarrantyPy = warranties::Warranty;
using WarrantyClaimPy = warranties::WarrantyClaim;

struct CreateReturnItemInputPy {
  std::string order_item_id;
  std::int32_t quantity = 0;
};

#define KPY_RETURNS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_RETURNS_METHOD(returns_create);
inline constexpr Param kReturnsCreateParams[] = {
    {"order_id", "str"},
    {"reason", "str @ReturnReason"},
    {"items", "Sequence[CreateReturnItemInput]"},
    {"reason_details", "str | None", "None"},
    {"idempotency_key", "str | None", "None"},
};
KPY_RETURNS_METHOD(returns_get);
inline constexpr Param kReturnsGetParams[] = {{"id", "str"}};
KPY_RETURNS_METHOD(returns_approve);
inline constexpr Param kReturnsApproveParams[] = {{"id", "str"}};
KPY_RETURNS_METHOD(returns_reject);
inline constexpr Param kReturnsRejectParams[] = {{"id", "str"}, {"reason", "str"}};
PyObject* returns_list(PyObject* self, PyObject*);   // METH_NOARGS
PyObject* returns_count(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* return_repr(PyObject* self);
PyObject* construct_create_return_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructCreateReturnItemInputParams[] = {
    {"order_item_id", "str"},
    {"quantity", "int"},
};

// The reasons Returns.create names (its reading table, then "other"), for the stub.
std::vector<std::string> return_reason_texts();

KPY_RETURNS_METHOD(warranties_create);
inline constexpr Param kWarrantiesCreateParams[] = {
    {"customer_id", "str"},
    {"product_id", "str | None", "None"},
    {"order_id", "str | None", "None"},
    {"duration_months", "int | None", "None"},
};
KPY_RETURNS_METHOD(warranties_get);
inline constexpr Param kWarrantiesGetParams[] = {{"id", "str"}};
PyObject* warranties_list(PyObject* self, PyObject*);   // METH_NOARGS
KPY_RETURNS_METHOD(warranties_create_claim);
inline constexpr Param kWarrantiesCreateClaimParams[] = {
    {"warranty_id", "str"},
    {"issue_description", "str"},
    {"contact_email", "str | None", "None"},
};
KPY_RETURNS_METHOD(warranties_approve_claim);
inline constexpr Param kWarrantiesApproveClaimParams[] = {{"id", "str"}};
KPY_RETURNS_METHOD(warranties_deny_claim);
inline constexpr Param kWarrantiesDenyClaimParams[] = {{"id", "str"}, {"reason", "str"}};
KPY_RETURNS_METHOD(warranties_complete_claim);
inline constexpr Param kWarrantiesCompleteClaimParams[] = {{"id", "str"}, {"resolution", "str @ClaimCompletion"}};
// The resolutions complete_claim completes a claim with.
std::vector<std::string> completion_resolution_texts();
PyObject* warranties_count(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* warranty_repr(PyObject* self);
PyObject* warranty_claim_repr(PyObject* self);

}  // namespace kestrune::py
