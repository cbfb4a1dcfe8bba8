"""Rows written at one instant keep the order they were written in on the
first pages that are read newest first through an index, as the sort over the
whole table gave them, so that a host paging with limit and offset across an
upgrade sees each row once."""
import sqlite3

import pytest

import kestrune_embedded as ke

INSTANT = "2026-01-01T00:00:00+00:00"


def _made(shop: ke.Commerce) -> dict:
    customer = shop.customers.create("tie@example.com", "Tie", "Order").id
    warehouse = shop.warehouse.create_warehouse("W", "W")
    plan = shop.subscriptions.create_plan("P", "P", 1.0)
    shop.subscriptions.activate_plan(plan.id)
    return {
        "customer": customer,
        "payments": [shop.payments.create(10.0 + i).id for i in range(3)],
        "gift_cards": [shop.gift_cards.create("5.00", "USD").id for _ in range(3)],
        "serials": [shop.serials.create("S", f"S{i}").id for i in range(3)],
        "lots": [shop.lots.create_lot("L", f"L{i}", 1.0).id for i in range(3)],
        "receipts": [shop.receiving.create_receipt(str(warehouse.id)).id for _ in range(3)],
        "subscriptions": [shop.subscriptions.subscribe(customer, plan.id, skip_trial=True).id for _ in range(3)],
    }


LISTS = [
    ("payments", lambda s, c: s.payments.list()),
    ("gift_cards", lambda s, c: s.gift_cards.list()),
    ("receipts", lambda s, c: s.receiving.list_receipts()),
    ("serials", lambda s, c: s.serials.list()),
    ("lots", lambda s, c: s.lots.list_lots()),
    ("lots", lambda s, c: s.lots.get_lots_by_sku("L")),
    ("subscriptions", lambda s, c: s.subscriptions.list(customer_id=c)),
]


@pytest.fixture(scope="module")
def tied_shop(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("ties") / "shop.db")
    made = _made(ke.Commerce(path))
    raw = sqlite3.connect(path)
    for table in ("payments", "gift_cards", "serial_numbers", "lots", "receipts", "subscriptions"):
        raw.execute(f"UPDATE {table} SET created_at = ?", (INSTANT,))
    raw.commit()
    raw.close()
    return ke.Commerce(path), made


@pytest.mark.parametrize("area,listing", LISTS, ids=[f"{a}-{i}" for i, (a, _) in enumerate(LISTS)])
def test_rows_of_one_instant_come_in_the_order_written(tied_shop, area, listing):
    shop, made = tied_shop
    rows = listing(shop, made["customer"])
    assert [made[area].index(r.id) for r in rows] == [0, 1, 2]
