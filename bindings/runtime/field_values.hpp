// The Python values of record fields, and the values input-class setters
// accept, by field type. Getters only copy: a record object already holds
// every field in its Python-facing form (texts for identifiers, decimals,
// dates and instants; numbers; booleans; flat lists).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::py {

// New references; null with the interpreter's error when allocation fails.
PyObject* field_to_py(const std::string& v);
PyObject* field_to_py(const std::optional<std::string>& v);
PyObject* field_to_py(double v);
PyObject* field_to_py(const std::optional<double>& v);
PyObject* field_to_py(bool v);
PyObject* field_to_py(const std::optional<bool>& v);
PyObject* field_to_py(std::int32_t v);
PyObject* field_to_py(std::uint32_t v);
PyObject* field_to_py(std::int64_t v);
PyObject* field_to_py(std::uint64_t v);
PyObject* field_to_py(const std::optional<std::int32_t>& v);
PyObject* field_to_py(const std::optional<std::uint32_t>& v);
PyObject* field_to_py(const std::optional<std::uint64_t>& v);
PyObject* field_to_py(const std::vector<std::string>& v);
PyObject* field_to_py(const std::vector<std::uint32_t>& v);

// Setter conversions: the argument rules of conversions.hpp; None makes an
// optional field absent. False with the error set (no note yet).
bool field_from_py(PyObject* o, std::string& out);
bool field_from_py(PyObject* o, std::optional<std::string>& out);
bool field_from_py(PyObject* o, double& out);
bool field_from_py(PyObject* o, std::optional<double>& out);
bool field_from_py(PyObject* o, bool& out);
bool field_from_py(PyObject* o, std::optional<bool>& out);
bool field_from_py(PyObject* o, std::int32_t& out);
bool field_from_py(PyObject* o, std::uint32_t& out);
bool field_from_py(PyObject* o, std::int64_t& out);
bool field_from_py(PyObject* o, std::uint64_t& out);
bool field_from_py(PyObject* o, std::optional<std::int32_t>& out);
bool field_from_py(PyObject* o, std::optional<std::uint32_t>& out);
bool field_from_py(PyObject* o, std::optional<std::uint64_t>& out);
bool field_from_py(PyObject* o, std::vector<std::string>& out);

}  // namespace kestrune::py
