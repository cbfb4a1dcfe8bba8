"""SerialsApi on a database file: generated serials, conflicts, exact
lookups, the newest hundred, status words and what each change writes to
the unit and its history."""
import re
import sqlite3
import threading
import time

import pytest
from serials_quality_support import history, new_id, row

import kestrune_embedded as ke
from text_signatures import METHODS

SERIAL = re.compile(r"^SN-[0-9A-F]{12}$")
RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


def test_surface():
    assert ke.SerialsApi.create.__text_signature__ == METHODS["SerialsApi"]["create"]
    assert ke.SerialsApi.get_by_serial.__text_signature__ == METHODS["SerialsApi"]["get_by_serial"]
    assert ke.SerialsApi.list.__text_signature__ == METHODS["SerialsApi"]["list"]
    assert ke.SerialsApi.change_status.__text_signature__ == METHODS["SerialsApi"]["change_status"]


@pytest.mark.parametrize("serial", [None, "omitted"])
def test_create_generates_a_serial_and_stores_an_available_unit(serials, raw, serial):
    unit = serials.create("PUMP") if serial == "omitted" else serials.create("PUMP", serial)
    assert SERIAL.match(unit.serial)
    assert (unit.sku, unit.status) == ("PUMP", "Available")
    assert RFC3339_UTC.match(unit.created_at)
    assert [n for n in dir(unit) if not n.startswith("_")] == sorted(["id", "serial", "sku", "status", "created_at"])
    assert row(raw, "serial_numbers", unit.id, "serial", "status", "attributes", "lot_id", "warranty_id") == (
        unit.serial, "available", "null", None, None)
    assert raw.execute("SELECT COUNT(*) FROM serial_history").fetchone() == (0,)


@pytest.mark.parametrize("serial", ["SN-GIVEN", ""])
def test_a_repeated_serial_is_a_conflict_and_leaves_one_row(serials, raw, serial):
    serials.create("PUMP", serial)
    with pytest.raises(RuntimeError) as failure:
        serials.create("VALVE", serial)
    assert str(failure.value) == "Conflict: UNIQUE constraint failed: serial_numbers.serial"
    assert raw.execute("SELECT COUNT(*), MIN(sku) FROM serial_numbers").fetchone() == (1, "PUMP")


def test_get_by_serial_matches_case_exactly(serials):
    unit = serials.create("PUMP", "Ab-1")
    assert serials.get_by_serial("Ab-1").id == unit.id
    assert serials.get_by_serial("AB-1") is None
    assert serials.get_by_serial("ab-1") is None


def test_list_gives_the_newest_hundred(serials, raw):
    assert serials.list() == []
    for _ in range(150):
        serials.create("BULK")
    # Distinct, ordered creation instants, the 150th the newest.
    raw.execute("UPDATE serial_numbers SET created_at = printf('2026-01-01T00:%02d:%02d+00:00', rowid / 60, rowid % 60)")
    listed = serials.list()
    assert len(listed) == 100
    rowids = [raw.execute("SELECT rowid FROM serial_numbers WHERE id = ?", (u.id,)).fetchone()[0] for u in listed]
    assert rowids == list(range(150, 50, -1))


def test_a_stored_unknown_status_fails_the_whole_list(serials, raw):
    unit = serials.create("PUMP")
    serials.create("PUMP")
    raw.execute("UPDATE serial_numbers SET status = 'quarantine' WHERE id = ?", (unit.id,))
    with pytest.raises(RuntimeError) as failure:
        serials.list()
    assert str(failure.value) == (
        "Database error: Conversion error from type Text at index: 0, Invalid "
        "kestrune_core::models::serial::SerialStatus for serial.status: 'quarantine' - Unknown serial status: quarantine")
    raw.execute("UPDATE serial_numbers SET status = 'IN_PRODUCTION' WHERE id = ?", (unit.id,))
    assert serials.get_by_serial(unit.serial).status == "InProduction"


# The word given, the status stored, the name shown. Every stored form is
# accepted in any letter case, and "quarantine" means quarantined.
STATUS_WORDS = [
    ("reserved", "reserved", "Reserved"),
    ("SHIPPED", "shipped", "Shipped"),
    ("sold", "sold", "Sold"),
    ("returned", "returned", "Returned"),
    ("Quarantine", "quarantined", "Quarantined"),
    ("QUARANTINED", "quarantined", "Quarantined"),
    ("scrapped", "scrapped", "Scrapped"),
    ("available", "available", "Available"),
    ("lost", "lost", "Lost"),
    ("in_production", "in_production", "InProduction"),
    ("In_Service", "in_service", "InService"),
    ("in_warranty", "in_warranty", "InWarranty"),
    ("recalled", "recalled", "Recalled"),
    ("transferred", "transferred", "Transferred"),
]


@pytest.mark.parametrize("word,stored,shown", STATUS_WORDS)
def test_change_status_words(serials, raw, word, stored, shown):
    unit = serials.create("PUMP")
    owner = new_id()
    raw.execute("UPDATE serial_numbers SET current_location_id = 7, current_owner_id = ? WHERE id = ?",
                (owner, unit.id))
    changed = serials.change_status(unit.id, word)
    assert (changed.id, changed.status) == (unit.id, shown)
    assert row(raw, "serial_numbers", unit.id, "status", "current_location_id", "current_owner_id") == (
        stored, 7, owner)
    # The entry says where the unit is and who holds it after the change.
    assert history(raw, unit.id) == [
        ("status_changed", "available", stored, 7, 7, owner, owner, None, None, None)]


@pytest.mark.parametrize("word", ["lots", "", "quarantin", "in production", "available ", "broken"])
def test_an_unknown_status_word_is_refused_and_writes_nothing(serials, raw, word):
    unit = serials.create("PUMP")
    raw.execute("UPDATE serial_numbers SET status = 'sold' WHERE id = ?", (unit.id,))
    before = row(raw, "serial_numbers", unit.id, "status", "updated_at")
    with pytest.raises(ValueError) as failure:
        serials.change_status(unit.id, word)
    assert str(failure.value) == "Invalid serial status: " + word
    assert row(raw, "serial_numbers", unit.id, "status", "updated_at") == before
    assert history(raw, unit.id) == []


def test_change_status_of_bad_or_unknown_ids(serials, raw):
    with pytest.raises(ValueError) as failure:
        serials.change_status("not-a-uuid", "sold")
    assert str(failure.value) == "Invalid UUID"
    with pytest.raises(RuntimeError) as failure:
        serials.change_status(new_id(), "sold")
    assert str(failure.value) == "Record not found"
    assert raw.execute("SELECT COUNT(*) FROM serial_history").fetchone() == (0,)


@pytest.mark.parametrize("call", [
    lambda s: s.create(5),
    lambda s: s.create("PUMP", 5),
    lambda s: s.get_by_serial(None),
    lambda s: s.change_status(new_id(), 3),
    lambda s: s.change_status(new_id()),
    lambda s: s.list(1),
])
def test_wrong_arguments_are_type_errors(serials, call):
    with pytest.raises(TypeError):
        call(serials)


def test_a_change_waiting_on_another_writer_lands_once(serials, raw, db_path):
    unit = serials.create("PUMP")
    other = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    other.execute("BEGIN IMMEDIATE")
    holding = threading.Event()

    def hold_then_commit():
        holding.set()
        time.sleep(0.2)
        other.execute("COMMIT")

    writer = threading.Thread(target=hold_then_commit)
    writer.start()
    holding.wait()
    try:
        changed = serials.change_status(unit.id, "sold")
    finally:
        writer.join()
        other.close()
    assert changed.status == "Sold"
    assert row(raw, "serial_numbers", unit.id, "status") == ("sold",)
    assert [h[:3] for h in history(raw, unit.id)] == [("status_changed", "available", "sold")]


@pytest.mark.parametrize("stored,shown", [
    ("2026-01-01T00:00:00+00:00", "2026-01-01T00:00:00+00:00"),
    ("2026-01-01 00:00:00.250", "2026-01-01T00:00:00.250+00:00"),
    ("2026-01-01T02:00:00.123456+02:00", "2026-01-01T00:00:00.123456+00:00"),
])
def test_created_at_shows_the_fewest_fraction_digits_in_utc(serials, raw, stored, shown):
    unit = serials.create("PUMP")
    raw.execute("UPDATE serial_numbers SET created_at = ? WHERE id = ?", (stored, unit.id))
    assert serials.get_by_serial(unit.serial).created_at == shown
