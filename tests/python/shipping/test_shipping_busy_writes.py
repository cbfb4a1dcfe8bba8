"""Writes that meet a write lock held by another process wait for it and
land exactly once."""
import subprocess
import sys

import pytest

from shipping_files_support import item_input, new_id
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)

HOLDER = r"""
import sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN IMMEDIATE")
print("held", flush=True)
time.sleep(0.3)
conn.execute("COMMIT")
"""


def while_locked(db_path, call):
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, db_path], stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        return call()
    finally:
        holder.wait(timeout=60)


@pytest.mark.parametrize("write, table", [
    (lambda c: c.shipments.create(new_id(), "a", "b", "ups", None, "T"), "shipments"),
    (lambda c: c.shipping_zones.create("z", ["US"]), "shipping_zones"),
    (lambda c: c.shipping_zones.create_method(new_id(), "m", "flat", "1", "USD"), "zone_shipping_methods"),
    (lambda c: c.inbound_shipments.create(new_id(), [item_input("a", "1")]), "inbound_shipments"),
])
def test_creates_wait_for_the_lock(commerce, db_path, raw, write, table):
    while_locked(db_path, lambda: write(commerce))
    assert raw.execute("SELECT COUNT(*) FROM " + table).fetchone()[0] == 1


def test_status_writes_wait_for_the_lock(commerce, db_path, raw):
    s = commerce.shipments.create(new_id(), "a", "b")
    assert while_locked(db_path, lambda: commerce.shipments.ship(s.id)).status == "shipped"
    n = commerce.inbound_shipments.create(new_id(), [item_input("a", "2")])
    got = while_locked(db_path, lambda: commerce.inbound_shipments.receive_line(n.id, n.items[0].id, "1"))
    assert got.items[0].quantity_received == "1"
    assert while_locked(db_path, lambda: commerce.inbound_shipments.cancel(n.id)).status == "cancelled"
    z = commerce.shipping_zones.create("z")
    assert while_locked(db_path, lambda: commerce.shipping_zones.update(z.id, name="y")).name == "y"
    assert raw.execute("SELECT quantity_received FROM inbound_shipment_items").fetchone() == ("1",)


def test_shipping_writes_leave_no_outbox_rows_or_events(commerce, raw):
    s = commerce.shipments.create(new_id(), "a", "b", "ups", "express", "T")
    commerce.shipments.ship(s.id, "U")
    commerce.shipments.mark_delivered(s.id)
    commerce.shipments.cancel(s.id)
    z = commerce.shipping_zones.create("z", ["US"])
    commerce.shipping_zones.update(z.id, priority=2)
    m = commerce.shipping_zones.create_method(z.id, "m", "flat", "1", "USD")
    commerce.shipping_zones.calculate_rates("US", "USD")
    commerce.shipping_zones.delete_method(m.id)
    commerce.shipping_zones.delete(z.id)
    n = commerce.inbound_shipments.create(new_id(), [item_input("a", "2")])
    commerce.inbound_shipments.mark_in_transit(n.id)
    commerce.inbound_shipments.receive_line(n.id, n.items[0].id, "1")
    commerce.inbound_shipments.cancel(n.id)
    for table in ("kernel_outbox", "shipment_events", "shipment_items"):
        assert raw.execute("SELECT COUNT(*) FROM " + table).fetchone()[0] == 0, table
