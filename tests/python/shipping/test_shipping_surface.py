"""The shipping classes as Python sees them: names, documentation strings,
text signatures, attribute order and attribute documentation."""
import pytest

import kestrune_embedded as ke
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)
from text_signatures import CONSTRUCTORS as CONSTRUCTOR_SIGNATURES, METHODS as SIGNATURES

DOCS = {
    "Shipments": "Shipment management operations.",
    "Shipment": "Shipment data returned from operations.",
    "ShippingZones": "Shipping zone and zone-method operations.",
    "ShippingZone": "A geographic shipping zone.",
    "ZoneShippingMethod": "A shipping method configured within a zone. Money values are exact decimal\nstrings.",
    "ZoneShippingRate": "A calculated shipping rate for a destination. Money values are exact\ndecimal strings.",
    "ShippingCondition": "A conditional rate tier on a zone shipping method. Money and weight values\n"
                         "are exact decimal strings.",
    "InboundShipments": "Inbound shipment (ASN) operations. Quantities are exact decimal strings,\n"
                        "timestamps RFC 3339 strings, enums snake_case strings.",
    "InboundShipment": "Goods in transit from a supplier to a warehouse.",
    "InboundShipmentItem": "A single expected line on an inbound shipment. Quantities are exact\ndecimal strings.",
    "InboundShipmentItemInput": "A line on a create-inbound-shipment request. Quantities are exact decimal\n"
                                "strings.",
}

CONSTRUCTORS = {
    "ShippingCondition": CONSTRUCTOR_SIGNATURES["ShippingCondition"],
    "InboundShipmentItemInput": CONSTRUCTOR_SIGNATURES["InboundShipmentItemInput"],
}

METHODS = {
    "Shipments": [
        ("create", SIGNATURES["Shipments"]["create"], "Create a new shipment."),
        ("get", SIGNATURES["Shipments"]["get"], "Get a shipment by ID."),
        ("list", SIGNATURES["Shipments"]["list"], "List all shipments."),
        ("ship", SIGNATURES["Shipments"]["ship"], "Ship a shipment with optional tracking number."),
        ("mark_delivered", SIGNATURES["Shipments"]["mark_delivered"], "Mark shipment as delivered."),
        ("cancel", SIGNATURES["Shipments"]["cancel"], "Cancel a shipment."),
        ("count", SIGNATURES["Shipments"]["count"], "Count shipments."),
    ],
    "ShippingZones": [
        ("is_supported", SIGNATURES["ShippingZones"]["is_supported"], "Whether the shipping-zones backend is available on this engine build."),
        ("create", SIGNATURES["ShippingZones"]["create"],
         "Create a shipping zone."),
        ("get", SIGNATURES["ShippingZones"]["get"], "Get a shipping zone by ID."),
        ("update", SIGNATURES["ShippingZones"]["update"], "Update a shipping zone."),
        ("list", SIGNATURES["ShippingZones"]["list"],
         "List shipping zones matching the filter."),
        ("delete", SIGNATURES["ShippingZones"]["delete"], "Delete a shipping zone."),
        ("find_matching_zones", SIGNATURES["ShippingZones"]["find_matching_zones"],
         "Find zones whose geographic criteria match a destination."),
        ("create_method", SIGNATURES["ShippingZones"]["create_method"],
         "Create a shipping method within a zone.\n\n`method_type` is one of flat, weight_based, price_based,"
         " calculated, free."),
        ("get_method", SIGNATURES["ShippingZones"]["get_method"], "Get a shipping method by ID."),
        ("list_methods", SIGNATURES["ShippingZones"]["list_methods"], "List shipping methods matching the filter."),
        ("delete_method", SIGNATURES["ShippingZones"]["delete_method"], "Delete a shipping method."),
        ("calculate_rates", SIGNATURES["ShippingZones"]["calculate_rates"], "Calculate available shipping rates for a destination."),
    ],
    "InboundShipments": [
        ("create", SIGNATURES["InboundShipments"]["create"],
         "Create an inbound shipment (advance ship notice)."),
        ("get", SIGNATURES["InboundShipments"]["get"], "Get an inbound shipment by ID."),
        ("list", SIGNATURES["InboundShipments"]["list"],
         "List inbound shipments matching the filter."),
        ("mark_in_transit", SIGNATURES["InboundShipments"]["mark_in_transit"], "Mark a shipment as in transit."),
        ("mark_arrived", SIGNATURES["InboundShipments"]["mark_arrived"], "Mark a shipment as arrived."),
        ("receive_line", SIGNATURES["InboundShipments"]["receive_line"],
         "Receive a quantity (exact decimal string) against a single line at the\ndestination."),
        ("cancel", SIGNATURES["InboundShipments"]["cancel"], "Cancel an inbound shipment."),
        ("is_supported", SIGNATURES["InboundShipments"]["is_supported"], "Whether the inbound-shipments backend is available on this engine\nbuild."),
    ],
}

DEC = "Exact decimal string"
TS = "RFC 3339 timestamp"
ATTRIBUTES = {
    "Shipment": [(n, None) for n in (
        "id", "shipment_number", "order_id", "status", "carrier", "shipping_method", "tracking_number",
        "tracking_url", "recipient_name", "shipping_address", "version", "created_at", "updated_at")],
    "ShippingCondition": [("min_weight", DEC), ("max_weight", DEC), ("min_price", DEC), ("max_price", DEC),
                          ("rate", DEC)],
    "ShippingZone": [("id", None), ("name", None), ("countries", None), ("regions", None), ("postal_codes", None),
                     ("priority", None), ("is_active", None), ("created_at", TS), ("updated_at", TS)],
    "ZoneShippingMethod": [("id", None), ("zone_id", None), ("name", None), ("carrier", None),
                           ("method_type", "flat, weight_based, price_based, calculated, free"),
                           ("base_rate", DEC), ("currency", None), ("min_delivery_days", None),
                           ("max_delivery_days", None), ("conditions", None), ("is_active", None),
                           ("created_at", TS), ("updated_at", TS)],
    "ZoneShippingRate": [("method_id", None), ("method_name", None), ("carrier", None), ("rate", DEC),
                         ("currency", None), ("min_delivery_days", None), ("max_delivery_days", None)],
    "InboundShipment": [("id", None), ("number", None), ("supplier_id", None), ("purchase_order_id", None),
                        ("warehouse_id", None), ("carrier", None), ("tracking_number", None),
                        ("status", "pending, in_transit, arrived, partially_received, received, cancelled"),
                        ("items", None), ("expected_at", TS), ("received_at", TS), ("notes", None),
                        ("created_at", None), ("updated_at", None)],
    "InboundShipmentItem": [("id", None), ("inbound_shipment_id", None), ("product_id", None), ("sku", None),
                            ("quantity_expected", DEC), ("quantity_received", DEC)],
    "InboundShipmentItemInput": [("product_id", None), ("sku", None), ("quantity_expected", DEC)],
}


@pytest.mark.parametrize("name", sorted(DOCS))
def test_class_is_exported_with_its_documentation(name):
    cls = getattr(ke, name)
    assert name in ke.__all__
    assert cls.__name__ == name
    assert cls.__doc__ == DOCS[name]
    assert getattr(cls, "__text_signature__", None) == CONSTRUCTORS.get(name)


@pytest.mark.parametrize("name", sorted(METHODS))
def test_methods_in_order_with_signatures_and_documentation(name):
    cls = getattr(ke, name)
    listed = [k for k in vars(cls) if not k.startswith("__")]
    assert listed == [m for m, _, _ in METHODS[name]]
    for method, signature, doc in METHODS[name]:
        fn = getattr(cls, method)
        assert fn.__text_signature__ == signature, method
        assert fn.__doc__ == doc, method


@pytest.mark.parametrize("name", sorted(ATTRIBUTES))
def test_attributes_in_order_with_their_documentation(name):
    cls = getattr(ke, name)
    listed = [k for k in vars(cls) if not k.startswith("__")]
    assert listed == [a for a, _ in ATTRIBUTES[name]]
    for attr, doc in ATTRIBUTES[name]:
        assert vars(cls)[attr].__doc__ == doc, attr


@pytest.mark.parametrize("attr, cls, doc", [
    ("shipments", "Shipments", "Get the shipments API."),
    ("shipping_zones", "ShippingZones", "Get the shipping zones API."),
    ("inbound_shipments", "InboundShipments", "Get the inbound shipments API (advance ship notices)."),
])
def test_commerce_attributes(commerce, attr, cls, doc):
    assert getattr(ke.Commerce, attr).__doc__ == doc
    first, second = getattr(commerce, attr), getattr(commerce, attr)
    assert type(first) is getattr(ke, cls) and first is not second
    with pytest.raises(AttributeError):
        setattr(commerce, attr, None)
    with pytest.raises(TypeError):
        getattr(ke, cls)()


def test_api_objects_share_one_store(commerce):
    a, b = commerce.shipments, commerce.shipments
    s = a.create("7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e", "n", "addr")
    assert b.get(s.id).id == s.id
    del commerce
    assert b.count() == 1


class Text(str):
    pass


class Seq:
    """A sequence that is neither a list nor a tuple."""

    def __init__(self, *items):
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, n):
        return self.items[n]


def test_str_subclasses_and_other_sequences_are_accepted(commerce):
    s = commerce.shipments.create(Text("7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e"), Text("n"), Text("a"), Text("UPS"))
    assert (s.recipient_name, s.carrier) == ("n", "ups") and type(s.recipient_name) is str
    z = commerce.shipping_zones.create("z", Seq("US", Text("CA")), range(0) and None, postal_codes=Seq())
    assert (z.countries, z.postal_codes) == (["US", "CA"], [])
    n = commerce.inbound_shipments.create(
        "7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e",
        Seq(ke.InboundShipmentItemInput("7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e", "k", "1")))
    assert [i.sku for i in n.items] == ["k"]
    with pytest.raises(TypeError):
        commerce.shipping_zones.create("z", Text("US"))
