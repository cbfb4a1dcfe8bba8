// Taking the arguments of a call: the first step of every method, constructor
// and module function. A Signature lists the parameters in order; those
// without a default are required, and every parameter may be passed by
// position or by keyword. The slots receive borrowed references (the caller's arguments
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

// One parameter, declared once: its name (the keyword it is passed by and
// the name argument errors quote), the type the stub gives it (in the form
// of MethodRow::types: "str | None @!OrderStatus"; null for an untyped
// member) and its default as the text signature shows it ("None", "False",
// "..." for a default the signature cannot spell; null: required). The text
// signature, the argument slots and the stub are all read from the list.
struct Param {
  const char* name;
  const char* type = nullptr;
  const char* default_text = nullptr;
};

struct Signature {
  // "<Class>.<method>()", "<Class>.__new__()" or "<function>()".
  std::string_view full_name;
  std::span<const Param> params;
  // The leading parameters without a default.
  std::size_t required = 0;
  // Bit i set: optional parameter i has a default other than None (False, 0,
  // ...), so an explicit None is passed on to its conversion unchanged.
  std::uint64_t non_none_defaults = 0;

  constexpr Signature(std::string_view name, std::span<const Param> list)
      : full_name(name), params(list) {
    while (required < params.size() && params[required].default_text == nullptr) ++required;
    for (std::size_t i = required; i < params.size() && i < 64; ++i) {
      // A required parameter after an optional one: not a signature Python
      // can state (the declaration then fails to compile).
      if (params[i].default_text == nullptr) throw "required parameter after an optional one";
      if (std::string_view(params[i].default_text) != "None") non_none_defaults |= std::uint64_t{1} << i;
    }
  }
};

// Vector-call convention (METH_FASTCALL | METH_KEYWORDS). `slots` has room
// for signature.params.size() entries. Returns false with TypeError set.
bool take_fastcall_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames, PyObject** slots);

// Tuple-and-dict convention of constructors (tp_new).
bool take_tuple_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace kestrune::py
