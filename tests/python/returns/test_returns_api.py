"""Returns through the Python API: requests against shipped lines, their
checks and texts, the review decisions, what a key gives back, and a return
moved on by the kernel."""
import json
import re
import threading
import time
import uuid

import pytest

import kestrune_embedded as ke
from returns_support import NIL, count_rows, item, outbox_rows

RFC3339 = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


def test_return_from_shipped_lines_prices_and_records_it(commerce, raw, order_of):
    order = order_of([("SKU-A", 3, 19.99), ("SKU-B", 1, 5.0)])
    line = order.items[0]
    r = commerce.returns.create(order.id, "Defective", [item(line.id, 3)], reason_details="cracked")
    assert (r.order_id, r.status, r.reason, r.version, r.idempotency_key) == (order.id, "requested", "defective", 1,
                                                                              None)
    assert uuid.UUID(r.id).version == 4 and RFC3339.match(r.created_at)
    assert repr(r) == "Return(id='%s', status='requested', reason='defective')" % r.id
    stored = raw.execute("SELECT customer_id, refund_amount, reason_details FROM returns WHERE id = ?",
                         (r.id,)).fetchone()
    assert stored == (order.customer_id, "59.97", "cracked")
    assert raw.execute("SELECT order_item_id, sku, name, quantity, condition, refund_amount FROM return_items "
                       "WHERE return_id = ?", (r.id,)).fetchall() == [(line.id, "SKU-A", "Item SKU-A", 3, "new",
                                                                        "59.97")]
    ((aggregate, payload, text, key),) = outbox_rows(raw, "returns.created.v1")
    assert (aggregate, key) == (r.id, None)
    assert payload == {"item_count": 1, "order_id": order.id, "refund_amount": "59.97", "return_id": r.id,
                       "status": "requested"}
    assert text == json.dumps(payload, sort_keys=True, separators=(",", ":"))
    got = commerce.returns.get(r.id)
    assert (got.id, got.status, got.created_at) == (r.id, "requested", r.created_at)


def test_returns_need_a_shipped_order_and_stay_within_what_shipped(commerce, raw, order_of):
    pending = order_of([("SKU-A", 2, 1.0)], ship=False)
    with pytest.raises(RuntimeError) as e:
        commerce.returns.create(pending.id, "other", [item(pending.items[0].id, 1)])
    assert str(e.value) == ("Failed to create return: Order %s must be shipped or delivered before a return can be "
                            "requested (current status: pending)" % pending.id)

    order = order_of([("SKU-A", 3, 19.99)])
    line = order.items[0].id
    with pytest.raises(RuntimeError) as e:
        commerce.returns.create(order.id, "other", [item(line, 2), item(line, 2)])
    assert str(e.value) == ("Failed to create return: Cannot return 2 of order item %s: only 1 remain returnable "
                            "(3 shipped, 2 already returned)" % line)
    assert count_rows(raw, "returns") == count_rows(raw, "return_items") == 0
    assert raw.execute("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'returns.created.v1'").fetchone() == (0,)

    # A partly shipped order gives back what shipped of each line.
    partial = order_of([("SKU-B", 5, 2.0)], ship=False)
    raw.execute("UPDATE order_items SET shipped_quantity = 2 WHERE order_id = ?", (partial.id,))
    raw.execute("UPDATE orders SET status = 'partially_shipped' WHERE id = ?", (partial.id,))
    pline = partial.items[0].id
    with pytest.raises(RuntimeError, match=re.escape("only 2 remain returnable (2 shipped, 0 already returned)")):
        commerce.returns.create(partial.id, "other", [item(pline, 3)])
    assert commerce.returns.create(partial.id, "other", [item(pline, 2)]).status == "requested"

    other = order_of([("SKU-C", 1, 1.0)])
    with pytest.raises(RuntimeError) as e:
        commerce.returns.create(order.id, "other", [item(other.items[0].id, 1)])
    assert str(e.value) == "Failed to create return: Validation error: Order item %s does not belong to order %s" % (
        other.items[0].id, order.id)
    assert count_rows(raw, "returns") == 1


@pytest.mark.parametrize(("order_id", "items", "message"), [
    (NIL, [], "Invalid input: order_id - cannot be nil"),
    ("VALID", [], "Invalid input: items - cannot be empty"),
    ("VALID", [(NIL, 0)], "Invalid input: order_item_id - cannot be nil"),
    ("VALID", [("LINE", 1), ("LINE", 0)], "Invalid input: quantity - must be positive"),
    ("VALID", [("LINE", -5), (NIL, 1)], "Invalid input: quantity - must be positive"),
])
def test_request_shape_errors_report_the_first_issue(commerce, raw, order_of, order_id, items, message):
    order = order_of([("SKU-A", 3, 1.0)])
    fill = {"VALID": order.id, "LINE": order.items[0].id}
    with pytest.raises(RuntimeError) as e:
        commerce.returns.create(fill.get(order_id, order_id), "other",
                                [item(fill.get(i, i), q) for i, q in items])
    assert str(e.value) == "Failed to create return: " + message
    assert count_rows(raw, "returns") == 0


def test_argument_conversions(commerce, raw, order_of):
    order = order_of([("SKU-A", 3, 1.0)])
    line = order.items[0].id
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        commerce.returns.create(order.id, "other", "items")
    with pytest.raises(TypeError):
        commerce.returns.create(order.id, "other", [object()])
    with pytest.raises(ValueError, match="^Invalid order UUID$"):
        commerce.returns.create("nope", "other", [item(line, 1)])
    with pytest.raises(RuntimeError, match=r"^Failed to create return: Validation error: Order item [0-9a-f-]{36} "
                                           r"not found$") as e:
        commerce.returns.create(order.id, "other", [item("not-a-uuid", 1)])
    assert "not-a-uuid" not in str(e.value)
    for bad in ("nope", ""):
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            commerce.returns.get(bad)
    assert commerce.returns.get(str(uuid.uuid4())) is None
    entry = ke.CreateReturnItemInput(order_item_id=line, quantity=-5)
    entry.quantity = 2
    assert (entry.order_item_id, entry.quantity) == (line, 2)
    with pytest.raises(OverflowError):
        entry.quantity = 2 ** 31
    assert count_rows(raw, "returns") == 0


@pytest.mark.parametrize(("given", "stored"), [
    ("DEFECTIVE", "defective"), ("Wrong_Item", "wrong_item"), ("not_as_described", "not_as_described"),
    ("damaged", "damaged"), ("other", "other"), ("", "other"), ("wrongitem", "other"), ("broken", "other"),
])
def test_reason_text_is_lenient(commerce, order_of, given, stored):
    order = order_of([("SKU-A", 1, 1.0)])
    assert commerce.returns.create(order.id, given, (item(order.items[0].id, 1),)).reason == stored


def test_approve_and_reject_follow_the_request(commerce, raw, order_of):
    order = order_of([("SKU-A", 5, 2.0)])
    line = order.items[0].id
    r = commerce.returns.create(order.id, "damaged", [item(line, 1)])
    approved = commerce.returns.approve(r.id)
    assert (approved.status, approved.version) == ("approved", 2)
    with pytest.raises(RuntimeError) as e:
        commerce.returns.approve(r.id)
    assert str(e.value) == "Failed to approve return: Return cannot be approved in status: approved"
    with pytest.raises(RuntimeError) as e:
        commerce.returns.reject(r.id, "late")
    assert str(e.value) == "Failed to reject return: Return cannot be approved in status: approved"
    ghost = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as e:
        commerce.returns.approve(ghost)
    assert str(e.value) == "Failed to approve return: Return not found: %s" % ghost
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        commerce.returns.reject("x", "y")

    s = commerce.returns.create(order.id, "damaged", [item(line, 1)])
    raw.execute("UPDATE returns SET notes = 'earlier' WHERE id = ?", (s.id,))
    rejected = commerce.returns.reject(s.id, "")
    assert rejected.status == "rejected"
    assert raw.execute("SELECT notes FROM returns WHERE id = ?", (s.id,)).fetchone() == ("",)
    payloads = [p for _, p, _, _ in outbox_rows(raw, "returns.updated.v1")]
    assert [(p["status_before"], p["status_after"], p["version_before"], p["version_after"]) for p in payloads] == [
        ("requested", "approved", 1, 2), ("requested", "rejected", 1, 2)]


def test_a_rejected_returns_quantity_is_free_again(commerce, order_of):
    order = order_of([("SKU-A", 2, 2.0)])
    line = order.items[0].id
    first = commerce.returns.create(order.id, "other", [item(line, 2)])
    with pytest.raises(RuntimeError, match=re.escape("only 0 remain returnable (2 shipped, 2 already returned)")):
        commerce.returns.create(order.id, "other", [item(line, 1)])
    commerce.returns.reject(first.id, "not ours")
    again = commerce.returns.create(order.id, "other", [item(line, 2)])
    commerce.returns.approve(again.id)  # an approved return still holds its quantity
    with pytest.raises(RuntimeError, match="only 0 remain returnable"):
        commerce.returns.create(order.id, "other", [item(line, 1)])


def test_list_and_count(commerce, order_of):
    assert commerce.returns.list() == [] and commerce.returns.count() == 0
    order = order_of([("SKU-A", 9, 1.0)])
    made = [commerce.returns.create(order.id, "other", [item(order.items[0].id, 1)]) for _ in range(3)]
    listed = commerce.returns.list()
    assert sorted(r.id for r in listed) == sorted(r.id for r in made)
    assert [r.created_at for r in listed] == sorted((r.created_at for r in listed), reverse=True)
    assert commerce.returns.count() == 3


def test_a_key_gives_back_only_the_same_request(commerce, raw, order_of):
    order = order_of([("SKU-A", 5, 1.0), ("SKU-B", 5, 1.0)])
    a, b = (i.id for i in order.items)
    first = commerce.returns.create(order.id, "defective", [item(a, 1), item(b, 2)], idempotency_key="k1")
    assert first.idempotency_key == "k1"
    replay = commerce.returns.create(order.id, "DEFECTIVE", [item(b, 2), item(a, 1)], idempotency_key="k1")
    assert (replay.id, replay.version) == (first.id, 1)
    for reason, lines in [("defective", [item(a, 1)]), ("damaged", [item(a, 1), item(b, 2)]),
                          ("defective", [item(a, 1), item(b, 3)])]:
        with pytest.raises(RuntimeError) as e:
            commerce.returns.create(order.id, reason, lines, idempotency_key="k1")
        assert str(e.value) == "Failed to create return: Conflict: idempotency key was used for a different request"
    with pytest.raises(RuntimeError, match="Invalid input: items - cannot be empty"):
        commerce.returns.create(order.id, "defective", [], idempotency_key="k1")
    assert count_rows(raw, "returns") == 1
    assert [key for _, _, _, key in outbox_rows(raw, "returns.created.v1")] == ["k1"]


def test_a_created_return_moves_by_the_kernel_command(commerce, order_of):
    order = order_of([("SKU-A", 1, 1.0)])
    r = commerce.returns.create(order.id, "other", [item(order.items[0].id, 1)])
    envelope = {"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": "move-" + r.id,
                "command_type": "returns.transition", "mode": "apply", "store_id": "s",
                "principal": {"id": "clerk-7", "kind": "agent", "tenant_id": "t", "delegated_by": "owner-1"},
                "issued_at": "2026-01-01T00:00:00Z", "correlation_id": str(uuid.uuid4()),
                "payload": {"return_id": r.id, "status": "approved"}}
    policy = {"version": "v1", "commands": {"returns.transition": {}}}
    receipt = json.loads(commerce.execute_kernel_command(json.dumps(envelope), json.dumps(policy)))
    assert receipt["status"] == "succeeded", receipt
    got = commerce.returns.get(r.id)
    assert (got.status, got.version) == ("approved", 2)


def test_a_create_waits_for_another_writer_and_lands_once(commerce, raw, order_of, db_path):
    import sqlite3
    order = order_of([("SKU-A", 1, 1.0)])
    other = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    other.execute("BEGIN IMMEDIATE")
    release = threading.Timer(0.2, lambda: other.execute("COMMIT"))
    started = time.monotonic()
    release.start()
    r = commerce.returns.create(order.id, "other", [item(order.items[0].id, 1)], idempotency_key="busy")
    release.join()
    other.close()
    assert time.monotonic() - started >= 0.15
    assert raw.execute("SELECT id FROM returns").fetchall() == [(r.id,)]
