"""LotsApi on a database file: creating, reading, listing, quarantining and
the expiry window, with the argument errors in their order, the exact
failure texts, and what the engine stored as read by sqlite3."""
import math
import re

import pytest
from lots_support import in_days, journal, new_id, stored

import kestrune_embedded as ke
from text_signatures import METHODS

RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
BAD_STATUS = "Invalid kestrune_core::models::lot::LotStatus for lot.status: '%s' - Unknown lot status: %s"


def test_surface():
    assert ke.LotsApi.create_lot.__text_signature__ == METHODS["LotsApi"]["create_lot"]
    assert ke.LotsApi.get_lot.__text_signature__ == METHODS["LotsApi"]["get_lot"]
    assert ke.LotsApi.list_lots.__text_signature__ == METHODS["LotsApi"]["list_lots"]
    assert ke.LotsApi.get_lots_by_sku.__text_signature__ == METHODS["LotsApi"]["get_lots_by_sku"]
    assert ke.LotsApi.quarantine_lot.__text_signature__ == METHODS["LotsApi"]["quarantine_lot"]
    assert ke.LotsApi.get_expiring_lots.__text_signature__ == METHODS["LotsApi"]["get_expiring_lots"]
    methods = [n for n in dir(ke.LotsApi) if not n.startswith("_")]
    assert methods == sorted(["create_lot", "get_lot", "list_lots", "get_lots_by_sku", "quarantine_lot",
                              "get_expiring_lots"])
    assert all(getattr(ke.LotsApi, n).__doc__ in ("", None) for n in methods)


def test_a_new_lot_reads_back_and_is_stored_with_its_journal_row(lots, raw):
    lot = lots.create_lot("SKU-1", "L-1", 2.5, "2030-06-30T10:00:00+02:00")
    assert UUID_TEXT.match(lot.id)
    assert (lot.lot_number, lot.sku, lot.quantity_remaining, lot.status) == ("L-1", "SKU-1", 2.5, "Active")
    assert lot.expiration_date == "2030-06-30T08:00:00+00:00"
    assert RFC3339_UTC.match(lot.created_at)
    assert [n for n in dir(lot) if not n.startswith("_")] == sorted(
        ["id", "lot_number", "sku", "quantity_remaining", "status", "expiration_date", "created_at"])
    with pytest.raises(AttributeError):
        lot.status = "Consumed"
    again = lots.get_lot(lot.id)
    assert [getattr(again, n) for n in ("id", "lot_number", "sku", "quantity_remaining", "status",
                                        "expiration_date", "created_at")] == [
        lot.id, "L-1", "SKU-1", 2.5, "Active", lot.expiration_date, lot.created_at]
    assert stored(raw, lot.id, "quantity_produced", "quantity_remaining", "quantity_reserved", "status",
                  "attributes", "expiration_date") == (
        "2.5", "2.5", "0", "active", "{}", "2030-06-30T08:00:00+00:00")
    assert journal(raw, lot.id) == [("received", "2.5", "lot_creation", lot.id, None)]
    assert raw.execute("SELECT COUNT(*) FROM lot_locations").fetchone() == (0,)


def test_a_lot_without_expiry(make):
    lot = make(quantity=3)
    assert lot.expiration_date is None
    assert lot.quantity_remaining == 3.0


@pytest.mark.parametrize("args, error, message", [
    (("S", "L", math.nan), ValueError, "Invalid quantity: expected a finite decimal value"),
    (("S", "L", math.inf), ValueError, "Invalid quantity: expected a finite decimal value"),
    (("S", "L", -math.inf), ValueError, "Invalid quantity: expected a finite decimal value"),
    (("S", "L", 1e30), ValueError, "Invalid quantity: expected a finite decimal value"),
    # An expiry that does not read is refused, not dropped.
    (("S", "L", 1.0, "2030-06-30"), ValueError, "Invalid expiration_date RFC 3339 timestamp"),
    (("S", "L", 1.0, "2030-06-30T10:00:00"), ValueError, "Invalid expiration_date RFC 3339 timestamp"),
    (("S", "L", 1.0, ""), ValueError, "Invalid expiration_date RFC 3339 timestamp"),
    # The expiry is read before the quantity.
    (("S", "L", math.nan, "soon"), ValueError, "Invalid expiration_date RFC 3339 timestamp"),
    (("S", "L", "5"), TypeError, None),
    (("S", None, 1.0), TypeError, None),
    ((None, "L", 1.0), TypeError, None),
    (("S", "L", 1.0, 20300630), TypeError, None),
    (("S", "L"), TypeError, None),
])
def test_create_refuses_bad_arguments_and_writes_nothing(lots, raw, args, error, message):
    with pytest.raises(error) as caught:
        lots.create_lot(*args)
    if message is not None:
        assert str(caught.value) == message
    written = raw.execute("SELECT (SELECT COUNT(*) FROM lots) + (SELECT COUNT(*) FROM lot_transactions)")
    assert written.fetchone() == (0,)


def test_create_takes_keywords_and_any_number(lots):
    lot = lots.create_lot(sku="S", lot_number="K-1", quantity=True, expiration_date=None)
    assert lot.quantity_remaining == 1.0
    assert lots.create_lot("S", "K-2", 7).quantity_remaining == 7.0


def test_a_repeated_lot_number_is_a_conflict(make, raw):
    make(lot_number="DUP")
    with pytest.raises(RuntimeError) as caught:
        make(lot_number="DUP")
    assert str(caught.value) == "Conflict: UNIQUE constraint failed: lots.lot_number"
    assert raw.execute("SELECT COUNT(*) FROM lot_transactions").fetchone() == (1,)


@pytest.mark.parametrize("text, error, message", [
    ("abc", ValueError, "Invalid UUID"),
    ("", ValueError, "Invalid UUID"),
    (7, TypeError, None),
    (None, TypeError, None),
])
def test_ids_that_are_not_uuids(lots, text, error, message):
    for call in (lambda: lots.get_lot(text), lambda: lots.quarantine_lot(text, "why")):
        with pytest.raises(error) as caught:
            call()
        if message is not None:
            assert str(caught.value) == message


def test_unknown_ids(lots):
    assert lots.get_lot(new_id()) is None
    with pytest.raises(RuntimeError) as caught:
        lots.quarantine_lot(new_id(), "why")
    assert str(caught.value) == "Record not found"


def test_list_gives_the_hundred_newest(make, lots):
    for i in range(150):
        make(lot_number="N-%03d" % i)
    listed = lots.list_lots()
    assert [lot.lot_number for lot in listed] == ["N-%03d" % i for i in range(149, 49, -1)]


def test_lots_by_sku_are_the_active_ones_with_stock(make, lots, raw):
    kept = make(sku="A", lot_number="A-1")
    make(sku="B", lot_number="B-1")
    lots.quarantine_lot(make(sku="A", lot_number="A-2").id, "damp")
    gone = make(sku="A", lot_number="A-3")
    on_hold = make(sku="A", lot_number="A-4")
    raw.execute("UPDATE lots SET status = 'on_hold' WHERE id = ?", (on_hold.id,))
    # Brought to zero with its scale kept: still active, but holding nothing.
    raw.execute("UPDATE lots SET quantity_remaining = '0.00' WHERE id = ?", (gone.id,))
    assert [lot.lot_number for lot in lots.get_lots_by_sku("A")] == [kept.lot_number]
    assert lots.get_lots_by_sku("a") == []


@pytest.mark.parametrize("remaining, listed", [("0.00", False), ("0", False), ("-0.5", False), ("0.001", True),
                                               ("10", True), ("9", True)])
def test_stock_is_compared_as_a_number(make, lots, raw, remaining, listed):
    lot = make(sku="Q")
    raw.execute("UPDATE lots SET quantity_remaining = ? WHERE id = ?", (remaining, lot.id))
    assert [x.id for x in lots.get_lots_by_sku("Q")] == ([lot.id] if listed else [])


def test_quarantine_holds_what_is_not_reserved(make, lots, raw):
    lot = make(quantity=100)
    raw.execute("UPDATE lots SET quantity_reserved = '30' WHERE id = ?", (lot.id,))
    held = lots.quarantine_lot(lot.id, "supplier recall")
    assert (held.id, held.status, held.quantity_remaining) == (lot.id, "Quarantine", 100.0)
    assert stored(raw, lot.id, "status", "quantity_quarantined") == ("quarantine", "70")
    assert journal(raw, lot.id)[-1] == ("quarantined", "70", "quarantine", lot.id, "supplier recall")
    assert lots.get_lot(lot.id).status == "Quarantine"


def test_a_second_quarantine_keeps_the_hold(make, lots, raw):
    lot = make(quantity=100)
    raw.execute("UPDATE lots SET quantity_reserved = '30' WHERE id = ?", (lot.id,))
    lots.quarantine_lot(lot.id, "first")
    lots.quarantine_lot(lot.id, "second")
    assert stored(raw, lot.id, "status", "quantity_quarantined") == ("quarantine", "70")
    assert [row[:2] + row[4:] for row in journal(raw, lot.id)] == [
        ("received", "100", None), ("quarantined", "70", "first"), ("quarantined", "0", "second")]


def test_expiring_lots_within_the_window(make, lots):
    soon = make(lot_number="SOON", expiration_date=in_days(10))
    make(lot_number="NEVER")
    later = make(lot_number="LATER", expiration_date=in_days(20))
    lots.quarantine_lot(make(lot_number="HELD", expiration_date=in_days(3)).id, "x")
    assert [lot.lot_number for lot in lots.get_expiring_lots(30)] == ["SOON", "LATER"]
    assert [lot.lot_number for lot in lots.get_expiring_lots(15)] == ["SOON"]
    assert lots.get_expiring_lots(5) == []
    assert lots.get_expiring_lots(-1) == []
    assert lots.get_expiring_lots(days_ahead=30)[0].id == soon.id
    assert later.expiration_date is not None


@pytest.mark.parametrize("days, error, message", [
    (2**31, OverflowError, None),
    (-2**31 - 1, OverflowError, None),
    ("30", TypeError, None),
    (30.0, TypeError, None),
    # A horizon whose cutoff has no four-digit year cannot be compared with
    # the stored expiry texts.
    (2**31 - 1, RuntimeError, "Validation error: expiry horizon out of range"),
    (-2**31, RuntimeError, "Validation error: expiry horizon out of range"),
])
def test_expiry_horizons_out_of_range(lots, days, error, message):
    with pytest.raises(error) as caught:
        lots.get_expiring_lots(days)
    if message is not None:
        assert str(caught.value) == message


def test_a_window_ending_in_the_past_is_empty_however_far_back(lots):
    lots.create_lot("SKU-P", "P-1", 5.0, expiration_date="2099-01-01T00:00:00Z")
    for days in (-1, -800_000, -90_000_000):
        assert lots.get_expiring_lots(days) == []


@pytest.mark.parametrize("text, name", [
    ("On_Hold", "OnHold"), ("on_hold", "OnHold"), ("ON_HOLD", "OnHold"), ("ACTIVE", "Active"),
    ("Quarantine", "Quarantine"), ("expired", "Expired"), ("CONSUMED", "Consumed"), ("Recalled", "Recalled"),
    ("scrapped", "Scrapped"),
])
def test_status_reads_as_its_variant_name(make, lots, raw, text, name):
    lot = make()
    raw.execute("UPDATE lots SET status = ? WHERE id = ?", (text, lot.id))
    assert lots.get_lot(lot.id).status == name
    assert [x.status for x in lots.list_lots()] == [name]


@pytest.mark.parametrize("text", ["on-hold", "OnHold", " active", "active ", "", "actif"])
def test_a_stored_status_that_reads_as_none_fails_the_reads(make, lots, raw, text):
    lot = make()
    raw.execute("UPDATE lots SET status = ? WHERE id = ?", (text, lot.id))
    for call in (lambda: lots.get_lot(lot.id), lots.list_lots, lambda: lots.quarantine_lot(lot.id, "x")):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value).startswith("Database error: ")
        assert BAD_STATUS % (text, text) in str(caught.value)
