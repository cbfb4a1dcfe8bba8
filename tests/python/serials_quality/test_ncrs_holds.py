"""QualityApi non-conformance reports and holds: source and severity words,
float quantities, the list filters, and the one-time release of a hold."""
import re

import pytest
import kestrune_embedded
from serials_quality_files_support import SOME_UUID, UUID_TEXT, count, new_id, one, raises, seed_ncr
from serials_quality_files_support import serials, quality, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

NUMBER = re.compile(r"^NCR-\d{17}-[0-9a-f]{8}$")


@pytest.mark.parametrize("source,stored,shown", [
    ("inspection", "inspection", "Inspection"),
    ("customer_complaint", "customer_complaint", "CustomerComplaint"),
    ("customer", "customer_complaint", "CustomerComplaint"),
    ("Customer", "customer_complaint", "CustomerComplaint"),
    ("internal_audit", "internal_audit", "InternalAudit"),
    ("supplier_issue", "supplier_issue", "SupplierIssue"),
    ("SUPPLIER", "supplier_issue", "SupplierIssue"),
    ("production_defect", "production_defect", "ProductionDefect"),
    ("production", "production_defect", "ProductionDefect"),
    ("Shipping_Damage", "shipping_damage", "ShippingDamage"),
])
def test_create_ncr_sources(quality, raw, source, stored, shown):
    n = quality.create_ncr("SKU-9", "cracked housing", 3.0, source, "minor")
    assert (n.source, n.severity, n.status, n.sku, n.description) == (
        shown, "Minor", "Open", "SKU-9", "cracked housing")
    assert NUMBER.match(n.ncr_number) and UUID_TEXT.match(n.id)
    row = one(raw, "SELECT ncr_number, source, severity, status, quantity_affected, inspection_id,"
                   " lot_number, serial_number, assigned_to, closed_at, created_at = updated_at"
                   " FROM non_conformances WHERE id = ?", n.id)
    assert row == (n.ncr_number, stored, "minor", "open", "3", None, None, None, None, None, 1)


@pytest.mark.parametrize("severity,stored,shown", [
    ("critical", "critical", "Critical"),
    ("MAJOR", "major", "Major"),
    ("minor", "minor", "Minor"),
    ("Observation", "observation", "Observation"),
])
def test_create_ncr_severities(quality, raw, severity, stored, shown):
    n = quality.create_ncr("SKU-9", "d", 1.0, "inspection", severity)
    assert n.severity == shown
    assert one(raw, "SELECT severity FROM non_conformances WHERE id = ?", n.id) == (stored,)


@pytest.mark.parametrize("source,severity,quantity,text", [
    ("bogus", "minor", 1.0, "Invalid NCR source: bogus"),
    ("", "minor", 1.0, "Invalid NCR source: "),
    ("supplier-issue", "minor", 1.0, "Invalid NCR source: supplier-issue"),
    ("inspection", "high", 1.0, "Invalid NCR severity: high"),
    ("inspection", "", 1.0, "Invalid NCR severity: "),
    ("nope", "high", float("nan"), "Invalid NCR source: nope"),
    ("inspection", "high", float("nan"), "Invalid NCR severity: high"),
    ("inspection", "minor", float("nan"), "Invalid quantity_affected: expected a finite decimal value"),
    ("inspection", "minor", float("inf"), "Invalid quantity_affected: expected a finite decimal value"),
    ("inspection", "minor", float("-inf"), "Invalid quantity_affected: expected a finite decimal value"),
    ("inspection", "minor", 1e29, "Invalid quantity_affected: expected a finite decimal value"),
])
def test_create_ncr_refusals_store_nothing(quality, raw, source, severity, quantity, text):
    raises(ValueError, text, quality.create_ncr, "SKU-9", "d", quantity, source, severity)
    assert count(raw, "non_conformances") == 0


@pytest.mark.parametrize("quantity,stored,shown", [
    (2.5, "2.5", 2.5), (10.0, "10", 10.0), (0.1 + 0.2, "0.3", 0.3), (0.1, "0.1", 0.1),
    (7, "7", 7.0), (1 / 3, "0.3333333333333333", 1 / 3), (-1.25, "-1.25", -1.25),
])
def test_create_ncr_quantity_forms(quality, raw, quantity, stored, shown):
    n = quality.create_ncr("SKU-9", "d", quantity, "inspection", "minor")
    assert n.quantity_affected == shown and type(n.quantity_affected) is float
    assert one(raw, "SELECT quantity_affected FROM non_conformances WHERE id = ?", n.id) == (stored,)


def test_create_ncr_quantity_type_error(quality, raw):
    with pytest.raises(TypeError) as info:
        quality.create_ncr("SKU-9", "d", "2.5", "inspection", "minor")
    assert info.value.__notes__ == ["while processing 'quantity_affected'"]
    assert count(raw, "non_conformances") == 0


@pytest.mark.parametrize("kwargs,text", [
    ({"source": "customer"}, "Invalid NCR source: customer"),
    ({"source": "Bogus"}, "Invalid NCR source: Bogus"),
    ({"severity": "High"}, "Invalid NCR severity: High"),
    ({"status": "Opened"}, "Invalid NCR status: Opened"),
    ({"from_date": "yesterday"}, "Invalid RFC 3339 timestamp for from_date"),
    ({"to_date": "2024-13-01T00:00:00Z"}, "Invalid RFC 3339 timestamp for to_date"),
    ({"source": "x", "severity": "y", "status": "z"}, "Invalid NCR source: x"),
    ({"severity": "y", "status": "z", "from_date": "w"}, "Invalid NCR severity: y"),
    ({"status": "z", "from_date": "w"}, "Invalid NCR status: z"),
])
def test_list_ncrs_filter_texts(quality, kwargs, text):
    raises(ValueError, text, quality.list_ncrs, **kwargs)


@pytest.mark.parametrize("value", [-1, 2 ** 32])
def test_list_ncrs_paging_range(quality, value):
    raises(OverflowError, "out of range integral type conversion attempted", quality.list_ncrs, limit=value)
    raises(OverflowError, "out of range integral type conversion attempted", quality.list_ncrs, offset=value)


def test_list_ncrs_filters_and_stored_forms(quality, raw):
    a = seed_ncr(raw, source="customer_complaint", severity="major", quantity="0.1",
                 created_at="2024-05-01T10:00:00+00:00")
    b = seed_ncr(raw, status="closed", quantity="10", created_at="2024-05-02T10:00:00+00:00")
    ids = lambda **kw: [n.id for n in quality.list_ncrs(**kw)]  # noqa: E731
    assert ids() == [b, a]
    assert ids(status="OPEN") == [a]
    assert ids(status="Closed") == [b]
    assert ids(source="CUSTOMER_COMPLAINT", severity="major") == [a]
    assert ids(from_date="2024-05-01T12:00:01+02:00") == [b]
    assert ids(from_date="2024-05-01T12:00:00+02:00") == [b, a]
    assert ids(offset=1) == [a]
    listed = {n.id: n for n in quality.list_ncrs()}
    assert (listed[a].quantity_affected, listed[a].source, listed[a].severity, listed[a].status) == (
        0.1, "CustomerComplaint", "Major", "Open")
    assert listed[b].quantity_affected == 10.0


def test_list_ncrs_page_sizes(quality, raw):
    raw.executemany(
        "INSERT INTO non_conformances (id, ncr_number, sku, description, created_at, updated_at)"
        " VALUES (?,?,'S','d','2024-05-01T10:00:00+00:00','2024-05-01T10:00:00+00:00')",
        [(new_id(), "NCR-%05d" % n) for n in range(1001)])
    assert len(quality.list_ncrs()) == 500
    assert len(quality.list_ncrs(limit=5000)) == 1000
    assert quality.list_ncrs(limit=0) == []


def test_ncr_documentation_and_attributes():
    assert kestrune_embedded.QualityApi.list_ncrs.__doc__ == \
        "List non-conformance reports with optional filtering and pagination."
    assert kestrune_embedded.QualityApi.create_ncr.__text_signature__ == \
        METHODS["QualityApi"]["create_ncr"]
    names = [n for n in dir(kestrune_embedded.NonConformance) if not n.startswith("_")]
    assert sorted(names) == sorted(["id", "ncr_number", "sku", "description", "status", "source",
                                    "severity", "quantity_affected"])


def test_create_hold_stores_fixed_type_and_empty_placer(quality, raw):
    h = quality.create_hold("SKU-9", "suspect batch", 2.5)
    assert (h.sku, h.reason, h.quantity_held, h.hold_type, h.placed_by) == (
        "SKU-9", "suspect batch", 2.5, "QualityInspection", "")
    assert UUID_TEXT.match(h.id)
    row = one(raw, "SELECT quantity_held, hold_type, placed_by, released_by, release_notes, released_at,"
                   " lot_number, ncr_id, inspection_id, expires_at FROM quality_holds WHERE id = ?", h.id)
    assert row == ("2.5", "quality_inspection", "", None, None, None, None, None, None, None)


@pytest.mark.parametrize("quantity", [float("nan"), float("inf"), 1e29])
def test_create_hold_refuses_non_finite(quality, raw, quantity):
    raises(ValueError, "Invalid quantity: expected a finite decimal value",
           quality.create_hold, "SKU-9", "r", quantity)
    assert count(raw, "quality_holds") == 0


@pytest.mark.parametrize("released_by,notes", [("alice", "cleared"), ("", None)])
def test_release_hold_once(quality, raw, released_by, notes):
    h = quality.create_hold("SKU-9", "suspect", 4.0)
    r = quality.release_hold(h.id, released_by, notes)
    assert (r.id, r.sku, r.reason, r.quantity_held, r.hold_type, r.placed_by) == (
        h.id, "SKU-9", "suspect", 4.0, "QualityInspection", "")
    sql = "SELECT released_by, release_notes, released_at, placed_at FROM quality_holds WHERE id = ?"
    first = one(raw, sql, h.id)
    assert first[:2] == (released_by, notes) and first[2] is not None
    raises(RuntimeError, "Conflict: Quality hold is already released",
           quality.release_hold, id=h.id, released_by="mallory", release_notes="rewritten")
    assert one(raw, sql, h.id) == first


def test_release_hold_bad_and_unknown_ids(quality, raw):
    raises(ValueError, "Invalid UUID", quality.release_hold, "nope", "alice")
    raises(RuntimeError, "Record not found", quality.release_hold, SOME_UUID, "alice")
    assert count(raw, "quality_holds") == 0


def test_stored_hold_quantity_forms(quality, raw):
    hid = new_id()
    raw.execute("INSERT INTO quality_holds (id, sku, quantity_held, reason, hold_type, placed_by, placed_at)"
                " VALUES (?, 'S', '0.10', 'r', 'RECALL', 'bob', '2024-05-01T10:00:00+00:00')", (hid,))
    r = quality.release_hold(hid, "alice")
    assert (r.quantity_held, r.hold_type, r.placed_by) == (0.1, "Recall", "bob")


def test_stored_ncr_words_in_other_case_read_back(quality, raw):
    seed_ncr(raw, source="Customer_Complaint", severity="MAJOR", status="OPEN")
    [n] = quality.list_ncrs()
    assert (n.source, n.severity, n.status) == ("CustomerComplaint", "Major", "Open")


@pytest.mark.parametrize("stored,shown", [
    ("130282721106528.33", 130282721106528.31),
    ("95212626187607.39", 95212626187607.4),
    ("24.291132648975025", 24.291132648975022),
    ("462796017.6751034715", 462796017.6751034),
    ("-2.5", -2.5),
    ("0.000", 0.0),
])
def test_stored_decimal_to_float_rounds_at_its_own_scale(quality, raw, stored, shown):
    # The integral part and the fraction are added as floats and the sum is
    # rounded to the decimal's places, which is not always float(text).
    seed_ncr(raw, quantity=stored)
    hid = new_id()
    raw.execute("INSERT INTO quality_holds (id, sku, quantity_held, reason, hold_type, placed_by, placed_at)"
                " VALUES (?, 'S', ?, 'r', 'recall', 'bob', '2024-05-01T10:00:00+00:00')", (hid, stored))
    assert quality.list_ncrs()[0].quantity_affected == shown
    assert quality.release_hold(hid, "alice").quantity_held == shown


@pytest.mark.parametrize("value,stored", [
    (__import__("decimal").Decimal("2.5"), "2.5"),
    (__import__("fractions").Fraction(1, 4), "0.25"),
    (True, "1"),
])
def test_quantity_takes_objects_that_convert_to_float(quality, raw, value, stored):
    quality.create_hold("S", "r", value)
    assert one(raw, "SELECT quantity_held FROM quality_holds") == (stored,)


def test_inspection_text_form_escapes_nothing(quality, raw):
    from serials_quality_files_support import seed_inspection
    iid = seed_inspection(raw, number="INS-'q'\\", status="on_hold")
    assert repr(quality.get_inspection(iid)) == "Inspection(number='INS-'q'\\', status='OnHold')"


def test_release_notes_empty_text_is_kept(quality, raw):
    h = quality.create_hold("S", "r", 1.0)
    quality.release_hold(h.id, "bob", "")
    assert one(raw, "SELECT released_by, release_notes FROM quality_holds") == ("bob", "")


@pytest.mark.parametrize("quantity,stored", [
    (211672.66666666666, "211672.6666666667"),
    (54097388562.90388, "54097388562.9039"),
    (238370.33333333334, "238370.3333333333"),
    (7.412518562014902e-05, "0.000074125185620149"),
    (964632947309.0614, "964632947309.061"),
])
def test_float_quantity_keeps_the_digits_a_float_carries(quality, raw, quantity, stored):
    # Cut back from the float's exact binary value, not its shortest repr.
    quality.create_ncr("S", "d", quantity, "inspection", "minor")
    assert one(raw, "SELECT quantity_affected FROM non_conformances") == (stored,)
