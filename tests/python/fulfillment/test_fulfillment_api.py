import math
import re

import pytest

from fulfillment_support import new_id


def test_create_get_list_and_release_waves(commerce, raw, warehouse):
    f = commerce.fulfillment
    good = new_id()
    wave = f.create_wave("3", [good, "not-a-uuid"])
    assert (wave.warehouse_id, wave.status, wave.order_count, wave.pick_count) == ("3", "Draft", 1, 0)
    assert re.fullmatch(r"WV-\d{14}-[0-9A-F]{8}", wave.wave_number)
    assert raw.execute("SELECT order_id FROM wave_orders").fetchall() == [(good,)]
    assert f.get_wave(wave.id).wave_number == wave.wave_number
    assert f.get_wave(new_id()) is None
    assert f.create_wave("0003", []).warehouse_id == "3"
    plus = f.create_wave("+3", [])
    assert plus.order_count == 0
    assert [w.id for w in f.list_waves()][0] == plus.id
    assert len(f.list_waves()) == 3
    released = f.release_wave(wave.id)
    assert released.status == "Released"
    assert f.release_wave(wave.id).status == "Released"
    with pytest.raises(RuntimeError) as e:
        f.release_wave(new_id())
    assert str(e.value) == "Database error: Failed to release wave"


def test_wave_with_a_repeated_order_leaves_nothing(commerce, raw, warehouse):
    oid = new_id()
    with pytest.raises(RuntimeError) as e:
        commerce.fulfillment.create_wave("3", [oid, oid])
    assert str(e.value).startswith("Conflict: UNIQUE constraint failed: wave_orders")
    assert raw.execute("SELECT COUNT(*) FROM waves").fetchone() == (0,)
    assert raw.execute("SELECT COUNT(*) FROM wave_orders").fetchone() == (0,)


@pytest.mark.parametrize("text", ["3.0", " 3", "", "x", "2147483648", "-2147483649", "3_0", "99999999999999999999", "-", "+"])
def test_invalid_warehouse_texts(commerce, text):
    with pytest.raises(ValueError) as e:
        commerce.fulfillment.create_wave(text, [])
    assert str(e.value) == "Invalid warehouse ID"


def test_create_wave_argument_types(commerce, warehouse):
    f = commerce.fulfillment
    with pytest.raises(TypeError):
        f.create_wave(3, [])
    with pytest.raises(TypeError):
        f.create_wave("3", new_id())
    with pytest.raises(RuntimeError) as e:
        f.create_wave("-5", ["x"])
    assert str(e.value) == "Validation error: FOREIGN KEY constraint failed"
    with pytest.raises(ValueError) as e:
        f.get_wave("nope")
    assert str(e.value) == "Invalid UUID"


def test_complete_pick_and_the_wave_counter(commerce, raw, warehouse, add_pick):
    f = commerce.fulfillment
    wave = f.create_wave("3", [])
    pid = add_pick("5", wave.id)
    done = f.complete_pick(pid, 5)
    assert (done.status, done.quantity_picked, done.quantity_requested, done.sku) == ("Completed", 5.0, 5.0, "SKU-1")
    again = f.complete_pick(pid, quantity_picked=1.0)
    assert again.quantity_picked == 5.0
    assert raw.execute("SELECT completed_pick_count FROM waves").fetchone() == (1,)

    over = add_pick("2")
    with pytest.raises(RuntimeError) as e:
        f.complete_pick(over, 2.5)
    assert str(e.value) == "Validation error: Cannot pick 2.5 of pick task %s: only 2 were requested" % over
    cancelled = add_pick("2", status="cancelled")
    with pytest.raises(RuntimeError) as e:
        f.complete_pick(cancelled, 1)
    assert str(e.value) == "Validation error: Cannot complete a cancelled pick task"
    with pytest.raises(RuntimeError) as e:
        f.complete_pick(new_id(), 1)
    assert str(e.value) == "Record not found"


def test_complete_pick_argument_errors(commerce, add_pick):
    f = commerce.fulfillment
    pid = add_pick()
    with pytest.raises(ValueError) as e:
        f.complete_pick(pid, math.nan)
    assert str(e.value) == "Invalid quantity_picked: expected a finite decimal value"
    with pytest.raises(ValueError) as e:
        f.complete_pick("bad", math.nan)
    assert str(e.value) == "Invalid UUID"
    with pytest.raises(TypeError):
        f.complete_pick(pid, "1")


def test_list_picks_shows_variant_names(commerce, raw, add_pick):
    assert commerce.fulfillment.list_picks() == []
    a = add_pick("1.333", status="in_progress")
    b = add_pick("1", status="short")
    raw.execute("UPDATE pick_tasks SET priority = 2 WHERE id = ?", (b,))
    picks = commerce.fulfillment.list_picks()
    assert [(p.id, p.status) for p in picks] == [(b, "Short"), (a, "InProgress")]
    assert picks[1].quantity_requested == 1.333


def test_fulfillment_objects_share_the_data(commerce, warehouse):
    a, b = commerce.fulfillment, commerce.fulfillment
    assert a is not b
    wave = a.create_wave("3", [])
    assert b.get_wave(wave.id).id == wave.id
