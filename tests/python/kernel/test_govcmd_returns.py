"""returns.transition through execute_kernel_command: the return status
machine, the guarded update, its outbox row and the Return receipt form."""
import uuid

import pytest

from govcmds_support import POLICY, envelope, execute, make_order, outbox, query, run, stamped_by
from kernel_support import request_hash

CREATED = "2026-03-01T10:00:00.250+00:00"


@pytest.fixture
def make_return(commerce, db_path):
    def make(status="requested", refund_amount="12.50", items=True):
        order_id, item_ids = make_order(commerce, [("A", 2)])
        ((customer_id,),) = query(db_path, "SELECT customer_id FROM orders WHERE id = ?", order_id)
        return_id = str(uuid.uuid4())
        query(db_path, "INSERT INTO returns (id, order_id, customer_id, status, reason, refund_amount, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, 'defective', ?, ?, ?)",
              return_id, order_id, customer_id, status, refund_amount, CREATED, CREATED)
        if items:
            for n in range(2):
                query(db_path, "INSERT INTO return_items (id, return_id, order_item_id, sku, name, quantity, condition, "
                               "refund_amount, disposition) VALUES (?, ?, ?, 'A', 'Item A', 1, 'opened', '6.25', ?)",
                      str(uuid.uuid4()), return_id, item_ids["A"], "restock" if n else None)
        return return_id, order_id, customer_id
    return make


def move(commerce, return_id, status, **kw):
    return execute(commerce, "returns.transition", {"return_id": return_id, "status": status}, **kw)


def test_transition_writes_status_version_event_and_receipt(commerce, db_path, make_return):
    return_id, order_id, customer_id = make_return()
    env = envelope("returns.transition", {"return_id": return_id, "status": "approved"})
    receipt = run(commerce, env, POLICY)
    assert receipt["status"] == "succeeded" and receipt["retry"] == "same_key"
    assert (receipt["aggregate_type"], receipt["aggregate_id"]) == ("return", return_id)
    assert (receipt["version_before"], receipt["version_after"]) == (1, 2)
    result = receipt["result"]
    assert {k: result[k] for k in ("id", "order_id", "customer_id", "status", "reason", "refund_amount", "version",
                                   "created_at", "notes")} == {
        "id": return_id, "order_id": order_id, "customer_id": customer_id, "status": "approved",
        "reason": "defective", "refund_amount": "12.50", "version": 2, "created_at": "2026-03-01T10:00:00.250Z",
        "notes": None}
    assert [(i["condition"], i["refund_amount"], i["disposition"], i["disposition_at"]) for i in result["items"]] == [
        ("opened", "6.25", None, None), ("opened", "6.25", "restock", None)]
    ((status, version, updated_at),) = query(db_path, "SELECT status, version, updated_at FROM returns WHERE id = ?",
                                             return_id)
    assert (status, version) == ("approved", 2) and updated_at.endswith("+00:00")
    (event_id,) = receipt["event_ids"]
    event_type, aggregate, payload, *stamp = outbox(db_path, event_id)
    assert (event_type, aggregate, tuple(stamp)) == ("returns.updated.v1", return_id, stamped_by(env))
    assert payload == {"return_id": return_id, "status_before": "requested", "status_after": "approved",
                       "version_before": 1, "version_after": 2, "refund_amount": "12.50"}
    assert query(db_path, "SELECT request_hash FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [(request_hash(env, {"return_id": return_id, "status": "approved"}),)]
    # Replay: the stored receipt, nothing written again, even after the return moved on.
    move(commerce, return_id, "in_transit")
    assert run(commerce, dict(env, command_id=str(uuid.uuid4())), POLICY) == receipt
    other = run(commerce, envelope("returns.transition", {"return_id": return_id, "status": "cancelled"},
                                   key=env["idempotency_key"]), POLICY)
    assert (other["error_code"], other["policy"]) == ("kernel.idempotency_conflict", None)


def test_status_machine(commerce, db_path, make_return):
    allowed = {
        "requested": {"approved", "rejected", "cancelled"}, "approved": {"in_transit", "cancelled"},
        "rejected": set(), "in_transit": {"received"}, "received": {"inspecting", "completed"},
        "inspecting": {"rejected", "completed"}, "completed": set(), "cancelled": set(),
    }
    return_id, _, _ = make_return(items=False)
    for current, targets in allowed.items():
        for target in allowed:
            query(db_path, "UPDATE returns SET status = ? WHERE id = ?", current, return_id)
            receipt = move(commerce, return_id, target)
            if target == current or target in targets:
                assert receipt["status"] == "succeeded", (current, target)
                assert receipt["result"]["status"] == target and receipt["result"]["items"] == []
            else:
                assert (receipt["error_code"], receipt["error_message"], receipt["retry"]) == (
                    "commerce.invalid_return_status_transition",
                    "return cannot transition from %s to %s" % (current, target), "never"), (current, target)


def test_refusals_and_preview(commerce, db_path, make_return):
    return_id, _, _ = make_return(refund_amount=None)
    nil = move(commerce, "00000000-0000-0000-0000-000000000000", "approved")
    assert (nil["error_code"], nil["error_message"]) == ("commerce.return_validation_failed", "return_id must not be nil")
    missing = move(commerce, str(uuid.uuid4()), "approved", expected_version=9)
    assert (missing["error_code"], missing["error_message"]) == ("commerce.return_not_found", "return does not exist")
    stale = move(commerce, return_id, "completed", expected_version=9, mode="preview")
    assert (stale["error_code"], stale["retry"], stale["version_before"], stale["version_after"]) == (
        "kernel.version_conflict", "after_conflict", 1, None)
    assert stale["error_message"] == "return version does not match expected_version"
    preview = move(commerce, return_id, "approved", key="p", mode="preview", expected_version=1)
    assert preview["status"] == "previewed" and preview["result"]["status"] == "requested"
    assert (preview["version_before"], preview["version_after"], preview["aggregate_id"]) == (1, 2, None)
    assert query(db_path, "SELECT status, version FROM returns") == [("requested", 1)]
    assert query(db_path, "SELECT count(*) FROM kernel_outbox WHERE event_type = 'returns.updated.v1'") == [(0,)]
    applied = move(commerce, return_id, "approved", key="p", expected_version=1)
    assert applied["status"] == "succeeded" and applied["version_after"] == preview["version_after"]
    (event_id,) = applied["event_ids"]
    assert outbox(db_path, event_id)[2]["refund_amount"] is None
    same = move(commerce, return_id, "approved")
    assert same["status"] == "succeeded" and same["version_after"] == 3
