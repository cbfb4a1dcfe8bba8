// Converting Python argument values to native values: the plain types every
// method argument and input-class setter accepts. Each conversion returns
// false with the Python exception set (type and text as users see them) and
// leaves the note naming the parameter to the caller (see `noted`).
//
// Texts: only `str` ("'<type>' object is not an instance of 'str'").
// Floats: anything the interpreter turns into a float.
// Integers: anything with an integer value; 32-bit and byte targets refuse
// values outside their range with OverflowError
// "out of range integral type conversion attempted".
// Booleans: True/False, or a NumPy boolean scalar through its truth value.
// Lists: any sequence except a `str`, element by element.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::py {

inline constexpr std::string_view kIntegerRangeMessage =
    "out of range integral type conversion attempted";

// The qualified name of an object's type, as messages show it ("int", "dict").
std::string type_name_of(PyObject* o);

// TypeError "'<type of o>' object is not an instance of '<expected>'".
bool fail_not_instance(PyObject* o, std::string_view expected);

// A view of a str's UTF-8 bytes; valid while `o` lives (arguments outlive the call).
bool to_text_view(PyObject* o, std::string_view& out);
bool to_text(PyObject* o, std::string& out);
bool to_f64(PyObject* o, double& out);
bool to_i32(PyObject* o, std::int32_t& out);
bool to_u32(PyObject* o, std::uint32_t& out);
bool to_i64(PyObject* o, std::int64_t& out);
bool to_u64(PyObject* o, std::uint64_t& out);
bool to_u8(PyObject* o, std::uint8_t& out);
bool to_bool(PyObject* o, bool& out);

// The list rules: a str (or subclass) is refused, a non-sequence is refused
// with "'<type>' object is not an instance of 'Sequence'". On success
// `size_hint` is the length when the object reports one, else 0.
bool check_list_argument(PyObject* o, Py_ssize_t& size_hint);
bool to_text_list(PyObject* o, std::vector<std::string>& out);
// A list of byte strings: each element a `bytes`, a `bytearray` or a sequence
// of integers from 0 to 255.
bool to_bytes_list(PyObject* o, std::vector<std::string>& out);

// The values Python gets back.
PyObject* text_to_py(std::string_view text);
PyObject* bytes_to_py(const void* data, std::size_t size);

}  // namespace kestrune::py
