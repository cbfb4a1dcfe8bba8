// Plain instances (see plain_object.hpp).
#include "bindings/runtime/plain_object.hpp"

#include <string>
#include <vector>

#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/errors.hpp"

namespace kestrune::py {

void dealloc_plain_object(PyObject* self) {
  reinterpret_cast<PlainObject*>(self)->borrow.~BorrowWord();
  free_instance(self);
}

PyObject* construct_unavailable(const Signature& sig, const char* class_name, PyObject* args,
                                PyObject* kwargs) {
  std::vector<PyObject*> slots(sig.params.size());
  if (!take_tuple_args(sig, args, kwargs, slots.data())) return nullptr;
  return raise_runtime_error(std::string(class_name) +
                             " cannot be constructed: its fields are not available in this build");
}

}  // namespace kestrune::py
