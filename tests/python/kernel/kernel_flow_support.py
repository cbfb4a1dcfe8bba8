"""Shared helpers of the kernel black-box review tests: envelopes, policies,
the kernel's canonical text, request and audit hashes, and Ed25519 signing."""

import hashlib
import json
import sqlite3
import uuid
from datetime import datetime, timedelta, timezone

import kestrune_embedded as ke
from db_template import migrated_copy

ISSUED = "2025-03-01T10:00:00Z"


def commerce(tmp_path):
    path = migrated_copy(tmp_path / "kernel.db")
    return ke.Commerce(path), path


def envelope(command_type="inventory.item.create", payload=None, **overrides):
    env = {
        "contract_version": "1.0",
        "command_id": str(uuid.uuid4()),
        "idempotency_key": "key-" + uuid.uuid4().hex[:12],
        "command_type": command_type,
        "principal": {"id": "user-1", "kind": "human", "tenant_id": "tenant-1"},
        "store_id": "store-1",
        "mode": "apply",
        "payload": payload if payload is not None else {"sku": "SKU-" + uuid.uuid4().hex[:8].upper(), "name": "Widget"},
        "issued_at": ISSUED,
    }
    env.update(overrides)
    return env


def policy(rules=None, version="v1", keys=None):
    doc = {"version": version, "commands": rules if rules is not None else {"inventory.item.create": {}}}
    if keys is not None:
        doc["trusted_authority_keys"] = keys
    return doc


def run(c, env, pol=None):
    text = env if isinstance(env, str) else json.dumps(env)
    ptext = pol if isinstance(pol, str) else json.dumps(pol if pol is not None else policy())
    out = c.execute_kernel_command(text, ptext)
    assert isinstance(out, str)
    return json.loads(out)


def run_text(c, env, pol=None):
    ptext = pol if isinstance(pol, str) else json.dumps(pol if pol is not None else policy())
    return c.execute_kernel_command(json.dumps(env), ptext)


def rows(path, sql, params=()):
    con = sqlite3.connect(path)
    try:
        con.row_factory = sqlite3.Row
        return [dict(r) for r in con.execute(sql, params).fetchall()]
    finally:
        con.close()


def count(path, table):
    return rows(path, f"SELECT COUNT(*) AS n FROM {table}")[0]["n"]


# ---- kernel canonical text and hashes -------------------------------------

def _canon_str(s):
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\b":
            out.append("\\b")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\f":
            out.append("\\f")
        elif ch == "\r":
            out.append("\\r")
        elif o < 0x20:
            out.append("\\u%04x" % o)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def canonical_text(value):
    """The kernel's canonical text: keys ordered by their rendered bytes,
    integers exact, no white space."""
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        raise AssertionError("helpers never hash doubles")
    if isinstance(value, str):
        return _canon_str(value)
    if isinstance(value, list):
        return "[" + ",".join(canonical_text(v) for v in value) + "]"
    if isinstance(value, dict):
        pairs = sorted(((_canon_str(k), canonical_text(v)) for k, v in value.items()),
                       key=lambda p: p[0].encode("utf-8"))
        return "{" + ",".join(k + ":" + v for k, v in pairs) + "}"
    raise TypeError(value)


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def instant_text(dt):
    """Timestamp text: UTC, 'Z', fraction of 3, 6 or 9 digits only when needed."""
    dt = dt.astimezone(timezone.utc)
    base = dt.strftime("%Y-%m-%dT%H:%M:%S")
    us = dt.microsecond
    if us == 0:
        return base + "Z"
    if us % 1000 == 0:
        return base + ".%03dZ" % (us // 1000)
    return base + ".%06dZ" % us


def norm_instant(text):
    if text is None:
        return None
    return instant_text(datetime.fromisoformat(text.replace("Z", "+00:00")))


def principal_form(p, sort_caps=True):
    caps = list(p.get("capabilities") or [])
    if sort_caps:
        caps = sorted(set(caps), key=lambda s: s.encode("utf-8"))
    return {"id": p["id"], "kind": p["kind"], "tenant_id": p.get("tenant_id"),
            "delegated_by": p.get("delegated_by"), "capabilities": caps}


def approval_form(a):
    if a is None:
        return None
    return {"approval_id": a["approval_id"], "approved_by": a["approved_by"], "scope": a["scope"],
            "tenant_id": a.get("tenant_id"), "store_id": a.get("store_id"),
            "idempotency_key": a.get("idempotency_key"), "approved_at": norm_instant(a["approved_at"]),
            "expires_at": norm_instant(a.get("expires_at"))}


def decimal_form(v):
    # integers read exactly; strings keep their own text
    if v is None or isinstance(v, str):
        return v
    if isinstance(v, int) and not isinstance(v, bool):
        return str(v)
    raise AssertionError("helpers never pass doubles as decimals")


def item_payload_form(p):
    return {"sku": p["sku"], "name": p["name"], "description": p.get("description"),
            "unit_of_measure": p.get("unit_of_measure"),
            "initial_quantity": decimal_form(p.get("initial_quantity")),
            "reorder_point": decimal_form(p.get("reorder_point")),
            "safety_stock": decimal_form(p.get("safety_stock")), "location_id": p.get("location_id")}


def semantic_request(env, payload_form):
    auth = env.get("authority")
    return {
        "contract_version": env["contract_version"],
        "command_type": env["command_type"],
        "principal": principal_form(env["principal"]),
        "store_id": env.get("store_id"),
        "expected_version": env.get("expected_version"),
        "policy_version": env.get("policy_version"),
        "approval": approval_form(env.get("approval")),
        "authority": None if auth is None else {
            "issuer": auth["issuer"], "key_id": auth["key_id"],
            "issued_at": norm_instant(auth["issued_at"]), "expires_at": norm_instant(auth["expires_at"]),
            "signature": auth["signature"]},
        "deadline": norm_instant(env.get("deadline")),
        "payload": payload_form,
    }


def request_hash(env, payload_form=None):
    if payload_form is None:
        payload_form = item_payload_form(env["payload"])
    return sha256_hex(canonical_text(semantic_request(env, payload_form)))


def audit_hash(previous, req_hash, receipt):
    return sha256_hex(canonical_text({"algorithm": "sha256-jcs-v1", "previous_audit_hash": previous,
                                      "request_hash": req_hash, "receipt": receipt}))


# ---- signed authority -----------------------------------------------------

def rfc8785(value):
    # Every message here has ASCII keys and small integers, where RFC 8785
    # and sorted compact JSON agree.
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def authority_message(env, payload_form, auth):
    return {
        "contract_version": env["contract_version"],
        "idempotency_key": env["idempotency_key"],
        "command_type": env["command_type"],
        "principal": principal_form(env["principal"], sort_caps=False),
        "store_id": env.get("store_id"),
        "correlation_id": env.get("correlation_id"),
        "causation_id": env.get("causation_id"),
        "expected_version": env.get("expected_version"),
        "policy_version": env.get("policy_version"),
        "approval": approval_form(env.get("approval")),
        "authority": {"issuer": auth["issuer"], "key_id": auth["key_id"],
                      "issued_at": norm_instant(auth["issued_at"]),
                      "expires_at": norm_instant(auth["expires_at"])},
        "deadline": norm_instant(env.get("deadline")),
        "payload": payload_form,
        "issued_at": norm_instant(env["issued_at"]),
    }


def new_key():
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
    from cryptography.hazmat.primitives import serialization
    sk = Ed25519PrivateKey.generate()
    pk = sk.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    return sk, pk.hex()


def sign(sk, env, payload_form=None, issuer="issuer-1", key_id="key-1", issued_at=None, expires_at=None):
    """Attach an authority to env signed by sk over the authority message."""
    now = datetime.now(timezone.utc)
    auth = {"issuer": issuer, "key_id": key_id,
            "issued_at": issued_at or instant_text((now - timedelta(hours=1)).replace(microsecond=0)),
            "expires_at": expires_at or instant_text((now + timedelta(hours=1)).replace(microsecond=0))}
    if payload_form is None:
        payload_form = item_payload_form(env["payload"])
    digest = hashlib.sha256(rfc8785(authority_message(env, payload_form, auth))).digest()
    auth["signature"] = sk.sign(digest).hex()
    env["authority"] = auth
    return env


def past(hours=1):
    return instant_text((datetime.now(timezone.utc) - timedelta(hours=hours)).replace(microsecond=0))


def future(hours=1):
    return instant_text((datetime.now(timezone.utc) + timedelta(hours=hours)).replace(microsecond=0))
