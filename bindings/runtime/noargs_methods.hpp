// Methods without parameters keep their plain METH_NOARGS entry points, but
// reach Python through an argument-taking entry point of their own, so that a
// call with arguments fails with the same texts as every other method
// ("Carts.count() takes 0 positional arguments but 1 was given", "... got an
// unexpected keyword argument 'x'") rather than the interpreter's wording.
#pragma once

#include "bindings/runtime/python_api.hpp"

#include <string>

namespace kestrune::py {

// A METH_FASTCALL | METH_KEYWORDS entry point that refuses every argument
// under `full_name` ("<Class>.<method>()") and otherwise calls `function`.
// Null when the fixed supply of entry points is spent (the caller then keeps
// the plain entry point). Call once per method while types are built.
PyCFunction noargs_entry(PyCFunction function, std::string full_name);

}  // namespace kestrune::py
