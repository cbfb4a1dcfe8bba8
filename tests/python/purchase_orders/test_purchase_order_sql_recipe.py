"""A purchase order filled in with a host's own SQL, as the documentation of
`PurchaseOrders.create` tells it (its lines into purchase_order_items, its
subtotal and total into the order's row): the columns it names exist, and
the total it has the host write reads back to the cent, by get and by the
list's total bounds, both inclusive, for several lines, line and order
amounts, and a total of 0."""
import ast
import re
import uuid
from decimal import Decimal

import pytest

import kestrune_embedded as ke
from stub_file import stub_text

STAMP = "2030-01-02T00:00:00+00:00"
CENT = Decimal("0.01")


def _create_doc():
    stub = ast.parse(stub_text())
    cls = next(n for n in stub.body if isinstance(n, ast.ClassDef) and n.name == "PurchaseOrders")
    create = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == "create")
    return " ".join(ast.get_docstring(create).split())


def test_the_columns_the_create_doc_names_are_the_tables_columns(raw):
    doc = _create_doc()
    named = re.search(r"purchase_order_items \(([^)]*)\)", doc)
    assert named, doc
    line_columns = [c.strip() for part in named.group(1).split(";") for c in part.split(",")]
    line_columns = [c.split(" ")[0] for c in line_columns if c]
    table = {row[1] for row in raw.execute("PRAGMA table_info(purchase_order_items)")}
    assert line_columns and set(line_columns) <= table, (line_columns, table)
    order_columns = {row[1] for row in raw.execute("PRAGMA table_info(purchase_orders)")}
    for column in ("subtotal", "total", "tax_amount", "shipping_cost", "discount_amount"):
        assert re.search(r"\b%s\b" % column, doc), column
        assert column in order_columns, column
    # A required column the recipe leaves out would make its INSERT fail.
    required = {row[1] for row in raw.execute("PRAGMA table_info(purchase_order_items)")
                if row[3] and row[4] is None and not row[5]}
    assert required <= set(line_columns), required - set(line_columns)


def _fill(raw, order_id, lines, tax="0", shipping="0", discount="0"):
    """Writes the order's lines and amounts by the doc's rule; gives the total written."""
    subtotal = Decimal(0)
    raw.execute("BEGIN")
    for quantity, unit_cost, line_tax, line_discount in lines:
        line_total = Decimal(quantity) * Decimal(unit_cost) - Decimal(line_discount) + Decimal(line_tax)
        subtotal += line_total
        raw.execute(
            "INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, unit_cost,"
            " line_total, tax_amount, discount_amount, created_at, updated_at)"
            " VALUES (?, ?, 'SKU', 'Line', ?, ?, ?, ?, ?, ?, ?)",
            (str(uuid.uuid4()), order_id, quantity, unit_cost, str(line_total), line_tax, line_discount,
             STAMP, STAMP))
    total = subtotal + Decimal(tax) + Decimal(shipping) - Decimal(discount)
    raw.execute("UPDATE purchase_orders SET subtotal = ?, tax_amount = ?, shipping_cost = ?, discount_amount = ?,"
                " total = ?, updated_at = ? WHERE id = ?",
                (str(subtotal), tax, shipping, discount, str(total), STAMP, order_id))
    raw.execute("COMMIT")
    return total


ORDERS = {
    "no lines": ([], "0", "0", "0"),
    "a line of quantity 0": ([("0", "5.00", "0", "0")], "0", "0", "0"),
    "a discount that cancels the line": ([("1", "10.00", "0", "0")], "0", "0", "10.00"),
    "one line with its tax and discount, and order amounts":
        ([("2", "10.50", "0.84", "1")], "5", "7.5", "2"),
    "several lines": ([("3", "0.10", "0", "0"), ("7", "1.15", "0.56", "0.05"), ("1", "0.2", "0", "0")],
                      "0", "4.95", "0"),
    "one cent": ([("1", "0.01", "0", "0")], "0", "0", "0"),
}


@pytest.mark.parametrize("what", list(ORDERS))
def test_the_total_the_recipe_writes_reads_back_by_get_and_by_the_bounds(pos, raw, supplier, what):
    lines, tax, shipping, discount = ORDERS[what]
    order = pos.create(supplier.id)
    other = pos.create(supplier.id)  # left as created: total 0
    total = _fill(raw, order.id, lines, tax, shipping, discount)
    got = pos.get(order.id)
    assert got.total_amount == float(total), (what, total, got.total_amount)
    assert repr(got).endswith("total=%s)" % format(total.normalize(), "f")), (repr(got), total)

    def listed(**bounds):
        return {o.id for o in pos.list(**bounds)}

    at = str(total)
    assert order.id in listed(min_total=at), (what, at)
    assert order.id in listed(max_total=at), (what, at)
    assert order.id in listed(min_total=at, max_total=at), (what, at)
    assert order.id not in listed(min_total=str(total + CENT)), (what, at)
    assert order.id not in listed(max_total=str(total - CENT)), (what, at)
    assert (other.id in listed(min_total=at, max_total=at)) == (total == 0), (what, at)


def test_a_line_with_tax_and_discount_beside_order_amounts_totals_31_34(pos, raw, supplier):
    order = pos.create(supplier.id)
    _fill(raw, order.id, [("2", "10.50", "0.84", "1")], tax="5", shipping="7.5", discount="2")
    assert pos.get(order.id).total_amount == 31.34
    assert [o.id for o in pos.list(min_total="31.34", max_total="31.34")] == [order.id]
