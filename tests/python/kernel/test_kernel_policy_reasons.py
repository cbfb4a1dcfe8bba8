"""Policy reading, the ordered reason codes, approvals and Ed25519 signed
authorities, and the run-level rejections that follow the evaluation."""

import json
import uuid

import pytest

from kernel_flow_support import (commerce, count, envelope, future, item_payload_form, new_key, past, policy, run,
                          sign)

CT = "inventory.item.create"


def _codes(c, env, rule, **pol):
    out = run(c, env, policy({CT: rule}, **pol))
    return out


AGENT = {"id": "agent-1", "kind": "agent", "tenant_id": "tenant-1"}

REASON_CASES = [
    ("empty rule allows a human", {}, {}, []),
    ("agent without delegator", {}, {"principal": AGENT}, ["policy.agent_delegation_required"]),
    ("agent with empty delegator", {}, {"principal": dict(AGENT, delegated_by="")},
     ["policy.agent_delegation_required"]),
    ("delegation not required", {"requires_agent_delegation": False}, {"principal": AGENT}, []),
    ("tenant and store defaults", {}, {"principal": {"id": "u", "kind": "human"}, "store_id": None},
     ["policy.tenant_required", "policy.store_required"]),
    ("empty tenant with an allow list", {"allowed_tenant_ids": ["tenant-1"]},
     {"principal": {"id": "u", "kind": "human", "tenant_id": ""}},
     ["policy.tenant_required", "policy.tenant_not_allowed"]),
    ("allow lists accept members", {"allowed_tenant_ids": ["x", "tenant-1"], "allowed_store_ids": ["store-1"]},
     {}, []),
    ("store not in allow list", {"allowed_store_ids": ["store-2"]}, {}, ["policy.store_not_allowed"]),
    ("no store with allow list but not required", {"requires_store": False, "allowed_store_ids": ["store-2"]},
     {"store_id": None}, ["policy.store_not_allowed"]),
    ("nothing required, nothing given", {"requires_tenant": False, "requires_store": False},
     {"principal": {"id": "u", "kind": "integration"}, "store_id": None}, []),
    ("capabilities in byte order, duplicates once", {"required_capabilities": ["b", "a", "a", "B"]},
     {}, ["policy.capability_missing:B", "policy.capability_missing:a", "policy.capability_missing:b"]),
    ("held capability not reported", {"required_capabilities": ["orders.read", "payments.write"]},
     {"principal": {"id": "u", "kind": "human", "tenant_id": "t", "capabilities": ["payments.write"]}},
     ["policy.capability_missing:orders.read"]),
    ("signed authority missing", {"requires_signed_authority": True}, {}, ["policy.signed_authority_required"]),
    ("approval missing", {"requires_approval": True}, {}, ["policy.approval_required"]),
    ("every check in order",
     {"requires_approval": True, "requires_signed_authority": True, "allowed_tenant_ids": ["z"],
      "allowed_store_ids": ["z"], "required_capabilities": ["cap"]},
     {"principal": {"id": "a", "kind": "agent"}, "store_id": "", "policy_version": "v0"},
     ["policy.version_conflict", "policy.tenant_required", "policy.store_required", "policy.tenant_not_allowed",
      "policy.store_not_allowed", "policy.agent_delegation_required", "policy.signed_authority_required",
      "policy.capability_missing:cap", "policy.approval_required"]),
]


@pytest.mark.parametrize("label,rule,changes,codes", REASON_CASES, ids=[r[0] for r in REASON_CASES])
def test_reason_codes_come_in_evaluation_order(tmp_path, label, rule, changes, codes):
    c, path = commerce(tmp_path)
    out = _codes(c, envelope(**changes), rule)
    assert out["policy"]["reason_codes"] == codes
    assert out["policy"]["allowed"] is (codes == [])
    assert out["policy"]["policy_version"] == "v1"
    if codes:
        assert out["status"] == "rejected"
        assert out["error_code"] == "kernel.policy_denied"
        assert out["error_message"] == "policy denied command: " + ", ".join(codes)
        assert out["retry"] == "never"
        assert out["result"] is None and out["aggregate_id"] is None and out["event_ids"] == []
        assert out["aggregate_type"] == "inventory_item"
        assert count(path, "inventory_items") == 0 and count(path, "kernel_outbox") == 0
        assert count(path, "kernel_receipts") == 1
    else:
        assert out["status"] == "succeeded"


@pytest.mark.parametrize("changes,codes", [
    ({}, ["policy.command_not_allowed"]),
    ({"policy_version": "v2"}, ["policy.version_conflict", "policy.command_not_allowed"]),
    ({"policy_version": "v1", "principal": {"id": "a", "kind": "agent"}, "store_id": None},
     ["policy.command_not_allowed"]),
])
def test_a_command_without_a_rule_is_only_not_allowed(tmp_path, changes, codes):
    c, _ = commerce(tmp_path)
    out = run(c, envelope(**changes), {"version": "v1"})
    assert out["policy"]["reason_codes"] == codes
    out = run(c, envelope(**changes), policy({"products.create": {"requires_approval": True}}))
    assert out["policy"]["reason_codes"] == codes


def test_decision_ids_are_fresh_version_4_uuids(tmp_path):
    c, _ = commerce(tmp_path)
    ids = set()
    for _ in range(3):
        out = run(c, envelope())
        d = out["policy"]["decision_id"]
        assert str(uuid.UUID(d)) == d and uuid.UUID(d).version == 4
        ids.add(d)
    assert len(ids) == 3


def _approval(env, **changes):
    a = {"approval_id": "ap-1", "approved_by": "boss", "scope": env["command_type"], "tenant_id": "tenant-1",
         "store_id": "store-1", "idempotency_key": env["idempotency_key"], "approved_at": past(),
         "expires_at": future()}
    a.update(changes)
    return a


APPROVAL_CASES = [
    ("valid", {}, []),
    ("valid without expiry", {"expires_at": None}, []),
    ("blank id", {"approval_id": " \t"}, ["policy.approval_id_missing"]),
    ("blank approver", {"approved_by": ""}, ["policy.approver_missing"]),
    ("other scope", {"scope": "orders.transition"}, ["policy.approval_scope_mismatch"]),
    ("null tenant", {"tenant_id": None}, ["policy.approval_tenant_mismatch"]),
    ("other store", {"store_id": "store-2"}, ["policy.approval_store_mismatch"]),
    ("no idempotency key", {"idempotency_key": None}, ["policy.approval_intent_mismatch"]),
    ("approved later", {"approved_at": future()}, ["policy.approval_not_yet_valid"]),
    ("expired", {"expires_at": past()}, ["policy.approval_expired"]),
    ("everything wrong",
     {"approval_id": "", "approved_by": " ", "scope": "x", "tenant_id": "t9", "store_id": None,
      "idempotency_key": "other", "approved_at": future(2), "expires_at": past()},
     ["policy.approval_id_missing", "policy.approver_missing", "policy.approval_scope_mismatch",
      "policy.approval_tenant_mismatch", "policy.approval_store_mismatch", "policy.approval_intent_mismatch",
      "policy.approval_not_yet_valid", "policy.approval_expired"]),
]


@pytest.mark.parametrize("label,changes,codes", APPROVAL_CASES, ids=[a[0] for a in APPROVAL_CASES])
def test_approval_checks(tmp_path, label, changes, codes):
    c, _ = commerce(tmp_path)
    env = envelope()
    env["approval"] = _approval(env, **changes)
    out = _codes(c, env, {"requires_approval": True})
    assert out["policy"]["reason_codes"] == codes


def test_unrequired_evidence_is_not_examined(tmp_path):
    c, _ = commerce(tmp_path)
    env = envelope()
    env["approval"] = _approval(env, expires_at=past(), scope="nope")
    env["authority"] = {"issuer": "x", "key_id": "nobody", "issued_at": future(), "expires_at": past(),
                        "signature": "zz"}
    assert _codes(c, env, {})["policy"]["reason_codes"] == []


def test_authority_defects_are_reported_together_in_order(tmp_path):
    c, _ = commerce(tmp_path)
    env = envelope(principal=dict(AGENT, delegated_by="someone"))
    env["authority"] = {"issuer": "issuer-1", "key_id": "unknown", "issued_at": future(), "expires_at": past(),
                        "signature": "00" * 64}
    out = _codes(c, env, {"requires_signed_authority": True})
    assert out["policy"]["reason_codes"] == ["policy.authority_not_yet_valid", "policy.authority_expired",
                                             "policy.authority_issuer_mismatch", "policy.authority_key_untrusted"]


def _signed_case(tmp_path, mutate=None, key_hex=None, principal=None, sub="a"):
    sk, pk = new_key()
    (tmp_path / sub).mkdir()
    c, _ = commerce(tmp_path / sub)
    env = envelope(principal=principal or {"id": "u", "kind": "human", "tenant_id": "tenant-1",
                                            "capabilities": ["z", "a", "z"]},
                   correlation_id=str(uuid.uuid4()), deadline=future(5),
                   payload={"sku": "SIG-1", "name": "Signed", "initial_quantity": "2.50", "location_id": 1})
    sign(sk, env)
    if mutate:
        mutate(env)
    keys = {"key-1": key_hex(pk) if key_hex else pk}
    return run(c, env, policy({CT: {"requires_signed_authority": True}}, keys=keys))


def _set(path, value):
    def f(env):
        target = env
        for p in path[:-1]:
            target = target[p]
        target[path[-1]] = value
    return f


SIGNATURE_CASES = [
    ("valid", None, None, []),
    ("upper-case key", None, lambda pk: pk.upper(), []),
    ("mixed-case key", None, lambda pk: pk[:10].upper() + pk[10:], []),
    ("new command_id keeps it valid", _set(["command_id"], str(uuid.uuid4())), None, []),
    ("new trace_id keeps it valid", _set(["trace_id"], "trace-9"), None, []),
    ("mode keeps it valid", _set(["mode"], "preview"), None, []),
    ("changed payload field", _set(["payload", "initial_quantity"], "2.5"), None,
     ["policy.authority_signature_invalid"]),
    ("changed correlation", _set(["correlation_id"], str(uuid.uuid4())), None,
     ["policy.authority_signature_invalid"]),
    ("changed issued_at", _set(["issued_at"], "2025-03-01T10:00:01Z"), None,
     ["policy.authority_signature_invalid"]),
    ("reordered capabilities", _set(["principal", "capabilities"], ["a", "z", "z"]), None,
     ["policy.authority_signature_invalid"]),
    ("changed idempotency key", _set(["idempotency_key"], "other-key"), None,
     ["policy.authority_signature_invalid"]),
    ("changed authority issuer", _set(["authority", "issuer"], "issuer-2"), None,
     ["policy.authority_signature_invalid"]),
    ("key of 31 bytes", None, lambda pk: pk[:62], ["policy.authority_signature_invalid"]),
    ("key of 33 bytes", None, lambda pk: pk + "00", ["policy.authority_signature_invalid"]),
    ("key not hex", None, lambda pk: "zz" + pk[2:], ["policy.authority_signature_invalid"]),
    ("signature of 63 bytes", lambda e: e["authority"].update(signature=e["authority"]["signature"][:126]), None,
     ["policy.authority_signature_invalid"]),
]


@pytest.mark.parametrize("label,mutate,key_hex,codes", SIGNATURE_CASES, ids=[s[0] for s in SIGNATURE_CASES])
def test_ed25519_signed_authority(tmp_path, label, mutate, key_hex, codes):
    out = _signed_case(tmp_path, mutate, key_hex)
    assert out["policy"]["reason_codes"] == codes
    if not codes:
        assert out["status"] in ("succeeded", "previewed")


def test_signed_authority_of_an_agent_names_its_delegator(tmp_path):
    agent = {"id": "agent-1", "kind": "agent", "tenant_id": "tenant-1", "delegated_by": "issuer-1"}
    assert _signed_case(tmp_path, principal=agent)["policy"]["reason_codes"] == []
    other = dict(agent, delegated_by="issuer-2")
    assert _signed_case(tmp_path, principal=other, sub="b")["policy"]["reason_codes"] == [
        "policy.authority_issuer_mismatch"]


def test_untrusted_key_hides_a_bad_signature(tmp_path):
    c, _ = commerce(tmp_path)
    env = envelope()
    env["authority"] = {"issuer": "i", "key_id": "k", "issued_at": past(), "expires_at": future(),
                        "signature": "nothex"}
    out = run(c, env, policy({CT: {"requires_signed_authority": True}}, keys={"other": "00" * 32}))
    assert out["policy"]["reason_codes"] == ["policy.authority_key_untrusted"]


def test_signature_over_a_payload_in_other_key_order_still_verifies(tmp_path):
    sk, pk = new_key()
    c, _ = commerce(tmp_path)
    env = envelope(payload={"sku": "ORD-1", "name": "n", "location_id": 1})
    sign(sk, env)
    text = json.dumps(env)
    reordered = json.loads(text)
    reordered["payload"] = {"location_id": 1, "name": "n", "sku": "ORD-1"}
    out = run(c, reordered, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == []
    assert item_payload_form(env["payload"]) == item_payload_form(reordered["payload"])


POLICY_TEXT_FAULTS = [
    ('{"version":"v1","commands":null}', "invalid type: null"),
    ('{"version":"v1","trusted_authority_keys":null}', "invalid type: null"),
    ('{"version":"v1","commands":{"inventory.item.create":null}}', "expected struct KernelCommandPolicy"),
    ('{"version":"v1","commands":{"inventory.item.create":{"requires_store":null}}}', "expected a boolean"),
    ('{"version":"v1","commands":{"inventory.item.create":{"allowed_store_ids":null}}}', "expected a sequence"),
    ('{"commands":{}}', "missing field `version`"),
    ('{"version":"v1","version":"v2"}', "duplicate field `version`"),
    ('[]', "invalid length 0, expected struct KernelPolicy with 3 elements"),
    ('"v1"', "expected struct KernelPolicy"),
    ('{"version":"v1"} x', ""),
    ('{"version":1}', "invalid type: integer `1`, expected a string"),
]


@pytest.mark.parametrize("text,fragment", POLICY_TEXT_FAULTS)
def test_policy_text_faults_are_value_errors_with_a_position(tmp_path, text, fragment):
    c, path = commerce(tmp_path)
    with pytest.raises(ValueError) as info:
        c.execute_kernel_command(json.dumps(envelope()), text)
    msg = str(info.value)
    assert msg.startswith("Invalid kernel policy JSON: ")
    assert fragment in msg
    assert " at line 1 column " in msg
    assert count(path, "kernel_receipts") == 0


def test_policy_array_forms_and_defaults(tmp_path):
    c, _ = commerce(tmp_path)
    # version, commands; the command rule as an array: required capabilities, requires_approval, requires_tenant
    pol = ["v7", {CT: [["cap"], False, False]}]
    out = run(c, envelope(principal={"id": "u", "kind": "human"}), pol)
    assert out["policy"]["policy_version"] == "v7"
    assert out["policy"]["reason_codes"] == ["policy.capability_missing:cap"]
    # the policy is read whole: an unknown member, and a command type given twice, refuse it
    for text, message in [
        ('{"version":"v1","extra":[1,{}],"commands":{"%s":{"requires_approval":true}}}' % CT,
         "unknown field `extra`, expected one of `version`, `commands`, `trusted_authority_keys` at line 1 column 23"),
        ('{"version":"v1","commands":{"%s":{"requires_approval":true},"%s":{}}}' % (CT, CT),
         "duplicate field `%s` at line 1 column 102" % CT),
    ]:
        with pytest.raises(ValueError) as info:
            run(c, envelope(), text)
        assert str(info.value) == "Invalid kernel policy JSON: " + message


RUN_REJECTIONS = [
    ("elapsed deadline wins over a denial", {"deadline": past()}, {"requires_approval": True},
     "kernel.deadline_exceeded", "command deadline elapsed before execution", False),
    ("denial wins over an expected version", {"expected_version": 0}, {"requires_approval": True},
     "kernel.policy_denied", "policy denied command: policy.approval_required", False),
    ("expected version wins over an invalid payload",
     {"expected_version": 0, "payload": {"sku": "A-1", "name": ""}}, {},
     "kernel.expected_version_not_applicable", "create commands cannot carry an expected aggregate version", True),
    ("empty name", {"payload": {"sku": "A-1", "name": ""}}, {},
     "commerce.validation_failed", "Invalid input: name - cannot be empty", True),
    ("location zero", {"payload": {"sku": "A-1", "name": "n", "location_id": 0}}, {},
     "commerce.validation_failed", "Validation error: location_id must be positive", True),
]


@pytest.mark.parametrize("label,changes,rule,code,message,allowed", RUN_REJECTIONS, ids=[r[0] for r in RUN_REJECTIONS])
def test_run_level_rejections_are_stored_receipts(tmp_path, label, changes, rule, code, message, allowed):
    c, path = commerce(tmp_path)
    out = _codes(c, envelope(**changes), rule)
    assert (out["status"], out["error_code"], out["error_message"]) == ("rejected", code, message)
    assert out["policy"]["allowed"] is allowed
    assert out["started_at"] == out["completed_at"]
    assert out["audit_hash"] is not None
    assert count(path, "kernel_receipts") == 1 and count(path, "inventory_items") == 0
