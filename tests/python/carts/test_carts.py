import json

import pytest

import kestrune_embedded as k
from carts_support import address, commerce, count, db_path, line, new_id, raw, ready_cart  # noqa: F401


def test_create_get_list_count(commerce):
    c = commerce.carts.create(customer_email="a@example.com", currency="jpy")
    assert (c.status, c.currency, c.customer_email, c.customer_id) == ("active", "JPY", "a@example.com", None)
    assert (c.subtotal_exact, c.grand_total_exact, c.item_count, c.items) == ("0", "0", 0, [])
    assert c.billing_same_as_shipping is True and c.expires_at > c.created_at
    assert commerce.carts.get(c.id).id == c.id
    assert commerce.carts.get(new_id()) is None
    other = commerce.carts.create()
    assert other.currency == "USD" and other.grand_total_exact == "0.00"
    commerce.carts.abandon(other.id)
    assert commerce.carts.count() == 2
    assert commerce.carts.count(status="abandoned") == 1
    assert [x.id for x in commerce.carts.list(status="active")] == [c.id]
    assert len(commerce.carts.list(limit=1)) == 1 and len(commerce.carts.list(limit=1, offset=1)) == 1
    with pytest.raises(ValueError, match="Invalid cart status: open"):
        commerce.carts.count(status="open")
    with pytest.raises(RuntimeError, match="Failed to create cart"):
        commerce.carts.create(customer_email="not-an-email")
    with pytest.raises(RuntimeError, match="Failed to create cart"):
        commerce.carts.create(customer_id=new_id())


def test_items_merge_update_remove_and_clear(commerce):
    c = commerce.carts.create(customer_email="a@example.com")
    c = commerce.carts.add_item(c.id, line("A", 1, "19.99"))
    c = commerce.carts.add_item(c.id, line("A", 2, "19.99"))
    c = commerce.carts.add_item(c.id, line("B", 1, 5, requires_shipping=False, weight=0.5))
    assert [(i.sku, i.quantity, i.total_exact) for i in c.items] == [("A", 3, "59.97"), ("B", 1, "5.00")]
    assert (c.item_count, c.subtotal_exact, c.grand_total_exact) == (4, "64.97", "64.97")
    assert c.items[1].requires_shipping is False and c.items[1].weight == "0.5"
    a_id = c.items[0].id
    c = commerce.carts.update_item_quantity(c.id, a_id, 1)
    assert c.subtotal_exact == "24.99"
    c = commerce.carts.update_item_quantity(c.id, a_id, 0)
    assert [i.sku for i in c.items] == ["B"]
    with pytest.raises(RuntimeError, match="Failed to remove cart item"):
        commerce.carts.remove_item(c.id, a_id)
    c = commerce.carts.remove_item(c.id, c.items[0].id)
    assert (c.items, c.grand_total_exact) == ([], "0.00")
    commerce.carts.add_item(c.id, line("C", 2, "1.10"))
    assert [i.sku for i in commerce.carts.get_items(c.id)] == ["C"]
    c = commerce.carts.clear(c.id)
    assert (c.items, c.subtotal_exact) == ([], "0.00")


BAD_LINES = [
    ("no quantity", dict(quantity=0), "quantity"),
    ("negative price", dict(price="-1"), "unit_price"),
    ("more places than the currency", dict(price="10.001"), "decimal places"),
    ("empty sku", dict(sku=" "), "sku"),
]


@pytest.mark.parametrize("name,kw,text", BAD_LINES, ids=[b[0] for b in BAD_LINES])
def test_bad_lines_are_refused_and_change_nothing(commerce, name, kw, text):
    c = commerce.carts.create()
    with pytest.raises(RuntimeError, match=text):
        commerce.carts.add_item(c.id, line(**kw))
    assert commerce.carts.get(c.id).items == []


def test_totals_are_exact_at_the_currency_scale(commerce):
    jpy = commerce.carts.create(currency="JPY")
    jpy = commerce.carts.add_item(jpy.id, line("A", 3, 333))
    assert (jpy.subtotal_exact, jpy.grand_total_exact, jpy.items[0].total_exact) == ("999", "999", "999")
    with pytest.raises(RuntimeError, match="JPY"):
        commerce.carts.add_item(jpy.id, line("B", 1, "10.5"))
    usd = commerce.carts.create(currency="USD")
    usd = commerce.carts.add_item(usd.id, line("A", 1, 0.1))
    usd = commerce.carts.add_item(usd.id, line("B", 1, 0.2))
    usd = commerce.carts.set_shipping(usd.id, "ground", "4.9", carrier="UPS")
    assert (usd.subtotal_exact, usd.shipping_amount_exact, usd.grand_total_exact) == ("0.30", "4.90", "5.20")
    assert usd.grand_total == 5.2 and usd.shipping_method == "ground"
    # Prices given with fewer places are kept at the currency's scale.
    assert [i.unit_price_exact for i in usd.items] == ["0.10", "0.20"]


def test_catalog_lines_need_a_known_sellable_variant(commerce, raw):
    c = commerce.carts.create()
    with pytest.raises(RuntimeError, match="Failed to add cart item"):
        commerce.carts.add_item(c.id, line("X", variant_id=new_id()))
    with pytest.raises(RuntimeError, match="Failed to add cart item"):
        commerce.carts.add_item(c.id, line("X", product_id=new_id()))
    raw.execute("INSERT INTO products (id, name, slug, status) VALUES ('p1', 'Shirt', 'shirt', 'active')")
    pid = new_id()
    vid = new_id()
    raw.execute("UPDATE products SET id = ? WHERE id = 'p1'", (pid,))
    raw.execute(
        "INSERT INTO product_variants (id, product_id, sku, name, price, is_active) VALUES (?, ?, 'V1', 'V', '5', 0)",
        (vid, pid),
    )
    with pytest.raises(RuntimeError, match="Failed to add cart item"):
        commerce.carts.add_item(c.id, line("V1", variant_id=vid))
    raw.execute("UPDATE product_variants SET is_active = 1")
    c = commerce.carts.add_item(c.id, line("V1", variant_id=vid, product_id=pid))
    assert (c.items[0].variant_id, c.items[0].product_id) == (vid, pid)


def test_customer_email_addresses_notes_and_metadata(commerce):
    cust = commerce.customers.create("buyer@example.com", "Ann", "Buyer")
    c = commerce.carts.create()
    c = commerce.carts.set_customer(c.id, cust.id)
    assert (c.customer_id, c.customer_email) == (cust.id, "buyer@example.com")
    c = commerce.carts.set_email(c.id, "other@example.com")
    assert c.customer_email == "other@example.com"
    with pytest.raises(RuntimeError, match="Failed to update cart"):
        commerce.carts.set_email(c.id, "nope")
    with pytest.raises(RuntimeError, match="Failed to update cart"):
        commerce.carts.set_customer(c.id, new_id())
    c = commerce.carts.set_shipping_address(c.id, address(state="IL", company="Acme"))
    assert (c.shipping_address.city, c.shipping_address.state, c.shipping_address.company) == ("Springfield", "IL", "Acme")
    assert c.billing_address is None and c.billing_same_as_shipping is True
    c = commerce.carts.set_billing_address(c.id, address("Shelbyville"))
    assert (c.billing_address.city, c.billing_same_as_shipping) == ("Shelbyville", False)
    c = commerce.carts.set_billing_same_as_shipping(c.id, True)
    assert (c.billing_address, c.billing_same_as_shipping) == (None, True)
    c = commerce.carts.set_notes(c.id, "leave at door")
    c = commerce.carts.set_metadata(c.id, json.dumps({"a": 1}))
    assert (c.notes, json.loads(c.metadata)) == ("leave at door", {"a": 1})
    with pytest.raises(RuntimeError, match="metadata"):
        commerce.carts.set_metadata(c.id, "{bad")
    c = commerce.carts.set_notes(c.id)
    assert c.notes is None
    assert commerce.carts.get_active_for_customer(cust.id).id == c.id


def test_cart_address_is_read_only(commerce):
    a = address(phone="555")
    assert (a.first_name, a.line1, a.phone, a.email) == ("Ann", "1 Main St", "555", None)
    with pytest.raises(AttributeError):
        a.city = "Elsewhere"
    with pytest.raises(TypeError):
        k.CartAddress("Ann", "Lee", "1 Main St")
    c = commerce.carts.set_shipping_address(commerce.carts.create().id, a)
    with pytest.raises(AttributeError):
        c.shipping_address.city = "Elsewhere"
    with pytest.raises(AttributeError):
        c.status = "completed"
    with pytest.raises(RuntimeError, match="line1"):
        commerce.carts.set_shipping_address(c.id, k.CartAddress("Ann", "Lee", "", "X", "1", "US"))


def test_item_input_is_writable():
    i = line("A", 1, "2.50")
    i.quantity = 4
    i.unit_price = 3
    i.original_price = 3.5
    assert (i.quantity, i.unit_price, i.original_price) == (4, "3", "3.5")
    with pytest.raises(TypeError):
        i.unit_price = [1]


def test_status_moves(commerce):
    c = commerce.carts.create()
    with pytest.raises(RuntimeError, match="Cart is not ready for checkout"):
        commerce.carts.mark_ready_for_payment(c.id)
    with pytest.raises(RuntimeError, match="Cannot move cart from active to payment_pending"):
        commerce.carts.mark_payment_pending(c.id)
    c = ready_cart(commerce)
    assert commerce.carts.mark_ready_for_payment(c.id).status == "ready_for_payment"
    assert commerce.carts.mark_payment_pending(c.id).status == "payment_pending"
    assert commerce.carts.reactivate(c.id).status == "active"
    assert commerce.carts.abandon(c.id).status == "abandoned"
    with pytest.raises(RuntimeError, match="Cart cannot be modified in status: abandoned"):
        commerce.carts.add_item(c.id, line())
    assert commerce.carts.reactivate(c.id).status == "active"
    assert commerce.carts.cancel(c.id).status == "cancelled"
    with pytest.raises(RuntimeError, match="Cannot move cart from cancelled to active"):
        commerce.carts.reactivate(c.id)


def test_expire_stale_and_extend(commerce, raw):
    old = commerce.carts.create()
    fresh = commerce.carts.create()
    done = commerce.carts.create()
    commerce.carts.cancel(done.id)
    raw.execute("UPDATE carts SET expires_at = '2000-01-01T00:00:00+00:00' WHERE id IN (?, ?)", (old.id, done.id))
    assert commerce.carts.expire_stale() == 1
    assert [commerce.carts.get(x.id).status for x in (old, fresh, done)] == ["expired", "active", "cancelled"]
    back = commerce.carts.reactivate(old.id)
    assert back.status == "active" and back.expires_at > fresh.created_at
    assert commerce.carts.expire_stale() == 0
    later = commerce.carts.extend_expiry(fresh.id, 500)
    assert later.expires_at > fresh.expires_at
    with pytest.raises(RuntimeError, match="hours"):
        commerce.carts.extend_expiry(fresh.id, 0)


def test_delete(commerce):
    c = ready_cart(commerce)
    other = ready_cart(commerce)
    assert commerce.carts.delete(c.id) is True
    assert commerce.carts.get(c.id) is None and commerce.carts.delete(c.id) is False
    commerce.carts.complete(other.id)
    with pytest.raises(RuntimeError, match="A completed cart cannot be deleted"):
        commerce.carts.delete(other.id)


def test_unknown_cart_and_bad_ids(commerce):
    with pytest.raises(RuntimeError, match="Failed to add cart item"):
        commerce.carts.add_item(new_id(), line())
    with pytest.raises(ValueError, match="Invalid UUID"):
        commerce.carts.get("nope")
    with pytest.raises(TypeError):
        commerce.carts.add_item(new_id(), "not an item")


def test_get_items_of_an_unknown_cart_is_reported_like_every_other_method(commerce):
    unknown = new_id()
    for call, text in [("get_items", "Failed to get cart items: Record not found"),
                       ("clear", "Failed to clear cart: Record not found")]:
        with pytest.raises(RuntimeError) as raised:
            getattr(commerce.carts, call)(unknown)
        assert str(raised.value) == text
