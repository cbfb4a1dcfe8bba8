// Reading a list argument of input objects: a sequence other than a str
// whose every element is an instance of one input class; each element's
// record is copied at extraction time, in sequence order. Failures raise the
// sequence rule's TypeError (noted with the argument's name) or the
// borrow failure of an element being written.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "bindings/runtime/argument_slots.hpp"
#include <optional>

#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/py_ref.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {

template <typename R>
bool input_list_arg(PyObject* o, const char* name, ClassDecl& decl, std::vector<R>& out) {
  // A left-out argument read by its bare slot: the binding's fault, refused
  // as the plain converters refuse it (argument_slots.hpp), never read.
  if (o == nullptr) {
    raise_panic(std::string("argument '") + name +
                "' was left out and read by a converter that needs a value (a fault of the binding)");
    return false;
  }
  Py_ssize_t hint = 0;
  if (!noted(check_list_argument(o, hint), name)) return false;
  PyRef fast = PyRef::steal(PySequence_Fast(o, "expected a sequence"));
  if (!fast) return noted(false, name);
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  PyObject** items = PySequence_Fast_ITEMS(fast.get());
  out.reserve(out.size() + static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = items[i];
    if (!is_instance_of(item, decl)) {
      fail_not_instance(item, decl.name);
      return noted(false, name);
    }
    auto* input = as_record<R>(item);
    ReadBorrow borrow(input->borrow);
    if (!borrow.ok()) {
      fail_read_borrow();
      return false;
    }
    out.push_back(input->record);
  }
  return true;
}

// By key: a list the call left out (its parameter has a default) appends
// nothing.
template <typename R>
bool input_list_arg(Slots s, ArgKey<ArgKind::RecordList> k, ClassDecl& decl, std::vector<R>& out) {
  if (s[k] == nullptr && k.left_out.defaulted) return true;
  return input_list_arg(s[k], s.name(k), decl, out);
}
template <typename R, const Param* L>
bool input_list_arg(ListSlots<L> s, std::type_identity_t<ListArgKey<ArgKind::RecordList, L>> k, ClassDecl& decl,
                    std::vector<R>& out) {
  const Slots& checked = s;
  return input_list_arg(checked, static_cast<const ArgKey<ArgKind::RecordList>&>(k), decl, out);
}

// A list whose absence means something of its own (its default None):
// left out or None, `out` stays empty; given, it holds the records.
template <typename R>
bool optional_input_list_arg(Slots s, ArgKey<ArgKind::RecordList> k, ClassDecl& decl,
                             std::optional<std::vector<R>>& out) {
  if (s[k] == nullptr) return true;
  out.emplace();
  return input_list_arg(s[k], s.name(k), decl, *out);
}
template <typename R, const Param* L>
bool optional_input_list_arg(ListSlots<L> s, std::type_identity_t<ListArgKey<ArgKind::RecordList, L>> k,
                             ClassDecl& decl, std::optional<std::vector<R>>& out) {
  const Slots& checked = s;
  return optional_input_list_arg(checked, static_cast<const ArgKey<ArgKind::RecordList>&>(k), decl, out);
}

}  // namespace kestrune::py
