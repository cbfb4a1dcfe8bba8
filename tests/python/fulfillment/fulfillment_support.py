import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def warehouse(raw):
    """Warehouse 3, a pickable location 7 in it, and a way to add pick tasks."""
    raw.execute("INSERT INTO warehouses (id, code, name) VALUES (3, 'W3', 'Main')")
    raw.execute("INSERT INTO locations (id, warehouse_id, code) VALUES (7, 3, 'A-1')")
    return 3


@pytest.fixture
def add_pick(raw, warehouse):
    """Inserts a pending pick task (optionally of a wave) and returns its id."""

    def insert(requested="5", wave_id=None, status="pending"):
        pid = new_id()
        raw.execute(
            "INSERT INTO pick_tasks (id, wave_id, order_id, order_item_id, warehouse_id, status, sku, "
            "source_location_id, quantity_requested, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, 3, ?, 'SKU-1', 7, ?, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
            (pid, wave_id, new_id(), new_id(), status, requested),
        )
        return pid

    return insert
