"""Fixed assets on a database file, with a plain sqlite3 connection beside it
for setting what Python cannot (accumulated depreciation, posted entries)."""
import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

# A lathe: 1000.00 with 100.00 salvage over three months, straight line.
BASE = dict(
    name="Lathe",
    category="machinery",
    acquisition_date="2024-01-15",
    acquisition_cost="1000.00",
    salvage_value="100.00",
    useful_life_months=3,
    depreciation_method="straight_line",
)


@pytest.fixture
def fa(commerce):
    return commerce.fixed_assets


@pytest.fixture
def make(fa):
    """A new asset from BASE with `changes` applied."""

    def build(**changes):
        return fa.create(**{**BASE, **changes})

    return build


@pytest.fixture
def set_accumulated(raw):
    def apply(asset_id, value):
        raw.execute("UPDATE fixed_assets SET accumulated_depreciation = ? WHERE id = ?", (value, asset_id))

    return apply


def stored(raw, asset_id, *columns):
    return raw.execute("SELECT %s FROM fixed_assets WHERE id = ?" % ", ".join(columns), (asset_id,)).fetchone()


def entry_rows(raw, asset_id):
    return raw.execute(
        "SELECT period, amount, accumulated, book_value, status FROM fixed_asset_depreciation_entries"
        " WHERE asset_id = ? ORDER BY period", (asset_id,)).fetchall()
