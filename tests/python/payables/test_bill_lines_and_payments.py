"""A bill's lines written by the host, as the README's recipe writes them
(its lines into ap_bill_items, the totals they make into the bill's row),
and payments against what those lines leave due: every payment derives the
bill's totals from its lines again, so one past what they leave due (a row
whose amounts were written without lines) is refused, and nothing of it is
written: no payment, no allocation, no change to the bill, no event or
outbox row, no ledger entry."""
import ast
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import markdown_blocks
from stub_file import stub_text
from payables_support import ap, commerce, count, day, db_path, raw, set_bill  # noqa: F401

ROOT = Path(__file__).resolve().parents[3]
SUPPLIER = "6a1f0c1e-8d47-4c1b-9a55-2f3e4d5c6b7a"

# Tables a payment could write to, beside the bill row itself.
WRITTEN_BY_A_PAYMENT = ("ap_payments", "ap_payment_allocations", "kernel_outbox", "events", "gl_journal_entries")


def _recipe():
    [code] = [code for heading, code, _ in markdown_blocks.python_blocks((ROOT / "README.md").read_text("utf-8"))
              if heading == "What it does not do" and "ap_bill_items" in code]
    return code


def _write_bill_lines(path):
    """The recipe's write_bill_lines (with its imports and constants), over the shop at `path`."""
    kept = [node for node in ast.parse(_recipe()).body
            if isinstance(node, (ast.Import, ast.ImportFrom))
            or (isinstance(node, ast.FunctionDef) and node.name == "write_bill_lines")
            or (isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["PLACES"])]
    assert len([node for node in kept if isinstance(node, ast.FunctionDef)]) == 1
    names = {"path": path}
    exec(compile(ast.Module(body=kept, type_ignores=[]), "README.md", "exec"), names)
    return names["write_bill_lines"]


def _state(raw, bill_id):
    """The bill's row as stored, and how many rows each table a payment writes holds."""
    return (raw.execute("SELECT * FROM ap_bills WHERE id = ?", (bill_id,)).fetchall(),
            {table: count(raw, table) for table in WRITTEN_BY_A_PAYMENT})


def _refused(ap, raw, bill_id, amount, text):
    before = _state(raw, bill_id)
    with pytest.raises(RuntimeError) as e:
        ap.pay_bill(bill_id, amount)
    assert str(e.value) == text
    assert _state(raw, bill_id) == before


def _shown(bill):
    return bill.status, bill.total_amount, bill.amount_paid, bill.amount_due


def _create_bill_doc():
    stub = ast.parse(stub_text())
    cls = next(n for n in stub.body if isinstance(n, ast.ClassDef) and n.name == "AccountsPayableApi")
    create = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == "create_bill")
    return " ".join(ast.get_docstring(create).split())


def test_the_columns_the_create_bill_doc_names_are_the_tables_and_the_recipe_writes_them(raw):
    doc = _create_bill_doc()
    named = re.search(r"ap_bill_items \(([^)]*)\)", doc)
    assert named, doc
    written, may_stay_null = named.group(1).split(";")
    assert may_stay_null.strip() == "account_code and po_line_id may stay NULL"
    line_columns = {c.strip() for c in written.split(",")} | {"account_code", "po_line_id"}
    table = {row[1]: row for row in raw.execute("PRAGMA table_info(ap_bill_items)")}
    assert line_columns <= set(table), line_columns - set(table)
    # Every column without a default is named, and the recipe writes each named
    # column but those the doc lets stay NULL.
    required = {name for name, row in table.items() if row[3] and row[4] is None and not row[5]}
    assert required <= line_columns, required - line_columns
    [sql] = [node.value for node in ast.walk(ast.parse(_recipe()))
             if isinstance(node, ast.Constant) and str(node.value).startswith("INSERT INTO ap_bill_items")]
    insert = re.match(r"INSERT INTO ap_bill_items \(([^)]*)\)", sql)
    assert {c.strip() for c in insert.group(1).split(",")} == line_columns - {"account_code", "po_line_id"}
    bill_columns = {row[1] for row in raw.execute("PRAGMA table_info(ap_bills)")}
    for column in ("subtotal", "tax_amount", "total_amount", "amount_paid", "amount_due"):
        assert re.search(r"\b%s\b" % column, doc) and column in bill_columns, column
    assert "Every payment derives the bill's totals from its lines" in doc


# What the recipe prints after each step, and what the bill's row holds at
# the end: one line of 2 x 1200.00 with 10 % tax, paid 1000.00 then 1640.00.
_AFTER_THE_RECIPE = """
with contextlib.closing(sqlite3.connect(path)) as check:
    print(check.execute("SELECT line_number, quantity, unit_price, amount, tax_rate, tax_amount FROM ap_bill_items"
                        " WHERE bill_id = ?", (bill.id,)).fetchall())
    print(check.execute("SELECT status, subtotal, tax_amount, total_amount, amount_paid, amount_due FROM ap_bills"
                        " WHERE id = ?", (bill.id,)).fetchone())
    print(check.execute("SELECT amount FROM ap_payments ORDER BY created_at").fetchall())
"""


def test_the_recipe_as_written_pays_part_and_then_the_rest():
    done = subprocess.run([sys.executable, "-c", _recipe() + _AFTER_THE_RECIPE], cwd=ROOT, capture_output=True,
                          text=True, timeout=300, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    *steps, lines, row, payments = done.stdout.splitlines()
    assert steps == ["Approved 2640.0 0.0 2640.0 owed: 2640.0",
                     "PartiallyPaid 2640.0 1000.0 1640.0 owed: 1640.0",
                     "Paid 2640.0 2640.0 0.0 owed: 0.0"]
    assert lines == "[(1, '2', '1200.00', '2400.0000', '10', '240.0000')]"
    status, subtotal, tax, total, paid, due = ast.literal_eval(row)
    assert status == "paid"
    assert [float(v) for v in (subtotal, tax, total, paid, due)] == [2400, 240, 2640, 2640, 0]
    assert payments == "[('1000',), ('1640',)]"


@pytest.mark.parametrize("lines, header, currency, amount, refusal", [
    # A header written alone, as the bookkeeper wrote it.
    ([], "2640.00", "USD", 1000.0, "Payment of 1000.00 USD exceeds the 0.00 USD"),
    # Lines that leave less due than the header says.
    ([("Beans", "1", "1000.00", None)], "2640.00", "USD", 1500.0, "Payment of 1500.00 USD exceeds the 1000.00 USD"),
    # Amounts in the currency's own places, and places beyond the cent kept.
    ([], "264000", "JPY", 1000.0, "Payment of 1000 JPY exceeds the 0 JPY"),
    ([("Sample", "1", "0.004", None)], "0.01", "USD", 0.005, "Payment of 0.005 USD exceeds the 0.004 USD"),
])
def test_a_payment_past_what_the_lines_leave_due_is_refused_and_writes_nothing(ap, raw, db_path, lines, header,
                                                                              currency, amount, refusal):
    bill = ap.create_bill(SUPPLIER, day(30))
    if lines:
        _write_bill_lines(db_path)(bill.id, lines)
    set_bill(raw, bill.id, subtotal=header, total_amount=header, amount_due=header, currency=currency)
    ap.approve_bill(bill.id)
    _refused(ap, raw, bill.id, amount,
             "Validation error: %s that the lines of bill %s leave due" % (refusal, bill.bill_number))
    assert _shown(ap.get_bill(bill.id))[0] == "Approved"


def test_a_header_written_alone_takes_no_payment_and_its_lines_then_pay_to_zero(ap, raw, db_path):
    write_bill_lines = _write_bill_lines(db_path)
    bill = ap.create_bill(SUPPLIER, day(30))
    set_bill(raw, bill.id, subtotal="2640.00", total_amount="2640.00", amount_due="2640.00")
    ap.approve_bill(bill.id)
    _refused(ap, raw, bill.id, 1000.0, "Validation error: Payment of 1000.00 USD exceeds the 0.00 USD that the "
             "lines of bill %s leave due" % bill.bill_number)
    assert _shown(ap.get_bill(bill.id)) == ("Approved", 2640.0, 0.0, 2640.0)
    assert ap.get_aging_summary().total == 2640.0

    write_bill_lines(bill.id, [("Green beans", "1", "2640.00", None)])
    assert _shown(ap.pay_bill(bill.id, 1000.0)) == ("PartiallyPaid", 2640.0, 1000.0, 1640.0)
    assert _shown(ap.get_bill(bill.id)) == ("PartiallyPaid", 2640.0, 1000.0, 1640.0)
    assert ap.get_aging_summary().total == 1640.0
    assert [b.amount_due for b in ap.list_bills()] == [1640.0]

    # Past the 1,640.00 left: the header's due refuses it, in its own words.
    _refused(ap, raw, bill.id, 1640.01, "Validation error: Payment amount exceeds bill amount due")
    assert _shown(ap.pay_bill(bill.id, 1640.0)) == ("Paid", 2640.0, 2640.0, 0.0)
    assert ap.get_aging_summary().total == 0.0
    assert raw.execute("SELECT amount FROM ap_payments ORDER BY created_at").fetchall() == [("1000",), ("1640",)]


def test_a_header_raised_past_its_lines_after_a_payment_refuses_what_the_lines_do_not_owe(ap, raw, db_path):
    write_bill_lines = _write_bill_lines(db_path)
    bill = ap.create_bill(SUPPLIER, day(30))
    write_bill_lines(bill.id, [("Beans", "4", "25.00", None)])
    ap.approve_bill(bill.id)
    assert _shown(ap.pay_bill(bill.id, 40.0)) == ("PartiallyPaid", 100.0, 40.0, 60.0)
    # A second charge written into the row without its line.
    set_bill(raw, bill.id, subtotal="200", total_amount="200", amount_due="160")
    _refused(ap, raw, bill.id, 100.0, "Validation error: Payment of 100.00 USD exceeds the 60.00 USD that the "
             "lines of bill %s leave due" % bill.bill_number)
    # Once its line is written, it is owed.
    write_bill_lines(bill.id, [("Beans, second delivery", "1", "100.00", None)])
    assert _shown(ap.get_bill(bill.id)) == ("PartiallyPaid", 200.0, 40.0, 160.0)
    assert _shown(ap.pay_bill(bill.id, 160.0)) == ("Paid", 200.0, 200.0, 0.0)
