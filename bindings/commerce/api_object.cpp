// API objects (see api_object.hpp).
#include "bindings/commerce/api_object.hpp"

#include <new>

#include "bindings/commerce/method_road.hpp"
#include "bindings/commerce/commerce_state.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/errors.hpp"

namespace kestrune::py {

// Destroys by hand the two members that placement new built, since freeing the memory runs no C++
// destructor. free_instance comes last because it gives up the storage they live in. If this
// object held the last reference, the CommerceState is destroyed here too.
void dealloc_api_object(PyObject* self) {
  auto* o = reinterpret_cast<ApiObject*>(self);
  o->state.~shared_ptr();
  o->borrow.~BorrowWord();
  free_instance(self);
}

PyObject* new_api_object(ClassDecl& decl, const std::shared_ptr<CommerceState>& state) {
  PyObject* self = allocate_instance(decl);
  if (self == nullptr) return nullptr;
  auto* o = reinterpret_cast<ApiObject*>(self);
  new (&o->borrow) BorrowWord();
  new (&o->state) std::shared_ptr<CommerceState>(state);
  return self;
}

// object_ is declared before ok_, so it is already set when the borrow word is read through it.
Receiver::Receiver(PyObject* self)
    : object_(reinterpret_cast<ApiObject*>(self)), ok_(object_->borrow.try_read()) {
  if (!ok_) raise_runtime_error(kMutablyBorrowedMessage);
}

Receiver::~Receiver() {
  if (ok_) object_->borrow.end_read();
}

PyObject* answer_is_supported(PyObject* self, std::uint8_t first, int second) {
  static constexpr Method kIsSupported{"is_supported()", {}, {}};
  bool supported = false;
  return run_method(
      kIsSupported, self,
      [&](Call& c) {
        database::Database& db = c.database();
        // With the default second of -1 the bracket is true at once, so the answer rests on first
        // alone.
        supported = db.supports(static_cast<database::BackendCapability>(first)) &&
                    (second < 0 || db.supports(static_cast<database::BackendCapability>(second)));
        return true;
      },
      [&] { return py_bool(supported); });
}

}  // namespace kestrune::py
