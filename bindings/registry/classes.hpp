// The declarations of all Python classes of the module, by class name, from
// the one list of them (classes.def). Each is defined in its area's folder
// under bindings/ (Commerce in bindings/commerce/); registration_order()
// gives them in the order in which the module registers them, which is also
// their order in __all__.
#pragma once

#include <span>

#include "bindings/runtime/class_decl.hpp"

namespace kestrune::py {
namespace cls {

#define KPY_CLASS(name) extern ClassDecl name;
#include "bindings/registry/classes.def"
#undef KPY_CLASS

}  // namespace cls

// Every class, in registration order.
std::span<ClassDecl* const> registration_order();

}  // namespace kestrune::py
