"""QualityApi on a database file: inspection types and numbers, the text
form, completion derived from seeded item results, report sources and
severities, the list filters' refusals, float quantities and holds."""
import math
import re

import pytest
from serials_quality_support import new_id, row

import kestrune_embedded as ke
from text_signatures import METHODS

INS = re.compile(r"^INS-\d{17}-[0-9a-f]{8}$")
NCR = re.compile(r"^NCR-\d{17}-[0-9a-f]{8}$")


def test_surface():
    sig = {n: getattr(ke.QualityApi, n).__text_signature__ for n in dir(ke.QualityApi) if not n.startswith("_")}
    assert sig == {
        "create_inspection": METHODS["QualityApi"]["create_inspection"],
        "get_inspection": METHODS["QualityApi"]["get_inspection"],
        "list_inspections": METHODS["QualityApi"]["list_inspections"],
        "complete_inspection": METHODS["QualityApi"]["complete_inspection"],
        "create_ncr": METHODS["QualityApi"]["create_ncr"],
        "list_ncrs": METHODS["QualityApi"]["list_ncrs"],
        "create_hold": METHODS["QualityApi"]["create_hold"],
        "release_hold": METHODS["QualityApi"]["release_hold"],
    }
    assert ke.QualityApi.list_inspections.__doc__.endswith("List inspections with optional filtering and pagination.")


# ---- Inspections ----

@pytest.mark.parametrize("word,stored,shown", [
    ("incoming", "incoming", "Incoming"),
    ("RECEIVING", "receiving", "Receiving"),
    ("in_process", "in_process", "InProcess"),
    ("Final", "final", "Final"),
    ("random", "random", "Random"),
    ("return", "return", "Return"),
])
def test_inspection_types(quality, raw, word, stored, shown):
    reference = new_id()
    inspection = quality.create_inspection("receipt", reference, word, "ann")
    assert INS.match(inspection.inspection_number)
    assert (inspection.inspection_type, inspection.status, inspection.reference_id, inspection.inspector_id,
            inspection.notes) == (shown, "Pending", reference, "ann", None)
    assert repr(inspection) == "Inspection(number='%s', status='Pending')" % inspection.inspection_number
    assert str(inspection) == repr(inspection)
    assert row(raw, "inspections", inspection.id, "inspection_type", "status") == (stored, "pending")


@pytest.mark.parametrize("word", ["bogus", "", "in process", "finals"])
def test_an_unknown_inspection_type_is_refused(quality, raw, word):
    with pytest.raises(ValueError) as failure:
        quality.create_inspection("receipt", new_id(), word)
    assert str(failure.value) == "Invalid inspection type: " + word
    assert raw.execute("SELECT COUNT(*) FROM inspections").fetchone() == (0,)


def test_create_inspection_refuses_a_bad_reference_and_get_misses_quietly(quality):
    with pytest.raises(ValueError) as failure:
        quality.create_inspection("receipt", "nope", "final")
    assert str(failure.value) == "Invalid reference UUID"
    assert quality.get_inspection(new_id()) is None
    with pytest.raises(ValueError) as failure:
        quality.get_inspection("nope")
    assert str(failure.value) == "Invalid UUID"
    with pytest.raises(RuntimeError) as failure:
        quality.complete_inspection(new_id())
    assert str(failure.value) == "Record not found"


def seed_items(raw, inspection_id, results):
    for i, result in enumerate(results):
        raw.execute(
            "INSERT INTO inspection_items (id, inspection_id, sku, quantity_inspected, result, created_at)"
            " VALUES (?, ?, 'SKU', '1', ?, '2026-01-01T00:00:00+00:00')", (new_id(), inspection_id, result))


# Item results seeded, status shown, whether completed_at is written.
COMPLETIONS = [
    ([], "InProgress", False),
    (["pass", "pending"], "InProgress", False),
    (["pass", "pass"], "Passed", True),
    (["pass", "fail"], "PartialPass", True),
    (["conditional_pass"], "PartialPass", True),
    (["conditional_pass", "fail"], "PartialPass", True),
    (["fail", "FAIL"], "Failed", True),
]


@pytest.mark.parametrize("results,status,completed", COMPLETIONS)
def test_complete_inspection_derives_the_status(quality, raw, results, status, completed):
    inspection = quality.create_inspection("receipt", new_id(), "final")
    seed_items(raw, inspection.id, results)
    done = quality.complete_inspection(inspection.id)
    assert done.status == status
    assert repr(done) == "Inspection(number='%s', status='%s')" % (inspection.inspection_number, status)
    completed_at, = row(raw, "inspections", inspection.id, "completed_at")
    assert (completed_at is not None) == completed


def test_list_inspections_filters(quality, raw):
    receipt = quality.create_inspection("receipt", new_id(), "return")
    quality.create_inspection("order", new_id(), "final")
    assert [i.id for i in quality.list_inspections(inspection_type="RETURN")] == [receipt.id]
    assert len(quality.list_inspections(status="pending")) == 2
    assert [i.id for i in quality.list_inspections(reference_type="receipt")] == [receipt.id]
    assert quality.list_inspections(limit=0) == []
    created, = row(raw, "inspections", receipt.id, "created_at")
    assert [i.id for i in quality.list_inspections(from_date=created, to_date=created)] == [receipt.id]


@pytest.mark.parametrize("kwargs,message", [
    ({"inspection_type": "retrun"}, "Invalid inspection type: retrun"),
    ({"status": "done"}, "Invalid inspection status: done"),
    ({"reference_id": "x"}, "Invalid UUID for reference_id"),
    ({"from_date": "2026-01-01"}, "Invalid RFC 3339 timestamp for from_date"),
    ({"to_date": "yesterday"}, "Invalid RFC 3339 timestamp for to_date"),
])
def test_list_inspections_refusals(quality, kwargs, message):
    with pytest.raises(ValueError) as failure:
        quality.list_inspections(**kwargs)
    assert str(failure.value) == message


@pytest.mark.parametrize("method", ["list_inspections", "list_ncrs"])
@pytest.mark.parametrize("kwargs", [{"limit": -1}, {"offset": 2 ** 32}, {"limit": 2 ** 70}])
def test_paging_beyond_unsigned_32_bits_overflows(quality, method, kwargs):
    with pytest.raises(OverflowError):
        getattr(quality, method)(**kwargs)


# ---- Non-conformance reports ----

@pytest.mark.parametrize("source,severity,stored", [
    ("customer", "MAJOR", ("customer_complaint", "major", "CustomerComplaint", "Major")),
    ("Supplier", "critical", ("supplier_issue", "critical", "SupplierIssue", "Critical")),
    ("production", "observation", ("production_defect", "observation", "ProductionDefect", "Observation")),
    ("INSPECTION", "minor", ("inspection", "minor", "Inspection", "Minor")),
    ("shipping_damage", "Minor", ("shipping_damage", "minor", "ShippingDamage", "Minor")),
    ("internal_audit", "major", ("internal_audit", "major", "InternalAudit", "Major")),
])
def test_ncr_sources_and_severities(quality, raw, source, severity, stored):
    ncr = quality.create_ncr("SKU", "bent", 2.5, source, severity)
    assert NCR.match(ncr.ncr_number)
    assert (ncr.source, ncr.severity, ncr.status, ncr.quantity_affected) == (stored[2], stored[3], "Open", 2.5)
    assert row(raw, "non_conformances", ncr.id, "source", "severity", "status", "quantity_affected") == (
        stored[0], stored[1], "open", "2.5")


@pytest.mark.parametrize("source,severity,message", [
    ("customers", "major", "Invalid NCR source: customers"),
    ("", "major", "Invalid NCR source: "),
    ("customer", "majr", "Invalid NCR severity: majr"),
    ("customer", "high", "Invalid NCR severity: high"),
])
def test_unknown_ncr_words_are_refused(quality, raw, source, severity, message):
    with pytest.raises(ValueError) as failure:
        quality.create_ncr("SKU", "bent", 1.0, source, severity)
    assert str(failure.value) == message
    assert raw.execute("SELECT COUNT(*) FROM non_conformances").fetchone() == (0,)


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, 1e29])
def test_quantities_that_are_no_decimal_are_refused(quality, raw, value):
    with pytest.raises(ValueError) as failure:
        quality.create_ncr("SKU", "bent", value, "customer", "major")
    assert str(failure.value) == "Invalid quantity_affected: expected a finite decimal value"
    with pytest.raises(ValueError) as failure:
        quality.create_hold("SKU", "check", value)
    assert str(failure.value) == "Invalid quantity: expected a finite decimal value"
    assert raw.execute("SELECT (SELECT COUNT(*) FROM non_conformances) + (SELECT COUNT(*) FROM quality_holds)"
                       ).fetchone() == (0,)


@pytest.mark.parametrize("quantity,stored,shown", [
    (0.1, "0.1", 0.1), (10.0, "10", 10.0), (2 / 3, "0.666666666666667", 0.666666666666667)])
def test_float_quantities_store_as_short_decimals(quality, raw, quantity, stored, shown):
    ncr = quality.create_ncr("SKU", "bent", quantity, "customer", "major")
    assert row(raw, "non_conformances", ncr.id, "quantity_affected") == (stored,)
    assert ncr.quantity_affected == shown


@pytest.mark.parametrize("bad", [None, "2.5", [1]])
def test_a_quantity_that_is_no_float_is_a_type_error_naming_it(quality, bad):
    with pytest.raises(TypeError) as failure:
        quality.create_ncr("SKU", "bent", bad, "customer", "major")
    assert "quantity_affected" in str(failure.value) + "".join(getattr(failure.value, "__notes__", []))


def test_list_ncrs_filters_and_refusals(quality):
    major = quality.create_ncr("SKU", "bent", 1.0, "customer", "major")
    quality.create_ncr("SKU", "dent", 1.0, "supplier", "minor")
    assert [n.id for n in quality.list_ncrs(source="CUSTOMER_COMPLAINT")] == [major.id]
    assert [n.id for n in quality.list_ncrs(severity="Major")] == [major.id]
    assert len(quality.list_ncrs(status="OPEN")) == 2
    for kwargs, message in [({"source": "customer"}, "Invalid NCR source: customer"),
                            ({"severity": "high"}, "Invalid NCR severity: high"),
                            ({"status": "shut"}, "Invalid NCR status: shut")]:
        with pytest.raises(ValueError) as failure:
            quality.list_ncrs(**kwargs)
        assert str(failure.value) == message


# ---- Holds ----

def test_a_hold_is_placed_by_nobody_named_and_released_once(quality, raw):
    hold = quality.create_hold("SKU", "check", 3.0)
    assert [hold.sku, hold.reason, hold.quantity_held, hold.hold_type, hold.placed_by] == [
        "SKU", "check", 3.0, "QualityInspection", ""]
    assert row(raw, "quality_holds", hold.id, "hold_type", "placed_by", "released_at") == (
        "quality_inspection", "", None)
    released = quality.release_hold(hold.id, "", "ok")
    assert [getattr(released, n) for n in ("id", "sku", "reason", "quantity_held", "hold_type", "placed_by")] == [
        hold.id, "SKU", "check", 3.0, "QualityInspection", ""]
    audit = row(raw, "quality_holds", hold.id, "released_by", "release_notes", "released_at")
    assert audit[:2] == ("", "ok") and audit[2] is not None
    with pytest.raises(RuntimeError) as failure:
        quality.release_hold(hold.id, "mallory")
    assert str(failure.value) == "Conflict: Quality hold is already released"
    assert row(raw, "quality_holds", hold.id, "released_by", "release_notes", "released_at") == audit


def test_release_of_bad_or_unknown_ids(quality):
    with pytest.raises(ValueError) as failure:
        quality.release_hold("nope", "ann")
    assert str(failure.value) == "Invalid UUID"
    with pytest.raises(RuntimeError) as failure:
        quality.release_hold(new_id(), "ann")
    assert str(failure.value) == "Record not found"


@pytest.mark.parametrize("stored,shown", [("0.10", 0.1), ("10", 10.0), ("10.000", 10.0), ("-2.5", -2.5)])
def test_stored_quantities_show_as_floats(quality, raw, stored, shown):
    ncr = quality.create_ncr("SKU-Q", "bent", 1.0, "customer", "major")
    raw.execute("UPDATE non_conformances SET quantity_affected = ? WHERE id = ?", (stored, ncr.id))
    listed, = quality.list_ncrs(sku="SKU-Q")
    assert listed.quantity_affected == shown
    assert type(listed.quantity_affected) is float
