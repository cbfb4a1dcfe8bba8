// Failure paths shared by every record getter and input setter.
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {

PyObject* fail_read_borrow() { return raise_runtime_error(kMutablyBorrowedMessage); }

PyObject* fail_null_value() {
  // The interpreter could not make the value (memory exhausted): report its
  // error, then fail the read as an internal error.
  if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
  return raise_panic("PyObject pointer is null");
}

int fail_delete() {
  PyErr_SetString(PyExc_AttributeError, "property has no deleter");
  return -1;
}

int fail_write_borrow() {
  raise_runtime_error(kAlreadyBorrowedMessage);
  return -1;
}

}  // namespace kestrune::py
