import threading
import time
import uuid

import pytest


def balance(raw, sku, location_id=1):
    return raw.execute(
        "SELECT b.quantity_on_hand, b.quantity_allocated, b.quantity_available FROM inventory_balances b "
        "JOIN inventory_items i ON i.id = b.item_id WHERE i.sku = ? AND b.location_id = ?",
        (sku, location_id),
    ).fetchone()


def movements(raw, sku):
    return raw.execute(
        "SELECT t.transaction_type, t.quantity, t.reason FROM inventory_transactions t "
        "JOIN inventory_items i ON i.id = t.item_id WHERE i.sku = ? ORDER BY t.id",
        (sku,),
    ).fetchall()


def reservation_status(raw, reservation_id):
    return raw.execute("SELECT status FROM inventory_reservations WHERE id = ?", (reservation_id,)).fetchone()[0]


def test_create_item_defaults(inventory, raw):
    item = inventory.create_item("A-1", "Widget")
    assert (item.sku, item.name, item.description, item.unit_of_measure, item.is_active) == (
        "A-1", "Widget", None, "EA", True)
    assert isinstance(item.id, int)
    assert repr(item) == "InventoryItem(sku='A-1', name='Widget')"
    assert balance(raw, "A-1") == ("0", "0", "0")
    assert movements(raw, "A-1") == []


def test_create_item_with_initial_stock_records_a_receipt(inventory, raw):
    inventory.create_item("A-1", "Widget", description="Blue", initial_quantity=5.0, reorder_point=2)
    assert balance(raw, "A-1") == ("5", "0", "5")
    assert raw.execute("SELECT reorder_point FROM inventory_balances").fetchone() == ("2",)
    assert movements(raw, "A-1") == [("receipt", "5", "Initial stock")]


def test_create_item_takes_what_the_request_check_would_refuse(inventory, raw):
    inventory.create_item("A 1", "Widget", initial_quantity=-1.5)
    assert balance(raw, "A 1") == ("-1.5", "0", "-1.5")
    assert movements(raw, "A 1") == []


def test_create_item_refusals(inventory):
    inventory.create_item("A-1", "Widget")
    with pytest.raises(RuntimeError) as e:
        inventory.create_item("A-1", "Other")
    assert str(e.value) == "Failed to create inventory item: Duplicate SKU: A-1"
    for name in ("initial_quantity", "reorder_point"):
        with pytest.raises(ValueError) as e:
            inventory.create_item("B-1", "Widget", **{name: float("inf")})
        assert str(e.value) == f"Invalid {name}: expected a finite decimal value"
    with pytest.raises(TypeError):
        inventory.create_item("B-1", "Widget", initial_quantity="5")
    assert inventory.get_stock("B-1") is None


def test_get_stock_sums_every_location(inventory, raw):
    assert inventory.get_stock("NOPE") is None
    item = inventory.create_item("A-1", "Widget", initial_quantity=10)
    raw.execute("INSERT INTO inventory_locations (id, name, code) VALUES (2, 'Annex', 'ANX')")
    raw.execute(
        "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
        "quantity_available) VALUES (?, 2, '4.25', '1', '3.25')",
        (item.id,),
    )
    inventory.reserve("A-1", 3, "order", "o-1")
    level = inventory.get_stock("A-1")
    assert (level.sku, level.name) == ("A-1", "Widget")
    assert (level.total_on_hand, level.total_allocated, level.total_available) == (14.25, 4.0, 10.25)
    assert repr(level) == "StockLevel(sku='A-1', available=10.25)"


@pytest.mark.parametrize(
    "change, kind, after",
    [(-2.0, "adjustment", ("8", "0", "8")), (2.0, "receipt", ("12", "0", "12")), (0.5, "receipt", ("10.5", "0", "10.5"))],
)
def test_adjust_records_the_movement(inventory, raw, change, kind, after):
    inventory.create_item("A-1", "Widget", initial_quantity=10)
    assert inventory.adjust("A-1", change, "count") is None
    assert balance(raw, "A-1") == after
    assert movements(raw, "A-1")[-1][0] == kind
    assert movements(raw, "A-1")[-1][2] == "count"


def test_adjust_creates_a_missing_balance(inventory, raw):
    inventory.create_item("A-1", "Widget")
    raw.execute("DELETE FROM inventory_balances")
    inventory.adjust("A-1", 3, "found")
    assert balance(raw, "A-1") == ("3", "0", "3")


def test_adjust_refusals(inventory, raw):
    inventory.create_item("A-1", "Widget", initial_quantity=10)
    inventory.reserve("A-1", 4, "order", "o-1")
    cases = [
        ("NOPE", 1.0, "Failed to adjust inventory: Inventory item not found: NOPE"),
        ("A-1", 0.0, "Failed to adjust inventory: Validation error: Adjustment quantity cannot be zero"),
        ("A-1", -11.0, "Failed to adjust inventory: Insufficient stock for SKU A-1: requested 11, available 10"),
        ("A-1", -7.0, "Failed to adjust inventory: Insufficient stock for SKU A-1: requested 7, available 6"),
    ]
    for sku, change, message in cases:
        with pytest.raises(RuntimeError) as e:
            inventory.adjust(sku, change, "x")
        assert str(e.value) == message
    with pytest.raises(ValueError, match="^Invalid quantity$"):
        inventory.adjust("A-1", float("nan"), "x")
    assert balance(raw, "A-1") == ("10", "4", "6")
    assert len(movements(raw, "A-1")) == 1


def test_reservation_lifecycle(inventory, raw):
    inventory.create_item("A-1", "Widget", initial_quantity=10)
    r = inventory.reserve("A-1", 2.5, "order", "o-1")
    assert str(uuid.UUID(r.id)) == r.id
    assert (r.quantity, r.status) == (2.5, "pending")
    assert repr(r) == f"Reservation(id='{r.id}', qty=2.5, status='pending')"
    assert raw.execute("SELECT expires_at FROM inventory_reservations WHERE id = ?", (r.id,)).fetchone() == (None,)
    assert balance(raw, "A-1") == ("10", "2.5", "7.5")

    assert inventory.confirm_reservation(r.id) is None
    assert inventory.confirm_reservation(r.id) is None
    assert reservation_status(raw, r.id) == "confirmed"
    assert balance(raw, "A-1") == ("10", "2.5", "7.5")

    assert inventory.release_reservation(r.id) is None
    assert reservation_status(raw, r.id) == "released"
    assert balance(raw, "A-1") == ("10", "0.0", "10.0")
    assert inventory.release_reservation(r.id) is None
    assert balance(raw, "A-1") == ("10", "0.0", "10.0")


def test_lapsed_reservation_cannot_be_confirmed_and_its_expiry_persists(inventory, raw):
    inventory.create_item("A-1", "Widget", initial_quantity=10)
    r = inventory.reserve("A-1", 4, "order", "o-1", expires_in_seconds=-1)
    assert balance(raw, "A-1") == ("10", "4", "6")
    for _ in range(2):
        with pytest.raises(RuntimeError) as e:
            inventory.confirm_reservation(r.id)
        assert str(e.value) == f"Failed to confirm reservation: Inventory reservation expired: {r.id}"
        assert reservation_status(raw, r.id) == "expired"
        assert balance(raw, "A-1") == ("10", "0", "10")
    assert inventory.release_reservation(r.id) is None
    assert reservation_status(raw, r.id) == "expired"


def test_lapsed_reservation_is_released_by_the_next_reserve(inventory, raw):
    inventory.create_item("A-1", "Widget", initial_quantity=10)
    lapsed = inventory.reserve("A-1", 6, "order", "o-1", expires_in_seconds=0)
    time.sleep(0.002)
    inventory.reserve("A-1", 10, "order", "o-2")
    assert reservation_status(raw, lapsed.id) == "expired"
    assert balance(raw, "A-1") == ("10", "10", "0")


def test_reserve_refusals(inventory, raw):
    inventory.create_item("A-1", "Widget", initial_quantity=3)
    cases = [
        ("A-1", 0.0, "Failed to reserve inventory: Validation error: Quantity must be greater than zero"),
        ("A-1", -1.0, "Failed to reserve inventory: Validation error: Quantity must be greater than zero"),
        ("A-1", 3.5, "Failed to reserve inventory: Insufficient stock for SKU A-1: requested 3.5, available 3"),
        ("NOPE", 1.0, "Failed to reserve inventory: Inventory item not found: NOPE"),
    ]
    for sku, quantity, message in cases:
        with pytest.raises(RuntimeError) as e:
            inventory.reserve(sku, quantity, "order", "o-1")
        assert str(e.value) == message
    with pytest.raises(ValueError, match="^Invalid quantity$"):
        inventory.reserve("A-1", float("inf"), "order", "o-1")
    with pytest.raises(TypeError):
        inventory.reserve("A-1", 1, "order", "o-1", expires_in_seconds=1.5)
    assert raw.execute("SELECT COUNT(*) FROM inventory_reservations").fetchone() == (0,)


def test_reservation_id_refusals(inventory):
    missing = str(uuid.uuid4())
    for method, prefix in (
        (inventory.confirm_reservation, "Failed to confirm reservation: "),
        (inventory.release_reservation, "Failed to release reservation: "),
    ):
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            method("not-a-uuid")
        with pytest.raises(RuntimeError) as e:
            method(missing)
        assert str(e.value) == f"{prefix}Inventory reservation not found: {missing}"


def test_reserve_waits_for_a_writer_on_another_connection(inventory, raw):
    inventory.create_item("A-1", "Widget", initial_quantity=10)
    raw.execute("BEGIN IMMEDIATE")
    released = threading.Event()

    def hold_then_commit():
        time.sleep(0.2)
        raw.execute("COMMIT")
        released.set()

    holder = threading.Thread(target=hold_then_commit)
    holder.start()
    try:
        r = inventory.reserve("A-1", 1, "order", "o-1")
    finally:
        holder.join()
    assert released.is_set()
    assert r.status == "pending"
    assert balance(raw, "A-1") == ("10", "1", "9")


def test_reservation_outbox_payloads(inventory, raw):
    import json

    item = inventory.create_item("A-1", "Widget", initial_quantity=10)
    r = inventory.reserve("A-1", 2, "order", "o-1")
    inventory.confirm_reservation(r.id)
    inventory.release_reservation(r.id)
    rows = raw.execute(
        "SELECT event_type, aggregate_type, aggregate_id, payload FROM kernel_outbox ORDER BY rowid").fetchall()
    assert [(t, a, i) for t, a, i, _ in rows] == [
        ("inventory.reservation_created.v1", "inventory_reservation", r.id),
        ("inventory.reservation_confirmed.v1", "inventory_reservation", r.id),
        ("inventory.reservation_released.v1", "inventory_reservation", r.id),
    ]
    payloads = [json.loads(p) for *_, p in rows]
    assert payloads == [
        {"balance_version": 2, "item_id": item.id, "location_id": 1, "quantity": "2", "reference_id": "o-1",
         "reference_type": "order", "reservation_id": r.id, "sku": "A-1", "status": "pending"},
        {"item_id": item.id, "location_id": 1, "quantity": "2", "reservation_id": r.id, "status": "confirmed"},
        {"balance_version": 3, "item_id": item.id, "location_id": 1, "quantity": "2", "reservation_id": r.id,
         "status": "released"},
    ]
    assert all(p == json.dumps(json.loads(p), sort_keys=True, separators=(",", ":")) for *_, p in rows)


def test_result_classes_are_not_constructible(commerce):
    import kestrune_embedded as k

    for cls in (k.Inventory, k.InventoryItem, k.StockLevel, k.Reservation):
        with pytest.raises(TypeError):
            cls()
