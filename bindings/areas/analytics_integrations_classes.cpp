// Python classes of the analytics and integrations area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

// Gives Python the entry points and record types for reports, integration mappings and fraud
// checks. The tables, signatures and constructors in the unnamed namespace come first because the
// declarations below point into them, through .methods and .constructor. A constructor call
// travels from the declaration to its construct_ function, which adds the matching Signature and
// class name and hands everything to construct_unavailable. Two instance layouts are in use,
// ApiObject for the entry points and PlainObject for the other classes, and a declaration must
// name the deallocator that belongs to its layout.
const MethodRow kIntegrationMappingsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<24>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the integration-mappings backend is available on this engine build."},
};

// The order of these names has to agree with the parameter list in the class's .doc. The two are
// written separately and the compiler does not compare them, so a rename or a reordering has to be
// made in both.
constexpr const char* kCreateIntegrationMappingInputParams[] = {"integration", "mapping_group", "field_name", "external_value", "internal_value"};
constexpr Signature kCreateIntegrationMappingInputSignature{"CreateIntegrationMappingInput.__new__()", kCreateIntegrationMappingInputParams, 5};
// The type argument is unnamed and goes no further, so a call through a Python subclass reaches
// the helper with the same fixed class name as a direct call.
PyObject* construct_CreateIntegrationMappingInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCreateIntegrationMappingInputSignature, "CreateIntegrationMappingInput", args, kwargs);
}

// The template argument selects the function behind the row: 31 here, 24 in the
// integration-mappings table. A row copied without changing it would still compile, but it would
// answer with the other table's function.
const MethodRow kIntegrationFieldMappingsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<31>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the integration field-mappings backend is available on this engine build."},
};

constexpr const char* kNewIntegrationFieldMappingParams[] = {"integration_account", "mapping_group", "source_field", "destination_field", "template", "transform", "fallback"};
// The count splits the list by position, so required names must come first. With 4 of 7,
// integration_account to destination_field are required, while template, transform and fallback
// are the ones .doc shows with None. A new required name belongs before template, with the 4
// raised to 5.
constexpr Signature kNewIntegrationFieldMappingSignature{"NewIntegrationFieldMapping.__new__()", kNewIntegrationFieldMappingParams, 4};
// CPython passes a null kwargs to a __new__ slot when the caller used no keywords, so code added
// before the hand-over has to allow for null.
PyObject* construct_NewIntegrationFieldMapping(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kNewIntegrationFieldMappingSignature, "NewIntegrationFieldMapping", args, kwargs);
}

// METH_NOARGS makes CPython reject a call that carries arguments. The $self in the text marks the
// bound instance, which inspect leaves out of the signature it shows.
const MethodRow kFraudMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<9>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the fraud backend is available on this engine build."},
};

constexpr const char* kFraudSignalInputParams[] = {"signal_type", "score", "details"};
// All three arguments are required, details included: a caller with no details still has to pass
// something for it.
constexpr Signature kFraudSignalInputSignature{"FraudSignalInput.__new__()", kFraudSignalInputParams, 3};
PyObject* construct_FraudSignalInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kFraudSignalInputSignature, "FraudSignalInput", args, kwargs);
}

}  // namespace

namespace cls {

// No .methods is named, so that member keeps its default; a table added later goes after .dealloc,
// as in IntegrationMappings.
ClassDecl Analytics{
    .name = "Analytics",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl SalesSummary{
    .name = "SalesSummary",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevenueByPeriod{
    .name = "RevenueByPeriod",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TopProduct{
    .name = "TopProduct",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ProductPerformance{
    .name = "ProductPerformance",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CustomerMetrics{
    .name = "CustomerMetrics",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TopCustomer{
    .name = "TopCustomer",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InventoryHealth{
    .name = "InventoryHealth",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl LowStockItem{
    .name = "LowStockItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InventoryMovement{
    .name = "InventoryMovement",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl OrderStatusBreakdown{
    .name = "OrderStatusBreakdown",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FulfillmentMetrics{
    .name = "FulfillmentMetrics",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ReturnMetrics{
    .name = "ReturnMetrics",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl DemandForecast{
    .name = "DemandForecast",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevenueForecast{
    .name = "RevenueForecast",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// Designated initializers must follow the order in which ClassDecl declares its members, so
// .methods stays after .dealloc.
ClassDecl IntegrationMappings{
    .name = "IntegrationMappings",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kIntegrationMappingsMethods,
};

ClassDecl IntegrationMapping{
    .name = "IntegrationMapping",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreateIntegrationMappingInput{
    .name = "CreateIntegrationMappingInput",
    .doc = "CreateIntegrationMappingInput(integration, mapping_group, field_name, external_value, internal_value)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CreateIntegrationMappingInput,
};

ClassDecl IntegrationFieldMappings{
    .name = "IntegrationFieldMappings",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kIntegrationFieldMappingsMethods,
};

ClassDecl IntegrationFieldMapping{
    .name = "IntegrationFieldMapping",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The "--" line after the closing parenthesis is the marker by which CPython separates a text
// signature from the documentation proper. The signature must begin with the class name for this
// to work, so .name and .doc have to be renamed together.
ClassDecl NewIntegrationFieldMapping{
    .name = "NewIntegrationFieldMapping",
    .doc = "NewIntegrationFieldMapping(integration_account, mapping_group, source_field, destination_field, template=None, transform=None, fallback=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_NewIntegrationFieldMapping,
};

ClassDecl Fraud{
    .name = "Fraud",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFraudMethods,
};

ClassDecl FraudSignalInput{
    .name = "FraudSignalInput",
    .doc = "FraudSignalInput(signal_type, score, details)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_FraudSignalInput,
};

ClassDecl FraudSignal{
    .name = "FraudSignal",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FraudAssessment{
    .name = "FraudAssessment",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FraudRule{
    .name = "FraudRule",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
