"""QualityApi inspections: type words, numbers, the text form, the list
filters and completion over seeded item results."""
import re

import pytest
import kestrune_embedded
from serials_quality_files_support import (RFC3339_UTC, SOME_UUID, UUID_TEXT, count, new_id, one, raises,
                         seed_inspection)
from serials_quality_files_support import serials, quality, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

NUMBER = re.compile(r"^INS-\d{17}-[0-9a-f]{8}$")


@pytest.mark.parametrize("word,stored,shown", [
    ("incoming", "incoming", "Incoming"),
    ("Receiving", "receiving", "Receiving"),
    ("in_process", "in_process", "InProcess"),
    ("IN_PROCESS", "in_process", "InProcess"),
    ("final", "final", "Final"),
    ("Random", "random", "Random"),
    ("return", "return", "Return"),
    ("RETURN", "return", "Return"),
])
def test_create_inspection_types(quality, raw, word, stored, shown):
    ref = new_id()
    i = quality.create_inspection("receipt", ref, word, "inspector-7")
    assert (i.inspection_type, i.status, i.reference_type, i.reference_id) == (shown, "Pending", "receipt", ref)
    assert (i.inspector_id, i.notes) == ("inspector-7", None)
    assert NUMBER.match(i.inspection_number) and UUID_TEXT.match(i.id) and RFC3339_UTC.match(i.created_at)
    row = one(raw, "SELECT inspection_number, inspection_type, status, reference_type, reference_id,"
                   " inspector_id, scheduled_at, started_at, completed_at, notes, created_at = updated_at"
                   " FROM inspections WHERE id = ?", i.id)
    assert row == (i.inspection_number, stored, "pending", "receipt", ref, "inspector-7",
                   None, None, None, None, 1)


@pytest.mark.parametrize("word", ["bogus", "", "inprocess", "in-process", "InProcess", " final"])
def test_create_inspection_refuses_unknown_types(quality, raw, word):
    raises(ValueError, "Invalid inspection type: " + word,
           quality.create_inspection, "receipt", SOME_UUID, word)
    # The type is looked at before the reference.
    raises(ValueError, "Invalid inspection type: " + word,
           quality.create_inspection, "receipt", "not-a-uuid", word)
    assert count(raw, "inspections") == 0


def test_create_inspection_bad_reference(quality, raw):
    raises(ValueError, "Invalid reference UUID", quality.create_inspection, "receipt", "nope", "final")
    assert count(raw, "inspections") == 0


def test_text_form_and_attributes(quality):
    i = quality.create_inspection(reference_type="r'x", reference_id=SOME_UUID, inspection_type="final")
    text = "Inspection(number='%s', status='Pending')" % i.inspection_number
    assert repr(i) == text and str(i) == text
    assert i.inspector_id is None
    names = [n for n in dir(kestrune_embedded.Inspection) if not n.startswith("_")]
    assert sorted(names) == sorted(["id", "inspection_number", "inspection_type", "status", "reference_type",
                                    "reference_id", "inspector_id", "notes", "created_at"])


def test_get_inspection(quality, raw):
    iid = seed_inspection(raw, inspection_type="IN_PROCESS", status="partial_pass", number="INS-X")
    raw.execute("UPDATE inspections SET notes = 'n1', inspector_id = 'bob' WHERE id = ?", (iid,))
    i = quality.get_inspection(iid)
    assert (i.id, i.inspection_number, i.inspection_type, i.status, i.inspector_id, i.notes, i.created_at) == (
        iid, "INS-X", "InProcess", "PartialPass", "bob", "n1", "2024-05-01T10:00:00+00:00")
    assert quality.get_inspection(SOME_UUID) is None
    raises(ValueError, "Invalid UUID", quality.get_inspection, "xyz")


def test_stored_bad_status_fails_read(quality, raw):
    iid = seed_inspection(raw, status="done")
    raises(RuntimeError, "Database error: Conversion error from type Text at index: 0, Invalid "
           "kestrune_core::models::quality::InspectionStatus for inspection.status: 'done' - "
           "Matching variant not found", quality.get_inspection, iid)


@pytest.mark.parametrize("results,stored,shown,completed", [
    ((), "in_progress", "InProgress", False),
    (("pass", "pass"), "passed", "Passed", True),
    (("pass", "fail"), "partial_pass", "PartialPass", True),
    (("conditional_pass",), "partial_pass", "PartialPass", True),
    (("conditional_pass", "conditional_pass"), "partial_pass", "PartialPass", True),
    (("fail", "fail"), "failed", "Failed", True),
    (("fail",), "failed", "Failed", True),
    (("pass", "pending"), "in_progress", "InProgress", False),
    (("pending", "fail"), "in_progress", "InProgress", False),
    (("PASS", "Pass"), "passed", "Passed", True),
])
def test_complete_inspection_derives_status(quality, raw, results, stored, shown, completed):
    iid = seed_inspection(raw, results)
    i = quality.complete_inspection(iid)
    assert (i.id, i.status) == (iid, shown)
    row = one(raw, "SELECT status, completed_at, updated_at, started_at FROM inspections WHERE id = ?", iid)
    assert row[0] == stored and row[3] is None
    assert row[2] != "2024-05-01T10:00:00+00:00"
    if completed:
        assert row[1] == row[2]
    else:
        assert row[1] is None


def test_complete_inspection_bad_and_unknown_ids(quality, raw):
    raises(ValueError, "Invalid UUID", quality.complete_inspection, "nope")
    raises(RuntimeError, "Record not found", quality.complete_inspection, SOME_UUID)
    assert count(raw, "inspections") == 0


@pytest.mark.parametrize("kwargs,text", [
    ({"inspection_type": "bogus"}, "Invalid inspection type: bogus"),
    ({"inspection_type": "InProcess"}, "Invalid inspection type: InProcess"),
    ({"status": "IN PROGRESS"}, "Invalid inspection status: IN PROGRESS"),
    ({"status": "partialpass"}, "Invalid inspection status: partialpass"),
    ({"reference_id": "abc"}, "Invalid UUID for reference_id"),
    ({"from_date": "2024-05-01"}, "Invalid RFC 3339 timestamp for from_date"),
    ({"to_date": "2024-05-01 10:00:00"}, "Invalid RFC 3339 timestamp for to_date"),
    # Conversions run in order: the type before the status before the dates.
    ({"inspection_type": "x", "status": "y", "from_date": "z"}, "Invalid inspection type: x"),
    ({"status": "y", "reference_id": "q", "from_date": "z"}, "Invalid inspection status: y"),
])
def test_list_inspections_filter_texts(quality, kwargs, text):
    raises(ValueError, text, quality.list_inspections, **kwargs)


@pytest.mark.parametrize("name", ["limit", "offset"])
@pytest.mark.parametrize("value", [-1, 2 ** 32])
def test_list_inspections_paging_range(quality, name, value):
    raises(OverflowError, "out of range integral type conversion attempted",
           quality.list_inspections, **{name: value})


def test_list_inspections_filters_select_rows(quality, raw):
    ref = new_id()
    a = seed_inspection(raw, inspection_type="return", created_at="2024-05-01T10:00:00+00:00")
    b = seed_inspection(raw, inspection_type="return", status="in_progress", created_at="2024-05-02T10:00:00+00:00")
    c = seed_inspection(raw, inspection_type="final", reference_id=ref, reference_type="wo",
                        created_at="2024-05-03T10:00:00+00:00")
    ids = lambda **kw: [i.id for i in quality.list_inspections(**kw)]  # noqa: E731
    assert ids() == [c, b, a]
    assert ids(inspection_type="RETURN") == [b, a]
    assert ids(status="IN_PROGRESS") == [b]
    assert ids(reference_id=ref.upper()) == [c]
    assert ids(reference_type="wo") == [c]
    assert ids(from_date="2024-05-02T12:00:00+02:00", to_date="2024-05-03T10:00:00Z") == [c, b]
    assert ids(limit=1, offset=1) == [b]
    assert ids(limit=0) == []
    assert ids(inspection_type=None, status=None, limit=None) == [c, b, a]


def test_list_inspections_page_sizes(quality, raw):
    rows = [(new_id(), "INS-%05d" % n, "incoming", "r", SOME_UUID, "pending",
             "2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00+00:00") for n in range(1001)]
    raw.executemany("INSERT INTO inspections (id, inspection_number, inspection_type, reference_type,"
                    " reference_id, status, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?)", rows)
    assert len(quality.list_inspections()) == 500
    got = quality.list_inspections(limit=5000)
    assert len(got) == 1000
    # Equal instants fall back to the id, descending.
    assert [i.id for i in got] == sorted((r[0] for r in rows), reverse=True)[:1000]


def test_list_method_documentation():
    assert kestrune_embedded.QualityApi.list_inspections.__doc__ == \
        "List inspections with optional filtering and pagination."
    assert kestrune_embedded.QualityApi.list_inspections.__text_signature__ == METHODS["QualityApi"]["list_inspections"]
    assert kestrune_embedded.QualityApi.create_inspection.__text_signature__ == METHODS["QualityApi"]["create_inspection"]
