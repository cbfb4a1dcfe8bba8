"""Governed escrow commands through the kernel against the same rows written
through Python's sqlite3, with hashlib and json computing the request hash,
the receipt and the audit chain.

On two database files made by Commerce (same schema and connection
settings), measures:

- rounds: a2a.escrow.create, a2a.escrow.fund and a2a.escrow.release of one
  escrow (three governed commands, each one "BEGIN IMMEDIATE" unit: receipt
  lookup, the escrow inserted or loaded in its scope, its status and expiry
  checked, the guarded UPDATE, one outbox row, the audit entry and the stored
  receipt) against sqlite3 running the same statements, the payload and
  receipt written with json.dumps(sort_keys=True) and hashed with hashlib;
- evidence: a2a.dispute.evidence.submit of 1 MiB contents to one open
  dispute (the content hashed for the request, for its digest, carried into
  the row, the receipt and its audit entry) against the same in sqlite3.

Goal: the kernel at least as fast as the baseline (ratio >= 1.0) for both.
The machine may be shared, so each side runs in alternating rounds and keeps
its best. Run with the built module on PYTHONPATH:

    python bench/escrow/escrow_bench.py [rounds per run] [evidence per run] [runs]
"""
import hashlib
import json
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timedelta, timezone

import kestrune_embedded as ke

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 300
EVIDENCE = int(sys.argv[2]) if len(sys.argv) > 2 else 40
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 4
GOAL = 1.0

CAPS = {"a2a.escrow.create": "escrow.create", "a2a.escrow.fund": "escrow.fund",
        "a2a.escrow.release": "escrow.release", "a2a.dispute.file": "dispute.file",
        "a2a.dispute.evidence.submit": "dispute.evidence"}
POLICY_DOC = {"version": "v1", "commands": {k: {"required_capabilities": [v]} for k, v in CAPS.items()}}
POLICY = json.dumps(POLICY_DOC)
OPERATOR = {"id": "ops", "kind": "agent", "tenant_id": "t1", "delegated_by": "owner", "capabilities": sorted(CAPS.values())}
BUYER_AGENT = dict(OPERATOR, id="buyer-agent", delegated_by="0xbuyer")
EXPIRES = (datetime.now(timezone.utc) + timedelta(days=30)).strftime("%Y-%m-%dT%H:%M:%SZ")
FAR = (datetime.now(timezone.utc) + timedelta(days=60)).strftime("%Y-%m-%dT%H:%M:%SZ")
FARTHER = (datetime.now(timezone.utc) + timedelta(days=90)).strftime("%Y-%m-%dT%H:%M:%SZ")


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def key_scope(principal):
    """Where the engine binds a receipt's key: [tenant or null, principal id]."""
    return json.dumps([principal.get("tenant_id") or None, principal["id"]], separators=(",", ":"),
                      ensure_ascii=False)


def now():
    return datetime.now(timezone.utc)


def column(at):
    return at.isoformat(timespec="microseconds")


def z(at):
    return at.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def envelope(command_type, payload, principal=OPERATOR):
    return json.dumps({"contract_version": "1.0", "command_id": str(uuid.uuid4()),
                       "idempotency_key": "k-" + uuid.uuid4().hex, "command_type": command_type,
                       "principal": principal, "store_id": "s1", "mode": "apply",
                       "issued_at": "2026-01-01T00:00:00Z", "payload": payload})


def create_payload(n):
    return {"buyer_address": "0xbuyer", "seller_address": "0xseller", "amount": "%d.50" % (n % 1000 + 1),
            "asset": "USDC", "network": "base", "expires_at": EXPIRES}


def evidence_payload(dispute_id, n, content):
    return {"dispute_id": dispute_id, "submitted_by": "0xbuyer", "evidence_type": "log", "title": "Log %d" % n,
            "content": content}


def connection(path):
    ke.Commerce(path)  # lays down the same schema
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


ESCROW_COLUMNS = ("id, status, quote_id, payment_id, buyer_address, seller_address, amount, "
                  "CAST(amount_decimal AS TEXT), asset, network, release_conditions, funded_at, released_at, "
                  "disputed_at, dispute_id, expires_at, auto_release_after, metadata, created_at, updated_at, "
                  "tenant_id, store_id")


def escrow_json(row):
    keys = ("id", "status", "quote_id", "payment_id", "buyer_address", "seller_address", "amount", "amount_decimal",
            "asset", "network", "release_conditions", "funded_at", "released_at", "disputed_at", "dispute_id",
            "expires_at", "auto_release_after", "metadata", "created_at", "updated_at", "tenant_id", "store_id")
    out = dict(zip(keys, row))
    out["release_conditions"] = json.loads(out["release_conditions"])
    out["metadata"] = json.loads(out["metadata"]) if out["metadata"] is not None else None
    for k in ("funded_at", "released_at", "disputed_at", "expires_at", "auto_release_after", "created_at",
              "updated_at"):
        if out[k] is not None:
            out[k] = z(datetime.fromisoformat(out[k]))
    return out


class Baseline:
    """One governed command at a time in Python: hash, policy, write unit."""

    def __init__(self, conn):
        self.conn = conn

    def run(self, text, semantic, body):
        env = json.loads(text)
        principal = env["principal"]
        request = {"contract_version": env["contract_version"], "command_type": env["command_type"],
                   "principal": {"id": principal["id"], "kind": principal["kind"],
                                 "tenant_id": principal.get("tenant_id"),
                                 "delegated_by": principal.get("delegated_by"),
                                 "capabilities": sorted(set(principal["capabilities"]))},
                   "store_id": env.get("store_id"), "expected_version": None, "policy_version": None,
                   "approval": None, "authority": None, "deadline": None, "payload": semantic(env["payload"])}
        request_hash = hashlib.sha256(canonical(request).encode()).hexdigest()
        policy = json.loads(POLICY)
        rule = policy["commands"][env["command_type"]]
        codes = ["policy.capability_missing:" + c for c in sorted(rule["required_capabilities"])
                 if c not in principal["capabilities"]]
        decision = {"policy_version": policy["version"], "decision_id": str(uuid.uuid4()), "allowed": not codes,
                    "reason_codes": codes}
        started = now()
        conn = self.conn
        conn.execute("PRAGMA defer_foreign_keys = ON")
        conn.execute("BEGIN IMMEDIATE")
        try:
            row = conn.execute("SELECT request_hash, receipt FROM kernel_receipts WHERE idempotency_key = ? AND "
                               "(idempotency_scope = ? OR idempotency_scope IS NULL) "
                               "ORDER BY idempotency_scope IS NOT NULL LIMIT 1",
                               (env["idempotency_key"], key_scope(principal))).fetchone()
            if row is not None:
                conn.execute("COMMIT")
                return row[1]
            result, aggregate_type, aggregate_id, events = body(conn, env, started, request_hash)
            event_ids = []
            for event_type, event_aggregate_type, event_aggregate, payload in events:
                event_ids.append(str(uuid.uuid4()))
                conn.execute("INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, "
                             "command_id, idempotency_key, principal_type, principal_id, correlation_id, "
                             "causation_id, created_at, published_at, attempts, last_error) VALUES (?, ?, ?, ?, ?, "
                             "?, ?, ?, ?, NULL, NULL, ?, NULL, 0, NULL)",
                             (event_ids[-1], event_type, event_aggregate_type, event_aggregate, canonical(payload),
                              env["command_id"], env["idempotency_key"], principal["kind"], principal["id"],
                              column(now())))
            completed = now()
            receipt = {"contract_version": "1.0", "receipt_id": str(uuid.uuid4()), "command_id": env["command_id"],
                       "idempotency_key": env["idempotency_key"], "command_type": env["command_type"],
                       "status": "succeeded", "result": result, "error_code": None, "error_message": None,
                       "retry": "same_key", "aggregate_type": aggregate_type, "aggregate_id": aggregate_id,
                       "version_before": None, "version_after": None, "event_ids": event_ids, "policy": decision,
                       "audit_hash": None, "started_at": z(started), "completed_at": z(completed)}
            previous = conn.execute("SELECT audit_hash FROM kernel_receipt_audit_log ORDER BY sequence DESC LIMIT 1"
                                    ).fetchone()
            previous = previous[0] if previous else None
            hashed = canonical(receipt)
            link = ('{"algorithm":"sha256-jcs-v1","previous_audit_hash":%s,"receipt":%s,"request_hash":"%s"}'
                    % (json.dumps(previous), hashed, request_hash))
            audit = hashlib.sha256(link.encode()).hexdigest()
            conn.execute("INSERT INTO kernel_receipt_audit_log (receipt_id, command_id, idempotency_key, "
                         "request_hash, previous_audit_hash, audit_hash, receipt, created_at) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?)",
                         (receipt["receipt_id"], env["command_id"], env["idempotency_key"], request_hash, previous,
                          audit, hashed, column(completed)))
            receipt["audit_hash"] = audit
            text_out = canonical(receipt)
            conn.execute("INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
                         "request_hash, status, receipt, created_at, completed_at, idempotency_scope) VALUES "
                         "(?, ?, ?, '1.0', ?, 'succeeded', ?, ?, ?, ?)",
                         (env["command_id"], env["idempotency_key"], env["command_type"], request_hash, text_out,
                          column(started), column(completed), key_scope(principal)))
            conn.execute("COMMIT")
            return text_out
        except BaseException:
            conn.execute("ROLLBACK")
            raise

    # ---- the command bodies

    def create(self, text):
        def semantic(p):
            return {"quote_id": None, "payment_id": None, "buyer_address": p["buyer_address"],
                    "seller_address": p["seller_address"], "amount": p["amount"], "asset": p["asset"],
                    "network": p["network"], "release_conditions": [], "expires_at": p["expires_at"],
                    "auto_release_after": None, "metadata": None}

        def body(conn, env, at, _):
            p = env["payload"]
            digits = p["amount"].rstrip("0").rstrip(".") if "." in p["amount"] else p["amount"]
            legacy = int(digits.replace(".", ""))
            escrow_id = str(uuid.uuid4())
            conn.execute("INSERT INTO a2a_escrows (id, status, quote_id, payment_id, buyer_address, seller_address, "
                         "amount, amount_decimal, asset, network, release_conditions, funded_at, released_at, "
                         "disputed_at, dispute_id, expires_at, auto_release_after, metadata, created_at, updated_at, "
                         "tenant_id, store_id) VALUES (?, 'created', NULL, NULL, ?, ?, ?, ?, ?, ?, '[]', NULL, NULL, "
                         "NULL, NULL, ?, NULL, NULL, ?, ?, ?, ?)",
                         (escrow_id, p["buyer_address"], p["seller_address"], legacy, p["amount"], p["asset"],
                          p["network"], column(datetime.fromisoformat(p["expires_at"].replace("Z", "+00:00"))),
                          column(at), column(at), env["principal"]["tenant_id"], env["store_id"]))
            row = conn.execute("SELECT %s FROM a2a_escrows WHERE id = ? AND tenant_id = ? AND store_id = ?"
                               % ESCROW_COLUMNS, (escrow_id, "t1", "s1")).fetchone()
            e = escrow_json(row)
            event = {k: e[k] for k in ("quote_id", "payment_id", "buyer_address", "seller_address", "asset",
                                       "network")}
            event.update(escrow_id=escrow_id, amount_decimal=e["amount_decimal"], status="created")
            return e, "a2a_escrow", escrow_id, [("a2a.escrow_created.v1", "a2a_escrow", escrow_id, event)]
        return self.run(text, semantic, body)

    def transition(self, text, to_status, stamp, guard, event_type):
        def body(conn, env, at, _):
            escrow_id = env["payload"]["escrow_id"]
            row = conn.execute("SELECT %s FROM a2a_escrows WHERE id = ? AND tenant_id = ? AND store_id = ?"
                               % ESCROW_COLUMNS, (escrow_id, env["principal"]["tenant_id"], env["store_id"])
                               ).fetchone()
            e = escrow_json(row)
            assert e["status"] in guard and datetime.fromisoformat(e["expires_at"].replace("Z", "+00:00")) > at
            changed = conn.execute("UPDATE a2a_escrows SET status = '%s', %s = ?, updated_at = ? WHERE id = ? AND "
                                   "status IN (%s)" % (to_status, stamp, ", ".join("'%s'" % s for s in guard)),
                                   (column(at), column(at), escrow_id)).rowcount
            assert changed == 1
            e.update(status=to_status, updated_at=z(at))
            e[stamp] = z(at)
            event = {k: e[k] for k in ("quote_id", "payment_id", "buyer_address", "seller_address", "asset",
                                       "network", "amount_decimal")}
            event.update(escrow_id=escrow_id, status=to_status)
            if to_status == "released":
                event["amount"] = str(e["amount"])
            else:
                event["reason"] = None
            return e, "a2a_escrow", escrow_id, [(event_type, "a2a_escrow", escrow_id, event)]
        return self.run(text, lambda p: {"escrow_id": p["escrow_id"]}, body)

    def fund(self, text):
        return self.transition(text, "active", "funded_at", ("created",), "a2a.escrow_funded.v1")

    def release(self, text):
        return self.transition(text, "released", "released_at", ("funded", "active"), "a2a.escrow_released.v1")

    def evidence(self, text):
        def semantic(p):
            return dict(p, description=None)

        def body(conn, env, at, request_hash):
            p = env["payload"]
            row = conn.execute("SELECT id, status, claimant_address, respondent_address, evidence_deadline FROM "
                               "a2a_disputes WHERE id = ? AND tenant_id = ? AND store_id = ?",
                               (p["dispute_id"], "t1", "s1")).fetchone()
            assert row[1] in ("filed", "evidence_period", "under_review") and p["submitted_by"] in row[2:4]
            evidence = {"id": "evd_" + request_hash[:32], "tenant_id": "t1", "store_id": "s1",
                        "dispute_id": row[0], "submitted_by": p["submitted_by"],
                        "evidence_type": p["evidence_type"].strip(), "title": p["title"].strip(),
                        "description": None, "content": p["content"],
                        "content_hash": "sha256:" + hashlib.sha256(p["content"].encode()).hexdigest(),
                        "created_at": z(at)}
            conn.execute("INSERT INTO a2a_dispute_evidence (id, tenant_id, store_id, dispute_id, submitted_by, "
                         "evidence_type, title, description, content, content_hash, created_at) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
                         (evidence["id"], "t1", "s1", row[0], evidence["submitted_by"], evidence["evidence_type"],
                          evidence["title"], evidence["content"], evidence["content_hash"], column(at)))
            conn.execute("UPDATE a2a_disputes SET status = CASE WHEN status = 'filed' THEN 'evidence_period' ELSE "
                         "status END, updated_at = ? WHERE id = ? AND tenant_id = ? AND store_id = ?",
                         (column(at), row[0], "t1", "s1"))
            event = {k: evidence[k] for k in ("dispute_id", "submitted_by", "evidence_type", "title",
                                              "content_hash")}
            event["evidence_id"] = evidence["id"]
            return evidence, "a2a_dispute_evidence", row[0], [
                ("a2a.dispute_evidence_submitted.v1", "a2a_dispute", row[0], event)]
        return self.run(text, semantic, body)


def open_dispute(commerce):
    """A funded escrow with a dispute open until long after the bench."""
    run = lambda text: json.loads(commerce.execute_kernel_command(text, POLICY))
    escrow = run(envelope("a2a.escrow.create", create_payload(0)))["result"]["id"]
    assert run(envelope("a2a.escrow.fund", {"escrow_id": escrow}))["status"] == "succeeded"
    dispute = run(envelope("a2a.dispute.file", {
        "escrow_id": escrow, "claimant_address": "0xbuyer", "reason": "late", "category": "delivery",
        "evidence_deadline": FAR, "review_deadline": FARTHER}, BUYER_AGENT))
    assert dispute["status"] == "succeeded", dispute
    return dispute["result"]["id"]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        commerce = ke.Commerce(os.path.join(tmp, "kernel.db"))
        engine_dispute = open_dispute(commerce)
        base_path = os.path.join(tmp, "baseline.db")
        conn = connection(base_path)
        base_dispute = open_dispute(ke.Commerce(base_path))
        baseline = Baseline(conn)
        execute = lambda text: commerce.execute_kernel_command(text, POLICY)

        def engine_round(n):
            escrow = json.loads(execute(envelope("a2a.escrow.create", create_payload(n))))["result"]["id"]
            execute(envelope("a2a.escrow.fund", {"escrow_id": escrow}))
            assert json.loads(execute(envelope("a2a.escrow.release", {"escrow_id": escrow})))["status"] == "succeeded"

        def baseline_round(n):
            escrow = json.loads(baseline.create(envelope("a2a.escrow.create", create_payload(n))))["result"]["id"]
            baseline.fund(envelope("a2a.escrow.fund", {"escrow_id": escrow}))
            assert json.loads(baseline.release(envelope("a2a.escrow.release", {"escrow_id": escrow})))["status"] \
                == "succeeded"

        content = "x" * (1 << 20)
        counter = [0]

        def engine_evidence(_):
            counter[0] += 1
            receipt = json.loads(execute(envelope("a2a.dispute.evidence.submit",
                                                  evidence_payload(engine_dispute, counter[0], content),
                                                  BUYER_AGENT)))
            assert receipt["status"] == "succeeded", receipt

        def baseline_evidence(_):
            counter[0] += 1
            receipt = json.loads(baseline.evidence(envelope("a2a.dispute.evidence.submit",
                                                            evidence_payload(base_dispute, counter[0], content),
                                                            BUYER_AGENT)))
            assert receipt["status"] == "succeeded", receipt

        best = {"rounds": [0.0, 0.0], "evidence": [0.0, 0.0]}
        for run_ in range(RUNS):
            for name, count, sides in (("rounds", ROUNDS, [(0, engine_round), (1, baseline_round)]),
                                       ("evidence", EVIDENCE, [(0, engine_evidence), (1, baseline_evidence)])):
                if run_ % 2:
                    sides.reverse()
                for side, fn in sides:
                    start = time.perf_counter()
                    for n in range(count):
                        fn(n)
                    best[name][side] = max(best[name][side], count / (time.perf_counter() - start))
        print("%-9s %14s %14s %8s" % ("", "kernel /s", "sqlite3 /s", "ratio"))
        ok = True
        for name, (engine, base) in best.items():
            ratio = engine / base
            ok = ok and ratio >= GOAL
            print("%-9s %14.1f %14.1f %8.2f" % (name, engine, base, ratio))
        print("rounds = create+fund+release per second; evidence = 1 MiB submissions per second")
        print("best of %d runs; goal: ratio >= %.1f for both: %s" % (RUNS, GOAL, "met" if ok else "NOT met"))


if __name__ == "__main__":
    main()
