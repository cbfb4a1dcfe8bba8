// The three module functions (canonical JSON bytes, payload-plain hash,
// Merkle root): plain functions that touch no database and take no lock.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>

#include "bindings/runtime/class_decl.hpp"

namespace kestrune::py {

// Adds jcs_canonicalize, payload_plain_hash and merkle_root, in this order;
// 0 on success, -1 with the error set.
int add_module_functions(PyObject* module);

// Their declarations, in that order (read by the type stub writer).
std::span<const MethodRow> module_function_rows();

}  // namespace kestrune::py
