// Python classes of the analytics and integrations area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/analytics_integrations/bindings.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/analytics/model.hpp"
#include "engine/domains/fraud/model.hpp"
#include "engine/domains/integrations/model.hpp"

namespace kestrune::py {
namespace {


// One note for the transform, signal type and decision texts, shared so that the rows of a name
// agree word for word. The analytics words behave differently: an unknown one is read as a default
// there, not refused.
constexpr const char* kAsciiFoldedRefused = "ASCII letters match in either case; any other text is refused";

// A row ties the name used after an @ in a type text to a function that lists the words and to a
// note on how they are read. AnalyticsPeriod and AnalyticsGranularity list what the parsers
// accept; DemandTrend is an output and so comes from the enum's own text function. The table
// stores the functions and not the words, so the lists follow the engine without an edit here.
const EnumDecl kAnalyticsEnums[] = {
    {"AnalyticsPeriod", analytics_period_texts,
     "the text is lower-cased first; any other text is read as last_30_days. A period's days run from "
     "00:00 to 24:00 UTC, whatever the process's time zone (\"today\" in a shop at UTC-7 begins at 17:00 "
     "local time the day before), and the methods take no date range: a host reports a local day from "
     "the orders table itself, between the UTC instants of its local midnights"},
    {"AnalyticsGranularity", analytics_granularity_texts,
     "the text is lower-cased first; any other text is read as day"},
    // What a forecast reads back, from the table its getter renders by.
    {"DemandTrend", enum_texts<analytics::DemandTrend, analytics::demand_trend_text>,
     "the texts a record reads back"},
};
// A mapping, a signal, an assessment and a rule read their texts as the
// methods take them: each read set, every value from the table the getter
// renders by, bears the same name (the stub writer stops the build if the
// two ever differ).
const EnumDecl kIntegrationFieldMappingsEnums[] = {
    {"FieldTransform", field_transform_texts, kAsciiFoldedRefused},
    {"FieldTransform", enum_texts<integrations::FieldTransform, integrations::field_transform_text>,
     kAsciiFoldedRefused},
};
// Both names appear twice on purpose: the first pair lists what the arguments accept, the second
// what a stored signal, assessment or rule reads back. A new signal type or decision therefore has
// to reach both the parse table and the text function of the engine.
const EnumDecl kFraudEnums[] = {
    {"FraudSignalType", fraud_signal_type_texts, kAsciiFoldedRefused},
    {"FraudDecision", fraud_decision_texts, kAsciiFoldedRefused},
    {"FraudSignalType", enum_texts<fraud::FraudSignalType, fraud::fraud_signal_type_text>, kAsciiFoldedRefused},
    {"FraudDecision", enum_texts<fraud::FraudDecision, fraud::fraud_decision_text>, kAsciiFoldedRefused},
};

// ---- Analytics ----
// Counts reach Python whole (64-bit); amounts as the floats of their decimals.

const MethodRow kAnalyticsMethods[] = {
    {"sales_summary", KPY_METHOD(analytics_sales_summary), kAnalyticsSalesSummaryParams,
     "Get sales summary.",
     "-> SalesSummary",
     "Counts every order created in the period except cancelled and refunded ones.\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)\n"
     "    limit: Accepted (0 to 4294967295) and ignored"},
    {"revenue_by_period", KPY_METHOD(analytics_revenue_by_period), kAnalyticsRevenueByPeriodParams,
     "Get revenue by period.",
     "-> list[RevenueByPeriod]",
     "Answers a row per bucket of the period that holds orders (docs/lists.md).\n\n"
     "Only buckets that hold orders are returned, in time order; cancelled and refunded orders are left\n"
     "out.\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)\n"
     "    granularity: Size of each bucket, an AnalyticsGranularity text (default None: \"day\")"},
    {"top_products", KPY_METHOD(analytics_top_products), kAnalyticsTopProductsParams,
     "Get top selling products.",
     "-> list[TopProduct]",
     "At most 10 rows without a limit; a limit is taken as given (docs/lists.md).\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)\n"
     "    limit: Most rows returned, 0 or more, ranked by revenue, largest first (default None: 10);\n"
     "        no upper cap"},
    {"product_performance", KPY_METHOD(analytics_product_performance), kAnalyticsProductPerformanceParams,
     "Get product performance with period comparison.",
     "-> list[ProductPerformance]",
     "At most 10 rows without a limit; a limit is taken as given (docs/lists.md).\n\n"
     "The previous-period figures are not computed: previous_units_sold, previous_revenue and both growth\n"
     "percentages are always 0.\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)\n"
     "    limit: Most rows returned, 0 or more, ranked by revenue, largest first (default None: 10);\n"
     "        no upper cap"},
    {"customer_metrics", KPY_METHOD(analytics_customer_metrics), kAnalyticsCustomerMetricsParams,
     "Get customer metrics.",
     "-> CustomerMetrics",
     "Only new_customers depends on the period; the other figures cover all customers and orders of all\n"
     "time.\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)"},
    {"top_customers", KPY_METHOD(analytics_top_customers), kAnalyticsTopCustomersParams,
     "Get top customers by spend.",
     "-> list[TopCustomer]",
     "At most 10 rows without a limit; a limit is taken as given (docs/lists.md).\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)\n"
     "    limit: Most customers returned, 0 or more, ranked by what they spent in the period, largest\n"
     "        first (default None: 10); no upper cap"},
    {"inventory_health", KPY_METHOD(analytics_inventory_health), {},
     "Get inventory health summary.",
     "-> InventoryHealth",
     "total_skus counts inventory items; the other three counts count balances (one per item and\n"
     "inventory location): in stock above the balance's reorder point, low stock above 0 and at or below\n"
     "it, out of stock at 0 or below, where a balance without a reorder point (create_item without one)\n"
     "takes 10. total_value is the stock on hand at its variant's cost, else at the variant's price, else\n"
     "0 (no variant of that SKU): a variant made from Python has no cost, since CreateProductVariantInput\n"
     "takes none (the kernel's products.create takes one), so its stock is valued at its price. For stock\n"
     "at cost use CostAccountingApi.get_inventory_valuation (the costs of set_item_cost and\n"
     "update_average_cost)."},
    {"low_stock_items", KPY_METHOD(analytics_low_stock_items), kAnalyticsLowStockItemsParams,
     "Get low stock items.",
     "-> list[LowStockItem]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Selects by available quantity alone (on hand minus allocated over all locations); the reorder point\n"
     "takes no part.\n\n"
     "Args:\n"
     "    threshold: Items whose available quantity is at or below this are listed, sign included (default\n"
     "        None: 10); NaN or an infinity is refused"},
    {"inventory_movement", KPY_METHOD(analytics_inventory_movement), kAnalyticsInventoryMovementParams,
     "Get inventory movement summary.",
     "-> list[InventoryMovement]",
     "At most 50 rows; no argument pages past them (docs/lists.md).\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)"},
    {"order_status_breakdown", KPY_METHOD(analytics_order_status_breakdown), kAnalyticsOrderStatusBreakdownParams,
     "Get order status breakdown.",
     "-> OrderStatusBreakdown",
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)"},
    {"fulfillment_metrics", KPY_METHOD(analytics_fulfillment_metrics), kAnalyticsFulfillmentMetricsParams,
     "Get fulfillment metrics.",
     "-> FulfillmentMetrics",
     "The period has no effect: shipped_today counts the orders in status \"shipped\" last changed since\n"
     "midnight UTC and awaiting_shipment every confirmed or processing order, whenever created; the four\n"
     "timing figures are always None.\n\n"
     "Args:\n"
     "    period: Accepted for symmetry (an AnalyticsPeriod text or None) and ignored"},
    {"return_metrics", KPY_METHOD(analytics_return_metrics), kAnalyticsReturnMetricsParams,
     "Get return metrics.",
     "-> ReturnMetrics",
     "total_refunded sums the refund amounts recorded on the period's returns whatever became of them\n"
     "(rejected or cancelled returns included), and total_returns counts them in every status.\n\n"
     "Args:\n"
     "    period: Reporting period, an AnalyticsPeriod text; None: the last 30 days (\"this_quarter\" is the\n"
     "        calendar quarter so far, \"last_quarter\" the calendar quarter before it, \"last_year\" the trailing\n"
     "        365 days)"},
    {"demand_forecast", KPY_METHOD(analytics_demand_forecast), kAnalyticsDemandForecastParams,
     "Get demand forecast.",
     "-> list[DemandForecast]",
     "At most 50 rows; no argument pages past them (docs/lists.md).\n\n"
     "Sales are the stock movements of type \"sale\" or \"shipment\" of the last 30 days, which no method of\n"
     "this module records (orders, checkout and shipping only hold stock): unless the host writes such\n"
     "rows, every average_daily_demand is 0. An item without sales and with 50 or more available is\n"
     "left out, and at most 50 items are returned.\n\n"
     "Args:\n"
     "    skus: SKUs to forecast; None or an empty list: every item\n"
     "    days_ahead: Forecast horizon in days, 0 to 4294967295 (default None: 30); forecasted_demand\n"
     "        is the average daily demand times this"},
    {"revenue_forecast", KPY_METHOD(analytics_revenue_forecast), kAnalyticsRevenueForecastParams,
     "Get revenue forecast.",
     "-> list[RevenueForecast]",
     "Answers `periods_ahead` rows (3 by default) (docs/lists.md).\n\n"
     "Every period ahead carries the same figures: the average revenue of the recent periods that had\n"
     "sales, with a fixed band of 15% either side and a confidence of 0.8.\n\n"
     "Args:\n"
     "    periods_ahead: Number of periods forecast, 0 to 1000 (default None: 3); 0 gives an empty list\n"
     "    granularity: Length of a period, an AnalyticsGranularity text (default None: \"month\";\n"
     "        an unknown text reads as \"day\")"},
};

// Makes a read-only attribute whose Python name is the member's own name, so renaming a C++ member
// renames what scripts see. The null third slot is the missing setter and the fourth the missing
// documentation. The member pointer is a template argument, which gives each attribute its own
// getter function and spares a lookup by name at run time.
#define KPY_FIELD(R, f) {#f, get_field<R, &R::f>, nullptr, nullptr}
// For decimal members: the getter hands out a float, so 19.99 arrives as the nearest binary
// double, and sums made in Python may differ in the last digits from the engine's decimal sums. An
// attribute that must stay exact needs another getter.
#define KPY_DECIMAL(R, f) {#f, get_decimal_f64<R, &R::f>, nullptr, nullptr}

using analytics::SalesSummary;
// average_order_value is a figure of the record itself and is not divided out in a getter. The
// record does not carry the period asked for; a caller who compares two summaries has to keep
// track of that.
const AttrRow kSalesSummaryFields[] = {
    KPY_DECIMAL(SalesSummary, total_revenue),  KPY_FIELD(SalesSummary, order_count),
    KPY_DECIMAL(SalesSummary, average_order_value), KPY_FIELD(SalesSummary, items_sold),
    KPY_FIELD(SalesSummary, unique_customers),
};

using analytics::RevenueByPeriod;
// period_start needs a row of its own because KPY_FIELD would use the plain field getter and not
// the instant-to-text one. Buckets without orders have no record, so code that draws a series has
// to fill the gaps itself: orders on the 1st and the 3rd give two rows at day granularity, not
// three.
const AttrRow kRevenueByPeriodFields[] = {
    KPY_FIELD(RevenueByPeriod, period),
    KPY_DECIMAL(RevenueByPeriod, revenue),
    KPY_FIELD(RevenueByPeriod, order_count),
    {"period_start", get_instant_text<RevenueByPeriod, &RevenueByPeriod::period_start>, nullptr, nullptr},
};

using analytics::TopProduct;
// product_id goes through the optional getter, unlike in ProductPerformance below, so a row may
// lack a product id and is then identified by its sku and name.
const AttrRow kTopProductFields[] = {
    {"product_id", get_optional_uuid_text<TopProduct, &TopProduct::product_id>, nullptr, nullptr},
    KPY_FIELD(TopProduct, sku),
    KPY_FIELD(TopProduct, name),
    KPY_FIELD(TopProduct, units_sold),
    KPY_DECIMAL(TopProduct, revenue),
    KPY_FIELD(TopProduct, order_count),
};

using analytics::ProductPerformance;
// Here product_id is a plain UUID, so a row always has one. The four comparison attributes exist
// but are not computed by the engine: a product that sold 40 units now and 20 before still reads
// previous_units_sold 0 and a growth of 0.
const AttrRow kProductPerformanceFields[] = {
    {"product_id", get_uuid_text<ProductPerformance, &ProductPerformance::product_id>, nullptr, nullptr},
    KPY_FIELD(ProductPerformance, sku),
    KPY_FIELD(ProductPerformance, name),
    KPY_FIELD(ProductPerformance, units_sold),
    KPY_DECIMAL(ProductPerformance, revenue),
    KPY_FIELD(ProductPerformance, previous_units_sold),
    KPY_DECIMAL(ProductPerformance, previous_revenue),
    KPY_DECIMAL(ProductPerformance, units_growth_percent),
    KPY_DECIMAL(ProductPerformance, revenue_growth_percent),
};

using analytics::CustomerMetrics;
// The figures do not share a time span: new_customers follows the period while the rest cover all
// time. With the period "today", 5 new customers can stand beside 900 in total, so the two should
// not be read as parts of one interval.
const AttrRow kCustomerMetricsFields[] = {
    KPY_FIELD(CustomerMetrics, total_customers),
    KPY_FIELD(CustomerMetrics, new_customers),
    KPY_FIELD(CustomerMetrics, returning_customers),
    KPY_DECIMAL(CustomerMetrics, average_lifetime_value),
    KPY_DECIMAL(CustomerMetrics, average_orders_per_customer),
};

using analytics::TopCustomer;
const AttrRow kTopCustomerFields[] = {
    {"customer_id", get_uuid_text<TopCustomer, &TopCustomer::customer_id>, nullptr, nullptr},
    KPY_FIELD(TopCustomer, name),
    KPY_FIELD(TopCustomer, email),
    KPY_FIELD(TopCustomer, order_count),
    KPY_DECIMAL(TopCustomer, total_spent),
    KPY_DECIMAL(TopCustomer, average_order_value),
};

using analytics::InventoryHealth;
// total_skus and the other three counts have different units, items against balances, so they need
// not add up. One item without a reorder point, with balances of 50 and 0 at two locations, gives
// total_skus 1, in_stock_skus 1 and out_of_stock_skus 1. At the default point of 10, a balance of
// 10 is low stock and 11 is in stock.
const AttrRow kInventoryHealthFields[] = {
    KPY_FIELD(InventoryHealth, total_skus),     KPY_FIELD(InventoryHealth, in_stock_skus),
    KPY_FIELD(InventoryHealth, low_stock_skus), KPY_FIELD(InventoryHealth, out_of_stock_skus),
    KPY_DECIMAL(InventoryHealth, total_value),
};

using analytics::LowStockItem;
// available is on hand less allocated over all locations, and it alone decides whether a row
// appears: 25 on hand with 18 allocated leaves 7, which the default threshold of 10 lists.
// reorder_point is shown for information, and a listed item can be above it or below it.
const AttrRow kLowStockItemFields[] = {
    KPY_FIELD(LowStockItem, sku),
    KPY_FIELD(LowStockItem, name),
    KPY_DECIMAL(LowStockItem, on_hand),
    KPY_DECIMAL(LowStockItem, allocated),
    KPY_DECIMAL(LowStockItem, available),
    KPY_DECIMAL(LowStockItem, reorder_point),
    KPY_DECIMAL(LowStockItem, average_daily_sales),
    KPY_DECIMAL(LowStockItem, days_of_stock),
};

using analytics::InventoryMovement;
// The figures here go out through KPY_FIELD with the type the record holds, not through the float
// conversion that LowStockItem uses for quantities. net_change is read from the record like the
// rest; the table does no sums of its own.
const AttrRow kInventoryMovementFields[] = {
    KPY_FIELD(InventoryMovement, sku),           KPY_FIELD(InventoryMovement, name),
    KPY_FIELD(InventoryMovement, units_sold),    KPY_FIELD(InventoryMovement, units_received),
    KPY_FIELD(InventoryMovement, units_returned), KPY_FIELD(InventoryMovement, units_adjusted),
    KPY_FIELD(InventoryMovement, net_change),
};

using analytics::OrderStatusBreakdown;
const AttrRow kOrderStatusBreakdownFields[] = {
    KPY_FIELD(OrderStatusBreakdown, pending),   KPY_FIELD(OrderStatusBreakdown, confirmed),
    KPY_FIELD(OrderStatusBreakdown, processing), KPY_FIELD(OrderStatusBreakdown, shipped),
    KPY_FIELD(OrderStatusBreakdown, delivered), KPY_FIELD(OrderStatusBreakdown, cancelled),
    KPY_FIELD(OrderStatusBreakdown, refunded),
};

using analytics::FulfillmentMetrics;
// The four timing attributes pass through the decimal getter but come out as None, so a caller has
// to test for None before doing arithmetic. The two counts ignore the period: shipped_today starts
// at midnight UTC and awaiting_shipment has no time limit.
const AttrRow kFulfillmentMetricsFields[] = {
    KPY_DECIMAL(FulfillmentMetrics, avg_time_to_ship_hours),
    KPY_DECIMAL(FulfillmentMetrics, avg_time_to_deliver_hours),
    KPY_DECIMAL(FulfillmentMetrics, on_time_shipping_percent),
    KPY_DECIMAL(FulfillmentMetrics, on_time_delivery_percent),
    KPY_FIELD(FulfillmentMetrics, shipped_today),
    KPY_FIELD(FulfillmentMetrics, awaiting_shipment),
};

using analytics::ReturnMetrics;
// total_returns and total_refunded take in returns of any status. A completed return of 30 and a
// rejected one that recorded 20 give total_returns 2 and total_refunded 50, so the sum need not
// equal the money paid back.
const AttrRow kReturnMetricsFields[] = {
    KPY_FIELD(ReturnMetrics, total_returns),
    KPY_DECIMAL(ReturnMetrics, return_rate_percent),
    KPY_DECIMAL(ReturnMetrics, total_refunded),
};

using analytics::DemandForecast;
// Turns the enum into the word Python sees. It uses the same demand_trend_text() that fills the
// DemandTrend row of kAnalyticsEnums, which keeps the stub's list and the values read at run time
// identical. The second argument is the closure of a getter and is not used.
PyObject* get_trend(PyObject* self, void*) {
  return read_converted<DemandForecast, &DemandForecast::trend>(
      self, [](analytics::DemandTrend t) { return text_to_py(analytics::demand_trend_text(t)); });
}
// forecasted_demand is the average daily demand times the horizon: 2.5 a day over 30 days gives
// 75. The row for trend is longer because a hand-written getter returns a bare PyObject*, from
// which no type can be told; its last column supplies the stub type, and the @ links it to the
// enum table.
const AttrRow kDemandForecastFields[] = {
    KPY_FIELD(DemandForecast, sku),
    KPY_FIELD(DemandForecast, name),
    KPY_DECIMAL(DemandForecast, average_daily_demand),
    KPY_DECIMAL(DemandForecast, forecasted_demand),
    KPY_DECIMAL(DemandForecast, confidence),
    KPY_DECIMAL(DemandForecast, current_stock),
    KPY_FIELD(DemandForecast, days_until_stockout),
    KPY_DECIMAL(DemandForecast, recommended_reorder_qty),
    {"trend", get_trend, nullptr, nullptr, nullptr, "str @DemandTrend"},
};

using analytics::RevenueForecast;
// The rows of one answer differ in their period and not in their figures. If the recent periods
// with sales averaged 1000, each row reads forecasted_revenue 1000, lower_bound 850, upper_bound
// 1150 and confidence_level 0.8.
const AttrRow kRevenueForecastFields[] = {
    KPY_FIELD(RevenueForecast, period),
    KPY_DECIMAL(RevenueForecast, forecasted_revenue),
    KPY_DECIMAL(RevenueForecast, lower_bound),
    KPY_DECIMAL(RevenueForecast, upper_bound),
    KPY_DECIMAL(RevenueForecast, confidence_level),
    KPY_FIELD(RevenueForecast, based_on_periods),
};

// ---- Integration value mappings ----

const MethodRow kIntegrationMappingsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<24>)), {},
     "Whether the integration-mappings backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(mappings_create), kMappingsCreateParams,
     "Create an integration mapping.",
     "-> IntegrationMapping",
     "The new mapping is active. The four key texts (integration, mapping_group, field_name,\n"
     "external_value) are unique together and compared byte for byte: case and blanks count.\n\n"
     "Args:\n"
     "    integration: The outside system, any text\n"
     "    mapping_group: Group of values within the integration (for example carrier names), any text\n"
     "    field_name: Field the value belongs to, any text\n"
     "    external_value: The value as the outside system writes it\n"
     "    internal_value: The value as this system writes it"},
    {"get", KPY_METHOD(mappings_get), kMappingsGetParams, "Get an integration mapping by ID.",
     "-> IntegrationMapping | None",
     "Args:\n"
     "    id: UUID text of the mapping (hyphenated, plain, braced or urn:uuid: form)\n\n"
     "Returns:\n"
     "    The mapping, or None when no mapping has that id."},
    {"update", KPY_METHOD(mappings_update), kMappingsUpdateParams,
     "Update an integration mapping (partial).",
     "-> IntegrationMapping",
     "Args:\n"
     "    id: UUID text of the mapping\n"
     "    internal_value: New internal value; None: unchanged\n"
     "    is_active: False deactivates the mapping (resolve then ignores it), True reactivates it; None:\n"
     "        unchanged"},
    {"list", KPY_METHOD(mappings_list), kMappingsListParams,
     "List integration mappings matching the filter.",
     "-> list[IntegrationMapping]",
     "Args:\n"
     "    integration: Only mappings of this integration (exact match); None: any\n"
     "    mapping_group: Only mappings of this group (exact match); None: any\n"
     "    field_name: Only mappings of this field (exact match); None: any\n"
     "    is_active: True: only active mappings, False: only inactive ones; None: both\n"
     "    limit: Most rows returned (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"delete", KPY_METHOD(mappings_delete), kMappingsDeleteParams, "Delete an integration mapping.",
     "-> None",
     "Args:\n"
     "    id: UUID text of the mapping; an id that names no mapping is not an error"},
    {"bulk_upsert", KPY_METHOD(mappings_bulk_upsert), kMappingsBulkUpsertParams,
     "Bulk upsert mappings; returns the number of rows affected as a string.",
     "-> str",
     "All items are written in one transaction: an item whose key exists replaces its internal value and\n"
     "makes it active again.\n\n"
     "Args:\n"
     "    items: The mappings to create or replace, written in list order"},
    {"resolve", KPY_METHOD(mappings_resolve), kMappingsResolveParams,
     "Resolve the internal value for an external value.",
     "-> str | None",
     "Args:\n"
     "    integration: The outside system (exact match)\n"
     "    mapping_group: Group of values (exact match)\n"
     "    field_name: Field the value belongs to (exact match)\n"
     "    external_value: The outside value (exact match: case and blanks count)\n\n"
     "Returns:\n"
     "    The internal value of the active mapping of that key, or None when there is none."},
};

using integrations::IntegrationMapping;
// No setters: the object is a snapshot, and the stored mapping changes through update(), which
// answers with a mapping object of its own. is_active decides whether resolve() considers the
// mapping, but get() finds inactive ones too.
const AttrRow kIntegrationMappingFields[] = {
    {"id", get_uuid_text<IntegrationMapping, &IntegrationMapping::id>, nullptr, nullptr},
    KPY_FIELD(IntegrationMapping, integration),
    KPY_FIELD(IntegrationMapping, mapping_group),
    KPY_FIELD(IntegrationMapping, field_name),
    KPY_FIELD(IntegrationMapping, external_value),
    KPY_FIELD(IntegrationMapping, internal_value),
    KPY_FIELD(IntegrationMapping, is_active),
    {"created_at", get_instant_text<IntegrationMapping, &IntegrationMapping::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<IntegrationMapping, &IntegrationMapping::updated_at>, nullptr, nullptr},
};

// The writable counterpart of KPY_FIELD for input classes. f is the Python name and member the C++
// one; they are separate because the attribute template cannot be a member name. The fifth slot
// carries the attribute's name along with the setter, and the const_cast is there since a string
// literal does not convert to a non-const pointer.
#define KPY_INPUT(R, f, member) \
  {#f, get_field<R, &R::member>, set_field<R, &R::member>, nullptr, const_cast<char*>(#f)}

using MappingInput = integrations::CreateIntegrationMappingInput;
// The object holds the engine's own input record, since its five texts need no parsing. They can
// be reassigned after construction, up to the moment the object is passed to bulk_upsert.
const AttrRow kCreateIntegrationMappingInputFields[] = {
    KPY_INPUT(MappingInput, integration, integration),
    KPY_INPUT(MappingInput, mapping_group, mapping_group),
    KPY_INPUT(MappingInput, field_name, field_name),
    KPY_INPUT(MappingInput, external_value, external_value),
    KPY_INPUT(MappingInput, internal_value, internal_value),
};

// ---- Integration field mappings ----

const MethodRow kIntegrationFieldMappingsMethods[] = {
    {"create", KPY_METHOD(field_mappings_create), kFieldMappingsCreateParams,
     "Create a field mapping.\n\n"
     "`transform` is one of none, uppercase, lowercase, trim (defaults to none).",
     "-> IntegrationFieldMapping",
     "The engine only stores the mapping: it never renders the template, applies the transform or\n"
     "substitutes the fallback.\n\n"
     "Args:\n"
     "    integration_account: Integration account that owns the mapping, any text\n"
     "    mapping_group: Grouping label within the account, any text\n"
     "    source_field: Field path in the source system\n"
     "    destination_field: Field it maps to\n"
     "    template: Template text kept for the integration; None: none\n"
     "    transform: A FieldTransform text (default None: \"none\")\n"
     "    fallback: Fallback value kept for the integration; None: none"},
    {"get", KPY_METHOD(field_mappings_get), kFieldMappingsGetParams, "Get a field mapping by ID.",
     "-> IntegrationFieldMapping | None",
     "Args:\n"
     "    id: UUID text of the field mapping\n\n"
     "Returns:\n"
     "    The field mapping, or None when no mapping has that id."},
    {"update", KPY_METHOD(field_mappings_update), kFieldMappingsUpdateParams,
     "Update a field mapping (partial).",
     "-> IntegrationFieldMapping",
     "The account, group and source field cannot be changed, and template or fallback cannot be cleared\n"
     "(None leaves them as they are).\n\n"
     "Args:\n"
     "    id: UUID text of the field mapping\n"
     "    destination_field: New destination field; None: unchanged\n"
     "    template: New template text; None: unchanged\n"
     "    transform: New FieldTransform text; None: unchanged\n"
     "    fallback: New fallback value; None: unchanged\n"
     "    is_active: False deactivates the mapping, True reactivates it; None: unchanged"},
    {"list", KPY_METHOD(field_mappings_list), kFieldMappingsListParams,
     "List field mappings matching the filter.",
     "-> list[IntegrationFieldMapping]",
     "Args:\n"
     "    integration_account: Only mappings of this account (exact match); None: any\n"
     "    mapping_group: Only mappings of this group (exact match); None: any\n"
     "    source_field: Only mappings of this source field (exact match); None: any\n"
     "    is_active: True: only active mappings, False: only inactive ones; None: both\n"
     "    limit: Most rows returned (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"delete", KPY_METHOD(field_mappings_delete), kFieldMappingsDeleteParams, "Delete a field mapping.",
     "-> None",
     "Args:\n"
     "    id: UUID text of the field mapping; an id that names no mapping is not an error"},
    {"bulk_create", KPY_METHOD(field_mappings_bulk_create), kFieldMappingsBulkCreateParams,
     "Bulk create field mappings; returns the number of rows affected.",
     "-> int",
     "All or nothing: one bad transform or failed insert writes none of them; identical items become\n"
     "separate mappings.\n\n"
     "Args:\n"
     "    items: The field mappings to create, in list order"},
    {"bulk_delete", KPY_METHOD(field_mappings_bulk_delete), kFieldMappingsBulkDeleteParams,
     "Bulk delete field mappings by ID; returns the number of rows affected.",
     "-> int",
     "All or nothing: one id that is not a UUID deletes none of them.\n\n"
     "Args:\n"
     "    ids: UUID texts of the field mappings; ids that name no mapping count 0"},
    {"distinct_groups", KPY_METHOD(field_mappings_distinct_groups), kFieldMappingsDistinctGroupsParams,
     "Distinct mapping groups for an integration account.",
     "-> list[str]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    integration_account: The account (exact match); inactive mappings count too\n\n"
     "Returns:\n"
     "    The account's mapping groups, each once, in ascending byte order."},
    {"is_supported", KPY_METHOD((is_supported<31>)), {},
     "Whether the integration field-mappings backend is available on this engine build.",
     "-> bool"},
};

// Shared by the stored mapping and the input class. The words are spelled out by hand here, while
// the FieldTransform enum rows take theirs from the engine, so a new transform means an edit to
// this text as well.
constexpr char kTransformDoc[] = "Snake-case transform: none, uppercase, lowercase, trim";
constexpr char kTimestampDoc[] = "RFC3339 timestamp";

using integrations::IntegrationFieldMapping;
// Serves stored mappings, whose transform is a parsed enum and so reads back in the engine's
// spelling: a mapping created with "UPPERCASE" reads "uppercase". The input class below needs no
// such function, as it keeps the caller's text.
PyObject* get_transform(PyObject* self, void*) {
  return read_converted<IntegrationFieldMapping, &IntegrationFieldMapping::transform>(
      self, [](integrations::FieldTransform t) { return text_to_py(integrations::field_transform_text(t)); });
}
// template is written out by hand because KPY_FIELD uses one name for attribute and member, and
// the member has to be called template_text. The template, transform and fallback are handed back
// as stored; the engine does not apply them to anything.
const AttrRow kIntegrationFieldMappingFields[] = {
    {"id", get_uuid_text<IntegrationFieldMapping, &IntegrationFieldMapping::id>, nullptr, nullptr},
    KPY_FIELD(IntegrationFieldMapping, integration_account),
    KPY_FIELD(IntegrationFieldMapping, mapping_group),
    KPY_FIELD(IntegrationFieldMapping, source_field),
    KPY_FIELD(IntegrationFieldMapping, destination_field),
    {"template", get_field<IntegrationFieldMapping, &IntegrationFieldMapping::template_text>, nullptr, nullptr},
    {"transform", get_transform, nullptr, kTransformDoc, nullptr, "str @FieldTransform"},
    KPY_FIELD(IntegrationFieldMapping, fallback),
    KPY_FIELD(IntegrationFieldMapping, is_active),
    {"created_at", get_instant_text<IntegrationFieldMapping, &IntegrationFieldMapping::created_at>, nullptr,
     kTimestampDoc},
    {"updated_at", get_instant_text<IntegrationFieldMapping, &IntegrationFieldMapping::updated_at>, nullptr,
     kTimestampDoc},
};

using FieldInput = NewIntegrationFieldMappingPy;
// transform is spelled out as a full row to carry its documentation text, which KPY_INPUT leaves
// null; it stays as writable as the others. An unknown text can be assigned and is refused once
// bulk_create reads the object. In the template row the two macro names differ, so the attribute
// template reaches the member template_text.
const AttrRow kNewIntegrationFieldMappingFields[] = {
    KPY_INPUT(FieldInput, integration_account, integration_account),
    KPY_INPUT(FieldInput, mapping_group, mapping_group),
    KPY_INPUT(FieldInput, source_field, source_field),
    KPY_INPUT(FieldInput, destination_field, destination_field),
    KPY_INPUT(FieldInput, template, template_text),
    {"transform", get_field<FieldInput, &FieldInput::transform>, set_field<FieldInput, &FieldInput::transform>,
     kTransformDoc, const_cast<char*>("transform")},
    KPY_INPUT(FieldInput, fallback, fallback),
};

// ---- Fraud ----

const MethodRow kFraudMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<9>)), {},
     "Whether the fraud backend is available on this engine build.",
     "-> bool"},
    {"create_assessment", KPY_METHOD(fraud_create_assessment), kFraudCreateAssessmentParams,
     "Create a fraud assessment for an order from a list of `FraudSignalInput`.",
     "-> FraudAssessment",
     "The risk score is the highest signal score (0.0 without signals) and the decision is \"review\" from\n"
     "0.8 up, else \"accept\"; the stored rules take no part, and only a review can set \"reject\". An order\n"
     "has at most one assessment.\n\n"
     "Args:\n"
     "    order_id: UUID text of the order (not looked up)\n"
     "    signals: The signals observed, possibly none; each signal_type must be a FraudSignalType text"},
    {"get_assessment", KPY_METHOD(fraud_get_assessment), kFraudGetAssessmentParams,
     "Get the fraud assessment for an order, if one exists.",
     "-> FraudAssessment | None",
     "Args:\n"
     "    order_id: UUID text of the order\n\n"
     "Returns:\n"
     "    The order's assessment, or None when it has none."},
    {"list_assessments", KPY_METHOD(fraud_list_assessments), kFraudListAssessmentsParams,
     "List fraud assessments, optionally filtered.",
     "-> list[FraudAssessment]",
     "Args:\n"
     "    decision: Only assessments with this FraudDecision text; None: any\n"
     "    min_risk_score: Only assessments whose risk score is at least this (0.0 to 1.0 scale); None: any\n"
     "    unreviewed_only: True: only assessments nobody has reviewed; False or None: all\n"
     "    limit: Most rows returned, newest first (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"review_assessment", KPY_METHOD(fraud_review_assessment), kFraudReviewAssessmentParams,
     "Record a manual review decision on an assessment.",
     "-> FraudAssessment",
     "Each review replaces the decision, reviewer and notes of the one before.\n\n"
     "Args:\n"
     "    order_id: UUID text of the assessed order\n"
     "    decision: The reviewed FraudDecision text, stored in place of the computed one\n"
     "    reviewer: Name of the reviewer, any text\n"
     "    notes: Review notes; None: no notes (earlier notes are removed)"},
    {"create_rule", KPY_METHOD(fraud_create_rule), kFraudCreateRuleParams,
     "Create a fraud rule.",
     "-> FraudRule",
     "Rules are stored for callers to read (get_active_rules); no assessment applies them.\n\n"
     "Args:\n"
     "    name: Rule name, any text\n"
     "    signal_type: The FraudSignalType text the rule watches\n"
     "    threshold: Score that triggers the rule, on the 0.0 to 1.0 scale (not range-checked)\n"
     "    action: The FraudDecision text the rule calls for\n"
     "    description: Description of the rule; None: none"},
    {"get_rule", KPY_METHOD(fraud_get_rule), kFraudGetRuleParams, "Get a fraud rule by ID.",
     "-> FraudRule | None",
     "Args:\n"
     "    id: UUID text of the rule\n\n"
     "Returns:\n"
     "    The rule, or None when no rule has that id."},
    {"update_rule", KPY_METHOD(fraud_update_rule), kFraudUpdateRuleParams,
     "Update a fraud rule. Only the provided fields change.",
     "-> FraudRule",
     "A rule's signal type cannot be changed, and its description cannot be removed.\n\n"
     "Args:\n"
     "    id: UUID text of the rule\n"
     "    name: New name; None: unchanged\n"
     "    description: New description; None: unchanged\n"
     "    threshold: New threshold, on the 0.0 to 1.0 scale; None: unchanged\n"
     "    action: New FraudDecision text; None: unchanged\n"
     "    enabled: True enables the rule, False disables it; None: unchanged"},
    {"list_rules", KPY_METHOD(fraud_list_rules), kFraudListRulesParams,
     "List fraud rules, optionally filtered.",
     "-> list[FraudRule]",
     "Args:\n"
     "    signal_type: Only rules for this FraudSignalType text; None: any\n"
     "    action: Only rules with this FraudDecision text; None: any\n"
     "    enabled: True: only enabled rules, False: only disabled ones; None: both\n"
     "    limit: Most rows returned, newest first (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"delete_rule", KPY_METHOD(fraud_delete_rule), kFraudDeleteRuleParams, "Delete a fraud rule.",
     "-> None",
     "Args:\n"
     "    id: UUID text of the rule; an id that names no rule is not an error"},
    {"get_active_rules", KPY_METHOD(fraud_get_active_rules), {},
     "All currently enabled fraud rules.",
     "-> list[FraudRule]",
     "Answers every row it matches, however many (docs/lists.md)."},
};

constexpr char kSignalTypeDoc[] = "Snake-case signal type";
// Lists the decisions by hand for the assessment's decision and the rule's action; the
// FraudDecision enum rows draw theirs from the engine, so a fourth decision needs this text
// changed too.
constexpr char kDecisionDoc[] = "accept, review, reject";

// Getters and no setters: unlike the two mapping inputs, a signal cannot be altered through its
// attributes after construction, so a wrong score calls for a new object. signal_type reads back
// as the caller typed it, because it is still text at this stage.
const AttrRow kFraudSignalInputFields[] = {
    {"signal_type", get_field<FraudSignalInputPy, &FraudSignalInputPy::signal_type>, nullptr, nullptr},
    {"score", get_field<FraudSignalInputPy, &FraudSignalInputPy::score>, nullptr, nullptr},
    {"details", get_field<FraudSignalInputPy, &FraudSignalInputPy::details>, nullptr, nullptr},
};

using fraud::FraudSignal;
// Reads the parsed enum of a recorded signal, so the spelling is the engine's: an input written
// "Velocity_Spike" reads back as velocity_spike here. read_converted() takes the member as a
// template argument and applies the lambda to its value.
PyObject* get_signal_type(PyObject* self, void*) {
  return read_converted<FraudSignal, &FraudSignal::signal_type>(
      self, [](fraud::FraudSignalType t) { return text_to_py(fraud::fraud_signal_type_text(t)); });
}
// Compared with FraudSignalInput, a recorded signal also has the order it belongs to and the time
// of detection, neither of which the input class has a parameter for.
const AttrRow kFraudSignalFields[] = {
    {"order_id", get_uuid_text<FraudSignal, &FraudSignal::order_id>, nullptr, nullptr},
    {"signal_type", get_signal_type, nullptr, kSignalTypeDoc, nullptr, "str @FraudSignalType"},
    {"score", get_field<FraudSignal, &FraudSignal::score>, nullptr, "Confidence score (0.0 - 1.0)"},
    KPY_FIELD(FraudSignal, details),
    {"detected_at", get_instant_text<FraudSignal, &FraudSignal::detected_at>, nullptr, kTimestampDoc},
};

using fraud::FraudAssessment;
// The attribute shows the decision in force: the computed one until a review, then the reviewer's,
// as the two share one member. The earlier value cannot be read from the record afterwards.
PyObject* get_assessment_decision(PyObject* self, void*) {
  return read_converted<FraudAssessment, &FraudAssessment::decision>(
      self, [](fraud::FraudDecision d) { return text_to_py(fraud::fraud_decision_text(d)); });
}
// Written out because needs_review is a method of the record and not a member, so read_converted()
// with its member pointer cannot reach it. The answer is worked out on each read: an assessment
// scored 0.85 gives True at first, and the one that review_assessment returns gives False.
PyObject* get_needs_review(PyObject* self, void*) {
  // The cast relies on self being a FraudAssessment object. That holds because the getter is
  // installed in that class's table, and CPython's attribute descriptors refuse an object of
  // another type before they call a getter.
  auto* o = as_record<FraudAssessment>(self);
  // Keeps a read borrow of the record until the function returns, so that the read below happens
  // while the borrow is held.
  ReadBorrow borrow(o->borrow);
  // Must come before the record is touched; without a granted borrow the getter ends through the
  // failure path and gives no value.
  if (!borrow.ok()) return fail_read_borrow();
  return PyBool_FromLong(o->record.needs_review() ? 1 : 0);
}
// The signals row puts &cls::FraudSignal in the fifth slot to tell get_record_list() which Python
// class the elements have; another class there would not match the FraudSignal records. risk_score
// is the highest signal score, not an average: 0.3 and 0.85 give 0.85 and the decision review,
// while 0.3 and 0.79 give accept. The rows with a hand-written getter name their stub type in the
// last column.
const AttrRow kFraudAssessmentFields[] = {
    {"order_id", get_uuid_text<FraudAssessment, &FraudAssessment::order_id>, nullptr, nullptr},
    {"risk_score", get_field<FraudAssessment, &FraudAssessment::risk_score>, nullptr,
     "Overall risk score (0.0 = safe, 1.0 = high risk)"},
    {"signals", get_record_list<FraudAssessment, FraudSignal, &FraudAssessment::signals>, nullptr, nullptr,
     &cls::FraudSignal},
    {"decision", get_assessment_decision, nullptr, kDecisionDoc, nullptr, "str @FraudDecision"},
    KPY_FIELD(FraudAssessment, reviewed_by),
    KPY_FIELD(FraudAssessment, review_notes),
    {"needs_review", get_needs_review, nullptr, "True when the decision is review and no reviewer has acted yet", nullptr, "bool"},
    {"created_at", get_instant_text<FraudAssessment, &FraudAssessment::created_at>, nullptr, kTimestampDoc},
    {"updated_at", get_instant_text<FraudAssessment, &FraudAssessment::updated_at>, nullptr, kTimestampDoc},
};

using fraud::FraudRule;
// A sibling of get_signal_type(): the record type and the member pointer are fixed at compile
// time, so the same enum in another record needs a function of its own.
PyObject* get_rule_signal_type(PyObject* self, void*) {
  return read_converted<FraudRule, &FraudRule::signal_type>(
      self, [](fraud::FraudSignalType t) { return text_to_py(fraud::fraud_signal_type_text(t)); });
}
// A rule's action is drawn from the same decisions as an assessment's outcome, hence the shared
// text function; it states what the rule calls for, and no assessment carries it out.
PyObject* get_rule_action(PyObject* self, void*) {
  return read_converted<FraudRule, &FraudRule::action>(
      self, [](fraud::FraudDecision d) { return text_to_py(fraud::fraud_decision_text(d)); });
}
// description may be absent, since a rule can be created without one. enabled is what
// get_active_rules() selects by. threshold uses the plain field getter, as the signal scores do,
// and not the decimal one.
const AttrRow kFraudRuleFields[] = {
    {"id", get_uuid_text<FraudRule, &FraudRule::id>, nullptr, nullptr},
    KPY_FIELD(FraudRule, name),
    KPY_FIELD(FraudRule, description),
    {"signal_type", get_rule_signal_type, nullptr, kSignalTypeDoc, nullptr, "str @FraudSignalType"},
    {"threshold", get_field<FraudRule, &FraudRule::threshold>, nullptr,
     "Score threshold that triggers the rule (0.0 - 1.0)"},
    {"action", get_rule_action, nullptr, kDecisionDoc, nullptr, "str @FraudDecision"},
    KPY_FIELD(FraudRule, enabled),
    {"created_at", get_instant_text<FraudRule, &FraudRule::created_at>, nullptr, kTimestampDoc},
    {"updated_at", get_instant_text<FraudRule, &FraudRule::updated_at>, nullptr, kTimestampDoc},
};

}  // namespace

namespace cls {

// The class for analytics calls: an ApiObject, not a record, so it has a method table and no
// attributes. The entries are designated initializers, which C++ accepts only in the order
// ClassDecl declares its members; a new one has to be put in its place and not simply appended.
// Members left out keep ClassDecl's defaults.
ClassDecl Analytics{
    .name = "Analytics",
    .doc = "Business intelligence and forecasting operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kAnalyticsMethods,
    .enums = kAnalyticsEnums,
};

// The pattern for the record classes that follow. The size, the dealloc function and the getters
// in the field table must name the same record type: the Python object holds the record within
// itself, the size reserves its memory and dealloc_record disposes of it as that type. With a
// mismatch, a getter could read past the object or the wrong destructor could run. No constructor
// is set, in contrast to the input classes.
ClassDecl SalesSummary{
    .name = "SalesSummary",
    .doc = "Sales summary metrics.",
    .basicsize = sizeof(RecordObject<analytics::SalesSummary>),
    .dealloc = dealloc_record<analytics::SalesSummary>,
    .fields = kSalesSummaryFields,
};

// A record per bucket; revenue_by_period() wraps a vector of them in a list, so one object knows
// nothing of its neighbours or of the bucket size.
ClassDecl RevenueByPeriod{
    .name = "RevenueByPeriod",
    .doc = "Revenue metrics grouped by time period.",
    .basicsize = sizeof(RecordObject<analytics::RevenueByPeriod>),
    .dealloc = dealloc_record<analytics::RevenueByPeriod>,
    .fields = kRevenueByPeriodFields,
};

ClassDecl TopProduct{
    .name = "TopProduct",
    .doc = "Top selling product metrics.",
    .basicsize = sizeof(RecordObject<analytics::TopProduct>),
    .dealloc = dealloc_record<analytics::TopProduct>,
    .fields = kTopProductFields,
};

// Shares its first columns with TopProduct but is its own type, because the product id is
// mandatory and order_count gives way to the comparison figures.
ClassDecl ProductPerformance{
    .name = "ProductPerformance",
    .doc = "Product performance with period comparison.",
    .basicsize = sizeof(RecordObject<analytics::ProductPerformance>),
    .dealloc = dealloc_record<analytics::ProductPerformance>,
    .fields = kProductPerformanceFields,
};

ClassDecl CustomerMetrics{
    .name = "CustomerMetrics",
    .doc = "Customer segment metrics.",
    .basicsize = sizeof(RecordObject<analytics::CustomerMetrics>),
    .dealloc = dealloc_record<analytics::CustomerMetrics>,
    .fields = kCustomerMetricsFields,
};

ClassDecl TopCustomer{
    .name = "TopCustomer",
    .doc = "Top customer by spend.",
    .basicsize = sizeof(RecordObject<analytics::TopCustomer>),
    .dealloc = dealloc_record<analytics::TopCustomer>,
    .fields = kTopCustomerFields,
};

// total_value mixes cost and price: stock counts at its variant's cost where there is one, else at
// the price, else at 0. Five units with a cost of 4 add 20, and five without a cost but priced at
// 10 add 50.
ClassDecl InventoryHealth{
    .name = "InventoryHealth",
    .doc = "Inventory health summary.",
    .basicsize = sizeof(RecordObject<analytics::InventoryHealth>),
    .dealloc = dealloc_record<analytics::InventoryHealth>,
    .fields = kInventoryHealthFields,
};

// low_stock_items() returns a list of these with no cap on its length, so a high threshold can
// bring back the whole inventory.
ClassDecl LowStockItem{
    .name = "LowStockItem",
    .doc = "Low stock item.",
    .basicsize = sizeof(RecordObject<analytics::LowStockItem>),
    .dealloc = dealloc_record<analytics::LowStockItem>,
    .fields = kLowStockItemFields,
};

ClassDecl InventoryMovement{
    .name = "InventoryMovement",
    .doc = "Inventory movement summary.",
    .basicsize = sizeof(RecordObject<analytics::InventoryMovement>),
    .dealloc = dealloc_record<analytics::InventoryMovement>,
    .fields = kInventoryMovementFields,
};

ClassDecl OrderStatusBreakdown{
    .name = "OrderStatusBreakdown",
    .doc = "Order status breakdown.",
    .basicsize = sizeof(RecordObject<analytics::OrderStatusBreakdown>),
    .dealloc = dealloc_record<analytics::OrderStatusBreakdown>,
    .fields = kOrderStatusBreakdownFields,
};

ClassDecl FulfillmentMetrics{
    .name = "FulfillmentMetrics",
    .doc = "Order fulfillment metrics.",
    .basicsize = sizeof(RecordObject<analytics::FulfillmentMetrics>),
    .dealloc = dealloc_record<analytics::FulfillmentMetrics>,
    .fields = kFulfillmentMetricsFields,
};

ClassDecl ReturnMetrics{
    .name = "ReturnMetrics",
    .doc = "Return metrics.",
    .basicsize = sizeof(RecordObject<analytics::ReturnMetrics>),
    .dealloc = dealloc_record<analytics::ReturnMetrics>,
    .fields = kReturnMetricsFields,
};

// An item may yield no object: with no sales and 60 available it is left out, while with no sales
// and 40 available it can appear with a demand of 0. Code that looks up a SKU in the list has to
// allow for its absence.
ClassDecl DemandForecast{
    .name = "DemandForecast",
    .doc = "Demand forecast for a SKU.",
    .basicsize = sizeof(RecordObject<analytics::DemandForecast>),
    .dealloc = dealloc_record<analytics::DemandForecast>,
    .fields = kDemandForecastFields,
};

ClassDecl RevenueForecast{
    .name = "RevenueForecast",
    .doc = "Revenue forecast.",
    .basicsize = sizeof(RecordObject<analytics::RevenueForecast>),
    .dealloc = dealloc_record<analytics::RevenueForecast>,
    .fields = kRevenueForecastFields,
};

// There is no enum table here because the integration, group, field and value texts are free text,
// compared as given. A caller that needs matching without regard to case has to normalise the
// texts before both create() and resolve().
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
    .basicsize = sizeof(RecordObject<integrations::IntegrationMapping>),
    .dealloc = dealloc_record<integrations::IntegrationMapping>,
    .fields = kIntegrationMappingFields,
};

// An input class has three additions to a record class: the constructor, the parameter table it
// goes with and the documentation of the parameters. The attribute names and the parameter names
// have to agree, as scripts construct by keyword and then read the same names back.
ClassDecl CreateIntegrationMappingInput{
    .name = "CreateIntegrationMappingInput",
    .doc = "Input for creating an integration mapping (used with `bulk_upsert`).",
    .basicsize = sizeof(RecordObject<integrations::CreateIntegrationMappingInput>),
    .dealloc = dealloc_record<integrations::CreateIntegrationMappingInput>,
    .constructor = construct_create_integration_mapping_input,
    .fields = kCreateIntegrationMappingInputFields,
    .init_params = kConstructCreateIntegrationMappingInputParams,
    .init_stub_doc =
        "Args:\n"
        "    integration: The outside system, any text\n"
        "    mapping_group: Group of values within the integration, any text\n"
        "    field_name: Field the value belongs to, any text\n"
        "    external_value: The value as the outside system writes it\n"
        "    internal_value: The value as this system writes it",
};

// The enum table is attached here, on the class with the methods; the mapping class has none and
// refers to it by the name FieldTransform in its transform row.
ClassDecl IntegrationFieldMappings{
    .name = "IntegrationFieldMappings",
    .doc = "Integration field-mapping operations. Enums cross as snake_case strings,\n"
        "timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kIntegrationFieldMappingsMethods,
    .enums = kIntegrationFieldMappingsEnums,
};

// Separate from NewIntegrationFieldMapping because a stored mapping has an id, an active flag and
// times, and its transform is already parsed.
ClassDecl IntegrationFieldMapping{
    .name = "IntegrationFieldMapping",
    .doc = "A field-path mapping for an integration account.",
    .basicsize = sizeof(RecordObject<integrations::IntegrationFieldMapping>),
    .dealloc = dealloc_record<integrations::IntegrationFieldMapping>,
    .fields = kIntegrationFieldMappingFields,
};

// Built on the binding's own struct instead of an engine type, as the transform has to remain
// unparsed text until bulk_create. There one bad transform stops the whole batch, so out of ten
// items with one misspelled text none is written.
ClassDecl NewIntegrationFieldMapping{
    .name = "NewIntegrationFieldMapping",
    .doc = "A field mapping to create, used for bulk creation.",
    .basicsize = sizeof(RecordObject<NewIntegrationFieldMappingPy>),
    .dealloc = dealloc_record<NewIntegrationFieldMappingPy>,
    .constructor = construct_new_integration_field_mapping,
    .fields = kNewIntegrationFieldMappingFields,
    .init_params = kConstructNewIntegrationFieldMappingParams,
    .init_stub_doc =
        "Nothing is checked here: the transform text is read only when the object is passed to bulk_create.\n\n"
        "Args:\n"
        "    integration_account: Integration account that owns the mapping, any text\n"
        "    mapping_group: Grouping label within the account, any text\n"
        "    source_field: Field path in the source system\n"
        "    destination_field: Field it maps to\n"
        "    template: Template text kept for the integration; None: none\n"
        "    transform: A FieldTransform text; None: \"none\"\n"
        "    fallback: Fallback value kept for the integration; None: none",
};

// The enum table sits on this class, while the signal, assessment and rule classes refer to its
// names by @ in their type texts.
ClassDecl Fraud{
    .name = "Fraud",
    .doc = "Fraud operations: signal-based risk assessments, manual review, and\n"
        "configurable rules. Enums cross as snake_case strings, timestamps as\n"
        "RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFraudMethods,
    .enums = kFraudEnums,
};

// The signal types in the documentation are written by hand, so a new one must be added here as
// well as in the engine. The record type is the unparsed struct of bindings.hpp.
ClassDecl FraudSignalInput{
    .name = "FraudSignalInput",
    .doc = "One fraud signal to submit with an assessment.\n"
        "\n"
        "`signal_type` is a snake_case string: velocity_spike, address_mismatch,\n"
        "high_value_first_order, geo_ip_anomaly, bin_country_mismatch,\n"
        "device_fingerprint, proxy_vpn, disposable_email, payment_retries,\n"
        "unusual_time. `score` is a confidence in the range 0.0 - 1.0.",
    .basicsize = sizeof(RecordObject<FraudSignalInputPy>),
    .dealloc = dealloc_record<FraudSignalInputPy>,
    .constructor = construct_fraud_signal_input,
    .fields = kFraudSignalInputFields,
    .init_params = kConstructFraudSignalInputParams,
    .init_stub_doc =
        "Nothing is checked here: the signal type is read only by create_assessment.\n\n"
        "Args:\n"
        "    signal_type: A FraudSignalType text (letter case is ignored)\n"
        "    score: Confidence of the signal, on the 0.0 to 1.0 scale (not range-checked)\n"
        "    details: Free description of what was observed",
};

// Reached from Python through the signals attribute of an assessment, and named in that row as the
// class of the elements. It is a different type from FraudSignalInput: create_assessment takes the
// one, and the assessment it answers with holds the other.
ClassDecl FraudSignal{
    .name = "FraudSignal",
    .doc = "A single fraud signal recorded against an order.",
    .basicsize = sizeof(RecordObject<fraud::FraudSignal>),
    .dealloc = dealloc_record<fraud::FraudSignal>,
    .fields = kFraudSignalFields,
};

// An order has at most one, so the order's id identifies the assessment and the object has no id
// of its own. Later reviews change the stored row, not the objects already handed out.
ClassDecl FraudAssessment{
    .name = "FraudAssessment",
    .doc = "A fraud risk assessment for an order.",
    .basicsize = sizeof(RecordObject<fraud::FraudAssessment>),
    .dealloc = dealloc_record<fraud::FraudAssessment>,
    .fields = kFraudAssessmentFields,
};

// Data for the caller's own checks: a script reads the enabled rules and compares scores with
// threshold itself.
ClassDecl FraudRule{
    .name = "FraudRule",
    .doc = "A configurable fraud detection rule.",
    .basicsize = sizeof(RecordObject<fraud::FraudRule>),
    .dealloc = dealloc_record<fraud::FraudRule>,
    .fields = kFraudRuleFields,
};

}  // namespace cls
}  // namespace kestrune::py
