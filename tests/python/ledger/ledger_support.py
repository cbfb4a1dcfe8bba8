"""Fixtures of the general ledger tests: a shop in a database file, its
ledger API, and rows seeded with plain SQL for what Python cannot create
(draft journal entries, periods around today, stored balances and statuses)."""
import datetime
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(__file__)))
from file_shop import commerce, db_path, new_id, raw  # noqa: E402,F401


@pytest.fixture
def gl(commerce):
    return commerce.general_ledger


def now_text():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def today():
    return datetime.datetime.now(datetime.timezone.utc).date()


def seed_period(raw, status="open", start=None, end=None, year=None, number=1, closed_by=None):
    """A period around today unless dates are given; gives its id."""
    start = start or today() - datetime.timedelta(days=15)
    end = end or today() + datetime.timedelta(days=15)
    period_id = new_id()
    stamp = now_text()
    raw.execute(
        "INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status,"
        " closed_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (period_id, "P", year or start.year, number, str(start), str(end), status, closed_by, stamp, stamp),
    )
    return period_id


def seed_entry(raw, period_id, lines, totals=None, status="draft", description="Seeded", entry_date=None):
    """A journal entry with (account id, debit, credit) lines, written as the
    engine writes them; `totals` overrides the stored (debits, credits)."""
    entry_id = new_id()
    stamp = now_text()
    if totals is None:
        from decimal import Decimal

        totals = (str(sum(Decimal(d) for _, d, _ in lines)), str(sum(Decimal(c) for _, _, c in lines)))
    raw.execute(
        "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source, description,"
        " total_debits, total_credits, is_balanced, status, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, 'standard', 'manual', ?, ?, ?, ?, ?, ?, ?)",
        (entry_id, "JE-" + entry_id[:8], str(entry_date or today()), period_id, description, totals[0], totals[1],
         int(totals[0] == totals[1]), status, stamp, stamp),
    )
    for number, (account_id, debit, credit) in enumerate(lines, start=1):
        raw.execute(
            "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, description,"
            " debit_amount, credit_amount, currency, created_at) VALUES (?, ?, ?, ?, '', ?, ?, 'USD', ?)",
            (new_id(), entry_id, number, account_id, debit, credit, stamp),
        )
    return entry_id


def balance_text(raw, account_id):
    return raw.execute("SELECT current_balance FROM gl_accounts WHERE id = ?", (account_id,)).fetchone()[0]


def outbox_rows(raw, entry_id):
    return raw.execute(
        "SELECT event_type, aggregate_type, aggregate_id, payload, command_id, idempotency_key FROM kernel_outbox"
        " WHERE aggregate_id = ?",
        (entry_id,),
    ).fetchall()


def public_attributes(obj):
    return {name for name in dir(obj) if not name.startswith("_")}
