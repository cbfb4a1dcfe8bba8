// Exception helpers of the binding layer (see errors.hpp).
#include "bindings/runtime/errors.hpp"

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "bindings/runtime/py_ref.hpp"
#include "engine/core/error.hpp"

namespace kestrune::py {

namespace {
// Sends each binding error either to the interpreter's indicator or, while a DetachedErrors scope
// is active on this thread, into that scope, where recording makes no Python call. raise_error
// chooses by testing this pointer, and the other raise helpers go through it. A scope is built,
// ended with end(), then asked to raise(); raising before end() would only record the error again.
thread_local DetachedErrors* t_detached = nullptr;
}  // namespace

DetachedErrors::DetachedErrors() : outer_(t_detached) { t_detached = this; }

DetachedErrors::~DetachedErrors() { end(); }

void DetachedErrors::end() {
  // The destructor calls end() as well, so a scope that has already ended must not write
  // t_detached a second time.
  if (!active_) return;
  active_ = false;
  t_detached = outer_;
}

void DetachedErrors::record(PyObject* type, std::string_view message) {
  // Like the interpreter's indicator: a later error replaces an earlier one.
  type_ = type;
  message_.assign(message);
}

PyObject* DetachedErrors::raise() {
  if (type_ == nullptr) return nullptr;
  PyObject* type = type_;
  // Cleared first, so pending() turns false and a second raise() does nothing.
  type_ = nullptr;
  return raise_error(type, message_);
}

PyObject* raise_error(PyObject* type, std::string_view message) {
  if (t_detached != nullptr) {
    t_detached->record(type, message);
    return nullptr;
  }
  // With "replace", malformed UTF-8 becomes U+FFFD instead of a decode error hiding the intended
  // exception.
  PyRef text = PyRef::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return nullptr;
  PyErr_SetObject(type, text.get());
  return nullptr;
}

PyObject* raise_commerce_error(std::string_view prefix, const CommerceError& error) {
  std::string text(prefix);
  text += error.message();
  return raise_runtime_error(text);
}

void note_while_processing(std::string_view name) {
  if (!PyErr_Occurred()) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Fetching clears the indicator, so add_note runs with no exception pending; normalizing then
  // makes the value an instance that has methods.
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef t = PyRef::steal(type), v = PyRef::steal(value), tb = PyRef::steal(traceback);
  if (v) {
    std::string note = "while processing '";
    note += name;
    note += "'";
    PyRef text = PyRef::steal(
        PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size())));
    if (text) {
      PyRef r = PyRef::steal(PyObject_CallMethod(v.get(), "add_note", "O", text.get()));
      if (!r) {
        // The note is a courtesy; never let adding it replace the real error.
        PyErr_Clear();
      }
    } else {
      PyErr_Clear();
    }
  }
  // PyErr_Restore steals all three references, hence release().
  PyErr_Restore(t.release(), v.release(), tb.release());
}

PyObject* panic_exception_type() {
  // Built under the interpreter lock on first use and kept for the process.
  static PyObject* type = nullptr;
  // A failed creation leaves this null, so the next call tries again.
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc(
        "kestrune_embedded.PanicException",
        "An unexpected internal failure of the engine (not a user error).",
        PyExc_BaseException, nullptr);
  }
  return type;
}

PyObject* raise_panic(std::string_view message) {
  PyObject* type = panic_exception_type();
  if (type == nullptr) return nullptr;
  return raise_error(type, message);
}

std::string_view current_exception_text() noexcept {
  try {
    // Needs an exception being handled; without one, `throw;` terminates the process.
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    // The returned view must outlive the exception, so the text is copied here; the next call on
    // this thread may overwrite it.
    thread_local std::string text;
    try {
      text = e.what();
    } catch (...) {
      return "internal error";
    }
    return text;
  } catch (...) {
    return "internal error";
  }
}

}  // namespace kestrune::py
