// Plain value conversions of the binding layer (see conversions.hpp).
#include "bindings/runtime/conversions.hpp"

#include <limits>

#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/py_ref.hpp"

namespace kestrune::py {
namespace {

// A str is itself a sequence, so check_list_argument refuses it with this text; otherwise "abc"
// would be taken as the list "a", "b", "c".
constexpr std::string_view kStrAsListMessage = "Can't extract `str` to `Vec`";
constexpr std::string_view kNumpyModule = "numpy";

// Every lookup failure is cleared and read as "not numpy", so that to_bool can raise its own
// TypeError with no stale error pending.
bool is_numpy_bool_type(PyTypeObject* type) {
  PyRef module = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  const char* m = PyUnicode_Check(module.get()) ? PyUnicode_AsUTF8(module.get()) : nullptr;
  if (m == nullptr) {
    PyErr_Clear();
    return false;
  }
  if (std::string_view(m) != kNumpyModule) return false;
  // tp_name may carry the module in front: "numpy.bool_" is cut after the last dot to "bool_".
  // Both spellings of the scalar's name are accepted.
  std::string_view name = type->tp_name;
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(dot + 1);
  return name == "bool_" || name == "bool";
}

// Runs `each` on every element of a sequence that passed check_list_argument.
template <typename Each>
bool for_each_element(PyObject* o, Each&& each) {
  // `each` gets a borrowed item, valid only during its call, and must leave a Python error set
  // when it returns false. Elements before a failure have already been handled, so callers gather
  // into a local and move it out only on success.
  PyRef iter = PyRef::steal(PyObject_GetIter(o));
  if (!iter) return false;
  while (true) {
    PyRef item = PyRef::steal(PyIter_Next(iter.get()));
    // PyIter_Next gives null both at the end and on an error; only the pending error tells them
    // apart.
    if (!item) return !PyErr_Occurred();
    if (!each(item.get())) return false;
  }
}

}  // namespace

std::string type_name_of(PyObject* o) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(o)));
  if (name) {
    const char* t = PyUnicode_AsUTF8(name.get());
    if (t != nullptr) return t;
  }
  PyErr_Clear();
  return Py_TYPE(o)->tp_name;
}

// Always returns false, so a converter can return the call directly. An int given for "str" reads
// "'int' object is not an instance of 'str'".
bool fail_not_instance(PyObject* o, std::string_view expected) {
  std::string m = "'" + type_name_of(o) + "' object is not an instance of '";
  m += expected;
  m += "'";
  raise_type_error(m);
  return false;
}

// The view points into the UTF-8 buffer cached in the str object, so it must not outlive `o`.
// Embedded nulls are kept, since the length is taken from Python; a lone surrogate cannot be
// encoded and fails.
bool to_text_view(PyObject* o, std::string_view& out) {
  if (!PyUnicode_Check(o)) return fail_not_instance(o, "str");
  Py_ssize_t len = 0;
  const char* data = PyUnicode_AsUTF8AndSize(o, &len);
  if (data == nullptr) return false;
  out = std::string_view(data, static_cast<std::size_t>(len));
  return true;
}

bool to_text(PyObject* o, std::string& out) {
  std::string_view view;
  if (!to_text_view(o, view)) return false;
  out.assign(view);
  return true;
}

bool to_f64(PyObject* o, double& out) {
  const double v = PyFloat_AsDouble(o);
  // -1.0 is also a valid result, so it means failure only with an error pending.
  if (v == -1.0 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

namespace {
// The value goes through long, which must hold all of T: for uint32_t the upper bound 4294967295
// needs the 64-bit long that to_i64 asserts. For to_u8, 255 passes while 256 and a genuine -1
// reach the range error.
template <typename T>
bool to_narrow_signed(PyObject* o, T& out) {
  const long v = PyLong_AsLong(o);
  if (v == -1 && PyErr_Occurred()) return false;
  if (v < static_cast<long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long>(std::numeric_limits<T>::max())) {
    raise_overflow_error(kIntegerRangeMessage);
    return false;
  }
  out = static_cast<T>(v);
  return true;
}
}  // namespace

bool to_i32(PyObject* o, std::int32_t& out) { return to_narrow_signed(o, out); }
bool to_u32(PyObject* o, std::uint32_t& out) { return to_narrow_signed(o, out); }
bool to_u8(PyObject* o, std::uint8_t& out) { return to_narrow_signed(o, out); }

bool to_i64(PyObject* o, std::int64_t& out) {
  static_assert(sizeof(long) == sizeof(std::int64_t), "64-bit long expected");
  const long v = PyLong_AsLong(o);
  if (v == -1 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool to_u64(PyObject* o, std::uint64_t& out) {
  // PyLong_AsUnsignedLongLong takes only int objects, so other integer types are first turned into
  // one through __index__. Negative values raise OverflowError.
  PyRef index = PyRef::steal(PyNumber_Index(o));
  if (!index) return false;
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = v;
  return true;
}

// Strict on purpose of type: the ints 0 and 1 are refused with TypeError. Only the two bool
// singletons and numpy's scalar, which does not derive from bool, are taken.
bool to_bool(PyObject* o, bool& out) {
  if (o == Py_True || o == Py_False) {
    out = o == Py_True;
    return true;
  }
  PyTypeObject* type = Py_TYPE(o);
  if (is_numpy_bool_type(type)) {
    if (type->tp_as_number == nullptr || type->tp_as_number->nb_bool == nullptr) {
      raise_type_error("object of type '" + type_name_of(o) +
                       "' does not define a '__bool__' conversion");
      return false;
    }
    const int truth = type->tp_as_number->nb_bool(o);
    if (truth < 0) return false;
    out = truth != 0;
    return true;
  }
  return fail_not_instance(o, "bool");
}

bool check_list_argument(PyObject* o, Py_ssize_t& size_hint) {
  size_hint = 0;
  if (PyUnicode_Check(o)) {
    raise_type_error(kStrAsListMessage);
    return false;
  }
  if (!PySequence_Check(o)) return fail_not_instance(o, "Sequence");
  // The size only serves to reserve memory. A sequence that cannot tell its length is still
  // accepted with hint 0, and iteration decides what it holds.
  const Py_ssize_t n = PyObject_Size(o);
  if (n < 0) {
    PyErr_Clear();
  } else {
    size_hint = n;
  }
  return true;
}

bool to_text_list(PyObject* o, std::vector<std::string>& out) {
  Py_ssize_t hint = 0;
  if (!check_list_argument(o, hint)) return false;
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(hint));
  bool ok = for_each_element(o, [&](PyObject* item) {
    std::string text;
    if (!to_text(item, text)) return false;
    items.push_back(std::move(text));
    return true;
  });
  if (!ok) return false;
  out = std::move(items);
  return true;
}

namespace {
// One element of to_bytes_list: bytes and bytearray are copied whole, another sequence must hold
// integers from 0 to 255, so [72, 105] gives "Hi".
bool to_byte_string(PyObject* o, std::string& out) {
  if (PyBytes_Check(o)) {
    out.assign(PyBytes_AS_STRING(o), static_cast<std::size_t>(PyBytes_GET_SIZE(o)));
    return true;
  }
  if (PyByteArray_Check(o)) {
    out.assign(PyByteArray_AS_STRING(o), static_cast<std::size_t>(PyByteArray_GET_SIZE(o)));
    return true;
  }
  Py_ssize_t hint = 0;
  if (!check_list_argument(o, hint)) return false;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(hint));
  bool ok = for_each_element(o, [&](PyObject* item) {
    std::uint8_t b = 0;
    if (!to_u8(item, b)) return false;
    bytes.push_back(static_cast<char>(b));
    return true;
  });
  if (!ok) return false;
  out = std::move(bytes);
  return true;
}
}  // namespace

// A single bytes object passes the outer check as a sequence, but its items are ints, which
// to_byte_string refuses, so b"ab" raises TypeError unless empty.
bool to_bytes_list(PyObject* o, std::vector<std::string>& out) {
  Py_ssize_t hint = 0;
  if (!check_list_argument(o, hint)) return false;
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(hint));
  bool ok = for_each_element(o, [&](PyObject* item) {
    std::string bytes;
    if (!to_byte_string(item, bytes)) return false;
    items.push_back(std::move(bytes));
    return true;
  });
  if (!ok) return false;
  out = std::move(items);
  return true;
}

// Returns a new reference, or null with an error set when the text is not valid UTF-8.
PyObject* text_to_py(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* bytes_to_py(const void* data, std::size_t size) {
  return PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size));
}

}  // namespace kestrune::py
