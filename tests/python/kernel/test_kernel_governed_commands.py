"""The governed commands of products, payments, refunds, reservations, orders
and their receipts as Python sees them."""

import json
import sqlite3
import time
import uuid

import kestrune_embedded as ke
import pytest

from kernel_flow_support import commerce, count, envelope, policy, rows, run

TYPES = ["inventory.item.create", "inventory.reserve", "inventory.reservation.confirm",
         "inventory.reservation.release", "orders.transition", "orders.ship", "payments.create",
         "payments.create_refund", "products.create", "returns.transition"]
ALL = policy({t: {} for t in TYPES})
NIL = "00000000-0000-0000-0000-000000000000"


def _item(c, sku="STK-1", quantity="10"):
    out = run(c, envelope(payload={"sku": sku, "name": sku, "initial_quantity": quantity}), ALL)
    assert out["status"] == "succeeded"
    return out["result"]["id"]


def _reserve(c, sku="STK-1", quantity="1", **extra):
    payload = {"sku": sku, "quantity": quantity, "reference_type": "cart", "reference_id": "c-1"}
    payload.update(extra)
    return run(c, envelope("inventory.reserve", payload=payload), ALL)


def _set_sql(path, sql, params):
    con = sqlite3.connect(path)
    try:
        con.execute(sql, params)
        con.commit()
    finally:
        con.close()


def _own_events(path, command_id):
    return sorted(r["id"] for r in rows(path, "SELECT id FROM kernel_outbox WHERE command_id = ?", (command_id,)))


# ---- refunds ------------------------------------------------------------------

def test_refund_without_payment_id_is_refused_and_an_identical_retry_replays(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope("payments.create_refund", payload={"reason": "dup"})
    first = run(c, env, ALL)
    assert (first["status"], first["error_code"], first["error_message"]) == (
        "rejected", "commerce.payment_not_found", "payment does not exist")
    assert first["aggregate_type"] == "refund"
    again = run(c, dict(env, command_id=str(uuid.uuid4())), ALL)
    assert again == first
    # the absent id is the nil id: naming it is the same request
    same = dict(env, command_id=str(uuid.uuid4()), payload={"reason": "dup", "payment_id": NIL})
    assert run(c, same, ALL) == first
    assert count(path, "kernel_receipts") == 1 and count(path, "kernel_receipt_audit_log") == 1


def test_refund_with_another_payload_key_is_a_stored_mismatch(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope("payments.create_refund", payload={"payment_id": str(uuid.uuid4()), "idempotency_key": "other"})
    out = run(c, env, ALL)
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", "kernel.idempotency_key_mismatch", "payload idempotency key does not match the command envelope")
    assert run(c, dict(env, command_id=str(uuid.uuid4())), ALL) == out
    assert count(path, "refunds") == 0


# ---- payments -----------------------------------------------------------------

def test_payment_is_created_with_json_method_names(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope("payments.create", payload={"payment_method": "pay_pal", "amount": "12.50", "currency": "EUR",
                                               "card_brand": "amex"})
    out = run(c, env, ALL)
    assert out["status"] == "succeeded", out
    res = out["result"]
    assert (res["payment_method"], res["card_brand"], res["amount"], res["currency"], res["status"]) == (
        "pay_pal", "amex", "12.50", "EUR", "pending")
    assert res["idempotency_key"] == env["idempotency_key"] and res["amount_refunded"] == "0"
    row = rows(path, "SELECT * FROM payments")[0]
    assert (row["payment_method"], row["card_brand"], row["amount"], row["idempotency_key"]) == (
        "paypal", "american_express", "12.50", env["idempotency_key"])
    assert out["aggregate_id"] == row["id"] == res["id"]
    ob = rows(path, "SELECT * FROM kernel_outbox")
    assert out["event_ids"] == [ob[0]["id"]] and ob[0]["event_type"] == "payments.created.v1"
    payload = json.loads(ob[0]["payload"])
    assert payload == {"amount": "12.50", "currency": "EUR", "order_id": None, "payment_id": row["id"],
                       "payment_number": row["payment_number"], "status": "pending"}


def test_payment_method_store_texts_are_not_json_names(tmp_path):
    c, path = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope("payments.create", payload={"payment_method": "paypal", "amount": "1"}), ALL)
    assert "unknown variant `paypal`" in str(info.value)
    assert count(path, "kernel_receipts") == 0


# ---- reservations -------------------------------------------------------------

def test_reserve_receipt_versions_and_stamped_outbox_row(tmp_path):
    c, path = commerce(tmp_path)
    item_id = _item(c)
    out = _reserve(c, quantity="2.0")
    assert out["status"] == "succeeded"
    res = out["result"]
    assert (res["status"], res["quantity"], res["item_id"], res["location_id"], res["expires_at"]) == (
        "pending", "2.0", item_id, 1, None)
    assert out["aggregate_id"] == res["id"] and out["aggregate_type"] == "inventory_reservation"
    assert out["version_after"] == out["version_before"] + 1
    ob = rows(path, "SELECT * FROM kernel_outbox WHERE event_type = 'inventory.reservation_created.v1'")
    assert out["event_ids"] == [ob[0]["id"]]
    assert (ob[0]["command_id"], ob[0]["principal_type"], ob[0]["principal_id"]) == (
        out["command_id"], "human", "user-1")
    bal = rows(path, "SELECT quantity_available, quantity_allocated, version FROM inventory_balances")[0]
    assert bal["version"] == out["version_after"]


@pytest.mark.parametrize("payload,code,message", [
    ({"sku": "  "}, "commerce.inventory_validation_failed", "sku, reference_type, and reference_id are required"),
    ({"expires_in_seconds": 0}, "commerce.inventory_validation_failed", "expires_in_seconds must be greater than zero"),
    ({"quantity": "0"}, "commerce.inventory_validation_failed", "Validation error: Quantity must be greater than zero"),
    ({"quantity": "5"}, "commerce.insufficient_stock", "requested 5, available 3.50"),
    ({"sku": "NOPE-1"}, "commerce.inventory_item_not_found", "inventory item does not exist"),
])
def test_reserve_refusals(tmp_path, payload, code, message):
    c, path = commerce(tmp_path)
    _item(c, quantity="3.50")
    out = _reserve(c, **payload)
    assert (out["status"], out["error_code"], out["error_message"], out["retry"]) == ("rejected", code, message, "never")
    assert count(path, "inventory_reservations") == 0


def test_reserve_expected_version_conflict_is_retryable_after_conflict(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    payload = {"sku": "STK-1", "quantity": "1", "reference_type": "cart", "reference_id": "c"}
    out = run(c, envelope("inventory.reserve", payload=payload, expected_version=9), ALL)
    assert (out["status"], out["error_code"], out["retry"]) == ("rejected", "kernel.version_conflict", "after_conflict")
    assert out["error_message"] == "inventory balance version does not match expected_version"
    assert out["version_before"] == 1 and out["version_after"] is None
    ok = run(c, envelope("inventory.reserve", payload=payload, expected_version=1), ALL)
    assert ok["status"] == "succeeded" and ok["version_before"] == 1 and ok["version_after"] == 2


def test_confirming_a_lapsed_reservation_is_rejected_and_the_expiry_stays(tmp_path):
    c, path = commerce(tmp_path)
    _item(c, quantity="10")
    reserved = _reserve(c, quantity="4", expires_in_seconds=1)
    rid = reserved["result"]["id"]
    time.sleep(1.3)
    env = envelope("inventory.reservation.confirm", payload={"reservation_id": rid})
    out = run(c, env, ALL)
    assert (out["status"], out["error_code"]) == ("rejected", "commerce.reservation_expired")
    assert out["result"] is None and out["retry"] == "never" and out["event_ids"] == []
    assert rows(path, "SELECT status FROM inventory_reservations WHERE id = ?", (rid,))[0]["status"] == "expired"
    assert rows(path, "SELECT quantity_available FROM inventory_balances")[0]["quantity_available"] in ("10", "10.0")
    assert run(c, dict(env, command_id=str(uuid.uuid4())), ALL) == out
    # already expired: the same refusal
    again = run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)
    assert (again["status"], again["error_code"]) == ("rejected", "commerce.reservation_expired")


def test_partial_confirmation_answers_the_new_reservation(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    rid = _reserve(c, quantity="5")["result"]["id"]
    out = run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid, "quantity": "2"}), ALL)
    assert out["status"] == "succeeded"
    assert out["result"]["id"] != rid and out["aggregate_id"] == out["result"]["id"]
    assert (out["result"]["status"], out["result"]["quantity"]) == ("confirmed", "2")
    assert out["version_after"] == out["version_before"]
    left = rows(path, "SELECT status, quantity FROM inventory_reservations WHERE id = ?", (rid,))[0]
    assert left["status"] == "pending" and left["quantity"] in ("3", "3.0")
    ob = rows(path, "SELECT * FROM kernel_outbox WHERE id = ?", (out["event_ids"][0],))[0]
    assert json.loads(ob["payload"])["source_reservation_id"] == rid
    assert ob["command_id"] == out["command_id"]


def test_releasing_a_closed_reservation_is_a_succeeded_no_op(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    rid = _reserve(c, quantity="2")["result"]["id"]
    first = run(c, envelope("inventory.reservation.release", payload={"reservation_id": rid}), ALL)
    assert first["status"] == "succeeded" and first["result"]["status"] == "released"
    assert len(first["event_ids"]) == 1
    events_before = count(path, "kernel_outbox")
    second = run(c, envelope("inventory.reservation.release", payload={"reservation_id": rid}), ALL)
    assert second["status"] == "succeeded" and second["result"]["status"] == "released"
    assert second["event_ids"] == [] and second["version_after"] == second["version_before"]
    assert count(path, "kernel_outbox") == events_before


def test_reservation_commands_report_only_their_own_outbox_rows(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    outs = [_reserve(c) for _ in range(3)]
    outs += [run(c, envelope("inventory.reservation.release", payload={"reservation_id": o["result"]["id"]}), ALL)
             for o in outs]
    for o in outs:
        assert o["status"] == "succeeded"
        assert sorted(o["event_ids"]) == _own_events(path, o["command_id"]) and len(o["event_ids"]) == 1


# ---- orders -------------------------------------------------------------------

def _order(c, sku="STK-1", quantity=2):
    cust = c.customers.create("buyer-%s@example.com" % uuid.uuid4().hex[:6], "A", "B")
    return str(c.orders.create(str(cust.id), [ke.CreateOrderItemInput(sku, sku, quantity, 5.0)]).id)


def _transition(c, order_id, status, **extra):
    return run(c, envelope("orders.transition", payload={"order_id": order_id, "status": status}, **extra), ALL)


def test_order_transition_compares_the_expected_version(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    oid = _order(c)
    out = _transition(c, oid, "confirmed", expected_version=5)
    assert (out["status"], out["error_code"], out["error_message"], out["retry"]) == (
        "rejected", "kernel.version_conflict", "order version does not match expected_version", "after_conflict")
    assert out["version_before"] == 1 and out["version_after"] is None
    ok = _transition(c, oid, "confirmed", expected_version=1)
    assert ok["status"] == "succeeded" and (ok["version_before"], ok["version_after"]) == (1, 2)
    assert ok["result"]["status"] == "confirmed" and ok["result"]["version"] == 2
    assert ok["result"]["total_amount"] == "10.00" or ok["result"]["total_amount"].startswith("10")
    assert rows(path, "SELECT version, status FROM orders WHERE id = ?", (oid,))[0] == {"version": 2, "status": "confirmed"}


@pytest.mark.parametrize("status,code,message", [
    ("shipped", "commerce.shipment_command_required", "shipment transitions must use orders.ship"),
    ("delivered", "commerce.invalid_order_status_transition", "order cannot transition from pending to delivered"),
])
def test_order_transition_refusals(tmp_path, status, code, message):
    c, _ = commerce(tmp_path)
    _item(c)
    out = _transition(c, _order(c), status)
    assert (out["status"], out["error_code"], out["error_message"]) == ("rejected", code, message)


def test_cancelling_orders_reports_each_commands_own_rows(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    orders = [_order(c) for _ in range(2)]
    outs = [_transition(c, o, "cancelled") for o in orders]
    for o in outs:
        assert o["status"] == "succeeded"
        types = [rows(path, "SELECT event_type FROM kernel_outbox WHERE id = ?", (e,))[0]["event_type"]
                 for e in o["event_ids"]]
        assert types == ["inventory.reservation_released.v1", "orders.updated.v1"]
        assert sorted(o["event_ids"]) == _own_events(path, o["command_id"])


def test_an_order_whose_reservation_expired_still_ships(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    oid = _order(c)
    for s in ("confirmed", "processing"):
        assert _transition(c, oid, s)["status"] == "succeeded"
    _set_sql(path, "UPDATE inventory_reservations SET status = 'expired' WHERE reference_id = ?", (oid,))
    preview = run(c, envelope("orders.ship", payload={"order_id": oid}, mode="preview"), ALL)
    assert preview["status"] == "previewed", preview
    out = run(c, envelope("orders.ship", payload={"order_id": oid, "tracking_number": "TRK"}), ALL)
    assert out["status"] == "succeeded", out
    assert out["result"]["status"] == "shipped" and out["result"]["tracking_number"] == "TRK"
    assert sorted(out["event_ids"]) == _own_events(path, out["command_id"])


# ---- products -----------------------------------------------------------------

def test_product_creation_generates_the_slug_and_default_variant(tmp_path):
    c, path = commerce(tmp_path)
    payload = {"name": "Blue Shirt!", "variants": [
        {"sku": "BS-1", "price": "19.90", "is_default": False},
        {"sku": "BS-2", "price": 20, "name": "Large", "is_default": True}]}
    out = run(c, envelope("products.create", payload=payload), ALL)
    assert out["status"] == "succeeded", out
    res = out["result"]
    assert (res["slug"], res["status"], res["product_type"], res["description"], res["attributes"], res["seo"]) == (
        "blue-shirt", "draft", "simple", "", [], None)
    assert "variants" not in res
    variants = rows(path, "SELECT sku, name, price, is_default FROM product_variants ORDER BY sku")
    assert variants == [{"sku": "BS-1", "name": "BS-1", "price": "19.90", "is_default": 1},
                        {"sku": "BS-2", "name": "Large", "price": "20", "is_default": 0}]
    ob = rows(path, "SELECT * FROM kernel_outbox")
    assert out["event_ids"] == [ob[0]["id"]]
    assert json.loads(ob[0]["payload"]) == {"name": "Blue Shirt!", "product_id": res["id"], "slug": "blue-shirt",
                                            "status": "draft", "variants": [{"price": "19.90", "sku": "BS-1"},
                                                                             {"price": "20", "sku": "BS-2"}]}
    assert rows(path, "SELECT created_at FROM products")[0]["created_at"].endswith("+00:00")
    assert res["created_at"].endswith("Z")


def test_product_slug_conflict_wins_over_sku_conflict(tmp_path):
    c, path = commerce(tmp_path)
    run(c, envelope("products.create", payload={"name": "Mug", "variants": [{"sku": "MUG-1", "price": "1"}]}), ALL)
    out = run(c, envelope("products.create", payload={"name": "Mug", "variants": [{"sku": "MUG-1", "price": "1"}]}),
              ALL)
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", "commerce.product.slug_conflict", "product slug 'mug' already exists")
    out = run(c, envelope("products.create", payload={"name": "Cup", "variants": [{"sku": "CUP-1", "price": "1"},
                                                                                   {"sku": "MUG-1", "price": "1"}]}),
              ALL)
    assert (out["error_code"], out["error_message"]) == ("commerce.product.sku_conflict",
                                                         "product SKU 'MUG-1' already exists")
    assert count(path, "products") == 1
