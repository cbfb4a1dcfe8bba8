"""What the README's "Values" section promises, tried against the module:
which amounts take a float and which exact decimal text (and the error for
the other kind), how a float is read, the scale of text kept, ids, instants
accepted and returned, fractions against percentages."""
import re
import uuid

import pytest

import kestrune_embedded as ke
from stub_and_values_support import stub_doc, stub_tree, commerce, db_path, raw  # noqa: F401 (fixtures)

FLOAT_REFUSED = "must be real number, not str"
TEXT_REFUSED = "'float' object is not an instance of 'str'"
RETURNED_INSTANT = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


@pytest.fixture
def shop():
    return ke.Commerce(":memory:")


def a_customer(shop):
    return shop.customers.create(f"val-{uuid.uuid4().hex[:12]}@example.com", "Val", "Kay")


def a_payment(shop):
    return shop.payments.complete(shop.payments.create_exact("20.00", currency="USD").id)


# (what, call taking the amount, the float form, the text form): the README
# lists these as taking floats.
FLOAT_AMOUNTS = [
    ("CreateProductVariantInput", lambda s, v: ke.CreateProductVariantInput("S-1", v)),
    ("CreateOrderItemInput", lambda s, v: ke.CreateOrderItemInput("S-1", "N", 1, v)),
    ("Payments.create", lambda s, v: s.payments.create(v, currency="USD")),
    ("Payments.create_refund", lambda s, v: s.payments.create_refund(a_payment(s).id, v)),
    ("create_credit_memo", lambda s, v: s.accounts_receivable.create_credit_memo(a_customer(s).id, v, "r")),
]

# ... and these as taking exact decimal text.
TEXT_AMOUNTS = [
    ("Payments.create_exact", lambda s, v: s.payments.create_exact(v, currency="USD")),
    ("Payments.create_refund_exact", lambda s, v: s.payments.create_refund_exact(a_payment(s).id, v)),
    ("GiftCards.create", lambda s, v: s.gift_cards.create(v, "USD")),
    ("StoreCredits.create", lambda s, v: s.store_credits.create(a_customer(s).id, v, "USD")),
    ("ShippingZones.create_method",
     lambda s, v: s.shipping_zones.create_method(s.shipping_zones.create("Z").id, "G", "flat", v, "USD")),
    ("FixedAssets.create cost",
     lambda s, v: s.fixed_assets.create("Van", "vehicle", "2026-01-01", v, "0", 60, "straight_line")),
    ("PriceLevels.create", lambda s, v: s.price_levels.create("L", "L1", adjustment_value=v)),
]


# ... and the cart's amounts as either, kept as exact decimals.
EITHER_AMOUNTS = [
    ("AddCartItemInput", lambda s, v: ke.AddCartItemInput("S-1", "N", 1, v).unit_price),
    ("Carts.set_shipping",
     lambda s, v: s.carts.set_shipping(s.carts.create(currency="USD").id, "ground", v).shipping_amount),
]


@pytest.mark.parametrize("what, call", EITHER_AMOUNTS, ids=[w for w, _ in EITHER_AMOUNTS])
@pytest.mark.parametrize("given", [4.95, "4.95", 4])
def test_cart_amounts_take_either_kind(shop, what, call, given):
    from decimal import Decimal
    assert Decimal(str(call(shop, given))) == Decimal(str(given))


@pytest.mark.parametrize("what, call", EITHER_AMOUNTS, ids=[w for w, _ in EITHER_AMOUNTS])
@pytest.mark.parametrize("given, kind", [(None, "NoneType"), ([1], "list")])
def test_cart_amounts_refuse_other_objects(shop, what, call, given, kind):
    with pytest.raises(TypeError) as refused:
        call(shop, given)
    assert f"'{kind}' object is not an instance of 'str, int or float'" in str(refused.value)


@pytest.mark.parametrize("what, call", FLOAT_AMOUNTS, ids=[w for w, _ in FLOAT_AMOUNTS])
def test_float_amounts_take_floats_and_refuse_text(shop, what, call):
    call(shop, 19.99)
    with pytest.raises(TypeError) as refused:
        call(shop, "19.99")
    assert FLOAT_REFUSED in str(refused.value)


@pytest.mark.parametrize("what, call", TEXT_AMOUNTS, ids=[w for w, _ in TEXT_AMOUNTS])
def test_text_amounts_take_text_and_refuse_floats(shop, what, call):
    call(shop, "19.99")
    with pytest.raises(TypeError) as refused:
        call(shop, 19.99)
    assert TEXT_REFUSED in str(refused.value)


@pytest.mark.parametrize("given, exact", [(19.99, "19.99"), (0.1 + 0.2, "0.3"), (5, "5"), (2.5, "2.5")])
def test_a_float_is_read_as_its_shortest_decimal(shop, given, exact):
    from decimal import Decimal
    got = shop.payments.create(given, currency="USD").amount_exact
    assert Decimal(got) == Decimal(exact)


@pytest.mark.parametrize("given", [float("nan"), float("inf"), float("-inf"), 1e29, 3e30])
def test_non_finite_and_huge_floats_are_refused(shop, given):
    with pytest.raises(ValueError):
        shop.payments.create(given, currency="USD")


@pytest.mark.parametrize("text", ["1.50", "19.990", "7"])
def test_decimal_text_keeps_its_scale(shop, text):
    assert shop.payments.create_exact(text, currency="USD").amount_exact == text
    assert shop.gift_cards.create(text, "USD").initial_balance == text


def test_record_ids_are_uuid_text_and_warehouse_ids_integers(shop):
    customer = a_customer(shop)
    product = shop.products.create("P", variants=[ke.CreateProductVariantInput("P-1", 1.0)])
    order = shop.orders.create(customer.id, [ke.CreateOrderItemInput("P-1", "P", 1, 1.0)])
    for record in (customer, product, order, a_payment(shop), shop.gift_cards.create("1", "USD")):
        assert str(uuid.UUID(record.id)) == record.id
    house = shop.warehouse.create_warehouse("WH", "Main")
    assert type(house.id) is str and house.id.isdigit()
    count = shop.cycle_counts.create(int(house.id), [ke.CycleCountLineInput("P-1", "3")])
    assert type(count.warehouse_id) is int and count.warehouse_id == int(house.id)


@pytest.mark.parametrize("given, stored", [
    ("2027-03-02T08:00:00Z", "2027-03-02T08:00:00+00:00"),
    ("2027-03-02T08:00:00+01:00", "2027-03-02T07:00:00+00:00"),
    ("2027-03-02T08:00:00.5Z", "2027-03-02T08:00:00.500+00:00"),
    ("2027-03-02T08:00:00.123456-02:30", "2027-03-02T10:30:00.123456+00:00"),
])
def test_instants_are_taken_as_rfc3339_and_returned_in_utc(shop, given, stored):
    assert shop.gift_cards.create("1", "USD", expires_at=given).expires_at == stored


@pytest.mark.parametrize("given", ["2027-03-02 08:00:00", "2027-03-02", "2027-03-02T08:00:00", "tomorrow"])
def test_instants_not_in_rfc3339_are_refused(shop, given):
    with pytest.raises(ValueError):
        shop.gift_cards.create("1", "USD", expires_at=given)


def test_returned_instants_have_the_documented_form(shop):
    customer = a_customer(shop)
    for record in (customer, a_payment(shop), shop.gift_cards.create("1", "USD"),
                   shop.price_levels.create("L", "L")):
        for attr in ("created_at", "updated_at"):
            assert RETURNED_INSTANT.match(getattr(record, attr)), (type(record).__name__, getattr(record, attr))


@pytest.mark.parametrize("fraction, subtotal, discount", [(0.20, 100.0, 20.0), (0.05, 40.0, 2.0)])
def test_promotion_share_is_a_fraction(shop, fraction, subtotal, discount):
    promo = shop.promotions.create("Sale", promotion_type="percentage_off", percentage_off=fraction)
    shop.promotions.activate(promo.id)
    applied = shop.promotions.apply(subtotal, currency="USD")
    assert applied.total_discount == pytest.approx(discount)
    assert applied.grand_total == pytest.approx(subtotal - discount)


def test_price_level_adjustment_is_percentage_text(shop):
    level = shop.price_levels.create("Gold", "GOLD", adjustment_type="percentage_discount",
                                     adjustment_value="10")
    assert (level.adjustment_type, level.adjustment_value) == ("percentage_discount", "10")
    assert '"10" for 10%' in type(shop.price_levels).create.__doc__


@pytest.mark.parametrize("make, attrs", [
    (lambda s: s.gift_cards.create("5.00", "USD"), ("initial_balance", "current_balance")),
    (lambda s: s.store_credits.create(a_customer(s).id, "5.00", "USD"), ("original_balance", "current_balance")),
    (lambda s: s.payments.create_exact("5.00", currency="USD"), ("amount_exact",)),
])
def test_text_taking_areas_return_exact_text(shop, make, attrs):
    record = make(shop)
    assert [getattr(record, a) for a in attrs] == ["5.00"] * len(attrs)


def test_each_memory_database_is_its_own(shop):
    a_customer(shop)
    assert (shop.customers.count(), ke.Commerce(":memory:").customers.count()) == (1, 0)


def test_kernel_receipts_write_instants_with_z(shop):
    import json
    cart = shop.carts.create(customer_email="z@example.com", currency="USD")
    shop.carts.add_item(cart.id, ke.AddCartItemInput("MUG-01", "Mug", 1, 12.0))
    shop.carts.set_shipping_address(cart.id, ke.CartAddress("Z", "Y", "2 Elm St", "Portland", "97201", "US"))
    command = {"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": "z-1",
               "command_type": "checkout.commit", "store_id": "main", "mode": "apply",
               "issued_at": "2026-01-01T09:00:00+01:00",
               "principal": {"id": "s", "kind": "system", "tenant_id": "demo", "capabilities": []},
               "payload": {"cart_id": cart.id}}
    receipt = shop.execute_kernel_command(json.dumps(command), json.dumps({"version": "p", "commands": {
        "checkout.commit": {}}}))
    instants = re.findall(r'"(\d{4}-\d\d-\d\dT[^"]*)"', receipt)
    assert instants and all(re.fullmatch(r"[\dT:.-]+Z", i) for i in instants), instants


# The errors the README's "Values" names: an argument that cannot be read is
# a ValueError, what the engine refuses a RuntimeError, and the `_exact`
# money methods read the amount as money before the engine runs.
ERRORS = [
    ("exact amount past the scale", lambda s: s.payments.create_exact("1.005", currency="USD"),
     ValueError, "money amount 1.005 exceeds the 2-decimal scale for USD"),
    ("exact amount unread", lambda s: s.payments.create_exact("1,5"),
     ValueError, "invalid decimal money amount: 1,5"),
    ("exact refund past the scale", lambda s: s.payments.create_refund_exact(a_payment(s).id, "1.005"),
     ValueError, "money amount 1.005 exceeds the 2-decimal scale for USD"),
    ("exact refund of no payment", lambda s: s.payments.create_refund_exact(str(uuid.uuid4()), "1"),
     ValueError, "Payment not found"),
    ("exact amount refused by the engine", lambda s: s.payments.create_exact("-1.00"),
     RuntimeError, "Failed to create payment: Invalid input: amount - cannot be negative"),
    ("an id that is no UUID", lambda s: s.orders.get("bad"), ValueError, "Invalid UUID"),
    ("a cart amount unread", lambda s: s.carts.set_shipping(s.carts.create(currency="USD").id, "ground", "abc"),
     ValueError, "Invalid amount decimal"),
    ("a cart amount past the scale",
     lambda s: s.carts.set_shipping(s.carts.create(currency="USD").id, "ground", "1.005"),
     RuntimeError, "Failed to set cart shipping: Amount 1.005 has more decimal places than USD allows (maximum 2)"),
]


@pytest.mark.parametrize("what, call, kind, text", ERRORS, ids=[e[0] for e in ERRORS])
def test_unreadable_arguments_are_value_errors_and_engine_refusals_runtime_errors(shop, what, call, kind, text):
    with pytest.raises(Exception) as raised:
        call(shop)
    assert type(raised.value) is kind and str(raised.value) == text


@pytest.mark.parametrize("method", ["Payments.create_exact", "Payments.create_refund_exact"])
def test_the_exact_money_methods_document_their_value_error(method):
    doc = stub_doc(method)
    assert "Raises: ValueError: for an amount it cannot read as money" in doc
    assert "money amount 1.005 exceeds the 2-decimal scale for USD" in doc
    assert "Not a RuntimeError" in doc
