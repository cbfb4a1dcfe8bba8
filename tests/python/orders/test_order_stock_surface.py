"""Signatures, documentation strings and listing order of the order and stock classes."""
import time
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import open_commerce, execute
from text_signatures import METHODS

SIGNATURES = [
    (ke.Orders, "create", METHODS["Orders"]["create"], "Create a new order."),
    (ke.Orders, "get", METHODS["Orders"]["get"], "Get an order by ID."),
    (ke.Orders, "list", METHODS["Orders"]["list"], "List all orders."),
    (ke.Orders, "update_status", METHODS["Orders"]["update_status"], "Update order status."),
    (ke.Orders, "ship", METHODS["Orders"]["ship"], "Ship an order."),
    (ke.Orders, "cancel", METHODS["Orders"]["cancel"], "Cancel an order."),
    (ke.Orders, "count", METHODS["Orders"]["count"], "Count orders."),
    (ke.Inventory, "create_item", METHODS["Inventory"]["create_item"],
     "Create a new inventory item."),
    (ke.Inventory, "get_stock", METHODS["Inventory"]["get_stock"], "Get stock level for a SKU."),
    (ke.Inventory, "adjust", METHODS["Inventory"]["adjust"], "Adjust inventory quantity."),
    (ke.Inventory, "reserve", METHODS["Inventory"]["reserve"],
     "Reserve inventory for an order."),
    (ke.Inventory, "confirm_reservation", METHODS["Inventory"]["confirm_reservation"], "Confirm a reservation (deducts from on-hand)."),
    (ke.Inventory, "release_reservation", METHODS["Inventory"]["release_reservation"], "Release a reservation (returns to available)."),
    (ke.CycleCounts, "create", METHODS["CycleCounts"]["create"],
     "Create a cycle count (draft) with its expected lines."),
    (ke.CycleCounts, "list", METHODS["CycleCounts"]["list"],
     "List cycle counts matching the filter."),
    (ke.CycleCounts, "record_counts", METHODS["CycleCounts"]["record_counts"], "Record physical counts against an in-progress cycle count."),
    (ke.TransferOrders, "receive_line", METHODS["TransferOrders"]["receive_line"],
     "Receive a quantity (exact decimal string) against a single line at the\ndestination."),
    (ke.TransferOrders, "list",
     METHODS["TransferOrders"]["list"],
     "List transfer orders matching the filter."),
    (ke.StockSnapshots, "capture", METHODS["StockSnapshots"]["capture"],
     "Capture a new snapshot; totals are computed from the supplied lines."),
    (ke.TopologySnapshots, "capture",
     METHODS["TopologySnapshots"]["capture"],
     "Capture a new snapshot; health is derived from the supplied metrics.\n\n`signals` is an optional JSON string "
     "of free-form diagnostics."),
    (ke.Purgatory, "map_line", METHODS["Purgatory"]["map_line"],
     "Map a staged line to a product and/or toggle its flags."),
]


@pytest.mark.parametrize("cls,name,sig,doc", SIGNATURES, ids=["%s.%s" % (c.__name__, n) for c, n, _, _ in SIGNATURES])
def test_method_signatures_and_first_doc_line(cls, name, sig, doc):
    m = getattr(cls, name)
    assert m.__text_signature__ == sig
    assert m.__doc__.startswith(doc)


def test_orders_create_and_inventory_reserve_full_docs():
    assert ke.Orders.create.__doc__ == (
        'Create a new order.\n\nArgs:\n    customer_id: Customer UUID\n    items: List of CreateOrderItemInput\n'
        '    currency: Currency code (default "USD")\n    notes: Order notes (optional)\n\nReturns:\n'
        '    Order: The created order')
    assert ke.Inventory.reserve.__doc__ == (
        'Reserve inventory for an order.\n\nArgs:\n    sku: Stock keeping unit\n    quantity: Quantity to reserve\n'
        '    reference_type: Type of reference (e.g., "order")\n    reference_id: Reference identifier\n'
        '    expires_in_seconds: Reservation expiry time (optional)\n\nReturns:\n    Reservation: The created reservation')


@pytest.mark.parametrize("cls", [ke.Orders, ke.Inventory, ke.InventoryItem, ke.StockLevel, ke.Reservation,
                                 ke.Order, ke.OrderItem, ke.CycleCount, ke.TransferOrder, ke.StockSnapshot,
                                 ke.TopologySnapshot, ke.PurgatoryOrder])
def test_result_and_api_classes_cannot_be_built_from_python(cls):
    with pytest.raises(TypeError):
        cls()


def test_record_attributes_are_read_only(tmp_path):
    c, _ = open_commerce(tmp_path)
    it = c.inventory.create_item("A-1", "W")
    with pytest.raises(AttributeError):
        it.sku = "B"
    snap = c.stock_snapshots.capture([ke.CaptureStockLineInput(str(uuid.uuid4()), "A", "1", "1")])
    with pytest.raises(AttributeError):
        snap.total_units = "2"


def test_listings_are_newest_first(tmp_path):
    c, path = open_commerce(tmp_path)
    execute(path, "INSERT INTO warehouses (id, code, name) VALUES (7, 'W7', 'Main')")
    w1, w2 = str(uuid.uuid4()), str(uuid.uuid4())
    made = {"cc": [], "to": [], "pg": []}
    for k in range(3):
        made["cc"].append(c.cycle_counts.create(7, [ke.CycleCountLineInput("A", "1")]).id)
        made["to"].append(c.transfer_orders.create(w1, w2, [ke.TransferOrderItemInput(str(uuid.uuid4()), "1")]).id)
        made["pg"].append(c.purgatory.ingest("e%d" % k, [ke.IngestLineItemInput("A", "1")]).id)
        time.sleep(0.002)
    assert [x.id for x in c.cycle_counts.list()] == made["cc"][::-1]
    assert [x.id for x in c.transfer_orders.list()] == made["to"][::-1]
    assert [x.id for x in c.purgatory.list()] == made["pg"][::-1]
    assert [x.id for x in c.transfer_orders.list(limit=1, offset=1)] == [made["to"][1]]
    assert [x.id for x in c.purgatory.list(limit=2)] == made["pg"][:0:-1]
    ch = str(uuid.uuid4())
    tagged = c.purgatory.ingest("e-ch", [ke.IngestLineItemInput("A", "1")], channel_id=ch).id
    assert [x.id for x in c.purgatory.list(channel_id=ch)] == [tagged]
