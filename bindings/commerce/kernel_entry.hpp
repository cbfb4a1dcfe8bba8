// Commerce.execute_kernel_command: the Python door to the governed command
// kernel. Both JSON texts are read before the shared mutex is taken; the
// receipt comes back as compact JSON text with sorted members.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

PyObject* execute_kernel_command(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames);
inline constexpr Param kExecuteKernelCommandParams[] = {{"command_json", "str"}, {"policy_json", "str"}};

}  // namespace kestrune::py
