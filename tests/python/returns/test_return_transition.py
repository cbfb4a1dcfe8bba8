"""A return requested through Python moves on through the governed
returns.transition command, and the Python reads show where it went."""
import json
import uuid

from return_requests_support import item, outbox, raises
from return_requests_support import order_of, commerce, db_path, raw  # noqa: F401 (fixtures)

POLICY = {"version": "v1", "commands": {"returns.transition": {}}}


def transition(commerce, return_id, status):
    env = {
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": "key-" + str(uuid.uuid4()),
        "command_type": "returns.transition",
        "principal": {"id": "clerk-7", "kind": "agent", "tenant_id": "t", "delegated_by": "owner-1"},
        "store_id": "s", "mode": "apply", "issued_at": "2026-01-01T00:00:00Z", "correlation_id": str(uuid.uuid4()),
        "payload": {"return_id": return_id, "status": status},
    }
    return json.loads(commerce.execute_kernel_command(json.dumps(env), json.dumps(POLICY)))


def test_python_return_moves_by_the_kernel_command(commerce, raw, order_of):
    o = order_of([("A", 2, 3.0)])
    r = commerce.returns.create(o.id, "defective", [item(o.items[0].id, 2)])
    approved = commerce.returns.approve(r.id)
    for status, version in (("in_transit", 3), ("received", 4)):
        receipt = transition(commerce, r.id, status)
        assert receipt["status"] == "succeeded", receipt
        got = commerce.returns.get(r.id)
        assert (got.status, got.version, got.created_at) == (status, version, r.created_at)
    assert approved.version == 2
    raises(RuntimeError, "Failed to approve return: Return cannot be approved in status: received",
           commerce.returns.approve, r.id)
    refused = transition(commerce, r.id, "cancelled")
    assert refused["status"] != "succeeded"
    assert commerce.returns.get(r.id).status == "received"
    statuses = [(p["status_before"], p["status_after"]) for _, p, _, _ in outbox(raw, "returns.updated.v1")]
    assert statuses == [("requested", "approved"), ("approved", "in_transit"), ("in_transit", "received")]
    assert [x.status for x in commerce.returns.list()] == ["received"]
