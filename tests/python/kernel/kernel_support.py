"""Helpers of the governed kernel tests: envelope and policy builders, and
the kernel's canonical text and hashes recomputed from their definitions."""
import copy
import hashlib
import json
import sqlite3
import uuid

import pytest


ISSUED_AT = "2026-01-01T00:00:00Z"
ALLOW_ALL = {"version": "v1", "commands": {"products.create": {}}}


def product_envelope(key="key-1", mode="apply", **overrides):
    envelope = {
        "contract_version": "1.0",
        "command_id": str(uuid.uuid4()),
        "idempotency_key": key,
        "command_type": "products.create",
        "principal": {"id": "user-1", "kind": "human", "tenant_id": "t1"},
        "store_id": "s1",
        "mode": mode,
        "issued_at": ISSUED_AT,
        "payload": {"name": "Blue Shirt", "variants": [{"sku": "BS-1", "price": "19.90"}]},
    }
    envelope.update(overrides)
    return envelope


def run(commerce, envelope, policy=ALLOW_ALL):
    """The receipt as parsed JSON; its text must be compact with keys in byte order at every level."""
    text = commerce.execute_kernel_command(
        envelope if isinstance(envelope, str) else json.dumps(envelope),
        policy if isinstance(policy, str) else json.dumps(policy),
    )
    parsed = json.loads(text)
    assert text == json.dumps(parsed, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return parsed


def failure(commerce, envelope, policy=ALLOW_ALL):
    with pytest.raises(RuntimeError) as e:
        run(commerce, envelope, policy)
    return str(e.value)


def rows(db_path, sql, *params):
    con = sqlite3.connect(db_path)
    try:
        return con.execute(sql, params).fetchall()
    finally:
        con.close()


def canonical(value):
    """The kernel's canonical text for documents whose keys are plain ASCII
    names and whose numbers are integers: sorted keys, no blanks, raw UTF-8."""
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def request_hash(envelope, payload_form):
    principal = envelope["principal"]
    approval = envelope.get("approval")
    request = {
        "contract_version": envelope["contract_version"],
        "command_type": envelope["command_type"],
        "principal": {
            "id": principal["id"],
            "kind": principal["kind"],
            "tenant_id": principal.get("tenant_id"),
            "delegated_by": principal.get("delegated_by"),
            "capabilities": sorted(set(principal.get("capabilities", []))),
        },
        "store_id": envelope.get("store_id"),
        "expected_version": envelope.get("expected_version"),
        "policy_version": envelope.get("policy_version"),
        "approval": approval,
        "authority": envelope.get("authority"),
        "deadline": envelope.get("deadline"),
        "payload": payload_form,
    }
    return sha256_hex(canonical(request))


def product_payload_form(payload):
    """The products.create payload as it enters the hash: every member, null when absent."""
    variants = payload.get("variants")
    out = {
        "name": payload["name"],
        "slug": payload.get("slug"),
        "description": payload.get("description"),
        "product_type": payload.get("product_type"),
        "attributes": payload.get("attributes"),
        "seo": payload.get("seo"),
        "variants": None,
    }
    if variants is not None:
        out["variants"] = [
            {
                "sku": v["sku"], "name": v.get("name"), "price": v["price"],
                "compare_at_price": v.get("compare_at_price"), "cost": v.get("cost"),
                "barcode": v.get("barcode"), "weight": v.get("weight"), "weight_unit": v.get("weight_unit"),
                "options": v.get("options"), "is_default": v.get("is_default"),
            }
            for v in variants
        ]
    return out


def audit_hash(previous, request_hash_text, receipt):
    link = {
        "algorithm": "sha256-jcs-v1",
        "previous_audit_hash": previous,
        "request_hash": request_hash_text,
        "receipt": receipt,
    }
    return sha256_hex(canonical(link))


def with_changes(envelope, **changes):
    out = copy.deepcopy(envelope)
    out.update(changes)
    return out
