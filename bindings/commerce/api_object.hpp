// The layout shared by Commerce and the API objects it hands out: a borrow
// word and one reference to the shared CommerceState, nothing else. Also the
// first steps of every API method's road: borrowing the receiver, and the
// capability answer `is_supported()` of the optional storage modules.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>

#include "bindings/runtime/borrow.hpp"

namespace kestrune::py {

class CommerceState;
struct ClassDecl;

struct ApiObject {
  PyObject_HEAD
  BorrowWord borrow;
  std::shared_ptr<CommerceState> state;
};

void dealloc_api_object(PyObject* self);

// A new instance of an API class holding a new reference to `state`; null with
// the interpreter's error on failure.
PyObject* new_api_object(ClassDecl& decl, const std::shared_ptr<CommerceState>& state);

// A shared borrow of a method's receiver for the length of the call. If it
// cannot be taken, ok() is false and RuntimeError "Already mutably borrowed"
// is raised.
class Receiver {
 public:
  explicit Receiver(PyObject* self);
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  bool ok() const { return ok_; }
  CommerceState& state() const { return *object_->state; }
  const std::shared_ptr<CommerceState>& state_handle() const { return object_->state; }

 private:
  ApiObject* object_;
  bool ok_;
};

// is_supported(): asks the facade for `first` and, only when that is offered
// and `second` is not negative, for `second`; under the shared mutex.
PyObject* answer_is_supported(PyObject* self, std::uint8_t first, int second);

template <int First, int Second = -1>
PyObject* is_supported(PyObject* self, PyObject*) {
  return answer_is_supported(self, static_cast<std::uint8_t>(First), Second);
}

}  // namespace kestrune::py
