// The method entry points of the analytics and integrations classes that
// classes.cpp lists, and the input records their Python input classes hold.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"

namespace kestrune::py {

// ---- Analytics ----
KPY_API_METHOD(analytics_sales_summary);
KPY_API_METHOD(analytics_revenue_by_period);
KPY_API_METHOD(analytics_top_products);
KPY_API_METHOD(analytics_product_performance);
KPY_API_METHOD(analytics_customer_metrics);
KPY_API_METHOD(analytics_top_customers);
KPY_API_NOARGS(analytics_inventory_health);
KPY_API_METHOD(analytics_low_stock_items);
KPY_API_METHOD(analytics_inventory_movement);
KPY_API_METHOD(analytics_order_status_breakdown);
KPY_API_METHOD(analytics_fulfillment_metrics);
KPY_API_METHOD(analytics_return_metrics);
KPY_API_METHOD(analytics_demand_forecast);
KPY_API_METHOD(analytics_revenue_forecast);

// The texts the enumerated arguments take, listed by the engine's parse
// tables, for the stub.
std::vector<std::string> analytics_period_texts();
std::vector<std::string> analytics_granularity_texts();
std::vector<std::string> field_transform_texts();
std::vector<std::string> fraud_signal_type_texts();
std::vector<std::string> fraud_decision_texts();

// ---- Fraud ----
// What a FraudSignalInput holds: the type as the caller wrote it, parsed
// only when an assessment is created.
struct FraudSignalInputPy {
  std::string signal_type;
  double score = 0.0;
  std::string details;
};
PyObject* construct_fraud_signal_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
KPY_API_METHOD(fraud_create_assessment);
KPY_API_METHOD(fraud_get_assessment);
KPY_API_METHOD(fraud_list_assessments);
KPY_API_METHOD(fraud_review_assessment);
KPY_API_METHOD(fraud_create_rule);
KPY_API_METHOD(fraud_get_rule);
KPY_API_METHOD(fraud_update_rule);
KPY_API_METHOD(fraud_list_rules);
KPY_API_METHOD(fraud_delete_rule);
KPY_API_NOARGS(fraud_get_active_rules);

// ---- Integration value mappings ----
PyObject* construct_create_integration_mapping_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
KPY_API_METHOD(mappings_create);
KPY_API_METHOD(mappings_get);
KPY_API_METHOD(mappings_update);
KPY_API_METHOD(mappings_list);
KPY_API_METHOD(mappings_delete);
KPY_API_METHOD(mappings_bulk_upsert);
KPY_API_METHOD(mappings_resolve);

// ---- Integration field mappings ----
// What a NewIntegrationFieldMapping holds: the transform as written, parsed
// only when the object is used.
struct NewIntegrationFieldMappingPy {
  std::string integration_account;
  std::string mapping_group;
  std::string source_field;
  std::string destination_field;
  std::optional<std::string> template_text;
  std::optional<std::string> transform;
  std::optional<std::string> fallback;
};
PyObject* construct_new_integration_field_mapping(PyTypeObject*, PyObject* args, PyObject* kwargs);
KPY_API_METHOD(field_mappings_create);
KPY_API_METHOD(field_mappings_get);
KPY_API_METHOD(field_mappings_update);
KPY_API_METHOD(field_mappings_list);
KPY_API_METHOD(field_mappings_delete);
KPY_API_METHOD(field_mappings_bulk_create);
KPY_API_METHOD(field_mappings_bulk_delete);
KPY_API_METHOD(field_mappings_distinct_groups);

}  // namespace kestrune::py
