// VectorSearch instances (see vector_search.hpp).
#include "bindings/commerce/vector_search.hpp"

#include <new>

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"

namespace kestrune::py {

// Creates and destroys Python objects that hold the shared engine state and a key. Creation
// constructs three C++ members inside the allocated instance, and deallocation runs their
// destructors before the memory is released.
void dealloc_vector_search(PyObject* self) {
  auto* o = reinterpret_cast<VectorSearchObject*>(self);
  o->api_key.~basic_string();
  o->base.state.~shared_ptr();
  o->base.borrow.~BorrowWord();
  free_instance(self);
}

PyObject* new_vector_search(const std::shared_ptr<CommerceState>& state, std::string api_key) {
  PyObject* self = allocate_instance(cls::VectorSearch);
  if (self == nullptr) return nullptr;
  auto* o = reinterpret_cast<VectorSearchObject*>(self);
  // Each member is constructed in place, since assigning would need an object that is already
  // alive.
  new (&o->base.borrow) BorrowWord();
  new (&o->base.state) std::shared_ptr<CommerceState>(state);
  new (&o->api_key) std::string(std::move(api_key));
  return self;
}

}  // namespace kestrune::py
