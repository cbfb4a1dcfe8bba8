"""Inventory as Python sees it: items, stock levels, adjustments and the reservation lifecycle."""
import uuid

import pytest

from order_stock_support import open_commerce, outbox, rows, execute, balance, add_location_balance, table_counts


@pytest.fixture
def env(tmp_path):
    c, path = open_commerce(tmp_path)
    return c, path


def reservation_row(path, rid):
    return rows(path, "SELECT quantity, status, reference_type, reference_id, expires_at, location_id "
                      "FROM inventory_reservations WHERE id = ?", (rid,))[0]


def test_create_item_record_repr_and_stored_rows(env):
    c, path = env
    it = c.inventory.create_item("A-1", "Widget")
    assert repr(it) == "InventoryItem(sku='A-1', name='Widget')"
    assert (it.sku, it.name, it.description, it.unit_of_measure, it.is_active) == ("A-1", "Widget", None, "EA", True)
    assert isinstance(it.id, int)
    assert balance(path, "A-1")[:3] == ("0", "0", "0")
    assert rows(path, "SELECT COUNT(*) FROM inventory_transactions") == [(0,)]
    it2 = c.inventory.create_item("B-1", "Gadget", "desc", 5.0, 2.0)
    assert it2.description == "desc"
    assert balance(path, "B-1")[:3] == ("5", "0", "5")
    assert rows(path, "SELECT transaction_type, quantity, reason FROM inventory_transactions WHERE item_id = ?",
                (it2.id,)) == [("receipt", "5", "Initial stock")]


def test_create_item_refuses_only_duplicates(env):
    c, path = env
    c.inventory.create_item("AB 12", "Spaced")
    neg = c.inventory.create_item("N-1", "Neg", initial_quantity=-2.0)
    assert balance(path, "N-1")[:3] == ("-2", "0", "-2")
    assert rows(path, "SELECT COUNT(*) FROM inventory_transactions WHERE item_id = ?", (neg.id,)) == [(0,)]
    before = table_counts(path, ["inventory_items", "inventory_balances"])
    with pytest.raises(RuntimeError) as ei:
        c.inventory.create_item("AB 12", "Again", initial_quantity=3.0)
    assert str(ei.value) == "Failed to create inventory item: Duplicate SKU: AB 12"
    assert table_counts(path, ["inventory_items", "inventory_balances"]) == before
    for kw, text in [({"initial_quantity": float("nan")}, "Invalid initial_quantity: expected a finite decimal value"),
                     ({"reorder_point": float("inf")}, "Invalid reorder_point: expected a finite decimal value")]:
        with pytest.raises(ValueError) as ei:
            c.inventory.create_item("Z-1", "Z", **kw)
        assert str(ei.value) == text
    assert rows(path, "SELECT COUNT(*) FROM inventory_items WHERE sku='Z-1'") == [(0,)]


def test_get_stock_sums_over_locations(env):
    c, path = env
    assert c.inventory.get_stock("NOPE") is None
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    c.inventory.reserve("A-1", 3.0, "order", "o-1")
    st = c.inventory.get_stock("A-1")
    assert (st.sku, st.name) == ("A-1", "Widget")
    assert (st.total_on_hand, st.total_allocated, st.total_available) == (10.0, 3.0, 7.0)
    assert all(isinstance(v, float) for v in (st.total_on_hand, st.total_allocated, st.total_available))
    assert repr(st) == "StockLevel(sku='A-1', available=7)"
    add_location_balance(path, "A-1", 2, "2.5")
    st = c.inventory.get_stock("A-1")
    assert (st.total_on_hand, st.total_allocated, st.total_available) == (12.5, 3.0, 9.5)
    assert repr(st) == "StockLevel(sku='A-1', available=9.5)"


def test_adjust_records_movements_and_refuses_negative_results(env):
    c, path = env
    it = c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    assert c.inventory.adjust("A-1", -2.0, "damaged") is None
    assert c.inventory.adjust("A-1", 2.5, "found") is None
    assert balance(path, "A-1")[:3] == ("10.5", "0", "10.5")
    assert rows(path, "SELECT transaction_type, quantity, reason FROM inventory_transactions WHERE item_id = ? "
                      "ORDER BY id", (it.id,))[1:] == [("adjustment", "-2", "damaged"), ("receipt", "2.5", "found")]
    c.inventory.reserve("A-1", 8.0, "order", "o-1")
    cases = [
        ((-3.0,), "Failed to adjust inventory: Insufficient stock for SKU A-1: requested 3, available 2.5"),
        ((-11.0,), "Failed to adjust inventory: Insufficient stock for SKU A-1: requested 11, available 10.5"),
        ((0.0,), "Failed to adjust inventory: Validation error: Adjustment quantity cannot be zero"),
    ]
    before = balance(path, "A-1")
    n_tx = rows(path, "SELECT COUNT(*) FROM inventory_transactions")[0][0]
    for (q,), text in cases:
        with pytest.raises(RuntimeError) as ei:
            c.inventory.adjust("A-1", q, "x")
        assert str(ei.value) == text
    assert balance(path, "A-1") == before
    assert rows(path, "SELECT COUNT(*) FROM inventory_transactions")[0][0] == n_tx
    with pytest.raises(RuntimeError) as ei:
        c.inventory.adjust("NOPE", 1.0, "x")
    assert str(ei.value) == "Failed to adjust inventory: Inventory item not found: NOPE"
    with pytest.raises(ValueError, match="^Invalid quantity$"):
        c.inventory.adjust("A-1", float("nan"), "x")


def test_adjust_creates_missing_balance_at_location_one(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget")
    execute(path, "DELETE FROM inventory_balances")
    c.inventory.adjust("A-1", 4.0, "recount")
    assert balance(path, "A-1")[:3] == ("4", "0", "4")


def test_reserve_result_repr_stored_row_and_outbox(env):
    c, path = env
    it = c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    ver = balance(path, "A-1")[3]
    r = c.inventory.reserve("A-1", 2.5, "order", "o-1")
    assert (r.item_id, r.quantity, r.status) == (it.id, 2.5, "pending")
    assert isinstance(r.quantity, float)
    assert repr(r) == "Reservation(id='%s', qty=2.5, status='pending')" % r.id
    assert reservation_row(path, r.id) == ("2.5", "pending", "order", "o-1", None, 1)
    assert balance(path, "A-1") == ("10", "2.5", "7.5", ver + 1)
    ob = outbox(path)
    assert len(ob) == 1
    assert ob[0][:3] == ("inventory.reservation_created.v1", "inventory_reservation", r.id)
    assert ob[0][3] == {"balance_version": ver + 1, "item_id": it.id, "location_id": 1, "quantity": "2.5",
                        "reference_id": "o-1", "reference_type": "order", "reservation_id": r.id, "sku": "A-1",
                        "status": "pending"}


def test_reserve_keeps_decimal_scale(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget")
    execute(path, "UPDATE inventory_balances SET quantity_on_hand = '10.00', quantity_available = '10.00'")
    c.inventory.reserve("A-1", 2.0, "order", "o-1")
    assert balance(path, "A-1")[:3] == ("10.00", "2", "8.00")


@pytest.mark.parametrize("sku,qty,text", [
    ("A-1", 0.0, "Failed to reserve inventory: Validation error: Quantity must be greater than zero"),
    ("NOPE", -1.0, "Failed to reserve inventory: Validation error: Quantity must be greater than zero"),
    ("A-1", 10.5, "Failed to reserve inventory: Insufficient stock for SKU A-1: requested 10.5, available 10"),
    ("NOPE", 1.0, "Failed to reserve inventory: Inventory item not found: NOPE"),
])
def test_reserve_refusals_write_nothing(env, sku, qty, text):
    c, path = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    before = (balance(path, "A-1"), table_counts(path, ["inventory_reservations", "kernel_outbox"]))
    with pytest.raises(RuntimeError) as ei:
        c.inventory.reserve(sku, qty, "order", "o-1")
    assert str(ei.value) == text
    assert (balance(path, "A-1"), table_counts(path, ["inventory_reservations", "kernel_outbox"])) == before


def test_reserve_needs_a_balance_at_location_one_even_with_stock_elsewhere(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget")
    execute(path, "DELETE FROM inventory_balances")
    add_location_balance(path, "A-1", 2, "5")
    with pytest.raises(RuntimeError) as ei:
        c.inventory.reserve("A-1", 1.0, "order", "o-1")
    assert str(ei.value) == "Failed to reserve inventory: Inventory item not found: A-1"
    with pytest.raises(ValueError, match="^Invalid quantity$"):
        c.inventory.reserve("A-1", float("inf"), "order", "o-1")


def test_reservation_lifecycle_confirm_and_release(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    r = c.inventory.reserve("A-1", 4.0, "order", "o-1")
    assert c.inventory.confirm_reservation(r.id) is None
    assert reservation_row(path, r.id)[1] == "confirmed"
    assert balance(path, "A-1")[:3] == ("10", "4", "6")
    conf = outbox(path, "inventory.reservation_confirmed.v1")
    assert len(conf) == 1 and conf[0][2] == r.id
    assert conf[0][3]["reservation_id"] == r.id and conf[0][3]["status"] == "confirmed"
    assert conf[0][3]["quantity"] == "4"
    # confirming again changes nothing
    assert c.inventory.confirm_reservation(r.id.upper()) is None
    assert len(outbox(path, "inventory.reservation_confirmed.v1")) == 1
    assert c.inventory.release_reservation(r.id) is None
    assert reservation_row(path, r.id)[1] == "released"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    rel = outbox(path, "inventory.reservation_released.v1")
    assert len(rel) == 1 and rel[0][3]["status"] == "released"
    assert rel[0][3]["balance_version"] == balance(path, "A-1")[3]
    # release again is a no-op
    c.inventory.release_reservation(r.id)
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    assert len(outbox(path, "inventory.reservation_released.v1")) == 1


def test_unknown_and_malformed_reservation_ids(env):
    c, _ = env
    missing = str(uuid.uuid4())
    for call, prefix in [(c.inventory.confirm_reservation, "Failed to confirm reservation: "),
                         (c.inventory.release_reservation, "Failed to release reservation: ")]:
        with pytest.raises(RuntimeError) as ei:
            call(missing)
        assert str(ei.value) == prefix + "Inventory reservation not found: " + missing
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            call("nope")


def test_confirming_a_lapsed_reservation_fails_and_keeps_the_expiry(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    r = c.inventory.reserve("A-1", 4.0, "order", "o-1", expires_in_seconds=-5)
    with pytest.raises(RuntimeError) as ei:
        c.inventory.confirm_reservation(r.id)
    assert str(ei.value) == "Failed to confirm reservation: Inventory reservation expired: " + r.id
    assert reservation_row(path, r.id)[1] == "expired"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    assert outbox(path, "inventory.reservation_confirmed.v1") == []


def test_releasing_a_lapsed_reservation_expires_it_and_succeeds(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    r = c.inventory.reserve("A-1", 4.0, "order", "o-1", expires_in_seconds=0)
    import time
    time.sleep(0.01)
    assert c.inventory.release_reservation(r.id) is None
    assert reservation_row(path, r.id)[1] == "expired"
    assert balance(path, "A-1")[:3] == ("10", "0", "10")
    assert outbox(path, "inventory.reservation_released.v1") == []


def test_next_reservation_sweeps_lapsed_ones_of_same_item_and_location(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    c.inventory.create_item("B-1", "Other", initial_quantity=10.0)
    old = c.inventory.reserve("A-1", 4.0, "order", "o-1", expires_in_seconds=-1)
    other = c.inventory.reserve("B-1", 4.0, "order", "o-1", expires_in_seconds=-1)
    keep = c.inventory.reserve("A-1", 2.0, "order", "o-2")
    assert reservation_row(path, old.id)[1] == "expired"
    assert reservation_row(path, other.id)[1] == "pending"
    assert reservation_row(path, keep.id)[1] == "pending"
    assert balance(path, "A-1")[:3] == ("10", "2", "8")
    # the freed quantity is available to the new request
    c.inventory.reserve("A-1", 8.0, "order", "o-3")
    assert balance(path, "A-1")[:3] == ("10", "10", "0")


def test_expiry_uses_exact_decimal_arithmetic(env):
    from decimal import Decimal
    c, path = env
    c.inventory.create_item("A-1", "Widget")
    execute(path, "UPDATE inventory_balances SET quantity_on_hand = '10.00', quantity_available = '10.00'")
    keep = c.inventory.reserve("A-1", 0.3, "order", "o-0")
    r = c.inventory.reserve("A-1", 0.1, "order", "o-1", expires_in_seconds=-1)
    assert balance(path, "A-1")[:3] == ("10.00", "0.4", "9.60")
    # releasing a lapsed reservation expires it: the quantity goes back by exact arithmetic
    c.inventory.release_reservation(r.id)
    assert reservation_row(path, r.id)[1] == "expired"
    assert reservation_row(path, keep.id)[1] == "pending"
    on_hand, allocated, available, _ = balance(path, "A-1")
    assert on_hand == "10.00"
    assert Decimal(allocated) == Decimal("0.3") and len(allocated) <= 4
    assert available == "9.70"


def test_closed_and_lapsed_reservations_across_confirm_and_release(env):
    c, path = env
    c.inventory.create_item("A-1", "Widget", initial_quantity=10.0)
    gone = c.inventory.reserve("A-1", 2.0, "x", "y", expires_in_seconds=-1)
    c.inventory.release_reservation(gone.id)
    assert reservation_row(path, gone.id)[1] == "expired"
    settled = balance(path, "A-1")
    # an expired reservation stays a lapse for confirmation, and release leaves it alone
    with pytest.raises(RuntimeError) as ei:
        c.inventory.confirm_reservation(gone.id)
    assert str(ei.value) == "Failed to confirm reservation: Inventory reservation expired: " + gone.id
    assert c.inventory.release_reservation(gone.id) is None
    assert balance(path, "A-1") == settled
    cancelled = c.inventory.reserve("A-1", 2.0, "x", "y")
    execute(path, "UPDATE inventory_reservations SET status = 'cancelled' WHERE id = ?", (cancelled.id,))
    assert c.inventory.confirm_reservation(cancelled.id) is None
    assert c.inventory.release_reservation(cancelled.id) is None
    assert reservation_row(path, cancelled.id)[1] == "cancelled"
    allocated = c.inventory.reserve("A-1", 1.0, "x", "y")
    execute(path, "UPDATE inventory_reservations SET status = 'allocated' WHERE id = ?", (allocated.id,))
    c.inventory.confirm_reservation(allocated.id)
    assert reservation_row(path, allocated.id)[1] == "confirmed"
    # a confirmed reservation past its expiry: confirming again is a no-op, releasing expires it
    held = c.inventory.reserve("A-1", 1.0, "x", "y", expires_in_seconds=3600)
    c.inventory.confirm_reservation(held.id)
    execute(path, "UPDATE inventory_reservations SET expires_at = '2001-01-01T00:00:00+00:00' WHERE id = ?",
            (held.id,))
    assert c.inventory.confirm_reservation(held.id) is None
    assert reservation_row(path, held.id)[1] == "confirmed"
    before = balance(path, "A-1")
    c.inventory.release_reservation(held.id)
    assert reservation_row(path, held.id)[1] == "expired"
    after = balance(path, "A-1")
    assert (float(after[1]), float(after[2])) == (float(before[1]) - 1, float(before[2]) + 1)
