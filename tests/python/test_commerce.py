"""Commerce: construction, the 65 API attributes, is_supported(), vector()
and the kernel command entry up to the executor."""
import gc
import os

import pytest

import kestrune_embedded as ke

ATTRIBUTES = {
    "customers": "Customers", "orders": "Orders", "products": "Products",
    "custom_objects": "CustomObjectsApi", "custom_states": "CustomObjectsApi", "inventory": "Inventory",
    "returns": "Returns", "gift_cards": "GiftCards", "loyalty": "Loyalty", "store_credits": "StoreCredits",
    "reviews": "Reviews", "wishlists": "Wishlists", "segments": "Segments", "payments": "Payments",
    "shipments": "Shipments", "warranties": "Warranties", "purchase_orders": "PurchaseOrders",
    "invoices": "Invoices", "bom": "BomApi", "work_orders": "WorkOrders", "carts": "Carts",
    "analytics": "Analytics", "currency": "CurrencyOperations", "subscriptions": "Subscriptions",
    "promotions": "PromotionsApi", "tax": "TaxApi", "quality": "QualityApi", "lots": "LotsApi",
    "serials": "SerialsApi", "warehouse": "WarehouseApi", "receiving": "ReceivingApi",
    "fulfillment": "FulfillmentApi", "accounts_payable": "AccountsPayableApi",
    "accounts_receivable": "AccountsReceivableApi", "cost_accounting": "CostAccountingApi",
    "credit": "CreditApi", "backorder": "BackorderApi", "general_ledger": "GeneralLedgerApi",
    "fixed_assets": "FixedAssets", "activity_logs": "ActivityLogs", "channels": "Channels",
    "companies": "Companies", "units_of_measure": "UnitsOfMeasure", "shipping_zones": "ShippingZones",
    "stock_snapshots": "StockSnapshots", "print_stations": "PrintStations",
    "integration_mappings": "IntegrationMappings", "integration_field_mappings": "IntegrationFieldMappings",
    "payment_obligations": "PaymentObligations", "purgatory": "Purgatory",
    "topology_snapshots": "TopologySnapshots", "vendor_returns": "VendorReturns", "fraud": "Fraud",
    "search_config": "SearchConfigs", "erc8004": "Erc8004", "revenue_recognition": "RevenueRecognition",
    "cycle_counts": "CycleCounts", "prepayments": "Prepayments", "vendor_credits": "VendorCredits",
    "price_schedules": "PriceSchedules", "price_levels": "PriceLevels", "transfer_orders": "TransferOrders",
    "production_batches": "ProductionBatches", "supplier_skus": "SupplierSkus",
    "inbound_shipments": "InboundShipments",
}

SUPPORTED = [
    "gift_cards", "store_credits", "segments", "shipping_zones", "reviews", "wishlists", "loyalty", "fraud",
    "search_config", "channels", "companies", "transfer_orders", "units_of_measure", "production_batches",
    "supplier_skus", "vendor_returns", "vendor_credits", "payment_obligations", "price_levels", "prepayments",
    "price_schedules", "activity_logs", "integration_mappings", "inbound_shipments", "purgatory",
    "print_stations", "fixed_assets", "revenue_recognition", "integration_field_mappings",
    "topology_snapshots", "stock_snapshots",
]

PROPERTY_DOCS = {
    "customers": "Get the customers API.",
    "custom_states": 'Alias for `custom_objects` (for users who prefer the "custom states" name).',
    "inbound_shipments": "Get the inbound shipments API (advance ship notices).",
}


class TestConstruction:
    def test_memory_and_file(self, tmp_path):
        assert isinstance(ke.Commerce(":memory:"), ke.Commerce)
        path = tmp_path / "shop.db"
        c = ke.Commerce(db_path=str(path))
        assert path.exists()
        assert c.gift_cards.is_supported() is True

    def test_memory_is_case_sensitive(self, tmp_path, monkeypatch):
        monkeypatch.chdir(tmp_path)
        ke.Commerce(":MEMORY:")
        assert (tmp_path / ":MEMORY:").exists()

    def test_two_memory_databases_are_separate_states(self):
        a, b = ke.Commerce(":memory:"), ke.Commerce(":memory:")
        assert a is not b

    @pytest.mark.parametrize("tail", ["\x00-archive", "\x00", "\x00/../b.db"])
    def test_a_path_holding_a_nul_is_refused_before_anything_is_opened(self, tmp_path, monkeypatch, tail):
        # The system calls would stop at the NUL and open another store's
        # file: "shop_a.db\0-archive" names shop_a.db to them.
        monkeypatch.chdir(tmp_path)
        for path in [str(tmp_path / "a.db") + tail, "a.db" + tail]:
            with pytest.raises(ValueError) as e:
                ke.Commerce(path)
            assert str(e.value) == "embedded null byte"
        with pytest.raises(ValueError, match="^embedded null byte$"):
            ke.Commerce(db_path="\x00")
        assert list(tmp_path.iterdir()) == []

    def test_a_path_through_a_missing_folder_is_refused_naming_the_first_one_missing(self, tmp_path):
        path = str(tmp_path / "missing" / "dir" / "x.db")
        with pytest.raises(RuntimeError) as e:
            ke.Commerce(path)
        assert str(e.value).startswith(
            "Failed to initialize commerce: Database error: the database file %s is not opened: the folder %s "
            "does not exist" % (path, tmp_path / "missing"))


class TestAttributes:
    def test_table_is_complete(self):
        props = {n for n, v in vars(ke.Commerce).items() if type(v).__name__ == "getset_descriptor"}
        assert props == set(ATTRIBUTES)
        assert len(ATTRIBUTES) == 65

    def test_each_read_is_a_new_object_of_its_class(self, commerce):
        for attr, cls_name in ATTRIBUTES.items():
            first, second = getattr(commerce, attr), getattr(commerce, attr)
            assert type(first) is getattr(ke, cls_name), attr
            assert first is not second
        assert type(commerce.custom_states) is type(commerce.custom_objects) is ke.CustomObjectsApi

    def test_read_only(self, commerce):
        for attr in ["orders", "custom_states", "erc8004"]:
            with pytest.raises(AttributeError):
                setattr(commerce, attr, 1)
            with pytest.raises(AttributeError):
                delattr(commerce, attr)

    def test_documentation(self):
        for attr, doc in PROPERTY_DOCS.items():
            assert getattr(ke.Commerce, attr).__doc__ == doc

    def test_api_object_keeps_state_alive(self):
        api = ke.Commerce(":memory:").gift_cards
        gc.collect()
        assert api.is_supported() is True

    def test_is_supported_everywhere_with_sqlite(self, commerce):
        for attr in SUPPORTED:
            assert getattr(commerce, attr).is_supported() is True, attr
        assert len(SUPPORTED) == 31
        with pytest.raises(TypeError):
            commerce.loyalty.is_supported(1)


class TestVector:
    def test_returns_vector_search_without_checks(self, commerce):
        v = commerce.vector("")
        assert type(v) is ke.VectorSearch
        assert commerce.vector(openai_api_key="sk-test") is not v

    def test_vector_search_not_constructible(self):
        with pytest.raises(TypeError):
            ke.VectorSearch()

    def test_vector_search_outlives_commerce(self):
        v = ke.Commerce(":memory:").vector("k")
        gc.collect()
        assert type(v) is ke.VectorSearch


POLICY = '{"version": "1"}'


class TestKernelCommand:
    def test_command_json_errors(self, commerce):
        with pytest.raises(ValueError) as e:
            commerce.execute_kernel_command("{", POLICY)
        assert str(e.value) == "Invalid kernel command JSON: EOF while parsing an object at line 1 column 1"

    @pytest.mark.parametrize(
        "policy, message",
        [
            ("{}", "missing field `version` at line 1 column 2"),
            ('{"version": "1"} x', "trailing characters at line 1 column 18"),
            ("[]", "invalid length 0, expected struct KernelPolicy with 3 elements at line 1 column 2"),
            ('{"version": "1", "version": "2"}', "duplicate field `version` at line 1 column 26"),
            ("7", "invalid type: integer `7`, expected struct KernelPolicy at line 1 column 1"),
            ('{"version": 7}', "invalid type: integer `7`, expected a string at line 1 column 13"),
            ('{"version": "1", "trusted_authority_keys": {"k": 1}}', None),
            (
                '{"version": "1", "commands": {"orders.ship": 5}}',
                "invalid type: integer `5`, expected struct KernelCommandPolicy at line 1 column 46",
            ),
            (
                '{"version": "1", "commands": {"x": {"requires_tenant": "yes"}}}',
                'invalid type: string "yes", expected a boolean at line 1 column 60',
            ),
            ('{"version": "1", "commands": {"x": {"allowed_store_ids": ["a", 1]}}}', None),
            ('{"version": "1", "commands": {"x": {"requires_approval": true, "requires_approval": false}}}', None),
            # Every occurrence of a repeated command type is read, not only the kept one.
            ('{"version": "1", "commands": {"x": 5, "x": {}}}', None),
            # The policy is read whole: an unknown member and a repeated command type are refused.
            (
                '{"version": "1", "extra": [1, {"x": null}]}',
                "unknown field `extra`, expected one of `version`, `commands`, `trusted_authority_keys`"
                " at line 1 column 24",
            ),
            (
                '{"version": "1", "commands": {"x": {}, "y": [["b", "a", "a"], true], "x": {"other": 1}}}',
                "duplicate field `x` at line 1 column 72",
            ),
        ],
    )
    def test_policy_errors(self, commerce, policy, message):
        with pytest.raises(ValueError) as e:
            commerce.execute_kernel_command('{"command_type": "orders.ship"}', policy)
        assert str(e.value).startswith("Invalid kernel policy JSON: ")
        if message is not None:
            assert str(e.value) == "Invalid kernel policy JSON: " + message

    @pytest.mark.parametrize(
        "policy",
        [
            POLICY,
            '["1"]',
            '["1", {}, {"k": "v"}]',
            POLICY + " \n ",
            '{"version": "1", "commands": {"x": {}, "y": [["b", "a", "a"], true]}}',
        ],
    )
    def test_policy_accepted(self, commerce, policy):
        with pytest.raises(RuntimeError) as e:
            commerce.execute_kernel_command("{}", policy)
        assert "missing command_type" in str(e.value)

    @pytest.mark.parametrize("command", ["[]", "42", "{}", '{"command_type": 7}', '{"command_type": null}'])
    def test_envelope_without_command_type(self, commerce, command):
        with pytest.raises(RuntimeError) as e:
            commerce.execute_kernel_command(command, POLICY)
        assert str(e.value) == (
            "Kernel execution failed: Validation error: kernel command envelope is missing command_type"
        )

    @pytest.mark.parametrize("kind", ["Orders.Ship", " orders.ship", "orders.ship ", ""])
    def test_unsupported_command_type(self, commerce, kind):
        with pytest.raises(RuntimeError) as e:
            commerce.execute_kernel_command('{"command_type": "%s"}' % kind, POLICY)
        assert str(e.value) == (
            "Kernel execution failed: Validation error: unsupported governed kernel command type: " + kind
        )

    def test_known_command_type_never_returns_a_fake_receipt(self, commerce):
        with pytest.raises(RuntimeError) as e:
            commerce.execute_kernel_command('{"command_type": "orders.ship"}', POLICY)
        assert str(e.value).startswith("Kernel execution failed: ")
        # An ordinary failure does not poison the shared lock.
        assert commerce.gift_cards.is_supported() is True
