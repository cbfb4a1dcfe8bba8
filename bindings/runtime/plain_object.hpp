// The layout of a class whose instances hold no native value besides their
// borrow word: record and input classes before their fields are declared.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/borrow.hpp"

namespace kestrune::py {

struct PlainObject {
  PyObject_HEAD
  BorrowWord borrow;
};

void dealloc_plain_object(PyObject* self);

// Constructor of an input class whose fields are not part of this build:
// takes the arguments by the class's signature (so argument errors read as
// they always will) and then refuses with RuntimeError
// "<Class> cannot be constructed: its fields are not available in this build".
PyObject* construct_unavailable(const Signature& sig, const char* class_name, PyObject* args,
                                PyObject* kwargs);

}  // namespace kestrune::py
