"""Lots through LotsApi: the stored lot and its creation journal row, the
expiration text, the lists and their page, the SKU list's numeric quantity
test, stored statuses, quarantine (repeated too) with its journal row read by
sqlite3, and the expiry window with its horizon."""
import datetime
import re

import pytest

from warehouse_lots_support import (commerce, db_path, journal, lots, new_id, raises, raw,  # noqa: F401
                         row_parse_failure, seed_lot, set_lot, stored_lot)

RFC3339 = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc)


def stamp(moment):
    return moment.isoformat()


def test_create_lot_stores_the_lot_and_one_creation_row(lots, raw):
    lot = lots.create_lot("SKU-1", "L1", 2.5)
    assert (lot.lot_number, lot.sku, lot.quantity_remaining, lot.status, lot.expiration_date) == (
        "L1", "SKU-1", 2.5, "Active", None)
    assert RFC3339.match(lot.created_at), lot.created_at
    row = stored_lot(raw, lot.id, "lot_number", "sku", "status", "quantity_produced", "quantity_remaining",
                     "quantity_reserved", "quantity_quarantined", "production_date", "expiration_date",
                     "best_before_date", "supplier_lot", "supplier_id", "work_order_id", "purchase_order_id",
                     "cost_per_unit", "attributes", "notes", "created_at", "updated_at")
    assert row == ("L1", "SKU-1", "active", "2.5", "2.5", "0", "0", lot.created_at) + (None,) * 7 + (
        "{}", None, lot.created_at, lot.created_at)
    assert journal(raw, lot.id) == [("received", "2.5", "lot_creation", lot.id, None, None, None, None)]
    assert raw.execute("SELECT created_at FROM lot_transactions").fetchone() == (lot.created_at,)
    assert raw.execute("SELECT COUNT(*) FROM lot_locations").fetchone() == (0,)
    again = lots.get_lot(lot.id)
    assert [getattr(again, a) for a in ("id", "lot_number", "sku", "quantity_remaining", "status",
                                        "expiration_date", "created_at")] == [
        lot.id, "L1", "SKU-1", 2.5, "Active", None, lot.created_at]


def test_a_repeated_lot_number_leaves_no_trace(lots, raw):
    lots.create_lot("S", "L1", 1)
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: lots.lot_number", lots.create_lot, "T", "L1", 2)
    assert raw.execute("SELECT COUNT(*) FROM lots").fetchone() == (1,)
    assert raw.execute("SELECT COUNT(*) FROM lot_transactions").fetchone() == (1,)
    assert lots.create_lot("S", "", 1).lot_number == ""


VALID_EXPIRATIONS = [
    ("2030-01-01T10:00:00+02:00", "2030-01-01T08:00:00+00:00"),
    ("2030-01-01T00:30:00+01:00", "2029-12-31T23:30:00+00:00"),
    ("2030-01-01T10:00:00-00:00", "2030-01-01T10:00:00+00:00"),
    ("2030-01-01t10:00:00z", "2030-01-01T10:00:00+00:00"),
    ("2030-01-01 10:00:00Z", "2030-01-01T10:00:00+00:00"),
    ("2030-01-01T10:00:00.5Z", "2030-01-01T10:00:00.500+00:00"),
    ("2030-01-01T10:00:00.000Z", "2030-01-01T10:00:00+00:00"),
    ("2030-01-01T10:00:00.1234Z", "2030-01-01T10:00:00.123400+00:00"),
    ("2030-01-01T10:00:00.0000001Z", "2030-01-01T10:00:00.000000100+00:00"),
]


@pytest.mark.parametrize("text, shown", VALID_EXPIRATIONS, ids=[c[0] for c in VALID_EXPIRATIONS])
def test_expiration_text_becomes_utc(lots, raw, text, shown):
    lot = lots.create_lot("S", "L1", 1, text)
    assert lot.expiration_date == shown
    assert stored_lot(raw, lot.id, "expiration_date") == (shown,)
    assert lots.get_lot(lot.id).expiration_date == shown


BAD_EXPIRATIONS = ["2030-01-01", "2030-01-01T10:00:00", "tomorrow", "", "2030-01-01T10:00:00+0200",
                   "2030-01-01T10:00:00Z ", " 2030-01-01T10:00:00Z", "2030-02-30T10:00:00Z", "2030-01-01T10:00Z",
                   "2030-01-01T25:00:00Z", "20300101T100000Z", "2030-01-01T10:00:00,5Z"]


@pytest.mark.parametrize("text", BAD_EXPIRATIONS)
def test_an_unreadable_expiration_is_refused_and_nothing_is_written(lots, raw, text):
    raises(ValueError, "Invalid expiration_date RFC 3339 timestamp", lots.create_lot, "S", "L1", 1, text)
    assert raw.execute("SELECT (SELECT COUNT(*) FROM lots) + (SELECT COUNT(*) FROM lot_transactions)").fetchone() == (0,)


def test_get_lot_absent_and_other_uuid_spellings(lots):
    lot = lots.create_lot("S", "L1", 1)
    assert lots.get_lot("00000000-0000-0000-0000-000000000000") is None
    assert lots.get_lot(new_id()) is None
    assert lots.get_lot(lot.id.upper()).id == lot.id


def test_list_lots_gives_the_100_newest(lots, raw):
    raw.execute("BEGIN")
    for n in range(150):
        seed_lot(raw, "P%03d" % n, "S%d" % (n % 3), "2024-01-01T00:%02d:%02d+00:00" % (n // 60, n % 60))
    raw.execute("COMMIT")
    assert [l.lot_number for l in lots.list_lots()] == ["P%03d" % n for n in range(149, 49, -1)]


def test_list_lots_of_lots_made_through_the_api(lots):
    made = [lots.create_lot("S", "L%03d" % n, n).id for n in range(150)]
    listed = lots.list_lots()
    assert len(listed) == 100
    assert {l.id for l in listed} == set(made[50:])
    assert [l.created_at for l in listed] == sorted((l.created_at for l in listed), reverse=True)


# (stored quantity_remaining, listed by get_lots_by_sku)
REMAINING = [
    ("0.00", False), ("0", False), ("-1", False), ("-0.5", False), ("-0.0000000000000000000000000001", False),
    ("0.5", True), ("10", True), ("00.1", True), ("0.0000000000000000000000000001", True),
    ("100000000000000000000", True), ("2", True),
]


@pytest.mark.parametrize("remaining, listed", REMAINING, ids=[c[0] for c in REMAINING])
def test_lots_of_a_sku_hold_a_positive_quantity_as_a_number(lots, raw, remaining, listed):
    lot = lots.create_lot("S", "L1", 1)
    set_lot(raw, lot.id, quantity_remaining=remaining)
    assert [l.id for l in lots.get_lots_by_sku("S")] == ([lot.id] if listed else [])


def test_lots_of_a_sku_filter_before_the_page(lots, raw):
    raw.execute("BEGIN")
    for n in range(150):
        seed_lot(raw, "P%03d" % n, "S", "2024-01-01T00:%02d:%02d+00:00" % (n // 60, n % 60),
                 remaining="1" if n < 50 else "0.00")
    for n in range(3):
        seed_lot(raw, "Q%d" % n, "S", "2025-01-01T00:00:0%d+00:00" % n, status="quarantine")
        seed_lot(raw, "T%d" % n, "T", "2025-01-01T00:00:0%d+00:00" % n)
    raw.execute("COMMIT")
    assert [l.lot_number for l in lots.get_lots_by_sku("S")] == ["P%03d" % n for n in range(49, -1, -1)]


def test_lots_of_a_sku_give_the_100_newest(lots, raw):
    raw.execute("BEGIN")
    for n in range(150):
        seed_lot(raw, "P%03d" % n, "S", "2024-01-01T00:%02d:%02d+00:00" % (n // 60, n % 60))
    raw.execute("COMMIT")
    assert [l.lot_number for l in lots.get_lots_by_sku("S")] == ["P%03d" % n for n in range(149, 49, -1)]


STATUSES = [("active", "Active"), ("Active", "Active"), ("On_Hold", "OnHold"), ("ON_HOLD", "OnHold"),
            ("on_hold", "OnHold"), ("QUARANTINE", "Quarantine"), ("Expired", "Expired"), ("CONSUMED", "Consumed"),
            ("recalled", "Recalled"), ("Scrapped", "Scrapped")]


@pytest.mark.parametrize("stored, shown", STATUSES, ids=[c[0] for c in STATUSES])
def test_stored_statuses_show_their_variant_names(lots, raw, stored, shown):
    lot = lots.create_lot("S", "L1", 1)
    set_lot(raw, lot.id, status=stored)
    assert lots.get_lot(lot.id).status == shown
    assert [l.status for l in lots.list_lots()] == [shown]


@pytest.mark.parametrize("stored", ["on-hold", " active", "active ", "hold", ""])
def test_unknown_stored_statuses_fail_every_read(lots, raw, stored):
    lot = lots.create_lot("S", "L1", 1)
    set_lot(raw, lot.id, status=stored)
    expected = ("Invalid kestrune_core::models::lot::LotStatus for lot.status: '%s' - Unknown lot status: %s"
                % (stored, stored))
    assert row_parse_failure(lots.get_lot, lot.id).endswith(expected)
    assert row_parse_failure(lots.list_lots).endswith(expected)


STORED_VALUES = [
    ("quantity_remaining", "abc", "Invalid decimal for lot.quantity_remaining: 'abc' - "),
    ("created_at", "yesterday", "Invalid datetime for lot.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"),
    ("attributes", "{bad", "Invalid JSON for lot.attributes: '{bad...' - "),
    ("supplier_id", "nope", "Invalid UUID for lot.supplier_id: 'nope' - "),
]


@pytest.mark.parametrize("column, value, text", STORED_VALUES, ids=[c[0] for c in STORED_VALUES])
def test_stored_values_that_do_not_read(lots, raw, column, value, text):
    lot = lots.create_lot("S", "L1", 1)
    set_lot(raw, lot.id, **{column: value})
    assert text in row_parse_failure(lots.get_lot, lot.id)


def test_stored_values_that_read(lots, raw):
    lot = lots.create_lot("S", "L1", 1)
    set_lot(raw, lot.id, attributes="[1,2]", created_at="2024-01-01 10:00:00", quantity_remaining="2.50",
            expiration_date="2030-01-01 10:00:00.5")
    again = lots.get_lot(lot.id)
    assert (again.created_at, again.quantity_remaining, again.expiration_date) == (
        "2024-01-01T10:00:00+00:00", 2.5, "2030-01-01T10:00:00.500+00:00")


def test_quarantine_holds_what_is_available_and_journals_it(lots, raw):
    lot = lots.create_lot("S", "L1", 100)
    set_lot(raw, lot.id, quantity_reserved="30")
    held = lots.quarantine_lot(lot.id, "mould")
    assert (held.id, held.status, held.quantity_remaining) == (lot.id, "Quarantine", 100.0)
    assert stored_lot(raw, lot.id, "status", "quantity_remaining", "quantity_reserved", "quantity_quarantined") == (
        "quarantine", "100", "30", "70")
    assert journal(raw, lot.id)[1:] == [("quarantined", "70", "quarantine", lot.id, None, None, "mould", None)]
    updated_at, = stored_lot(raw, lot.id, "updated_at")
    assert updated_at > lot.created_at and RFC3339.match(updated_at)
    assert lots.get_lots_by_sku("S") == []
    # Once more: nothing more is available, the hold stays and the row carries no change.
    again = lots.quarantine_lot(lot.id, "still mould")
    assert again.status == "Quarantine"
    assert stored_lot(raw, lot.id, "quantity_quarantined") == ("70",)
    assert journal(raw, lot.id)[2] == ("quarantined", "0", "quarantine", lot.id, None, None, "still mould", None)


# (remaining, reserved, quarantined before, quarantined after, the journal row's quantity)
REPEATED = [
    ("100", "30", "0", "70", "70"),
    ("100", "30", "70", "70", "0"),
    ("120", "30", "70", "90", "20"),
    ("20", "30", "90", "0", "-90"),
    ("10", "3", "2", "7", "5"),
    ("4", "3", "2", "1", "-1"),
    ("100.50", "0.25", "0", "100.25", "100.25"),
    ("5.000", "1.5", "5.000", "3.500", "-1.500"),
]


@pytest.mark.parametrize("remaining, reserved, before, after, change", REPEATED,
                         ids=["%s-%s-%s" % c[:3] for c in REPEATED])
def test_quarantine_sets_the_hold_to_remaining_less_reserved(lots, raw, remaining, reserved, before, after, change):
    lot = lots.create_lot("S", "L1", 1)
    set_lot(raw, lot.id, quantity_remaining=remaining, quantity_reserved=reserved, quantity_quarantined=before,
            status="quarantine" if before != "0" else "active")
    assert lots.quarantine_lot(lot.id, "why").status == "Quarantine"
    assert stored_lot(raw, lot.id, "status", "quantity_remaining", "quantity_reserved", "quantity_quarantined") == (
        "quarantine", remaining, reserved, after)
    assert journal(raw, lot.id)[-1] == ("quarantined", change, "quarantine", lot.id, None, None, "why", None)


@pytest.mark.parametrize("status", ["consumed", "expired", "recalled", "on_hold"])
def test_quarantine_takes_a_lot_of_any_status(lots, raw, status):
    lot = lots.create_lot("S", "L1", 5)
    set_lot(raw, lot.id, status=status)
    assert lots.quarantine_lot(lot.id, "r").status == "Quarantine"


def test_quarantine_of_no_lot(lots, raw):
    raises(RuntimeError, "Record not found", lots.quarantine_lot, new_id(), "r")
    assert raw.execute("SELECT COUNT(*) FROM lot_transactions").fetchone() == (0,)


def test_a_refused_journal_row_undoes_the_quarantine_and_the_creation(lots, raw):
    lot = lots.create_lot("S", "L1", 5)
    raw.execute("CREATE TRIGGER refuse BEFORE INSERT ON lot_transactions WHEN NEW.reason = 'boom' OR NEW.quantity = '7'"
                " BEGIN SELECT RAISE(ABORT, 'journal refused'); END")
    before = stored_lot(raw, lot.id, "status", "quantity_quarantined", "updated_at")
    raises(RuntimeError, "Validation error: journal refused", lots.quarantine_lot, lot.id, "boom")
    assert stored_lot(raw, lot.id, "status", "quantity_quarantined", "updated_at") == before
    raises(RuntimeError, "Validation error: journal refused", lots.create_lot, "S", "L7", 7)
    assert raw.execute("SELECT lot_number FROM lots").fetchall() == [("L1",)]
    assert len(journal(raw, lot.id)) == 1


@pytest.fixture
def expiring(lots, raw):
    """Lots expiring at various times; returns the current instant."""
    now = utc_now()
    midnight = now.replace(hour=0, minute=0, second=0, microsecond=0)
    lots.create_lot("E", "in10", 1, stamp(now + datetime.timedelta(days=10)))
    lots.create_lot("E", "in3", 1, stamp(now + datetime.timedelta(days=3)))
    lots.create_lot("E", "today", 1, stamp(midnight))
    lots.create_lot("E", "yesterday", 1, stamp(now - datetime.timedelta(days=1)))
    lots.create_lot("E", "never", 1)
    held = lots.create_lot("E", "held", 1, stamp(now + datetime.timedelta(days=1)))
    lots.quarantine_lot(held.id, "r")
    hold = lots.create_lot("E", "on_hold", 1, stamp(now + datetime.timedelta(days=2)))
    set_lot(raw, hold.id, status="on_hold")
    return now


@pytest.mark.parametrize("days, listed", [
    (30, ["today", "in3", "in10"]), (10, ["today", "in3", "in10"]), (5, ["today", "in3"]), (3, ["today", "in3"]),
    (0, ["today"]), (-1, []), (-30, []), (2_000_000, ["today", "in3", "in10"]),
])
def test_expiring_lots_window(lots, expiring, days, listed):
    assert [l.lot_number for l in lots.get_expiring_lots(days)] == listed


# Far negative windows select nothing; only a cutoff outside the timestamps
# the engine can hold (about 262,000 years away) is refused.
@pytest.mark.parametrize("days", [-1_000_000, -50_000_000, -90_000_000])
def test_far_negative_windows_are_empty(lots, expiring, days):
    assert lots.get_expiring_lots(days) == []


@pytest.mark.parametrize("days", [2 ** 31 - 1, -2 ** 31, 100_000_000, -100_000_000])
def test_an_expiry_horizon_out_of_range_is_refused(lots, days):
    raises(RuntimeError, "Validation error: expiry horizon out of range", lots.get_expiring_lots, days)
