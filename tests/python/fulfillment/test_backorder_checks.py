import datetime
import math
import re

import pytest

import kestrune_embedded as ke
from fulfillment_tax_support import RFC3339, execute, new_uuid, open_commerce, rows, table_snapshot
from text_signatures import METHODS

BO_TABLES = ("backorders", "backorder_fulfillments", "backorder_allocations")


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def make(commerce, sku="SKU-1", quantity=5, priority=None):
    return commerce.backorder.create_backorder(new_uuid(), new_uuid(), sku, quantity, priority)


def allocate(path, backorder_id, quantity="1", status="reserved", expires_at=None, sku="SKU-1"):
    alloc_id = new_uuid()
    execute(path, "INSERT INTO backorder_allocations (id, backorder_id, sku, quantity, status, allocated_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            (alloc_id, backorder_id, sku, quantity, status, "2026-01-01T00:00:00+00:00", expires_at))
    return alloc_id


def test_backorder_classes_surface(env):
    commerce, _ = env
    sigs = {
        "create_backorder": METHODS["BackorderApi"]["create_backorder"], "get_backorder": METHODS["BackorderApi"]["get_backorder"],
        "list_backorders": METHODS["BackorderApi"]["list_backorders"], "fulfill_backorder": METHODS["BackorderApi"]["fulfill_backorder"], "cancel_backorder": METHODS["BackorderApi"]["cancel_backorder"],
        "get_summary": METHODS["BackorderApi"]["get_summary"], "get_overdue_backorders": METHODS["BackorderApi"]["get_overdue_backorders"],
    }
    assert sorted(n for n in dir(ke.BackorderApi) if not n.startswith("_")) == sorted(sigs)
    for name, sig in sigs.items():
        assert getattr(ke.BackorderApi, name).__text_signature__ == sig
        assert getattr(ke.BackorderApi, name).__doc__ is None
    for cls in ("BackorderApi", "Backorder", "BackorderSummary"):
        assert getattr(ke, cls).__doc__ is None
    assert ke.Commerce.backorder.__doc__ == "Get the backorder management API."
    a, b = commerce.backorder, commerce.backorder
    assert a is not b
    bo = make(commerce)
    assert b.get_backorder(bo.id).id == bo.id
    assert sorted(n for n in dir(ke.BackorderSummary) if not n.startswith("_")) == sorted(["total_backorders", "total_quantity", "critical_count", "overdue_count"])


def test_created_backorder_reads_back(env):
    commerce, path = env
    order, customer = new_uuid(), new_uuid()
    bo = commerce.backorder.create_backorder(order, customer, "SKU-1", 5)
    assert (bo.order_id, bo.customer_id, bo.sku, bo.quantity_ordered, bo.quantity_fulfilled, bo.quantity_remaining, bo.status, bo.priority) == (
        order, customer, "SKU-1", 5.0, 0.0, 5.0, "Pending", "Normal")
    assert type(bo.quantity_ordered) is float
    assert re.fullmatch(r"BO-\d{8}-[0-9A-F]{12}", bo.backorder_number)
    assert bo.backorder_number[3:11] == datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
    stored = rows(path, "SELECT quantity_ordered, quantity_fulfilled, quantity_remaining, status, priority, order_line_id, expected_date, notes, created_at, updated_at FROM backorders WHERE id = ?", (bo.id,))[0]
    assert stored[:8] == ("5", "0", "5", "pending", "normal", None, None, None)
    assert stored[8] == stored[9] and RFC3339.match(stored[8])
    other = make(commerce)
    assert other.backorder_number != bo.backorder_number and other.backorder_number[:12] == bo.backorder_number[:12]


@pytest.mark.parametrize("given, shown, stored", [
    ("CRITICAL", "Critical", "critical"), ("Critical", "Critical", "critical"), ("high", "High", "high"), ("LoW", "Low", "low"),
    ("urgent", "Normal", "normal"), (None, "Normal", "normal"),
])
def test_priority_is_parsed_leniently(env, given, shown, stored):
    commerce, path = env
    bo = make(commerce, priority=given)
    assert bo.priority == shown
    assert rows(path, "SELECT priority FROM backorders WHERE id = ?", (bo.id,)) == [(stored,)]


@pytest.mark.parametrize("args, message", [
    (("bad", "bad", "S", math.nan), "Invalid order UUID"),
    ((None, "bad", "S", math.nan), "Invalid customer UUID"),
    ((None, None, "S", math.nan), "Invalid quantity: expected a finite decimal value"),
    ((None, None, "S", math.inf), "Invalid quantity: expected a finite decimal value"),
])
def test_create_backorder_argument_errors_store_nothing(env, args, message):
    commerce, path = env
    args = tuple(new_uuid() if a is None else a for a in args)
    with pytest.raises(ValueError) as err:
        commerce.backorder.create_backorder(*args)
    assert str(err.value) == message
    assert rows(path, "SELECT COUNT(*) FROM backorders") == [(0,)]
    with pytest.raises(TypeError):
        commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", "5")


def test_get_backorder(env):
    commerce, _ = env
    assert commerce.backorder.get_backorder(new_uuid()) is None
    for method in (commerce.backorder.get_backorder, commerce.backorder.cancel_backorder):
        with pytest.raises(ValueError) as err:
            method("bad")
        assert str(err.value) == "Invalid UUID"
    with pytest.raises(ValueError) as err:
        commerce.backorder.fulfill_backorder("bad", math.nan)
    assert str(err.value) == "Invalid UUID"


def test_fulfilment_partial_then_rest_then_refused(env):
    commerce, path = env
    api = commerce.backorder
    bo = make(commerce, quantity=5)
    part = api.fulfill_backorder(bo.id, 2)
    assert (part.status, part.quantity_fulfilled, part.quantity_remaining) == ("PartiallyFulfilled", 2.0, 3.0)
    snap = table_snapshot(path, *BO_TABLES)
    with pytest.raises(RuntimeError) as err:
        api.fulfill_backorder(bo.id, 4)
    assert str(err.value) == "Validation error: Cannot fulfill 4 - only 3 remaining"
    assert table_snapshot(path, *BO_TABLES) == snap
    done = api.fulfill_backorder(bo.id, 3.0)
    assert (done.status, done.quantity_fulfilled, done.quantity_remaining) == ("Fulfilled", 5.0, 0.0)
    history = rows(path, "SELECT quantity, source_type, source_id, notes, fulfilled_by FROM backorder_fulfillments WHERE backorder_id = ? ORDER BY fulfilled_at", (bo.id,))
    assert history == [("2", "inventory", None, None, None), ("3", "inventory", None, None, None)]
    snap = table_snapshot(path, *BO_TABLES)
    with pytest.raises(RuntimeError) as err:
        api.fulfill_backorder(bo.id, 1)
    assert str(err.value) == "Validation error: Backorder cannot be fulfilled"
    assert table_snapshot(path, *BO_TABLES) == snap


@pytest.mark.parametrize("quantity", [0, -1, 0.0])
def test_fulfilling_nothing_is_refused_even_for_unknown_ids(env, quantity):
    commerce, path = env
    bo = make(commerce)
    snap = table_snapshot(path, *BO_TABLES)
    for target in (bo.id, new_uuid()):
        with pytest.raises(RuntimeError) as err:
            commerce.backorder.fulfill_backorder(target, quantity)
        assert str(err.value) == "Validation error: Fulfillment quantity must be greater than zero"
    assert table_snapshot(path, *BO_TABLES) == snap


def test_fulfilling_unknown_or_cancelled_backorder(env):
    commerce, path = env
    with pytest.raises(RuntimeError) as err:
        commerce.backorder.fulfill_backorder(new_uuid(), 1)
    assert str(err.value) == "Record not found"
    bo = make(commerce)
    commerce.backorder.cancel_backorder(bo.id)
    snap = table_snapshot(path, *BO_TABLES)
    with pytest.raises(RuntimeError) as err:
        commerce.backorder.fulfill_backorder(bo.id, 1)
    assert str(err.value) == "Validation error: Backorder cannot be fulfilled"
    assert table_snapshot(path, *BO_TABLES) == snap


def test_allocated_backorder_can_be_fulfilled(env):
    commerce, path = env
    bo = make(commerce, quantity=4)
    execute(path, "UPDATE backorders SET status = 'allocated' WHERE id = ?", (bo.id,))
    assert commerce.backorder.get_backorder(bo.id).status == "Allocated"
    alloc = allocate(path, bo.id)
    after = commerce.backorder.fulfill_backorder(bo.id, 1)
    assert after.status == "PartiallyFulfilled"
    assert rows(path, "SELECT status FROM backorder_allocations WHERE id = ?", (alloc,)) == [("reserved",)]


def test_cancel_releases_only_reserved_allocations(env):
    commerce, path = env
    api = commerce.backorder
    bo = make(commerce)
    reserved = allocate(path, bo.id)
    confirmed = allocate(path, bo.id, status="confirmed")
    expired = allocate(path, bo.id, status="expired")
    other = make(commerce)
    elsewhere = allocate(path, other.id)
    c = api.cancel_backorder(bo.id)
    assert (c.status, c.quantity_remaining) == ("Cancelled", 5.0)
    status = dict(rows(path, "SELECT id, status FROM backorder_allocations"))
    assert status == {reserved: "released", confirmed: "confirmed", expired: "expired", elsewhere: "reserved"}
    # a fulfilled backorder can be cancelled too
    done = make(commerce, quantity=1)
    api.fulfill_backorder(done.id, 1)
    assert api.cancel_backorder(done.id).status == "Cancelled"
    assert api.cancel_backorder(done.id).status == "Cancelled"


def test_cancel_of_unknown_backorder_is_not_found_and_writes_nothing(env):
    commerce, path = env
    bo = make(commerce)
    allocate(path, bo.id)
    snap = table_snapshot(path, *BO_TABLES)
    with pytest.raises(RuntimeError) as err:
        commerce.backorder.cancel_backorder(new_uuid())
    assert str(err.value) == "Record not found"
    assert table_snapshot(path, *BO_TABLES) == snap


def test_list_orders_by_priority_then_oldest_and_includes_closed(env):
    commerce, path = env
    api = commerce.backorder
    assert api.list_backorders() == []
    made = {}
    for i, prio in enumerate(["low", "normal", "critical", "high", "normal", "weird"]):
        bo = make(commerce, priority=prio)
        made[i] = bo.id
        execute(path, "UPDATE backorders SET created_at = ? WHERE id = ?", (f"2026-01-01T00:00:0{9 - i}+00:00", bo.id))
    api.cancel_backorder(made[1])
    listed = [b.id for b in api.list_backorders()]
    assert listed == [made[2], made[3], made[5], made[4], made[1], made[0]]


@pytest.mark.parametrize("stored, shown", [
    ("Canceled", "Cancelled"), ("READY_TO_SHIP", "ReadyToShip"), ("partiallyfulfilled", "PartiallyFulfilled"), ("readytoship", "ReadyToShip"),
])
def test_stored_status_spellings(env, stored, shown):
    commerce, path = env
    bo = make(commerce)
    execute(path, "UPDATE backorders SET status = ? WHERE id = ?", (stored, bo.id))
    assert commerce.backorder.get_backorder(bo.id).status == shown


def test_unreadable_status_and_priority_fail_reads(env):
    commerce, path = env
    bo = make(commerce)
    execute(path, "UPDATE backorders SET status = 'shipped' WHERE id = ?", (bo.id,))
    for call in (lambda: commerce.backorder.get_backorder(bo.id), commerce.backorder.list_backorders):
        with pytest.raises(RuntimeError) as err:
            call()
        assert str(err.value) == ("Database error: Conversion error from type Text at index: 0, Invalid kestrune_core::models::backorder::BackorderStatus "
                                  "for backorder.status: 'shipped' - Unknown backorder status: shipped")
    execute(path, "UPDATE backorders SET status = 'pending', priority = 'urgent' WHERE id = ?", (bo.id,))
    with pytest.raises(RuntimeError) as err:
        commerce.backorder.get_backorder(bo.id)
    assert str(err.value) == ("Database error: Conversion error from type Text at index: 0, Invalid kestrune_core::models::backorder::BackorderPriority "
                              "for backorder.priority: 'urgent' - Matching variant not found")


def test_summary_and_overdue_reports(env):
    commerce, path = env
    api = commerce.backorder
    s = api.get_summary()
    assert (s.total_backorders, s.total_quantity, s.critical_count, s.overdue_count) == (0, 0.0, 0, 0)
    assert type(s.total_quantity) is float
    assert api.get_overdue_backorders() == []
    crit = make(commerce, quantity=5, priority="critical")
    part = make(commerce, quantity=4.5)
    api.fulfill_backorder(part.id, 2)
    closed = make(commerce, quantity=9, priority="critical")
    api.cancel_backorder(closed.id)
    full = make(commerce, quantity=1)
    api.fulfill_backorder(full.id, 1)
    s = api.get_summary()
    assert (s.total_backorders, s.total_quantity, s.critical_count, s.overdue_count) == (2, 7.5, 1, 0)
    now = datetime.datetime.now(datetime.timezone.utc)
    past = (now - datetime.timedelta(seconds=5)).strftime("%Y-%m-%dT%H:%M:%S+00:00")
    older = (now - datetime.timedelta(days=2)).strftime("%Y-%m-%dT%H:%M:%S+00:00")
    future = (now + datetime.timedelta(days=2)).strftime("%Y-%m-%dT%H:%M:%S+00:00")
    execute(path, "UPDATE backorders SET expected_date = ? WHERE id = ?", (past, crit.id))
    execute(path, "UPDATE backorders SET expected_date = ? WHERE id = ?", (older, part.id))
    execute(path, "UPDATE backorders SET expected_date = ? WHERE id = ?", (older, full.id))
    future_bo = make(commerce)
    execute(path, "UPDATE backorders SET expected_date = ? WHERE id = ?", (future, future_bo.id))
    assert [b.id for b in api.get_overdue_backorders()] == [part.id, crit.id]
    assert api.get_summary().overdue_count == 2
    execute(path, "UPDATE backorders SET quantity_remaining = '' WHERE id = ?", (future_bo.id,))
    assert api.get_summary().total_quantity == 7.5
    execute(path, "UPDATE backorders SET quantity_remaining = 'abc' WHERE id = ?", (future_bo.id,))
    with pytest.raises(RuntimeError) as err:
        api.get_summary()
    assert str(err.value).startswith("Database error: Invalid decimal for backorders.quantity_remaining: 'abc' - ")


def test_cancel_that_cannot_release_its_allocations_leaves_the_backorder_open(env):
    commerce, path = env
    bo = make(commerce)
    allocate(path, bo.id)
    execute(path, "CREATE TRIGGER trev_block_release BEFORE UPDATE ON backorder_allocations BEGIN SELECT RAISE(ABORT, 'release blocked'); END")
    snap = table_snapshot(path, *BO_TABLES)
    with pytest.raises(RuntimeError) as err:
        commerce.backorder.cancel_backorder(bo.id)
    assert "release blocked" in str(err.value)
    assert table_snapshot(path, *BO_TABLES) == snap
    assert commerce.backorder.get_backorder(bo.id).status == "Pending"
