// Getters of the record classes that hold an engine record as it is (a
// product, an order, a cart) and render a field only when Python reads it:
// identifiers and instants as text, decimals as floats or exact text. Listing
// many records therefore formats nothing that is never looked at.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <type_traits>

#include "bindings/runtime/attr_types.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

// Reads one field under the record's read borrow and converts it.
template <typename R, auto Member, typename Convert>
PyObject* read_converted(PyObject* self, Convert convert) {
  auto* o = as_record<R>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  PyObject* value = convert(o->record.*Member);
  if (value == nullptr) return fail_null_value();
  return value;
}

template <typename R, auto Member>
PyObject* get_uuid_text(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_uuid_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const Uuid& id) { return text_to_py(id.to_text().view()); });
}

// An optional identifier: its text, or None.
template <typename R, auto Member>
PyObject* get_optional_uuid_text(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_optional_uuid_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const std::optional<Uuid>& id) -> PyObject* {
    if (!id) Py_RETURN_NONE;
    return text_to_py(id->to_text().view());
  });
}

template <typename R, auto Member>
PyObject* get_instant_text(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_instant_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const Instant& t) { return text_to_py(t.to_rfc3339()); });
}

// A decimal (or an optional one, None when absent) as the float the record
// classes show.
template <typename R, auto Member>
PyObject* get_decimal_f64(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_decimal_f64<R, Member>, FloatTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const auto& d) -> PyObject* {
    if constexpr (std::is_same_v<std::decay_t<decltype(d)>, std::optional<Decimal>>) {
      if (!d) Py_RETURN_NONE;
      return PyFloat_FromDouble(d->to_f64());
    } else {
      return PyFloat_FromDouble(d.to_f64());
    }
  });
}

// A decimal (or an optional one) as its exact text with its scale.
template <typename R, auto Member>
PyObject* get_decimal_text(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_decimal_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const auto& d) -> PyObject* {
    if constexpr (std::is_same_v<std::decay_t<decltype(d)>, std::optional<Decimal>>) {
      if (!d) Py_RETURN_NONE;
      return text_to_py(d->to_string());
    } else {
      return text_to_py(d.to_string());
    }
  });
}

}  // namespace kestrune::py
