// Raising Python exceptions from binding code. Every helper sets the
// interpreter's error indicator and returns null, so a binding function can
// end with `return raise_...(...)`. The engine's own failures (CommerceError)
// become RuntimeError here and nowhere else; an unexpected C++ exception
// becomes the internal-error exception, which derives from BaseException so
// ordinary `except Exception` handlers do not swallow it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string>
#include <string_view>

namespace kestrune {
class CommerceError;
}

namespace kestrune::py {

PyObject* raise_error(PyObject* type, std::string_view message);

// While the interpreter lock is released (the engine phase of the method
// road), no Python object may be touched: the raise_* helpers then record the
// error in the thread's DetachedErrors instead, and the road raises it once
// the lock is back. One scope per thread at a time.
class DetachedErrors {
 public:
  DetachedErrors();
  ~DetachedErrors();
  DetachedErrors(const DetachedErrors&) = delete;
  DetachedErrors& operator=(const DetachedErrors&) = delete;

  bool pending() const { return type_ != nullptr; }
  void record(PyObject* type, std::string_view message);
  // Call with the interpreter lock held, after the scope has ended its
  // detached part (end()); sets the interpreter's error, returns null.
  PyObject* raise();
  // Stops recording: later raise_* calls set the interpreter's error again.
  void end();

 private:
  PyObject* type_ = nullptr;
  std::string message_;
  DetachedErrors* outer_;
  bool active_ = true;
};
inline PyObject* raise_type_error(std::string_view m) { return raise_error(PyExc_TypeError, m); }
inline PyObject* raise_value_error(std::string_view m) { return raise_error(PyExc_ValueError, m); }
inline PyObject* raise_runtime_error(std::string_view m) { return raise_error(PyExc_RuntimeError, m); }
inline PyObject* raise_overflow_error(std::string_view m) { return raise_error(PyExc_OverflowError, m); }

// RuntimeError "<prefix><error message>", the mapping of every failed
// repository or service call (prefix such as "Failed to get order: ").
PyObject* raise_commerce_error(std::string_view prefix, const CommerceError& error);

// Attaches "while processing '<name>'" to the pending exception (add_note).
void note_while_processing(std::string_view name);

// Passes `ok` through; on failure notes the parameter on the pending error.
inline bool noted(bool ok, std::string_view name) {
  if (!ok) note_while_processing(name);
  return ok;
}

// The internal-error exception type (built once, never a module attribute).
PyObject* panic_exception_type();
PyObject* raise_panic(std::string_view message);

// Text of the current C++ exception, for raise_panic in catch (...) blocks.
std::string_view current_exception_text() noexcept;

// In a catch (...) block: whether what unwinds is no C++ exception, namely
// the unwinding that ends a thread (pthread_exit, which the interpreter
// calls at shutdown on a thread that tries to take its lock back). It must
// be rethrown with `throw;`, never swallowed, or the process aborts. It is
// told apart in catch (...) rather than caught as abi::__forced_unwind&: it
// holds no C++ object, so that handler binds its reference to null (what
// UBSan reports). std::current_exception() holds no foreign exception, so
// it is empty for exactly these.
inline bool unwinding_without_cxx_exception() noexcept { return !std::current_exception(); }

}  // namespace kestrune::py

// Wraps the body of a binding entry point: a C++ exception escaping it
// becomes the internal-error exception instead of crossing into the
// interpreter. `fallback` is what the entry point returns on failure
// (nullptr for object results, -1 for setters).
#define KPY_GUARD_BEGIN try {
#define KPY_GUARD_END(fallback)                                        \
  }                                                                    \
  catch (...) {                                                        \
    /* a thread ended by the interpreter's shutdown unwinds on */       \
    if (::kestrune::py::unwinding_without_cxx_exception()) throw;      \
    ::kestrune::py::raise_panic(::kestrune::py::current_exception_text()); \
    return fallback;                                                   \
  }
