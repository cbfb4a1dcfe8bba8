"""Instants given in several RFC 3339 forms enter the request hash in one
UTC form with 0, 3, 6 or 9 fraction digits."""

import pytest

from kernel_flow_support import canonical_text, commerce, envelope, item_payload_form, policy, rows, run, semantic_request, sha256_hex

CT = "inventory.item.create"


@pytest.mark.parametrize("given,written", [
    ("2099-03-01T10:00:00Z", "2099-03-01T10:00:00Z"),
    ("2099-03-01T10:00:00.1Z", "2099-03-01T10:00:00.100Z"),
    ("2099-03-01T10:00:00.120000Z", "2099-03-01T10:00:00.120Z"),
    ("2099-03-01T10:00:00.000000Z", "2099-03-01T10:00:00Z"),
    ("2099-03-01T10:00:00.0000010Z", "2099-03-01T10:00:00.000001Z"),
    ("2099-03-01T10:00:00.123456789Z", "2099-03-01T10:00:00.123456789Z"),
    ("2099-03-01T10:00:00.123456780+00:00", "2099-03-01T10:00:00.123456780Z"),
    ("2099-03-01T04:30:00.5-05:30", "2099-03-01T10:00:00.500Z"),
    ("2099-03-01t10:00:00z", "2099-03-01T10:00:00Z"),
])
def test_deadline_and_approval_instants_in_the_request_hash(tmp_path, given, written):
    c, path = commerce(tmp_path)
    env = envelope(deadline=given)
    env["approval"] = {"approval_id": "a", "approved_by": "b", "scope": CT, "tenant_id": "tenant-1",
                       "store_id": "store-1", "idempotency_key": env["idempotency_key"],
                       "approved_at": "2020-01-01T00:00:00Z", "expires_at": given}
    out = run(c, env, policy({CT: {"requires_approval": True}}))
    assert out["status"] == "succeeded", out
    sem = semantic_request(dict(env, deadline=None, approval=None), item_payload_form(env["payload"]))
    sem["deadline"] = written
    sem["approval"] = {"approval_id": "a", "approved_by": "b", "scope": CT, "tenant_id": "tenant-1",
                       "store_id": "store-1", "idempotency_key": env["idempotency_key"],
                       "approved_at": "2020-01-01T00:00:00Z", "expires_at": written}
    stored = rows(path, "SELECT request_hash FROM kernel_receipts")[0]["request_hash"]
    assert stored == sha256_hex(canonical_text(sem))
