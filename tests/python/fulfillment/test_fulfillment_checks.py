import datetime
import math
import re

import pytest

import kestrune_embedded as ke
from fulfillment_tax_support import (execute, make_location, make_pick_task, make_warehouse, new_uuid, open_commerce, rows,
                          table_snapshot)
from text_signatures import METHODS


@pytest.fixture
def env(tmp_path):
    commerce, path = open_commerce(tmp_path)
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    return commerce, path, wh, loc


def test_fulfillment_classes_surface():
    sigs = {
        "create_wave": METHODS["FulfillmentApi"]["create_wave"], "get_wave": METHODS["FulfillmentApi"]["get_wave"], "list_waves": METHODS["FulfillmentApi"]["list_waves"],
        "release_wave": METHODS["FulfillmentApi"]["release_wave"], "list_picks": METHODS["FulfillmentApi"]["list_picks"], "complete_pick": METHODS["FulfillmentApi"]["complete_pick"],
    }
    assert sorted(n for n in dir(ke.FulfillmentApi) if not n.startswith("_")) == sorted(sigs)
    for name, sig in sigs.items():
        assert getattr(ke.FulfillmentApi, name).__text_signature__ == sig
        assert getattr(ke.FulfillmentApi, name).__doc__ is None
    for cls in ("FulfillmentApi", "Wave", "PickTask"):
        assert getattr(ke, cls).__doc__ is None
    assert sorted(n for n in dir(ke.Wave) if not n.startswith("_")) == sorted(["id", "wave_number", "warehouse_id", "status", "order_count", "pick_count"])
    assert sorted(n for n in dir(ke.PickTask) if not n.startswith("_")) == sorted(["id", "order_id", "sku", "quantity_requested", "quantity_picked", "status"])
    with pytest.raises(TypeError):
        ke.Wave()


def test_new_wave_reads_back_as_a_draft(env):
    commerce, path, wh, _ = env
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    good = new_uuid()
    w = commerce.fulfillment.create_wave(str(wh), [good, "not-a-uuid", good.replace("-", "").upper()[:0] + "{" + new_uuid() + "}"])
    after = datetime.datetime.now(datetime.timezone.utc)
    assert (w.warehouse_id, w.status, w.order_count, w.pick_count) == (str(wh), "Draft", 2, 0)
    assert isinstance(w.warehouse_id, str) and isinstance(w.order_count, int)
    m = re.fullmatch(r"WV-(\d{14})-[0-9A-F]{8}", w.wave_number)
    assert m
    stamp = datetime.datetime.strptime(m.group(1), "%Y%m%d%H%M%S").replace(tzinfo=datetime.timezone.utc)
    assert before <= stamp <= after
    stored = rows(path, "SELECT status, order_count, pick_count, completed_pick_count, priority, started_at, completed_at, created_at = updated_at FROM waves WHERE id = ?", (w.id,))
    assert stored == [("draft", 2, 0, 0, 0, None, None, 1)]
    links = rows(path, "SELECT order_id FROM wave_orders WHERE wave_id = ?", (w.id,))
    assert good in [l[0] for l in links] and len(links) == 2
    assert all(len(l[0]) == 36 and l[0] == l[0].lower() for l in links)
    got = commerce.fulfillment.get_wave(w.id)
    assert (got.id, got.wave_number, got.status) == (w.id, w.wave_number, "Draft")


def test_wave_with_no_valid_orders_and_signed_warehouse_texts(env):
    commerce, path, wh, _ = env
    w = commerce.fulfillment.create_wave("+%d" % wh, ["x", "y"])
    assert w.order_count == 0 and w.warehouse_id == str(wh)
    assert rows(path, "SELECT COUNT(*) FROM wave_orders") == [(0,)]
    with pytest.raises(TypeError):
        commerce.fulfillment.create_wave(wh, [])
    with pytest.raises(TypeError):
        commerce.fulfillment.create_wave(str(wh), new_uuid())


@pytest.mark.parametrize("text", ["3.0", " 3", "", "3 ", "1_0", "2147483648", "-2147483649", "abc", "0x1"])
def test_wave_warehouse_text_must_be_a_32_bit_integer(env, text):
    commerce, path, _, _ = env
    with pytest.raises(ValueError) as err:
        commerce.fulfillment.create_wave(text, [new_uuid()])
    assert str(err.value) == "Invalid warehouse ID"
    assert rows(path, "SELECT COUNT(*) FROM waves") == [(0,)]


def test_wave_for_unknown_warehouse_is_refused_and_writes_nothing(env):
    commerce, path, _, _ = env
    with pytest.raises(RuntimeError) as err:
        commerce.fulfillment.create_wave("-7", [new_uuid()])
    assert str(err.value) == "Validation error: FOREIGN KEY constraint failed"
    assert table_snapshot(path, "waves", "wave_orders") == {"waves": [], "wave_orders": []}


def test_duplicate_order_in_a_wave_leaves_no_wave_and_no_links(env):
    commerce, path, wh, _ = env
    first = commerce.fulfillment.create_wave(str(wh), [new_uuid()])
    before = table_snapshot(path, "waves", "wave_orders")
    dup = new_uuid()
    with pytest.raises(RuntimeError) as err:
        commerce.fulfillment.create_wave(str(wh), [new_uuid(), dup, dup.upper()])
    assert str(err.value) == "Conflict: UNIQUE constraint failed: wave_orders.wave_id, wave_orders.order_id"
    assert table_snapshot(path, "waves", "wave_orders") == before
    assert [w.id for w in commerce.fulfillment.list_waves()] == [first.id]


def test_get_and_release_wave(env):
    commerce, path, wh, _ = env
    f = commerce.fulfillment
    assert f.get_wave(new_uuid()) is None
    for method in (f.get_wave, f.release_wave):
        with pytest.raises(ValueError) as err:
            method("nope")
        assert str(err.value) == "Invalid UUID"
    w = f.create_wave(str(wh), [])
    r = f.release_wave(w.id)
    assert r.status == "Released"
    started = rows(path, "SELECT started_at, updated_at FROM waves WHERE id = ?", (w.id,))[0]
    assert re.fullmatch(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00", started[0])
    assert re.fullmatch(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z", started[1])
    again = f.release_wave(w.id)
    assert again.status == "Released"
    assert rows(path, "SELECT started_at FROM waves WHERE id = ?", (w.id,))[0][0] == started[0]
    execute(path, "UPDATE waves SET status = 'cancelled' WHERE id = ?", (w.id,))
    assert f.release_wave(w.id).status == "Cancelled"
    with pytest.raises(RuntimeError) as err:
        f.release_wave(new_uuid())
    assert str(err.value) == "Database error: Failed to release wave"


@pytest.mark.parametrize("stored, shown", [
    ("draft", "Draft"), ("in_progress", "InProgress"), ("INPROGRESS", "InProgress"), ("canceled", "Cancelled"),
    (" completed ", "Completed"), ("Released", "Released"),
])
def test_wave_status_is_shown_by_variant_name(env, stored, shown):
    commerce, path, wh, _ = env
    w = commerce.fulfillment.create_wave(str(wh), [])
    execute(path, "UPDATE waves SET status = ? WHERE id = ?", (stored, w.id))
    assert commerce.fulfillment.get_wave(w.id).status == shown


def test_unreadable_wave_status_fails_get_and_list(env):
    commerce, path, wh, _ = env
    w = commerce.fulfillment.create_wave(str(wh), [])
    execute(path, "UPDATE waves SET status = 'paused' WHERE id = ?", (w.id,))
    for call in (lambda: commerce.fulfillment.get_wave(w.id), commerce.fulfillment.list_waves):
        with pytest.raises(RuntimeError) as err:
            call()
        assert str(err.value) == ("Database error: Conversion error from type Text at index: 0, Invalid kestrune_core::models::fulfillment::WaveStatus "
                                  "for wave.status: 'paused' - Unknown wave status: paused")


def test_list_waves_orders_by_priority_then_newest(env):
    commerce, path, wh, _ = env
    f = commerce.fulfillment
    assert f.list_waves() == []
    a = f.create_wave(str(wh), [])
    b = f.create_wave(str(wh), [])
    c = f.create_wave(str(wh), [])
    execute(path, "UPDATE waves SET created_at = '2026-01-01T00:00:01+00:00' WHERE id = ?", (a.id,))
    execute(path, "UPDATE waves SET created_at = '2026-01-01T00:00:02+00:00' WHERE id = ?", (b.id,))
    execute(path, "UPDATE waves SET created_at = '2026-01-01T00:00:03+00:00', priority = 5 WHERE id = ?", (c.id,))
    assert [w.id for w in f.list_waves()] == [c.id, b.id, a.id]


# ---------------------------------------------------------------- pick tasks

def test_list_picks_shows_tasks_in_priority_and_sequence_order(env):
    commerce, path, wh, loc = env
    assert commerce.fulfillment.list_picks() == []
    t1 = make_pick_task(path, wh, loc, priority=0, pick_sequence=2, quantity="1.333", status="in_progress")
    t2 = make_pick_task(path, wh, loc, priority=0, pick_sequence=1, status="short")
    t3 = make_pick_task(path, wh, loc, priority=9, pick_sequence=5, status="ASSIGNED")
    picks = commerce.fulfillment.list_picks()
    assert [p.id for p in picks] == [t3, t2, t1]
    p1 = picks[2]
    assert (p1.quantity_requested, p1.quantity_picked, p1.status, p1.sku) == (1.333, 0.0, "InProgress", "SKU-1")
    assert type(p1.quantity_requested) is float
    assert [p.status for p in picks] == ["Assigned", "Short", "InProgress"]


def test_complete_pick_of_a_wave_task_counts_once(env):
    commerce, path, wh, loc = env
    f = commerce.fulfillment
    w = f.create_wave(str(wh), [])
    t = make_pick_task(path, wh, loc, wave_id=w.id, quantity="5")
    done = f.complete_pick(t, 5)
    assert (done.id, done.status, done.quantity_picked, done.quantity_requested) == (t, "Completed", 5.0, 5.0)
    assert rows(path, "SELECT quantity_short, completed_at IS NOT NULL FROM pick_tasks WHERE id = ?", (t,)) == [("0", 1)]
    assert rows(path, "SELECT completed_pick_count FROM waves WHERE id = ?", (w.id,)) == [(1,)]
    snap = table_snapshot(path, "pick_tasks", "waves")
    again = f.complete_pick(t, 2.0)
    assert (again.status, again.quantity_picked) == ("Completed", 5.0)
    assert table_snapshot(path, "pick_tasks", "waves") == snap


def test_complete_pick_partial_and_short_tasks(env):
    commerce, path, wh, loc = env
    f = commerce.fulfillment
    t = make_pick_task(path, wh, loc, quantity="5")
    done = f.complete_pick(t, 3)
    assert (done.status, done.quantity_picked) == ("Completed", 3.0)
    short = make_pick_task(path, wh, loc, quantity="5", status="short")
    snap = table_snapshot(path, "pick_tasks", "waves")
    assert f.complete_pick(short, 1).status == "Short"
    assert table_snapshot(path, "pick_tasks", "waves") == snap


def test_over_pick_and_cancelled_task_are_refused_and_change_nothing(env):
    commerce, path, wh, loc = env
    f = commerce.fulfillment
    w = f.create_wave(str(wh), [])
    t = make_pick_task(path, wh, loc, wave_id=w.id, quantity="5")
    snap = table_snapshot(path, "pick_tasks", "waves")
    with pytest.raises(RuntimeError) as err:
        f.complete_pick(t, 6)
    assert str(err.value) == f"Validation error: Cannot pick 6 of pick task {t}: only 5 were requested"
    assert table_snapshot(path, "pick_tasks", "waves") == snap
    c = make_pick_task(path, wh, loc, wave_id=w.id, status="canceled")
    snap = table_snapshot(path, "pick_tasks", "waves")
    with pytest.raises(RuntimeError) as err:
        f.complete_pick(c, 1)
    assert str(err.value) == "Validation error: Cannot complete a cancelled pick task"
    assert table_snapshot(path, "pick_tasks", "waves") == snap
    with pytest.raises(RuntimeError) as err:
        f.complete_pick(new_uuid(), 1)
    assert str(err.value) == "Record not found"
    assert table_snapshot(path, "pick_tasks", "waves") == snap


def test_complete_pick_argument_checks(env):
    commerce, path, wh, loc = env
    f = commerce.fulfillment
    t = make_pick_task(path, wh, loc)
    with pytest.raises(ValueError) as err:
        f.complete_pick("bad", math.nan)
    assert str(err.value) == "Invalid UUID"
    for value in (math.nan, math.inf, -math.inf, 1e300):
        with pytest.raises(ValueError) as err:
            f.complete_pick(t, value)
        assert str(err.value) == "Invalid quantity_picked: expected a finite decimal value"
    with pytest.raises(TypeError):
        f.complete_pick(t, "2")
    with pytest.raises(TypeError):
        f.complete_pick(t)
    assert rows(path, "SELECT status, quantity_picked FROM pick_tasks WHERE id = ?", (t,)) == [("pending", "0")]
    assert f.complete_pick(id=t, quantity_picked=2).quantity_picked == 2.0


def test_unreadable_pick_status_fails_the_list(env):
    commerce, path, wh, loc = env
    make_pick_task(path, wh, loc, status="lost")
    with pytest.raises(RuntimeError) as err:
        commerce.fulfillment.list_picks()
    assert str(err.value) == ("Database error: Conversion error from type Text at index: 0, Invalid kestrune_core::models::fulfillment::PickStatus "
                              "for pick_task.status: 'lost' - Unknown pick status: lost")
