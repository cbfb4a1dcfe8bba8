// The names of the fixed sets of texts that arguments take (`PaymentMethod`,
// `OrderStatus`, ...) as attributes of the module at run time.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::py {

// Adds the module's `__getattr__`, which answers a set's name with
// `typing.Literal[...]` of its texts; 0 on success, -1 with the error set.
int add_text_set_names(PyObject* module);

}  // namespace kestrune::py
