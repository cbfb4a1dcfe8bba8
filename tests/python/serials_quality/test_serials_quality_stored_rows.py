"""Rows the engine did not write itself: which stored value a read reports
first, and that completion waits for a writer that holds the database."""
import sqlite3
import threading

import pytest
from serials_quality_files_support import count, new_id, one, raises, seed_inspection, seed_ncr, seed_serial
from serials_quality_files_support import serials, quality, commerce, db_path, raw  # noqa: F401 (fixtures)

PREFIX = "Database error: Conversion error from type Text at index: 0, "


@pytest.mark.parametrize("changes,message", [
    # The id is converted before the status, the status before the instants.
    ({"id": "not-a-uuid", "status": "quarantine"}, "Invalid UUID for serial.id: 'not-a-uuid' - "),
    ({"status": "gone", "created_at": "yesterday"},
     "Invalid kestrune_core::models::serial::SerialStatus for serial.status: 'gone' - Unknown serial status: gone"),
    ({"created_at": "yesterday"},
     "Invalid datetime for serial.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"),
    ({"attributes": "{bad", "updated_at": "never"}, "Invalid JSON for serial.attributes: '{bad...' - "),
])
def test_serial_row_reports_first_failing_field(serials, raw, changes, message):
    sid = seed_serial(raw, "R-1")
    sets = ", ".join("%s = ?" % k for k in changes)
    raw.execute("UPDATE serial_numbers SET " + sets + " WHERE id = ?", (*changes.values(), sid))
    with pytest.raises(RuntimeError) as info:
        serials.list()
    assert str(info.value).startswith(PREFIX + message)


def test_serial_row_with_empty_attributes_and_wide_location(serials, raw):
    sid = seed_serial(raw, "R-2")
    raw.execute("UPDATE serial_numbers SET attributes = '' WHERE id = ?", (sid,))
    assert serials.get_by_serial("R-2").id == sid
    raw.execute("UPDATE serial_numbers SET current_location_id = ? WHERE id = ?", (2 ** 31, sid))
    with pytest.raises(RuntimeError) as info:
        serials.get_by_serial("R-2")
    assert str(info.value).startswith("Database error: ")


def test_inspection_item_with_unknown_result_fails_reads(quality, raw):
    iid = seed_inspection(raw, ("pass", "ok"))
    text = (PREFIX + "Invalid kestrune_core::models::quality::InspectionResult for inspection_item.result: "
            "'ok' - Matching variant not found")
    raises(RuntimeError, text, quality.get_inspection, iid)
    raises(RuntimeError, text, quality.list_inspections)
    raises(RuntimeError, text, quality.complete_inspection, iid)
    assert one(raw, "SELECT status, completed_at FROM inspections") == ("pending", None)


def test_ncr_row_reads_disposition_first(quality, raw):
    nid = seed_ncr(raw, status="done")
    raises(RuntimeError, PREFIX + "Invalid kestrune_core::models::quality::NcrStatus for non_conformance.status: "
           "'done' - Unknown NCR status: done", quality.list_ncrs)
    raw.execute("UPDATE non_conformances SET disposition = 'scrapped' WHERE id = ?", (nid,))
    raises(RuntimeError, PREFIX + "Invalid kestrune_core::models::quality::Disposition for "
           "non_conformance.disposition: 'scrapped' - Matching variant not found", quality.list_ncrs)
    raw.execute("UPDATE non_conformances SET disposition = 'Scrap', status = 'Closed' WHERE id = ?", (nid,))
    assert [n.status for n in quality.list_ncrs()] == ["Closed"]


def test_hold_with_unknown_type_fails_its_read_back(quality, raw):
    hid = new_id()
    raw.execute("INSERT INTO quality_holds (id, sku, quantity_held, reason, hold_type, placed_by, placed_at)"
                " VALUES (?, 'S', '1', 'r', 'lockdown', 'bob', '2024-05-01T10:00:00+00:00')", (hid,))
    raises(RuntimeError, PREFIX + "Invalid kestrune_core::models::quality::HoldType for quality_hold.hold_type: "
           "'lockdown' - Matching variant not found", quality.release_hold, hid, "alice")


def test_completion_sees_a_result_committed_while_it_waited(quality, raw, db_path):
    iid = seed_inspection(raw, ("pass", "pass"))
    other = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    other.execute("BEGIN IMMEDIATE")
    other.execute("UPDATE inspection_items SET result = 'fail' WHERE rowid = (SELECT MAX(rowid) FROM inspection_items)")
    holding = threading.Timer(0.3, other.execute, ("COMMIT",))
    holding.start()
    try:
        done = quality.complete_inspection(iid)
    finally:
        holding.join()
        other.close()
    # Derived from the items as they are when the status is written.
    assert done.status == "PartialPass"
    assert one(raw, "SELECT status FROM inspections") == ("partial_pass",)
    assert count(raw, "inspection_items") == 2
