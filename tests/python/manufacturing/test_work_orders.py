"""WorkOrders and WorkOrder on a shop in a database file."""
import math
import re
import uuid

import pytest

PRODUCT = str(uuid.uuid4())


@pytest.fixture
def orders(commerce):
    return commerce.work_orders


def test_create_gives_a_planned_normal_order_with_a_generated_number(orders):
    created = orders.create(PRODUCT.upper(), 10)
    assert (created.status, created.priority, created.bom_id, created.version) == ("planned", "normal", None, 1)
    assert (created.quantity_to_build, created.quantity_completed) == (10.0, 0.0)
    assert created.product_id == PRODUCT
    assert created.created_at == created.updated_at
    assert re.fullmatch(r"WO-\d{17}-[0-9a-f]{8}", created.work_order_number)
    assert repr(created) == "WorkOrder(number='%s', status='planned', qty=0/10)" % created.work_order_number


@pytest.mark.parametrize("given, kept", [("URGENT", "urgent"), ("Low", "low"), ("medium", "normal"), ("", "normal")])
def test_create_takes_an_unknown_priority_as_normal(orders, given, kept):
    assert orders.create(PRODUCT, 1, priority=given).priority == kept


def test_complete_adds_up_past_the_quantity_to_build(orders):
    order = orders.create(PRODUCT, 10)
    steps = [(4, "partially_completed", 4.0), (6, "completed", 10.0), (1, "completed", 11.0)]
    for quantity, status, total in steps:
        order = orders.complete(order.id, quantity)
        assert (order.status, order.quantity_completed) == (status, total)


@pytest.mark.parametrize("quantity", [0, -1])
def test_complete_refuses_nothing_or_less(orders, quantity):
    order = orders.create(PRODUCT, 10)
    with pytest.raises(RuntimeError) as e:
        orders.complete(order.id, quantity)
    assert str(e.value) == ("Failed to complete work order: Validation error: Completed quantity must be greater "
                            "than zero")
    assert orders.get(order.id).quantity_completed == 0.0


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda w: w.create("abc", 1), ValueError, "Invalid product UUID"),
        (lambda w: w.create(PRODUCT, 1, bom_id="abc"), ValueError, "Invalid BOM UUID"),
        (lambda w: w.create(PRODUCT, math.nan), ValueError, "Invalid quantity_to_build: expected a finite decimal value"),
        (lambda w: w.create(PRODUCT, 1e30), ValueError, "Invalid quantity_to_build: expected a finite decimal value"),
        (lambda w: w.complete("abc", 1), ValueError, "Invalid UUID"),
        (lambda w: w.complete(str(uuid.uuid4()), math.inf), ValueError,
         "Invalid quantity_completed: expected a finite decimal value"),
        (lambda w: w.list(product_id="abc"), ValueError, "Invalid UUID for product_id"),
        (lambda w: w.list(assigned_to="abc"), ValueError, "Invalid UUID for assigned_to"),
        (lambda w: w.list(status="in-progress"), ValueError, "Invalid work order status: in-progress"),
        (lambda w: w.list(priority="medium"), ValueError, "Invalid work order priority: medium"),
        (lambda w: w.list(limit=-1), OverflowError, "out of range integral type conversion attempted"),
        (lambda w: w.list(offset=2**32), OverflowError, "out of range integral type conversion attempted"),
        (lambda w: w.create(PRODUCT, "10"), TypeError, None),
        (lambda w: w.list(overdue_only="yes"), TypeError, None),
    ],
)
def test_argument_failures(orders, raw, call, error, message):
    with pytest.raises(error) as e:
        call(orders)
    if message is not None:
        assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM manufacturing_work_orders").fetchone() == (0,)


def test_status_filters_take_the_aliases(orders):
    started = orders.start(orders.create(PRODUCT, 1).id)
    orders.create(PRODUCT, 2)
    for status in ("INPROGRESS", "in_progress", "InProgress"):
        assert [w.id for w in orders.list(status=status)] == [started.id]
    cancelled = orders.cancel(started.id)
    assert [w.id for w in orders.list(status="canceled")] == [cancelled.id]


def test_overdue_only_keeps_open_orders_whose_end_has_passed(orders, raw):
    made = {name: orders.create(PRODUCT, 1) for name in ("late", "done", "dropped", "future", "unplanned")}
    for name, end in [("late", "2020-01-01T00:00:00+00:00"), ("done", "2020-01-01T00:00:00+00:00"),
                      ("dropped", "2020-01-01T00:00:00+00:00"), ("future", "2999-01-01T00:00:00+00:00")]:
        raw.execute("UPDATE manufacturing_work_orders SET scheduled_end = ? WHERE id = ?", (end, made[name].id))
    orders.complete(made["done"].id, 1)
    orders.cancel(made["dropped"].id)
    assert [w.id for w in orders.list(overdue_only=True)] == [made["late"].id]
    assert len(orders.list(overdue_only=False)) == len(orders.list()) == 5


def test_list_pages_are_capped(orders, raw):
    for i in range(1005):
        raw.execute("INSERT INTO manufacturing_work_orders (id, work_order_number, product_id, quantity_to_build,"
                    " created_at, updated_at) VALUES (?, ?, ?, '1', ?, ?)",
                    (str(uuid.uuid4()), "WO-%05d" % i, PRODUCT, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"))
    assert len(orders.list()) == 500
    assert len(orders.list(limit=5000)) == 1000
    assert orders.list(limit=0) == []
    assert orders.count() == 1005


def test_lifecycle_ignores_the_current_status_and_unknown_ids_say_so(orders):
    order = orders.create(PRODUCT, 3)
    assert orders.start(orders.cancel(order.id).id).status == "in_progress"
    assert orders.cancel(orders.complete(order.id, 3).id).status == "cancelled"
    assert orders.count() == 1
    unknown = str(uuid.uuid4())
    assert orders.get(unknown) is None
    for name, prefix in [("start", "start"), ("cancel", "cancel")]:
        with pytest.raises(RuntimeError) as e:
            getattr(orders, name)(unknown)
        assert str(e.value) == "Failed to %s work order: Record not found" % prefix
    with pytest.raises(RuntimeError, match="^Failed to complete work order: Record not found$"):
        orders.complete(unknown, 1)


def test_an_unknown_bom_is_refused_by_storage(orders, commerce):
    with pytest.raises(RuntimeError, match="^Failed to create work order: Database error: "):
        orders.create(PRODUCT, 1, bom_id=str(uuid.uuid4()))
    bom = commerce.bom.create("Frame", PRODUCT)
    assert orders.create(PRODUCT, 1, bom_id=bom.id).bom_id == bom.id
