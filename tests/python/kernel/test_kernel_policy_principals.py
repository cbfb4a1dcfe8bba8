"""Further policy combinations, principal kinds on outbox rows, and one
idempotency key raced by several processes on one database file."""

import json
import subprocess
import sys
import uuid
from pathlib import Path

import kestrune_embedded as ke

from kernel_flow_support import commerce, count, envelope, future, new_key, past, policy, rows, run, sign

CT = "inventory.item.create"


def test_an_upper_case_signature_verifies(tmp_path):
    sk, pk = new_key()
    c, _ = commerce(tmp_path)
    env = sign(sk, envelope())
    env["authority"]["signature"] = env["authority"]["signature"].upper()
    out = run(c, env, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == []


def test_an_agent_without_delegator_fails_delegation_and_issuer(tmp_path):
    sk, pk = new_key()
    c, _ = commerce(tmp_path)
    env = sign(sk, envelope(principal={"id": "agent-1", "kind": "agent", "tenant_id": "tenant-1"}))
    out = run(c, env, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == ["policy.agent_delegation_required", "policy.authority_issuer_mismatch"]
    human = sign(sk, envelope())
    out = run(c, human, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == []


def test_a_missing_authority_reports_nothing_about_it_but_its_absence(tmp_path):
    c, _ = commerce(tmp_path)
    out = run(c, envelope(principal={"id": "a", "kind": "agent", "tenant_id": "t", "delegated_by": "x"}),
              policy({CT: {"requires_signed_authority": True}}, keys={}))
    assert out["policy"]["reason_codes"] == ["policy.signed_authority_required"]


def test_expired_authority_with_a_good_signature(tmp_path):
    sk, pk = new_key()
    c, _ = commerce(tmp_path)
    env = sign(sk, envelope(), issued_at=past(3), expires_at=past(2))
    out = run(c, env, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == ["policy.authority_expired"]
    env = sign(sk, envelope(), issued_at=future(2), expires_at=future(3))
    out = run(c, env, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == ["policy.authority_not_yet_valid"]


def test_principal_kinds_are_written_on_outbox_rows(tmp_path):
    c, path = commerce(tmp_path)
    for kind in ("human", "agent", "system", "integration"):
        p = {"id": "p-" + kind, "kind": kind, "tenant_id": "t", "delegated_by": "d"}
        out = run(c, envelope(principal=p))
        row = rows(path, "SELECT principal_type, principal_id FROM kernel_outbox WHERE id = ?", (out["event_ids"][0],))
        assert row == [{"principal_type": kind, "principal_id": "p-" + kind}]


def test_kernel_runs_on_an_in_memory_database():
    c = ke.Commerce(":memory:")
    env = envelope()
    first = json.loads(c.execute_kernel_command(json.dumps(env), json.dumps(policy())))
    again = json.loads(c.execute_kernel_command(json.dumps(dict(env, command_id=str(uuid.uuid4()))),
                                                json.dumps(policy())))
    assert first["status"] == "succeeded" and again == first


RACER = r"""
import json, sys, kestrune_embedded as ke
c = ke.Commerce(sys.argv[1])
print(c.execute_kernel_command(sys.argv[2], sys.argv[3]))
"""


def test_one_key_raced_by_several_processes_runs_once(tmp_path):
    _, path = commerce(tmp_path)
    env = envelope(payload={"sku": "RACE-1", "name": "r", "initial_quantity": "1"})
    procs = []
    for _ in range(4):
        e = dict(env, command_id=str(uuid.uuid4()))
        procs.append(subprocess.Popen([sys.executable, "-c", RACER, path, json.dumps(e), json.dumps(policy())],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
    outs = []
    for p in procs:
        o, err = p.communicate(timeout=120)
        assert p.returncode == 0, err
        outs.append(json.loads(o))
    assert all(o == outs[0] for o in outs)
    assert outs[0]["status"] == "succeeded"
    assert count(path, "inventory_items") == 1 and count(path, "kernel_outbox") == 1
    assert count(path, "kernel_receipt_audit_log") == 1
