"""Erc8004 against the same statements through Python's sqlite3.

On two database files with the same schema and connection settings (WAL,
synchronous NORMAL, foreign keys on), each holding 10,000 identities and
10,000 feedback rows:

- register_identity: the engine's INSERT and read-back against sqlite3
  running the same INSERT and "SELECT * ... WHERE agent_registry = ? AND
  agent_id = ?", the row made into a record the way the engine reads it
  (UUID and instants parsed, the proof type and flag checked, the chain id
  taken as unsigned);
- get_identity: that SELECT and record, by key;
- list_identities: the 100 newest identities of one registry (100 of the
  10,000), "... WHERE 1=1 AND agent_registry = ? ORDER BY created_at DESC
  LIMIT ? OFFSET ?", each row made into a record;
- feedback_summary: one agent's 10,000 feedback rows from 100 clients,
  "SELECT value, value_decimals ... AND client_address IN (...) AND
  is_revoked = 0", brought to the largest scale and summed in Python.

Each figure is the best of five rounds (writes: five rounds of 2,000 new
identities).

Goals: writes at least as fast (ratio >= 1.0), reads 1.5 times as fast, the
summary 3 times as fast. Prints the rates and the ratios:

    python bench/agents/erc8004_bench.py [identities]
"""
import os
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone

import kestrune_embedded as ke

IDENTITIES = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
FEEDBACK = 10000
REGISTRIES = 100
CLIENTS = 100
READS = 20000
LIST_CALLS = 500
SUMMARY_CALLS = 50
ROUNDS = 5
GOALS = {"register_identity": 1.0, "get_identity": 1.5, "list_identities": 1.5, "feedback_summary": 3.0}

INSERT_IDENTITY = (
    "INSERT INTO agent_identities (id, agent_registry, agent_id, agent_uri, agent_wallet, owner_address, "
    "agent_card_id, registration, registration_hash, wallet_proof_type, wallet_proof, wallet_proof_chain_id, "
    "wallet_proof_deadline, active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
BY_KEY = "SELECT * FROM agent_identities WHERE agent_registry = ? AND agent_id = ?"
LIST = ("SELECT * FROM agent_identities WHERE 1=1 AND agent_registry = ? ORDER BY created_at DESC "
        "LIMIT ? OFFSET ?")
INSERT_FEEDBACK = (
    "INSERT INTO agent_feedback (id, agent_registry, agent_id, client_address, feedback_index, value, "
    "value_decimals, tag1, tag2, endpoint, feedback_uri, feedback_hash, is_revoked, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)")
PROOF_TYPES = {"eip_712": "eip_712", "eip712": "eip_712", "erc_1271": "erc_1271", "erc1271": "erc_1271"}
U64 = (1 << 64) - 1


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    return conn


def instant(text):
    return datetime.fromisoformat(text)


class Identity:
    """The baseline's record: the row read as the engine reads it."""
    __slots__ = ("id", "agent_registry", "agent_id", "agent_uri", "agent_wallet", "owner_address", "agent_card_id",
                 "registration", "registration_hash", "wallet_proof_type", "wallet_proof", "wallet_proof_chain_id",
                 "wallet_proof_deadline", "active", "created_at", "updated_at")

    def __init__(self, row):
        (rid, self.agent_registry, self.agent_id, self.agent_uri, self.agent_wallet, self.owner_address, card,
         self.registration, self.registration_hash, proof_type, self.wallet_proof, chain_id, deadline, active,
         created_at, updated_at) = row
        self.id = str(uuid.UUID(rid))
        self.agent_card_id = str(uuid.UUID(card)) if card else None
        self.wallet_proof_type = PROOF_TYPES[proof_type] if proof_type is not None else None
        self.wallet_proof_chain_id = str(chain_id & U64) if chain_id is not None else None
        self.wallet_proof_deadline = instant(deadline) if deadline else None
        self.active = active == 1
        self.created_at = instant(created_at)
        self.updated_at = instant(updated_at)


def baseline_register(conn, registry, agent_id, chain_id):
    now = datetime.now(timezone.utc).isoformat()
    conn.execute(INSERT_IDENTITY, (str(uuid.uuid4()), registry, agent_id, "https://agents.example/" + agent_id,
                                   "0xwallet" + agent_id, None, None, None, None, "eip_712", "0xproof",
                                   int(chain_id) - (1 << 64) if int(chain_id) >> 63 else int(chain_id), None, 1,
                                   now, now))
    return Identity(conn.execute(BY_KEY, (registry, agent_id)).fetchone())


def baseline_get(conn, registry, agent_id):
    row = conn.execute(BY_KEY, (registry, agent_id)).fetchone()
    return Identity(row) if row else None


def baseline_list(conn, registry):
    return [Identity(row) for row in conn.execute(LIST, (registry, 100, 0))]


def baseline_summary(conn, registry, agent_id, clients):
    sql = ("SELECT value, value_decimals FROM agent_feedback WHERE agent_registry = ? AND agent_id = ? AND "
           "client_address IN (" + ", ".join("?" * len(clients)) + ") AND is_revoked = 0")
    rows = conn.execute(sql, (registry, agent_id, *clients)).fetchall()
    if not rows:
        return 0, 0, 0
    scale = max(d & 0xFF for _, d in rows)
    total = sum(v * 10 ** (scale - (d & 0xFF)) for v, d in rows)
    return len(rows), total, scale


def seed_feedback(conn, registry, agent_id):
    """10,000 feedback rows from 100 clients, with decimals 0 to 3."""
    stamp = datetime.now(timezone.utc).isoformat()
    conn.execute("BEGIN")
    conn.executemany(INSERT_FEEDBACK, [
        (str(uuid.uuid4()), registry, agent_id, "0xclient%03d" % (n % CLIENTS), n // CLIENTS + 1, (n * 7919) % 5000 - 900,
         n % 4, None, None, None, None, None, stamp) for n in range(FEEDBACK)])
    conn.execute("COMMIT")


def rate(fn, n, rounds=ROUNDS):
    """Calls per second of fn(0) ... fn(n - 1), in the best of `rounds` rounds
    (round r calls fn(r * n) ... on, so writes never repeat a key): on a
    shared machine the best round is the one least disturbed by others."""
    best = 0.0
    for r in range(rounds):
        start = time.perf_counter()
        for i in range(r * n, (r + 1) * n):
            fn(i)
        elapsed = time.perf_counter() - start
        best = max(best, n / elapsed if elapsed > 0 else float("inf"))
    return best


def main():
    work = tempfile.mkdtemp(prefix="erc8004_bench_")
    engine_path, base_path = os.path.join(work, "engine.db"), os.path.join(work, "baseline.db")
    shop = ke.Commerce(engine_path)
    ke.Commerce(base_path)
    engine_conn, conn = connection(engine_path), connection(base_path)
    agents = shop.erc8004
    registries = ["eip155:8453:0x%040x" % n for n in range(REGISTRIES)]
    chain = "18446744073709551615"

    def key(i):
        return registries[i % REGISTRIES], "agent-%06d" % i

    results = {}
    results["register_identity"] = (
        rate(lambda i: agents.register_identity(*key(i), "https://agents.example/%d" % i, agent_wallet="0xw%d" % i,
                                                wallet_proof_type="eip712", wallet_proof="0xproof",
                                                wallet_proof_chain_id=chain), IDENTITIES // ROUNDS),
        rate(lambda i: baseline_register(conn, *key(i), chain), IDENTITIES // ROUNDS))
    assert agents.count_identities() == str(IDENTITIES)
    assert conn.execute("SELECT COUNT(*) FROM agent_identities").fetchone()[0] == IDENTITIES

    picks = [(i * 7727) % IDENTITIES for i in range(READS * ROUNDS)]
    assert agents.get_identity(*key(5)).wallet_proof_chain_id == baseline_get(conn, *key(5)).wallet_proof_chain_id
    results["get_identity"] = (rate(lambda i: agents.get_identity(*key(picks[i])), READS),
                               rate(lambda i: baseline_get(conn, *key(picks[i])), READS))

    assert len(agents.list_identities(agent_registry=registries[3])) == len(baseline_list(conn, registries[3])) == 100
    results["list_identities"] = (
        rate(lambda i: agents.list_identities(agent_registry=registries[i % REGISTRIES]), LIST_CALLS) * 100,
        rate(lambda i: baseline_list(conn, registries[i % REGISTRIES]), LIST_CALLS) * 100)

    seed_feedback(engine_conn, registries[0], "agent-000000")
    seed_feedback(conn, registries[0], "agent-000000")
    clients = ["0xclient%03d" % n for n in range(CLIENTS)]
    summary = agents.feedback_summary(registries[0], "agent-000000", clients)
    count, total, scale = baseline_summary(conn, registries[0], "agent-000000", clients)
    assert (summary.count, summary.summary_value, summary.summary_value_decimals) == (str(count), str(total), scale)
    assert count == FEEDBACK
    results["feedback_summary"] = (
        rate(lambda i: agents.feedback_summary(registries[0], "agent-000000", clients), SUMMARY_CALLS) * FEEDBACK,
        rate(lambda i: baseline_summary(conn, registries[0], "agent-000000", clients), SUMMARY_CALLS) * FEEDBACK)

    print(f"{'operation':<40}{'engine/s':>12}{'sqlite3/s':>12}{'ratio':>8}")
    labels = {"register_identity": "Erc8004.register_identity",
              "get_identity": "Erc8004.get_identity",
              "list_identities": "Erc8004.list_identities (rows/s)",
              "feedback_summary": "Erc8004.feedback_summary (rows/s)"}
    for name, (engine, base) in results.items():
        ratio = engine / base
        print(f"{labels[name]:<40}{engine:>12.0f}{base:>12.0f}{ratio:>8.2f}  >= {GOALS[name]:.1f}  "
              + ("met" if ratio >= GOALS[name] else "MISSED"))


if __name__ == "__main__":
    main()
