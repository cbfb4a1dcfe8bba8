"""A command reports, and stamps, only the outbox rows it wrote itself, also
when another command touched the same reservation a moment before."""

import uuid

import kestrune_embedded as ke

from kernel_flow_support import commerce, envelope, policy, rows, run

TYPES = ["inventory.item.create", "inventory.reservation.confirm", "inventory.reservation.release",
         "orders.transition", "orders.ship"]
ALL = policy({t: {} for t in TYPES})


def _order(c, path):
    run(c, envelope(payload={"sku": "OWN-1", "name": "o", "initial_quantity": "10"}), ALL)
    cust = c.customers.create("own-%s@example.com" % uuid.uuid4().hex[:6], "O", "W")
    oid = str(c.orders.create(str(cust.id), [ke.CreateOrderItemInput("OWN-1", "o", 2, 3.0)]).id)
    rid = rows(path, "SELECT id FROM inventory_reservations WHERE reference_id = ?", (oid,))[0]["id"]
    return oid, rid


def _types(path, ids):
    return [rows(path, "SELECT event_type FROM kernel_outbox WHERE id = ?", (e,))[0]["event_type"] for e in ids]


def test_cancelling_after_a_release_adopts_no_earlier_release_row(tmp_path):
    c, path = commerce(tmp_path)
    oid, rid = _order(c, path)
    released = run(c, envelope("inventory.reservation.release", payload={"reservation_id": rid}), ALL)
    assert released["status"] == "succeeded" and len(released["event_ids"]) == 1
    cancel = run(c, envelope("orders.transition", payload={"order_id": oid, "status": "cancelled"}), ALL)
    assert cancel["status"] == "succeeded"
    assert _types(path, cancel["event_ids"]) == ["orders.updated.v1"]
    row = rows(path, "SELECT command_id FROM kernel_outbox WHERE id = ?", (released["event_ids"][0],))[0]
    assert row["command_id"] == released["command_id"]


def test_shipping_after_a_confirmation_adopts_no_earlier_confirmation_row(tmp_path):
    c, path = commerce(tmp_path)
    oid, rid = _order(c, path)
    for s in ("confirmed", "processing"):
        assert run(c, envelope("orders.transition", payload={"order_id": oid, "status": s}), ALL)["status"] == \
            "succeeded"
    confirmed = run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)
    assert confirmed["status"] == "succeeded" and len(confirmed["event_ids"]) == 1
    ship = run(c, envelope("orders.ship", payload={"order_id": oid}), ALL)
    assert ship["status"] == "succeeded", ship
    assert _types(path, ship["event_ids"]) == ["orders.updated.v1"]
    row = rows(path, "SELECT command_id FROM kernel_outbox WHERE id = ?", (confirmed["event_ids"][0],))[0]
    assert row["command_id"] == confirmed["command_id"]


def test_releasing_twice_in_a_row_reports_one_row_in_all(tmp_path):
    c, path = commerce(tmp_path)
    _, rid = _order(c, path)
    first = run(c, envelope("inventory.reservation.release", payload={"reservation_id": rid}), ALL)
    second = run(c, envelope("inventory.reservation.release", payload={"reservation_id": rid}), ALL)
    assert len(first["event_ids"]) == 1 and second["event_ids"] == []
    row = rows(path, "SELECT command_id FROM kernel_outbox WHERE id = ?", (first["event_ids"][0],))[0]
    assert row["command_id"] == first["command_id"]


def test_confirming_twice_in_a_row_reports_one_row_in_all(tmp_path):
    c, path = commerce(tmp_path)
    _, rid = _order(c, path)
    first = run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)
    second = run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)
    assert len(first["event_ids"]) == 1 and second["event_ids"] == []
    row = rows(path, "SELECT command_id FROM kernel_outbox WHERE id = ?", (first["event_ids"][0],))[0]
    assert row["command_id"] == first["command_id"]
