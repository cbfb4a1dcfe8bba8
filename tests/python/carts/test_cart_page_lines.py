"""A page of carts hands each cart the items a read of that cart gives, in
the same order: items added to several carts in turn, a cart without items,
items changed and removed, items of one instant, under each filter and at
pages of several sizes and offsets."""
import sqlite3

import pytest
from carts_support import line


def _items(cart):
    return [(i.id, i.sku, i.quantity, i.unit_price_exact) for i in cart.items]


@pytest.fixture
def shop_with_carts(commerce, tmp_path):
    carts = commerce.carts
    ann = commerce.customers.create("ann@example.com", "Ann", "Lee").id
    bob = commerce.customers.create("bob@example.com", "Bob", "Ray").id
    ids = [carts.create(customer_id=(ann, bob)[n % 2], currency="USD").id for n in range(7)]
    # Items go to the carts in turn, so that each cart's rows lie apart.
    for round_ in range(3):
        for n, cart_id in enumerate(ids[:5]):
            carts.add_item(cart_id, line(f"S{round_}-{n}", quantity=round_ + 1, price=f"{n + 1}.50"))
    first = carts.get_items(ids[1])
    carts.update_item_quantity(ids[1], first[0].id, 9)
    carts.remove_item(ids[1], first[1].id)
    carts.add_item(ids[1], line("LATE", quantity=2))
    carts.abandon(ids[2])
    carts.abandon(ids[5])  # a cart without items, of its own status
    # Items of one instant keep the order they were stored in.
    with sqlite3.connect(tmp_path / "shop.db") as raw:
        raw.execute("UPDATE cart_items SET created_at = (SELECT MIN(created_at) FROM cart_items) "
                    "WHERE cart_id IN (?, ?)", (ids[3], ids[4]))
    raw.close()
    return commerce, ann, ids


@pytest.mark.parametrize("filters", [{}, {"status": "active"}, {"status": "abandoned"}, {"customer": True},
                                     {"customer": True, "status": "active"}])
def test_each_cart_of_a_page_has_the_items_its_own_read_gives(shop_with_carts, filters):
    shop, ann, ids = shop_with_carts
    kw = {"status": filters["status"]} if "status" in filters else {}
    if filters.get("customer"):
        kw["customer_id"] = ann
    whole = shop.carts.list(limit=100, **kw)
    assert whole, kw
    for cart in whole:
        assert _items(cart) == _items(shop.carts.get(cart.id)), (kw, cart.id)
        assert cart.item_count == sum(i.quantity for i in cart.items)
    for size in (1, 2, 3):
        pages = [shop.carts.list(limit=size, offset=o, **kw) for o in range(0, len(whole) + size, size)]
        walked = [c for page in pages for c in page]
        assert [c.id for c in walked] == [c.id for c in whole], (kw, size)
        assert [_items(c) for c in walked] == [_items(c) for c in whole], (kw, size)
    assert shop.carts.list(limit=5, offset=len(whole), **kw) == []


def test_the_carts_without_items_have_none_beside_carts_with_them(shop_with_carts):
    shop, _, ids = shop_with_carts
    by_id = {c.id: c for c in shop.carts.list(limit=100)}
    assert [len(by_id[i].items) for i in ids] == [3, 3, 3, 3, 3, 0, 0]
    assert [i.sku for i in by_id[ids[1]].items] == ["S0-1", "S2-1", "LATE"]
    assert [i.quantity for i in by_id[ids[1]].items] == [9, 3, 2]
    assert [i.sku for i in by_id[ids[4]].items] == ["S0-4", "S1-4", "S2-4"]
