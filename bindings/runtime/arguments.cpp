// Argument taking for every binding entry point (see arguments.hpp).
#include "bindings/runtime/arguments.hpp"

#include <string>

#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/py_ref.hpp"

namespace kestrune::py {
namespace {

void append_count_phrase(std::string& out, Py_ssize_t given) {
  out += std::to_string(given);
  out += given == 1 ? " was given" : " were given";
}

bool too_many_positional(const Signature& sig, Py_ssize_t given) {
  std::string m(sig.full_name);
  const std::size_t n = sig.params.size();
  if (sig.required < n) {
    m += " takes from " + std::to_string(sig.required) + " to " + std::to_string(n) +
         " positional arguments but ";
  } else {
    m += " takes " + std::to_string(n) + " positional arguments but ";
  }
  append_count_phrase(m, given);
  raise_type_error(m);
  return false;
}

// Index of the parameter named by a keyword, or -1. Keyword names are str.
Py_ssize_t find_param(const Signature& sig, PyObject* key) {
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &len);
  if (text == nullptr) {
    PyErr_Clear();
    return -1;
  }
  std::string_view name(text, static_cast<std::size_t>(len));
  for (std::size_t i = 0; i < sig.params.size(); ++i) {
    if (name == sig.params[i].name) return static_cast<Py_ssize_t>(i);
  }
  return -1;
}

bool place_keyword(const Signature& sig, PyObject* key, PyObject* value, PyObject** slots) {
  Py_ssize_t index = find_param(sig, key);
  if (index < 0) {
    // The keyword as given, by its repr: a name holding a NUL, a control
    // character or a lone surrogate is shown escaped, never cut short at the
    // NUL (where "email\x00" would read as the known name 'email') or lost.
    PyRef shown = PyRef::steal(PyObject_Repr(key));
    std::string m(sig.full_name);
    m += " got an unexpected keyword argument ";
    Py_ssize_t len = 0;
    const char* t = shown ? PyUnicode_AsUTF8AndSize(shown.get(), &len) : nullptr;
    if (t != nullptr) {
      m.append(t, static_cast<std::size_t>(len));
    } else {
      m += "''";
    }
    PyErr_Clear();
    raise_type_error(m);
    return false;
  }
  if (slots[index] != nullptr) {
    std::string m(sig.full_name);
    m += " got multiple values for argument '";
    m += sig.params[static_cast<std::size_t>(index)].name;
    m += "'";
    raise_type_error(m);
    return false;
  }
  slots[index] = value;
  return true;
}

bool finish(const Signature& sig, PyObject** slots) {
  std::size_t missing = 0;
  for (std::size_t i = 0; i < sig.required; ++i) {
    if (slots[i] == nullptr) ++missing;
  }
  if (missing > 0) {
    std::string m(sig.full_name);
    m += " missing " + std::to_string(missing) + " required positional argument";
    m += missing == 1 ? ": " : "s: ";
    std::size_t listed = 0;
    for (std::size_t i = 0; i < sig.required; ++i) {
      if (slots[i] != nullptr) continue;
      if (listed > 0) {
        if (listed + 1 == missing) {
          m += missing == 2 ? " and " : ", and ";
        } else {
          m += ", ";
        }
      }
      m += "'";
      m += sig.params[i].name;
      m += "'";
      ++listed;
    }
    raise_type_error(m);
    return false;
  }
  for (std::size_t i = sig.required; i < sig.params.size(); ++i) {
    const bool none_means_absent = i >= 64 || ((sig.non_none_defaults >> i) & 1u) == 0;
    if (slots[i] == Py_None && none_means_absent) slots[i] = nullptr;
    // "..." is how the text signature shows a default it cannot spell: that
    // value passed back (by a wrapper that fills in the shown defaults) is
    // the argument left out.
    if (slots[i] == Py_Ellipsis && std::string_view(sig.params[i].default_text) == "...") slots[i] = nullptr;
  }
  return true;
}

}  // namespace

bool take_fastcall_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames, PyObject** slots) {
  const std::size_t n = sig.params.size();
  for (std::size_t i = 0; i < n; ++i) slots[i] = nullptr;
  const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  if (static_cast<std::size_t>(nargs) > n) return too_many_positional(sig, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      if (!place_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], slots)) return false;
    }
  }
  return finish(sig, slots);
}

bool take_tuple_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** slots) {
  const std::size_t n = sig.params.size();
  for (std::size_t i = 0; i < n; ++i) slots[i] = nullptr;
  const Py_ssize_t nargs = args == nullptr ? 0 : PyTuple_GET_SIZE(args);
  if (static_cast<std::size_t>(nargs) > n) return too_many_positional(sig, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = PyTuple_GET_ITEM(args, i);
  if (kwargs != nullptr) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!place_keyword(sig, key, value, slots)) return false;
    }
  }
  return finish(sig, slots);
}

}  // namespace kestrune::py
