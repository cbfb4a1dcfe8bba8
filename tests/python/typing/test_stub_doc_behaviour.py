"""What the stub's documentation says a method does is what the engine does.
Each case names a method, a statement its documentation in the stub must
make, and a scenario that shows the engine behaving so: a documentation text
that claims otherwise, or an engine that stops behaving as documented, fails
its case."""
import json
import sqlite3

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy
from stub_and_values_support import stub_doc


@pytest.fixture
def shop(tmp_path):
    path = migrated_copy(tmp_path / "shop.db")
    return ke.Commerce(path), path


def active_promotion(promos, **kw):
    p = promos.create("Ten", **kw)
    promos.activate(p.id)
    return p


def coupon_given_twice(shop, path):
    promos = shop.promotions
    p = active_promotion(promos, trigger="coupon_code", percentage_off=0.1)
    promos.create_coupon(p.id, "TEN")
    r = promos.apply(100.0, coupon_codes=["ten", "TEN"])
    assert (r.total_discount, len(r.applied_promotions)) == (10.0, 1)


def coupon_of_an_automatic_promotion(shop, path):
    promos = shop.promotions
    p = active_promotion(promos, trigger="both", percentage_off=0.2)
    promos.create_coupon(p.id, "BOTH")
    r = promos.apply(100.0, coupon_codes=["BOTH"])
    assert (r.total_discount, len(r.applied_promotions)) == (20.0, 1)


def coupon_of_a_paused_promotion(shop, path):
    promos = shop.promotions
    p = active_promotion(promos, trigger="coupon_code", percentage_off=0.1)
    promos.create_coupon(p.id, "PAUSE")
    assert promos.validate_coupon("pause") is not None
    promos.deactivate(p.id)
    assert promos.validate_coupon("pause") is None
    assert promos.apply(100.0, coupon_codes=["PAUSE"]).applied_promotions == []


def promotion_record_texts(shop, path):
    promos = shop.promotions
    p = promos.create("Bogo", promotion_type="buy_x_get_y", trigger="coupon_code")
    assert (p.promotion_type, p.trigger) == ("buyxgety", "couponcode")
    # The record's texts are not texts of the sets: given back, one reads as the default, one is refused.
    assert promos.create("Again", promotion_type=p.promotion_type).promotion_type == "percentageoff"
    with pytest.raises(ValueError, match="^Invalid trigger: couponcode$"):
        promos.create("Again", trigger=p.trigger)


def confirmed_reservation(shop, path):
    stock = shop.inventory
    stock.create_item("MUG", "Mug", initial_quantity=10)
    held = stock.reserve("MUG", 3, "order", "o-1")
    stock.confirm_reservation(held.id)
    level = stock.get_stock("MUG")
    assert (level.total_on_hand, level.total_allocated) == (10.0, 3.0)
    stock.adjust("MUG", -3, "shipped")
    stock.release_reservation(held.id)
    level = stock.get_stock("MUG")
    assert (level.total_on_hand, level.total_allocated, level.total_available) == (7.0, 0.0, 7.0)


def demand_from_stock_movements(shop, path):
    stock = shop.inventory
    stock.create_item("MUG", "Mug", initial_quantity=200)
    stock.create_item("TEE", "Tee", initial_quantity=10)
    ann = shop.customers.create("ann@example.com", "Ann", "Lee")
    order = shop.orders.create(ann.id, [ke.CreateOrderItemInput("MUG", "Mug", 30, 12.0)])
    for status in ("confirmed", "processing"):
        shop.orders.update_status(order.id, status)
    shop.orders.ship(order.id)
    stock.adjust("MUG", -30, "shipped")
    # Orders, shipping and adjustments record no sale: the well-stocked mug is left out.
    assert [(f.sku, f.average_daily_demand) for f in shop.analytics.demand_forecast()] == [("TEE", 0.0)]
    with sqlite3.connect(path) as db:
        db.execute("INSERT INTO inventory_transactions (item_id, transaction_type, quantity, created_at)"
                   " SELECT id, 'sale', '30', strftime('%Y-%m-%dT%H:%M:%SZ', 'now') FROM inventory_items"
                   " WHERE sku = 'MUG'")
    assert [(f.sku, f.average_daily_demand) for f in shop.analytics.demand_forecast(["MUG"])] == [("MUG", 1.0)]


def percentage_off_shipping(shop, path):
    promos = shop.promotions
    active_promotion(promos, percentage_off=0.5, target="shipping")
    r = promos.apply(100.0, shipping_amount=10.0)
    assert (r.shipping_discount, r.final_shipping) == (10.0, 0.0)


def free_shipping_off_the_order(shop, path):
    promos = shop.promotions
    active_promotion(promos, promotion_type="free_shipping")
    r = promos.apply(100.0, shipping_amount=10.0)
    assert (r.total_discount, r.discounted_subtotal, r.final_shipping) == (10.0, 90.0, 10.0)


def tiered_and_bundle_never_discount(shop, path):
    promos = shop.promotions
    active_promotion(promos, promotion_type="tiered_discount", percentage_off=0.2)
    active_promotion(promos, promotion_type="bundle_discount", fixed_amount_off=5.0)
    assert promos.apply(100.0, shipping_amount=10.0).applied_promotions == []


def reservation_lapses(shop, path):
    stock = shop.inventory
    stock.create_item("MUG", "Mug", initial_quantity=10)
    kept = stock.reserve("MUG", 2, "order", "o-1")
    lapsed = stock.reserve("MUG", 2, "order", "o-2", expires_in_seconds=0)
    stock.confirm_reservation(kept.id)
    with pytest.raises(Exception, match="expired"):
        stock.confirm_reservation(lapsed.id)



def cart_of(shop, email, customer_id=None, code=None):
    """A cart ready to check out (20.00 of goods), its code applied when given."""
    cart = shop.carts.create(customer_email=email)
    if customer_id is not None:
        shop.carts.set_customer(cart.id, customer_id)
    shop.carts.add_item(cart.id, ke.AddCartItemInput("SKU-1", "Item", 2, "10.00"))
    shop.carts.set_shipping_address(cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US"))
    if code is not None:
        shop.carts.apply_discount(cart.id, code)
    return cart.id


def written(path):
    with sqlite3.connect(path) as db:
        return [db.execute("SELECT * FROM %s ORDER BY rowid" % t).fetchall()
                for t in ("orders", "customers", "promotion_usage", "promotions", "coupon_codes", "carts")]


def checkout_refusals_in_order(shop, path):
    # Each code has one limit fewer than the one before; the code is put on
    # both carts before the first checkout spends its uses, so the second
    # checkout meets every limit the code has, and names the first checked.
    ann = shop.customers.create("ann@example.com", "Ann", "Lee").id
    bob = shop.customers.create("bob@example.com", "Bob", "Ray").id
    codes = [
        ("ALL", dict(total_usage_limit=1, per_customer_limit=1), dict(usage_limit=1, per_customer_limit=1), ann,
         "Per-customer promotion usage limit reached"),
        ("THREE", dict(total_usage_limit=1), dict(usage_limit=1, per_customer_limit=1), ann,
         "Per-customer coupon usage limit reached"),
        ("TWO", dict(total_usage_limit=1), dict(usage_limit=1), bob, "Promotion not found or usage limit reached"),
        ("ONE", {}, dict(usage_limit=1), bob, "Coupon not found or usage limit reached"),
    ]
    for text, promotion_kw, coupon_kw, second, refusal in codes:
        p = shop.promotions.create("promo " + text, trigger="coupon_code", percentage_off=0.1, **promotion_kw)
        shop.promotions.activate(p.id)
        shop.promotions.create_coupon(p.id, text, **coupon_kw)
        first = cart_of(shop, "ann@example.com", ann, text)
        later = cart_of(shop, "x@example.com", second, text)
        assert shop.carts.complete(first).total_charged_exact == "18.00"
        before = written(path)
        with pytest.raises(RuntimeError) as e:
            shop.carts.complete(later)
        assert str(e.value) == "Failed to complete cart: Validation error: " + refusal
        assert written(path) == before
        kept = shop.carts.get(later)
        assert (kept.status, kept.coupon_code, kept.grand_total_exact) == ("active", text, "18.00")
        shop.carts.remove_discount(later)
        assert shop.carts.complete(later).total_charged_exact == "20.00"


def apply_refusals_in_order(shop, path):
    # Ann has used each code once; each code has one limit fewer than the
    # one before, so her next cart meets every limit the code has and is
    # told the first checked.
    ann = shop.customers.create("ann@example.com", "Ann", "Lee").id
    codes = [
        ("ALL", dict(total_usage_limit=1, per_customer_limit=1), dict(usage_limit=1, per_customer_limit=1),
         "Coupon usage limit reached"),
        ("THREE", dict(total_usage_limit=1, per_customer_limit=1), dict(per_customer_limit=1),
         "Promotion usage limit reached"),
        ("TWO", dict(per_customer_limit=1), dict(per_customer_limit=1), "Per-customer coupon usage limit reached"),
        ("ONE", dict(per_customer_limit=1), {}, "Per-customer usage limit reached"),
    ]
    for text, promotion_kw, coupon_kw, refusal in codes:
        p = shop.promotions.create("promo " + text, trigger="coupon_code", percentage_off=0.1, **promotion_kw)
        shop.promotions.activate(p.id)
        shop.promotions.create_coupon(p.id, text, **coupon_kw)
        shop.carts.complete(cart_of(shop, "ann@example.com", ann, text))
        with pytest.raises(RuntimeError) as e:
            shop.carts.apply_discount(cart_of(shop, "ann@example.com", ann), text.lower())
        assert str(e.value) == ("Failed to apply discount: Validation error: Discount code " + text +
                                " cannot be applied: " + refusal)


def checkouts_record_the_codes_use(shop, path):
    p = shop.promotions.create("promo", trigger="coupon_code", percentage_off=0.1, per_customer_limit=1)
    shop.promotions.activate(p.id)
    coupon = shop.promotions.create_coupon(p.id, "ONCE")
    by_python = cart_of(shop, "ann@example.com", code="ONCE")
    by_kernel = cart_of(shop, "bob@example.com", code="ONCE")
    shop.carts.complete(by_python)
    assert json.loads(shop.execute_kernel_command(json.dumps(
        {"contract_version": "1.0", "command_id": "6f0c3c1e-1b2a-4c3d-9e8f-0a1b2c3d4e5f", "idempotency_key": "k-1",
         "command_type": "checkout.commit", "store_id": "main", "mode": "apply",
         "issued_at": "2026-01-01T00:00:00Z", "payload": {"cart_id": by_kernel},
         "principal": {"id": "host", "kind": "system", "tenant_id": "demo", "capabilities": []}}),
        json.dumps({"version": "p1", "commands": {"checkout.commit": {"required_capabilities": []}}})))["status"] == (
        "succeeded")
    assert (shop.promotions.get(p.id).usage_count, shop.promotions.get_coupon(coupon.id).usage_count) == (2, 2)
    # Recorded once more by the host, Ann's checkout counts twice.
    ann = shop.customers.get_by_email("ann@example.com").id
    with pytest.raises(RuntimeError, match="Per-customer promotion usage limit reached"):
        shop.promotions.record_usage(p.id, 1.0, "USD", coupon_id=coupon.id, customer_id=ann)


def discount_kept_until_the_checkout(shop, path):
    p = shop.promotions.create("promo", trigger="coupon_code", percentage_off=0.1, total_usage_limit=1)
    shop.promotions.activate(p.id)
    shop.promotions.create_coupon(p.id, "ONCE")
    waiting = cart_of(shop, "ann@example.com", code="ONCE")
    shop.carts.complete(cart_of(shop, "bob@example.com", code="ONCE"))
    changed = shop.carts.add_item(waiting, ke.AddCartItemInput("SKU-2", "Item", 1, "10.00"))
    assert (changed.coupon_code, changed.grand_total_exact) == ("ONCE", "27.00")
    with pytest.raises(RuntimeError, match="^Failed to complete cart: Validation error: Promotion not found or "
                                           "usage limit reached$"):
        shop.carts.complete(waiting)


def guest_under_a_limit_of_zero(shop, path):
    for text, promotion_kw, coupon_kw, refusal in [
            ("NOCOUPON", {}, dict(per_customer_limit=0), "Per-customer coupon usage limit reached"),
            ("NOPROMO", dict(per_customer_limit=0), {}, "Per-customer usage limit reached")]:
        p = shop.promotions.create("promo " + text, trigger="coupon_code", percentage_off=0.1, **promotion_kw)
        shop.promotions.activate(p.id)
        shop.promotions.create_coupon(p.id, text, **coupon_kw)
        cart = cart_of(shop, "guest@example.com")
        with pytest.raises(RuntimeError) as e:
            shop.carts.apply_discount(cart, text)
        assert str(e.value) == ("Failed to apply discount: Validation error: Discount code " + text +
                                " cannot be applied: " + refusal)
        assert shop.customers.get_by_email("guest@example.com") is None



def bill_due_dates(shop, path):
    ap = shop.accounts_payable
    supplier = "6a1f0c1e-8d47-4c1b-9a55-2f3e4d5c6b7a"
    assert ap.create_bill(supplier, "2027-01-31T00:00:00Z").due_date.startswith("2027-01-31")
    assert ap.create_bill(supplier, "2027-01-31T23:30:00-05:00").due_date.startswith("2027-02-01")
    for text in ("2027-01-31", "31/01/2027"):
        with pytest.raises(ValueError, match="^Invalid due_date format$"):
            ap.create_bill(supplier, text)


def invoice_terms_written_by_the_host(shop, path):
    ann = shop.customers.create("ann@example.com", "Ann", "Lee")
    late, early = shop.invoices.create(ann.id), shop.invoices.create(ann.id)
    with sqlite3.connect(path) as db:
        for invoice, due in ((late, "2026-01-31T00:00:00+00:00"), (early, "2099-01-31T00:00:00+00:00")):
            db.execute("UPDATE invoices SET subtotal = '100', total = '100', balance_due = '100', due_date = ?"
                       " WHERE id = ?", (due, invoice.id))
    for invoice in (late, early):
        shop.invoices.send(invoice.id)
    # Both were due 30 days after creation; the terms the host wrote decide.
    assert [i.id for i in shop.invoices.get_overdue()] == [late.id]


def failing_batch_of_rates_stores_none(shop, path):
    currency = shop.currency
    currency.set_rate("USD", "SEK", 10.0)
    # The second rate is refused once the first is written in the same unit.
    with pytest.raises((ValueError, RuntimeError)):
        currency.set_rates([ke.SetExchangeRateInput("USD", "SEK", 11.0), ke.SetExchangeRateInput("USD", "NOK", 2.0),
                            ke.SetExchangeRateInput("USD", "DKK", 0.0)])
    assert currency.get_rate("USD", "SEK").rate == 10.0
    assert currency.get_rate("USD", "NOK") is None


CASES = [
    ("PromotionsApi.apply", "a promotion takes effect at most once per call, however many of its codes are given",
     coupon_given_twice),
    ("PromotionsApi.apply", "whether or not it also applies without one", coupon_of_an_automatic_promotion),
    ("PromotionsApi.validate_coupon", "the coupon of a paused promotion gives None", coupon_of_a_paused_promotion),
    ("PromotionsApi.create", 'without underscores ("buyxgety", "couponcode"), texts that are not of these sets',
     promotion_record_texts),
    ("Inventory.confirm_reservation", "Nothing leaves on-hand stock: the reserved quantity stays allocated",
     confirmed_reservation),
    ("Analytics.demand_forecast", 'stock movements of type "sale" or "shipment" of the last 30 days, which no '
     "method of this module records", demand_from_stock_movements),
    ("PromotionsApi.create", 'a percentage_off with target "shipping" is a share of the subtotal, capped at the '
     "shipping amount", percentage_off_shipping),
    ("PromotionsApi.create", 'a free_shipping promotion with the default target "order" takes the shipping amount '
     "off the subtotal", free_shipping_off_the_order),
    ("PromotionsApi.create", "nor do tiered_discount and bundle_discount ones", tiered_and_bundle_never_discount),
    ("Inventory.reserve", "Default None: the reservation never lapses; otherwise it lapses that many seconds after "
     "it is made, and 0 or a negative number makes it lapse at once", reservation_lapses),
    ("Carts.complete", 'A limit reached since apply_discount fails the checkout with the recording\'s text, checked '
     'in this order: "Failed to complete cart: Validation error: " and "Per-customer promotion usage limit '
     'reached", "Per-customer coupon usage limit reached", "Promotion not found or usage limit reached" or '
     '"Coupon not found or usage limit reached". Nothing is written and the cart keeps its code (remove_discount '
     "lets it check out without one)", checkout_refusals_in_order),
    ("AccountsPayableApi.create_bill", 'such as "2027-01-31T00:00:00Z"; a plain date ("2027-01-31") or any other '
     'text raises ValueError "Invalid due_date format"; only its UTC calendar date is kept', bill_due_dates),
    ("Invoices.create", "for a customer on other terms it writes due_date there too, RFC 3339 text in UTC as the "
     'engine writes it ("2027-01-31T00:00:00+00:00"), which get_overdue and the receivables aging go by',
     invoice_terms_written_by_the_host),
    ("PromotionsApi.record_usage", "A cart's checkout (Carts.complete, and the kernel's checkout.commit) records "
     "the use of the cart's discount code itself; record_usage is for discounts the host grants outside carts "
     "(called after a checkout too, it counts that use twice)", checkouts_record_the_codes_use),
    ("Carts.apply_discount", 'or with a usage limit reached, checked in this order: "Discount code <CODE> cannot '
     'be applied: " and "Coupon usage limit reached", "Promotion usage limit reached", "Per-customer coupon usage '
     'limit reached" or "Per-customer usage limit reached"', apply_refusals_in_order),
    ("Carts.apply_discount", "complete checks the limits again, as they may be reached in between; until then the "
     "cart keeps the code's discount through its changes", discount_kept_until_the_checkout),
    ("Carts.apply_discount", "a shopper who is no customer yet has used the code none, so a limit of 0 refuses it "
     "too", guest_under_a_limit_of_zero),
    ("CurrencyOperations.set_rates", "stored in order in one write unit: a failing one fails the call and none of "
     "them is stored, those before it neither", failing_batch_of_rates_stores_none),
]


@pytest.mark.parametrize("label, statement, scenario", CASES,
                         ids=[f"{label}-{scenario.__name__}" for label, _, scenario in CASES])
def test_the_documented_behaviour_is_the_engines(shop, label, statement, scenario):
    assert statement in stub_doc(label)
    scenario(*shop)
