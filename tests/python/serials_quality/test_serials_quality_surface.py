"""The boundary of the two APIs: attribute objects, documentation, argument
kinds and odd but legal values, read back from the stored rows."""
import pytest
import kestrune_embedded
from serials_quality_files_support import SOME_UUID, count, one, raises, seed_serial
from serials_quality_files_support import serials, quality, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS


def test_each_attribute_read_gives_a_new_api_object(commerce):
    assert type(commerce.serials).__name__ == "SerialsApi"
    assert type(commerce.quality).__name__ == "QualityApi"
    assert commerce.serials is not commerce.serials
    assert commerce.quality is not commerce.quality


@pytest.mark.parametrize("cls", ["SerialsApi", "QualityApi", "SerialNumber", "Inspection",
                                 "NonConformance", "QualityHold"])
def test_classes_have_no_documentation_or_constructor(cls):
    klass = getattr(kestrune_embedded, cls)
    assert klass.__doc__ is None
    with pytest.raises(TypeError):
        klass()


@pytest.mark.parametrize("method", ["create_inspection", "get_inspection", "complete_inspection",
                                   "create_ncr", "create_hold", "release_hold"])
def test_plain_methods_document_only_their_signature(method):
    assert getattr(kestrune_embedded.QualityApi, method).__doc__ is None


@pytest.mark.parametrize("method,signature", [
    ("get_inspection", METHODS["QualityApi"]["get_inspection"]),
    ("complete_inspection", METHODS["QualityApi"]["complete_inspection"]),
    ("list_ncrs", METHODS["QualityApi"]["list_ncrs"]),
    ("create_hold", METHODS["QualityApi"]["create_hold"]),
    ("release_hold", METHODS["QualityApi"]["release_hold"]),
])
def test_quality_signatures(method, signature):
    assert getattr(kestrune_embedded.QualityApi, method).__text_signature__ == signature


def test_hold_attributes():
    names = [n for n in dir(kestrune_embedded.QualityHold) if not n.startswith("_")]
    assert sorted(names) == sorted(["id", "sku", "reason", "quantity_held", "hold_type", "placed_by"])


def test_text_with_nul_and_non_ascii_is_kept_whole(serials, raw):
    s = serials.create("PUMP\u00e9", "A\x00B-\u00fc")
    assert (s.serial, s.sku) == ("A\x00B-\u00fc", "PUMP\u00e9")
    assert serials.get_by_serial("A\x00B-\u00fc").id == s.id
    assert serials.get_by_serial("A") is None
    assert one(raw, "SELECT length(CAST(serial AS BLOB)) FROM serial_numbers") == (len("A\x00B-\u00fc".encode()),)


def test_change_status_of_unreadable_row_writes_nothing(serials, raw):
    sid = seed_serial(raw, "BAD", status="quarantine")
    raises(RuntimeError, "Database error: Conversion error from type Text at index: 0, Invalid "
           "kestrune_core::models::serial::SerialStatus for serial.status: 'quarantine' - "
           "Unknown serial status: quarantine", serials.change_status, sid, "sold")
    assert one(raw, "SELECT status FROM serial_numbers WHERE id = ?", sid) == ("quarantine",)
    assert count(raw, "serial_history") == 0


def test_inspection_reference_and_inspector_forms(quality, raw):
    i = quality.create_inspection("receipt", SOME_UUID.upper(), "final", "")
    assert (i.reference_id, i.inspector_id) == (SOME_UUID, "")
    assert one(raw, "SELECT reference_id, inspector_id FROM inspections") == (SOME_UUID, "")
    j = quality.create_inspection("receipt", SOME_UUID, "final", None)
    assert j.inspector_id is None
    assert one(raw, "SELECT inspector_id FROM inspections WHERE id = ?", j.id) == (None,)


@pytest.mark.parametrize("quantity", [1e20, 1.2345678901234567e20, 2.0 ** 70])
def test_whole_float_quantities_keep_their_exact_value(quality, raw, quantity):
    n = quality.create_ncr("S", "d", quantity, "inspection", "minor")
    assert one(raw, "SELECT quantity_affected FROM non_conformances") == (str(int(quantity)),)
    assert n.quantity_affected == quantity


@pytest.mark.parametrize("quantity,stored", [(5e-324, "0"), (-7.92e28 * 2, None), (1e-5, "0.00001")])
def test_tiny_and_huge_quantities(quality, raw, quantity, stored):
    if stored is None:
        raises(ValueError, "Invalid quantity: expected a finite decimal value",
               quality.create_hold, "S", "r", quantity)
        assert count(raw, "quality_holds") == 0
    else:
        h = quality.create_hold("S", "r", quantity)
        assert one(raw, "SELECT quantity_held FROM quality_holds") == (stored,)
        assert h.quantity_held == float(stored)


@pytest.mark.parametrize("kwargs,name", [
    ({"limit": 1.5}, "limit"), ({"offset": "3"}, "offset"), ({"status": 1}, "status"),
    ({"from_date": 20240501}, "from_date"),
])
def test_list_argument_kinds(quality, kwargs, name):
    with pytest.raises(TypeError) as info:
        quality.list_inspections(**kwargs)
    assert info.value.__notes__ == ["while processing '%s'" % name]


def test_limit_beyond_64_bits_is_the_interpreter_overflow(quality):
    with pytest.raises(OverflowError):
        quality.list_ncrs(limit=2 ** 64)
    assert len(quality.list_ncrs(limit=2 ** 32 - 1, offset=2 ** 32 - 1)) == 0


@pytest.mark.parametrize("call", [
    lambda q: q.release_hold(SOME_UUID, None),
    lambda q: q.create_hold("S", None, 1.0),
    lambda q: q.create_ncr("S", "d", None, "inspection", "minor"),
    lambda q: q.create_inspection("r", SOME_UUID),
    lambda q: q.get_inspection(id=SOME_UUID, extra=1),
])
def test_required_arguments(quality, call):
    with pytest.raises(TypeError):
        call(quality)


def test_records_other_than_inspection_use_the_default_text_form(serials, quality):
    import re
    for obj in (serials.create("S"), quality.create_ncr("S", "d", 1.0, "inspection", "minor"),
                quality.create_hold("S", "r", 1.0)):
        name = type(obj).__name__
        assert re.match(r"^<(?:[\w.]+\.)?%s object at 0x[0-9a-f]+>$" % name, repr(obj)), repr(obj)
        assert str(obj) == repr(obj)


@pytest.mark.parametrize("call,exc", [
    (lambda q: q.list_inspections(inspection_type="bogus", limit=-1), OverflowError),
    (lambda q: q.list_ncrs(source="customer", offset=2 ** 32), OverflowError),
    (lambda q: q.list_inspections(inspection_type="bogus", from_date=5), TypeError),
    (lambda q: q.create_inspection(5, "bad", "bogus"), TypeError),
    (lambda q: q.create_ncr("S", "d", "x", "bogus", "bogus"), TypeError),
    (lambda q: q.release_hold("bad", 5), TypeError),
])
def test_argument_taking_comes_before_value_checks(quality, call, exc):
    with pytest.raises(exc):
        call(quality)


@pytest.mark.parametrize("call,text", [
    (lambda c, sid: c.serials.change_status(sid, "sold\x00x"), "Invalid serial status: sold\x00x"),
    (lambda c, sid: c.quality.create_ncr("S", "d", 1.0, "inspection", "major\x00"), "Invalid NCR severity: major\x00"),
    (lambda c, sid: c.quality.list_inspections(inspection_type="final\x00"), "Invalid inspection type: final\x00"),
    (lambda c, sid: c.quality.list_ncrs(status="open\x00"), "Invalid NCR status: open\x00"),
    (lambda c, sid: c.quality.create_inspection("r", SOME_UUID + "\x00", "final"), "Invalid reference UUID"),
])
def test_words_are_compared_whole_past_a_nul(commerce, raw, call, text):
    sid = seed_serial(raw, "N-1")
    raises(ValueError, text, call, commerce, sid)
    assert count(raw, "serial_history") + count(raw, "non_conformances") + count(raw, "inspections") == 0
