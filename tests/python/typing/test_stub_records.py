"""Records obtained through the API across many areas hold, attribute by
attribute, exactly the types the generated stub declares for them (None only
where the stub allows it, list elements of the declared type), and the
stub's read-only attributes cannot be assigned."""
import pytest

import kestrune_embedded as ke
from stub_and_values_support import stub_attributes, stub_classes, value_fits
from stub_and_values_support import stub_tree, commerce, db_path, raw  # noqa: F401 (fixtures)

WHEN = "2027-03-02T08:00:00Z"


def sale(c):
    customer = c.customers.create("ann@example.com", "Ann", "Lee", phone="+15555550100")
    product = c.products.create("Tee", "Soft", [ke.CreateProductVariantInput("TEE-1", 19.99, name="Red",
                                                                            compare_at_price=25.0)])
    order = c.orders.create(customer.id, [ke.CreateOrderItemInput("TEE-1", "Tee", 2, 19.99,
                                                                 product_id=product.id)])
    return customer, product, order


def catalog_and_customers(c):
    customer, product, order = sale(c)
    bare = c.customers.create("bob@example.com", "Bob", "Stone")
    plain = c.products.create("Mug", None, [ke.CreateProductVariantInput("MUG-1", 8.0)])
    return [customer, bare, product, plain, c.products.get_variant_by_sku("TEE-1"),
            c.products.get_variant_by_sku("MUG-1"), order, *order.items]


def payments_and_refunds(c):
    _, _, order = sale(c)
    paid = c.payments.complete(c.payments.create_exact("39.98", currency="USD", order_id=order.id,
                                                      payment_method="card").id)
    loose = c.payments.create(5.0, currency="USD")
    return [paid, loose, c.payments.create_refund_exact(paid.id, "10.00", reason="late")]


def stored_value(c):
    customer = c.customers.create("cy@example.com", "Cy", "Young")
    card = c.gift_cards.create("25.00", "USD", recipient_email="x@example.com", expires_at=WHEN)
    c.gift_cards.charge(card.id, "5.00")
    credit = c.store_credits.create(customer.id, "10.00", "USD", reason="compensation")
    return [card, c.gift_cards.create("1.00", "USD"), *c.gift_cards.get_transactions(card.id), credit]


def carts_and_checkout(c):
    customer = c.customers.create("di@example.com", "Di", "Ray")
    cart = c.carts.create(customer_id=customer.id, currency="USD")
    c.carts.add_item(cart.id, ke.AddCartItemInput("CUP-1", "Cup", 1, 9.5))
    c.carts.set_shipping_address(cart.id, ke.CartAddress("Di", "Ray", "1 Main St", "Springfield", "62701", "US"))
    c.carts.set_shipping(cart.id, "ground", "4.95", carrier="UPS")
    cart = c.carts.get(cart.id)
    return [cart, *cart.items, cart.shipping_address, c.carts.complete(cart.id)]


def shipping(c):
    _, _, order = sale(c)
    parcel = c.shipments.create(order.id, "Ann Lee", "1 Main St", carrier="ups", tracking_number="1Z999")
    bare = c.shipments.create(order.id, "Ann Lee", "1 Main St")
    zone = c.shipping_zones.create("Domestic", countries=["US"])
    method = c.shipping_zones.create_method(zone.id, "Ground", "flat", "4.95", "USD", carrier="UPS")
    return [parcel, c.shipments.ship(parcel.id), bare, zone, method]


def pricing(c):
    promo = c.promotions.create("Sale", promotion_type="percentage_off", percentage_off=0.2)
    c.promotions.activate(promo.id)
    applied = c.promotions.apply(100.0, currency="USD")
    level = c.price_levels.create("Gold", "GOLD", adjustment_type="percentage_discount",
                                  adjustment_value="10", currency="USD")
    return [promo, c.promotions.create_coupon(promo.id, "SAVE20"), applied, *applied.applied_promotions,
            level, c.price_levels.create("Base", "BASE")]


def tax(c):
    state = c.tax.create_jurisdiction("Testland", "ZZ-TL", "US", level="state", state_code="CA")
    rate = c.tax.create_rate(state.id, 0.0725, "CA sales", "2026-01-01")
    return [state, rate]


def returns(c):
    _, _, order = sale(c)
    order = c.orders.ship(order.id)
    ret = c.returns.create(order.id, "damaged", [ke.CreateReturnItemInput(order.items[0].id, 1)])
    return [ret]


def customers_area(c):
    customer, product, _ = sale(c)
    segment = c.segments.create("VIP", description="best")
    review = c.reviews.create(product.id, customer.id, 5, title="Great")
    wishlist = c.wishlists.create(customer.id, "Gifts")
    item = c.wishlists.add_item(wishlist.id, product.id, note="red")
    company = c.companies.create("Acme", email="ap@acme.example", payment_terms_days=30)
    contact = c.companies.create_contact("Eve", email="eve@acme.example", company_ids=[company.id])
    return [segment, review, wishlist, item, company, contact]


def ledger_and_assets(c):
    account = c.general_ledger.create_account("1000", "Cash", "asset")
    period = c.general_ledger.create_period("Jan", 2027, 1, "2027-01-01", "2027-01-31")
    asset = c.fixed_assets.create("Van", "vehicle", "2026-01-01", "30000.00", "5000.00", 60, "straight_line")
    return [account, period, asset]


def warehouse_and_stock(c):
    house = c.warehouse.create_warehouse("WH1", "Main")
    location = c.warehouse.create_location(house.id, "A-1")
    item = c.inventory.create_item("BOX-1", "Box", initial_quantity=5)
    return [house, location, item, c.inventory.get_stock("BOX-1")]


def procurement(c):
    supplier = c.purchase_orders.create_supplier("Parts Co", email="sales@parts.example")
    order = c.purchase_orders.create(supplier.id)
    plan = c.subscriptions.create_plan("M", "Monthly", 9.5)
    program = c.loyalty.create_program("Beans", 10)
    return [supplier, order, plan, program]


def manufacturing_and_quality(c):
    _, product, _ = sale(c)
    bom = c.bom.create("Tee kit", product.id)
    component = c.bom.add_component(bom.id, "Cotton", 2.0, component_sku="COT-1")
    work = c.work_orders.create(product.id, 3)
    unit = c.serials.create("TEE-1", serial="SN-1")
    hold = c.quality.create_hold("TEE-1", "stain", 1)
    return [bom, component, work, unit, hold]


def receivables_and_agents(c):
    customer, _, _ = sale(c)
    invoice = c.invoices.create(customer.id)
    memo = c.accounts_receivable.create_credit_memo(customer.id, 5.0, "goodwill")
    identity = c.erc8004.register_identity("eip155:1:0xabc", "42", "https://agent.example/card.json")
    entry = c.activity_logs.record("customer", customer.id, "called", "asked about an order")
    return [invoice, memo, identity, entry]


AREAS = [catalog_and_customers, payments_and_refunds, stored_value, carts_and_checkout, shipping, pricing,
         tax, returns, customers_area, ledger_and_assets, warehouse_and_stock, procurement,
         manufacturing_and_quality, receivables_and_agents]


def mismatches(record, classes, depth=0):
    """Attributes whose value is not of the stub's type, following nested
    records one level down."""
    name = type(record).__name__
    wrong = {}
    for attr, (annotation, _) in stub_attributes(classes[name]).items():
        value = getattr(record, attr)
        if not value_fits(value, annotation):
            wrong[f"{name}.{attr}"] = (__import__("ast").unparse(annotation), repr(value)[:80])
        elif depth == 0:
            for nested in value if isinstance(value, list) else [value]:
                if type(nested).__name__ in classes and type(nested).__module__ == "builtins" \
                        and hasattr(ke, type(nested).__name__):
                    wrong.update(mismatches(nested, classes, depth + 1))
    return wrong


@pytest.mark.parametrize("area", AREAS, ids=lambda f: f.__name__)
def test_record_attributes_hold_the_stubs_types(area, commerce, stub_tree):
    classes = stub_classes(stub_tree)
    records = area(commerce)
    assert records and all(type(r).__name__ in classes for r in records)
    wrong = {}
    for record in records:
        wrong.update(mismatches(record, classes))
    assert wrong == {}


def test_the_sample_covers_many_record_classes():
    seen = {type(r).__name__ for area in AREAS for r in area(ke.Commerce(":memory:"))}
    assert len(seen) >= 40, sorted(seen)


@pytest.mark.parametrize("area", AREAS, ids=lambda f: f.__name__)
def test_read_only_attributes_refuse_assignment(area, commerce, stub_tree):
    classes = stub_classes(stub_tree)
    writable_refused, read_only_taken = [], []
    for record in area(commerce):
        for attr, (_, read_only) in stub_attributes(classes[type(record).__name__]).items():
            value = getattr(record, attr)
            try:
                setattr(record, attr, value)
                taken = True
            except (AttributeError, TypeError):
                taken = False
            if read_only and taken:
                read_only_taken.append(f"{type(record).__name__}.{attr}")
            if not read_only and not taken:
                writable_refused.append(f"{type(record).__name__}.{attr}")
    assert (read_only_taken, writable_refused) == ([], [])
