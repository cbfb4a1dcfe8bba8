"""A shop on a database file with a plain sqlite3 connection beside it, and
helpers that write the payables and procurement rows Python cannot make
itself (bill lines and totals, purchase order lines, receipts)."""
import contextlib
import datetime
import sqlite3
import threading
import uuid
from decimal import Decimal

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

NOW = "2024-05-01T10:00:00+00:00"
UNKNOWN = "759a6735-40c6-4027-8168-558971270d27"


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def utc_today():
    return datetime.datetime.now(datetime.timezone.utc).date()


def midnight(days_from_today):
    """The stored form of a due date this many UTC days from today."""
    day = utc_today() + datetime.timedelta(days=days_from_today)
    return day.isoformat() + "T00:00:00+00:00"


@pytest.fixture
def ap(commerce):
    return commerce.accounts_payable


def target_of(commerce, credit_id, target_type="bill"):
    """A new bill (or payment obligation) of the vendor credit's supplier, in
    its currency, that the credit can be applied to; gives its id."""
    credit = commerce.vendor_credits.get(credit_id)
    if target_type.lower() == "bill":
        assert credit.currency == "USD"  # a new bill is in USD
        return commerce.accounts_payable.create_bill(credit.supplier_id, "2030-01-01T00:00:00Z").id
    return commerce.payment_obligations.create(credit.supplier_id, "100", "2024-03-31", currency=credit.currency).id


def seed_bill(raw, total="100", status="approved", due=None, supplier_id=None, po_id=None, lines=None,
              currency="USD", paid="0", number=None):
    """A bill with its lines and consistent header totals. `lines` holds
    (quantity, unit_price, po_line_id) tuples; without it one line carries the total."""
    bid = new_id()
    supplier_id = supplier_id or new_id()
    if lines is None:
        lines = [("1", total, None)]
    subtotal = sum((Decimal(q) * Decimal(p) for q, p, _ in lines), Decimal(0))
    raw.execute(
        "INSERT INTO ap_bills (id, bill_number, supplier_id, purchase_order_id, status, bill_date, due_date,"
        " subtotal, total_amount, amount_paid, amount_due, currency, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (bid, number or "BILL-T-" + bid[:13], supplier_id, po_id, status, NOW, due or midnight(30),
         str(subtotal), str(subtotal), paid, str(subtotal - Decimal(paid)), currency, NOW, NOW))
    for n, (q, p, po_line) in enumerate(lines, start=1):
        raw.execute(
            "INSERT INTO ap_bill_items (id, bill_id, line_number, description, quantity, unit_price, amount,"
            " tax_amount, po_line_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, '0', ?, ?)",
            (new_id(), bid, n, "line %d" % n, q, p, str(Decimal(q) * Decimal(p)), po_line, NOW))
    return bid


def seed_order(raw, supplier_id=None):
    pid = new_id()
    raw.execute(
        "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, created_at, updated_at)"
        " VALUES (?, ?, ?, 'approved', ?, ?, ?)",
        (pid, "PO-T-" + pid[:13], supplier_id or new_id(), NOW, NOW, NOW))
    return pid


def seed_order_line(raw, po_id, quantity, unit_cost):
    lid = new_id()
    raw.execute(
        "INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, unit_cost,"
        " line_total, created_at, updated_at) VALUES (?, ?, 'SKU', 'thing', ?, ?, '0', ?, ?)",
        (lid, po_id, quantity, unit_cost, NOW, NOW))
    return lid


@pytest.fixture
def warehouse(raw):
    raw.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')")
    return 1


def seed_receipt(raw, po_id, lines, status="completed", created_at=NOW):
    """A receipt against the order; `lines` holds (po_line_id, received_quantity)."""
    rid = new_id()
    raw.execute(
        "INSERT INTO receipts (id, receipt_number, receipt_type, status, reference_type, reference_id,"
        " warehouse_id, created_at, updated_at) VALUES (?, ?, 'purchase_order', ?, 'purchase_order', ?, 1, ?, ?)",
        (rid, "RCV-T-" + rid[:13], status, po_id, created_at, created_at))
    for n, (po_line, qty) in enumerate(lines, start=1):
        raw.execute(
            "INSERT INTO receipt_items (id, receipt_id, line_number, sku, po_line_id, received_quantity,"
            " created_at, updated_at) VALUES (?, ?, ?, 'SKU', ?, ?, ?, ?)",
            (new_id(), rid, n, po_line, qty, created_at, created_at))
    return rid


@contextlib.contextmanager
def batch(raw):
    """Many seeding statements in one transaction instead of one each."""
    raw.execute("BEGIN")
    yield
    raw.execute("COMMIT")


def count(raw, table, where="1=1", args=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), args).fetchone()[0]


class LockHolder:
    """Holds the database's write lock from another connection for a while."""

    def __init__(self, path, seconds):
        self.path, self.seconds = path, seconds
        self.taken = threading.Event()
        self.thread = threading.Thread(target=self._run)

    def _run(self):
        con = sqlite3.connect(self.path, isolation_level=None, timeout=30)
        con.execute("BEGIN IMMEDIATE")
        self.taken.set()
        threading.Event().wait(self.seconds)
        con.execute("COMMIT")
        con.close()

    def __enter__(self):
        self.thread.start()
        self.taken.wait()
        return self

    def __exit__(self, *exc):
        self.thread.join()


__all__ = ["commerce", "db_path", "new_id", "raw", "ap", "warehouse", "uuid"]
