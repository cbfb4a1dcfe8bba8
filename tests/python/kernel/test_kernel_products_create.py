"""products.create through execute_kernel_command: success, replay,
conflict, preview then apply, the run's refusals in their order, and the
rows and outbox event it writes."""
import sqlite3
import threading
import time

from kernel_support import (ALLOW_ALL, product_envelope, product_payload_form, request_hash, rows, run,
                      with_changes)


def stored_receipt(db_path, key):
    return rows(db_path, "SELECT status, request_hash, created_at, completed_at FROM kernel_receipts "
                         "WHERE idempotency_key = ?", key)


def test_success_writes_product_variants_outbox_and_receipt(commerce, db_path):
    envelope = product_envelope(payload={
        "name": "Blue Shirt!", "description": None,
        "variants": [{"sku": "BS-1", "price": "19.90", "is_default": False},
                     {"sku": "BS-2", "price": 21.5, "name": "Large", "is_default": True,
                      "options": [["Size", "L"]]}],
    })
    receipt = run(commerce, envelope)
    assert receipt["status"] == "succeeded"
    assert receipt["retry"] == "same_key"
    assert receipt["error_code"] is None and receipt["version_before"] is None and receipt["version_after"] is None
    result = receipt["result"]
    assert result["slug"] == "blue-shirt" and result["status"] == "draft" and result["product_type"] == "simple"
    assert result["description"] == "" and result["attributes"] == [] and result["seo"] is None
    assert result["created_at"].endswith("Z")
    assert receipt["aggregate_type"] == "product" and receipt["aggregate_id"] == result["id"]
    assert receipt["policy"]["allowed"] is True and receipt["policy"]["reason_codes"] == []
    assert receipt["started_at"] <= receipt["completed_at"]

    (row,) = rows(db_path, "SELECT name, slug, description, status, product_type, attributes, seo, created_at "
                           "FROM products WHERE id = ?", result["id"])
    assert row[:7] == ("Blue Shirt!", "blue-shirt", "", "draft", "simple", "[]", None)
    assert row[7].endswith("+00:00")
    variants = rows(db_path, "SELECT sku, name, price, is_default, options FROM product_variants "
                             "WHERE product_id = ? ORDER BY sku", result["id"])
    assert variants == [("BS-1", "BS-1", "19.90", 1, "[]"),
                        ("BS-2", "Large", "21.5", 0, '[{"name":"Size","value":"L"}]')]

    (event,) = rows(db_path, "SELECT id, event_type, aggregate_type, aggregate_id, payload, command_id, "
                             "idempotency_key, principal_type, principal_id FROM kernel_outbox")
    assert receipt["event_ids"] == [event[0]]
    assert event[1:4] == ("products.created.v1", "product", result["id"])
    assert event[4] == ('{"name":"Blue Shirt!","product_id":"%s","slug":"blue-shirt","status":"draft",'
                        '"variants":[{"price":"19.90","sku":"BS-1"},{"price":"21.5","sku":"BS-2"}]}' % result["id"])
    assert event[5:] == (envelope["command_id"], "key-1", "human", "user-1")


def test_replay_returns_the_stored_receipt_and_creates_nothing(commerce, db_path):
    first = run(commerce, product_envelope())
    again = run(commerce, product_envelope())  # a new command id, same request
    assert again == first
    assert rows(db_path, "SELECT count(*) FROM products") == [(1,)]
    assert rows(db_path, "SELECT count(*) FROM kernel_outbox") == [(1,)]
    assert rows(db_path, "SELECT count(*) FROM kernel_receipt_audit_log") == [(1,)]
    # The response text is the stored receipt.
    (stored,) = rows(db_path, "SELECT receipt FROM kernel_receipts")
    import json
    assert json.loads(stored[0]) == first


def test_same_key_other_request_is_an_unstored_conflict(commerce, db_path):
    first = run(commerce, product_envelope())
    changes = [
        {"payload": {"name": "Red Shirt"}},
        {"store_id": "s2"},
        {"principal": {"id": "user-1", "kind": "human", "tenant_id": "t1", "capabilities": ["x"]}},
        {"deadline": "2099-01-01T00:00:00Z"},
        {"command_type": "products.create", "policy_version": "v1"},
    ]
    for change in changes:
        conflict = run(commerce, product_envelope(**change))
        assert conflict["status"] == "rejected", change
        assert conflict["error_code"] == "kernel.idempotency_conflict"
        assert conflict["error_message"] == "idempotency key is already bound to a different semantic request"
        assert conflict["policy"] is None and conflict["audit_hash"] is None and conflict["result"] is None
    (row,) = stored_receipt(db_path, "key-1")
    assert row[0] == "succeeded"
    assert rows(db_path, "SELECT count(*) FROM kernel_receipt_audit_log") == [(1,)]
    assert run(commerce, product_envelope())["receipt_id"] == first["receipt_id"]


def test_preview_then_apply_replaces_the_preview(commerce, db_path):
    preview = run(commerce, product_envelope(mode="preview"))
    assert preview["status"] == "previewed" and preview["retry"] == "never" and preview["result"] is None
    assert run(commerce, product_envelope(mode="preview"))["receipt_id"] == preview["receipt_id"]
    assert rows(db_path, "SELECT count(*) FROM products") == [(0,)]
    (before,) = stored_receipt(db_path, "key-1")

    applied = run(commerce, product_envelope(mode="apply"))
    assert applied["status"] == "succeeded" and applied["receipt_id"] != preview["receipt_id"]
    (after,) = stored_receipt(db_path, "key-1")
    assert after[0] == "succeeded" and after[2] == before[2]  # created_at keeps the preview's start
    assert rows(db_path, "SELECT count(*) FROM kernel_receipt_audit_log") == [(2,)]
    # Apply then preview: the stored success answers.
    assert run(commerce, product_envelope(mode="preview"))["receipt_id"] == applied["receipt_id"]


def test_request_hash_is_the_hash_of_the_semantic_request(commerce, db_path):
    envelope = product_envelope(principal={"id": "u", "kind": "agent", "tenant_id": "t1", "delegated_by": "boss",
                                           "capabilities": ["b", "a", "b"]},
                                payload={"name": "Hat", "slug": "hat", "variants": [{"sku": "H", "price": "5.00"}]},
                                deadline="2099-03-01T12:00:00.250+02:00", policy_version="v1")
    run(commerce, envelope)
    expected = request_hash(with_changes(envelope, deadline="2099-03-01T10:00:00.250Z"),
                            product_payload_form(envelope["payload"]))
    assert stored_receipt(db_path, "key-1")[0][1] == expected


def test_slug_and_sku_conflicts_are_stored_rejections(commerce, db_path):
    run(commerce, product_envelope(payload={"name": "Hat", "variants": [{"sku": "H-1", "price": "1"}]}))
    cases = [
        ({"name": "Other", "slug": "hat", "variants": [{"sku": "H-1", "price": "1"}]},
         "commerce.product.slug_conflict", "product slug 'hat' already exists"),
        ({"name": "Other", "variants": [{"sku": "Z", "price": "1"}, {"sku": " H-1", "price": "1"}]},
         "commerce.product.sku_conflict", "product SKU 'H-1' already exists"),
        ({"name": "Other", "slug": " hat "}, "commerce.product.slug_conflict", "product slug 'hat' already exists"),
    ]
    for n, (payload, code, message) in enumerate(cases):
        receipt = run(commerce, product_envelope(key="k%d" % n, mode="preview", payload=payload))
        assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == ("rejected", code, message)
        assert receipt["policy"]["allowed"] is True and receipt["audit_hash"]
    assert rows(db_path, "SELECT count(*) FROM products") == [(1,)]


def test_stored_sku_and_slug_are_trimmed(commerce, db_path):
    receipt = run(commerce, product_envelope(payload={"name": "Cap", "slug": " cap ",
                                                      "variants": [{"sku": " CAP-1 ", "price": "2"}]}))
    assert receipt["result"]["slug"] == "cap"
    assert rows(db_path, "SELECT slug FROM products") == [("cap",)]
    assert rows(db_path, "SELECT sku, name FROM product_variants") == [("CAP-1", "CAP-1")]


def test_run_refusals_in_their_order(commerce, db_path):
    deny = {"version": "v1", "commands": {}}
    past = "2020-01-01T00:00:00Z"
    cases = [
        ({"deadline": past}, deny, "kernel.deadline_exceeded", "command deadline elapsed before execution"),
        ({"expected_version": 0}, deny, "kernel.policy_denied", "policy denied command: policy.command_not_allowed"),
        ({"expected_version": 0, "payload": {"name": " "}}, ALLOW_ALL, "kernel.expected_version_not_applicable",
         "create commands cannot carry an expected aggregate version"),
        ({"payload": {"name": " "}}, ALLOW_ALL, "commerce.validation_failed", "Invalid input: name - cannot be empty"),
        ({"payload": {"name": "X", "variants": [{"sku": "A", "price": "1"}, {"sku": "A ", "price": "1"}]}},
         ALLOW_ALL, "commerce.validation_failed", "Validation error: duplicate product variant SKU: A "),
        ({"payload": {"name": "X", "variants": [{"sku": "A!", "price": "1"}]}}, ALLOW_ALL,
         "commerce.validation_failed", "Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)"),
        ({"payload": {"name": "X", "variants": [{"sku": "A", "price": "-1"}]}}, ALLOW_ALL,
         "commerce.validation_failed", "Invalid input: price - cannot be negative"),
    ]
    for n, (changes, policy, code, message) in enumerate(cases):
        receipt = run(commerce, product_envelope(key="r%d" % n, **changes), policy)
        assert (receipt["error_code"], receipt["error_message"]) == (code, message), changes
        assert receipt["status"] == "rejected" and receipt["retry"] == "never"
        assert receipt["policy"] is not None and receipt["started_at"] == receipt["completed_at"]
    past_and_denied = run(commerce, product_envelope(key="r0"), deny)  # a stored rejection replays
    assert past_and_denied["error_code"] == "kernel.idempotency_conflict"
    replay = run(commerce, product_envelope(key="r0", deadline=past), ALLOW_ALL)
    assert replay["error_code"] == "kernel.deadline_exceeded" and replay["policy"]["allowed"] is False
    assert rows(db_path, "SELECT count(*) FROM products") == [(0,)]


def test_runs_while_another_connection_holds_the_write_lock(commerce, db_path):
    blocker = sqlite3.connect(db_path, isolation_level=None, check_same_thread=False)
    blocker.execute("BEGIN IMMEDIATE")
    released = threading.Event()

    def release():
        time.sleep(1.0)
        blocker.execute("COMMIT")
        released.set()

    thread = threading.Thread(target=release)
    thread.start()
    started = time.monotonic()
    receipt = run(commerce, product_envelope())
    thread.join()
    blocker.close()
    assert receipt["status"] == "succeeded"
    # The releasing thread ran while the command waited: the interpreter lock
    # was free, so the command ended soon after the lock on the file did.
    assert released.is_set() and 0.9 <= time.monotonic() - started < 10
