// Plain instances (see plain_object.hpp).
#include "bindings/runtime/plain_object.hpp"

#include <string>
#include <vector>

#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/errors.hpp"

namespace kestrune::py {

// Ends the borrow word's lifetime by hand before free_instance takes the object, because no C++
// delete runs for it.
void dealloc_plain_object(PyObject* self) {
  reinterpret_cast<PlainObject*>(self)->borrow.~BorrowWord();
  free_instance(self);
}

}  // namespace kestrune::py
