// Python classes of the credit and loyalty area: one declaration per class,
// from which the binding runtime builds its type object. Methods and attributes
// are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kLoyaltyMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<7, 8>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the loyalty backend is available on this engine build."},
};

constexpr const char* kLoyaltyTierInputParams[] = {"name", "min_points", "multiplier", "perks"};
constexpr Signature kLoyaltyTierInputSignature{"LoyaltyTierInput.__new__()", kLoyaltyTierInputParams, 1, 0xe};
PyObject* construct_LoyaltyTierInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kLoyaltyTierInputSignature, "LoyaltyTierInput", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Loyalty{
    .name = "Loyalty",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kLoyaltyMethods,
};

ClassDecl LoyaltyProgram{
    .name = "LoyaltyProgram",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl LoyaltyTier{
    .name = "LoyaltyTier",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl LoyaltyTierInput{
    .name = "LoyaltyTierInput",
    .doc = "LoyaltyTierInput(name, min_points=0, multiplier=1.0, perks=...)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_LoyaltyTierInput,
};

ClassDecl LoyaltyAccount{
    .name = "LoyaltyAccount",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl LoyaltyTransaction{
    .name = "LoyaltyTransaction",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Reward{
    .name = "Reward",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreditApi{
    .name = "CreditApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl CreditAccount{
    .name = "CreditAccount",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreditCheckResult{
    .name = "CreditCheckResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
