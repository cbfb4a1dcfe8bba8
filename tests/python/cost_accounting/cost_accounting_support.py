"""Cost accounting on a database file, with a plain sqlite3 connection beside
it for stocking inventory and planting rows Python cannot write."""
import itertools

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

_codes = itertools.count(1)


@pytest.fixture
def costs(commerce):
    return commerce.cost_accounting


@pytest.fixture
def stock(raw):
    """Puts `quantities` (texts, one balance row per location) on hand for a
    new inventory item of `sku`."""

    def put(sku, *quantities):
        cur = raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
        item_id = cur.lastrowid
        for quantity in quantities:
            code = "L%d" % next(_codes)
            loc = raw.execute("INSERT INTO inventory_locations (name, code) VALUES (?, ?)", (code, code)).lastrowid
            raw.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand) VALUES (?, ?, ?)",
                        (item_id, loc, quantity))
        return item_id

    return put


def cost_row(raw, sku, *columns):
    return raw.execute("SELECT %s FROM item_costs WHERE sku = ?" % ", ".join(columns), (sku,)).fetchone()
