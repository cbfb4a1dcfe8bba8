"""Work orders through Commerce.work_orders: creation defaults, priority and
status words, list filters and paging, completion arithmetic, stored rows."""
import math
import re

import pytest

from manufacturing_files_support import new_id
from manufacturing_files_support import db_path, shop, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

WO_NUMBER = re.compile(r"^WO-\d{17}-[0-9a-f]{8}$")


def test_signatures_and_attributes(shop):
    import kestrune_embedded as ke

    api = shop.work_orders
    assert type(api).__name__ == "WorkOrders"
    assert api.list.__text_signature__ == METHODS["WorkOrders"]["list"]
    assert api.complete.__text_signature__ == METHODS["WorkOrders"]["complete"]
    assert api.create.__text_signature__ == METHODS["WorkOrders"]["create"]
    assert {n for n in dir(ke.WorkOrder) if not n.startswith("_")} == {
        "id", "work_order_number", "product_id", "bom_id", "status", "priority", "quantity_to_build",
        "quantity_completed", "version", "created_at", "updated_at"}


def test_create_defaults(shop, raw):
    product = new_id()
    wo = shop.work_orders.create(product.upper(), 10)
    assert (wo.status, wo.priority, wo.quantity_to_build, wo.quantity_completed, wo.bom_id, wo.version) == (
        "planned", "normal", 10.0, 0.0, None, 1)
    assert wo.product_id == product
    assert isinstance(wo.quantity_to_build, float)
    assert wo.created_at == wo.updated_at and wo.created_at.endswith("+00:00")
    assert WO_NUMBER.match(wo.work_order_number) and len(wo.work_order_number) == 29
    assert repr(wo) == "WorkOrder(number='" + wo.work_order_number + "', status='planned', qty=0/10)"
    assert raw.execute("SELECT status, priority, quantity_to_build, quantity_completed FROM manufacturing_work_orders"
                       ).fetchone() == ("planned", "normal", "10", "0")


@pytest.mark.parametrize("given, kept", [("URGENT", "urgent"), ("Low", "low"), ("medium", "normal"),
                                         ("", "normal"), (" high", "normal"), ("high", "high")])
def test_create_priority(shop, raw, given, kept):
    assert shop.work_orders.create(new_id(), 1, priority=given).priority == kept
    assert raw.execute("SELECT priority FROM manufacturing_work_orders").fetchone() == (kept,)


@pytest.mark.parametrize("quantity, stored, back", [(2 / 3, "0.666666666666667", 0.666666666666667),
                                                    (1 / 3, "0.3333333333333333", 0.3333333333333333),
                                                    (2.5, "2.5", 2.5)])
def test_create_quantity_conversion(shop, raw, quantity, stored, back):
    wo = shop.work_orders.create(new_id(), quantity)
    assert wo.quantity_to_build == back
    assert raw.execute("SELECT quantity_to_build FROM manufacturing_work_orders").fetchone() == (stored,)


@pytest.mark.parametrize("kwargs, message", [
    (dict(product_id="x", quantity_to_build=math.nan), "Invalid product UUID"),
    (dict(product_id=new_id(), quantity_to_build=math.nan, bom_id="x"), "Invalid BOM UUID"),
    (dict(product_id=new_id(), quantity_to_build=math.nan), "Invalid quantity_to_build: expected a finite decimal value"),
    (dict(product_id=new_id(), quantity_to_build=math.inf), "Invalid quantity_to_build: expected a finite decimal value"),
    (dict(product_id=new_id(), quantity_to_build=1e30), "Invalid quantity_to_build: expected a finite decimal value"),
])
def test_create_value_errors(shop, raw, kwargs, message):
    with pytest.raises(ValueError) as e:
        shop.work_orders.create(**kwargs)
    assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM manufacturing_work_orders").fetchone() == (0,)


def test_create_with_unknown_bom_fails_in_storage(shop):
    with pytest.raises(RuntimeError) as e:
        shop.work_orders.create(new_id(), 1, bom_id=new_id())
    assert str(e.value).startswith("Failed to create work order: Database error: ")


def test_create_with_bom(shop):
    bom = shop.bom.create("Frame", new_id())
    wo = shop.work_orders.create(new_id(), 3, bom_id=bom.id, notes="n")
    assert wo.bom_id == bom.id
    assert [w.id for w in shop.work_orders.list(bom_id=bom.id)] == [wo.id]


@pytest.mark.parametrize("kwargs, message", [
    (dict(status="in-progress"), "Invalid work order status: in-progress"),
    (dict(status=" planned"), "Invalid work order status:  planned"),
    (dict(priority="medium"), "Invalid work order priority: medium"),
    (dict(product_id="abc"), "Invalid UUID for product_id"),
    (dict(bom_id="abc"), "Invalid UUID for bom_id"),
    (dict(assigned_to="abc"), "Invalid UUID for assigned_to"),
])
def test_list_value_errors(shop, kwargs, message):
    with pytest.raises(ValueError) as e:
        shop.work_orders.list(**kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("limit", [-1, 2 ** 32])
def test_list_limit_out_of_range(shop, limit):
    with pytest.raises(OverflowError):
        shop.work_orders.list(limit=limit)
    with pytest.raises(OverflowError):
        shop.work_orders.list(offset=limit)


@pytest.mark.parametrize("word, status", [
    ("INPROGRESS", "in_progress"), ("in_progress", "in_progress"), ("canceled", "cancelled"),
    ("Cancelled", "cancelled"), ("onhold", "on_hold"), ("partiallycompleted", "partially_completed"),
    ("PLANNED", "planned")])
def test_list_status_words(shop, raw, word, status):
    made = {}
    for s in ("planned", "in_progress", "cancelled", "on_hold", "partially_completed"):
        wo = shop.work_orders.create(new_id(), 1)
        raw.execute("UPDATE manufacturing_work_orders SET status = ? WHERE id = ?", (s, wo.id))
        made[s] = wo.id
    assert [w.id for w in shop.work_orders.list(status=word)] == [made[status]]


def test_list_priority_and_order(shop, raw):
    a = shop.work_orders.create(new_id(), 1, priority="high")
    b = shop.work_orders.create(new_id(), 1)
    raw.execute("UPDATE manufacturing_work_orders SET created_at = '2026-01-01T00:00:00+00:00' WHERE id = ?", (a.id,))
    raw.execute("UPDATE manufacturing_work_orders SET created_at = '2026-01-02T00:00:00+00:00' WHERE id = ?", (b.id,))
    assert [w.id for w in shop.work_orders.list()] == [b.id, a.id]
    assert [w.id for w in shop.work_orders.list(priority="HIGH")] == [a.id]
    assert [w.id for w in shop.work_orders.list(limit=1, offset=1)] == [a.id]
    assert shop.work_orders.list(limit=0) == []


def test_list_limit_capped(shop, raw):
    wo = shop.work_orders.create(new_id(), 1)
    raw.execute("BEGIN")
    for i in range(1100):
        raw.execute("INSERT INTO manufacturing_work_orders (id, work_order_number, product_id, quantity_to_build, "
                    "created_at, updated_at) VALUES (?, ?, ?, '1', ?, ?)",
                    (new_id(), "WO-X-%d" % i, wo.product_id, wo.created_at, wo.created_at))
    raw.execute("COMMIT")
    assert len(shop.work_orders.list(limit=5000)) == 1000
    assert len(shop.work_orders.list()) == 500
    assert shop.work_orders.count() == 1101


def test_overdue_only(shop, raw):
    ids = {}
    for name, status, end in [("late", "planned", "2020-01-01T00:00:00+00:00"),
                              ("late_running", "in_progress", "2020-01-01T00:00:00+00:00"),
                              ("late_done", "completed", "2020-01-01T00:00:00+00:00"),
                              ("late_cancelled", "cancelled", "2020-01-01T00:00:00+00:00"),
                              ("future", "planned", "2999-01-01T00:00:00+00:00"),
                              ("unscheduled", "planned", None)]:
        wo = shop.work_orders.create(new_id(), 1)
        raw.execute("UPDATE manufacturing_work_orders SET status = ?, scheduled_end = ? WHERE id = ?",
                    (status, end, wo.id))
        ids[wo.id] = name
    assert sorted(ids[w.id] for w in shop.work_orders.list(overdue_only=True)) == ["late", "late_running"]
    assert len(shop.work_orders.list(overdue_only=False)) == 6
    assert len(shop.work_orders.list(overdue_only=None)) == 6


def test_complete_sequence(shop, raw):
    wo = shop.work_orders.create(new_id(), 10)
    first = shop.work_orders.complete(wo.id, 4)
    assert (first.status, first.quantity_completed) == ("partially_completed", 4.0)
    assert raw.execute("SELECT actual_end FROM manufacturing_work_orders").fetchone() == (None,)
    second = shop.work_orders.complete(wo.id, 6)
    assert (second.status, second.quantity_completed) == ("completed", 10.0)
    assert repr(second) == "WorkOrder(number='" + wo.work_order_number + "', status='completed', qty=10/10)"
    third = shop.work_orders.complete(wo.id, 1)
    assert (third.status, third.quantity_completed) == ("completed", 11.0)
    row = raw.execute("SELECT quantity_completed, status, actual_end FROM manufacturing_work_orders").fetchone()
    assert row[:2] == ("11", "completed") and row[2] is not None


@pytest.mark.parametrize("quantity", [0, -1, -0.5])
def test_complete_non_positive(shop, raw, quantity):
    wo = shop.work_orders.create(new_id(), 10)
    with pytest.raises(RuntimeError) as e:
        shop.work_orders.complete(wo.id, quantity)
    assert str(e.value) == "Failed to complete work order: Validation error: Completed quantity must be greater than zero"
    assert raw.execute("SELECT status, quantity_completed FROM manufacturing_work_orders").fetchone() == ("planned", "0")


def test_complete_value_errors(shop):
    with pytest.raises(ValueError) as e:
        shop.work_orders.complete("x", 1)
    assert str(e.value) == "Invalid UUID"
    wo = shop.work_orders.create(new_id(), 10)
    with pytest.raises(ValueError) as e:
        shop.work_orders.complete(wo.id, math.nan)
    assert str(e.value) == "Invalid quantity_completed: expected a finite decimal value"


@pytest.mark.parametrize("method, prefix", [("start", "Failed to start work order: "),
                                            ("cancel", "Failed to cancel work order: "),
                                            ("complete", "Failed to complete work order: ")])
def test_unknown_ids(shop, method, prefix):
    args = (new_id(), 1) if method == "complete" else (new_id(),)
    with pytest.raises(RuntimeError) as e:
        getattr(shop.work_orders, method)(*args)
    assert str(e.value) == prefix + "Record not found"
    with pytest.raises(ValueError) as e:
        getattr(shop.work_orders, method)("nope", *args[1:])
    assert str(e.value) == "Invalid UUID"


def test_no_status_machine_and_count(shop, raw):
    wo = shop.work_orders.create(new_id(), 2)
    assert shop.work_orders.cancel(wo.id).status == "cancelled"
    started = shop.work_orders.start(wo.id)
    assert started.status == "in_progress"
    assert raw.execute("SELECT actual_start FROM manufacturing_work_orders").fetchone()[0] is not None
    shop.work_orders.complete(wo.id, 2)
    assert shop.work_orders.cancel(wo.id).status == "cancelled"
    shop.work_orders.create(new_id(), 1)
    assert shop.work_orders.count() == 2
    assert shop.work_orders.get(new_id()) is None
    assert shop.work_orders.get(wo.id).status == "cancelled"


def test_stored_bogus_status(shop, raw):
    wo = shop.work_orders.create(new_id(), 2)
    raw.execute("UPDATE manufacturing_work_orders SET status = 'bogus'")
    with pytest.raises(RuntimeError) as e:
        shop.work_orders.get(wo.id)
    assert str(e.value).startswith("Failed to get work order: ")
    with pytest.raises(RuntimeError) as e:
        shop.work_orders.list()
    assert str(e.value).startswith("Failed to list work orders: ")


def test_list_text_filters(shop, raw):
    person = new_id()
    a = shop.work_orders.create(new_id(), 1)
    b = shop.work_orders.create(new_id(), 1)
    raw.execute("UPDATE manufacturing_work_orders SET work_center_id = 'WC 1', assigned_to = ? WHERE id = ?",
                (person, a.id))
    assert [w.id for w in shop.work_orders.list(work_center_id="WC 1")] == [a.id]
    assert shop.work_orders.list(work_center_id="wc 1") == []
    assert [w.id for w in shop.work_orders.list(assigned_to="{" + person.upper() + "}")] == [a.id]
    assert [w.id for w in shop.work_orders.list(product_id=b.product_id.replace("-", ""))] == [b.id]
    assert [w.id for w in shop.work_orders.list(product_id=b.product_id, status="planned", priority="normal")] == [b.id]


INSTANT = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def test_instant_texts(shop):
    bom = shop.bom.create("Frame", new_id())
    wo = shop.work_orders.create(new_id(), 1)
    batch = shop.production_batches.create("B", scheduled_start="2026-03-01T10:00:00.5Z")
    for text in (bom.created_at, wo.created_at, wo.updated_at, batch.created_at, batch.updated_at,
                 batch.scheduled_start):
        assert INSTANT.match(text), text
    assert batch.scheduled_start == "2026-03-01T10:00:00.500+00:00"
