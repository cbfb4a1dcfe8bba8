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


}  // namespace kestrune::py
