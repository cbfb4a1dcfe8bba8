"""A command id names one command: a command whose id another command's
receipt already carries is answered with a rejected receipt that is not
stored, as an idempotency conflict is, and leaves its key free. The
command's own replay and the apply that follows its preview keep their id."""

import uuid

import pytest

from kernel_flow_support import commerce, count, envelope, rows, run

CONFLICT = "kernel.command_id_conflict"
OTHER = {"id": "user-2", "kind": "human", "tenant_id": "tenant-1"}


def _written(path):
    return {table: count(path, table) for table in
            ("inventory_items", "kernel_outbox", "kernel_receipts", "kernel_receipt_audit_log")}


# A second command that reuses the first one's id: how it differs from it.
REUSES = [
    ("another key", lambda first: {"idempotency_key": "key-other"}),
    ("another principal under the same key text", lambda first: {"principal": OTHER}),
    ("another key in preview", lambda first: {"idempotency_key": "key-other", "mode": "preview"}),
]


@pytest.mark.parametrize("first_mode", ["apply", "preview"])
@pytest.mark.parametrize("reuse", [r[1] for r in REUSES], ids=[r[0] for r in REUSES])
def test_a_reused_command_id_is_answered_unstored(tmp_path, first_mode, reuse):
    c, path = commerce(tmp_path)
    first = envelope(payload={"sku": "ID-1", "name": "n"}, mode=first_mode)
    assert run(c, first)["status"] in ("succeeded", "previewed")
    before = _written(path)
    second = dict(envelope(payload={"sku": "ID-2", "name": "n"}, command_id=first["command_id"]),
                  **reuse(first))
    if "idempotency_key" not in reuse(first):
        second["idempotency_key"] = first["idempotency_key"]
    out = run(c, second)
    assert (out["status"], out["error_code"], out["error_message"]) == (
        "rejected", CONFLICT, "command id is already bound to another command")
    assert (out["policy"], out["audit_hash"], out["result"], out["retry"]) == (None, None, None, "never")
    assert out["command_id"] == first["command_id"]
    assert _written(path) == before
    # The key was not bound by the refusal: under a fresh id the command runs.
    again = run(c, dict(second, command_id=str(uuid.uuid4())))
    assert again["status"] in ("succeeded", "previewed"), again
    assert again["audit_hash"] is not None


def test_a_command_keeps_its_id_through_replay_and_preview(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "ID-P", "name": "n"}, mode="preview")
    preview = run(c, env)
    assert run(c, env) == preview
    applied = run(c, dict(env, mode="apply"))
    assert applied["status"] == "succeeded" and applied["command_id"] == env["command_id"]
    assert run(c, dict(env, mode="apply")) == applied
    stored = rows(path, "SELECT command_id, status FROM kernel_receipts")
    assert stored == [{"command_id": env["command_id"], "status": "succeeded"}]
