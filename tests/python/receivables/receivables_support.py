"""Fixtures of the receivables tests: a shop in a database file, its
receivables API, customers, and invoices seeded with plain SQL so that each
case states its amounts, statuses and due dates exactly."""
import datetime
import os
import sys
import uuid

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(__file__)))
from file_shop import commerce, db_path, new_id, raw  # noqa: E402,F401


@pytest.fixture
def ar(commerce):
    return commerce.accounts_receivable


@pytest.fixture
def ann(commerce):
    return commerce.customers.create("ann@example.com", "Ann", "Lee")


def rfc3339(moment):
    return moment.astimezone(datetime.timezone.utc).isoformat(timespec="seconds")


def now():
    return datetime.datetime.now(datetime.timezone.utc)


def seed_invoice(raw, customer_id, total, balance=None, status="sent", due_in_days=10, paid="0", created=None):
    """One invoice row; gives its id."""
    invoice_id = new_id()
    created_text = rfc3339(created or now())
    due_text = rfc3339(now() + datetime.timedelta(days=due_in_days))
    raw.execute(
        "INSERT INTO invoices (id, invoice_number, customer_id, status, invoice_date, due_date, subtotal, total,"
        " amount_paid, balance_due, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (invoice_id, "INV-" + uuid.uuid4().hex[:12], customer_id, status, created_text, due_text, total, total,
         paid, total if balance is None else balance, created_text, created_text),
    )
    return invoice_id
