"""Helpers of the escrow and dispute command tests: a policy that requires a
capability per command, principals for the operator, the two parties and an
arbiter, envelope builders, and the kernel's hashes recomputed in Python."""
import datetime
import hashlib
import json
import sqlite3
import uuid

import pytest

from file_shop import commerce, db_path, new_id, raw  # noqa: F401

BUYER = "0xbuyer"
SELLER = "0xseller"

CAPABILITIES = {
    "a2a.escrow.create": "escrow.create",
    "a2a.escrow.fund": "escrow.fund",
    "a2a.escrow.release": "escrow.release",
    "a2a.escrow.refund": "escrow.refund",
    "a2a.escrow.dispute": "escrow.flag",
    "a2a.dispute.file": "dispute.file",
    "a2a.dispute.evidence.submit": "dispute.evidence",
    "a2a.dispute.resolve": "dispute.resolve",
}
POLICY = {"version": "v1",
          "commands": {name: {"required_capabilities": [cap]} for name, cap in CAPABILITIES.items()}}
ALL_CAPS = sorted(CAPABILITIES.values())

# The host's operator agent, each party's agent (acting for its wallet) and an arbiter.
OPERATOR = {"id": "ops-agent", "kind": "agent", "tenant_id": "t1", "delegated_by": "owner-1",
            "capabilities": ALL_CAPS}
BUYER_AGENT = {"id": "buyer-agent", "kind": "agent", "tenant_id": "t1", "delegated_by": BUYER,
               "capabilities": ALL_CAPS}
SELLER_AGENT = {"id": "seller-agent", "kind": "agent", "tenant_id": "t1", "delegated_by": SELLER,
                "capabilities": ALL_CAPS}
ARBITER = {"id": "arbiter-1", "kind": "human", "tenant_id": "t1", "capabilities": ALL_CAPS}


def instant(seconds=0, days=0):
    """An RFC 3339 UTC text `seconds` (and `days`) from now, in the Z form."""
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=seconds, days=days)
    return at.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def envelope(command_type, payload, principal=OPERATOR, key=None, mode="apply", store="s1", **overrides):
    out = {
        "contract_version": "1.0", "command_id": str(uuid.uuid4()),
        "idempotency_key": key or "key-" + str(uuid.uuid4()),
        "command_type": command_type, "principal": principal, "store_id": store,
        "mode": mode, "issued_at": "2026-01-01T00:00:00Z", "payload": payload,
    }
    out.update(overrides)
    return out


def run(commerce, env, policy=POLICY):
    """The receipt as parsed JSON; its text must be compact with sorted keys at every level."""
    text = commerce.execute_kernel_command(json.dumps(env), json.dumps(policy))
    parsed = json.loads(text)
    assert text == json.dumps(parsed, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return parsed


def failure(commerce, env, policy=POLICY):
    with pytest.raises(RuntimeError) as e:
        run(commerce, env, policy)
    return str(e.value)


def execute(commerce, command_type, payload, principal=OPERATOR, policy=POLICY, **kw):
    return run(commerce, envelope(command_type, payload, principal, **kw), policy)


def refused(receipt):
    """(error_code, error_message, aggregate_id) of a rejected receipt."""
    assert receipt["status"] == "rejected", receipt
    return receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]


def create_payload(**changes):
    payload = {"buyer_address": BUYER, "seller_address": SELLER, "amount": "100.00", "asset": "USDC",
               "network": "base", "expires_at": instant(days=7)}
    payload.update(changes)
    return payload


def create(commerce, **changes):
    receipt = execute(commerce, "a2a.escrow.create", create_payload(**changes))
    assert receipt["status"] == "succeeded", receipt
    return receipt["result"]["id"]


def funded(commerce, **changes):
    escrow_id = create(commerce, **changes)
    receipt = execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})
    assert receipt["status"] == "succeeded", receipt
    return escrow_id


def file_payload(escrow_id, claimant=BUYER, **changes):
    payload = {"escrow_id": escrow_id, "claimant_address": claimant, "reason": "goods never arrived",
               "category": "non_delivery", "evidence_deadline": instant(days=2), "review_deadline": instant(days=5)}
    payload.update(changes)
    return payload


def filed(commerce, escrow_id=None):
    """A funded escrow with a dispute filed by the buyer; gives (escrow id, dispute id)."""
    escrow_id = escrow_id or funded(commerce)
    receipt = execute(commerce, "a2a.dispute.file", file_payload(escrow_id), BUYER_AGENT)
    assert receipt["status"] == "succeeded", receipt
    return escrow_id, receipt["result"]["id"]


def resolve(commerce, dispute_id, resolution_type, principal=ARBITER, **extra):
    payload = {"dispute_id": dispute_id, "resolution_type": resolution_type}
    payload.update(extra)
    return execute(commerce, "a2a.dispute.resolve", payload, principal)


def query(db_path, sql, *params):
    con = sqlite3.connect(db_path)
    try:
        with con:
            return con.execute(sql, params).fetchall()
    finally:
        con.close()


def escrow_row(db_path, escrow_id, columns="status"):
    return query(db_path, "SELECT %s FROM a2a_escrows WHERE id = ?" % columns, escrow_id)[0]


def outbox(db_path, row_id):
    """(event_type, aggregate_type, aggregate_id, payload) of one outbox row."""
    (row,) = query(db_path, "SELECT event_type, aggregate_type, aggregate_id, payload FROM kernel_outbox WHERE id = ?",
                   row_id)
    return row[:3] + (json.loads(row[3]),)


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def request_hash(env, payload_form):
    principal = env["principal"]
    request = {
        "contract_version": env["contract_version"], "command_type": env["command_type"],
        "principal": {"id": principal["id"], "kind": principal["kind"], "tenant_id": principal.get("tenant_id"),
                      "delegated_by": principal.get("delegated_by"),
                      "capabilities": sorted(set(principal.get("capabilities", [])))},
        "store_id": env.get("store_id"), "expected_version": env.get("expected_version"),
        "policy_version": env.get("policy_version"), "approval": env.get("approval"),
        "authority": env.get("authority"), "deadline": env.get("deadline"), "payload": payload_form,
    }
    return sha256_hex(canonical(request))


def audit_hash(previous, request_hash_text, receipt):
    return sha256_hex(canonical({"algorithm": "sha256-jcs-v1", "previous_audit_hash": previous,
                                 "request_hash": request_hash_text, "receipt": receipt}))


def seed_escrow(db_path, status, tenant="t1", store="s1", **columns):
    """An escrow row written straight into the table, in any status; gives its id."""
    row = {"id": new_id(), "status": status, "buyer_address": BUYER, "seller_address": SELLER, "amount": 100,
           "amount_decimal": "100.00", "asset": "USDC", "network": "base", "release_conditions": "[]",
           "expires_at": "2099-01-01T00:00:00+00:00", "created_at": "2026-01-01T00:00:00+00:00",
           "updated_at": "2026-01-01T00:00:00+00:00", "tenant_id": tenant, "store_id": store}
    row.update(columns)
    con = sqlite3.connect(db_path)
    with con:
        con.execute("INSERT INTO a2a_escrows (%s) VALUES (%s)" % (", ".join(row), ", ".join("?" * len(row))),
                    tuple(row.values()))
    con.close()
    return row["id"]


def quote(db_path, quote_id, status, table="a2a_quotes"):
    """A quote row in a2a_quotes, or in a2a_market_quotes (made when missing)."""
    con = sqlite3.connect(db_path)
    with con:
        if table == "a2a_quotes":
            con.execute("INSERT INTO a2a_quotes (id, quote_number, status, buyer_agent_id, seller_agent_id, items, "
                        "subtotal, total, valid_until, created_at, updated_at) VALUES (?, ?, ?, 'b', 's', '[]', '1', "
                        "'1', '2099-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', "
                        "'2026-01-01T00:00:00+00:00')", (quote_id, "Q-" + quote_id, status))
        else:
            con.execute("CREATE TABLE IF NOT EXISTS a2a_market_quotes (id TEXT PRIMARY KEY, status TEXT)")
            con.execute("INSERT INTO a2a_market_quotes (id, status) VALUES (?, ?)", (quote_id, status))
    con.close()
