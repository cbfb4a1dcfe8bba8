// Taking the arguments of a call: the first step of every method, constructor
// and module function. A Signature lists the parameter names in order and how
// many leading ones are required; every parameter may be passed by position or
// by keyword. The slots receive borrowed references (the caller's arguments
// outlive the call); an empty slot is null. For an optional parameter whose
// default is None, an explicit None is left as an empty slot too.
//
// Violations raise TypeError with messages that start with the signature's
// full name, e.g. "GiftCards.get() missing 1 required positional argument: 'id'".
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrune::py {

struct Signature {
  // "<Class>.<method>()", "<Class>.__new__()" or "<function>()".
  std::string_view full_name;
  std::span<const char* const> params;
  std::size_t required = 0;
  // Bit i set: optional parameter i has a default other than None (False, 0,
  // ...), so an explicit None is passed on to its conversion unchanged.
  std::uint64_t non_none_defaults = 0;
};

// Vector-call convention (METH_FASTCALL | METH_KEYWORDS). `slots` has room
// for signature.params.size() entries. Returns false with TypeError set.
bool take_fastcall_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames, PyObject** slots);

// Tuple-and-dict convention of constructors (tp_new).
bool take_tuple_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace kestrune::py
