"""Stock whose holds have lapsed is the next order's: an order (and so a
cart's checkout) expires the lapsed holds of each line's item at location 1
before it measures what the line can have, and reserves that stock instead
of backordering it. Until then reads show the holds as they are stored."""
import time

import pytest

import kestrune_embedded as ke
from order_stock_support import backorders, balance, customer, item, open_commerce, reservations, rows


def place_by_orders_create(c, sku, quantity):
    return c.orders.create(customer(c), [item(sku, quantity, 10.0)]).id


def place_by_cart_checkout(c, sku, quantity):
    cart = c.carts.create(customer_email="buyer@example.com")
    c.carts.add_item(cart.id, ke.AddCartItemInput(sku, "Maple", quantity, "10.00"))
    c.carts.set_shipping_address(cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US"))
    return c.carts.complete(cart.id).order_id


PLACES = [("Orders.create", place_by_orders_create), ("Carts.complete", place_by_cart_checkout)]


@pytest.mark.parametrize("place", [p[1] for p in PLACES], ids=[p[0] for p in PLACES])
def test_an_order_reserves_the_stock_of_lapsed_holds_instead_of_backordering_it(tmp_path, place):
    c, path = open_commerce(tmp_path)
    c.inventory.create_item("MAPLE", "Maple", initial_quantity=12.0)
    hold = c.inventory.reserve("MAPLE", 12.0, "cart", "cart-1", expires_in_seconds=1)
    time.sleep(1.5)
    # Lapsed, but nothing has touched the item yet: the reads show what is stored.
    stock = c.inventory.get_stock("MAPLE")
    assert (stock.total_on_hand, stock.total_allocated, stock.total_available) == (12, 12, 0)
    assert [r[4] for r in reservations(path)] == ["pending"]

    order_id = place(c, "MAPLE", 2)
    assert [(r[3], r[4]) for r in reservations(path, order_id)] == [("2", "pending")]
    assert backorders(path, order_id) == []
    assert rows(path, "SELECT status FROM inventory_reservations WHERE id = ?", (hold.id,)) == [("expired",)]
    assert balance(path, "MAPLE")[:3] == ("12", "2", "10")


def test_a_hold_that_has_not_lapsed_still_keeps_its_stock_from_an_order(tmp_path):
    c, path = open_commerce(tmp_path)
    c.inventory.create_item("MAPLE", "Maple", initial_quantity=12.0)
    c.inventory.reserve("MAPLE", 12.0, "cart", "cart-1", expires_in_seconds=600)
    order_id = place_by_orders_create(c, "MAPLE", 2)
    assert reservations(path, order_id) == []
    assert [(b[1], b[3]) for b in backorders(path, order_id)] == [("2", "pending")]
    assert balance(path, "MAPLE")[:3] == ("12", "12", "0")
