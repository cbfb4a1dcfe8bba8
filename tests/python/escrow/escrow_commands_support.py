"""Envelopes, a shop file and read-backs for the escrow and dispute commands
driven through `Commerce.execute_kernel_command`."""
import datetime as dt
import hashlib
import json
import os
import sqlite3
import uuid

import pytest
from db_template import migrated_copy

TYPES = [
    "a2a.escrow.create", "a2a.escrow.fund", "a2a.escrow.release", "a2a.escrow.refund",
    "a2a.escrow.dispute", "a2a.dispute.file", "a2a.dispute.evidence.submit", "a2a.dispute.resolve",
]
POLICY = {"version": "v1", "commands": {t: {} for t in TYPES}}
# A host that waives the scope requirements for every type (no allow-lists).
WAIVING = {"version": "v1", "commands": {t: {"requires_tenant": False, "requires_store": False} for t in TYPES}}

BUYER = "0xBUYER"
SELLER = "0xSELLER"
ARBITER = "arbiter-1"


def principal(pid=BUYER, tenant="t1", **extra):
    p = {"id": pid, "kind": "integration", "tenant_id": tenant}
    p.update(extra)
    return p


def z(instant):
    """An aware datetime as the kernel writes it in JSON (Z form, ms fraction when any)."""
    instant = instant.astimezone(dt.timezone.utc)
    text = instant.strftime("%Y-%m-%dT%H:%M:%S")
    if instant.microsecond:
        us = instant.microsecond
        text += ".%03d" % (us // 1000) if us % 1000 == 0 else ".%06d" % us
    return text + "Z"


def later(seconds=3600):
    return z(dt.datetime.now(dt.timezone.utc).replace(microsecond=0) + dt.timedelta(seconds=seconds))


def envelope(command_type, payload, key=None, who=None, store="s1", mode="apply", **extra):
    env = {
        "contract_version": "1.0",
        "command_id": str(uuid.uuid4()),
        "idempotency_key": key or str(uuid.uuid4()),
        "command_type": command_type,
        "principal": who or principal(),
        "mode": mode,
        "issued_at": "2026-01-01T00:00:00Z",
        "payload": payload,
    }
    if store is not None:
        env["store_id"] = store
    env.update(extra)
    return env


def run(commerce, env, policy=POLICY):
    text = commerce.execute_kernel_command(json.dumps(env), json.dumps(policy))
    parsed = json.loads(text)
    assert text == json.dumps(parsed, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return parsed


def fails(commerce, env, policy=POLICY):
    with pytest.raises(Exception) as e:
        run(commerce, env, policy)
    return str(e.value)


def rejected(receipt, code, message):
    assert (receipt["status"], receipt["error_code"], receipt["error_message"], receipt["retry"]) == (
        "rejected", code, message, "never"), receipt


def create_payload(**over):
    p = {"buyer_address": BUYER, "seller_address": SELLER, "amount": "100.00", "asset": "USDC",
         "network": "base", "expires_at": later()}
    p.update(over)
    return p


def query(db_path, sql, *params):
    con = sqlite3.connect(db_path)
    try:
        return con.execute(sql, params).fetchall()
    finally:
        con.close()


def execute(db_path, sql, *params):
    con = sqlite3.connect(db_path)
    try:
        with con:
            con.execute(sql, params)
    finally:
        con.close()


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def request_hash(env, payload_form):
    p = env["principal"]
    request = {
        "contract_version": env["contract_version"], "command_type": env["command_type"],
        "principal": {"id": p["id"], "kind": p["kind"], "tenant_id": p.get("tenant_id"),
                      "delegated_by": p.get("delegated_by"),
                      "capabilities": sorted(set(p.get("capabilities", [])))},
        "store_id": env.get("store_id"), "expected_version": env.get("expected_version"),
        "policy_version": env.get("policy_version"), "approval": env.get("approval"),
        "authority": env.get("authority"), "deadline": env.get("deadline"), "payload": payload_form,
    }
    return hashlib.sha256(canonical(request).encode("utf-8")).hexdigest()


class Shop:
    """Drives the commands on one file database with the default policy."""

    def __init__(self, commerce, db_path):
        self.commerce, self.db = commerce, db_path

    def run(self, command_type, payload, policy=POLICY, **kw):
        return run(self.commerce, envelope(command_type, payload, **kw), policy)

    def escrow(self, status="active", **over):
        r = self.run("a2a.escrow.create", create_payload(**over))
        assert r["status"] == "succeeded", r
        eid = r["result"]["id"]
        if status == "active":
            assert self.run("a2a.escrow.fund", {"escrow_id": eid})["status"] == "succeeded"
        elif status != "created":
            execute(self.db, "UPDATE a2a_escrows SET status = ? WHERE id = ?", status, eid)
        return eid

    def file(self, eid, who=BUYER, **over):
        p = {"escrow_id": eid, "claimant_address": who, "reason": "late", "category": "delivery",
             "evidence_deadline": later(3600), "review_deadline": later(7200)}
        p.update(over)
        return self.run("a2a.dispute.file", p, who=principal(who))

    def dispute(self, amount="100.00"):
        eid = self.escrow(amount=amount)
        r = self.file(eid)
        assert r["status"] == "succeeded", r
        return eid, r["result"]["id"]

    def resolve(self, did, rtype, who=None, **over):
        p = {"dispute_id": did, "resolution_type": rtype}
        p.update(over)
        return self.run("a2a.dispute.resolve", p, who=who or principal(ARBITER, kind="human"))

    def escrow_row(self, eid):
        con = sqlite3.connect(self.db)
        con.row_factory = sqlite3.Row
        try:
            return dict(con.execute("SELECT * FROM a2a_escrows WHERE id = ?", (eid,)).fetchone())
        finally:
            con.close()

    def dispute_row(self, did):
        con = sqlite3.connect(self.db)
        con.row_factory = sqlite3.Row
        try:
            return dict(con.execute("SELECT * FROM a2a_disputes WHERE id = ?", (did,)).fetchone())
        finally:
            con.close()

    def events(self, event_type=None):
        sql = "SELECT id, event_type, aggregate_type, aggregate_id, payload FROM kernel_outbox"
        out = query(self.db, sql + " ORDER BY rowid")
        return [(i, t, a, g, json.loads(p)) for i, t, a, g, p in out if event_type in (None, t)]

    def count(self, table):
        return query(self.db, "SELECT count(*) FROM " + table)[0][0]


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(os.path.join(str(tmp_path), "shop.db"))


@pytest.fixture
def commerce(db_path):
    import kestrune_embedded

    return kestrune_embedded.Commerce(db_path)


@pytest.fixture
def shop(commerce, db_path):
    return Shop(commerce, db_path)
