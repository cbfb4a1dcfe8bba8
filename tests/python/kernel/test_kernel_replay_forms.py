"""Stored receipts read back in their other accepted forms, reservation
previews and confirm refusals, and product validation."""

import json
import sqlite3
import time
import uuid

import pytest

from kernel_flow_support import commerce, count, envelope, policy, rows, run

TYPES = ["inventory.item.create", "inventory.reserve", "inventory.reservation.confirm",
         "inventory.reservation.release", "products.create"]
ALL = policy({t: {} for t in TYPES})
ORDER = ["contract_version", "receipt_id", "command_id", "idempotency_key", "command_type", "status", "result",
         "error_code", "error_message", "retry", "aggregate_type", "aggregate_id", "version_before", "version_after",
         "event_ids", "policy", "audit_hash", "started_at", "completed_at"]


def _rewrite(path, key, text):
    con = sqlite3.connect(path)
    con.execute("UPDATE kernel_receipts SET receipt = ? WHERE idempotency_key = ?", (text, key))
    con.commit()
    con.close()


def _stored_doc(path, key):
    return json.loads(rows(path, "SELECT receipt FROM kernel_receipts WHERE idempotency_key = ?", (key,))[0]["receipt"])


def test_a_stored_receipt_in_array_form_replays(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    first = run(c, env)
    doc = _stored_doc(path, env["idempotency_key"])
    item = doc["result"]
    doc["result"] = [item[k] for k in ["id", "sku", "name", "description", "unit_of_measure", "is_active",
                                       "created_at", "updated_at"]]
    doc["policy"] = [doc["policy"][k] for k in ["policy_version", "decision_id", "allowed", "reason_codes"]]
    _rewrite(path, env["idempotency_key"], json.dumps([doc[k] for k in ORDER]))
    assert run(c, dict(env, command_id=str(uuid.uuid4()))) == first


def test_a_short_stored_array_fails_the_replay(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    run(c, env)
    doc = _stored_doc(path, env["idempotency_key"])
    _rewrite(path, env["idempotency_key"], json.dumps([doc[k] for k in ORDER][:18]))
    with pytest.raises(RuntimeError) as info:
        run(c, env)
    assert "invalid length 18, expected struct ExecutionReceipt with 19 elements" in str(info.value)


def test_a_replay_is_written_in_the_response_forms(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    run(c, env)
    doc = _stored_doc(path, env["idempotency_key"])
    doc["started_at"] = "2025-03-01T12:00:00.250000+02:00"
    doc["command_id"] = doc["command_id"].upper()
    doc["result"]["created_at"] = "2025-03-01T10:00:00.000000000Z"
    _rewrite(path, env["idempotency_key"], json.dumps(doc, indent=2))
    out = run(c, env)
    assert out["started_at"] == "2025-03-01T10:00:00.250Z"
    assert out["command_id"] == env["command_id"]
    assert out["result"]["created_at"] == "2025-03-01T10:00:00Z"


def _item(c, quantity="10"):
    run(c, envelope(payload={"sku": "RF-1", "name": "r", "initial_quantity": quantity}), ALL)


def _reserve(c, quantity, **extra):
    payload = {"sku": "RF-1", "quantity": quantity, "reference_type": "cart", "reference_id": "c"}
    payload.update(extra)
    return run(c, envelope("inventory.reserve", payload=payload), ALL)


def test_a_reserve_counts_lapsed_reservations_as_available(tmp_path):
    c, path = commerce(tmp_path)
    _item(c, "5")
    lapsing = _reserve(c, "2", expires_in_seconds=1)
    assert lapsing["status"] == "succeeded"
    time.sleep(1.3)
    payload = {"sku": "RF-1", "quantity": "5", "reference_type": "cart", "reference_id": "c2"}
    preview = run(c, envelope("inventory.reserve", payload=payload, mode="preview"), ALL)
    v0 = preview["version_before"]
    assert preview["status"] == "previewed" and preview["version_after"] == v0 + 2 and preview["result"] is None
    assert count(path, "inventory_reservations") == 1
    out = run(c, envelope("inventory.reserve", payload=payload), ALL)
    assert out["status"] == "succeeded" and (out["version_before"], out["version_after"]) == (v0, v0 + 2)
    st = rows(path, "SELECT status FROM inventory_reservations WHERE id = ?", (lapsing["result"]["id"],))
    assert st[0]["status"] == "expired"


def test_reservation_with_an_expiry_reports_it(tmp_path):
    c, _ = commerce(tmp_path)
    _item(c)
    out = _reserve(c, "1", expires_in_seconds=60)
    res = out["result"]
    from datetime import datetime
    created = datetime.fromisoformat(res["created_at"][:26] + "+00:00")
    expires = datetime.fromisoformat(res["expires_at"][:26] + "+00:00")
    assert abs((expires - created).total_seconds() - 60) < 0.001


@pytest.mark.parametrize("setup,payload,code,message", [
    ("confirmed", {"quantity": "1"}, "commerce.reservation_not_confirmable",
     "an already-confirmed reservation cannot be partially confirmed"),
    ("released", {}, "commerce.reservation_not_confirmable", "released or cancelled reservations cannot be confirmed"),
    ("none", {"quantity": "0"}, "commerce.inventory_validation_failed", "confirmation quantity must be greater than zero"),
])
def test_confirm_refusals(tmp_path, setup, payload, code, message):
    c, path = commerce(tmp_path)
    _item(c)
    rid = _reserve(c, "3")["result"]["id"]
    if setup == "confirmed":
        assert run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)["status"] == \
            "succeeded"
    elif setup == "released":
        run(c, envelope("inventory.reservation.release", payload={"reservation_id": rid}), ALL)
    out = run(c, envelope("inventory.reservation.confirm", payload=dict(payload, reservation_id=rid)), ALL)
    assert (out["status"], out["error_code"], out["error_message"]) == ("rejected", code, message)


def test_confirming_a_confirmed_reservation_again_changes_nothing(tmp_path):
    c, path = commerce(tmp_path)
    _item(c)
    rid = _reserve(c, "3")["result"]["id"]
    run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)
    outbox = count(path, "kernel_outbox")
    again = run(c, envelope("inventory.reservation.confirm", payload={"reservation_id": rid}), ALL)
    assert again["status"] == "succeeded" and again["event_ids"] == []
    assert again["version_after"] == again["version_before"] and again["result"]["status"] == "confirmed"
    assert count(path, "kernel_outbox") == outbox


def test_unknown_reservation_is_a_stored_refusal(tmp_path):
    c, _ = commerce(tmp_path)
    env = envelope("inventory.reservation.release", payload={"reservation_id": str(uuid.uuid4())})
    out = run(c, env, ALL)
    assert (out["error_code"], out["error_message"]) == ("commerce.reservation_not_found",
                                                         "inventory reservation does not exist")
    assert run(c, dict(env, command_id=str(uuid.uuid4())), ALL) == out


@pytest.mark.parametrize("payload,changes,code,message", [
    ({"name": "Dup", "variants": [{"sku": "D-1", "price": "1"}, {"sku": "D-1", "price": "2"}]}, {},
     "commerce.validation_failed", "Validation error: duplicate product variant SKU: D-1"),
    ({"name": "  "}, {}, "commerce.validation_failed", "Invalid input: name - cannot be empty"),
    ({"name": ""}, {"expected_version": 4}, "kernel.expected_version_not_applicable",
     "create commands cannot carry an expected aggregate version"),
])
def test_product_refusals(tmp_path, payload, changes, code, message):
    c, path = commerce(tmp_path)
    out = run(c, envelope("products.create", payload=payload, **changes), ALL)
    assert (out["status"], out["error_code"], out["error_message"]) == ("rejected", code, message)
    assert count(path, "products") == 0
