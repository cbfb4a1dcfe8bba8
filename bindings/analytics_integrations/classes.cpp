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

const MethodRow kIntegrationMappingsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<24>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the integration-mappings backend is available on this engine build."},
};

constexpr const char* kCreateIntegrationMappingInputParams[] = {"integration", "mapping_group", "field_name", "external_value", "internal_value"};
constexpr Signature kCreateIntegrationMappingInputSignature{"CreateIntegrationMappingInput.__new__()", kCreateIntegrationMappingInputParams, 5};
PyObject* construct_CreateIntegrationMappingInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCreateIntegrationMappingInputSignature, "CreateIntegrationMappingInput", args, kwargs);
}

const MethodRow kIntegrationFieldMappingsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<31>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the integration field-mappings backend is available on this engine build."},
};

constexpr const char* kNewIntegrationFieldMappingParams[] = {"integration_account", "mapping_group", "source_field", "destination_field", "template", "transform", "fallback"};
constexpr Signature kNewIntegrationFieldMappingSignature{"NewIntegrationFieldMapping.__new__()", kNewIntegrationFieldMappingParams, 4};
PyObject* construct_NewIntegrationFieldMapping(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kNewIntegrationFieldMappingSignature, "NewIntegrationFieldMapping", args, kwargs);
}

const MethodRow kFraudMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<9>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the fraud backend is available on this engine build."},
};

constexpr const char* kFraudSignalInputParams[] = {"signal_type", "score", "details"};
constexpr Signature kFraudSignalInputSignature{"FraudSignalInput.__new__()", kFraudSignalInputParams, 3};
PyObject* construct_FraudSignalInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kFraudSignalInputSignature, "FraudSignalInput", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Analytics{
    .name = "Analytics",
    .doc = "Business intelligence and forecasting operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl SalesSummary{
    .name = "SalesSummary",
    .doc = "Sales summary metrics.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevenueByPeriod{
    .name = "RevenueByPeriod",
    .doc = "Revenue metrics grouped by time period.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TopProduct{
    .name = "TopProduct",
    .doc = "Top selling product metrics.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ProductPerformance{
    .name = "ProductPerformance",
    .doc = "Product performance with period comparison.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CustomerMetrics{
    .name = "CustomerMetrics",
    .doc = "Customer segment metrics.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TopCustomer{
    .name = "TopCustomer",
    .doc = "Top customer by spend.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InventoryHealth{
    .name = "InventoryHealth",
    .doc = "Inventory health summary.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl LowStockItem{
    .name = "LowStockItem",
    .doc = "Low stock item.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InventoryMovement{
    .name = "InventoryMovement",
    .doc = "Inventory movement summary.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl OrderStatusBreakdown{
    .name = "OrderStatusBreakdown",
    .doc = "Order status breakdown.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FulfillmentMetrics{
    .name = "FulfillmentMetrics",
    .doc = "Order fulfillment metrics.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ReturnMetrics{
    .name = "ReturnMetrics",
    .doc = "Return metrics.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl DemandForecast{
    .name = "DemandForecast",
    .doc = "Demand forecast for a SKU.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevenueForecast{
    .name = "RevenueForecast",
    .doc = "Revenue forecast.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl IntegrationMappings{
    .name = "IntegrationMappings",
    .doc = "Integration mapping operations: translate external system values into\n"
        "canonical internal values for a given integration and mapping group.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kIntegrationMappingsMethods,
};

ClassDecl IntegrationMapping{
    .name = "IntegrationMapping",
    .doc = "A single external -> internal value mapping for an integration.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreateIntegrationMappingInput{
    .name = "CreateIntegrationMappingInput",
    .doc = "CreateIntegrationMappingInput(integration, mapping_group, field_name, external_value, internal_value)\n--\n\n"
        "Input for creating an integration mapping (used with `bulk_upsert`).",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CreateIntegrationMappingInput,
};

ClassDecl IntegrationFieldMappings{
    .name = "IntegrationFieldMappings",
    .doc = "Integration field-mapping operations. Enums cross as snake_case strings,\n"
        "timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kIntegrationFieldMappingsMethods,
};

ClassDecl IntegrationFieldMapping{
    .name = "IntegrationFieldMapping",
    .doc = "A field-path mapping for an integration account.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl NewIntegrationFieldMapping{
    .name = "NewIntegrationFieldMapping",
    .doc = "NewIntegrationFieldMapping(integration_account, mapping_group, source_field, destination_field, template=None, transform=None, fallback=None)\n--\n\n"
        "A field mapping to create, used for bulk creation.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_NewIntegrationFieldMapping,
};

ClassDecl Fraud{
    .name = "Fraud",
    .doc = "Fraud operations: signal-based risk assessments, manual review, and\n"
        "configurable rules. Enums cross as snake_case strings, timestamps as\n"
        "RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFraudMethods,
};

ClassDecl FraudSignalInput{
    .name = "FraudSignalInput",
    .doc = "FraudSignalInput(signal_type, score, details)\n--\n\n"
        "One fraud signal to submit with an assessment.\n"
        "\n"
        "`signal_type` is a snake_case string: velocity_spike, address_mismatch,\n"
        "high_value_first_order, geo_ip_anomaly, bin_country_mismatch,\n"
        "device_fingerprint, proxy_vpn, disposable_email, payment_retries,\n"
        "unusual_time. `score` is a confidence in the range 0.0 - 1.0.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_FraudSignalInput,
};

ClassDecl FraudSignal{
    .name = "FraudSignal",
    .doc = "A single fraud signal recorded against an order.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FraudAssessment{
    .name = "FraudAssessment",
    .doc = "A fraud risk assessment for an order.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FraudRule{
    .name = "FraudRule",
    .doc = "A configurable fraud detection rule.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
