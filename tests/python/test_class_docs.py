"""Class documentation strings: the exact __doc__ of every documented class
(the text after the constructor's text signature where the class has one),
and None for the classes that carry no documentation.

The catalog and customers classes are covered by their own tests."""
import pytest

import kestrune_embedded as ke
from registry_data import CLASSES, CONSTRUCTORS, UNDOCUMENTED

CLASS_DOCS = {
    # Sync runtime
    "SyncRuntime": (
        "Sync runtime for pushing local events to a remote sequencer and pulling\n"
        "canonical remote events back into the local buffer.\n"
        "\n"
        "Construct from a serialized `SyncRuntimeConfig` JSON document, or use\n"
        "`from_file` / `from_env` for file and environment-backed config loading."
    ),
    # Orders and purgatory
    "Orders": "Order management operations.",
    "Order": "Order data returned from operations.",
    "OrderItem": "Order line item.",
    "CreateOrderItemInput": "Input for creating an order item.",
    "Purgatory": (
        "Purgatory (order ingestion staging) operations. Quantities are exchanged as\n"
        "exact decimal strings, metadata as JSON strings, timestamps as RFC3339."
    ),
    "PurgatoryOrder": "An ingested-but-not-yet-posted order in the staging area.",
    "PurgatoryLineItem": "A single ingested order line awaiting resolution.",
    "IngestLineItemInput": "Input for one ingested order line.",
    # Inventory, cycle counts, transfer orders, snapshots
    "Inventory": "Inventory management operations.",
    "InventoryItem": "Inventory item data.",
    "StockLevel": "Stock level information.",
    "Reservation": "Inventory reservation.",
    "CycleCounts": (
        "Cycle count operations. Quantities are exchanged as exact decimal\n"
        "strings; enums as snake_case strings; timestamps as RFC 3339 strings."
    ),
    "CycleCount": "A cycle count with its lines.",
    "CycleCountLine": "One line of a cycle count. Quantities are exact decimal strings.",
    "CycleCountLineInput": "Input for an expected cycle count line.",
    "RecordCycleCountLineInput": "Input for recording a physical count against a line.",
    "TransferOrders": (
        "Transfer order operations. Quantities are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings."
    ),
    "TransferOrder": "A transfer order moving stock between two warehouses.",
    "TransferOrderItem": "A single line on a transfer order. Quantities are exact decimal strings.",
    "TransferOrderItemInput": "A line on a create-transfer-order request. Quantities are exact decimal\nstrings.",
    "CaptureStockLineInput": "A line on a capture-stock-snapshot request. Quantities are exact decimal\nstrings.",
    "StockSnapshotLine": "A single per-SKU line within a stock snapshot. Quantities are exact decimal\nstrings.",
    "StockSnapshot": "A point-in-time inventory snapshot. Quantities are exact decimal strings,\ntimestamps RFC3339.",
    "StockSnapshots": "Stock snapshot operations.",
    "TopologySnapshots": (
        "Operational topology snapshot operations. Counts cross as integers,\n"
        "signals as a JSON string, enums as snake_case strings."
    ),
    "TopologySnapshot": "A captured operational topology snapshot.",
    # Payments and stored value
    "Payments": "Payment processing operations.",
    "Payment": "Payment data returned from operations.",
    "Refund": "Refund data returned from operations.",
    "Prepayments": "Prepayment operations. Money is exchanged as exact decimal strings,\nenums as snake_case strings.",
    "Prepayment": "Cash paid to a supplier in advance. Money values are exact decimal strings.",
    "PrepaymentApplication": "An application of a prepayment against a bill or payment obligation.",
    # Pricing, currencies and promotions
    "CurrencyOperations": "Currency and exchange rate operations.",
    "ExchangeRate": "Exchange rate between currencies.",
    "ConversionResult": "Result of a currency conversion.",
    "StoreCurrencySettings": "Store currency settings.",
    "SetExchangeRateInput": "Input for setting an exchange rate.",
    "PromotionsApi": "Promotions API for managing discounts and coupon codes",
    "Promotion": "Promotion output",
    "Coupon": "Coupon code output",
    "ApplyPromotionsResult": "Result of applying promotions",
    "AppliedPromotion": "An applied promotion",
    "PromotionUsage": "Promotion usage record",
    "PriceSchedules": "Price schedule operations. Money is exchanged as exact decimal strings,\ntimestamps as RFC 3339 strings.",
    "PriceSchedule": "A time-bounded set of product price overrides.",
    "PriceScheduleEntry": "A per-product fixed price within a schedule.",
    "PriceLevels": "Price level operations. Money is exchanged as exact decimal strings,\nenums as snake_case strings.",
    "PriceLevel": "A named B2B pricing tier.",
    "PriceLevelEntry": "An explicit fixed price for a product within a price level.",
    # Tax
    "TaxApi": "Tax operations API.",
    "TaxJurisdiction": "Tax jurisdiction data.",
    "TaxRate": "Tax rate data.",
    "TaxExemption": "Tax exemption data.",
    "TaxSettings": "Tax settings data.",
    "TaxCalculationResult": "Tax calculation result.",
    "UsStateTaxInfo": "US state tax info.",
    "EuVatInfo": "EU VAT info.",
    "CanadianTaxInfo": "Canadian tax info.",
    # Print stations
    "PrintStations": (
        "Print station operations (paired agents + print job queue).\n"
        "IDs are UUID strings, timestamps RFC3339, enums snake_case strings."
    ),
    "PrintStation": "A paired print station. Timestamps are RFC3339 strings.",
    "PairStationResult": "Result of pairing a station: the station plus its one-time bearer token.",
    "PrintJob": "A print job queued to a station.",
    # Shipping
    "Shipments": "Shipment management operations.",
    "Shipment": "Shipment data returned from operations.",
    "InboundShipments": (
        "Inbound shipment (ASN) operations. Quantities are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings."
    ),
    "InboundShipment": "Goods in transit from a supplier to a warehouse.",
    "InboundShipmentItem": "A single expected line on an inbound shipment. Quantities are exact\ndecimal strings.",
    "InboundShipmentItemInput": "A line on a create-inbound-shipment request. Quantities are exact decimal\nstrings.",
    "ShippingZones": "Shipping zone and zone-method operations.",
    "ShippingZone": "A geographic shipping zone.",
    "ShippingCondition": (
        "A conditional rate tier on a zone shipping method. Money and weight values\n"
        "are exact decimal strings."
    ),
    "ZoneShippingMethod": "A shipping method configured within a zone. Money values are exact decimal\nstrings.",
    "ZoneShippingRate": "A calculated shipping rate for a destination. Money values are exact\ndecimal strings.",
    # Returns and warranties
    "Returns": "Return processing operations.",
    "Return": "Return request data.",
    "CreateReturnItemInput": "Input for creating a return item.",
    "Warranties": "Warranty management operations.",
    "Warranty": "Warranty data returned from operations.",
    "WarrantyClaim": "Warranty claim data.",
    # Invoicing
    "Invoices": "Invoice management operations.",
    "Invoice": "Invoice data.",
    # General ledger and fixed assets
    "GlPeriod": "An accounting period.",
    "RevaluationLine": "One revalued account line. Money values are exact decimal strings.",
    "RevaluationResult": "Result of an FX revaluation run.",
    "CloseMonthStep": "One step of a month-end close run.",
    "CloseMonthReport": "Report from a month-end close run.",
    "FixedAssets": (
        "Fixed asset operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings."
    ),
    "FixedAsset": "A fixed asset. Money values are exact decimal strings.",
    "AssetDisposal": "A recorded asset disposal. Money values are exact decimal strings.",
    "DepreciationEntry": "One period in a depreciation schedule. Money values are decimal strings.",
    "DepreciationSchedule": "A depreciation schedule for a fixed asset.",
    # Procurement
    "PurchaseOrders": "Purchase order management operations.",
    "Supplier": "Supplier data.",
    "PurchaseOrder": "Purchase order data.",
    "SupplierSkus": "Supplier SKU operations. Money is exchanged as exact decimal strings.",
    "SupplierSku": (
        "A supplier-specific SKU and optional unit-cost override for a product.\n"
        "Money values are exact decimal strings."
    ),
    "SupplierSkuBulkItemInput": "A single item in a bulk supplier-SKU upsert, keyed by internal product.",
    # Payables
    "ThreeWayMatchLine": "One line of a three-way match. Quantities and costs are decimal strings.",
    "ThreeWayMatchResult": "Result of a three-way match run.",
    "VendorCredits": "Vendor credit operations. Money is exchanged as exact decimal strings,\nenums as snake_case strings.",
    "VendorCredit": "A vendor credit balance owed by a supplier. Money values are exact decimal\nstrings.",
    "VendorCreditApplication": "An application of a vendor credit against a bill or payment obligation.",
    "PaymentObligation": (
        "A scheduled amount owed to a supplier. Money values are exact decimal\n"
        "strings; dates are ISO strings (YYYY-MM-DD)."
    ),
    "PaymentObligationDashboard": (
        "Aggregate summary across payment obligations. Counts are integers, money\n"
        "values are exact decimal strings."
    ),
    "PaymentObligations": (
        "Payment obligation operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings."
    ),
    "VendorReturns": (
        "Vendor return operations. Money and quantities are exchanged as exact\n"
        "decimal strings, timestamps as RFC 3339 strings, enums as snake_case."
    ),
    "VendorReturn": (
        "A return of goods to a supplier. Money values are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings."
    ),
    "VendorReturnItem": "A single line on a vendor return. Money values are exact decimal strings.",
    "VendorReturnItemInput": (
        "A line on a create-vendor-return request. Quantities and money are exact\n"
        "decimal strings; `reason` is one of defective, overage, wrong_item, other."
    ),
    # Subscriptions
    "Subscriptions": "Subscriptions API for subscription management.",
    "SubscriptionPlan": "Subscription plan data.",
    "Subscription": "Subscription data.",
    "BillingCycle": "Billing cycle data.",
    "SubscriptionEvent": "Subscription event data.",
    # Loyalty: the documentation holds only the constructor's text signature
    "LoyaltyTierInput": "",
    # Agent identity and reputation
    "AgentIdentity": "An ERC-8004 agent identity record.",
    "AgentFeedback": "A feedback entry about an agent.",
    "FeedbackSummary": "Aggregate feedback summary for an agent.",
    "AgentValidationRequest": "A validation request submitted for an agent.",
    "AgentValidationResponse": "A validator's response to a validation request.",
    "AgentValidationStatus": "Current validation status for a request hash.",
    "ValidationSummary": "Aggregate validation summary for an agent.",
    "Erc8004": (
        "ERC-8004 trustless agent registries: identity, reputation and validation.\n"
        "\n"
        "Large integers (chain ids, feedback indexes, counts, signed feedback values)\n"
        "cross as exact decimal strings; timestamps as RFC3339 strings; enums as\n"
        "snake_case strings."
    ),
    # Manufacturing
    "BomApi": "Bill of Materials management operations.",
    "Bom": "Bill of Materials data.",
    "BomComponent": "BOM component data.",
    "WorkOrders": "Work order management operations.",
    "WorkOrder": "Work order data.",
    "ProductionBatches": "Production batch operations. Timestamps are RFC 3339 strings, enums\nsnake_case strings.",
    "ProductionBatch": "A batch grouping multiple work orders for coordinated production.",
    # Revenue recognition
    "RevenueRecognition": (
        "Revenue recognition (ASC 606) operations. Money is exchanged as exact\n"
        "decimal strings; dates as ISO strings; enums as snake_case strings."
    ),
    "RevenueContract": "A revenue contract (ASC 606). Money values are exact decimal strings.",
    "PerformanceObligation": "A performance obligation. Money values are exact decimal strings.",
    "PerformanceObligationInput": "Input for a performance obligation under a revenue contract.",
    "RevenueScheduleEntry": "One entry in a revenue recognition schedule.",
    "RevenueSchedule": "A revenue recognition schedule for an obligation.",
    # Search
    "VectorSearch": (
        "Vector search API for semantic similarity search.\n"
        "\n"
        "Uses OpenAI text-embedding-3-small for generating embeddings."
    ),
    "ProductSearchResult": "Product search result with similarity score.",
    "CustomerSearchResult": "Customer search result with similarity score.",
    "EmbeddingStats": "Embedding statistics.",
    "SearchFieldInput": "A searchable field passed to create/update.",
    "FacetConfigInput": "A facet configuration passed to create/update.",
    "SynonymGroupInput": "A synonym group passed to create/update.",
    "BoostRuleInput": "A relevance boost rule passed to create/update.",
    "SearchField": "A searchable field on a search configuration.",
    "FacetConfig": "A facet on a search configuration.",
    "SynonymGroup": "A synonym group on a search configuration.",
    "BoostRule": "A relevance boost rule on a search configuration.",
    "SearchConfig": "A search configuration. Timestamps are RFC3339 strings.",
    "SearchConfigs": (
        "Search configuration operations. Enums cross as snake_case strings and\n"
        "timestamps as RFC3339 strings."
    ),
    # Analytics
    "Analytics": "Business intelligence and forecasting operations.",
    "SalesSummary": "Sales summary metrics.",
    "RevenueByPeriod": "Revenue metrics grouped by time period.",
    "TopProduct": "Top selling product metrics.",
    "ProductPerformance": "Product performance with period comparison.",
    "CustomerMetrics": "Customer segment metrics.",
    "TopCustomer": "Top customer by spend.",
    "InventoryHealth": "Inventory health summary.",
    "LowStockItem": "Low stock item.",
    "InventoryMovement": "Inventory movement summary.",
    "OrderStatusBreakdown": "Order status breakdown.",
    "FulfillmentMetrics": "Order fulfillment metrics.",
    "ReturnMetrics": "Return metrics.",
    "DemandForecast": "Demand forecast for a SKU.",
    "RevenueForecast": "Revenue forecast.",
    # Integrations
    "IntegrationMappings": (
        "Integration mapping operations: translate external system values into\n"
        "canonical internal values for a given integration and mapping group."
    ),
    "IntegrationMapping": "A single external -> internal value mapping for an integration.",
    "CreateIntegrationMappingInput": "Input for creating an integration mapping (used with `bulk_upsert`).",
    "IntegrationFieldMappings": (
        "Integration field-mapping operations. Enums cross as snake_case strings,\n"
        "timestamps as RFC3339 strings."
    ),
    "IntegrationFieldMapping": "A field-path mapping for an integration account.",
    "NewIntegrationFieldMapping": "A field mapping to create, used for bulk creation.",
    # Fraud
    "Fraud": (
        "Fraud operations: signal-based risk assessments, manual review, and\n"
        "configurable rules. Enums cross as snake_case strings, timestamps as\n"
        "RFC3339 strings."
    ),
    "FraudSignalInput": (
        "One fraud signal to submit with an assessment.\n"
        "\n"
        "`signal_type` is a snake_case string: velocity_spike, address_mismatch,\n"
        "high_value_first_order, geo_ip_anomaly, bin_country_mismatch,\n"
        "device_fingerprint, proxy_vpn, disposable_email, payment_retries,\n"
        "unusual_time. `score` is a confidence in the range 0.0 - 1.0."
    ),
    "FraudSignal": "A single fraud signal recorded against an order.",
    "FraudAssessment": "A fraud risk assessment for an order.",
    "FraudRule": "A configurable fraud detection rule.",
}

# Classes declared by the catalog and customers areas; their documentation is
# tested with those areas.
OWNED_ELSEWHERE = {
    "Commerce",
    "Products", "Product", "ProductVariant", "CreateProductVariantInput", "CustomObjectsApi",
    "CustomObjectType", "CustomFieldDefinition", "CustomFieldDefinitionInput", "CustomObject",
    "Channels", "Channel", "ChannelProductMapping", "ChannelProductSyncItem", "UnitClass",
    "UnitOfMeasure", "UnitConversionRule", "UnitsOfMeasure",
    "Customers", "Customer", "Reviews", "Review", "ReviewSummary", "Wishlists", "Wishlist",
    "WishlistItem", "Segments", "Segment", "SegmentRule", "SegmentRuleInput", "SegmentMembership",
    "ActivityLogs", "ActivityLogEntry", "Companies", "Company", "CompanyShippingAddress",
    "CompanyPriceOverride", "Contact",
}

# Classes that carry documentation but whose text has not been settled yet.
PENDING = {"Carts", "Cart", "CartItem", "CartAddress", "AddCartItemInput", "ShippingRate", "CheckoutResult"}


def test_every_class_is_accounted_for():
    documented = set(CLASS_DOCS)
    assert not documented & UNDOCUMENTED
    assert not documented & OWNED_ELSEWHERE
    assert not documented & PENDING
    assert documented | UNDOCUMENTED | OWNED_ELSEWHERE | PENDING == set(CLASSES)
    assert documented <= set(CLASSES)


@pytest.mark.parametrize("name", sorted(CLASS_DOCS))
def test_class_documentation(name):
    cls = getattr(ke, name)
    assert cls.__doc__ == CLASS_DOCS[name]
    # A constructible class shows its constructor's signature separately from its text.
    if name in CONSTRUCTORS:
        assert cls.__text_signature__ == CONSTRUCTORS[name]
    else:
        assert cls.__text_signature__ is None


@pytest.mark.parametrize("name", sorted(UNDOCUMENTED))
def test_undocumented_class_has_no_doc_or_signature(name):
    cls = getattr(ke, name)
    assert cls.__doc__ is None
    assert cls.__text_signature__ is None
