import math

import pytest

from fulfillment_support import new_id


def test_create_get_list_fulfil_and_cancel(commerce, raw):
    bo = commerce.backorder
    created = bo.create_backorder(new_id(), new_id(), "SKU-1", 5)
    assert (created.quantity_ordered, created.quantity_fulfilled, created.quantity_remaining) == (5.0, 0.0, 5.0)
    assert (created.status, created.priority, created.sku) == ("Pending", "Normal", "SKU-1")
    assert created.backorder_number.startswith("BO-")
    assert bo.get_backorder(created.id).id == created.id
    assert bo.get_backorder(new_id()) is None

    critical = bo.create_backorder(new_id(), new_id(), "SKU-2", 1.5, priority="CRITICAL")
    assert critical.priority == "Critical"
    assert bo.create_backorder(new_id(), new_id(), "SKU-3", 1, priority="urgent").priority == "Normal"
    assert [b.id for b in bo.list_backorders()][0] == critical.id

    partly = bo.fulfill_backorder(created.id, 2)
    assert (partly.status, partly.quantity_remaining) == ("PartiallyFulfilled", 3.0)
    with pytest.raises(RuntimeError) as e:
        bo.fulfill_backorder(created.id, 4)
    assert str(e.value) == "Validation error: Cannot fulfill 4 - only 3 remaining"
    assert bo.fulfill_backorder(created.id, quantity=3.0).status == "Fulfilled"
    with pytest.raises(RuntimeError) as e:
        bo.fulfill_backorder(created.id, 1)
    assert str(e.value) == "Validation error: Backorder cannot be fulfilled"
    with pytest.raises(RuntimeError) as e:
        bo.fulfill_backorder(critical.id, 0)
    assert str(e.value) == "Validation error: Fulfillment quantity must be greater than zero"

    assert bo.cancel_backorder(critical.id).status == "Cancelled"
    with pytest.raises(RuntimeError) as e:
        bo.cancel_backorder(new_id())
    assert str(e.value) == "Record not found"
    assert len(bo.list_backorders()) == 3


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda b: b.create_backorder("x", "y", "S", 1), ValueError, "Invalid order UUID"),
        (lambda b: b.create_backorder(new_id(), "y", "S", math.nan), ValueError, "Invalid customer UUID"),
        (lambda b: b.create_backorder(new_id(), new_id(), "S", math.inf), ValueError,
         "Invalid quantity: expected a finite decimal value"),
        (lambda b: b.get_backorder("x"), ValueError, "Invalid UUID"),
        (lambda b: b.fulfill_backorder("x", 1), ValueError, "Invalid UUID"),
        (lambda b: b.cancel_backorder("x"), ValueError, "Invalid UUID"),
    ],
)
def test_argument_errors(commerce, raw, call, exc, text):
    with pytest.raises(exc) as e:
        call(commerce.backorder)
    assert str(e.value) == text
    assert raw.execute("SELECT COUNT(*) FROM backorders").fetchone() == (0,)
    with pytest.raises(TypeError):
        commerce.backorder.create_backorder(new_id(), new_id(), "S", "1")


def test_summary_and_overdue(commerce, raw):
    bo = commerce.backorder
    s = bo.get_summary()
    assert (s.total_backorders, s.total_quantity, s.critical_count, s.overdue_count) == (0, 0.0, 0, 0)
    a = bo.create_backorder(new_id(), new_id(), "SKU-1", 5, priority="critical")
    b = bo.create_backorder(new_id(), new_id(), "SKU-1", 5)
    bo.fulfill_backorder(b.id, 2.5)
    assert bo.get_overdue_backorders() == []
    raw.execute("UPDATE backorders SET expected_date = '2020-01-01T00:00:00+00:00' WHERE id = ?", (a.id,))
    s = bo.get_summary()
    assert (s.total_backorders, s.total_quantity, s.critical_count, s.overdue_count) == (2, 7.5, 1, 1)
    assert [x.id for x in bo.get_overdue_backorders()] == [a.id]
    assert commerce.backorder is not commerce.backorder
