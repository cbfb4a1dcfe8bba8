"""Payables on a database file, with a plain sqlite3 connection beside it for
seeding what Python cannot make (bill lines and totals, purchase order lines,
receipts and their lines, dates and statuses) and for reading what the engine
stored."""
import datetime
import decimal
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

STAMP = "2024-01-01T00:00:00+00:00"


@pytest.fixture
def ap(commerce):
    return commerce.accounts_payable


@pytest.fixture
def supplier():
    return new_id()


def day(offset, hour=0):
    """The UTC instant `offset` days from today at `hour`, as RFC 3339 text."""
    today = datetime.datetime.now(datetime.timezone.utc).replace(hour=hour, minute=0, second=0, microsecond=0)
    return (today + datetime.timedelta(days=offset)).strftime("%Y-%m-%dT%H:%M:%SZ")


def set_bill(raw, bill_id, **columns):
    """Overwrites stored columns of a bill (totals, status, due_date, purchase_order_id)."""
    names = ", ".join("%s = ?" % c for c in columns)
    raw.execute("UPDATE ap_bills SET %s WHERE id = ?" % names, (*columns.values(), bill_id))


def bill_of(ap, raw, supplier, total, status="approved", due=None):
    """A bill of `total` due (tomorrow by default) in `status`, its totals written as the engine keeps them."""
    bill = ap.create_bill(supplier, due or day(1))
    add_bill_line(raw, bill.id, "1", total)
    set_bill(raw, bill.id, subtotal=total, total_amount=total, amount_due=total, status=status)
    return bill.id


def credit_target(commerce, supplier, target_type="bill"):
    """A new bill (or payment obligation) of `supplier` in USD, for a vendor credit to be applied to; gives its id."""
    if target_type.lower() == "bill":
        return commerce.accounts_payable.create_bill(supplier, day(1)).id
    return commerce.payment_obligations.create(supplier, "100", "2024-03-31").id


def add_bill_line(raw, bill_id, quantity, unit_price, po_line_id=None, description="Beans", line_number=None):
    line_id = new_id()
    if line_number is None:
        line_number = raw.execute("SELECT COUNT(*) + 1 FROM ap_bill_items WHERE bill_id = ?", (bill_id,)).fetchone()[0]
    raw.execute(
        "INSERT INTO ap_bill_items (id, bill_id, line_number, description, quantity, unit_price, amount, tax_amount,"
        " po_line_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, '0', ?, ?)",
        (line_id, bill_id, line_number, description, quantity, unit_price,
         str(decimal.Decimal(quantity) * decimal.Decimal(unit_price)), po_line_id, STAMP))
    return line_id


def order_with_lines(commerce, raw, lines):
    """A purchase order with `lines` of (quantity_ordered, unit_cost); gives (order id, line ids)."""
    supplier = commerce.purchase_orders.create_supplier("Hill Roasters")
    order = commerce.purchase_orders.create(supplier.id)
    ids = []
    for n, (quantity, cost) in enumerate(lines):
        line_id = new_id()
        raw.execute(
            "INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, unit_cost,"
            " line_total, created_at, updated_at) VALUES (?, ?, ?, 'Beans', ?, ?, '0', ?, ?)",
            (line_id, order.id, "SKU-%d" % n, quantity, cost, STAMP, STAMP))
        ids.append(line_id)
    return order.id, ids


def warehouse(raw):
    if raw.execute("SELECT COUNT(*) FROM warehouses WHERE id = 1").fetchone()[0] == 0:
        raw.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')")
    return 1


def receipt(raw, order_id, received, status="received", created_at=STAMP):
    """A receipt against the order with lines `received` of (po_line_id, quantity); gives its id."""
    warehouse(raw)
    receipt_id = new_id()
    raw.execute(
        "INSERT INTO receipts (id, receipt_number, receipt_type, status, reference_type, reference_id, warehouse_id,"
        " created_at, updated_at) VALUES (?, ?, 'purchase_order', ?, 'purchase_order', ?, 1, ?, ?)",
        (receipt_id, "RCV-" + receipt_id, status, order_id, created_at, created_at))
    for n, (po_line_id, quantity) in enumerate(received, start=1):
        raw.execute(
            "INSERT INTO receipt_items (id, receipt_id, line_number, sku, po_line_id, expected_quantity,"
            " received_quantity, created_at, updated_at) VALUES (?, ?, ?, 'SKU', ?, ?, ?, ?, ?)",
            (new_id(), receipt_id, n, po_line_id, quantity, quantity, created_at, created_at))
    return receipt_id


def linked_bill(ap, raw, supplier, order_id, lines):
    """A bill of the order with `lines` of (quantity, unit_price, po_line_id); gives its id."""
    bill = ap.create_bill(supplier, day(30))
    set_bill(raw, bill.id, purchase_order_id=order_id)
    for quantity, price, po_line_id in lines:
        add_bill_line(raw, bill.id, quantity, price, po_line_id)
    return bill.id


def count(raw, table, where="1=1", params=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]


def unique_id():
    return str(uuid.uuid4())
