"""SerialsApi: creation, exact lookup, the newest-first page, status words and
the history entry each change leaves, checked against the stored rows."""
import re
import sqlite3
import threading

import pytest
import kestrune_embedded
from serials_quality_files_support import (RFC3339_UTC, SOME_UUID, UUID_TEXT, count, new_id, one, raises,
                         seed_serial)
from serials_quality_files_support import serials, quality, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

GENERATED = re.compile(r"^SN-[0-9A-F]{12}$")


@pytest.mark.parametrize("args", [("PUMP",), ("PUMP", None)], ids=["sku-only", "serial-none"])
def test_create_generates_serial_and_stores_plain_row(serials, raw, args):
    s = serials.create(*args)
    assert GENERATED.match(s.serial)
    assert (s.sku, s.status) == ("PUMP", "Available")
    assert UUID_TEXT.match(s.id) and RFC3339_UTC.match(s.created_at)
    row = one(raw, "SELECT serial, status, attributes, lot_id, lot_number, current_location_id,"
                   " current_owner_id, warranty_id, notes, created_at = updated_at"
                   " FROM serial_numbers WHERE id = ?", s.id)
    assert row == (s.serial, "available", "null", None, None, None, None, None, None, 1)
    assert count(raw, "serial_history") == 0


@pytest.mark.parametrize("serial", ["SN-DUP-1", ""], ids=["given", "empty"])
def test_create_duplicate_serial_conflicts_and_leaves_one_row(serials, raw, serial):
    first = serials.create("PUMP", serial)
    assert first.serial == serial
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: serial_numbers.serial",
           serials.create, sku="OTHER", serial=serial)
    assert raw.execute("SELECT sku FROM serial_numbers").fetchall() == [("PUMP",)]


def test_get_by_serial_is_case_exact(serials, raw):
    seed_serial(raw, "ab-12x")
    assert serials.get_by_serial("ab-12x").serial == "ab-12x"
    assert serials.get_by_serial("AB-12X") is None
    assert serials.get_by_serial("ab-12") is None


def test_list_empty_then_newest_hundred_of_150(serials, raw):
    assert serials.list() == []
    for i in range(150):
        seed_serial(raw, "S-%03d" % i, created_at="2024-05-01T10:%02d:%02d+00:00" % (i // 60, i % 60))
    got = [s.serial for s in serials.list()]
    assert got == ["S-%03d" % i for i in range(149, 49, -1)]


@pytest.mark.parametrize("word,stored,shown", [
    ("in_production", "in_production", "InProduction"),
    ("available", "available", "Available"),
    ("reserved", "reserved", "Reserved"),
    ("shipped", "shipped", "Shipped"),
    ("sold", "sold", "Sold"),
    ("returned", "returned", "Returned"),
    ("in_service", "in_service", "InService"),
    ("in_warranty", "in_warranty", "InWarranty"),
    ("quarantined", "quarantined", "Quarantined"),
    ("scrapped", "scrapped", "Scrapped"),
    ("recalled", "recalled", "Recalled"),
    ("lost", "lost", "Lost"),
    ("transferred", "transferred", "Transferred"),
    ("quarantine", "quarantined", "Quarantined"),
    ("QUARANTINE", "quarantined", "Quarantined"),
    ("Sold", "sold", "Sold"),
])
def test_change_status_words_store_status_and_history(serials, raw, word, stored, shown):
    owner = new_id()
    sid = seed_serial(raw, "U-1", status="reserved", location=7, owner=owner, owner_type="customer")
    s = serials.change_status(sid, word)
    assert (s.id, s.status) == (sid, shown)
    row = one(raw, "SELECT status, current_location_id, current_owner_id, current_owner_type, updated_at"
                   " FROM serial_numbers WHERE id = ?", sid)
    assert row[:4] == (stored, 7, owner, "customer")
    hist = raw.execute(
        "SELECT event_type, from_status, to_status, from_location_id, to_location_id, from_owner_id,"
        " to_owner_id, reference_type, reference_id, performed_by, notes, created_at"
        " FROM serial_history WHERE serial_id = ?", (sid,)).fetchall()
    # The kept location and owner are what the unit has after the change.
    assert hist == [("status_changed", "reserved", stored, 7, 7, owner, owner,
                     None, None, None, None, row[4])]


@pytest.mark.parametrize("word", ["bogus", "", "avail", "in-production", "InProduction", "returns"])
def test_change_status_refuses_unknown_words(serials, raw, word):
    sid = seed_serial(raw, "U-2", status="sold")
    raises(ValueError, "Invalid serial status: " + word, serials.change_status, sid, word)
    assert one(raw, "SELECT status, updated_at FROM serial_numbers WHERE id = ?", sid) == (
        "sold", "2024-05-01T10:00:00+00:00")
    assert count(raw, "serial_history") == 0


def test_change_status_bad_and_unknown_ids(serials, raw):
    raises(ValueError, "Invalid UUID", serials.change_status, "not-a-uuid", "sold")
    raises(RuntimeError, "Record not found", serials.change_status, SOME_UUID, "sold")
    assert count(raw, "serial_history") == 0


def test_change_status_to_same_status_writes_equal_entry(serials, raw):
    sid = seed_serial(raw, "U-3", status="scrapped")
    assert serials.change_status(id=sid, status="scrapped").status == "Scrapped"
    assert raw.execute("SELECT from_status, to_status, from_location_id, to_location_id,"
                       " from_owner_id, to_owner_id FROM serial_history").fetchall() == [
        ("scrapped", "scrapped", None, None, None, None)]


@pytest.mark.parametrize("stored,shown", [
    ("in_production", "InProduction"), ("AVAILABLE", "Available"), ("In_Warranty", "InWarranty")])
def test_stored_status_shown_as_variant_name(serials, raw, stored, shown):
    seed_serial(raw, "V-1", status=stored)
    assert serials.get_by_serial("V-1").status == shown
    assert [s.status for s in serials.list()] == [shown]


def test_stored_unknown_status_fails_list_and_lookup(serials, raw):
    seed_serial(raw, "OK-1")
    seed_serial(raw, "BAD-1", status="quarantine")
    text = ("Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::serial::SerialStatus for serial.status: 'quarantine' - "
            "Unknown serial status: quarantine")
    raises(RuntimeError, text, serials.list)
    raises(RuntimeError, text, serials.get_by_serial, "BAD-1")


@pytest.mark.parametrize("stored,shown", [
    ("2024-01-02T03:04:05+00:00", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02T03:04:05.120Z", "2024-01-02T03:04:05.120+00:00"),
    ("2024-01-02T05:04:05.000+02:00", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02 03:04:05", "2024-01-02T03:04:05+00:00"),
    ("2024-01-02 03:04:05.123456", "2024-01-02T03:04:05.123456+00:00"),
    ("2024-01-02T03:04:05.1234567+00:00", "2024-01-02T03:04:05.123456700+00:00"),
])
def test_created_at_text_form(serials, raw, stored, shown):
    seed_serial(raw, "T-1", created_at=stored)
    assert serials.get_by_serial("T-1").created_at == shown


def test_record_class_shape():
    names = [n for n in dir(kestrune_embedded.SerialNumber) if not n.startswith("_")]
    assert sorted(names) == ["created_at", "id", "serial", "sku", "status"]
    with pytest.raises(TypeError):
        kestrune_embedded.SerialNumber()
    with pytest.raises(TypeError):
        kestrune_embedded.SerialsApi()


def test_record_is_a_copy_and_read_only(serials, raw):
    s = serials.create("PUMP", "C-1")
    serials.change_status(s.id, "sold")
    assert s.status == "Available"
    with pytest.raises(AttributeError):
        s.status = "Sold"


@pytest.mark.parametrize("method,signature", [
    ("create", METHODS["SerialsApi"]["create"]),
    ("get_by_serial", METHODS["SerialsApi"]["get_by_serial"]),
    ("list", METHODS["SerialsApi"]["list"]),
    ("change_status", METHODS["SerialsApi"]["change_status"]),
])
def test_method_signatures(method, signature):
    assert getattr(kestrune_embedded.SerialsApi, method).__text_signature__ == signature


@pytest.mark.parametrize("call,name", [
    (lambda api: api.create(5), "sku"),
    (lambda api: api.create("PUMP", serial=b"x"), "serial"),
    (lambda api: api.get_by_serial(None), "serial"),
    (lambda api: api.change_status(SOME_UUID, 3), "status"),
])
def test_non_text_arguments_raise_type_error_naming_them(serials, raw, call, name):
    with pytest.raises(TypeError) as info:
        call(serials)
    assert info.value.__notes__ == ["while processing '%s'" % name]
    assert count(raw, "serial_numbers") == 0


@pytest.mark.parametrize("call", [
    lambda api: api.create(),
    lambda api: api.create("A", "B", "C"),
    lambda api: api.create(sku="A", lot="B"),
    lambda api: api.list(1),
])
def test_argument_count_errors(serials, call):
    with pytest.raises(TypeError):
        call(serials)


def test_change_status_waits_for_another_writer_and_lands_once(serials, raw, db_path):
    sid = seed_serial(raw, "W-1")
    other = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    other.execute("BEGIN IMMEDIATE")
    holding = threading.Timer(0.2, other.execute, ("COMMIT",))
    holding.start()
    try:
        assert serials.change_status(sid, "sold").status == "Sold"
    finally:
        holding.join()
        other.close()
    assert raw.execute("SELECT to_status FROM serial_history").fetchall() == [("sold",)]
    assert one(raw, "SELECT status FROM serial_numbers WHERE id = ?", sid) == ("sold",)
