"""Cycle-count lines per lot, and orders already partly shipped."""
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import open_commerce, customer, item, rows, execute

LOT = "779ccf51-1167-4b69-aa68-5b466583b5c3"


@pytest.fixture
def env(tmp_path):
    c, path = open_commerce(tmp_path)
    execute(path, "INSERT INTO warehouses (id, code, name) VALUES (7, 'W7', 'Main')")
    execute(path, "INSERT INTO locations (id, warehouse_id, code) VALUES (70, 7, 'BIN-70')")
    return c, path


def test_counts_match_lines_by_sku_and_lot(env):
    c, path = env
    L, R = ke.CycleCountLineInput, ke.RecordCycleCountLineInput
    cc = c.cycle_counts.create(7, [L("A", "5", LOT), L("A", "3"), L("C", "0")], location_id=70)
    assert [(l.sku, l.lot_id) for l in cc.lines] == [("A", None), ("A", LOT), ("C", None)]
    c.cycle_counts.start(cc.id)
    other = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.record_counts(cc.id, [R("A", "4", other)])
    assert str(ei.value) == ("Failed to record cycle counts: Validation error: cycle count has no line for sku A "
                             "(lot: %s)" % other)
    execute(path, "INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand) VALUES (70, 'A', ?, '5')",
            (LOT,))
    execute(path, "INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (70, 'A', '3')")
    r = c.cycle_counts.record_counts(cc.id, [R("A", "4", LOT.upper()), R("A", "3.0"), R("C", "2")])
    assert [(l.lot_id, l.counted_quantity, l.variance) for l in r.lines] == [
        (None, "3.0", "0.0"), (LOT, "4", "-1"), (None, "2", "2")]
    done = c.cycle_counts.complete(cc.id)
    assert done.status == "completed"
    stock = dict(((s, l), q) for s, l, q in rows(
        path, "SELECT sku, lot_id, quantity_on_hand FROM location_inventory WHERE location_id = 70"))
    assert stock == {("A", LOT): "4", ("A", ""): "3", ("C", ""): "2"}
    mv = rows(path, "SELECT sku, lot_id FROM inventory_movements WHERE reference_id = ? ORDER BY sku", (cc.id,))
    assert len(mv) == 2
    # completion touches location stock only, never the item balances
    assert rows(path, "SELECT COUNT(*) FROM inventory_balances") == [(0,)]


def test_negative_variance_without_stock_row_is_refused(env):
    c, path = env
    cc = c.cycle_counts.create(7, [ke.CycleCountLineInput("Z", "2")], location_id=70)
    c.cycle_counts.start(cc.id)
    c.cycle_counts.record_counts(cc.id, [ke.RecordCycleCountLineInput("Z", "1")])
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.complete(cc.id)
    assert str(ei.value) == ("Failed to complete cycle count: Validation error: cycle count adjustment for sku Z "
                             "would result in negative inventory")
    assert rows(path, "SELECT COUNT(*) FROM location_inventory") == [(0,)]
    assert rows(path, "SELECT COUNT(*) FROM inventory_movements") == [(0,)]


def test_partially_shipped_order_ships_the_rest_and_cannot_be_cancelled(env):
    c, path = env
    cid = customer(c)
    o = c.orders.create(cid, [item("X-1", 3, 1.0), item("Y-1", 2, 1.0)])
    execute(path, "UPDATE orders SET status = 'partially_shipped' WHERE id = ?", (o.id,))
    execute(path, "UPDATE order_items SET shipped_quantity = 1 WHERE order_id = ? AND sku = 'X-1'", (o.id,))
    with pytest.raises(RuntimeError) as ei:
        c.orders.cancel(o.id)
    assert str(ei.value) == "Failed to cancel order: Order cannot be cancelled in status: partially_shipped"
    with pytest.raises(RuntimeError) as ei:
        c.orders.update_status(o.id, "processing")
    assert str(ei.value) == ("Failed to update order: Invalid order status transition from partially_shipped "
                             "to processing")
    s = c.orders.ship(o.id)
    assert s.status == "shipped"
    assert rows(path, "SELECT sku, quantity, shipped_quantity FROM order_items WHERE order_id = ? ORDER BY sku",
                (o.id,)) == [("X-1", 3, 3), ("Y-1", 2, 2)]
