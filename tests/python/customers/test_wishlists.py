import sqlite3
import uuid

import pytest

from customers_support import new_id


def test_create_get_update(commerce):
    customer = new_id()
    w = commerce.wishlists.create("{" + customer + "}", "Birthday")
    assert (w.customer_id, w.name, w.is_public, w.items) == (customer, "Birthday", False, [])
    assert w.created_at == w.updated_at
    got = commerce.wishlists.get("urn:uuid:" + w.id)
    assert (got.id, got.name, got.created_at) == (w.id, w.name, w.created_at)
    same = commerce.wishlists.update(w.id)
    assert (same.name, same.is_public) == ("Birthday", False)
    assert same.updated_at >= w.updated_at
    u = commerce.wishlists.update(w.id, name="Xmas", is_public=True)
    assert (u.name, u.is_public) == ("Xmas", True)
    assert commerce.wishlists.get(new_id()) is None
    assert commerce.wishlists.is_supported() is True


@pytest.mark.parametrize("call, error, text", [
    (lambda c: c.wishlists.create(new_id(), "W", is_public=None), TypeError, None),
    (lambda c: c.wishlists.create("bad", "W"), ValueError, "Invalid customer UUID"),
    (lambda c: c.wishlists.get("bad"), ValueError, "Invalid UUID"),
    (lambda c: c.wishlists.list(customer_id="bad"), ValueError, "Invalid customer UUID"),
    (lambda c: c.wishlists.list(limit=-1), OverflowError, "out of range integral type conversion attempted"),
    (lambda c: c.wishlists.add_item("bad", "bad"), ValueError, "Invalid wishlist UUID"),
    (lambda c: c.wishlists.add_item(new_id(), "bad"), ValueError, "Invalid product UUID"),
    (lambda c: c.wishlists.add_item(new_id(), new_id(), quantity=-1), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda c: c.wishlists.add_item(new_id(), new_id(), priority=2**31), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda c: c.wishlists.remove_item(new_id(), "bad"), ValueError, "Invalid product UUID"),
])
def test_argument_errors(commerce, call, error, text):
    with pytest.raises(error) as e:
        call(commerce)
    if text:
        assert str(e.value) == text
    assert commerce.wishlists.list() == []


def test_unknown_ids(commerce):
    with pytest.raises(RuntimeError) as e:
        commerce.wishlists.update(new_id(), name="x")
    assert str(e.value) == "Failed to update wishlist: Record not found"
    with pytest.raises(RuntimeError) as e:
        commerce.wishlists.add_item(new_id(), new_id())
    assert str(e.value) == "Failed to add wishlist item: Record not found"
    assert commerce.wishlists.delete(new_id()) is None
    assert commerce.wishlists.remove_item(new_id(), new_id()) is None


def test_items(commerce, raw):
    w = commerce.wishlists.create(new_id(), "W")
    product = new_id()
    item = commerce.wishlists.add_item(w.id, product.upper())
    assert (item.product_id, item.quantity, item.priority, item.note, item.variant_id) == (product, 1, None, None, None)
    assert commerce.wishlists.get(w.id).updated_at == item.added_at
    with pytest.raises(RuntimeError) as e:
        commerce.wishlists.add_item(w.id, product, variant_id="other")
    assert str(e.value).startswith("Failed to add wishlist item: Conflict: ")
    assert "UNIQUE" in str(e.value)
    second = commerce.wishlists.add_item(w.id, new_id(), variant_id="not-a-uuid", note="n", quantity=0,
                                         priority=-3)
    assert (second.variant_id, second.note, second.quantity, second.priority) == ("not-a-uuid", "n", 0, -3)
    got = commerce.wishlists.get(w.id)
    assert [i.product_id for i in got.items] == [product, second.product_id]
    assert raw.execute("SELECT COUNT(*) FROM wishlist_items WHERE product_id = ?", (product,)).fetchone()[0] == 1

    items = got.items
    assert items is not got.items
    items.append(None)
    assert len(got.items) == 2

    before = commerce.wishlists.get(w.id).updated_at
    assert commerce.wishlists.remove_item(w.id, new_id()) is None
    assert commerce.wishlists.get(w.id).updated_at >= before
    commerce.wishlists.remove_item(w.id, product)
    assert [i.product_id for i in commerce.wishlists.get(w.id).items] == [second.product_id]


def test_delete_takes_the_items_along(commerce, raw):
    w = commerce.wishlists.create(new_id(), "W")
    keep = commerce.wishlists.create(new_id(), "Keep")
    commerce.wishlists.add_item(w.id, new_id())
    commerce.wishlists.add_item(keep.id, new_id())
    assert commerce.wishlists.delete(w.id) is None
    assert commerce.wishlists.get(w.id) is None
    assert raw.execute("SELECT COUNT(*) FROM wishlist_items WHERE wishlist_id = ?", (w.id,)).fetchone()[0] == 0
    assert len(commerce.wishlists.get(keep.id).items) == 1


def test_list_filters_and_orders(commerce, raw):
    customer = new_id()
    a = commerce.wishlists.create(customer, "A")
    b = commerce.wishlists.create(customer, "B", is_public=True)
    c = commerce.wishlists.create(new_id(), "C")
    for i, w in enumerate((a, b, c)):
        raw.execute("UPDATE wishlists SET created_at = ? WHERE id = ?", (f"2024-01-0{i + 1}T00:00:00+00:00", w.id))
    assert [w.id for w in commerce.wishlists.list()] == [c.id, b.id, a.id]
    assert [w.id for w in commerce.wishlists.list(customer_id=customer)] == [b.id, a.id]
    assert [w.id for w in commerce.wishlists.list(is_public=False)] == [c.id, a.id]
    assert commerce.wishlists.list(limit=0) == []
    assert [w.id for w in commerce.wishlists.list(offset=2)] == [a.id]


def test_a_page_of_1000_lists_carries_each_lists_own_items(commerce, raw):
    lists = [(new_id(), new_id(), f"2024-01-01T00:{i // 60:02d}:{i % 60:02d}+00:00") for i in range(1100)]
    raw.executemany("INSERT INTO wishlists (id, customer_id, name, is_public, created_at, updated_at) "
                    "VALUES (?, ?, 'W', 0, ?, ?)", [(w, c, t, t) for w, c, t in lists])
    expected = {}
    rows = []
    for n, (wid, _, _) in enumerate(lists):
        products = [str(uuid.UUID(int=n * 8 + k)) for k in range(n % 3)]
        expected[wid] = products
        for k, p in enumerate(products):
            rows.append((new_id(), wid, p, f"2024-02-01T00:00:0{k}+00:00"))
    raw.executemany("INSERT INTO wishlist_items (id, wishlist_id, product_id, added_at) VALUES (?, ?, ?, ?)", rows)

    page = commerce.wishlists.list(limit=5000)
    assert len(page) == 1000
    assert [w.id for w in page] == [w for w, _, _ in reversed(lists)][:1000]
    for w in page:
        assert [i.product_id for i in w.items] == expected[w.id]
    assert len(commerce.wishlists.list()) == 500


INSTANT = "2026-01-01T00:00:00+00:00"
LATER = "2026-01-01T00:00:01+00:00"


def _product(n):
    # Product ids that sort against the order added: the last added is the lowest.
    return str(uuid.UUID(int=1000 - n))


def _stored_again_by_product(conn):
    """Every item written again in product-id order, as a restore that
    renumbers the table's rowids might leave them: the order added must be
    in what is stored, not in where the rows lie."""
    conn.execute("CREATE TEMP TABLE items_again AS SELECT * FROM wishlist_items")
    conn.execute("DELETE FROM wishlist_items")
    conn.execute("INSERT INTO wishlist_items SELECT * FROM items_again ORDER BY product_id")
    conn.execute("DROP TABLE items_again")


def test_items_of_one_instant_come_in_the_order_added_on_every_page(commerce, raw):
    lists = [commerce.wishlists.create(new_id(), f"W{n}").id for n in range(3)]
    # Added in turn to each list, so that one list's rows lie apart.
    added = {w: [] for w in lists}
    for k in range(5):
        for n, w in enumerate(lists):
            product = _product(10 * k + n)
            commerce.wishlists.add_item(w, product)
            added[w].append(product)
    # Every item at one instant but each list's first, which comes last, after it.
    raw.execute("UPDATE wishlist_items SET added_at = ?", (INSTANT,))
    raw.executemany("UPDATE wishlist_items SET added_at = ? WHERE wishlist_id = ? AND product_id = ?",
                    [(LATER, w, added[w][0]) for w in lists])
    expected = {w: added[w][1:] + added[w][:1] for w in lists}
    _stored_again_by_product(raw)

    def items(w):
        return [i.product_id for i in w.items]

    for w in lists:
        assert items(commerce.wishlists.get(w)) == expected[w]
    for size in (1, 2, 3, 500):
        pages = [commerce.wishlists.list(limit=size, offset=o) for o in range(0, len(lists), size)]
        walked = [w for page in pages for w in page]
        assert sorted(w.id for w in walked) == sorted(lists), size
        assert {w.id: items(w) for w in walked} == expected, size


def test_items_stored_before_the_item_order_keep_the_order_they_were_stored_in(tmp_path):
    import kestrune_embedded as ke
    from schema_files_support import file_made_by_scripts_before

    path = str(tmp_path / "shop.db")
    file_made_by_scripts_before(path, "087_wishlist_item_order")
    wishlist = new_id()
    products = [_product(n) for n in range(4)]
    with sqlite3.connect(path) as conn:
        conn.execute("INSERT INTO wishlists (id, customer_id, name, is_public, created_at, updated_at) "
                     "VALUES (?, ?, 'W', 0, ?, ?)", (wishlist, new_id(), INSTANT, INSTANT))
        conn.executemany("INSERT INTO wishlist_items (id, wishlist_id, product_id, added_at) VALUES (?, ?, ?, ?)",
                         [(new_id(), wishlist, p, INSTANT) for p in products])
    conn.close()
    shop = ke.Commerce(path)
    with sqlite3.connect(path) as conn:
        _stored_again_by_product(conn)
    conn.close()
    assert [i.product_id for i in shop.wishlists.get(wishlist).items] == products
    # An item added after the upgrade comes after them at their instant.
    late = _product(99)
    shop.wishlists.add_item(wishlist, late)
    with sqlite3.connect(path) as conn:
        conn.execute("UPDATE wishlist_items SET added_at = ?", (INSTANT,))
    conn.close()
    assert [i.product_id for i in shop.wishlists.get(wishlist).items] == products + [late]
    assert [i.product_id for i in shop.wishlists.list()[0].items] == products + [late]
