"""An approval authorises one act: the first command carried out under an
approval that its rule requires spends it, and another request under the
same approval id, whoever sends it, is a rejected receipt that is not
stored, while the request that spent it still replays. A refusal or a
preview leaves the approval unspent; so does a rule that does not ask for
one. Processes racing with one approval end with one act."""

import json
import subprocess
import sys
import textwrap
import time
import uuid

import pytest

from kernel_flow_support import commerce, count, envelope, policy, rows, run

CT = "inventory.item.create"
KEY = "create-approved-by-ann"
APPROVING = policy({CT: {"requires_approval": True}})
NOT_APPROVING = policy({CT: {}})
USED = "policy.approval_already_used"


def _agent(name, tenant="t"):
    return {"id": name, "kind": "agent", "tenant_id": tenant, "delegated_by": "owner"}


def _approval(approval_id="APR-9", tenant="t", key=KEY):
    return {"approval_id": approval_id, "approved_by": "manager-ann", "scope": CT, "tenant_id": tenant,
            "store_id": "main", "idempotency_key": key, "approved_at": "2025-01-01T00:00:00Z"}


def _command(sender, sku, mode="apply", approval=None, key=KEY):
    return envelope(CT, payload={"sku": sku, "name": "Lamp"}, principal=sender, idempotency_key=key,
                    store_id="main", mode=mode,
                    approval=approval if approval is not None else _approval(tenant=sender["tenant_id"], key=key))


def _written(path):
    """What the commands have left behind, table by table."""
    return {table: count(path, table) for table in
            ("inventory_items", "kernel_outbox", "kernel_receipts", "kernel_receipt_audit_log",
             "kernel_approval_uses")}


def _assert_refused_unstored(out, path, before):
    assert (out["status"], out["error_code"], out["audit_hash"], out["result"]) == ("rejected", USED, None, None)
    assert out["error_message"] == "approval APR-9 was already used by another command"
    assert out["retry"] == "never" and out["event_ids"] == []
    assert out["policy"]["allowed"] is False and out["policy"]["reason_codes"] == [USED]
    assert _written(path) == before


def test_one_approval_serves_one_command_of_the_tenant(tmp_path):
    c, path = commerce(tmp_path)
    first = _command(_agent("agent-a"), "LAMP-A")
    spent = run(c, first, APPROVING)
    assert spent["status"] == "succeeded", spent
    used = rows(path, "SELECT * FROM kernel_approval_uses")
    assert [(u["approval_id"], u["command_id"], u["idempotency_key"], u["idempotency_scope"], u["store_id"],
             u["receipt_id"]) for u in used] == [
        ("APR-9", first["command_id"], KEY, '["t","agent-a"]', "main", spent["receipt_id"])]
    stored = rows(path, "SELECT request_hash FROM kernel_receipts")
    assert used[0]["request_hash"] == stored[0]["request_hash"]
    before = _written(path)
    # Other agents of the tenant, each with its own payload under the same
    # key text: refused, and nothing is written, however often they ask.
    for name, sku in (("agent-b", "LAMP-B"), ("agent-c", "LAMP-C"), ("agent-b", "LAMP-B")):
        _assert_refused_unstored(run(c, _command(_agent(name), sku), APPROVING), path, before)
    # The agent that spent it replays its receipt, in either mode.
    for mode in ("apply", "preview"):
        again = run(c, dict(first, command_id=str(uuid.uuid4()), mode=mode), APPROVING)
        assert again == spent
    assert _written(path) == before
    assert [r["sku"] for r in rows(path, "SELECT sku FROM inventory_items WHERE sku LIKE 'LAMP-%'")] == ["LAMP-A"]


# Requests after agent-a's that carry APR-9, and the code they are answered with.
LATER = [
    ("another agent, the same payload", lambda: _command(_agent("agent-b"), "LAMP-A"), USED),
    ("another tenant's principal", lambda: _command(_agent("agent-a", tenant="u"), "LAMP-U"), USED),
    ("the same agent under another key",
     lambda: _command(_agent("agent-a"), "LAMP-K", key="another-key"), USED),
    ("the same agent, key and payload in another store",
     lambda: dict(_command(_agent("agent-a"), "LAMP-A"),
                  approval=dict(_approval(), store_id="second"), store_id="second"),
     "kernel.idempotency_conflict"),
]


@pytest.mark.parametrize("later,code", [c[1:] for c in LATER], ids=[c[0] for c in LATER])
def test_a_spent_approval_refuses_every_other_request(tmp_path, later, code):
    c, path = commerce(tmp_path)
    assert run(c, _command(_agent("agent-a"), "LAMP-A"), APPROVING)["status"] == "succeeded"
    before = _written(path)
    out = run(c, later(), APPROVING)
    assert (out["status"], out["error_code"], out["audit_hash"]) == ("rejected", code, None)
    assert _written(path) == before


def test_a_refused_command_leaves_the_approval_unspent(tmp_path):
    c, path = commerce(tmp_path)
    # A policy refusal and a refusal of the command's own rules (a SKU that
    # exists) are stored receipts that spend nothing.
    denied = run(c, _command(_agent("agent-a"), "LAMP-A"),
                 policy({CT: {"requires_approval": True, "required_capabilities": ["stock.write"]}}))
    assert (denied["status"], denied["error_code"]) == ("rejected", "kernel.policy_denied")
    # Another tenant's approved command makes the SKU that agent-b then asks for.
    assert run(c, _command(_agent("agent-x", tenant="other"), "LAMP-TAKEN",
                           approval=_approval("APR-0", tenant="other")), APPROVING)["status"] == "succeeded"
    taken = run(c, _command(_agent("agent-b"), "LAMP-TAKEN"), APPROVING)
    assert (taken["status"], taken["error_code"]) == ("rejected", "commerce.inventory.sku_conflict")
    assert count(path, "kernel_approval_uses") == 1
    spent = run(c, _command(_agent("agent-c"), "LAMP-C"), APPROVING)
    assert spent["status"] == "succeeded", spent
    # The refused agents replay their stored refusals, not the spent approval.
    assert run(c, _command(_agent("agent-b"), "LAMP-TAKEN"), APPROVING)["receipt_id"] == taken["receipt_id"]


def test_a_preview_judges_the_approval_without_spending_it(tmp_path):
    c, path = commerce(tmp_path)
    a_preview = run(c, _command(_agent("agent-a"), "LAMP-A", mode="preview"), APPROVING)
    assert a_preview["status"] == "previewed"
    assert count(path, "kernel_approval_uses") == 0
    # agent-b's apply spends the approval that agent-a only previewed.
    assert run(c, _command(_agent("agent-b"), "LAMP-B"), APPROVING)["status"] == "succeeded"
    before = _written(path)
    # agent-a's apply would have superseded its preview; the approval is
    # spent, so it is refused and the preview stays as it was.
    refused = run(c, _command(_agent("agent-a"), "LAMP-A"), APPROVING)
    _assert_refused_unstored(refused, path, before)
    stored = rows(path, "SELECT status, receipt FROM kernel_receipts WHERE idempotency_scope = ?",
                  ('["t","agent-a"]',))
    assert [(s["status"], json.loads(s["receipt"])["receipt_id"]) for s in stored] == [
        ("previewed", a_preview["receipt_id"])]
    # A new preview under the spent approval tells what an apply would get.
    _assert_refused_unstored(run(c, _command(_agent("agent-c"), "LAMP-C", mode="preview"), APPROVING),
                             path, before)


def test_an_approval_the_rule_does_not_ask_for_is_not_spent(tmp_path):
    c, path = commerce(tmp_path)
    for name in ("agent-a", "agent-b"):
        assert run(c, _command(_agent(name), "LAMP-" + name), NOT_APPROVING)["status"] == "succeeded"
    assert count(path, "kernel_approval_uses") == 0
    # Nor does it count as spent once a rule asks for it.
    assert run(c, _command(_agent("agent-c"), "LAMP-C"), APPROVING)["status"] == "succeeded"


RACER = """
import json, os, sys, time
import kestrune_embedded as ke
path, command, rules, go = sys.argv[1:5]
shop = ke.Commerce(path)
while not os.path.exists(go):
    time.sleep(0.001)
print(shop.execute_kernel_command(command, rules))
"""


def test_processes_racing_with_one_approval_end_with_one_act(tmp_path):
    _, path = commerce(tmp_path)
    go = tmp_path / "go"
    racers = [subprocess.Popen([sys.executable, "-c", textwrap.dedent(RACER), path,
                                json.dumps(_command(_agent("agent-%d" % i), "RACE-%d" % i)),
                                json.dumps(APPROVING), str(go)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
              for i in range(6)]
    time.sleep(0.5)
    go.touch()
    outcomes = []
    for racer in racers:
        out, err = racer.communicate(timeout=120)
        assert racer.returncode == 0, err
        outcomes.append(json.loads(out))
    assert sorted(o["status"] for o in outcomes) == ["rejected"] * 5 + ["succeeded"]
    assert {o["error_code"] for o in outcomes if o["status"] == "rejected"} == {USED}
    winner = next(o for o in outcomes if o["status"] == "succeeded")
    assert [r["sku"] for r in rows(path, "SELECT sku FROM inventory_items WHERE sku LIKE 'RACE-%'")] == [
        winner["result"]["sku"]]
    assert [u["receipt_id"] for u in rows(path, "SELECT receipt_id FROM kernel_approval_uses")] == [
        winner["receipt_id"]]
    assert count(path, "kernel_receipts") == 1
