"""Governed products.create through the kernel against the same rows written
through Python's sqlite3, with hashlib and json computing the request hash
and the audit chain.

Measures, on two database files with the same schema and connection
settings (WAL, synchronous NORMAL, foreign keys on):

- create: execute_kernel_command (envelope and policy read, contract checks,
  request hash, policy evaluation, one write unit: receipt lookup, slug and
  SKU checks, product, variant and outbox rows, audit entry and receipt)
  against sqlite3 doing the same lookups and inserts inside "BEGIN
  IMMEDIATE" ... "COMMIT", the hashes computed with hashlib over json.dumps;
- replay: the same envelopes sent again (receipt lookup, stored receipt read
  back and answered) against sqlite3 looking the receipt up and returning it.

Goal: the kernel faster than the baseline (ratio > 1.0) for both. Prints
operations per second and the ratios. The machine may be shared, so the
measurement runs in rounds (fresh idempotency keys for each round's creates,
the engine and the baseline taking turns to go first) and each side keeps its
best round. Run with the built module on PYTHONPATH:

    python bench/kernel_bench.py [commands per round] [rounds]
"""
import hashlib
import json
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone

import kestrune_embedded as ke

COMMANDS = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
GOAL = 1.0
POLICY = json.dumps({"version": "v1", "commands": {"products.create": {"required_capabilities": ["catalog.write"]}}})


def envelope(n, round_=0):
    return json.dumps({
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": "bench-%d-%d" % (round_, n),
        "command_type": "products.create",
        "principal": {"id": "agent-1", "kind": "agent", "tenant_id": "t1", "delegated_by": "boss",
                      "capabilities": ["catalog.write"]},
        "store_id": "s1", "mode": "apply", "issued_at": "2026-01-01T00:00:00Z",
        "payload": {"name": "Product %d %d" % (round_, n), "variants": [{"sku": "SKU-%d-%d" % (round_, n), "price": "19.90"}]},
    })


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def key_scope(principal):
    """Where the engine binds a receipt's key: [tenant or null, principal id]."""
    return json.dumps([principal.get("tenant_id") or None, principal["id"]], separators=(",", ":"),
                      ensure_ascii=False)


def now_text():
    return datetime.now(timezone.utc).isoformat()


def baseline_connection(path):
    ke.Commerce(path)  # lays down the same schema
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL",
                   "synchronous = NORMAL", "cache_size = -16000", "temp_store = MEMORY",
                   "mmap_size = 268435456", "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def baseline_command(conn, text):
    env = json.loads(text)
    policy = json.loads(POLICY)
    principal = env["principal"]
    payload = env["payload"]
    variants = [dict({"name": None, "compare_at_price": None, "cost": None, "barcode": None, "weight": None,
                      "weight_unit": None, "options": None, "is_default": None}, **v) for v in payload["variants"]]
    payload_form = {"name": payload["name"], "slug": None, "description": None, "product_type": None,
                    "attributes": None, "seo": None, "variants": variants}
    request = {"contract_version": env["contract_version"], "command_type": env["command_type"],
               "principal": {"id": principal["id"], "kind": principal["kind"], "tenant_id": principal["tenant_id"],
                             "delegated_by": principal["delegated_by"],
                             "capabilities": sorted(set(principal["capabilities"]))},
               "store_id": env["store_id"], "expected_version": None, "policy_version": None, "approval": None,
               "authority": None, "deadline": None, "payload": payload_form}
    request_hash = hashlib.sha256(canonical(request).encode()).hexdigest()
    rule = policy["commands"].get(env["command_type"])
    codes = [] if rule is not None else ["policy.command_not_allowed"]
    codes += ["policy.capability_missing:" + c for c in sorted(set(rule.get("required_capabilities", [])))
              if c not in principal["capabilities"]]
    decision = {"policy_version": policy["version"], "decision_id": str(uuid.uuid4()), "allowed": not codes,
                "reason_codes": codes}
    started = now_text()
    conn.execute("PRAGMA defer_foreign_keys = ON")
    conn.execute("BEGIN IMMEDIATE")
    try:
        row = conn.execute("SELECT request_hash, receipt FROM kernel_receipts WHERE idempotency_key = ? AND "
                           "(idempotency_scope = ? OR idempotency_scope IS NULL) "
                           "ORDER BY idempotency_scope IS NOT NULL LIMIT 1",
                           (env["idempotency_key"], key_scope(principal))).fetchone()
        if row is not None:
            conn.execute("COMMIT")
            return canonical(json.loads(row[1]))
        slug = "-".join(p for p in "".join(c if c.isalnum() else "-" for c in payload["name"].lower()).split("-") if p)
        conn.execute("SELECT EXISTS(SELECT 1 FROM products WHERE slug = ?)", (slug,)).fetchone()
        for v in variants:
            conn.execute("SELECT EXISTS(SELECT 1 FROM product_variants WHERE sku = ?)", (v["sku"],)).fetchone()
        product_id = str(uuid.uuid4())
        at = now_text()
        conn.execute("INSERT INTO products (id, name, slug, description, status, product_type, attributes, seo, "
                     "created_at, updated_at) VALUES (?, ?, ?, '', 'draft', 'simple', '[]', NULL, ?, ?)",
                     (product_id, payload["name"], slug, at, at))
        for i, v in enumerate(variants):
            conn.execute("INSERT INTO product_variants (id, product_id, sku, name, price, compare_at_price, cost, "
                         "barcode, weight, weight_unit, options, is_default, is_active, created_at, updated_at) "
                         "VALUES (?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, NULL, '[]', ?, 1, ?, ?)",
                         (str(uuid.uuid4()), product_id, v["sku"], v["sku"], v["price"], 1 if i == 0 else 0, at, at))
        event_id = str(uuid.uuid4())
        event = {"product_id": product_id, "name": payload["name"], "slug": slug, "status": "draft",
                 "variants": [{"sku": v["sku"], "price": v["price"]} for v in variants]}
        conn.execute("INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, command_id, "
                     "idempotency_key, principal_type, principal_id, correlation_id, causation_id, created_at, "
                     "published_at, attempts, last_error) VALUES (?, 'products.created.v1', 'product', ?, ?, ?, ?, ?, "
                     "?, NULL, NULL, ?, NULL, 0, NULL)",
                     (event_id, product_id, canonical(event), env["command_id"], env["idempotency_key"],
                      principal["kind"], principal["id"], at))
        completed = now_text()
        receipt = {"contract_version": "1.0", "receipt_id": str(uuid.uuid4()), "command_id": env["command_id"],
                   "idempotency_key": env["idempotency_key"], "command_type": env["command_type"],
                   "status": "succeeded", "error_code": None, "error_message": None, "retry": "same_key",
                   "aggregate_type": "product", "aggregate_id": product_id, "version_before": None,
                   "version_after": None, "event_ids": [event_id], "policy": decision, "audit_hash": None,
                   "started_at": started, "completed_at": completed,
                   "result": {"id": product_id, "name": payload["name"], "slug": slug, "description": "",
                              "status": "draft", "product_type": "simple", "attributes": [], "seo": None,
                              "created_at": at, "updated_at": at}}
        previous = conn.execute("SELECT audit_hash FROM kernel_receipt_audit_log ORDER BY sequence DESC LIMIT 1"
                                ).fetchone()
        link = {"algorithm": "sha256-jcs-v1", "previous_audit_hash": previous[0] if previous else None,
                "request_hash": request_hash, "receipt": receipt}
        audit = hashlib.sha256(canonical(link).encode()).hexdigest()
        conn.execute("INSERT INTO kernel_receipt_audit_log (receipt_id, command_id, idempotency_key, request_hash, "
                     "previous_audit_hash, audit_hash, receipt, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     (receipt["receipt_id"], env["command_id"], env["idempotency_key"], request_hash,
                      link["previous_audit_hash"], audit, canonical(receipt), completed))
        receipt["audit_hash"] = audit
        text_out = canonical(receipt)
        conn.execute("INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
                     "request_hash, status, receipt, created_at, completed_at, idempotency_scope) "
                     "VALUES (?, ?, ?, '1.0', ?, ?, ?, ?, ?, ?)",
                     (env["command_id"], env["idempotency_key"], env["command_type"], request_hash, "succeeded",
                      text_out, started, completed, key_scope(principal)))
        conn.execute("COMMIT")
        return text_out
    except BaseException:
        conn.execute("ROLLBACK")
        raise


def timed(fn, items):
    start = time.perf_counter()
    for item in items:
        fn(item)
    return len(items) / (time.perf_counter() - start)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        commerce = ke.Commerce(os.path.join(tmp, "kernel.db"))
        conn = baseline_connection(os.path.join(tmp, "baseline.db"))
        run = lambda text: commerce.execute_kernel_command(text, POLICY)
        base = lambda text: baseline_command(conn, text)
        best = {"create": [0.0, 0.0], "replay": [0.0, 0.0]}
        for round_ in range(ROUNDS):
            envelopes = [envelope(n, round_) for n in range(COMMANDS)]
            replays = [json.dumps(dict(json.loads(e), command_id=str(uuid.uuid4()))) for e in envelopes]
            sides = [(0, run), (1, base)]
            if round_ % 2:
                sides.reverse()
            for name, items in (("create", envelopes), ("replay", replays)):
                for side, fn in sides:
                    best[name][side] = max(best[name][side], timed(fn, items))
            first = json.loads(run(envelopes[0]))
            assert first["status"] == "succeeded" and first["audit_hash"]
            assert first == json.loads(run(replays[0]))
        print("%-8s %14s %14s %8s" % ("", "kernel ops/s", "sqlite3 ops/s", "ratio"))
        ok = True
        for name, (engine, baseline) in best.items():
            ratio = engine / baseline
            ok = ok and ratio > GOAL
            print("%-8s %14.0f %14.0f %8.2f" % (name, engine, baseline, ratio))
        print("best of %d rounds of %d commands; goal: ratio > %.1f for both: %s"
              % (ROUNDS, COMMANDS, GOAL, "met" if ok else "NOT met"))


if __name__ == "__main__":
    main()
