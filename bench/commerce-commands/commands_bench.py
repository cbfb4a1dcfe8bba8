"""checkout.commit and ledger.post through Commerce.execute_kernel_command
against the same statements through Python's sqlite3, hashlib and json.

On two database files made by Commerce (same schema and connection
settings) and seeded alike:

- checkout.commit: ready carts of 3 lines each, checked out one per command
  in apply mode (receipt lookup, savepoint, the cart and its lines read, the
  guest customer looked up and made, the order and its 3 lines written and
  confirmed, the cart completed, the outbox row, the audit link and the
  receipt, in one "BEGIN IMMEDIATE" transaction), against sqlite3 running
  the same kinds of statements, the receipt canonicalised with
  json.dumps(sort_keys=True) and hashed with hashlib.sha256;
- ledger.post: draft entries of 50 lines each, posted one per command
  (the entry and its lines read, the period's status read, 50 accounts read
  and their balances moved, the status written, the outbox row, the audit
  link and the receipt), against the same statements through sqlite3 with
  the amounts in Decimal.

Goal: both at least as fast (ratio >= 1.0). Engine and baseline run in
alternating chunks, so a busy machine slows both alike. Prints the rates and
the ratios:

    python bench/commerce-commands/commands_bench.py [carts] [entries]
"""
import datetime
import hashlib
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import uuid
from decimal import Decimal

import kestrune_embedded as ke

CARTS = int(sys.argv[1]) if len(sys.argv) > 1 else 300
ENTRIES = int(sys.argv[2]) if len(sys.argv) > 2 else 200
LINES = 50
CHUNKS = 4
POLICY = json.dumps({"version": "bench", "commands": {"checkout.commit": {}, "ledger.post": {}}})
GOALS = {"checkout.commit": 1.0, "ledger.post": 1.0}


def now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="microseconds")


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY"):
        conn.execute("PRAGMA " + pragma)
    return conn


def envelope(command_type, payload, key):
    return json.dumps({"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": key,
                       "command_type": command_type, "principal": PRINCIPAL,
                       "store_id": "s", "mode": "apply", "issued_at": "2026-01-01T00:00:00Z", "payload": payload})


# The principal every command is sent by, and where the engine binds its keys.
PRINCIPAL = {"id": "bench", "kind": "system", "tenant_id": "t"}
SCOPE = json.dumps([PRINCIPAL["tenant_id"], PRINCIPAL["id"]], separators=(",", ":"))
FIND_RECEIPT = ("SELECT receipt, request_hash FROM kernel_receipts WHERE idempotency_key = ? AND "
                "(idempotency_scope = ? OR idempotency_scope IS NULL) ORDER BY idempotency_scope IS NOT NULL LIMIT 1")


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def sha256_hex(text):
    return hashlib.sha256(text.encode()).hexdigest()


def store_receipt(conn, key, command_type, request_hash, result, aggregate_type, aggregate_id, event_id, started):
    """Receipt lookup is done by the caller; this is the audit link and the upsert."""
    receipt = {"contract_version": "1.0", "receipt_id": str(uuid.uuid4()), "command_id": str(uuid.uuid4()),
               "idempotency_key": key, "command_type": command_type, "status": "succeeded", "result": result,
               "error_code": None, "error_message": None, "retry": "same_key", "aggregate_type": aggregate_type,
               "aggregate_id": aggregate_id, "version_before": None, "version_after": None,
               "event_ids": [event_id], "policy": {"policy_version": "bench", "decision_id": str(uuid.uuid4()),
                                                   "allowed": True, "reason_codes": []},
               "audit_hash": None, "started_at": started, "completed_at": now()}
    last = conn.execute("SELECT audit_hash FROM kernel_receipt_audit_log ORDER BY sequence DESC LIMIT 1").fetchone()
    previous = last[0] if last else None
    audit = sha256_hex(canonical({"algorithm": "sha256-jcs-v1", "previous_audit_hash": previous,
                                  "request_hash": request_hash, "receipt": receipt}))
    conn.execute("INSERT INTO kernel_receipt_audit_log (receipt_id, command_id, idempotency_key, request_hash,"
                 " previous_audit_hash, audit_hash, receipt, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 (receipt["receipt_id"], receipt["command_id"], key, request_hash, previous, audit,
                  canonical(receipt), receipt["completed_at"]))
    receipt["audit_hash"] = audit
    # The engine's store statement: the row of the key and scope is replaced,
    # as is an older file's unscoped one.
    updates = ("command_id = excluded.command_id, command_type = excluded.command_type,"
               " contract_version = excluded.contract_version, request_hash = excluded.request_hash,"
               " status = excluded.status, receipt = excluded.receipt, completed_at = excluded.completed_at")
    conn.execute("INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version,"
                 " request_hash, status, receipt, created_at, completed_at, idempotency_scope) VALUES"
                 " (?, ?, ?, '1.0', ?, 'succeeded', ?, ?, ?, ?)"
                 " ON CONFLICT(idempotency_key, idempotency_scope) DO UPDATE SET " + updates +
                 " ON CONFLICT(idempotency_key) WHERE idempotency_scope IS NULL DO UPDATE SET " + updates,
                 (receipt["command_id"], key, command_type, request_hash, canonical(receipt), started,
                  receipt["completed_at"], SCOPE))
    return receipt


def outbox(conn, event_type, aggregate_type, aggregate_id, payload, key):
    row_id = str(uuid.uuid4())
    conn.execute("INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, command_id,"
                 " idempotency_key, principal_type, principal_id, created_at, attempts) VALUES"
                 " (?, ?, ?, ?, ?, ?, ?, 'system', 'bench', ?, 0)",
                 (row_id, event_type, aggregate_type, aggregate_id, canonical(payload), str(uuid.uuid4()), key, now()))
    return row_id


def request_hash(command_type, payload):
    return sha256_hex(canonical({"contract_version": "1.0", "command_type": command_type,
                                 "principal": {"id": "bench", "kind": "system", "tenant_id": "t",
                                               "delegated_by": None, "capabilities": []},
                                 "store_id": "s", "expected_version": None, "policy_version": None,
                                 "approval": None, "authority": None, "deadline": None, "payload": payload}))


# ---- checkout.commit ---------------------------------------------------------

def baseline_checkout(conn, cart_id, key):
    payload = {"cart_id": cart_id}
    started = now()
    rh = request_hash("checkout.commit", payload)
    conn.execute("BEGIN IMMEDIATE")
    conn.execute(FIND_RECEIPT, (key, SCOPE)).fetchone()
    conn.execute("SAVEPOINT kernel_checkout_apply")
    cart = conn.execute("SELECT * FROM carts WHERE id = ?", (cart_id,)).fetchone()
    columns = [d[0] for d in conn.execute("SELECT * FROM carts LIMIT 0").description]
    cart = dict(zip(columns, cart))
    items = conn.execute("SELECT sku, name, quantity, unit_price FROM cart_items WHERE cart_id = ?"
                         " ORDER BY created_at, rowid", (cart_id,)).fetchall()
    found = conn.execute("SELECT id FROM customers WHERE email = ?", (cart["customer_email"],)).fetchone()
    stamp = now()
    customer_id = found[0] if found else str(uuid.uuid4())
    if not found:
        conn.execute("INSERT INTO customers (id, email, first_name, last_name, created_at, updated_at)"
                     " VALUES (?, ?, 'Guest', 'Customer', ?, ?)", (customer_id, cart["customer_email"], stamp, stamp))
    order_id = str(uuid.uuid4())
    number = "ORD-%d-%s" % (time.time_ns() // 1000, order_id[:8])
    total = sum(Decimal(price) * quantity for _, _, quantity, price in items)
    conn.execute("INSERT INTO orders (id, order_number, customer_id, status, payment_status, total_amount,"
                 " currency, created_at, updated_at) VALUES (?, ?, ?, 'pending', 'pending', ?, 'USD', ?, ?)",
                 (order_id, number, customer_id, str(total), stamp, stamp))
    for sku, name, quantity, price in items:
        conn.execute("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total,"
                     " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     (str(uuid.uuid4()), order_id, str(uuid.uuid4()), sku, name, quantity, price,
                      str(Decimal(price) * quantity), stamp))
    conn.execute("UPDATE orders SET status = 'confirmed', payment_status = 'pending', updated_at = ?,"
                 " version = version + 1 WHERE id = ?", (stamp, order_id))
    conn.execute("UPDATE carts SET status = 'completed', order_id = ?, order_number = ?, completed_at = ?,"
                 " updated_at = ?, customer_id = ? WHERE id = ?", (order_id, number, stamp, stamp, customer_id, cart_id))
    conn.execute("RELEASE SAVEPOINT kernel_checkout_apply")
    result = {"cart_id": cart_id, "order_id": order_id, "order_number": number, "payment_id": None,
              "total_charged": str(total), "currency": "USD"}
    event = outbox(conn, "checkout.committed.v1", "checkout", cart_id,
                   {"cart_id": cart_id, "order_id": order_id, "order_number": number, "total": str(total),
                    "currency": "USD", "payment_status": "pending"}, key)
    receipt = store_receipt(conn, key, "checkout.commit", rh, result, "checkout", cart_id, event, started)
    conn.execute("COMMIT")
    return canonical(receipt)


def seed_carts(shop, n):
    ids = []
    for i in range(n):
        cart = shop.carts.create(customer_email="guest%d@example.com" % i)
        for sku in ("A", "B", "C"):
            shop.carts.add_item(cart.id, ke.AddCartItemInput("SKU-" + sku, "Item " + sku, 2, "9.99"))
        ids.append(shop.carts.set_shipping_address(
            cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US")).id)
    return ids


# ---- ledger.post -------------------------------------------------------------

def seed_ledger(path, n):
    conn = connection(path)
    today = datetime.date.today()
    period = str(uuid.uuid4())
    stamp = now()
    conn.execute("INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status,"
                 " created_at, updated_at) VALUES (?, 'P', ?, 1, ?, ?, 'open', ?, ?)",
                 (period, today.year, str(today - datetime.timedelta(days=10)), str(today + datetime.timedelta(days=10)),
                  stamp, stamp))
    accounts = []
    for i, kind in enumerate(("asset", "liability", "equity", "revenue", "expense") * 10):
        account_id = str(uuid.uuid4())
        side = "debit" if kind in ("asset", "expense") else "credit"
        conn.execute("INSERT INTO gl_accounts (id, account_number, name, account_type, normal_balance, currency,"
                     " current_balance, status, is_header, is_posting, created_at, updated_at)"
                     " VALUES (?, ?, ?, ?, ?, 'USD', '0', 'active', 0, 1, ?, ?)",
                     (account_id, str(1000 + i), "A%d" % i, kind, side, stamp, stamp))
        accounts.append(account_id)
    entries = []
    conn.execute("BEGIN")
    for e in range(n):
        entry_id = str(uuid.uuid4())
        conn.execute("INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source,"
                     " description, total_debits, total_credits, is_balanced, status, created_at, updated_at)"
                     " VALUES (?, ?, ?, ?, 'standard', 'manual', 'bench', '250.00', '250.00', 1, 'draft', ?, ?)",
                     (entry_id, "JE-%06d" % e, str(today), period, stamp, stamp))
        for line in range(LINES):
            debit, credit = ("10.00", "0") if line % 2 == 0 else ("0", "10.00")
            conn.execute("INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id,"
                         " account_number, account_name, description, debit_amount, credit_amount, currency,"
                         " created_at) VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, 'USD', ?)",
                         (str(uuid.uuid4()), entry_id, line + 1, accounts[line], str(1000 + line), "A%d" % line,
                          debit, credit, stamp))
        entries.append(entry_id)
    conn.execute("COMMIT")
    conn.close()
    return entries


DEBIT_NORMAL = {"asset", "expense"}


def baseline_post(conn, entry_id, key):
    payload = {"journal_entry_id": entry_id, "posted_by": "bench"}
    started = now()
    rh = request_hash("ledger.post", payload)
    conn.execute("BEGIN IMMEDIATE")
    conn.execute(FIND_RECEIPT, (key, SCOPE)).fetchone()
    entry = conn.execute("SELECT * FROM gl_journal_entries WHERE id = ?", (entry_id,)).fetchone()
    columns = [d[0] for d in conn.execute("SELECT * FROM gl_journal_entries LIMIT 0").description]
    entry = dict(zip(columns, entry))
    lines = conn.execute("SELECT * FROM gl_journal_entry_lines WHERE journal_entry_id = ? ORDER BY line_number",
                         (entry_id,)).fetchall()
    line_columns = [d[0] for d in conn.execute("SELECT * FROM gl_journal_entry_lines LIMIT 0").description]
    lines = [dict(zip(line_columns, line)) for line in lines]
    debits = sum(Decimal(line["debit_amount"]) for line in lines)
    credits = sum(Decimal(line["credit_amount"]) for line in lines)
    assert entry["status"] == "draft" and debits == credits == Decimal(entry["total_debits"])
    conn.execute("SELECT status FROM gl_periods WHERE id = ?", (entry["period_id"],)).fetchone()
    for line in lines:
        kind, balance = conn.execute("SELECT account_type, current_balance FROM gl_accounts WHERE id = ?",
                                     (line["account_id"],)).fetchone()
        debit, credit = Decimal(line["debit_amount"]), Decimal(line["credit_amount"])
        change = debit - credit if kind in DEBIT_NORMAL else credit - debit
        conn.execute("UPDATE gl_accounts SET current_balance = ? WHERE id = ?",
                     (str(Decimal(balance) + change), line["account_id"]))
    conn.execute("UPDATE gl_journal_entries SET status = 'posted', posted_at = ?, posted_by = ? WHERE id = ?"
                 " AND status = 'draft'", (started, "bench", entry_id))
    event = outbox(conn, "ledger.journal_entry_posted.v1", "journal_entry", entry_id,
                   {"journal_entry_id": entry_id, "entry_number": entry["entry_number"], "source": "manual",
                    "total_debits": entry["total_debits"], "total_credits": entry["total_credits"],
                    "line_count": len(lines), "posted_by": "bench", "status": "posted"}, key)
    entry.update(status="posted", posted_at=started, posted_by="bench", lines=lines)
    receipt = store_receipt(conn, key, "ledger.post", rh, entry, "journal_entry", entry_id, event, started)
    conn.execute("COMMIT")
    return canonical(receipt)


def timed(work, items):
    start = time.perf_counter()
    for item in items:
        work(item)
    return time.perf_counter() - start


def race(name, engine, baseline, items):
    engine_s = baseline_s = 0.0
    size = max(1, len(items) // CHUNKS)
    for c in range(0, len(items), size):
        chunk = items[c:c + size]
        engine_s += timed(engine, chunk)
        baseline_s += timed(baseline, chunk)
    rate_e, rate_b = len(items) / engine_s, len(items) / baseline_s
    ratio = rate_e / rate_b
    print("%-16s engine %8.0f/s  sqlite3 %8.0f/s  ratio %.2f (goal %.1f) %s"
          % (name, rate_e, rate_b, ratio, GOALS[name], "ok" if ratio >= GOALS[name] else "below goal"))


def main():
    folder = tempfile.mkdtemp(prefix="kestrune_commands_bench_")
    try:
        engine_path, baseline_path = os.path.join(folder, "engine.db"), os.path.join(folder, "baseline.db")
        shop = ke.Commerce(engine_path)
        carts = seed_carts(shop, CARTS)
        entries = seed_ledger(engine_path, ENTRIES)
        del shop
        shutil.copy(engine_path, baseline_path)
        for suffix in ("-wal", "-shm"):
            if os.path.exists(engine_path + suffix):
                shutil.copy(engine_path + suffix, baseline_path + suffix)
        shop = ke.Commerce(engine_path)
        conn = connection(baseline_path)

        def engine_checkout(cart_id):
            receipt = json.loads(shop.execute_kernel_command(
                envelope("checkout.commit", {"cart_id": cart_id}, "c-" + cart_id), POLICY))
            assert receipt["status"] == "succeeded", receipt

        def engine_post(entry_id):
            receipt = json.loads(shop.execute_kernel_command(
                envelope("ledger.post", {"journal_entry_id": entry_id, "posted_by": "bench"}, "p-" + entry_id),
                POLICY))
            assert receipt["status"] == "succeeded", receipt

        print("checkout.commit of %d carts (3 lines), ledger.post of %d entries (%d lines)" % (CARTS, ENTRIES, LINES))
        race("checkout.commit", engine_checkout, lambda c: baseline_checkout(conn, c, "c-" + c), carts)
        race("ledger.post", engine_post, lambda e: baseline_post(conn, e, "p-" + e), entries)
        conn.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
