"""Fixtures and helpers of the cart tests: one database file per test."""
import kestrune_embedded as k
from file_shop import commerce, db_path, new_id, raw  # noqa: F401
from x402_cart_payment_support import seed_intent, set_receiving_address


def line(sku="SKU-1", quantity=1, price="10.00", **kw):
    return k.AddCartItemInput(sku, "Item " + sku, quantity, price, **kw)


def address(city="Springfield", **kw):
    return k.CartAddress("Ann", "Lee", "1 Main St", city, "12345", "US", **kw)


def ready_cart(commerce, currency=None, lines=(("SKU-1", 2, "10.00"),), email="guest@example.com"):
    """An active cart with lines, an e-mail and a shipping address: ready to check out."""
    cart = commerce.carts.create(customer_email=email, currency=currency)
    for sku, quantity, price in lines:
        cart = commerce.carts.add_item(cart.id, line(sku, quantity, price))
    return commerce.carts.set_shipping_address(cart.id, address())


def put_stock(raw, sku, quantity):
    raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
    item_id = raw.execute("SELECT id FROM inventory_items WHERE sku = ?", (sku,)).fetchone()[0]
    raw.execute(
        "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_available) "
        "VALUES (?, 1, ?, ?)",
        (item_id, quantity, quantity),
    )


def count(raw, table, where="1=1", params=()):
    return raw.execute("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), params).fetchone()[0]


def attach_intent(raw, cart_id, intent_cart_id, amount_decimal, status="settled"):
    """An x402 intent seeded through sqlite3 (its signed terms matching, paying the store's receiving address)
    and recorded on the cart."""
    set_receiving_address(raw)
    intent_id = seed_intent(raw, intent_cart_id, amount_decimal, status)
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart_id))
    return intent_id
