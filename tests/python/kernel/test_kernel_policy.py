"""The policy's reason codes in their order, and signed authorities made with
real Ed25519 keys: a valid one, and every change that must break it."""
import copy
import hashlib
import uuid

import pytest
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

from kernel_support import canonical, product_envelope, product_payload_form, run

HUMAN = {"id": "u1", "kind": "human", "tenant_id": "t1"}
AGENT = {"id": "a1", "kind": "agent", "tenant_id": "t1"}
APPROVAL = {"approval_id": "ap-1", "approved_by": "boss", "scope": "products.create", "tenant_id": "t1",
            "store_id": "s1", "idempotency_key": "key-1", "approved_at": "2026-01-01T00:00:00Z"}


def decision(commerce, rule, key="key-1", policy_extra=None, **changes):
    policy = {"version": "v1", "commands": {"products.create": rule}}
    policy.update(policy_extra or {})
    receipt = run(commerce, product_envelope(key=key, **changes), policy)
    return receipt["policy"]["reason_codes"]


@pytest.mark.parametrize(
    "rule, changes, codes",
    [
        ({}, {"principal": HUMAN}, []),
        ({}, {"principal": AGENT}, ["policy.agent_delegation_required"]),
        ({}, {"principal": dict(AGENT, delegated_by="")}, ["policy.agent_delegation_required"]),
        ({}, {"principal": {"id": "s", "kind": "system"}, "store_id": None},
         ["policy.tenant_required", "policy.store_required"]),
        ({"allowed_tenant_ids": ["t2"]}, {"principal": dict(HUMAN, tenant_id="")},
         ["policy.tenant_required", "policy.tenant_not_allowed"]),
        ({"allowed_store_ids": ["s2", "s3"]}, {}, ["policy.store_not_allowed"]),
        ({"requires_tenant": False, "requires_store": False}, {"principal": {"id": "i", "kind": "integration"},
                                                               "store_id": None}, []),
        ({"required_capabilities": ["b", "a", "a"]}, {}, ["policy.capability_missing:a", "policy.capability_missing:b"]),
        ({"required_capabilities": ["a"]}, {"principal": dict(HUMAN, capabilities=["a", "a"])}, []),
        ({}, {"policy_version": "v0"}, ["policy.version_conflict"]),
        ({"requires_signed_authority": True}, {}, ["policy.signed_authority_required"]),
        ({"requires_approval": True}, {}, ["policy.approval_required"]),
        ({"requires_approval": True}, {"approval": APPROVAL}, []),
        ({"requires_approval": True},
         {"approval": dict(APPROVAL, approval_id=" ", approved_by="\t", scope="orders.transition", tenant_id=None,
                           store_id="s9", idempotency_key=None, approved_at="2999-01-01T00:00:00Z",
                           expires_at="2020-01-01T00:00:00Z")},
         ["policy.approval_id_missing", "policy.approver_missing", "policy.approval_scope_mismatch",
          "policy.approval_tenant_mismatch", "policy.approval_store_mismatch", "policy.approval_intent_mismatch",
          "policy.approval_not_yet_valid", "policy.approval_expired"]),
        # Evidence that the rule does not ask for is not looked at.
        ({}, {"approval": dict(APPROVAL, expires_at="2020-01-01T00:00:00Z")}, []),
        ({}, {"authority": {"issuer": "x", "key_id": "k", "issued_at": "2999-01-01T00:00:00Z",
                            "expires_at": "2000-01-01T00:00:00Z", "signature": "zz"}}, []),
        ({"requires_signed_authority": True, "required_capabilities": ["c"], "requires_approval": True,
          "allowed_store_ids": ["s2"]},
         {"principal": dict(AGENT), "policy_version": "v2",
          "authority": {"issuer": "x", "key_id": "nobody", "issued_at": "2999-01-01T00:00:00Z",
                        "expires_at": "2000-01-01T00:00:00Z", "signature": "00"}},
         ["policy.version_conflict", "policy.store_not_allowed", "policy.agent_delegation_required",
          "policy.authority_not_yet_valid", "policy.authority_expired", "policy.authority_issuer_mismatch",
          "policy.authority_key_untrusted", "policy.capability_missing:c", "policy.approval_required"]),
    ],
)
def test_reason_codes_in_order(commerce, rule, changes, codes):
    assert decision(commerce, rule, **changes) == codes


def test_no_rule_stops_the_evaluation(commerce):
    policy = {"version": "v1", "commands": {"orders.ship": {}}}
    receipt = run(commerce, product_envelope(policy_version="v9", principal=AGENT), policy)
    assert receipt["policy"]["reason_codes"] == ["policy.version_conflict", "policy.command_not_allowed"]
    assert receipt["error_message"] == "policy denied command: policy.version_conflict, policy.command_not_allowed"
    assert receipt["policy"]["policy_version"] == "v1" and receipt["policy"]["allowed"] is False


class Signer:
    def __init__(self):
        self.key = Ed25519PrivateKey.generate()
        self.public_hex = self.key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw).hex()

    def sign(self, envelope, key_id="k1", issuer="boss"):
        envelope = copy.deepcopy(envelope)
        authority = {"issuer": issuer, "key_id": key_id, "issued_at": "2026-01-01T00:00:00Z",
                     "expires_at": "2999-01-01T00:00:00Z"}
        principal = envelope["principal"]
        message = {
            "contract_version": envelope["contract_version"],
            "idempotency_key": envelope["idempotency_key"],
            "command_type": envelope["command_type"],
            "principal": {"id": principal["id"], "kind": principal["kind"],
                          "tenant_id": principal.get("tenant_id"), "delegated_by": principal.get("delegated_by"),
                          "capabilities": principal.get("capabilities", [])},
            "store_id": envelope.get("store_id"),
            "correlation_id": envelope.get("correlation_id"),
            "causation_id": envelope.get("causation_id"),
            "expected_version": envelope.get("expected_version"),
            "policy_version": envelope.get("policy_version"),
            "approval": None,
            "authority": authority,
            "deadline": envelope.get("deadline"),
            "payload": product_payload_form(envelope["payload"]),
            "issued_at": envelope["issued_at"],
        }
        digest = hashlib.sha256(canonical(message).encode()).digest()
        envelope["authority"] = dict(authority, signature=self.key.sign(digest).hex())
        return envelope


SIGNED_RULE = {"requires_signed_authority": True}


@pytest.fixture
def signer():
    return Signer()


def signed_codes(commerce, signer, envelope, key="key-1", trusted=None):
    policy = {"version": "v1", "commands": {"products.create": SIGNED_RULE},
              "trusted_authority_keys": trusted if trusted is not None else {"k1": signer.public_hex}}
    envelope["idempotency_key"] = key
    envelope["command_id"] = str(uuid.uuid4())  # not covered by the signature; one receipt per command id
    receipt = run(commerce, envelope, policy)
    return receipt["policy"]["reason_codes"], receipt


def test_valid_signed_authority_is_allowed(commerce, signer):
    envelope = signer.sign(product_envelope(principal=dict(HUMAN, capabilities=["b", "a"]),
                                            correlation_id="6f1c2a4e-0d3b-4f5a-9c8e-1a2b3c4d5e6f"))
    envelope["command_id"] = "0f1c2a4e-0d3b-4f5a-9c8e-1a2b3c4d5e6f"  # not covered by the signature
    codes, receipt = signed_codes(commerce, signer, envelope)
    assert codes == [] and receipt["status"] == "succeeded"
    # Upper-case hex of the same key is the same key.
    codes, _ = signed_codes(commerce, signer, signer.sign(product_envelope(key="key-2", payload={"name": "Cap"})),
                            key="key-2", trusted={"k1": signer.public_hex.upper()})
    assert codes == []


@pytest.mark.parametrize(
    "change",
    [
        lambda e: e["payload"].update(name="Red Shirt"),
        lambda e: e.update(correlation_id="7f1c2a4e-0d3b-4f5a-9c8e-1a2b3c4d5e6f"),
        lambda e: e.update(issued_at="2026-01-01T00:00:01Z"),
        lambda e: e["principal"].update(id="someone-else"),
        lambda e: e["principal"].update(capabilities=["a", "b"]),
        lambda e: e["authority"].update(signature=e["authority"]["signature"][:-2]),
    ],
    ids=["payload", "correlation_id", "issued_at", "forged_principal", "reordered_capabilities", "short_signature"],
)
def test_changed_signed_content_is_refused(commerce, signer, change):
    envelope = signer.sign(product_envelope(principal=dict(HUMAN, capabilities=["b", "a"])))
    change(envelope)
    codes, receipt = signed_codes(commerce, signer, envelope)
    assert codes == ["policy.authority_signature_invalid"]
    assert receipt["error_code"] == "kernel.policy_denied"


def test_untrusted_or_malformed_keys(commerce, signer):
    envelope = signer.sign(product_envelope())
    other = Signer()
    assert signed_codes(commerce, signer, copy.deepcopy(envelope), key="a",
                        trusted={"k2": signer.public_hex})[0] == ["policy.authority_key_untrusted"]
    assert signed_codes(commerce, signer, copy.deepcopy(envelope), key="b",
                        trusted={"k1": other.public_hex})[0] == ["policy.authority_signature_invalid"]
    for n, bad in enumerate([signer.public_hex[:-2], signer.public_hex + "00", "zz" * 32]):
        assert signed_codes(commerce, signer, copy.deepcopy(envelope), key="c%d" % n,
                            trusted={"k1": bad})[0] == ["policy.authority_signature_invalid"]


def test_agent_needs_its_delegator_as_issuer(commerce, signer):
    codes, _ = signed_codes(commerce, signer, signer.sign(product_envelope(principal=AGENT)))
    assert codes == ["policy.agent_delegation_required", "policy.authority_issuer_mismatch"]
    codes, _ = signed_codes(commerce, signer, signer.sign(product_envelope(key="key-2", principal=dict(AGENT, delegated_by="boss"))),
                            key="key-2")
    assert codes == []
