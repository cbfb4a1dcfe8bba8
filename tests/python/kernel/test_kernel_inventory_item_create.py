"""inventory.item.create: the item, its first balance, the initial receipt
movement, the outbox row, and its refusals."""
import uuid

from kernel_support import request_hash, rows, run

POLICY = {"version": "v1", "commands": {"inventory.item.create": {}}}


def item(payload, key="item-1", **overrides):
    out = {
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": key,
        "command_type": "inventory.item.create", "principal": {"id": "clerk", "kind": "human", "tenant_id": "t"},
        "store_id": "s", "mode": "apply", "issued_at": "2026-01-01T00:00:00Z", "payload": payload,
    }
    out.update(overrides)
    return out


def test_creates_item_balance_movement_and_outbox_row(commerce, db_path):
    envelope = item({"sku": "W-1", "name": "Widget", "initial_quantity": "12.5", "reorder_point": 2})
    receipt = run(commerce, envelope, POLICY)
    assert receipt["status"] == "succeeded" and receipt["version_after"] == 1
    result = receipt["result"]
    assert (result["sku"], result["unit_of_measure"], result["description"], result["is_active"]) == (
        "W-1", "EA", None, True)
    assert receipt["aggregate_id"] == str(result["id"]) and receipt["aggregate_type"] == "inventory_item"
    assert rows(db_path, "SELECT location_id, quantity_on_hand, quantity_allocated, quantity_available, "
                         "reorder_point, version FROM inventory_balances WHERE item_id = ?", result["id"]) == [
        (1, "12.5", "0", "12.5", "2", 1)]
    assert rows(db_path, "SELECT transaction_type, quantity, reason, created_by FROM inventory_transactions") == [
        ("receipt", "12.5", "Initial stock", "clerk")]
    (event,) = rows(db_path, "SELECT id, event_type, payload FROM kernel_outbox")
    assert receipt["event_ids"] == [event[0]] and event[1] == "inventory.item.created.v1"
    assert event[2] == '{"initial_quantity":"12.5","item_id":%d,"location_id":1,"sku":"W-1"}' % result["id"]
    payload_form = {"sku": "W-1", "name": "Widget", "description": None, "unit_of_measure": None,
                    "initial_quantity": "12.5", "reorder_point": "2", "safety_stock": None, "location_id": None}
    assert rows(db_path, "SELECT request_hash FROM kernel_receipts") == [(request_hash(envelope, payload_form),)]


def test_zero_quantity_writes_no_movement(commerce, db_path):
    run(commerce, item({"sku": "W-2", "name": "W", "initial_quantity": "0.00"}), POLICY)
    assert rows(db_path, "SELECT quantity_on_hand FROM inventory_balances") == [("0.00",)]
    assert rows(db_path, "SELECT count(*) FROM inventory_transactions") == [(0,)]


def test_refusals(commerce, db_path):
    run(commerce, item({"sku": "W-1", "name": "Widget"}), POLICY)
    cases = [
        ({"sku": "W-1", "name": "X", "location_id": 99}, {}, "commerce.inventory.sku_conflict",
         "inventory SKU 'W-1' already exists"),
        ({"sku": "W-3", "name": "X", "location_id": 99}, {}, "commerce.inventory.location_not_found",
         "inventory location 99 does not exist"),
        ({"sku": "W-3", "name": " "}, {}, "commerce.validation_failed", "Invalid input: name - cannot be empty"),
        ({"sku": "W-3", "name": "X", "location_id": 0}, {}, "commerce.validation_failed",
         "Validation error: location_id must be positive"),
        ({"sku": "W-3", "name": "X"}, {"expected_version": 0}, "kernel.expected_version_not_applicable",
         "create commands cannot carry an expected aggregate version"),
    ]
    for n, (payload, changes, code, message) in enumerate(cases):
        receipt = run(commerce, item(payload, key="k%d" % n, mode="preview", **changes), POLICY)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == ("rejected", code, message)
    assert rows(db_path, "SELECT count(*) FROM inventory_items") == [(1,)]


def test_default_location_and_a_rejected_preview_replayed_by_the_apply(commerce, db_path):
    import sqlite3
    con = sqlite3.connect(db_path)
    with con:
        con.execute("DELETE FROM inventory_locations WHERE id = 1")
    con.close()
    preview = run(commerce, item({"sku": "W-9", "name": "W"}, mode="preview"), POLICY)
    assert (preview["error_code"], preview["error_message"]) == (
        "commerce.inventory.location_not_found", "inventory location 1 does not exist")
    applied = run(commerce, item({"sku": "W-9", "name": "W"}), POLICY)
    assert applied == preview
    assert rows(db_path, "SELECT count(*) FROM inventory_items") == [(0,)]
