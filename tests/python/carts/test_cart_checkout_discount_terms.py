"""A cart's discount code is charged at checkout on its promotion's terms as
they stand then, not at the amount stored when the code went on the cart: a
promotion lowered, raised, capped, turned into a fixed amount or given a
minimum the cart no longer meets since then is priced again inside the
checkout, as every cart change prices it. Both roads (Carts.complete and the
kernel's checkout.commit) charge the same, and the order, the cart and the
recorded use show the amount charged; the commit's preview judges the cart at
that same total."""
import json
import uuid

import pytest

from carts_support import attach_intent, commerce, count, db_path, raw, ready_cart  # noqa: F401

POLICY = json.dumps({"version": "v1", "commands": {"checkout.commit": {}}})


def checkout_commit(commerce, cart_id, mode="apply"):
    """The receipt of a checkout.commit of the cart (under a key of its own), as parsed JSON."""
    return json.loads(commerce.execute_kernel_command(json.dumps({
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": str(uuid.uuid4()),
        "command_type": "checkout.commit", "store_id": "s1", "mode": mode, "issued_at": "2026-01-01T00:00:00Z",
        "principal": {"id": "agent-7", "kind": "agent", "tenant_id": "t1", "delegated_by": "owner-1"},
        "payload": {"cart_id": cart_id},
    }), POLICY))


def complete(commerce, cart_id):
    return commerce.carts.complete(cart_id).order_id


def commit(commerce, cart_id):
    receipt = checkout_commit(commerce, cart_id)
    assert receipt["status"] == "succeeded", (receipt["error_code"], receipt["error_message"])
    return receipt["result"]["order_id"]


ROADS = [complete, commit]


def coded_cart(commerce):
    """A ready cart of 20.00 (two lines) carrying the code PROMO of a 90 % promotion: 18.00 off."""
    p = commerce.promotions.create("promo", trigger="coupon_code", percentage_off=0.9)
    commerce.promotions.activate(p.id)
    commerce.promotions.create_coupon(p.id, "PROMO")
    cart = ready_cart(commerce, lines=(("A", 1, "15.00"), ("B", 1, "5.00")))
    cart = commerce.carts.apply_discount(cart.id, "promo")
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("18.00", "2.00")
    return p, cart


def set_percentage(raw, promotion_id, fraction):
    raw.execute("UPDATE promotions SET percentage_off = ? WHERE id = ?", (fraction, promotion_id))


def add_minimum(raw, promotion_id, minimum):
    raw.execute("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
                "VALUES (?, ?, 'minimum_subtotal', 'greater_than_or_equal', ?, 1)",
                (str(uuid.uuid4()), promotion_id, minimum))


def charged(raw, order_id, cart_id):
    """What the order, its lines, the cart and its lines and the recorded use show."""
    order = raw.execute("SELECT total_amount FROM orders WHERE id = ?", (order_id,)).fetchone()[0]
    order_lines = raw.execute("SELECT sku, discount, total FROM order_items WHERE order_id = ? ORDER BY sku",
                              (order_id,)).fetchall()
    cart = raw.execute("SELECT status, discount_amount, grand_total FROM carts WHERE id = ?", (cart_id,)).fetchone()
    cart_lines = raw.execute("SELECT sku, discount_amount, line_total FROM cart_items WHERE cart_id = ? ORDER BY sku",
                             (cart_id,)).fetchall()
    uses = [r[0] for r in raw.execute("SELECT discount_amount FROM promotion_usage WHERE cart_id = ?", (cart_id,))]
    return order, order_lines, cart, cart_lines, uses


# (case, the change made after the code went on the cart, the discount
# charged and how it is spread over the lines A 15.00 and B 5.00)
CHANGES = [
    ("lowered to 5 %", lambda raw, p: set_percentage(raw, p, "0.05"), "1.00", ("0.75", "0.25")),
    ("raised to 95 %", lambda raw, p: set_percentage(raw, p, "0.95"), "19.00", ("14.25", "4.75")),
    ("capped at 0.50", lambda raw, p: raw.execute(
        "UPDATE promotions SET max_discount_amount = '0.50' WHERE id = ?", (p,)), "0.50", ("0.38", "0.12")),
    ("turned into 3.00 off", lambda raw, p: raw.execute(
        "UPDATE promotions SET promotion_type = 'fixed_amount_off', fixed_amount_off = '3' WHERE id = ?", (p,)),
     "3.00", ("2.25", "0.75")),
    ("kept at 90 %", lambda raw, p: None, "18.00", ("13.50", "4.50")),
]


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("change,discount,lines", [c[1:] for c in CHANGES], ids=[c[0] for c in CHANGES])
def test_the_checkout_charges_the_promotion_as_it_stands(commerce, raw, road, change, discount, lines):
    p, cart = coded_cart(commerce)
    change(raw, p.id)
    order_id = road(commerce, cart.id)
    total = "%.2f" % (20 - float(discount))
    a, b = lines
    assert charged(raw, order_id, cart.id) == (
        total,
        [("A", a, "%.2f" % (15 - float(a))), ("B", b, "%.2f" % (5 - float(b)))],
        ("completed", discount, total),
        [("A", a, "%.2f" % (15 - float(a))), ("B", b, "%.2f" % (5 - float(b)))],
        [discount],
    )
    # The cart as read back shows the same, and a second completion answers
    # with the same order without pricing or recording again.
    shown = commerce.carts.get(cart.id)
    assert (shown.discount_amount_exact, shown.grand_total_exact) == (discount, total)
    set_percentage(raw, p.id, "0.5")
    assert commerce.carts.complete(cart.id).total_charged_exact == total
    assert count(raw, "promotion_usage") == 1


@pytest.mark.parametrize("road", ROADS)
def test_a_minimum_the_cart_no_longer_meets_gives_nothing_at_checkout(commerce, raw, road):
    p, cart = coded_cart(commerce)
    add_minimum(raw, p.id, "50")
    # apply_discount would not put the code on this cart now ...
    other = ready_cart(commerce, email="other@example.com")
    with pytest.raises(RuntimeError, match="Discount code PROMO cannot be applied: Promotion conditions not met"):
        commerce.carts.apply_discount(other.id, "PROMO")
    # ... and a cart already carrying it checks out without the discount, as
    # any cart change below the minimum would have priced it: the code stays
    # on the cart and gives nothing, so it is no use of the promotion.
    order_id = road(commerce, cart.id)
    assert charged(raw, order_id, cart.id) == (
        "20.00", [("A", "0.00", "15.00"), ("B", "0.00", "5.00")], ("completed", "0.00", "20.00"),
        [("A", "0.00", "15.00"), ("B", "0.00", "5.00")], [])
    assert commerce.carts.get(cart.id).coupon_code == "PROMO"
    assert commerce.promotions.get(p.id).usage_count == 0


def checkout_refusal(commerce, cart_id, road):
    """Why the checkout (or its preview) of the cart is refused; None when it goes through."""
    if road == "complete":
        try:
            commerce.carts.complete(cart_id)
        except RuntimeError as e:
            return str(e).replace("Failed to complete cart: ", "")
        return None
    receipt = checkout_commit(commerce, cart_id, road)
    assert receipt["status"] in ("rejected", "succeeded" if road == "apply" else "previewed"), receipt
    return receipt["error_message"]


@pytest.mark.parametrize("road", ["complete", "apply", "preview"])
def test_an_x402_payment_must_pay_the_total_at_the_current_terms(commerce, raw, road):
    p, cart = coded_cart(commerce)
    set_percentage(raw, p.id, "0.05")
    # Paid for the 2.00 the cart showed; the checkout now charges 19.00.
    stale = attach_intent(raw, cart.id, cart.id, "2.00")
    assert checkout_refusal(commerce, cart.id, road) == (
        "Validation error: x402 payment intent %s pays 2.00, not the cart's grand total 19.00" % stale)
    assert raw.execute("SELECT status, discount_amount, grand_total FROM carts WHERE id = ?",
                       (cart.id,)).fetchone() == ("active", "18.00", "2.00")
    assert count(raw, "orders") == 0 and count(raw, "promotion_usage") == 0
    attach_intent(raw, cart.id, cart.id, "19.00")
    assert checkout_refusal(commerce, cart.id, road) is None
