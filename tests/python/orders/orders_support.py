import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def customer(commerce):
    return commerce.customers.create("buyer@example.com", "Ann", "Buyer")


@pytest.fixture
def stock(raw):
    """stock(sku, quantity, location=1): a stock-tracked SKU with quantity on hand and available."""

    def put(sku, quantity, location=1):
        row = raw.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()
        if row is None:
            raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
            row = raw.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()
        if location != 1:
            raw.execute(
                "INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (?, ?, ?)",
                (location, "Location %d" % location, "LOC-%d" % location),
            )
        raw.execute(
            "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_available) "
            "VALUES (?, ?, ?, ?)",
            (row[0], location, quantity, quantity),
        )

    return put


def available(raw, sku, location=1):
    return raw.execute(
        "SELECT b.quantity_available FROM inventory_balances b JOIN inventory_items i ON i.id = b.item_id "
        "WHERE i.sku = ? AND b.location_id = ?",
        (sku, location),
    ).fetchone()[0]


def count(raw, table, where="1=1", params=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]
