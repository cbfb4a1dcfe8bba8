// The method entry points of the analytics and integrations classes that
// classes.cpp lists, and the input records their Python input classes hold.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// ---- Analytics ----
KPY_API_METHOD(analytics_sales_summary);
// A row gives a parameter's Python name, its stub type and, if it may be omitted, its default as
// text; "@AnalyticsPeriod" points to the enum row of that name in classes.cpp. The tables are
// inline constexpr so that the Method constants and the method rows of the classes share one
// object, and with it one signature.
inline constexpr Param kAnalyticsSalesSummaryParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
    {"limit", "int | None", "None"},
};
KPY_API_METHOD(analytics_revenue_by_period);
// The second row is a granularity, not a limit, which is why the method does not go through the
// shared period_args() helper.
inline constexpr Param kAnalyticsRevenueByPeriodParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
    {"granularity", "str | None @AnalyticsGranularity", "None"},
};
KPY_API_METHOD(analytics_top_products);
inline constexpr Param kAnalyticsTopProductsParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
    {"limit", "int | None", "None"},
};
KPY_API_METHOD(analytics_product_performance);
inline constexpr Param kAnalyticsProductPerformanceParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
    {"limit", "int | None", "None"},
};
KPY_API_METHOD(analytics_customer_metrics);
// Having exactly one row matters beyond the signature: period_args() takes the table's size as the
// sign that there is no limit to convert.
inline constexpr Param kAnalyticsCustomerMetricsParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
};
KPY_API_METHOD(analytics_top_customers);
inline constexpr Param kAnalyticsTopCustomersParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
    {"limit", "int | None", "None"},
};
// Declared through the no-argument macro and without a table; its method row passes an empty
// parameter list instead.
KPY_API_NOARGS(analytics_inventory_health);
KPY_API_METHOD(analytics_low_stock_items);
// The default shown is None and not 10: the binding passes the absence on, and the number is
// supplied by the report.
inline constexpr Param kAnalyticsLowStockItemsParams[] = {{"threshold", "float | None", "None"}};
KPY_API_METHOD(analytics_inventory_movement);
inline constexpr Param kAnalyticsInventoryMovementParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
};
KPY_API_METHOD(analytics_order_status_breakdown);
inline constexpr Param kAnalyticsOrderStatusBreakdownParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
};
KPY_API_METHOD(analytics_fulfillment_metrics);
inline constexpr Param kAnalyticsFulfillmentMetricsParams[] = {
    {"period", "str | None @AnalyticsPeriod", "None"},
};
KPY_API_METHOD(analytics_return_metrics);
inline constexpr Param kAnalyticsReturnMetricsParams[] = {{"period", "str | None @AnalyticsPeriod", "None"}};
KPY_API_METHOD(analytics_demand_forecast);
// None for days_ahead becomes 30 in the binding, whereas None for skus is handed on as absent and
// means all items, as an empty list does.
inline constexpr Param kAnalyticsDemandForecastParams[] = {
    {"skus", "Sequence[str] | None", "None"},
    {"days_ahead", "int | None", "None"},
};
KPY_API_METHOD(analytics_revenue_forecast);
inline constexpr Param kAnalyticsRevenueForecastParams[] = {
    {"periods_ahead", "int | None", "None"},
    {"granularity", "str | None @AnalyticsGranularity", "None"},
};

// The texts the enumerated arguments take, listed by the engine's parse
// tables, for the stub.
std::vector<std::string> analytics_period_texts();
// The text functions are stored as pointers in the enum tables of classes.cpp, so they take no
// arguments and return owned strings.
std::vector<std::string> analytics_granularity_texts();
std::vector<std::string> field_transform_texts();
std::vector<std::string> fraud_signal_type_texts();
std::vector<std::string> fraud_decision_texts();

// ---- Fraud ----
// What a FraudSignalInput holds: the type as the caller wrote it, parsed
// only when an assessment is created.
struct FraudSignalInputPy {
  // Any text is kept here, in the caller's own spelling; a misspelled type shows up as an error at
  // create_assessment, not at construction.
  std::string signal_type;
  // Expected on the 0.0 to 1.0 scale but not checked against it, so 1.7 is stored as given.
  double score = 0.0;
  std::string details;
};
// Has the shape of CPython's tp_new; it serves as the .constructor of the FraudSignalInput
// declaration, which pairs it with the parameter table below.
PyObject* construct_fraud_signal_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructFraudSignalInputParams[] = {
    {"signal_type", "str @FraudSignalType"},
    {"score", "float"},
    {"details", "str"},
};
KPY_API_METHOD(fraud_create_assessment);
inline constexpr Param kFraudCreateAssessmentParams[] = {
    {"order_id", "str"},
    {"signals", "Sequence[FraudSignalInput]"},
};
KPY_API_METHOD(fraud_get_assessment);
inline constexpr Param kFraudGetAssessmentParams[] = {{"order_id", "str"}};
KPY_API_METHOD(fraud_list_assessments);
inline constexpr Param kFraudListAssessmentsParams[] = {
    {"decision", "str | None @FraudDecision", "None"},
    {"min_risk_score", "float | None", "None"},
    {"unreviewed_only", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(fraud_review_assessment);
// Notes left at None do not mean "unchanged" as in the update methods: a new review replaces the
// whole of the last one, so earlier notes go.
inline constexpr Param kFraudReviewAssessmentParams[] = {
    {"order_id", "str"},
    {"decision", "str @FraudDecision"},
    {"reviewer", "str"},
    {"notes", "str | None", "None"},
};
KPY_API_METHOD(fraud_create_rule);
inline constexpr Param kFraudCreateRuleParams[] = {
    {"name", "str"},
    {"signal_type", "str @FraudSignalType"},
    {"threshold", "float"},
    {"action", "str @FraudDecision"},
    {"description", "str | None", "None"},
};
KPY_API_METHOD(fraud_get_rule);
inline constexpr Param kFraudGetRuleParams[] = {{"id", "str"}};
KPY_API_METHOD(fraud_update_rule);
// None stands for unchanged in the optional rows, so there is no way to ask for the description to
// be cleared; enabled takes False to disable and None to leave alone.
inline constexpr Param kFraudUpdateRuleParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"description", "str | None", "None"},
    {"threshold", "float | None", "None"},
    {"action", "str | None @FraudDecision", "None"},
    {"enabled", "bool | None", "None"},
};
KPY_API_METHOD(fraud_list_rules);
// The bool filter has three states: True and False each pick one kind of rule, None picks both.
inline constexpr Param kFraudListRulesParams[] = {
    {"signal_type", "str | None @FraudSignalType", "None"},
    {"action", "str | None @FraudDecision", "None"},
    {"enabled", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(fraud_delete_rule);
inline constexpr Param kFraudDeleteRuleParams[] = {{"id", "str"}};
KPY_API_NOARGS(fraud_get_active_rules);

// ---- Integration value mappings ----
PyObject* construct_create_integration_mapping_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
// The same five rows as kMappingsCreateParams, since one item of bulk_upsert carries what a single
// create() takes; a change to one table belongs in the other.
inline constexpr Param kConstructCreateIntegrationMappingInputParams[] = {
    {"integration", "str"},
    {"mapping_group", "str"},
    {"field_name", "str"},
    {"external_value", "str"},
    {"internal_value", "str"},
};
KPY_API_METHOD(mappings_create);
inline constexpr Param kMappingsCreateParams[] = {
    {"integration", "str"},
    {"mapping_group", "str"},
    {"field_name", "str"},
    {"external_value", "str"},
    {"internal_value", "str"},
};
KPY_API_METHOD(mappings_get);
inline constexpr Param kMappingsGetParams[] = {{"id", "str"}};
KPY_API_METHOD(mappings_update);
// Leaves out the four texts that form a mapping's key, so changing those takes a delete and a new
// create.
inline constexpr Param kMappingsUpdateParams[] = {
    {"id", "str"},
    {"internal_value", "str | None", "None"},
    {"is_active", "bool | None", "None"},
};
KPY_API_METHOD(mappings_list);
inline constexpr Param kMappingsListParams[] = {
    {"integration", "str | None", "None"},
    {"mapping_group", "str | None", "None"},
    {"field_name", "str | None", "None"},
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(mappings_delete);
inline constexpr Param kMappingsDeleteParams[] = {{"id", "str"}};
KPY_API_METHOD(mappings_bulk_upsert);
inline constexpr Param kMappingsBulkUpsertParams[] = {{"items", "Sequence[CreateIntegrationMappingInput]"}};
KPY_API_METHOD(mappings_resolve);
inline constexpr Param kMappingsResolveParams[] = {
    {"integration", "str"},
    {"mapping_group", "str"},
    {"field_name", "str"},
    {"external_value", "str"},
};

// ---- Integration field mappings ----
// What a NewIntegrationFieldMapping holds: the transform as written, parsed
// only when the object is used.
struct NewIntegrationFieldMappingPy {
  std::string integration_account;
  std::string mapping_group;
  std::string source_field;
  std::string destination_field;
  // Named apart from the Python attribute, which is "template", because template is a C++ keyword.
  std::optional<std::string> template_text;
  // Empty and "none" both end as the transform none, but they stay distinct here: an object built
  // without a transform holds no text at all.
  std::optional<std::string> transform;
  std::optional<std::string> fallback;
};
PyObject* construct_new_integration_field_mapping(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructNewIntegrationFieldMappingParams[] = {
    {"integration_account", "str"},
    {"mapping_group", "str"},
    {"source_field", "str"},
    {"destination_field", "str"},
    {"template", "str | None", "None"},
    {"transform", "str | None @FieldTransform", "None"},
    {"fallback", "str | None", "None"},
};
KPY_API_METHOD(field_mappings_create);
inline constexpr Param kFieldMappingsCreateParams[] = {
    {"integration_account", "str"},
    {"mapping_group", "str"},
    {"source_field", "str"},
    {"destination_field", "str"},
    {"template", "str | None", "None"},
    {"transform", "str | None @FieldTransform", "None"},
    {"fallback", "str | None", "None"},
};
KPY_API_METHOD(field_mappings_get);
inline constexpr Param kFieldMappingsGetParams[] = {{"id", "str"}};
KPY_API_METHOD(field_mappings_update);
// A None here means unchanged, so a stored template or fallback can be replaced but not removed;
// the account, group and source field have no row because they are fixed at creation.
inline constexpr Param kFieldMappingsUpdateParams[] = {
    {"id", "str"},
    {"destination_field", "str | None", "None"},
    {"template", "str | None", "None"},
    {"transform", "str | None @FieldTransform", "None"},
    {"fallback", "str | None", "None"},
    {"is_active", "bool | None", "None"},
};
KPY_API_METHOD(field_mappings_list);
inline constexpr Param kFieldMappingsListParams[] = {
    {"integration_account", "str | None", "None"},
    {"mapping_group", "str | None", "None"},
    {"source_field", "str | None", "None"},
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(field_mappings_delete);
inline constexpr Param kFieldMappingsDeleteParams[] = {{"id", "str"}};
KPY_API_METHOD(field_mappings_bulk_create);
inline constexpr Param kFieldMappingsBulkCreateParams[] = {{"items", "Sequence[NewIntegrationFieldMapping]"}};
KPY_API_METHOD(field_mappings_bulk_delete);
// Takes bare id texts, not mapping objects; one text that is no UUID refuses the whole list, while
// a UUID that names nothing merely counts 0.
inline constexpr Param kFieldMappingsBulkDeleteParams[] = {{"ids", "Sequence[str]"}};
KPY_API_METHOD(field_mappings_distinct_groups);
inline constexpr Param kFieldMappingsDistinctGroupsParams[] = {{"integration_account", "str"}};

}  // namespace kestrune::py
