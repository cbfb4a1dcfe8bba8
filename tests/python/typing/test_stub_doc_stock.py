"""What the stub says of stock is what the engine does: where stock lives
(inventory locations, not the warehouses and bins of WarehouseApi), what an
order holds and backorders, which records move no stock (work orders, lots,
quality holds, receipts, cycle counts) and what the inventory report
values. Each case names a method, a statement its documentation in the stub
must make, and a scenario that shows the engine behaving so."""
import datetime
import json
import sqlite3
import uuid

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy
from stub_and_values_support import stub_doc


@pytest.fixture
def shop(tmp_path):
    path = migrated_copy(tmp_path / "shop.db")
    return ke.Commerce(path), path


def receipt_of(shop, command_type, payload, key=None):
    """Runs one command under a policy that lets it through and reads its receipt."""
    policy = {"version": "p1", "commands": {command_type: {"required_capabilities": []}}}
    envelope = {"contract_version": "1.0", "command_id": str(uuid.uuid4()),
                "idempotency_key": key or str(uuid.uuid4()),
                "command_type": command_type, "store_id": "main", "mode": "apply",
                "issued_at": "2026-01-01T00:00:00Z", "payload": payload,
                "principal": {"id": "host", "kind": "system", "tenant_id": "demo", "capabilities": []}}
    return json.loads(shop.execute_kernel_command(json.dumps(envelope), json.dumps(policy)))


def kernel(shop, command_type, payload):
    """(status, error message) of one command's receipt."""
    receipt = receipt_of(shop, command_type, payload)
    return receipt["status"], receipt["error_message"]


def levels(shop, sku):
    s = shop.inventory.get_stock(sku)
    return s.total_on_hand, s.total_allocated, s.total_available


def backorders_of(shop, order_id):
    return sorted((b.sku, b.quantity_ordered, b.status) for b in shop.backorder.list_backorders()
                  if b.order_id == order_id)


def balances(path):
    with sqlite3.connect(path) as db:
        return db.execute("SELECT i.sku, b.location_id, b.quantity_on_hand FROM inventory_balances b"
                          " JOIN inventory_items i ON i.id = b.item_id ORDER BY i.sku, b.location_id").fetchall()


def second_inventory_location(path):
    with sqlite3.connect(path) as db:
        db.execute("INSERT INTO inventory_locations (name, code) VALUES ('Back room', 'BACK')")


def customer(shop):
    return shop.customers.create(f"ann-{uuid.uuid4().hex[:8]}@example.com", "Ann", "Lee").id


def order_beyond_stock(shop, path):
    shop.inventory.create_item("LAMP", "Lamp", initial_quantity=40)
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("LAMP", "Lamp", 50, 10.0),
                                                ke.CreateOrderItemInput("DECAL", "Decal", 3, 1.0)])
    assert order.status == "pending"
    assert levels(shop, "LAMP") == (40.0, 40.0, 0.0)
    # The untracked decal is neither held nor backordered; a second order finds nothing left.
    assert backorders_of(shop, order.id) == [("LAMP", 10.0, "Pending")]
    again = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("LAMP", "Lamp", 2, 10.0)])
    assert backorders_of(shop, again.id) == [("LAMP", 2.0, "Pending")]


def stock_beside_location_one(shop, path):
    second_inventory_location(path)
    assert kernel(shop, "inventory.item.create", {"sku": "LAMP", "name": "Lamp", "initial_quantity": "5",
                                                 "location_id": 2}) == ("succeeded", None)
    shop.inventory.adjust("LAMP", 3, "found")
    assert balances(path) == [("LAMP", 1, "3"), ("LAMP", 2, "5")]
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("LAMP", "Lamp", 4, 10.0)])
    assert levels(shop, "LAMP") == (8.0, 0.0, 8.0)
    assert backorders_of(shop, order.id) == [("LAMP", 4.0, "Pending")]


def row_counts(path):
    tables = ("orders", "order_items", "backorders", "inventory_reservations", "customers", "kernel_receipts")
    with sqlite3.connect(path) as db:
        return {t: db.execute(f"SELECT COUNT(*) FROM {t}").fetchone()[0] for t in tables}


def ready_cart(shop, sku, quantity):
    cart = shop.carts.create(customer_email=f"bob-{uuid.uuid4().hex[:8]}@example.com", currency="USD")
    shop.carts.add_item(cart.id, ke.AddCartItemInput(sku, sku, quantity, "12"))
    shop.carts.set_shipping_address(cart.id, ke.CartAddress("Bob", "Stone", "2 Elm St", "Portland", "97201", "US"))
    return cart.id


def stock_only_beside_location_one(shop, path):
    second_inventory_location(path)
    assert kernel(shop, "inventory.item.create", {"sku": "LAMP", "name": "Lamp", "initial_quantity": "10",
                                                 "location_id": 2}) == ("succeeded", None)
    kernel(shop, "inventory.item.create", {"sku": "NONE", "name": "None", "location_id": 2})
    buyer, cart_id, key = customer(shop), ready_cart(shop, "LAMP", 5), str(uuid.uuid4())
    before = row_counts(path)
    with pytest.raises(RuntimeError, match="^Failed to create order: Record not found$"):
        shop.orders.create(buyer, [ke.CreateOrderItemInput("DECAL", "Decal", 1, 1.0),
                                   ke.CreateOrderItemInput("LAMP", "Lamp", 5, 10.0)])
    with pytest.raises(RuntimeError, match="^Failed to complete cart: Record not found$"):
        shop.carts.complete(cart_id)
    with pytest.raises(RuntimeError, match="^Kernel execution failed: Record not found$"):
        receipt_of(shop, "checkout.commit", {"cart_id": cart_id}, key)
    assert row_counts(path) == before
    assert shop.carts.get(cart_id).status == "active"
    assert levels(shop, "LAMP") == (10.0, 0.0, 10.0)
    # With nothing available anywhere the line is backordered, as with none at location 1.
    nothing = shop.orders.create(buyer, [ke.CreateOrderItemInput("NONE", "None", 3, 1.0)])
    assert backorders_of(shop, nothing.id) == [("NONE", 3.0, "Pending")]
    # A balance at location 1 lets the order in; 2 there cannot give the 5, so all 5 are backordered.
    shop.inventory.adjust("LAMP", 2, "found")
    order = shop.orders.create(buyer, [ke.CreateOrderItemInput("LAMP", "Lamp", 5, 10.0)])
    assert levels(shop, "LAMP") == (12.0, 0.0, 12.0)
    assert backorders_of(shop, order.id) == [("LAMP", 5.0, "Pending")]
    # The refused checkout stored no receipt: its key runs the command now.
    receipt = receipt_of(shop, "checkout.commit", {"cart_id": cart_id}, key)
    assert receipt["status"] == "succeeded"
    assert backorders_of(shop, receipt["result"]["order_id"]) == [("LAMP", 5.0, "Pending")]


def reserve_at_location_one(shop, path):
    second_inventory_location(path)
    kernel(shop, "inventory.item.create", {"sku": "MUG", "name": "Mug", "initial_quantity": "10", "location_id": 2})
    with pytest.raises(RuntimeError, match="^Failed to reserve inventory: Inventory item not found: MUG$"):
        shop.inventory.reserve("MUG", 1, "order", "o-1")
    assert levels(shop, "MUG") == (10.0, 0.0, 10.0)
    shop.inventory.adjust("MUG", 2, "found")
    with pytest.raises(RuntimeError, match="^Failed to reserve inventory: Insufficient stock for SKU MUG: "
                                           "requested 3, available 2$"):
        shop.inventory.reserve("MUG", 3, "order", "o-1")
    assert shop.inventory.reserve("MUG", 2, "order", "o-1").quantity == 2.0
    assert kernel(shop, "inventory.reserve", {"sku": "MUG", "quantity": "3", "reference_type": "order",
                                             "reference_id": "o-2", "location_id": 2}) == ("succeeded", None)
    assert levels(shop, "MUG") == (12.0, 5.0, 7.0)


def cancel_gives_the_stock_back(shop, path):
    shop.inventory.create_item("MUG", "Mug", initial_quantity=5)
    shipped = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("MUG", "Mug", 2, 1.0)])
    shop.orders.ship(shipped.id)
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("MUG", "Mug", 5, 1.0)])
    assert levels(shop, "MUG") == (5.0, 5.0, 0.0)
    assert backorders_of(shop, order.id) == [("MUG", 2.0, "Pending")]
    assert shop.orders.cancel(order.id).status == "cancelled"
    assert levels(shop, "MUG") == (5.0, 2.0, 3.0)
    assert backorders_of(shop, order.id) == [("MUG", 2.0, "Cancelled")]
    with pytest.raises(RuntimeError, match="^Failed to cancel order: Order cannot be cancelled in status: shipped$"):
        shop.orders.cancel(shipped.id)
    assert levels(shop, "MUG") == (5.0, 2.0, 3.0)


def checkout_beyond_stock(shop, path):
    shop.inventory.create_item("MUG", "Mug", initial_quantity=3)
    cart = shop.carts.create(customer_email="bob@example.com", currency="USD")
    shop.carts.add_item(cart.id, ke.AddCartItemInput("MUG", "Mug", 5, "12"))
    shop.carts.set_shipping_address(cart.id, ke.CartAddress("Bob", "Stone", "2 Elm St", "Portland", "97201", "US"))
    done = shop.carts.complete(cart.id)
    assert levels(shop, "MUG") == (3.0, 3.0, 0.0)
    assert backorders_of(shop, done.order_id) == [("MUG", 2.0, "Pending")]
    assert done.payment_id is None


def shipping_moves_no_stock(shop, path):
    shop.inventory.create_item("MUG", "Mug", initial_quantity=10)
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("MUG", "Mug", 12, 12.0)])
    assert shop.orders.ship(order.id).status == "shipped"
    assert levels(shop, "MUG") == (10.0, 10.0, 0.0)
    assert backorders_of(shop, order.id) == [("MUG", 2.0, "Pending")]
    with sqlite3.connect(path) as db:
        assert db.execute("SELECT status, quantity FROM inventory_reservations WHERE reference_id = ?",
                          (order.id,)).fetchall() == [("confirmed", "10")]


def bins_are_no_inventory_locations(shop, path):
    floor = shop.warehouse
    first = floor.create_warehouse("MAIN", "Main")
    other = floor.create_warehouse("SIDE", "Side")
    bins = [floor.create_location(first.id, "A-01"), floor.create_location(other.id, "B-01")]
    assert (first.id, other.id, [b.id for b in bins]) == ("1", "2", ["1", "2"])
    assert kernel(shop, "inventory.item.create", {"sku": "MUG", "name": "Mug", "initial_quantity": "5",
                                                 "location_id": 2}) == (
        "rejected", "inventory location 2 does not exist")
    assert kernel(shop, "inventory.item.create", {"sku": "MUG", "name": "Mug", "initial_quantity": "5",
                                                 "location_id": 1}) == ("succeeded", None)
    shop.inventory.create_item("TEE", "Tee", initial_quantity=4)
    with sqlite3.connect(path) as db:
        assert db.execute("SELECT id, name FROM inventory_locations").fetchall() == [(1, "Default Warehouse")]
        assert db.execute("SELECT COUNT(*) FROM location_inventory").fetchone() == (0,)
    assert balances(path) == [("MUG", 1, "5"), ("TEE", 1, "4")]


def shipped_stock_released_first(shop, path):
    stock = shop.inventory
    stock.create_item("MUG", "Mug", initial_quantity=10)
    held = stock.reserve("MUG", 9, "order", "o-1")
    stock.confirm_reservation(held.id)
    with pytest.raises(RuntimeError, match="requested 9, available 1$"):
        stock.adjust("MUG", -9, "shipped")
    stock.release_reservation(held.id)
    stock.adjust("MUG", -9, "shipped")
    assert levels(shop, "MUG") == (1.0, 0.0, 1.0)


def lapsed_holds_come_back_when_the_item_is_next_taken(shop, path):
    stock = shop.inventory
    stock.create_item("MUG", "Mug", initial_quantity=12)
    stock.reserve("MUG", 12, "cart", "c-1", expires_in_seconds=-1)
    assert levels(shop, "MUG") == (12.0, 12.0, 0.0)
    # The next order of the SKU takes the lapsed hold's stock.
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("MUG", "Mug", 2, 10.0)])
    assert backorders_of(shop, order.id) == []
    assert levels(shop, "MUG") == (12.0, 2.0, 10.0)
    # Its release gives a lapsed hold's stock back, and so does the next reservation.
    lapsed = stock.reserve("MUG", 10, "cart", "c-2", expires_in_seconds=-1)
    assert levels(shop, "MUG") == (12.0, 12.0, 0.0)
    stock.release_reservation(lapsed.id)
    assert levels(shop, "MUG") == (12.0, 2.0, 10.0)
    stock.reserve("MUG", 10, "cart", "c-3", expires_in_seconds=-1)
    assert stock.reserve("MUG", 10, "cart", "c-4").quantity == 10
    assert levels(shop, "MUG") == (12.0, 12.0, 0.0)


def removal_at_location_one(shop, path):
    second_inventory_location(path)
    kernel(shop, "inventory.item.create", {"sku": "LAMP", "name": "Lamp", "initial_quantity": "5", "location_id": 2})
    shop.inventory.adjust("LAMP", 3, "found")
    with pytest.raises(RuntimeError, match="requested 4, available 3$"):
        shop.inventory.adjust("LAMP", -4, "sold")
    assert levels(shop, "LAMP") == (8.0, 0.0, 8.0)


def records_beside_the_stock(shop, path):
    second_inventory_location(path)
    kernel(shop, "inventory.item.create", {"sku": "BULB", "name": "Bulb", "initial_quantity": "5", "location_id": 2})
    shop.inventory.adjust("BULB", 3, "found")
    shop.lots.create_lot("BULB", "LOT-1", 30)
    shop.quality.create_hold("BULB", "cracked glass", 8)
    counted_into_a_bin(shop, "BULB", expected="0", counted="6")
    assert levels(shop, "BULB") == (8.0, 0.0, 8.0)


def counted_into_a_bin(shop, sku, expected, counted):
    floor = shop.warehouse
    warehouse = floor.create_warehouse(f"W-{sku}-{expected}", "Main")
    place = floor.create_location(warehouse.id, "A-01")
    count = shop.cycle_counts.create(int(warehouse.id), [ke.CycleCountLineInput(sku, expected)],
                                     location_id=int(place.id))
    shop.cycle_counts.start(count.id)
    shop.cycle_counts.record_counts(count.id, [ke.RecordCycleCountLineInput(sku, counted)])
    return shop.cycle_counts.complete(count.id)


def counts_move_bin_stock_only(shop, path):
    shop.inventory.create_item("MUG", "Mug", initial_quantity=10)
    with pytest.raises(RuntimeError, match="would result in negative inventory"):
        counted_into_a_bin(shop, "MUG", expected="10", counted="7")
    assert counted_into_a_bin(shop, "MUG", expected="0", counted="5").status == "completed"
    assert levels(shop, "MUG") == (10.0, 0.0, 10.0)
    with sqlite3.connect(path) as db:
        assert db.execute("SELECT sku, quantity_on_hand FROM location_inventory").fetchall() == [("MUG", "5")]


def receiving_moves_no_stock(shop, path):
    shop.inventory.create_item("MUG", "Mug", initial_quantity=10)
    floor = shop.warehouse.create_warehouse("MAIN", "Main")
    receipt = shop.receiving.create_receipt(floor.id)
    with pytest.raises(Exception, match="Can only complete 'in_progress' receipts"):
        shop.receiving.complete_receiving(receipt.id)
    supplier = str(uuid.uuid4())
    line = ke.InboundShipmentItemInput(str(uuid.uuid4()), "MUG", "5")
    with pytest.raises(ValueError, match="^Invalid warehouse_id UUID$"):
        shop.inbound_shipments.create(supplier, [line], warehouse_id=floor.id)
    notice = shop.inbound_shipments.create(supplier, [line], warehouse_id=str(uuid.uuid4()))
    assert shop.inbound_shipments.receive_line(notice.id, notice.items[0].id, "5").status == "received"
    assert levels(shop, "MUG") == (10.0, 0.0, 10.0)


def transfer_orders_move_no_stock(shop, path):
    second_inventory_location(path)
    kernel(shop, "inventory.item.create", {"sku": "LAMP", "name": "Lamp", "initial_quantity": "4", "location_id": 2})
    shop.inventory.adjust("LAMP", 3, "found")
    floor = shop.warehouse.create_warehouse("MAIN", "Main")
    line = ke.TransferOrderItemInput(str(uuid.uuid4()), "2")
    for given in (str(floor.id), "1"):
        with pytest.raises(ValueError, match="^Invalid source_warehouse_id UUID$"):
            shop.transfer_orders.create(given, str(uuid.uuid4()), [line])
        with pytest.raises(ValueError, match="^Invalid destination_warehouse_id UUID$"):
            shop.transfer_orders.create(str(uuid.uuid4()), given, [line])
    # Warehouses no table knows are taken as they are.
    moved = shop.transfer_orders.create(str(uuid.uuid4()), str(uuid.uuid4()), [line])
    shop.transfer_orders.ship(moved.id)
    assert shop.transfer_orders.receive_line(moved.id, moved.items[0].id, "2").status == "received"
    # The second location's 4 are in the totals alone, and nothing moved.
    assert levels(shop, "LAMP") == (7.0, 0.0, 7.0)
    assert balances(path) == [("LAMP", 1, "3"), ("LAMP", 2, "4")]


def work_order_moves_no_stock(shop, path):
    lamp = shop.products.create("Lamp", "Desk lamp", [ke.CreateProductVariantInput("LAMP", 49.0)])
    for sku in ("LAMP", "SHADE", "BULB"):
        shop.inventory.create_item(sku, sku, initial_quantity=20 if sku != "LAMP" else 0)
    bom = shop.bom.create("Lamp", lamp.id)
    shop.bom.add_component(bom.id, "Shade", 1, component_sku="SHADE")
    shop.bom.add_component(bom.id, "Bulb", 2, component_sku="BULB")
    shop.bom.activate(bom.id)
    work = shop.work_orders.create(lamp.id, 5, bom_id=bom.id)
    assert work.status == "planned"
    assert shop.work_orders.complete(work.id, 5).status == "completed"
    assert [levels(shop, sku)[0] for sku in ("LAMP", "SHADE", "BULB")] == [0.0, 20.0, 20.0]


def lots_beside_inventory(shop, path):
    shop.inventory.create_item("SHADE", "Shade", initial_quantity=20)
    soon = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=3)).isoformat()
    lot = shop.lots.create_lot("SHADE", "LOT-1", 30, expiration_date=soon)
    assert shop.lots.create_lot("UNTRACKED", "LOT-2", 7).quantity_remaining == 7.0
    assert shop.inventory.get_stock("UNTRACKED") is None
    assert [x.id for x in shop.lots.get_expiring_lots(7)] == [lot.id]
    for quarantined in (shop.lots.quarantine_lot(lot.id, "mould"), shop.lots.get_lot(lot.id)):
        assert (quarantined.status, quarantined.quantity_remaining) == ("Quarantine", 30.0)
    assert [(x.lot_number, x.status) for x in shop.lots.list_lots() if x.sku == "SHADE"] == [("LOT-1", "Quarantine")]
    assert shop.lots.get_lots_by_sku("SHADE") == [] and shop.lots.get_expiring_lots(7) == []
    assert levels(shop, "SHADE") == (20.0, 0.0, 20.0)
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("SHADE", "Shade", 20, 10.0)])
    assert levels(shop, "SHADE") == (20.0, 20.0, 0.0)
    assert backorders_of(shop, order.id) == []


def hold_blocks_nothing(shop, path):
    shop.inventory.create_item("BULB", "Bulb", initial_quantity=20)
    shop.quality.create_hold("BULB", "cracked glass", 20)
    order = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("BULB", "Bulb", 15, 1.0)])
    assert backorders_of(shop, order.id) == []
    shop.inventory.adjust("BULB", -5, "sold at the counter")
    assert levels(shop, "BULB") == (15.0, 15.0, 0.0)


def inventory_report(shop, path):
    shop.products.create("Lamp", "", [ke.CreateProductVariantInput("LAMP", 49.0)])
    assert kernel(shop, "products.create", {"name": "Shade", "variants": [
        {"sku": "SHADE", "price": "20.00", "cost": "7.00"}]}) == ("succeeded", None)
    shop.inventory.create_item("LAMP", "Lamp", initial_quantity=4)      # low: 4 <= 10
    shop.inventory.create_item("SHADE", "Shade", initial_quantity=5, reorder_point=3)   # in stock: 5 > 3
    shop.inventory.create_item("BASE", "Base", initial_quantity=12, reorder_point=20)   # low: 12 <= 20
    shop.inventory.create_item("BULB", "Bulb", initial_quantity=50)     # in stock, no variant: worth 0
    shop.inventory.create_item("CORD", "Cord")                          # out of stock
    health = shop.analytics.inventory_health()
    counts = (health.total_skus, health.in_stock_skus, health.low_stock_skus, health.out_of_stock_skus)
    assert counts == (5, 2, 2, 1)
    assert health.total_value == 4 * 49.0 + 5 * 7.0
    shop.cost_accounting.set_item_cost("LAMP", standard_cost=18.0)
    assert shop.cost_accounting.get_inventory_valuation().total_value == 4 * 18.0


def balances_counted_per_location(shop, path):
    second_inventory_location(path)
    kernel(shop, "inventory.item.create", {"sku": "LAMP", "name": "Lamp", "initial_quantity": "5", "location_id": 2})
    shop.inventory.adjust("LAMP", 3, "found")
    health = shop.analytics.inventory_health()
    assert (health.total_skus, health.low_stock_skus) == (1, 2)


def backorders_listed_and_fulfilled(shop, path):
    shop.inventory.create_item("MUG", "Mug", initial_quantity=1)
    first = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("MUG", "Mug", 4, 1.0)])
    second = shop.orders.create(customer(shop), [ke.CreateOrderItemInput("MUG", "Mug", 2, 1.0)])
    shop.orders.cancel(second.id)
    [owed] = [b for b in shop.backorder.list_backorders() if b.order_id == first.id]
    assert shop.backorder.fulfill_backorder(owed.id, 3).status == "Fulfilled"
    assert levels(shop, "MUG") == (1.0, 1.0, 0.0)
    assert sorted(b.status for b in shop.backorder.list_backorders()) == ["Cancelled", "Fulfilled"]


CASES = [
    ("Orders.create", "the quantity to hold is the smaller of the line's quantity and what the item has available "
     "at all its inventory locations together (get_stock's total_available), and the rest of the line becomes a "
     "backorder", order_beyond_stock),
    ("Orders.create", "Apart from that case nothing refuses an order for want of stock", order_beyond_stock),
    ("Orders.create", "A line whose SKU has no inventory item is neither held nor backordered", order_beyond_stock),
    ("Orders.create", "An order holds (reserves) stock at inventory location 1 only", stock_beside_location_one),
    ("Orders.create", "when location 1 has less (the rest lying at other inventory locations), nothing is held and "
     "the whole line is backordered", stock_beside_location_one),
    ("Orders.create", "An item with no balance at location 1 at all (its stock made at another location with the "
     "kernel's inventory.item.create) refuses the whole order while another location has some of it available: "
     "RuntimeError \"Failed to create order: Record not found\", and nothing is written (Inventory.adjust with a "
     "positive quantity gives location 1 a balance)", stock_only_beside_location_one),
    ("Carts.complete", "a line whose item has no balance at location 1 while another inventory location has some "
     "of it available refuses the checkout: RuntimeError \"Failed to complete cart: Record not found\", the cart "
     "stays as it was and nothing is written", stock_only_beside_location_one),
    ("Commerce.execute_kernel_command", "checkout.commit raises instead (RuntimeError \"Kernel execution failed: "
     "Record not found\", no receipt stored, nothing written) for a cart with an item that has no balance at "
     "inventory location 1 while another inventory location has some of it available",
     stock_only_beside_location_one),
    ("Carts.complete", "apart from that case nothing refuses a checkout for want of stock", checkout_beyond_stock),
    ("Inventory.reserve", "The hold is made at inventory location 1 only, from what is available there",
     reserve_at_location_one),
    ("Inventory.reserve", "a quantity beyond location 1's availability is refused", reserve_at_location_one),
    ("Inventory.reserve", "a SKU whose stock lies only at other inventory locations (made there with the kernel's "
     "inventory.item.create) fails with \"Failed to reserve inventory: Inventory item not found: MUG\" though "
     "get_stock finds it. The kernel's inventory.reserve takes another location as location_id",
     reserve_at_location_one),
    ("Orders.cancel", "The order's holds are released (the stock they allocated is available again; on hand is "
     "unchanged) and its backorders are cancelled (status \"Cancelled\")", cancel_gives_the_stock_back),
    ("Orders.cancel", "a partially shipped, shipped, delivered or refunded one is refused (\"Failed to cancel "
     "order: Order cannot be cancelled in status: shipped\") and keeps its holds", cancel_gives_the_stock_back),
    ("Orders.ship", "No stock leaves: the order's holds are confirmed and stay allocated, on hand unchanged, and "
     "its backorders stay as they were", shipping_moves_no_stock),
    ("Inventory.create_item", "The stock is booked at inventory location 1", bins_are_no_inventory_locations),
    ("WarehouseApi.create_warehouse", "it holds no stock, and its id is not an inventory location's",
     bins_are_no_inventory_locations),
    ("WarehouseApi.create_location", "its id given as the kernel's location_id names an inventory location "
     "instead", bins_are_no_inventory_locations),
    ("Inventory.confirm_reservation", "release_reservation frees the hold, and adjust then takes the shipped stock "
     "off", shipped_stock_released_first),
    ("Inventory.release_reservation", "A confirmed reservation (an order's hold once the order is shipped) is "
     "released too", shipped_stock_released_first),
    ("Inventory.adjust", "A removal may take no more than is available there (on hand less what is held)",
     shipped_stock_released_first),
    ("Inventory.adjust", "to take off stock that an order holds (shipped or not), release its holds first",
     shipped_stock_released_first),
    ("Inventory.adjust", "The quantity is booked at inventory location 1", removal_at_location_one),
    ("Orders.create", "Before a line's stock is measured, the holds of its item at location 1 that have lapsed "
     "(Inventory.reserve with expires_in_seconds) are expired, in the same write, and their stock counts as "
     "available", lapsed_holds_come_back_when_the_item_is_next_taken),
    ("Inventory.reserve", "A lapsed hold keeps its quantity allocated, as stored (get_stock counts it, the "
     "reservation reads \"pending\"), until the next reservation or order of its SKU at location 1 expires it (a "
     "cart's checkout too), or release_reservation or confirm_reservation does: its quantity is then available "
     "again", lapsed_holds_come_back_when_the_item_is_next_taken),
    ("Inventory.get_stock", "The totals add up every inventory location of the SKU: lots, quality holds, "
     "warehouse locations and cycle counts play no part in them", records_beside_the_stock),
    ("CycleCounts.create", "Inventory's stock (get_stock, orders, adjust) is not changed by a count",
     counts_move_bin_stock_only),
    ("CycleCounts.complete", "a count below the expected quantity fails at a location that no earlier count has "
     "stocked", counts_move_bin_stock_only),
    ("ReceivingApi.create_receipt", "receipts are records, and no stock moves", receiving_moves_no_stock),
    ("InboundShipments.create", "WarehouseApi's ids are whole numbers (\"1\") and are refused here",
     receiving_moves_no_stock),
    ("InboundShipments.receive_line", "No stock moves", receiving_moves_no_stock),
    ("TransferOrders.create", "Transfer orders are documents only: shipping takes no stock out of the source "
     "warehouse and receiving puts none into the destination. Nor does any method move stock between inventory "
     "locations: Inventory.adjust books at inventory location 1 only, and the balance of another inventory "
     "location (stock the kernel's inventory.item.create made there) shows only within the totals of "
     "Inventory.get_stock, which add up every location of the SKU", transfer_orders_move_no_stock),
    ("TransferOrders.create", "source_warehouse_id: UUID text of the warehouse the goods leave, of the host's own "
     "numbering, checked against no table: WarehouseApi's ids and the inventory locations' are whole numbers "
     "(\"1\") and are refused here", transfer_orders_move_no_stock),
    ("TransferOrders.create", "destination_warehouse_id: UUID text of the warehouse they go to, of the host's own "
     "numbering as the source's", transfer_orders_move_no_stock),
    ("WorkOrders.complete", "A work order that was never started is completed too (start is not needed). No stock "
     "moves: no component is taken off and no product put on", work_order_moves_no_stock),
    ("LotsApi.create_lot", "creating one adds no stock to Inventory (the SKU need not have an inventory item)",
     lots_beside_inventory),
    ("LotsApi.quarantine_lot", "The lot's status becomes \"Quarantine\" (as get_lot and list_lots show it) and "
     "its quantity_remaining stays as it was; get_lots_by_sku and get_expiring_lots, which list active lots only, "
     "no longer list it", lots_beside_inventory),
    ("LotsApi.quarantine_lot", "Inventory's availability stays as it was, so orders still hold those units",
     lots_beside_inventory),
    ("QualityApi.create_hold", "A hold is a record: it blocks nothing in inventory", hold_blocks_nothing),
    ("Analytics.inventory_health", "total_value is the stock on hand at its variant's cost, else at the variant's "
     "price, else 0", inventory_report),
    ("Analytics.inventory_health", "a balance without a reorder point (create_item without one) takes 10",
     inventory_report),
    ("Analytics.inventory_health", "the other three counts count balances (one per item and inventory location)",
     balances_counted_per_location),
    ("BackorderApi.list_backorders", "Every backorder, of every status", backorders_listed_and_fulfilled),
    ("BackorderApi.fulfill_backorder", "no stock moves and nothing is held for the order",
     backorders_listed_and_fulfilled),
]


@pytest.mark.parametrize("label, statement, scenario", CASES,
                         ids=[f"{label}-{scenario.__name__}" for label, _, scenario in CASES])
def test_the_documented_stock_behaviour_is_the_engines(shop, label, statement, scenario):
    assert statement in stub_doc(label)
    scenario(*shop)
