// Python classes of the returns and warranties area: one declaration per class,
// from which the binding runtime builds its type object. Methods and attributes
// are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kCreateReturnItemInputParams[] = {"order_item_id", "quantity"};
constexpr Signature kCreateReturnItemInputSignature{"CreateReturnItemInput.__new__()", kCreateReturnItemInputParams, 2};
PyObject* construct_CreateReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCreateReturnItemInputSignature, "CreateReturnItemInput", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Returns{
    .name = "Returns",
    .doc = "Return processing operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Return{
    .name = "Return",
    .doc = "Return request data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreateReturnItemInput{
    .name = "CreateReturnItemInput",
    .doc = "CreateReturnItemInput(order_item_id, quantity)\n--\n\n"
        "Input for creating a return item.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CreateReturnItemInput,
};

ClassDecl Warranties{
    .name = "Warranties",
    .doc = "Warranty management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Warranty{
    .name = "Warranty",
    .doc = "Warranty data returned from operations.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl WarrantyClaim{
    .name = "WarrantyClaim",
    .doc = "Warranty claim data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
