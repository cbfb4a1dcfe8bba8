"""Cycle counts: creation, recording, completion and the lifecycle as Python sees them."""
import uuid

import pytest

import kestrune_embedded as ke
from order_stock_support import open_commerce, rows, execute, table_counts


@pytest.fixture
def env(tmp_path):
    c, path = open_commerce(tmp_path)
    execute(path, "INSERT INTO warehouses (id, code, name) VALUES (7, 'W7', 'Main')")
    execute(path, "INSERT INTO locations (id, warehouse_id, code) VALUES (70, 7, 'BIN-70')")
    return c, path


def line(sku, qty, lot=None):
    return ke.CycleCountLineInput(sku, qty, lot)


def count(sku, qty, lot=None):
    return ke.RecordCycleCountLineInput(sku, qty, lot)


def stock(path, sku, location_id=70):
    r = rows(path, "SELECT quantity_on_hand FROM location_inventory WHERE location_id = ? AND sku = ? AND lot_id = ''",
             (location_id, sku))
    return r[0][0] if r else None


def counts_tables(path):
    return table_counts(path, ["cycle_counts", "cycle_count_lines"])


def test_create_returns_draft_with_lines_ordered_by_sku(env):
    c, _ = env
    cc = c.cycle_counts.create(7, [line("B", "2"), line("A", "10.50")], location_id=70,
                               scheduled_date="2024-05-01T10:00:00+02:00", counted_by="kim")
    assert (cc.status, cc.warehouse_id, cc.location_id, cc.counted_by) == ("draft", 7, 70, "kim")
    assert cc.scheduled_date == "2024-05-01T08:00:00+00:00"
    assert cc.completed_at is None
    assert cc.created_at == cc.updated_at and cc.created_at.endswith("+00:00")
    assert [(l.sku, l.expected_quantity, l.counted_quantity, l.variance, l.lot_id) for l in cc.lines] == [
        ("A", "10.50", None, None, None), ("B", "2", None, None, None)]
    assert all(l.cycle_count_id == cc.id for l in cc.lines)
    got = c.cycle_counts.get(cc.id)
    assert [l.id for l in got.lines] == [l.id for l in cc.lines]
    assert cc.lines is not cc.lines


@pytest.mark.parametrize("args,kwargs,exc,text", [
    ((7, []), {}, RuntimeError, "Failed to create cycle count: Validation error: cycle count requires at least one line"),
    ((0, [("A", "1")]), {}, RuntimeError,
     "Failed to create cycle count: Validation error: cycle count warehouse_id must be positive"),
    ((7, [("A", "1"), (" ", "1")]), {}, RuntimeError,
     "Failed to create cycle count: Validation error: cycle count line 1 has an empty sku"),
    ((7, [("A", "-1")]), {}, RuntimeError,
     "Failed to create cycle count: Validation error: cycle count line 0 has a negative expected_quantity"),
    ((99, [("A", "1")]), {}, RuntimeError,
     "Failed to create cycle count: Validation error: FOREIGN KEY constraint failed"),
    ((7, [("A", "1")]), {"scheduled_date": "tomorrow"}, ValueError, "Invalid scheduled_date RFC 3339 timestamp"),
    ((7, [("A", "x")]), {}, ValueError, "Invalid expected_quantity decimal"),
    ((7, [("A", "x", "bad-lot")]), {}, ValueError, "Invalid lot_id UUID"),
])
def test_create_refusals_store_nothing(env, args, kwargs, exc, text):
    c, path = env
    wid, specs = args
    with pytest.raises(exc) as ei:
        c.cycle_counts.create(wid, [line(*s) for s in specs], **kwargs)
    assert str(ei.value) == text
    assert counts_tables(path) == {"cycle_counts": 0, "cycle_count_lines": 0}


def test_create_with_duplicate_line_fails_as_a_whole(env):
    c, path = env
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.create(7, [line("A", "1"), line("A", "2")])
    assert str(ei.value).startswith("Failed to create cycle count: Conflict: ")
    assert counts_tables(path) == {"cycle_counts": 0, "cycle_count_lines": 0}
    assert c.cycle_counts.list() == []


def test_create_argument_types(env):
    c, _ = env
    with pytest.raises(TypeError):
        c.cycle_counts.create(7, "A")
    with pytest.raises(OverflowError):
        c.cycle_counts.create(2 ** 31, [line("A", "1")])


def test_lifecycle_and_refusals(env):
    c, path = env
    cc = c.cycle_counts.create(7, [line("A", "10"), line("B", "5")], location_id=70)
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.record_counts(cc.id, [count("A", "9")])
    assert str(ei.value) == ("Failed to record cycle counts: Validation error: counts can only be recorded on an "
                             "in_progress cycle count (status: draft)")
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.complete(cc.id)
    assert str(ei.value) == "Failed to complete cycle count: Validation error: cannot complete cycle count in status draft"
    s = c.cycle_counts.start(cc.id)
    assert s.status == "in_progress"
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.start(cc.id)
    assert str(ei.value) == ("Failed to start cycle count: Validation error: cannot transition cycle count from "
                             "in_progress to in_progress")
    r = c.cycle_counts.record_counts(cc.id, [count("A", "9.5")])
    assert [(l.sku, l.counted_quantity, l.variance) for l in r.lines] == [("A", "9.5", "-0.5"), ("B", None, None)]
    r = c.cycle_counts.record_counts(cc.id, [count("A", "10")])
    assert r.lines[0].variance in ("0", "0.0")
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.complete(cc.id)
    assert str(ei.value) == ("Failed to complete cycle count: Validation error: cycle count line for sku B "
                             "has no recorded count")
    assert c.cycle_counts.get(cc.id).status == "in_progress"
    x = c.cycle_counts.cancel(cc.id)
    assert x.status == "cancelled"
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.cancel(cc.id)
    assert str(ei.value) == ("Failed to cancel cycle count: Validation error: cannot transition cycle count from "
                             "cancelled to cancelled")


def test_record_counts_is_all_or_nothing(env):
    c, path = env
    cc = c.cycle_counts.create(7, [line("A", "10"), line("B", "5")], location_id=70)
    c.cycle_counts.start(cc.id)
    before = c.cycle_counts.get(cc.id)
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.record_counts(cc.id, [count("A", "8"), count("C", "1")])
    assert str(ei.value) == "Failed to record cycle counts: Validation error: cycle count has no line for sku C (lot: )"
    after = c.cycle_counts.get(cc.id)
    assert [(l.counted_quantity, l.variance) for l in after.lines] == [(None, None), (None, None)]
    assert after.updated_at == before.updated_at


@pytest.mark.parametrize("counts,exc,text", [
    ([("A", "-1")], RuntimeError, "Failed to record cycle counts: Validation error: counted_quantity cannot be negative"),
    ([("A", "1"), (" ", "1")], RuntimeError, "Failed to record cycle counts: Validation error: recorded count has an empty sku"),
    ([("A", "abc")], ValueError, "Invalid counted_quantity decimal"),
    ([("A", "abc", "nolot")], ValueError, "Invalid lot_id UUID"),
])
def test_record_counts_input_refusals(env, counts, exc, text):
    c, _ = env
    cc = c.cycle_counts.create(7, [line("A", "10")], location_id=70)
    c.cycle_counts.start(cc.id)
    with pytest.raises(exc) as ei:
        c.cycle_counts.record_counts(cc.id, [count(*x) for x in counts])
    assert str(ei.value) == text
    assert c.cycle_counts.get(cc.id).lines[0].counted_quantity is None


def test_complete_moves_location_stock_by_the_variances(env):
    c, path = env
    execute(path, "INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (70, 'A', '10')")
    execute(path, "INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (70, 'B', '5')")
    cc = c.cycle_counts.create(7, [line("A", "10"), line("B", "5"), line("C", "0")], location_id=70)
    c.cycle_counts.start(cc.id)
    c.cycle_counts.record_counts(cc.id, [count("A", "12"), count("B", "4"), count("C", "0")])
    done = c.cycle_counts.complete(cc.id)
    assert done.status == "completed"
    assert done.completed_at is not None and done.completed_at == done.updated_at
    assert [l.variance for l in done.lines][:2] == ["2", "-1"]
    assert (stock(path, "A"), stock(path, "B")) == ("12", "4")
    mv = rows(path, "SELECT movement_type, sku, quantity, reason, reference_type, reference_id "
                    "FROM inventory_movements ORDER BY sku")
    assert [(m[0], m[1], m[3], m[4], m[5]) for m in mv] == [
        ("cycle_count", "A", "Cycle count variance", "cycle_count", cc.id),
        ("cycle_count", "B", "Cycle count variance", "cycle_count", cc.id)]
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.cancel(cc.id)
    assert str(ei.value) == ("Failed to cancel cycle count: Validation error: cannot transition cycle count from "
                             "completed to cancelled")


def test_complete_refusal_rolls_back_every_line(env):
    c, path = env
    execute(path, "INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (70, 'A', '10')")
    execute(path, "INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (70, 'B', '1')")
    cc = c.cycle_counts.create(7, [line("A", "10"), line("B", "5")], location_id=70)
    c.cycle_counts.start(cc.id)
    c.cycle_counts.record_counts(cc.id, [count("A", "15"), count("B", "0")])
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.complete(cc.id)
    assert str(ei.value) == ("Failed to complete cycle count: Validation error: cycle count adjustment for sku B "
                             "would result in negative inventory")
    assert (stock(path, "A"), stock(path, "B")) == ("10", "1")
    assert c.cycle_counts.get(cc.id).status == "in_progress"


def test_complete_without_location_needs_zero_variances(env):
    c, _ = env
    a = c.cycle_counts.create(7, [line("A", "3")])
    c.cycle_counts.start(a.id)
    c.cycle_counts.record_counts(a.id, [count("A", "3")])
    assert c.cycle_counts.complete(a.id).status == "completed"
    b = c.cycle_counts.create(7, [line("A", "3")])
    c.cycle_counts.start(b.id)
    c.cycle_counts.record_counts(b.id, [count("A", "4")])
    with pytest.raises(RuntimeError) as ei:
        c.cycle_counts.complete(b.id)
    assert str(ei.value) == ("Failed to complete cycle count: Validation error: cycle count has no location_id; "
                             "cannot apply variance adjustments")


def test_ids_and_list_filters(env):
    c, _ = env
    missing = str(uuid.uuid4())
    assert c.cycle_counts.get(missing) is None
    for m, prefix in [(c.cycle_counts.start, "Failed to start cycle count: "),
                      (c.cycle_counts.complete, "Failed to complete cycle count: "),
                      (c.cycle_counts.cancel, "Failed to cancel cycle count: ")]:
        with pytest.raises(RuntimeError) as ei:
            m(missing)
        assert str(ei.value) == prefix + "Record not found"
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            m("nope")
    ids = [c.cycle_counts.create(7, [line("A", "1")]).id for _ in range(3)]
    c.cycle_counts.start(ids[1])
    listed = c.cycle_counts.list()
    assert sorted(x.id for x in listed) == sorted(ids)
    assert [x.id for x in c.cycle_counts.list(status="IN_PROGRESS")] == [ids[1]]
    assert len(c.cycle_counts.list(limit=2)) == 2
    assert len(c.cycle_counts.list(limit=2, offset=2)) == 1
    assert c.cycle_counts.list(warehouse_id=8) == []
    assert len(c.cycle_counts.list(limit=0)) == 0
    with pytest.raises(ValueError) as ei:
        c.cycle_counts.list(status="open")
    assert str(ei.value) == "Invalid cycle count status"
    with pytest.raises(OverflowError):
        c.cycle_counts.list(limit=-1)
