// The order in which the module registers its classes: classes.def's.
#include "bindings/registry/classes.hpp"

namespace kestrune::py {
namespace {

ClassDecl* const kRegistrationOrder[] = {
#define KPY_CLASS(name) &cls::name,
#include "bindings/registry/classes.def"
#undef KPY_CLASS
};

}  // namespace

std::span<ClassDecl* const> registration_order() { return kRegistrationOrder; }

}  // namespace kestrune::py
