"""ReceivingApi over a database file: receipts for warehouses by their id
text, reads by every UUID form, lines with their variant names, completion
of a receipt that another writer started, and the list's page."""
import re

import pytest

from procurement_files_support import (LockHolder, commerce, count, db_path, new_id, raises, raw, rc, seed_line,  # noqa: F401
                         seed_receipt, uuid_forms, warehouses)

UNKNOWN = "759a6735-40c6-4027-8168-558971270d27"


def test_create_receipt_for_warehouse_1(rc, warehouses):
    r = rc.create_receipt("1")
    assert (r.receipt_type, r.status, r.warehouse_id, r.supplier_id, r.reference_id) == (
        "PurchaseOrder", "Expected", "1", None, None)
    assert re.fullmatch(r"RCV-\d{8}-[0-9A-F]{6}", r.receipt_number)
    assert r.created_at.endswith("+00:00")
    assert rc.get_receipt_items(r.id) == []
    assert rc.get_receipt(r.id).receipt_number == r.receipt_number


@pytest.mark.parametrize("text, shown", [("+7", "7"), ("7", "7"), ("-3", "-3"), ("0001", "1"), ("-0003", "-3")])
def test_warehouse_id_texts_that_read(rc, warehouses, text, shown):
    assert rc.create_receipt(text).warehouse_id == shown


@pytest.mark.parametrize("text", ["12a", "", " 7", "7 ", "2147483648", "-2147483649", "+", "-", "1.0", "0x7",
                                  "\uff17", "\u0667", "1_0", "+-1", "7\n"])
def test_warehouse_id_texts_that_do_not_read(rc, raw, warehouses, text):
    raises(ValueError, "Invalid warehouse ID", rc.create_receipt, text)
    assert count(raw, "receipts") == 0


@pytest.mark.parametrize("value", [1, 7.0, None, b"1"])
def test_warehouse_id_must_be_a_str(rc, warehouses, value):
    with pytest.raises(TypeError) as info:
        rc.create_receipt(value)
    assert info.value.__notes__ == ["while processing 'warehouse_id'"]


def test_unknown_warehouse_is_a_validation_error(rc, raw, warehouses):
    with pytest.raises(RuntimeError) as info:
        rc.create_receipt("2147483647")
    assert str(info.value).startswith("Validation error: ")
    assert count(raw, "receipts") == 0


def test_supplier_id_forms(rc, raw, warehouses):
    sid = new_id()
    for form in uuid_forms(sid):
        assert rc.create_receipt("1", form).supplier_id == sid
    assert rc.create_receipt("1", None).supplier_id is None
    assert rc.create_receipt("1", supplier_id=None).supplier_id is None
    assert count(raw, "receipts") == 6


@pytest.mark.parametrize("bad", ["not-a-uuid", "", UNKNOWN + "0"])
def test_supplier_id_that_is_no_uuid_is_refused(rc, raw, warehouses, bad):
    raises(ValueError, "Invalid supplier UUID", rc.create_receipt, "1", bad)
    assert count(raw, "receipts") == 0


def test_supplier_id_must_be_a_str(rc, warehouses):
    with pytest.raises(TypeError) as info:
        rc.create_receipt("1", 5)
    assert info.value.__notes__ == ["while processing 'supplier_id'"]


@pytest.mark.parametrize("method", ["get_receipt", "get_receipt_items", "complete_receiving"])
def test_ids_that_are_no_uuid(rc, method):
    raises(ValueError, "Invalid UUID", getattr(rc, method), "x")


def test_get_receipt_by_every_form(rc, raw, warehouses):
    rid = seed_receipt(raw)
    for form in uuid_forms(rid):
        assert rc.get_receipt(form).id == rid
    assert rc.get_receipt(UNKNOWN) is None
    assert rc.get_receipt_items(UNKNOWN) == []


def test_complete_receiving(rc, raw, warehouses):
    r = rc.create_receipt("1")
    raises(RuntimeError, "Validation error: Can only complete 'in_progress' receipts", rc.complete_receiving, r.id)
    raises(RuntimeError, "Record not found", rc.complete_receiving, UNKNOWN)
    a = seed_line(raw, r.id, 1)
    b = seed_line(raw, r.id, 2, status="rejected")
    raw.execute("UPDATE receipts SET status = 'in_progress' WHERE id = ?", (r.id,))
    done = rc.complete_receiving(r.id.upper())
    assert (done.id, done.status) == (r.id, "Received")
    assert raw.execute("SELECT completed_date IS NOT NULL FROM receipts WHERE id = ?", (r.id,)).fetchone() == (1,)
    assert [(l.id, l.status) for l in rc.get_receipt_items(r.id)] == [(a, "Received"), (b, "Rejected")]
    raises(RuntimeError, "Validation error: Can only complete 'in_progress' receipts", rc.complete_receiving, r.id)


def test_lines_in_line_number_order_with_variant_names(rc, raw, warehouses):
    rid = seed_receipt(raw)
    c = seed_line(raw, rid, 3, sku="C", expected="1", status="put_away")
    a = seed_line(raw, rid, 1, sku="A", expected="2.50")
    b = seed_line(raw, rid, 2, sku="B", expected="4", unit_cost="1250.50", status="PARTIALLY_RECEIVED")
    d = seed_line(raw, rid, 4, sku="D", status="putaway")
    raw.execute("UPDATE receipt_items SET received_quantity = '0.1' WHERE id = ?", (b,))
    lines = rc.get_receipt_items(rid)
    assert [(l.id, l.receipt_id, l.sku) for l in lines] == [(a, rid, "A"), (b, rid, "B"), (c, rid, "C"),
                                                             (d, rid, "D")]
    assert (lines[0].expected_quantity, lines[0].received_quantity, lines[0].unit_cost) == (2.5, 0.0, None)
    assert (lines[1].unit_cost, lines[1].received_quantity) == (1250.5, 0.1)
    assert [l.status for l in lines] == ["Pending", "PartiallyReceived", "PutAway", "PutAway"]
    assert isinstance(lines[0].expected_quantity, float)


@pytest.mark.parametrize("stored_type, stored_status, shown_type, shown_status", [
    ("returns", "in_progress", "Return", "InProgress"),
    ("po", "inprogress", "PurchaseOrder", "InProgress"),
    ("Transfer", "PUTTING_AWAY", "Transfer", "PuttingAway"),
    ("production", "canceled", "Production", "Cancelled"),
    ("adjustment", "completed", "Adjustment", "Completed"),
    ("other", "inspecting", "Other", "Inspecting"),
])
def test_receipt_variant_names(rc, raw, warehouses, stored_type, stored_status, shown_type, shown_status):
    rid = seed_receipt(raw, warehouse_id=-3, receipt_type=stored_type, status=stored_status)
    r = rc.get_receipt(rid)
    assert (r.receipt_type, r.status, r.warehouse_id) == (shown_type, shown_status, "-3")


def test_list_receipts_gives_the_500_newest(rc, raw, warehouses):
    assert rc.list_receipts() == []
    rows = [(new_id(), "2024-01-01T00:%02d:%02d+00:00" % (i // 60, i % 60)) for i in range(520)]
    raw.executemany(
        "INSERT INTO receipts (id, receipt_number, receipt_type, status, warehouse_id, created_at, updated_at)"
        " VALUES (?1, 'N-' || ?1, 'purchase_order', 'expected', 1, ?2, ?2)", rows)
    got = rc.list_receipts()
    assert [r.id for r in got] == [r[0] for r in reversed(rows)][:500]


BINDING = [
    ("create_receipt", (), {}, "ReceivingApi.create_receipt() missing 1 required positional argument: 'warehouse_id'"),
    ("create_receipt", ("1", None, None), {},
     "ReceivingApi.create_receipt() takes from 1 to 2 positional arguments but 3 were given"),
    ("get_receipt", (), dict(receipt_id=UNKNOWN), "ReceivingApi.get_receipt() got an unexpected keyword argument"
                                                  " 'receipt_id'"),
    ("list_receipts", (1,), {}, "ReceivingApi.list_receipts() takes no arguments (1 given)"),
]


@pytest.mark.parametrize("method, args, kwargs, text", BINDING)
def test_binding_errors(rc, method, args, kwargs, text):
    raises(TypeError, text, getattr(rc, method), *args, **kwargs)


def test_keywords(rc, raw, warehouses):
    r = rc.create_receipt(warehouse_id="1", supplier_id=None)
    assert rc.get_receipt(id=r.id).id == r.id
    assert rc.get_receipt_items(receipt_id=r.id) == []
    raw.execute("UPDATE receipts SET status = 'in_progress' WHERE id = ?", (r.id,))
    assert rc.complete_receiving(id=r.id).status == "Received"


def test_receipt_is_a_snapshot(rc, raw, warehouses):
    r = rc.create_receipt("1")
    raw.execute("UPDATE receipts SET status = 'in_progress' WHERE id = ?", (r.id,))
    assert r.status == "Expected"
    with pytest.raises(AttributeError):
        r.status = "Received"


def test_writes_wait_for_another_writer(rc, db_path, raw, warehouses):
    r = rc.create_receipt("1")
    seed_line(raw, r.id, 1)
    holder = LockHolder(db_path, [("UPDATE receipts SET status = 'in_progress' WHERE id = ?", (r.id,))])
    holder.start()
    holder.locked.wait(5)
    try:
        assert rc.complete_receiving(r.id).status == "Received"
        assert rc.create_receipt("7").warehouse_id == "7"
    finally:
        holder.join(10)
    assert holder.error is None
    assert [l.status for l in rc.get_receipt_items(r.id)] == ["Received"]


def test_a_failed_completion_leaves_nothing(rc, raw, warehouses):
    r = rc.create_receipt("1")
    line = seed_line(raw, r.id, 1)
    raw.execute("UPDATE receipts SET status = 'in_progress' WHERE id = ?", (r.id,))
    raw.execute("CREATE TRIGGER refuse_line_update BEFORE UPDATE ON receipt_items"
                " BEGIN SELECT RAISE(ABORT, 'lines are frozen'); END")
    with pytest.raises(RuntimeError) as info:
        rc.complete_receiving(r.id)
    assert "lines are frozen" in str(info.value)
    assert raw.execute("SELECT status, completed_date FROM receipts WHERE id = ?", (r.id,)).fetchone() == (
        "in_progress", None)
    assert raw.execute("SELECT status FROM receipt_items WHERE id = ?", (line,)).fetchone() == ("pending",)


def test_a_generated_number_that_clashes_is_drawn_again(rc, raw, warehouses):
    # Numbers ending in 0 (one in sixteen) meet an existing row with the same
    # number inside the insert itself: a real UNIQUE clash.
    raw.execute(
        "CREATE TRIGGER clash_on_zero BEFORE INSERT ON receipts WHEN NEW.receipt_number LIKE '%0'"
        " BEGIN INSERT INTO receipts (id, receipt_number, warehouse_id, created_at, updated_at)"
        " VALUES (NEW.id || '-twin', NEW.receipt_number, NEW.warehouse_id, NEW.created_at, NEW.updated_at); END")
    made = [rc.create_receipt("1") for _ in range(120)]
    assert all(not r.receipt_number.endswith("0") for r in made)
    assert len({r.receipt_number for r in made}) == 120
    assert count(raw, "receipts") == 120
