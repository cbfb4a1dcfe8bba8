"""A page of records with lines reads the lines of the whole page at once.

Each list below answers records that carry lines (a cart's items, a
contract's obligations, a zone method's conditions, ...). A list that reads
each record's lines by a statement of its own runs one more statement for
every record of the page, and a page of 50 then runs 51 or 101 statements
where two would do. Each list is called on a page of two records and again
on a page of six (each record with two lines): the statements the engine
ran must be the same in number, the rows and their lines as many as were
made."""
import uuid

import pytest

import kestrune_embedded as ke
from statement_trace_support import StatementRecorder

FIRST, LATER = 2, 4  # records of the first page, and added for the longer one


def _cart(shop, ctx, n):
    cart = shop.carts.create(customer_id=ctx["customer"], currency="USD")
    for sku in ("A", "B"):
        shop.carts.add_item(cart.id, ke.AddCartItemInput(f"{sku}-{n}", "Item", 1, "9.99"))


def _order(shop, ctx, n):
    return shop.orders.create(ctx["customer"], [ke.CreateOrderItemInput("HOT", "Hot", 1, 9.99),
                                                ke.CreateOrderItemInput("COLD", "Cold", 2, 4.5)])


def _return(shop, ctx, n):
    order = _order(shop, ctx, n)
    shop.orders.ship(order.id)
    shop.returns.create(order.id, "defective", [ke.CreateReturnItemInput(i.id, 1) for i in order.items])


def _invoice(shop, ctx, n):
    order = _order(shop, ctx, n)
    shop.invoices.create(ctx["customer"], order_id=order.id)


def _shipment(shop, ctx, n):
    order = _order(shop, ctx, n)
    shop.shipments.create(order.id, "Ann Lee", "1 Main St, Springfield")


def _inbound(shop, ctx, n):
    shop.inbound_shipments.create(ctx["supplier"], [ke.InboundShipmentItemInput(ctx["product"], "HOT", "5"),
                                                    ke.InboundShipmentItemInput(ctx["product"], "COLD", "2")])


def _transfer(shop, ctx, n):
    shop.transfer_orders.create(ctx["warehouse_a"], ctx["warehouse_b"],
                                [ke.TransferOrderItemInput(ctx["product"], "1"),
                                 ke.TransferOrderItemInput(ctx["other_product"], "2")])


def _vendor_return(shop, ctx, n):
    shop.vendor_returns.create(ctx["supplier"], [ke.VendorReturnItemInput(ctx["product"], "1", "4.00"),
                                                 ke.VendorReturnItemInput(ctx["other_product"], "2", "3.00")])


def _purchase_order(shop, ctx, n):
    shop.purchase_orders.create(ctx["supplier"])


def _subscription(shop, ctx, n):
    plan = shop.subscriptions.create_plan(f"PLAN-{n}", "Monthly", 12.0)
    shop.subscriptions.activate_plan(plan.id)
    shop.subscriptions.subscribe(ctx["customer"], plan.id)


def _plan(shop, ctx, n):
    shop.subscriptions.create_plan(f"CODE-{n}", "Monthly", 12.0)


def _inspection(shop, ctx, n):
    shop.quality.create_inspection("order", str(uuid.uuid4()), "incoming")


def _work_order(shop, ctx, n):
    shop.work_orders.create(ctx["product"], 10.0)


def _bom(shop, ctx, n):
    bom = shop.bom.create(f"Blend {n}", ctx["product"])
    for name in ("Beans", "Bag"):
        shop.bom.add_component(bom.id, name, 1.0)


def _cycle_count(shop, ctx, n):
    shop.cycle_counts.create(ctx["warehouse"], [ke.CycleCountLineInput("HOT", "10"), ke.CycleCountLineInput("COLD", "5")])


def _stock_snapshot(shop, ctx, n):
    shop.stock_snapshots.capture([ke.CaptureStockLineInput(ctx["product"], "HOT", "10", "10"),
                                  ke.CaptureStockLineInput(ctx["other_product"], "COLD", "5", "5")])


def _wishlist(shop, ctx, n):
    wishlist = shop.wishlists.create(ctx["customer"], f"Later {n}")
    shop.wishlists.add_item(wishlist.id, ctx["product"])
    shop.wishlists.add_item(wishlist.id, ctx["other_product"])


def _program(shop, ctx, n):
    shop.loyalty.create_program(f"Club {n}", 1, tiers=[ke.LoyaltyTierInput("Bronze"),
                                                       ke.LoyaltyTierInput("Gold", 100)])


def _contract(shop, ctx, n):
    shop.revenue_recognition.create_contract(
        ctx["customer"], "100.00", "2026-01-01",
        [ke.PerformanceObligationInput("Beans", "60.00", "point_in_time"),
         ke.PerformanceObligationInput("Cups", "40.00", "point_in_time")])


def _segment(shop, ctx, n):
    shop.segments.create(f"Regulars {n}", rules=[ke.SegmentRuleInput("total_spent", "gt", "10"),
                                                 ke.SegmentRuleInput("order_count", "gt", "1")])


def _zone_method(shop, ctx, n):
    shop.shipping_zones.create_method(ctx["zone"], f"Post {n}", "flat", "5.00", "USD",
                                      conditions=[ke.ShippingCondition("5.00", max_weight="1"),
                                                  ke.ShippingCondition("9.00", min_weight="1")])


def _custom_type(shop, ctx, n):
    shop.custom_objects.create_type(f"note_{n}", "Note", fields=[ke.CustomFieldDefinitionInput("title", "string"),
                                                                 ke.CustomFieldDefinitionInput("body", "string")])


def _search_config(shop, ctx, n):
    shop.search_config.create(f"Config {n}", searchable_fields=[ke.SearchFieldInput("name", 2.0),
                                                                ke.SearchFieldInput("description", 1.0)])


def _company(shop, ctx, n):
    shop.companies.create(f"Cafe {n}", tags=["wholesale", "north"])


def _station(shop, ctx, n):
    shop.print_stations.pair(f"Till {n}", printers=["front", "back"])


def _batch(shop, ctx, n):
    orders = [shop.work_orders.create(ctx["product"], 1.0).id for _ in range(2)]
    shop.production_batches.create(f"Batch {n}", work_order_ids=orders)


# (list, its call, the record maker, the lines of a record)
LISTS = [
    ("carts.list", lambda s: s.carts.list(), _cart, lambda r: r.items),
    ("orders.list", lambda s: s.orders.list(), _order, lambda r: r.items),
    ("invoices.list", lambda s: s.invoices.list(), _invoice, None),
    ("returns.list", lambda s: s.returns.list(), _return, None),
    ("shipments.list", lambda s: s.shipments.list(), _shipment, None),
    ("inbound_shipments.list", lambda s: s.inbound_shipments.list(), _inbound, lambda r: r.items),
    ("transfer_orders.list", lambda s: s.transfer_orders.list(), _transfer, lambda r: r.items),
    ("vendor_returns.list", lambda s: s.vendor_returns.list(), _vendor_return, lambda r: r.items),
    ("purchase_orders.list", lambda s: s.purchase_orders.list(), _purchase_order, None),
    ("subscriptions.list", lambda s: s.subscriptions.list(), _subscription, None),
    ("subscriptions.list_plans", lambda s: s.subscriptions.list_plans(), _plan, None),
    ("quality.list_inspections", lambda s: s.quality.list_inspections(), _inspection, None),
    ("work_orders.list", lambda s: s.work_orders.list(), _work_order, None),
    ("bom.list", lambda s: s.bom.list(), _bom, None),
    ("cycle_counts.list", lambda s: s.cycle_counts.list(), _cycle_count, lambda r: r.lines),
    ("stock_snapshots.list", lambda s: s.stock_snapshots.list(), _stock_snapshot, None),
    ("wishlists.list", lambda s: s.wishlists.list(), _wishlist, lambda r: r.items),
    ("loyalty.list_programs", lambda s: s.loyalty.list_programs(), _program, lambda r: r.tiers),
    ("revenue_recognition.list_contracts", lambda s: s.revenue_recognition.list_contracts(), _contract,
     lambda r: r.obligations),
    ("segments.list", lambda s: s.segments.list(), _segment, lambda r: r.rules),
    ("shipping_zones.list_methods", lambda s: s.shipping_zones.list_methods(), _zone_method,
     lambda r: r.conditions),
    ("custom_objects.list_types", lambda s: s.custom_objects.list_types(), _custom_type, lambda r: r.fields),
    ("search_config.list", lambda s: s.search_config.list(), _search_config, lambda r: r.searchable_fields),
    ("companies.list", lambda s: s.companies.list(), _company, lambda r: r.tags),
    ("print_stations.list_stations", lambda s: s.print_stations.list_stations(), _station, lambda r: r.printers),
    ("production_batches.list", lambda s: s.production_batches.list(), _batch, lambda r: r.work_order_ids),
]


@pytest.fixture(scope="module")
def traced_shop(tmp_path_factory):
    recorder = StatementRecorder()
    recorder.install()
    try:
        shop = ke.Commerce(str(tmp_path_factory.mktemp("lines") / "shop.db"))
        shop.inventory.create_item("HOT", "Best seller", initial_quantity=1000)
        shop.inventory.create_item("COLD", "Other", initial_quantity=1000)
        ctx = {
            "customer": shop.customers.create("ann@example.com", "Ann", "Lee").id,
            "supplier": shop.purchase_orders.create_supplier("Hill Roasters").id,
            "product": shop.products.create("Beans").id,
            "other_product": shop.products.create("Cups").id,
            "warehouse_a": str(uuid.uuid4()),
            "warehouse_b": str(uuid.uuid4()),
            "zone": shop.shipping_zones.create("Home").id,
            "warehouse": int(shop.warehouse.create_warehouse("MAIN", "Main").id),
        }
        yield shop, ctx, recorder
    finally:
        recorder.uninstall()


@pytest.mark.parametrize("label, call, make, lines", LISTS, ids=[row[0] for row in LISTS])
def test_a_page_reads_its_lines_in_statements_that_do_not_grow_with_it(traced_shop, label, call, make, lines):
    shop, ctx, recorder = traced_shop
    for n in range(FIRST):
        make(shop, ctx, n)
    short, short_statements = recorder.every_statement_of(lambda: call(shop))
    for n in range(FIRST, FIRST + LATER):
        make(shop, ctx, n)
    long, long_statements = recorder.every_statement_of(lambda: call(shop))
    # other rows' makers may add records to a list (an order to the orders)
    assert len(short) >= FIRST and len(long) - len(short) == LATER, label
    if lines is not None:
        assert [len(lines(r)) for r in long] == [2] * len(long), label
    assert len(long_statements) == len(short_statements), (
        f"{label}: {len(short_statements)} statements for {FIRST} records, {len(long_statements)} for "
        f"{FIRST + LATER}:\n" + "\n".join(long_statements))
