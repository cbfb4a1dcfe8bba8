"""Refunds of completed payments, order shipping, return transitions and
replays that ignore later policy changes."""

import json
import sqlite3
import uuid

import kestrune_embedded as ke
import pytest

from kernel_flow_support import commerce, count, envelope, policy, rows, run

TYPES = ["inventory.item.create", "inventory.reserve", "orders.transition", "orders.ship", "payments.create_refund",
         "returns.transition"]
ALL = policy({t: {} for t in TYPES})


def _payment(c, amount=50.0, complete=True):
    p = c.payments.create(amount, "USD")
    if complete:
        c.payments.complete(str(p.id))
    return str(p.id)


def _refund(c, payment_id, **payload):
    return run(c, envelope("payments.create_refund", payload=dict(payload, payment_id=payment_id)), ALL)


def test_refund_of_a_completed_payment(tmp_path):
    c, path = commerce(tmp_path)
    pid = _payment(c)
    env = envelope("payments.create_refund", payload={"payment_id": pid, "amount": "20.00", "reason": "r"})
    out = run(c, env, ALL)
    assert out["status"] == "succeeded" and out["retry"] == "same_key"
    res = out["result"]
    assert (res["amount"], res["currency"], res["status"], res["payment_id"], res["reason"]) == (
        "20.00", "USD", "pending", pid, "r")
    assert res["idempotency_key"] == env["idempotency_key"] and res["refund_number"].startswith("REF-")
    assert out["aggregate_type"] == "refund" and out["aggregate_id"] == res["id"]
    ob = rows(path, "SELECT * FROM kernel_outbox WHERE event_type = 'payments.refund_created.v1'")
    assert out["event_ids"] == [ob[0]["id"]] and ob[0]["command_id"] == out["command_id"]
    assert json.loads(ob[0]["payload"]) == {"amount": "20.00", "currency": "USD", "payment_id": pid,
                                            "refund_id": res["id"], "refund_number": res["refund_number"],
                                            "status": "pending"}
    assert run(c, dict(env, command_id=str(uuid.uuid4())), ALL) == out
    assert count(path, "refunds") == 1


def test_refund_refusals_count_refunds_in_flight(tmp_path):
    c, path = commerce(tmp_path)
    pid = _payment(c)
    assert _refund(c, pid, amount="20.00")["status"] == "succeeded"
    out = _refund(c, pid, amount="40")
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", "commerce.refund.exceeds_captured",
        "Refund amount 40 exceeds the refundable balance of payment %s: 50 captured, 20.00 already refunded "
        "or in flight" % pid)
    out = _refund(c, pid, amount="0")
    assert (out["error_code"], out["error_message"]) == ("commerce.refund_rejected",
                                                         "Validation error: Refund amount must be greater than zero")
    out = _refund(c, pid)
    assert out["status"] == "succeeded" and out["result"]["amount"] in ("30.00", "30")
    assert count(path, "refunds") == 2


def test_refund_of_a_pending_payment_is_refused(tmp_path):
    c, path = commerce(tmp_path)
    pid = _payment(c, complete=False)
    out = _refund(c, pid, amount="1")
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", "commerce.refund_rejected",
        "Validation error: Cannot refund a payment in status 'pending'; only completed or partially refunded "
        "payments are refundable")
    assert count(path, "refunds") == 0


def test_a_preview_of_a_refund_checks_but_writes_nothing(tmp_path):
    c, path = commerce(tmp_path)
    pid = _payment(c)
    env = envelope("payments.create_refund", payload={"payment_id": pid, "amount": "5"}, mode="preview")
    out = run(c, env, ALL)
    assert out["status"] == "previewed" and out["result"] is None and out["event_ids"] == []
    assert count(path, "refunds") == 0
    too_much = run(c, envelope("payments.create_refund", payload={"payment_id": pid, "amount": "500"},
                               mode="preview"), ALL)
    assert too_much["error_code"] == "commerce.refund.exceeds_captured"
    assert run(c, dict(env, mode="apply"), ALL)["status"] == "succeeded"


# ---- orders.ship --------------------------------------------------------------

def _processing_order(c, quantity=2):
    run(c, envelope(payload={"sku": "SHIP-1", "name": "s", "initial_quantity": "10"}), ALL)
    cust = c.customers.create("s-%s@example.com" % uuid.uuid4().hex[:6], "S", "T")
    oid = str(c.orders.create(str(cust.id), [ke.CreateOrderItemInput("SHIP-1", "s", quantity, 4.0)]).id)
    for s in ("confirmed", "processing"):
        assert run(c, envelope("orders.transition", payload={"order_id": oid, "status": s}), ALL)["status"] == "succeeded"
    return oid


def _ship(c, oid, **kw):
    payload = {"order_id": oid}
    payload.update(kw.pop("payload", {}))
    return run(c, envelope("orders.ship", payload=payload, **kw), ALL)


def test_shipping_a_processing_order_confirms_its_reservations(tmp_path):
    c, path = commerce(tmp_path)
    oid = _processing_order(c)
    out = _ship(c, oid, expected_version=3)
    assert out["status"] == "succeeded", out
    assert (out["version_before"], out["version_after"]) == (3, 4)
    assert out["result"]["status"] == "shipped" and out["aggregate_id"] == oid
    assert [i["shipped_quantity"] for i in out["result"]["items"]] == [2]
    types = [rows(path, "SELECT event_type FROM kernel_outbox WHERE id = ?", (e,))[0]["event_type"]
             for e in out["event_ids"]]
    assert types == ["inventory.reservation_confirmed.v1", "orders.updated.v1"]
    stamped = sorted(r["id"] for r in rows(path, "SELECT id FROM kernel_outbox WHERE command_id = ?",
                                              (out["command_id"],)))
    assert sorted(out["event_ids"]) == stamped
    assert rows(path, "SELECT status FROM inventory_reservations WHERE reference_id = ?", (oid,))[0]["status"] == \
        "confirmed"
    upd = json.loads(rows(path, "SELECT payload FROM kernel_outbox WHERE id = ?", (out["event_ids"][-1],))[0]["payload"])
    assert (upd["status_before"], upd["status_after"], upd["version_before"], upd["version_after"]) == (
        "processing", "shipped", 3, 4)


@pytest.mark.parametrize("payload,kw,code,message", [
    ({}, {"expected_version": 1}, "kernel.version_conflict", "order version does not match expected_version"),
    ({"lines": [{"order_item_id": str(uuid.UUID(int=1)), "quantity": 1}]}, {}, "commerce.shipment_invalid", None),
])
def test_shipping_refusals(tmp_path, payload, kw, code, message):
    c, path = commerce(tmp_path)
    oid = _processing_order(c)
    out = _ship(c, oid, payload=payload, **kw)
    assert (out["status"], out["error_code"]) == ("rejected", code)
    if message:
        assert out["error_message"] == message and out["retry"] == "after_conflict" and out["version_before"] == 3
    assert rows(path, "SELECT status FROM orders WHERE id = ?", (oid,))[0]["status"] == "processing"


def test_shipping_with_a_lapsed_open_reservation_is_refused(tmp_path):
    c, path = commerce(tmp_path)
    oid = _processing_order(c)
    con = sqlite3.connect(path)
    con.execute("UPDATE inventory_reservations SET expires_at = '2020-01-01T00:00:00+00:00' WHERE reference_id = ?",
                (oid,))
    con.commit()
    con.close()
    out = _ship(c, oid)
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", "commerce.reservation_expired", "an inventory reservation expired before shipment")
    assert rows(path, "SELECT status FROM inventory_reservations WHERE reference_id = ?", (oid,))[0]["status"] == \
        "pending"


def test_shipping_a_pending_order_is_an_invalid_transition(tmp_path):
    c, _ = commerce(tmp_path)
    run(c, envelope(payload={"sku": "SHIP-1", "name": "s", "initial_quantity": "10"}), ALL)
    cust = c.customers.create("p@example.com", "P", "Q")
    oid = str(c.orders.create(str(cust.id), [ke.CreateOrderItemInput("SHIP-1", "s", 1, 4.0)]).id)
    out = _ship(c, oid)
    assert (out["error_code"], out["error_message"]) == ("commerce.invalid_order_status_transition",
                                                         "order cannot transition from pending to shipped")


def test_preview_then_apply_of_a_shipment_and_replay(tmp_path):
    c, path = commerce(tmp_path)
    oid = _processing_order(c)
    env = envelope("orders.ship", payload={"order_id": oid, "lines": []}, mode="preview")
    preview = run(c, env, ALL)
    assert preview["status"] == "previewed" and preview["event_ids"] == []
    assert rows(path, "SELECT status FROM orders WHERE id = ?", (oid,))[0]["status"] == "processing"
    applied = run(c, dict(env, mode="apply"), ALL)
    assert applied["status"] == "succeeded"
    assert run(c, dict(env, mode="apply", command_id=str(uuid.uuid4())), ALL) == applied
    # an absent list and an empty list are different requests
    other = run(c, dict(env, payload={"order_id": oid}, mode="apply"), ALL)
    assert other["error_code"] == "kernel.idempotency_conflict"


def test_a_succeeded_command_replays_under_a_policy_that_now_denies(tmp_path):
    c, _ = commerce(tmp_path)
    oid = _processing_order(c)
    env = envelope("orders.ship", payload={"order_id": oid})
    first = run(c, env, ALL)
    assert first["status"] == "succeeded"
    assert run(c, env, {"version": "v9"}) == first


# ---- returns.transition -------------------------------------------------------

@pytest.mark.parametrize("payload,kw,code,message", [
    ({"return_id": str(uuid.uuid4()), "status": "approved"}, {"expected_version": 3},
     "commerce.return_not_found", "return does not exist"),
    ({"return_id": "00000000-0000-0000-0000-000000000000", "status": "approved"}, {},
     "commerce.return_validation_failed", "return_id must not be nil"),
])
def test_return_transition_refusals(tmp_path, payload, kw, code, message):
    c, path = commerce(tmp_path)
    out = run(c, envelope("returns.transition", payload=payload, **kw), ALL)
    assert (out["status"], out["error_code"], out["error_message"], out["aggregate_type"]) == (
        "rejected", code, message, "return")
    assert out["version_before"] is None and out["retry"] == "never"


def test_a_denied_nil_return_reports_the_denial(tmp_path):
    c, _ = commerce(tmp_path)
    env = envelope("returns.transition", payload={"return_id": "00000000-0000-0000-0000-000000000000",
                                                  "status": "approved"})
    out = run(c, env, policy({"returns.transition": {"requires_approval": True}}))
    assert out["error_code"] == "kernel.policy_denied"


def test_refunding_a_delivered_order_needs_a_refundable_payment_status(tmp_path):
    c, path = commerce(tmp_path)
    oid = _processing_order(c)
    assert _ship(c, oid)["status"] == "succeeded"
    assert run(c, envelope("orders.transition", payload={"order_id": oid, "status": "delivered"}), ALL)["status"] == \
        "succeeded"
    out = run(c, envelope("orders.transition", payload={"order_id": oid, "status": "refunded"}), ALL)
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", "commerce.order_not_refundable", "order payment status is not refundable")
    out = run(c, envelope("orders.transition", payload={"order_id": oid, "status": "refunded",
                                                        "payment_status": "paid"}), ALL)
    assert out["status"] == "succeeded"
    assert (out["result"]["status"], out["result"]["payment_status"]) == ("refunded", "paid")
    out = run(c, envelope("orders.transition", payload={"order_id": oid, "status": "confirmed"}), ALL)
    assert out["error_message"] == "order cannot transition from refunded to confirmed"


def test_reserve_location_absent_and_location_one_are_different_requests(tmp_path):
    c, path = commerce(tmp_path)
    run(c, envelope(payload={"sku": "LOC-1", "name": "l", "initial_quantity": "5"}), ALL)
    payload = {"sku": "LOC-1", "quantity": "1", "reference_type": "t", "reference_id": "r"}
    env = envelope("inventory.reserve", payload=payload)
    assert run(c, env, ALL)["status"] == "succeeded"
    out = run(c, dict(env, payload=dict(payload, location_id=1)), ALL)
    assert out["error_code"] == "kernel.idempotency_conflict"
    out = run(c, dict(env, payload=dict(payload, quantity="1.0")), ALL)
    assert out["error_code"] == "kernel.idempotency_conflict"
    assert len(rows(path, "SELECT id FROM inventory_reservations")) == 1
