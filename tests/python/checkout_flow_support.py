"""Fixtures of the review tests in this folder: a shop in a database file
(path, Commerce, a plain sqlite3 connection beside it), small builders of
carts and codes, and a runner for code in another Python process."""
import subprocess
import sys
import textwrap

import kestrune_embedded as k
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

# Every table a cart checkout writes or could write: a refused checkout
# leaves all of them as they were.
CHECKOUT_TABLES = ("orders", "order_items", "customers", "inventory_items", "inventory_balances",
                   "inventory_reservations", "kernel_outbox", "payments", "promotion_usage", "promotions",
                   "coupon_codes", "carts", "cart_items")


def snapshot(raw, tables=CHECKOUT_TABLES):
    return {t: raw.execute("SELECT * FROM %s ORDER BY rowid" % t).fetchall() for t in tables}


def count(raw, table, where="1=1", params=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]


def address():
    return k.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US")


def ready_cart(shop, email="guest@example.com", customer_id=None, lines=(("SKU-1", 2, "10.00"),), currency=None,
               code=None, shipping=None):
    """A cart with lines, a contact and a shipping address, optionally with a
    discount code and a shipping charge: ready to check out."""
    cart = shop.carts.create(customer_email=email, currency=currency)
    if customer_id is not None:
        shop.carts.set_customer(cart.id, customer_id)
    for sku, quantity, price in lines:
        shop.carts.add_item(cart.id, k.AddCartItemInput(sku, "Item " + sku, quantity, price))
    cart = shop.carts.set_shipping_address(cart.id, address())
    if shipping is not None:
        cart = shop.carts.set_shipping(cart.id, "Express", shipping)
    if code is not None:
        cart = shop.carts.apply_discount(cart.id, code)
    return cart


def code(shop, text, usage_limit=None, coupon_per_customer=None, **promotion):
    """An active coupon-triggered promotion with one coupon; (promotion, coupon)."""
    promotion.setdefault("percentage_off", 0.1)
    p = shop.promotions.create("promo " + text, trigger="coupon_code", **promotion)
    shop.promotions.activate(p.id)
    c = shop.promotions.create_coupon(p.id, text, usage_limit=usage_limit, per_customer_limit=coupon_per_customer)
    return p, c


def put_stock(raw, sku, quantity):
    raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
    item_id = raw.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()[0]
    raw.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_available) "
                "VALUES (?, 1, ?, ?)", (item_id, quantity, quantity))


def run_python(code_text, *args):
    """Runs `code_text` in a fresh interpreter; its standard output, stripped."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code_text), *args],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()
