"""Helpers of the commerce command tests: envelopes of the four command types,
a policy that allows them, the receipt as parsed JSON, and rows seeded with
plain SQL (billing cycles, draft journal entries, x402 intents)."""
import datetime
import json
import os
import sqlite3
import sys
import uuid
from decimal import Decimal

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(__file__)))
from file_shop import commerce, db_path, new_id, raw  # noqa: E402,F401

COMMANDS = ("subscriptions.charge", "checkout.commit", "ledger.post", "x402.settle")
POLICY = {"version": "v1", "commands": {name: {} for name in COMMANDS}}


def envelope(command_type, payload, key="key-1", mode="apply", **overrides):
    out = {
        "contract_version": "1.0",
        "command_id": str(uuid.uuid4()),
        "idempotency_key": key,
        "command_type": command_type,
        "principal": {"id": "agent-7", "kind": "agent", "tenant_id": "t1", "delegated_by": "owner-1"},
        "store_id": "s1",
        "mode": mode,
        "issued_at": "2026-01-01T00:00:00Z",
        "payload": payload,
    }
    out.update(overrides)
    return out


def run(commerce, env, policy=POLICY):
    text = commerce.execute_kernel_command(json.dumps(env), json.dumps(policy))
    receipt = json.loads(text)
    assert text == json.dumps(receipt, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return receipt


def run_text(commerce, env, policy=POLICY):
    return commerce.execute_kernel_command(json.dumps(env), json.dumps(policy))


def rejected(receipt, code, message=None):
    assert (receipt["status"], receipt["error_code"]) == ("rejected", code), receipt
    if message is not None:
        assert receipt["error_message"] == message
    assert receipt["retry"] == "never"
    assert receipt["started_at"] == receipt["completed_at"]


def succeeded(receipt):
    assert receipt["status"] == "succeeded", receipt
    assert receipt["retry"] == "same_key"
    assert receipt["error_code"] is None
    assert (receipt["version_before"], receipt["version_after"]) == (None, None)
    return receipt["result"]


def count(raw, table, where="1=1", params=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]


def receipts(raw):
    return count(raw, "kernel_receipts"), count(raw, "kernel_receipt_audit_log")


def outbox(raw, event_type):
    return [
        (row[0], row[1], json.loads(row[2]))
        for row in raw.execute(
            "SELECT id, aggregate_id, payload FROM kernel_outbox WHERE event_type = ? ORDER BY rowid", (event_type,)
        ).fetchall()
    ]


def stamp(delta_seconds=0):
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=delta_seconds)
    return at.isoformat(timespec="milliseconds")


# ---- Billing cycles -------------------------------------------------------

def seed_cycle(raw, total="49.99", currency="USD", status="scheduled", subscription_status="active",
               next_retry_at=None, customer_id=None):
    """A subscription (foreign keys unchecked on this connection) and one of
    its billing cycles; gives (cycle id, subscription id, customer id)."""
    subscription_id, cycle_id = new_id(), new_id()
    customer_id = customer_id or new_id()
    now = stamp()
    raw.execute(
        "INSERT INTO subscriptions (id, subscription_number, customer_id, plan_id, plan_name, status, price,"
        " currency, current_period_end, created_at, updated_at) VALUES (?, ?, ?, ?, 'Plan', ?, ?, ?, ?, ?, ?)",
        (subscription_id, "SUB-" + subscription_id[:8], customer_id, new_id(), subscription_status, total, currency,
         now, now, now),
    )
    raw.execute(
        "INSERT INTO billing_cycles (id, subscription_id, cycle_number, status, period_start, period_end, subtotal,"
        " discount, tax, total, currency, failure_reason, retry_count, next_retry_at, created_at, updated_at)"
        " VALUES (?, ?, 3, ?, ?, ?, ?, '0', '0', ?, ?, 'card declined', 1, ?, ?, ?)",
        (cycle_id, subscription_id, status, now, now, total, total, currency, next_retry_at, now, now),
    )
    return cycle_id, subscription_id, customer_id


def charge(cycle_id, method="credit_card", processor=None, key="charge-1", mode="apply", **overrides):
    payload = {"billing_cycle_id": cycle_id, "payment_method": method}
    if processor is not None:
        payload["processor"] = processor
    return envelope("subscriptions.charge", payload, key=key, mode=mode, **overrides)


# ---- Journal entries ------------------------------------------------------

def seed_period(raw, status="open"):
    period_id = new_id()
    today = datetime.date.today()
    raw.execute(
        "INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status,"
        " created_at, updated_at) VALUES (?, 'P', ?, 1, ?, ?, ?, ?, ?)",
        (period_id, today.year, str(today - datetime.timedelta(days=15)), str(today + datetime.timedelta(days=15)),
         status, stamp(), stamp()),
    )
    return period_id


def seed_entry(raw, period_id, lines, status="draft"):
    """A draft entry of (account id, debit, credit) lines with matching totals."""
    entry_id = new_id()
    debits = str(sum(Decimal(d) for _, d, _ in lines))
    credits = str(sum(Decimal(c) for _, _, c in lines))
    raw.execute(
        "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source, description,"
        " total_debits, total_credits, is_balanced, status, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, 'standard', 'manual', 'Seeded', ?, ?, ?, ?, ?, ?)",
        (entry_id, "JE-" + entry_id[:8], str(datetime.date.today()), period_id, debits, credits,
         int(debits == credits), status, stamp(), stamp()),
    )
    for number, (account_id, debit, credit) in enumerate(lines, start=1):
        raw.execute(
            "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, description,"
            " debit_amount, credit_amount, currency, created_at) VALUES (?, ?, ?, ?, '', ?, ?, 'USD', ?)",
            (new_id(), entry_id, number, account_id, debit, credit, stamp()),
        )
    return entry_id


def post(entry_id, posted_by="clerk", key="post-1", mode="apply", **overrides):
    return envelope("ledger.post", {"journal_entry_id": entry_id, "posted_by": posted_by}, key=key, mode=mode,
                    **overrides)


# ---- x402 intents ----------------------------------------------------------

def seed_intent(raw, status="sequenced", asset="usdc", network="arc-testnet", intent_id=None):
    intent_id = intent_id or new_id()
    raw.execute(
        "INSERT INTO x402_payment_intents (id, version, status, payer_address, payee_address, amount, amount_decimal,"
        " asset, network, chain_id, created_at_unix, valid_until, nonce, sequence_number, sequenced_at, created_at,"
        " updated_at) VALUES (?, '1.0', ?, '0xpayer', '0xpayee', 2500000, '2.5', ?, ?, 5042002, 1700000000,"
        " 1900000000, 7, 12, ?, ?, ?)",
        (intent_id, status, asset, network, stamp(), stamp(), stamp()),
    )
    return intent_id


def settle(intent_id, tx_hash="0xabc", block=123, key="settle-1", mode="apply", **overrides):
    payload = {"intent_id": intent_id, "tx_hash": tx_hash, "block_number": block}
    return envelope("x402.settle", payload, key=key, mode=mode, **overrides)
