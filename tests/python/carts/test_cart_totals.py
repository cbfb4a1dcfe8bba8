"""Cart lines and totals: exact amounts per currency, discount codes and shipping choices."""
import json
import uuid
from decimal import Decimal

import pytest
import kestrune_embedded as ke

from cart_flow_helpers import ADDRESS_KEYS, add_zone, address, line, ready_cart, shop, sql

TOTALS = ["subtotal", "discount_amount", "shipping_amount", "tax_amount", "grand_total"]
LINE_AMOUNTS = ["unit_price", "discount_amount", "tax_amount", "total"]


def _check_cart_arithmetic(cart):
    exact = {n: Decimal(getattr(cart, n + "_exact")) for n in TOTALS}
    for n in TOTALS:
        assert getattr(cart, n) == float(getattr(cart, n + "_exact")), n
    assert exact["subtotal"] == sum((Decimal(i.unit_price_exact) * i.quantity for i in cart.items), Decimal(0))
    assert exact["grand_total"] == (exact["subtotal"] - exact["discount_amount"]
                                    + exact["shipping_amount"] + exact["tax_amount"])
    assert cart.item_count == sum(i.quantity for i in cart.items)
    for i in cart.items:
        for n in LINE_AMOUNTS:
            assert getattr(i, n) == float(getattr(i, n + "_exact")), n
    return exact


@pytest.mark.parametrize("currency,lines,subtotal", [
    ("USD", [("A", 3, "19.99"), ("B", 1, "0.01")], "59.98"),
    ("USD", [("A", 1, "0.10"), ("B", 1, "0.20")], "0.30"),
    ("USD", [("A", 1, 5)], "5.00"),
    ("USD", [("A", 2, 19.99)], "39.98"),
    ("JPY", [("A", 3, "1000"), ("B", 1, 7)], "3007"),
    ("EUR", [("A", 7, "0.7")], "4.90"),
])
def test_totals_are_exact_at_the_currency_scale(tmp_path, currency, lines, subtotal):
    c, _ = shop(tmp_path)
    cart = c.carts.create(currency=currency)
    for sku, qty, price in lines:
        cart = c.carts.add_item(cart.id, line(sku, qty, price))
    assert cart.currency == currency
    assert cart.subtotal_exact == subtotal == cart.grand_total_exact
    _check_cart_arithmetic(cart)
    assert c.carts.recalculate(cart.id).grand_total_exact == subtotal


@pytest.mark.parametrize("currency,price,shipping", [
    ("JPY", "10.5", "500.5"),
    ("USD", "1.005", "4.001"),
])
def test_amounts_finer_than_the_currency_are_refused_and_nothing_changes(tmp_path, currency, price, shipping):
    c, path = shop(tmp_path)
    cart = c.carts.create(currency=currency)
    with pytest.raises(RuntimeError, match="more decimal places than " + currency + " allows"):
        c.carts.add_item(cart.id, line("A", 1, price))
    with pytest.raises(RuntimeError, match="more decimal places than " + currency + " allows"):
        c.carts.set_shipping(cart.id, "Express", shipping)
    after = c.carts.get(cart.id)
    assert after.items == [] and after.shipping_method is None
    assert Decimal(after.grand_total_exact) == 0
    assert sql(path, "SELECT COUNT(*) FROM cart_items") == [(0,)]


@pytest.mark.parametrize("kwargs,error", [
    (dict(qty=0), RuntimeError),
    (dict(qty=-1), RuntimeError),
    (dict(price="-1"), RuntimeError),
    (dict(price="abc"), ValueError),
    (dict(sku=""), RuntimeError),
    (dict(variant_id="not-a-uuid"), ValueError),
    (dict(product_id="not-a-uuid"), ValueError),
])
def test_bad_lines_are_refused_and_nothing_is_added(tmp_path, kwargs, error):
    c, path = shop(tmp_path)
    cart = c.carts.add_item(c.carts.create().id, line("KEEP", 1, "1.00"))
    with pytest.raises(error):
        c.carts.add_item(cart.id, line(**kwargs))
    assert [(i.sku, i.quantity) for i in c.carts.get_items(cart.id)] == [("KEEP", 1)]
    assert c.carts.get(cart.id).subtotal_exact == "1.00"


def test_non_finite_prices_are_refused_by_the_input():
    with pytest.raises(ValueError) as err:
        ke.AddCartItemInput("A", "A", 1, float("nan"))
    assert "while processing 'unit_price'" in getattr(err.value, "__notes__", [])


@pytest.mark.parametrize("which", ["unknown", "inactive"])
def test_a_line_for_an_unknown_or_inactive_variant_is_refused(tmp_path, which):
    c, path = shop(tmp_path)
    c.products.create("Gone", variants=[ke.CreateProductVariantInput("OFF-1", 3)])
    variant = c.products.get_variant_by_sku("OFF-1")
    sql(path, "UPDATE product_variants SET is_active = 0 WHERE id = ?", (variant.id,))
    variant_id = str(uuid.uuid4()) if which == "unknown" else variant.id
    cart = c.carts.create()
    with pytest.raises(RuntimeError, match="^Failed to add cart item: "):
        c.carts.add_item(cart.id, line("OFF-1", 1, "3.00", variant_id=variant_id,
                                       product_id=variant.product_id))
    assert c.carts.get_items(cart.id) == []
    assert sql(path, "SELECT COUNT(*) FROM cart_items") == [(0,)]


def test_same_line_adds_up_and_changed_quantities_recompute(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.create()
    c.carts.add_item(cart.id, line("A", 1, "2.50"))
    cart = c.carts.add_item(cart.id, line("A", 2, "2.50"))
    assert [(i.sku, i.quantity, i.total_exact) for i in cart.items] == [("A", 3, "7.50")]
    cart = c.carts.add_item(cart.id, line("A", 1, "2.60"))
    assert sorted((i.quantity, i.unit_price_exact) for i in cart.items) == [(1, "2.60"), (3, "2.50")]
    first = [i for i in cart.items if i.unit_price_exact == "2.50"][0]
    cart = c.carts.update_item_quantity(cart.id, first.id, 5)
    assert cart.subtotal_exact == "15.10" and cart.item_count == 6
    cart = c.carts.update_item_quantity(cart.id, first.id, 0)
    assert [(i.quantity, i.unit_price_exact) for i in cart.items] == [(1, "2.60")]
    cart = c.carts.remove_item(cart.id, cart.items[0].id)
    assert cart.items == [] and cart.subtotal_exact == "0.00"
    _check_cart_arithmetic(cart)
    with pytest.raises(RuntimeError, match="Record not found"):
        c.carts.remove_item(cart.id, str(uuid.uuid4()))
    with pytest.raises(RuntimeError, match="Record not found"):
        c.carts.update_item_quantity(cart.id, str(uuid.uuid4()), 2)


def test_a_line_of_another_cart_cannot_be_changed_through_this_cart(tmp_path):
    c, _ = shop(tmp_path)
    mine = c.carts.add_item(c.carts.create().id, line("A", 1, "1.00"))
    theirs = c.carts.add_item(c.carts.create().id, line("B", 1, "2.00"))
    foreign = theirs.items[0].id
    with pytest.raises(RuntimeError):
        c.carts.update_item_quantity(mine.id, foreign, 9)
    with pytest.raises(RuntimeError):
        c.carts.remove_item(mine.id, foreign)
    assert [(i.sku, i.quantity) for i in c.carts.get_items(theirs.id)] == [("B", 1)]


def test_line_quantity_overflow_is_refused_without_changing_the_line(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.add_item(c.carts.create().id, line("Z", 2 ** 31 - 1, "1.00"))
    with pytest.raises(RuntimeError):
        c.carts.add_item(cart.id, line("Z", 5, "1.00"))
    assert [i.quantity for i in c.carts.get_items(cart.id)] == [2 ** 31 - 1]


def test_clear_empties_the_cart_and_zeroes_its_totals(tmp_path):
    c, _ = shop(tmp_path)
    cart = ready_cart(c, lines=[line("A", 2, "3.00"), line("B", 1, "1.00")])
    c.carts.set_shipping(cart.id, "Ground", "4.00")
    cart = c.carts.clear(cart.id)
    assert cart.items == [] and cart.item_count == 0 and cart.subtotal_exact == "0.00"
    _check_cart_arithmetic(cart)


def _coupon(c, code, **kw):
    promo = c.promotions.create(code, trigger="coupon_code", **kw)
    c.promotions.activate(promo.id)
    c.promotions.create_coupon(promo.id, code)
    return promo


def test_percentage_code_is_applied_recomputed_on_line_changes_and_removed(tmp_path):
    c, _ = shop(tmp_path)
    _coupon(c, "TENOFF", promotion_type="percentage_off", percentage_off=0.10)
    cart = c.carts.add_item(c.carts.create().id, line("A", 3, "10.00"))
    cart = c.carts.apply_discount(cart.id, "tenoff")
    assert cart.coupon_code == "TENOFF"
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("3.00", "27.00")
    exact = _check_cart_arithmetic(cart)
    assert sum(Decimal(i.discount_amount_exact) for i in cart.items) == exact["discount_amount"]
    cart = c.carts.update_item_quantity(cart.id, cart.items[0].id, 5)
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("5.00", "45.00")
    cart = c.carts.add_item(cart.id, line("B", 1, "5.00"))
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("5.50", "49.50")
    cart = c.carts.remove_item(cart.id, [i for i in cart.items if i.sku == "A"][0].id)
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("0.50", "4.50")
    _check_cart_arithmetic(cart)
    cart = c.carts.remove_discount(cart.id)
    assert cart.coupon_code is None
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("0.00", "5.00")
    assert all(Decimal(i.discount_amount_exact) == 0 for i in cart.items)


@pytest.mark.parametrize("currency,price,share,discount,total", [
    ("JPY", "999", 0.15, "150", "849"),
    ("USD", "34.99", 0.15, "5.25", "29.74"),
    ("USD", "0.03", 0.5, "0.02", "0.01"),
])
def test_percentage_discounts_round_at_the_currency_scale(tmp_path, currency, price, share, discount, total):
    c, _ = shop(tmp_path)
    _coupon(c, "SHARE", promotion_type="percentage_off", percentage_off=share)
    cart = c.carts.add_item(c.carts.create(currency=currency).id, line("A", 1, price))
    cart = c.carts.apply_discount(cart.id, "SHARE")
    assert Decimal(cart.discount_amount_exact) == Decimal(discount)
    assert Decimal(cart.grand_total_exact) == Decimal(total)
    _check_cart_arithmetic(cart)


def test_fixed_code_and_cap_never_take_more_than_the_subtotal(tmp_path):
    c, _ = shop(tmp_path)
    _coupon(c, "FIVE", promotion_type="fixed_amount_off", fixed_amount_off=5)
    _coupon(c, "HALF", promotion_type="percentage_off", percentage_off=0.5, max_discount_amount=3)
    cart = c.carts.add_item(c.carts.create().id, line("A", 1, "20.00"))
    cart = c.carts.apply_discount(cart.id, "HALF")
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("3.00", "17.00")
    cart = c.carts.apply_discount(cart.id, "FIVE")
    assert cart.coupon_code == "FIVE"
    assert (cart.discount_amount_exact, cart.grand_total_exact) == ("5.00", "15.00")
    cart = c.carts.update_item_quantity(cart.id, cart.items[0].id, 1)
    small = c.carts.add_item(c.carts.clear(cart.id).id, line("B", 1, "2.00"))
    assert (small.discount_amount_exact, small.grand_total_exact) == ("2.00", "0.00")
    _check_cart_arithmetic(small)


@pytest.mark.parametrize("state", ["unknown", "draft", "paused", "promotion_ended", "coupon_ended",
                                   "not_started", "free_shipping"])
def test_codes_that_cannot_be_used_are_refused_and_the_cart_keeps_its_code(tmp_path, state):
    c, _ = shop(tmp_path)
    _coupon(c, "GOOD", promotion_type="fixed_amount_off", fixed_amount_off=1)
    if state != "unknown":
        extra = {"promotion_ended": dict(ends_at="2001-01-01T00:00:00Z"),
                 "not_started": dict(starts_at="2099-01-01T00:00:00Z"),
                 "free_shipping": dict(promotion_type="free_shipping")}.get(state, {})
        kw = dict(promotion_type="fixed_amount_off", fixed_amount_off=4)
        kw.update(extra)
        promo = c.promotions.create("Bad", trigger="coupon_code", **kw)
        if state != "draft":
            c.promotions.activate(promo.id)
        if state == "paused":
            c.promotions.deactivate(promo.id)
        coupon_kw = dict(ends_at="2001-01-01T00:00:00Z") if state == "coupon_ended" else {}
        c.promotions.create_coupon(promo.id, "BAD", **coupon_kw)
    cart = c.carts.add_item(c.carts.create().id, line("A", 1, "10.00"))
    c.carts.apply_discount(cart.id, "GOOD")
    with pytest.raises(RuntimeError, match="^Failed to apply discount: "):
        c.carts.apply_discount(cart.id, "BAD")
    after = c.carts.get(cart.id)
    assert (after.coupon_code, after.discount_amount_exact) == ("GOOD", "1.00")


def test_an_unknown_code_is_reported_as_an_invalid_coupon_code(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.add_item(c.carts.create().id, line("A", 1, "10.00"))
    with pytest.raises(RuntimeError, match="Invalid coupon code: NOPE$"):
        c.carts.apply_discount(cart.id, "NOPE")


@pytest.mark.parametrize("kind", [dict(promotion_type="bogo", buy_quantity=1, get_quantity=1),
                                  dict(promotion_type="tiered_discount")])
def test_codes_of_promotions_a_cart_cannot_apply_are_refused(tmp_path, kind):
    c, _ = shop(tmp_path)
    _coupon(c, "ODD", **kind)
    cart = c.carts.add_item(c.carts.create().id, line("A", 2, "10.00"))
    with pytest.raises(RuntimeError, match="^Failed to apply discount: "):
        c.carts.apply_discount(cart.id, "ODD")
    assert c.carts.get(cart.id).coupon_code is None


def test_checkout_carries_the_discounted_lines_and_total(tmp_path):
    c, path = shop(tmp_path)
    _coupon(c, "TENOFF", promotion_type="percentage_off", percentage_off=0.10)
    cart = ready_cart(c, lines=[line("A", 2, "10.00"), line("B", 1, "5.00")])
    cart = c.carts.apply_discount(cart.id, "TENOFF")
    result = c.carts.complete(cart.id)
    assert result.total_charged_exact == cart.grand_total_exact == "22.50"
    rows = sql(path, "SELECT sku, quantity, unit_price, discount FROM order_items ORDER BY sku")
    assert [(s, q, Decimal(p), Decimal(d)) for s, q, p, d in rows] == [
        ("A", 2, Decimal("10.00"), Decimal("2.00")), ("B", 1, Decimal("5.00"), Decimal("0.50"))]


def test_checkout_in_yen_keeps_the_currency_and_whole_amounts(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c, currency="JPY", lines=[line("A", 3, "1200"), line("B", 1, 99)])
    c.carts.set_shipping(cart.id, "Post", 500)
    result = c.carts.complete(cart.id)
    assert (result.currency, result.total_charged_exact, result.total_charged) == ("JPY", "4199", 4199.0)
    assert sql(path, "SELECT currency FROM orders") == [("JPY",)]
    assert c.orders.get(result.order_id).currency == "JPY"


def test_line_amounts_are_written_at_the_currency_scale(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.add_item(c.carts.create().id, line("A", 1, "3.00"))
    item = cart.items[0]
    assert (item.discount_amount_exact, item.tax_amount_exact) == ("0.00", "0.00")


def test_a_unit_price_with_trailing_zeros_is_shown_at_the_currency_scale(tmp_path):
    c, _ = shop(tmp_path)
    cart = ready_cart(c, lines=[line("A", 2, "19.990")])
    assert cart.subtotal_exact == "39.98"
    assert cart.items[0].unit_price_exact == "19.99"


def test_set_shipping_adds_the_charge_and_refuses_negative_amounts(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.add_item(c.carts.create().id, line("A", 1, "10.00"))
    cart = c.carts.set_shipping(cart.id, "Ground", "4.5", carrier="UPS")
    assert (cart.shipping_method, cart.shipping_amount_exact, cart.grand_total_exact) == ("Ground", "4.50", "14.50")
    _check_cart_arithmetic(cart)
    with pytest.raises(RuntimeError, match="cannot be negative"):
        c.carts.set_shipping(cart.id, "Ground", -1)
    assert c.carts.get(cart.id).shipping_amount_exact == "4.50"


def test_shipping_rates_come_from_the_zones_of_the_address_and_can_be_selected(tmp_path):
    c, path = shop(tmp_path)
    zone, (std, exp, off) = add_zone(path, ["US"], [
        dict(name="Standard", carrier="UPS", rate="7.25", min_days=3, max_days=5),
        dict(name="Express", rate="20.00", max_days=1),
        dict(name="Retired", rate="1.00", active=0)])
    _, (dhl,) = add_zone(path, ["DE"], [dict(name="DHL", carrier="DHL", rate="9.00", max_days=4)])
    cart = c.carts.add_item(c.carts.create().id, line("A", 1, "10.00"))
    with pytest.raises(RuntimeError, match="^Failed to get shipping rates: "):
        c.carts.get_shipping_rates(cart.id)
    c.carts.set_shipping_address(cart.id, address(country="US"))
    rates = c.carts.get_shipping_rates(cart.id)
    got = sorted((r.method_id, r.zone_id, r.name, r.carrier, r.method_type, Decimal(r.amount), r.currency,
                  r.estimated_days) for r in rates)
    assert got == sorted([(std, zone, "Standard", "UPS", "flat", Decimal("7.25"), "USD", 5),
                          (exp, zone, "Express", None, "flat", Decimal("20.00"), "USD", 1)])
    cart = c.carts.select_shipping_rate(cart.id, std)
    assert (cart.shipping_method, cart.shipping_amount_exact, cart.grand_total_exact) == ("Standard", "7.25", "17.25")
    for refused in (off, dhl, str(uuid.uuid4())):
        with pytest.raises(RuntimeError, match="^Failed to set cart shipping: "):
            c.carts.select_shipping_rate(cart.id, refused)
    after = c.carts.get(cart.id)
    assert (after.shipping_method, after.shipping_amount_exact) == ("Standard", "7.25")
    with pytest.raises(ValueError):
        c.carts.select_shipping_rate(cart.id, "nope")


def test_shipping_rates_are_offered_only_in_the_carts_currency(tmp_path):
    c, path = shop(tmp_path)
    add_zone(path, ["US"], [dict(name="Standard", rate="7.25", currency="USD")])
    _, (yen,) = add_zone(path, ["US"], [dict(name="Bin", rate="800", currency="JPY")])
    cart = c.carts.create(currency="JPY")
    c.carts.set_shipping_address(cart.id, address(country="US"))
    rates = c.carts.get_shipping_rates(cart.id)
    assert [(r.method_id, r.currency) for r in rates] == [(yen, "JPY")]


def test_cart_address_is_stored_as_compact_json_in_field_order(tmp_path):
    c, path = shop(tmp_path)
    cart = c.carts.create()
    c.carts.set_shipping_address(cart.id, address(company="Acme", phone="555"))
    c.carts.set_billing_address(cart.id, ke.CartAddress("Bó", "Ñ", "l1", "c", "p", "JP", line2="", state="S",
                                                        email="x@y.io"))
    ((ship, bill),) = sql(path, "SELECT shipping_address, billing_address FROM carts")
    want_ship = dict(zip(ADDRESS_KEYS, ["Ann", "Lee", "Acme", "1 Main St", None, "Springfield", None,
                                        "12345", "US", "555", None]))
    assert ship == json.dumps(want_ship, separators=(",", ":"), ensure_ascii=False)
    assert list(json.loads(bill).keys()) == ADDRESS_KEYS
    back = c.carts.get(cart.id).billing_address
    assert (back.first_name, back.last_name, back.line2, back.state, back.email, back.company) == (
        "Bó", "Ñ", "", "S", "x@y.io", None)


@pytest.mark.parametrize("stored,expect", [
    ('["a","b",null,"l",null,"c","st","p","US",null,null]', ("a", "st", "US")),
    ('{"first_name":"A","last_name":"B","line1":"l","city":"c","postal_code":"p","country":"US",'
     '"extra":[1,{"x":2}],"state":null}', ("A", None, "US")),
    ("", None),
])
def test_stored_cart_addresses_in_every_accepted_form_read_back(tmp_path, stored, expect):
    c, path = shop(tmp_path)
    cart = c.carts.create()
    sql(path, "UPDATE carts SET shipping_address = ? WHERE id = ?", (stored, cart.id))
    got = c.carts.get(cart.id).shipping_address
    assert (None if got is None else (got.first_name, got.state, got.country)) == expect


BAD_ADDRESSES = [
    ('{"first_name":"A"}', "missing field `last_name`"),
    ('{"first_name":"A","first_name":"B"}', "duplicate field `first_name`"),
    ('["a","b","c"]', "invalid length 3, expected struct CartAddress with 11 elements"),
    ("7", "invalid type: integer `7`, expected struct CartAddress"),
]


@pytest.mark.parametrize("stored,reason", BAD_ADDRESSES)
def test_a_damaged_stored_address_is_reported_with_the_readers_reason(tmp_path, stored, reason):
    c, path = shop(tmp_path)
    cart = c.carts.create()
    sql(path, "UPDATE carts SET shipping_address = ? WHERE id = ?", (stored, cart.id))
    with pytest.raises(RuntimeError) as err:
        c.carts.get(cart.id)
    text = str(err.value)
    assert "Database error: Conversion error from type Text at index: 0, Invalid JSON for " in text
    assert "shipping_address: '" + stored[:50] + "...' - " + reason in text


def test_a_damaged_stored_address_names_the_cart_record_in_snake_case(tmp_path):
    c, path = shop(tmp_path)
    cart = c.carts.create()
    sql(path, "UPDATE carts SET shipping_address = ? WHERE id = ?", ('{"first_name":"A"}', cart.id))
    with pytest.raises(RuntimeError, match=r"Invalid JSON for cart\.shipping_address: "):
        c.carts.get(cart.id)


@pytest.mark.parametrize("call,arg,message", [
    ("set_metadata", "{bad", "metadata"),
    ("set_email", "no-at-sign", "Email"),
    ("extend_expiry", -5, "hours"),
    ("set_customer", "00000000-0000-4000-8000-000000000009", "Customer not found"),
])
def test_setters_refuse_bad_values_and_leave_the_cart_unchanged(tmp_path, call, arg, message):
    c, _ = shop(tmp_path)
    cart = c.carts.create(customer_email="keep@example.com")
    c.carts.set_metadata(cart.id, '{"k":1}')
    before = c.carts.get(cart.id)
    with pytest.raises(RuntimeError, match=message):
        getattr(c.carts, call)(cart.id, arg)
    after = c.carts.get(cart.id)
    assert (after.metadata, after.customer_email, after.expires_at, after.customer_id, after.updated_at) == (
        before.metadata, before.customer_email, before.expires_at, before.customer_id, before.updated_at)


def test_setters_store_and_clear_notes_metadata_and_email(tmp_path):
    c, _ = shop(tmp_path)
    cart = c.carts.create()
    assert json.loads(c.carts.set_metadata(cart.id, '{"gift": true}').metadata) == {"gift": True}
    assert c.carts.set_metadata(cart.id).metadata is None
    assert c.carts.set_notes(cart.id, "leave at door").notes == "leave at door"
    assert c.carts.set_notes(cart.id, None).notes is None
    assert c.carts.set_email(cart.id, "new@example.com").customer_email == "new@example.com"
    assert c.carts.extend_expiry(cart.id, 1).expires_at < c.carts.create().expires_at


@pytest.mark.parametrize("field", ["first_name", "last_name", "line1", "city", "postal_code", "country"])
@pytest.mark.parametrize("blank", ["", "   "])
@pytest.mark.parametrize("setter", ["set_shipping_address", "set_billing_address"])
def test_an_address_with_a_blank_required_field_is_refused(tmp_path, field, blank, setter):
    c, path = shop(tmp_path)
    cart = c.carts.create()
    c.carts.set_shipping_address(cart.id, address())
    with pytest.raises(RuntimeError, match="^Failed to update cart: Invalid input: " + field):
        getattr(c.carts, setter)(cart.id, address(**{field: blank}))
    after = c.carts.get(cart.id)
    assert after.shipping_address.city == "Springfield" and after.billing_address is None
    assert after.billing_same_as_shipping is True
