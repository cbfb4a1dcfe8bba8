// Record and input objects: a Python object that owns one native record by
// value and a borrow word. Area files declare a class's fields as AttrRows
// built from the getters and setters below; include this header only there.
//
//   AttrRow{"sku", get_field<OrderItemRecord, &OrderItemRecord::sku>, nullptr, nullptr}
//   AttrRow{"items", get_record_list<OrderRecord, OrderItemRecord, &OrderRecord::items>,
//           nullptr, nullptr, &cls::OrderItem}
//   AttrRow{"sku", get_field<...>, set_field<Input, &Input::sku>, nullptr,
//           const_cast<char*>("sku")}   // a setter's closure is the attribute name
//
// Reads copy: every read makes new Python objects (nested records are copied
// whole first), so a returned list never aliases the record.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/runtime/attr_types.hpp"
#include "bindings/runtime/borrow.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/field_values.hpp"
#include "bindings/runtime/py_ref.hpp"

namespace kestrune::py {

template <typename R>
struct RecordObject {
  PyObject_HEAD
  BorrowWord borrow;
  R record;
};

template <typename R>
RecordObject<R>* as_record(PyObject* self) {
  return reinterpret_cast<RecordObject<R>*>(self);
}

template <typename R>
void dealloc_record(PyObject* self) {
  auto* o = as_record<R>(self);
  o->record.~R();
  o->borrow.~BorrowWord();
  free_instance(self);
}

// The one way a record becomes a new Python object of its class.
template <typename R>
PyObject* create_py_object(ClassDecl& decl, R record) {
  PyObject* self = allocate_instance(decl);
  if (self == nullptr) return nullptr;  // `record` is released on return
  auto* o = as_record<R>(self);
  new (&o->borrow) BorrowWord();
  new (&o->record) R(std::move(record));
  return self;
}

// A new list of new objects of `decl`, one per record, in order; on failure
// the list made so far is released and the error stands.
template <typename R>
PyObject* create_py_list(ClassDecl& decl, std::vector<R> records) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(records.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < records.size(); ++i) {
    PyObject* item = create_py_object(decl, std::move(records[i]));
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

// Shared failure paths of the getters and setters (record_object.cpp).
PyObject* fail_read_borrow();
PyObject* fail_null_value();
int fail_delete();
int fail_write_borrow();

// Scalar or flat-list field.
template <typename R, auto Member>
PyObject* get_field(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_field<R, Member>, FieldTypeOf<attr_types::MemberType<R, Member>>);
  auto* o = as_record<R>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  PyObject* value = field_to_py(o->record.*Member);
  if (value == nullptr) return fail_null_value();
  return value;
}

// A list of nested records; the closure is the element class's ClassDecl.
// Copies can fail to allocate, so these getters and the setter run under the
// call wrapper: such a failure becomes the internal-error exception instead of
// a C++ exception crossing into the interpreter.
template <typename R, typename Child, auto Member>
PyObject* get_record_list(PyObject* self, void* closure) {
  KPY_ATTR_TYPE(get_record_list<R, Child, Member>, NestedListType);
  KPY_GUARD_BEGIN
  auto* o = as_record<R>(self);
  std::vector<Child> copies;
  {
    ReadBorrow borrow(o->borrow);
    if (!borrow.ok()) return fail_read_borrow();
    copies = o->record.*Member;
  }
  return create_py_list(*static_cast<ClassDecl*>(closure), std::move(copies));
  KPY_GUARD_END(nullptr)
}

// One nested record, or an optional one (None when absent).
template <typename R, typename Child, auto Member>
PyObject* get_record(PyObject* self, void* closure) {
  KPY_ATTR_TYPE(get_record<R, Child, Member>, NestedTypeOf<attr_types::MemberType<R, Member>>);
  KPY_GUARD_BEGIN
  auto* o = as_record<R>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const auto& field = o->record.*Member;
  if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<Child>>) {
    if (!field) Py_RETURN_NONE;
    return create_py_object(*static_cast<ClassDecl*>(closure), Child(*field));
  } else {
    return create_py_object(*static_cast<ClassDecl*>(closure), Child(field));
  }
  KPY_GUARD_END(nullptr)
}

// Writable field of an input class; the closure is the attribute name.
template <typename R, auto Member>
int set_field(PyObject* self, PyObject* value, void* closure) {
  KPY_GUARD_BEGIN
  if (value == nullptr) return fail_delete();
  auto* o = as_record<R>(self);
  std::decay_t<decltype(o->record.*Member)> converted{};
  if (!noted(field_from_py(value, converted), static_cast<const char*>(closure))) return -1;
  if (!o->borrow.try_write()) return fail_write_borrow();
  o->record.*Member = std::move(converted);
  o->borrow.end_write();
  return 0;
  KPY_GUARD_END(-1)
}

}  // namespace kestrune::py
