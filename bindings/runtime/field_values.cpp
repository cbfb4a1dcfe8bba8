// Field value conversions (see field_values.hpp).
#include "bindings/runtime/field_values.hpp"

#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/py_ref.hpp"

namespace kestrune::py {
namespace {

// Converts record fields between C++ and Python, with the overload chosen by the field's C++ type.
// The templates here handle optionals and lists by calling the overload of the contained type: an
// optional double goes through optional_to_py to field_to_py(double) and ends in
// PyFloat_FromDouble. In the other direction the to_* converters check the value and set the
// error. None and an empty optional stand for each other both ways.
template <typename T>
PyObject* optional_to_py(const std::optional<T>& v) {
  if (!v) Py_RETURN_NONE;
  return field_to_py(*v);
}

template <typename T>
bool optional_from_py(PyObject* o, std::optional<T>& out) {
  // None is tested before the contained type's converter runs, which would otherwise have to judge
  // it: for an optional double, None empties `out`, while 2.5 is converted and stored.
  if (o == Py_None) {
    out.reset();
    return true;
  }
  // Converting into a local first means a refused value leaves `out` as it was.
  T value{};
  if (!field_from_py(o, value)) return false;
  out = std::move(value);
  return true;
}

template <typename T>
PyObject* list_to_py(const std::vector<T>& items) {
  // The new list has its full length but null slots, so it must not reach Python code until the
  // loop has filled them.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = field_to_py(items[i]);
    // Returning here drops `list`, which releases the items stored so far; the slots still null
    // are allowed when a list is destroyed.
    if (item == nullptr) return nullptr;
    // This macro neither checks the index nor releases an old item, which suits only a fresh list
    // filled once per slot.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list.release();
}

}  // namespace

PyObject* field_to_py(const std::string& v) { return text_to_py(v); }
PyObject* field_to_py(const std::optional<std::string>& v) { return optional_to_py(v); }
PyObject* field_to_py(double v) { return PyFloat_FromDouble(v); }
PyObject* field_to_py(const std::optional<double>& v) { return optional_to_py(v); }
PyObject* field_to_py(bool v) { return PyBool_FromLong(v ? 1 : 0); }
PyObject* field_to_py(const std::optional<bool>& v) { return optional_to_py(v); }
PyObject* field_to_py(std::int32_t v) { return PyLong_FromLong(v); }
PyObject* field_to_py(std::uint32_t v) { return PyLong_FromLong(static_cast<long>(v)); }
PyObject* field_to_py(std::int64_t v) { return PyLong_FromLong(v); }
// The unsigned call keeps values above the signed 64-bit maximum positive, such as
// 18446744073709551615.
PyObject* field_to_py(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
PyObject* field_to_py(const std::optional<std::int32_t>& v) { return optional_to_py(v); }
PyObject* field_to_py(const std::optional<std::uint32_t>& v) { return optional_to_py(v); }
PyObject* field_to_py(const std::optional<std::uint64_t>& v) { return optional_to_py(v); }
PyObject* field_to_py(const std::vector<std::string>& v) { return list_to_py(v); }
PyObject* field_to_py(const std::vector<std::uint32_t>& v) { return list_to_py(v); }

bool field_from_py(PyObject* o, std::string& out) { return to_text(o, out); }
bool field_from_py(PyObject* o, std::optional<std::string>& out) { return optional_from_py(o, out); }
bool field_from_py(PyObject* o, double& out) { return to_f64(o, out); }
bool field_from_py(PyObject* o, std::optional<double>& out) { return optional_from_py(o, out); }
bool field_from_py(PyObject* o, bool& out) { return to_bool(o, out); }
bool field_from_py(PyObject* o, std::optional<bool>& out) { return optional_from_py(o, out); }
bool field_from_py(PyObject* o, std::int32_t& out) { return to_i32(o, out); }
bool field_from_py(PyObject* o, std::uint32_t& out) { return to_u32(o, out); }
bool field_from_py(PyObject* o, std::int64_t& out) { return to_i64(o, out); }
bool field_from_py(PyObject* o, std::uint64_t& out) { return to_u64(o, out); }
bool field_from_py(PyObject* o, std::optional<std::int32_t>& out) { return optional_from_py(o, out); }
bool field_from_py(PyObject* o, std::optional<std::uint32_t>& out) { return optional_from_py(o, out); }
bool field_from_py(PyObject* o, std::optional<std::uint64_t>& out) { return optional_from_py(o, out); }
bool field_from_py(PyObject* o, std::vector<std::string>& out) { return to_text_list(o, out); }

}  // namespace kestrune::py
