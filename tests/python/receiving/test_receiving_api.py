"""ReceivingApi from Python: creating receipts at a warehouse, reading and
listing them, their lines, completing receiving; argument rules and the
exact failure texts (the engine's message alone, no method prefix)."""
import re

import pytest

import kestrune_embedded as ke
from receiving_support import add_line, count, new_id, stored, uuid_forms
from text_signatures import METHODS

NUMBER = re.compile(r"^RCV-\d{8}-[0-9A-F]{6}$")
SOME_ID = "6fe2a172-2e41-455b-ba1c-aacc26b1c23d"


def test_create_receipt_at_a_warehouse(receiving, warehouse):
    r = receiving.create_receipt(warehouse)
    assert isinstance(r, ke.Receipt)
    assert (r.receipt_type, r.status, r.warehouse_id) == ("PurchaseOrder", "Expected", "1")
    assert r.supplier_id is None and r.reference_id is None
    assert NUMBER.match(r.receipt_number)
    assert r.created_at.endswith("+00:00")
    assert receiving.get_receipt_items(r.id) == []
    assert receiving.get_receipt(r.id).receipt_number == r.receipt_number


@pytest.mark.parametrize(
    ("warehouse_id", "error", "shown"),
    [
        ("+7", None, "7"),
        ("7", None, "7"),
        ("0001", None, "1"),
        ("12a", ValueError, None),
        (" 7", ValueError, None),
        ("7 ", ValueError, None),
        ("", ValueError, None),
        ("+", ValueError, None),
        ("2147483648", ValueError, None),
        ("-2147483649", ValueError, None),
        ("1.0", ValueError, None),
        (7, TypeError, None),
        (None, TypeError, None),
    ],
)
def test_create_receipt_reads_the_warehouse_key_as_text(receiving, warehouse, raw, warehouse_id, error, shown):
    if error is None:
        assert receiving.create_receipt(warehouse_id).warehouse_id == shown
        return
    with pytest.raises(error) as caught:
        receiving.create_receipt(warehouse_id)
    if error is ValueError:
        assert str(caught.value) == "Invalid warehouse ID"
    else:
        assert caught.value.__notes__ == ["while processing 'warehouse_id'"]
    assert count(raw, "receipts") == 0


def test_create_receipt_for_an_unknown_warehouse_fails_the_foreign_key(receiving, warehouse, raw):
    with pytest.raises(RuntimeError) as caught:
        receiving.create_receipt("-5")
    assert str(caught.value) == "Validation error: FOREIGN KEY constraint failed"
    assert count(raw, "receipts") == 0


def test_supplier_is_taken_in_every_uuid_form(receiving, warehouse):
    supplier = new_id()
    for text in uuid_forms(supplier):
        assert receiving.create_receipt(warehouse, supplier_id=text).supplier_id == supplier
    assert receiving.create_receipt(warehouse, None).supplier_id is None


@pytest.mark.parametrize("supplier_id", ["not-a-uuid", "", SOME_ID[:-1], " " + SOME_ID, SOME_ID + "0"])
def test_a_supplier_that_is_no_uuid_is_refused_not_dropped(receiving, warehouse, raw, supplier_id):
    with pytest.raises(ValueError) as caught:
        receiving.create_receipt(warehouse, supplier_id)
    assert str(caught.value) == "Invalid supplier UUID"
    assert count(raw, "receipts") == 0


def test_a_taken_generated_number_is_drawn_again(receiving, warehouse, raw):
    # The next two inserts fail the way a clash of generated numbers does.
    raw.executescript(
        "CREATE TABLE clash (n INTEGER); INSERT INTO clash VALUES (2);"
        "CREATE TRIGGER clash_number BEFORE INSERT ON receipts WHEN (SELECT n FROM clash) > 0 "
        "BEGIN UPDATE clash SET n = n - 1; "
        "SELECT RAISE(FAIL, 'UNIQUE constraint failed: receipts.receipt_number'); END;")
    r = receiving.create_receipt(warehouse)
    assert NUMBER.match(r.receipt_number)
    assert count(raw, "receipts") == 1


def test_get_receipt_by_any_uuid_form(receiving, warehouse):
    r = receiving.create_receipt(warehouse)
    for text in uuid_forms(r.id):
        assert receiving.get_receipt(text).id == r.id
    assert receiving.get_receipt(new_id()) is None


@pytest.mark.parametrize("method", ["get_receipt", "get_receipt_items", "complete_receiving"])
@pytest.mark.parametrize("bad", ["x", "", SOME_ID + "0", SOME_ID.replace("-", "_")])
def test_ids_that_are_no_uuid_are_refused(receiving, method, bad):
    with pytest.raises(ValueError) as caught:
        getattr(receiving, method)(bad)
    assert str(caught.value) == "Invalid UUID"


def test_complete_receiving_needs_a_started_receipt(receiving, warehouse, raw):
    r = receiving.create_receipt(warehouse)
    with pytest.raises(RuntimeError) as caught:
        receiving.complete_receiving(r.id)
    assert str(caught.value) == "Validation error: Can only complete 'in_progress' receipts"
    with pytest.raises(RuntimeError) as caught:
        receiving.complete_receiving(new_id())
    assert str(caught.value) == "Record not found"


def test_complete_receiving_after_receiving_was_started_elsewhere(receiving, warehouse, raw):
    r = receiving.create_receipt(warehouse)
    short = add_line(raw, r.id, "A", expected="10")
    refused = add_line(raw, r.id, "B", expected="2", status="rejected")
    raw.execute("UPDATE receipts SET status = 'in_progress', received_date = '2024-01-01T00:00:00+00:00'"
                " WHERE id = ?", (r.id,))
    assert receiving.get_receipt(r.id).status == "InProgress"
    done = receiving.complete_receiving(r.id)
    assert done.status == "Received"
    assert stored(raw, "receipts", r.id, "completed_date")[0] is not None
    lines = receiving.get_receipt_items(r.id)
    assert [(line.id, line.status, line.received_quantity) for line in lines] == [
        (short, "Received", 0.0), (refused, "Rejected", 0.0)]
    with pytest.raises(RuntimeError) as caught:
        receiving.complete_receiving(r.id)
    assert str(caught.value) == "Validation error: Can only complete 'in_progress' receipts"


def test_receipt_lines_as_python_sees_them(receiving, warehouse, raw):
    r = receiving.create_receipt(warehouse)
    second = add_line(raw, r.id, "B", expected="3", unit_cost="1.25", status="put_away", line_number=2)
    first = add_line(raw, r.id, "A", expected="2.50", line_number=1)
    raw.execute("UPDATE receipt_items SET status = 'PARTIALLYRECEIVED', received_quantity = '1.5' WHERE id = ?",
                (first,))
    lines = receiving.get_receipt_items(r.id.upper())
    assert [line.id for line in lines] == [first, second]
    a, b = lines
    assert isinstance(a, ke.ReceiptLine)
    assert (a.receipt_id, a.sku, a.expected_quantity, a.received_quantity, a.unit_cost, a.status) == (
        r.id, "A", 2.5, 1.5, None, "PartiallyReceived")
    assert (b.unit_cost, b.status) == (1.25, "PutAway")
    assert receiving.get_receipt_items(new_id()) == []


@pytest.mark.parametrize(
    ("receipt_type", "status", "shown_type", "shown_status"),
    [
        ("returns", "in_progress", "Return", "InProgress"),
        ("PO", "Canceled", "PurchaseOrder", "Cancelled"),
        ("transfer", "putting_away", "Transfer", "PuttingAway"),
        ("production", "COMPLETED", "Production", "Completed"),
    ],
)
def test_stored_forms_show_variant_names(receiving, warehouse, raw, receipt_type, status, shown_type, shown_status):
    r = receiving.create_receipt(warehouse)
    raw.execute("UPDATE receipts SET receipt_type = ?, status = ? WHERE id = ?", (receipt_type, status, r.id))
    read = receiving.get_receipt(r.id)
    assert (read.receipt_type, read.status) == (shown_type, shown_status)


def test_an_unreadable_receipt_fails_the_read(receiving, warehouse, raw):
    r = receiving.create_receipt(warehouse)
    raw.execute("UPDATE receipts SET status = 'shipped' WHERE id = ?", (r.id,))
    for call in (lambda: receiving.get_receipt(r.id), receiving.list_receipts):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert "Invalid kestrune_core::models::receiving::ReceiptStatus for receipt.status: 'shipped'" in str(
            caught.value)


def test_list_receipts_gives_the_500_newest(receiving, warehouse, raw):
    rows = [(new_id(), "RCV-%04d" % i, "2024-01-01T00:%02d:%02d+00:00" % (i // 60, i % 60)) for i in range(501)]
    raw.execute("BEGIN")
    raw.executemany("INSERT INTO receipts (id, receipt_number, warehouse_id, created_at, updated_at)"
                    " VALUES (?, ?, 1, ?, ?)", [(i, n, t, t) for i, n, t in rows])
    raw.execute("COMMIT")
    listed = receiving.list_receipts()
    assert len(listed) == 500
    assert [r.receipt_number for r in listed[:2]] == ["RCV-0500", "RCV-0499"]
    assert listed[-1].receipt_number == "RCV-0001"


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda r: r.create_receipt(), "ReceivingApi.create_receipt() missing 1 required positional argument: "
                                       "'warehouse_id'"),
        (lambda r: r.create_receipt("1", None, None), "ReceivingApi.create_receipt() takes from 1 to 2 positional "
                                                      "arguments but 3 were given"),
        (lambda r: r.get_receipt(id="x", other=1), "ReceivingApi.get_receipt() got an unexpected keyword argument "
                                                   "'other'"),
        (lambda r: r.list_receipts(1), None),
    ],
)
def test_argument_binding(receiving, call, message):
    with pytest.raises(TypeError) as caught:
        call(receiving)
    if message is not None:
        assert str(caught.value) == message


def test_documentation(receiving):
    assert ke.ReceivingApi.__doc__ is None and ke.Receipt.__doc__ is None and ke.ReceiptLine.__doc__ is None
    assert ke.ReceivingApi.create_receipt.__text_signature__ == METHODS["ReceivingApi"]["create_receipt"]
    assert ke.ReceivingApi.get_receipt_items.__text_signature__ == METHODS["ReceivingApi"]["get_receipt_items"]
    assert [name for name in dir(ke.Receipt) if not name.startswith("_")] == sorted(
        ["id", "receipt_number", "receipt_type", "status", "reference_id", "supplier_id", "warehouse_id",
         "created_at"])
    with pytest.raises(TypeError):
        ke.Receipt()
