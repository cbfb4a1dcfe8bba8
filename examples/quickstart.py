"""Quick start: the README's sale, then a tour of every area.

Opens with the shop of the README's quick start (a product, a customer, a
cart checked out, the payment, the shipment, a refund), then canonicalises
and hashes JSON the way the event-sync protocol does, and goes on through the
other areas on the same database file.
"""
import os
import tempfile

import kestrune_embedded as ke

path = os.path.join(tempfile.mkdtemp(), "shop.db")
shop = ke.Commerce(path)  # one SQLite file, made on first use; ":memory:" works too

# A product with one variant, and a customer.
tee = shop.products.create("Classic Tee", "Soft cotton tee",
                           [ke.CreateProductVariantInput("TEE-RED-M", 19.99, name="Red / M")])
variant = shop.products.get_variant_by_sku("TEE-RED-M")
assert variant is not None
ann = shop.customers.create("ann@example.com", "Ann", "Lee")
print("product:", tee.name, variant.sku, variant.price_exact, "- customer:", ann.full_name)

# Ann's cart: two tees, an address, ground shipping; checking it out makes the order.
cart = shop.carts.create(customer_id=ann.id, currency="USD")
shop.carts.add_item(cart.id, ke.AddCartItemInput(variant.sku, variant.name, 2, variant.price, product_id=tee.id))
shop.carts.set_shipping_address(cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "62701", "US"))
shop.carts.set_shipping(cart.id, "ground", "4.95", carrier="UPS")
checkout = shop.carts.complete(cart.id)
order = shop.orders.get(checkout.order_id)
assert order is not None
print("order:", order.order_number, order.status, "- to pay", checkout.total_charged_exact, checkout.currency)

# The payment (checking out takes none), the parcel, and a refund of one tee.
payment = shop.payments.create_exact(checkout.total_charged_exact, currency="USD", order_id=order.id,
                                     customer_id=ann.id, payment_method="credit_card", idempotency_key="pay-" + order.id)
payment = shop.payments.complete(payment.id)
print("payment:", payment.payment_number, payment.amount_exact, payment.status)
parcel = shop.shipments.ship(shop.shipments.create(order.id, "Ann Lee", "1 Main St, Springfield, IL 62701, US",
                                                   carrier="ups", tracking_number="1Z999AA10123456784").id)
order = shop.orders.ship(order.id, tracking_number=parcel.tracking_number)
print("shipped:", parcel.shipment_number, parcel.tracking_url, "- order", order.status)
refund = shop.payments.create_refund_exact(payment.id, "19.99", reason="one tee returned")
print("refund:", refund.amount_exact, refund.status, "-", refund.reason)

# --- Hashing: JSON canonicalised and hashed as the event-sync protocol does ---
document = '{"sku": "TEE-RED-M", "price": "19.99", "tags": ["cotton", "red"], "qty": 3}'
canonical = ke.jcs_canonicalize(document)
print("\ncanonical JSON:", canonical.decode())

payloads = [document, '{"sku": "MUG-01", "qty": 1}', '{"sku": "CAP-02", "qty": 2}']
hashes = [ke.payload_plain_hash(p) for p in payloads]
for p, h in zip(payloads, hashes):
    print("payload hash:", h.hex(), "<-", p)
print("Merkle root: ", ke.merkle_root(hashes).hex())

# --- Catalog: more products beside the tee ---------------------------------
import calendar
import datetime
import json
import uuid
from typing import Any

shop_path = path  # the quick start's file
Variant = ke.CreateProductVariantInput
shop.products.create("Oxford Shirt", "Brushed cotton", [Variant("SHIRT-BLU-L", 39.5, name="Blue / L")])
shop.products.create("Café Mug", variants=[Variant("MUG-01", 12.0, compare_at_price=15.0)])
shop.products.create("Canvas Cap", variants=[Variant("CAP-02", 24.0)])
print(f"\ncatalog: {shop.products.count()} products")
for product in shop.products.list():
    print(" ", product, "created", product.created_at)
variant = shop.products.get_variant_by_sku("TEE-RED-M")
assert variant is not None
print("  lookup TEE-RED-M:", variant, "exact price", variant.price_exact)

# --- Customers and relationships -------------------------------------------
bob = shop.customers.create("bob@example.com", "Bob", "Ray")
print("\ncustomers:", shop.customers.count(), "-", ", ".join(c.full_name for c in shop.customers.list()))
print("found by e-mail:", shop.customers.get_by_email("bob@example.com"))

vip = shop.segments.create("VIP", rules=[ke.SegmentRuleInput("accepts_marketing", "eq", "true")])
shop.segments.add_member(vip.id, ann.id)
vip_now = shop.segments.get(vip.id)
assert vip_now is not None
print("segment", vip.name, "members:", vip_now.member_count)

acme = shop.companies.create("Acme Corp", currency="eur", payment_terms_days=30, tags=["wholesale"])
shop.companies.create_contact("Ann", last_name="Lee", email=ann.email, company_ids=[acme.id])
print("company", acme.name, acme.currency, "contacts:", [c.first_name for c in shop.companies.list_contacts(acme.id)])

tee_id = variant.product_id  # the Classic Tee, reviewed and wished for
for who, stars in ((ann, 5), (bob, 4)):
    shop.reviews.update(shop.reviews.create(tee_id, who.id, stars, verified_purchase=True).id, status="approved")
reviews = shop.reviews.get_summary(tee_id)
print("reviews:", reviews.total_reviews, "average", reviews.average_rating, "stars", reviews.rating_distribution)

wishes = shop.wishlists.create(ann.id, "Birthday")
shop.wishlists.add_item(wishes.id, tee_id, note="size M", quantity=2)
wished = shop.wishlists.get(wishes.id)
assert wished is not None
print("wishlist", wishes.name, "items:", [(i.note, i.quantity) for i in wished.items])

shop.activity_logs.record("customer", ann.id, "segment_joined", "Ann joined VIP", actor_kind="system",
                          metadata='{"segment": "VIP"}')
print("activity:", [(e.action, e.metadata) for e in shop.activity_logs.history_for_subject("customer", ann.id)])

# --- Orders: Ann orders two tees and a mug, and the order ships -------------
Line = ke.CreateOrderItemInput
mug = shop.products.get_variant_by_sku("MUG-01")
assert mug is not None
order = shop.orders.create(ann.id, [Line(variant.sku, variant.name, 2, variant.price, product_id=tee_id),
                                    Line(mug.sku, "Café Mug", 1, mug.price, product_id=mug.product_id)],
                           currency="usd", notes="gift wrap")
print("\norder", order, "lines:", order.items)

# --- Payment: Ann pays the order in full, then one tee is refunded ---------
payment = shop.payments.create_exact(order.total_amount_exact, currency="usd", order_id=order.id,
                                     customer_id=ann.id, payment_method="paypal",
                                     idempotency_key="demo-ann-1")
payment = shop.payments.complete(payment.id)
print("payment:", payment, "for", order.order_number)

shipped = shop.orders.ship(order.id, tracking_number="1Z999AA10123456784")
print("shipped:", shipped.status, "tracking", shipped.tracking_number, "version", shipped.version)
print("orders:", shop.orders.count(), "-", [(o.order_number, o.status, o.total_amount_exact) for o in shop.orders.list()])
refund = shop.payments.create_refund_exact(payment.id, "19.99", reason="one tee returned")
print("refund:", refund)

# --- Shipping and returns: the parcel, rates for a destination, a return ----
parcel = shop.shipments.create(order.id, "Ann Lee", "1 Main St, Springfield, IL 62701, US", carrier="ups",
                               tracking_number="1Z999AA10123456784")
parcel = shop.shipments.ship(parcel.id)
print("\nshipment", parcel, "track at", parcel.tracking_url)
domestic = shop.shipping_zones.create("US mainland", countries=["US"], priority=10)
shop.shipping_zones.create_method(domestic.id, "Ground", "flat", "5.95", "USD", carrier="ups",
                                  min_delivery_days=3, max_delivery_days=5)
shop.shipping_zones.create_method(domestic.id, "Free over 50", "price_based", "0", "USD",
                                  conditions=[ke.ShippingCondition("0", min_price="50")])
for rate in shop.shipping_zones.calculate_rates("US", "USD", region="IL", order_total="52.97"):
    print("  rate:", rate.method_name, rate.rate, rate.currency)
tee_line = next(i for i in order.items if i.sku == variant.sku)
back = shop.returns.create(order.id, "defective", [ke.CreateReturnItemInput(str(tee_line.id), 1)],
                           idempotency_key="demo-return-1")
back = shop.returns.approve(back.id)
print("return of one tee:", back.reason, back.status, "version", back.version)

# --- Invoicing and receivables: Ann's invoice, a credit memo, the aging ------
# Invoices.create raises the header only: no lines are copied from the order,
# so its amounts start at 0 and the aging has nothing open to age.
invoice = shop.invoices.create(ann.id, order_id=order.id, billing_email=ann.email)
invoice = shop.invoices.send(invoice.id)
print("\ninvoice", invoice, "for", order.order_number, "due", invoice.due_date[:10])
memo = shop.accounts_receivable.create_credit_memo(ann.id, 19.99, "returned_goods")
print("credit memo", memo.credit_memo_number, memo.amount, memo.reason, memo.status)
aging = shop.accounts_receivable.get_aging_summary()
print("aging: current", aging.current, "1-30", aging.days_1_30, "31-60", aging.days_31_60,
      "61-90", aging.days_61_90, "over 90", aging.days_over_90, "total", aging.total,
      "- DSO", shop.accounts_receivable.get_dso())

# --- Stored value ------------------------------------------------------------
card = shop.gift_cards.create("50.00", "usd", recipient_email=bob.email)
shop.gift_cards.charge(card.id, "12.00", reference_id="MUG-01")
card_now = shop.gift_cards.get(card.id)
assert card_now is not None
print("gift card", card.code, "balance", card_now.current_balance)
credit = shop.store_credits.create(bob.id, "10.00", "USD", reason="compensation")
applied = shop.store_credits.apply(credit.id, "4.00")
credit_now = shop.store_credits.get(credit.id)
assert credit_now is not None
print("store credit applied:", applied.amount, "left", credit_now.current_balance)

# --- Cart and checkout: Bob fills a cart as a guest and checks it out -------
cart = shop.carts.create(customer_email=bob.email, currency="usd")
cart = shop.carts.add_item(cart.id, ke.AddCartItemInput(mug.sku, "Café Mug", 2, mug.price, product_id=mug.product_id))
cart = shop.carts.set_shipping_address(cart.id, ke.CartAddress("Bob", "Stone", "2 Elm St", "Portland", "97201", "US"))
cart = shop.carts.set_shipping(cart.id, "ground", "4.95", carrier="USPS")
print("\ncart", cart, "lines:", cart.items)
# The checkout runs as a governed command: judged by the host's policy, done
# once per idempotency key (a key the caller alone holds), and answered with a
# stored, hash-chained receipt.
commit = {"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": str(uuid.uuid4()),
          "command_type": "checkout.commit", "principal": {"id": "storefront", "kind": "system", "tenant_id": "demo"},
          "store_id": "main",
          "mode": "apply", "issued_at": datetime.datetime.now(datetime.timezone.utc).isoformat(),
          "payload": {"cart_id": cart.id}}
policy: dict[str, Any] = {"version": "demo-1", "commands": {"checkout.commit": {}}}
receipt = json.loads(shop.execute_kernel_command(json.dumps(commit), json.dumps(policy)))
checkout = receipt["result"]
assert receipt["status"] == "succeeded", receipt
print("checkout.commit:", receipt["status"], "audit", receipt["audit_hash"][:12], "- order",
      shop.orders.get(checkout["order_id"]))
# --- Tax and the warehouse floor ---------------------------------------------
california = shop.tax.get_jurisdiction_by_code("US-CA")
assert california is not None
quebec = ke.TaxApi.get_canadian_tax_info("qc")
assert quebec is not None
print("\ntax in", california.name, [(r.name, r.rate) for r in shop.tax.list_rates(jurisdiction_id=california.id)],
      "- Ann exempt:", shop.tax.customer_is_exempt(ann.id),
      "- Quebec total:", quebec.total_rate)
paired = shop.print_stations.pair("Dock 1", printers=["zebra"])
shop.print_stations.enqueue_job(paired.station.id, "^XA^FDOrder " + order.order_number + "^FS^XZ",
                                printer_name="zebra")
label = shop.print_stations.next_job(paired.station.id)
assert label is not None
print("label for", order.order_number, label.status, "->", shop.print_stations.complete_job(label.id, True).status)

# --- Ledger and fixed assets: the chart, this month's period, a van ---------
# Depreciation posted from Python is dated today, so this month's period is
# opened first; the month-end close is only rehearsed (a dry run writes nothing).
chart = shop.general_ledger.initialize_chart_of_accounts()
today = datetime.date.today()
first_day = today.replace(day=1)
last_day = today.replace(day=calendar.monthrange(today.year, today.month)[1])
period = shop.general_ledger.create_period(first_day.strftime("%B %Y"), today.year, today.month,
                                           first_day.isoformat(), last_day.isoformat())
period = shop.general_ledger.open_period(period.id)
print("\nledger:", len(chart), "accounts from", chart[0].account_number, chart[0].name, "- period",
      period.period_name, period.status)
van = shop.fixed_assets.create("Delivery van", "vehicle", (first_day - datetime.timedelta(days=1)).isoformat(),
                               "36000.00", "6000.00", 60, "straight_line")
van = shop.fixed_assets.place_in_service(van.id, van.acquisition_date)
schedule = shop.fixed_assets.generate_schedule(van.id)
van = shop.fixed_assets.post_depreciation(van.id, 1)
print("van", van.asset_number, "over", len(schedule.entries), "months: book value", van.book_value,
      "after", van.accumulated_depreciation, "depreciation")
rehearsal = shop.general_ledger.close_month(period.id, dry_run=True)
for step in ("depreciation", "revenue_recognition", "fx_revaluation", "period_close"):
    outcome = getattr(rehearsal, step)
    print(f"  close {step}: {outcome.status}, {outcome.entry_count} entries, {outcome.total_amount}",
          *outcome.warnings)

# --- Warehouse floor: a warehouse, its locations, a lot on hold, a count -----
east = shop.warehouse.create_warehouse("EAST", "East depot", "12 Dock Rd, Newark, US")
shelf = shop.warehouse.create_location(east.id, "A-01-01", "pick")
bulk = shop.warehouse.create_location(east.id, "B-01", "bulk")
print("\nwarehouse", east.code, east.name, east.address, "locations:",
      [(loc.code, loc.location_type) for loc in shop.warehouse.get_locations_for_warehouse(east.id)])
expiry = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=20)).isoformat()
beans = shop.lots.create_lot("BEANS-1KG", "L-2026-12", 40.0, expiration_date=expiry)
soon = [lot.lot_number for lot in shop.lots.get_expiring_lots(30)]
beans = shop.lots.quarantine_lot(beans.id, "moisture check")
print("lot", beans.lot_number, beans.quantity_remaining, "expiring within 30 days:", soon, "- now", beans.status)
# The shelf is counted: nothing was recorded there, twelve mugs are found.
count = shop.cycle_counts.create(int(east.id), [ke.CycleCountLineInput("MUG-01", "0")],
                                 location_id=int(shelf.id), counted_by="Dana")
shop.cycle_counts.start(count.id)
shop.cycle_counts.record_counts(count.id, [ke.RecordCycleCountLineInput("MUG-01", "12")])
count = shop.cycle_counts.complete(count.id)
print("cycle count", count.status, [(line.sku, line.expected_quantity, line.counted_quantity, line.variance)
                                    for line in count.lines])

# --- Procurement: a new supplier's order approved, sent and received --------
roaster = shop.purchase_orders.create_supplier("Hill Roasters", email="orders@hill.example")
po = shop.purchase_orders.create(roaster.id)
po = shop.purchase_orders.submit(po.id)
po = shop.purchase_orders.approve(po.id, "purchasing lead")
po = shop.purchase_orders.send(po.id)
print("\npurchase order", po.po_number, "to", roaster.name, "is", po.status)
receipt = shop.receiving.create_receipt(east.id, supplier_id=roaster.id)
print("receipt", receipt.receipt_number, "recorded at", east.code, "-", receipt.status)

# --- Payables: the roaster's bill for that order, matched and paid ---------
# Python records the bill's header; the order's line and its totals, the
# goods that arrived and the bill's line are written the way a
# supplier-invoice import would, straight into the file, since no Python
# method takes them yet. The order's total (subtotal plus tax_amount and
# shipping_cost, less discount_amount) is what its total_amount reads and
# list(min_total=...) filters on.
import sqlite3

bill = shop.accounts_payable.create_bill(roaster.id, "2030-01-31T00:00:00Z")
with sqlite3.connect(shop_path) as db:
    line, stamp = str(uuid.uuid4()), "2030-01-02T00:00:00+00:00"
    db.execute("INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, unit_cost,"
               " line_total, created_at, updated_at) VALUES (?, ?, 'BEANS-5KG', 'Beans 5 kg', '20', '18.50', '370',"
               " ?, ?)", (line, po.id, stamp, stamp))
    db.execute("UPDATE purchase_orders SET subtotal = '370', total = '370', updated_at = ? WHERE id = ?",
               (stamp, po.id))
    db.execute("UPDATE receipts SET reference_id = ?, status = 'received' WHERE id = ?", (po.id, receipt.id))
    db.execute("INSERT INTO receipt_items (id, receipt_id, line_number, sku, po_line_id, expected_quantity,"
               " received_quantity, created_at, updated_at) VALUES (?, ?, 1, 'BEANS-5KG', ?, '20', '20', ?, ?)",
               (str(uuid.uuid4()), receipt.id, line, stamp, stamp))
    db.execute("INSERT INTO ap_bill_items (id, bill_id, line_number, description, quantity, unit_price, amount,"
               " po_line_id, created_at) VALUES (?, ?, 1, 'Beans 5 kg', '20', '18.50', '370.00', ?, ?)",
               (str(uuid.uuid4()), bill.id, line, stamp))
    db.execute("UPDATE ap_bills SET purchase_order_id = ?, subtotal = '370.00', total_amount = '370.00',"
               " amount_due = '370.00' WHERE id = ?", (po.id, bill.id))
ordered = shop.purchase_orders.get(po.id)
assert ordered is not None
print("purchase order", ordered.po_number, "totals", ordered.total_amount, "- orders of 300 or more:",
      [o.po_number for o in shop.purchase_orders.list(min_total="300")])
match = shop.accounts_payable.three_way_match(bill.id, "2")
print("bill", bill.bill_number, "matched against", po.po_number, "->", match.match_status,
      [(m.billed_quantity, m.received_quantity, m.issues) for m in match.lines])
shop.accounts_payable.approve_bill(bill.id)
bill = shop.accounts_payable.pay_bill(bill.id, 370.0, "ach")
print("paid", bill.amount_paid, "- status", bill.status, "- still due", bill.amount_due)

# --- Subscriptions, credit and loyalty for Ann ------------------------------
coffee = next(plan for plan in shop.subscriptions.list_plans() if plan.code == "MONTHLY-COFFEE")
subscription = shop.subscriptions.subscribe(ann.id, coffee.id, skip_trial=True)
print("\nsubscription", subscription.subscription_number, "to", coffee.name, subscription.status,
      "- cycles:", [(c.cycle_number, c.total, c.status) for c in shop.subscriptions.list_billing_cycles(subscription_id=subscription.id)])
shop.credit.create_credit_account(ann.id, 500.0)
check = shop.credit.check_credit(ann.id, order.total_amount)
print("credit check for", order.order_number, "approved:", check.approved, "- available", check.available_credit)
club = shop.loyalty.create_program("Bean Club", 1)
member = shop.loyalty.enroll(ann.id, club.id)
shop.loyalty.adjust_points(member.id, 120, "earn", description="first order")
member_now = shop.loyalty.get_account(member.id)
assert member_now is not None
print("loyalty:", member_now.points_balance, "points in", club.name)

# --- Agents: an ERC-8004 identity for a buying agent, rated by two clients ---
# The registry mirrors what it is told: the feedback values are the clients'
# word, summed at the largest scale (4.5 and 5 make 9.5, "95" with 1 decimal).
agents = shop.erc8004
registry = "eip155:8453:0x8004a6090Cd10A7288092483047B097295Fb8847"
buyer = agents.register_identity(registry, "42", "https://agents.example/42.json", agent_wallet="0xB0B0",
                                 wallet_proof_type="eip712", wallet_proof_chain_id="8453")
print("\nagent", buyer.agent_id, "wallet", buyer.agent_wallet, "proof", buyer.wallet_proof_type,
      "on chain", buyer.wallet_proof_chain_id)
agents.give_feedback(registry, "42", "0xC1", "45", 1, tag1="delivery")
agents.give_feedback(registry, "42", "0xC2", "5", 0, tag1="delivery")
feedback = agents.feedback_summary(registry, "42", ["0xC1", "0xC2"])
print("rated by", feedback.count, "clients: total", feedback.summary_value, "with", feedback.summary_value_decimals,
      "decimal(s)")

# --- Agents: an escrow held for a seller, disputed, split by an arbiter -----
# Governed commands: the host's policy (examples/escrow_policy.json) names the
# capability each command needs; every answer is a receipt, chained in the
# audit log. No money moves: the rows record who holds what.

escrow_policy = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "escrow_policy.json")).read()
CAPS = ["dispute.evidence", "dispute.file", "dispute.resolve", "escrow.create", "escrow.flag", "escrow.fund",
        "escrow.refund", "escrow.release"]


def governed(command_type: str, payload: dict[str, Any], principal: dict[str, str]) -> Any:
    envelope = {"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": str(uuid.uuid4()),
                "command_type": command_type, "principal": dict(principal, tenant_id="demo", capabilities=CAPS),
                "store_id": "main", "mode": "apply", "issued_at": "2026-01-01T00:00:00Z", "payload": payload}
    return json.loads(shop.execute_kernel_command(json.dumps(envelope), escrow_policy))


def days_ahead(days: int) -> str:
    return (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days)).strftime(
        "%Y-%m-%dT%H:%M:%SZ")


ops = {"id": "treasury-bot", "kind": "agent", "delegated_by": "host"}
buying_agent = {"id": "buyer-bot", "kind": "agent", "delegated_by": "0xB0B0"}
arbiter = {"id": "arbiter-ann", "kind": "human"}
held = governed("a2a.escrow.create", {"buyer_address": "0xB0B0", "seller_address": "0x5E11", "amount": "120.00",
                                      "asset": "USDC", "network": "base", "expires_at": days_ahead(14)}, ops)["result"]
governed("a2a.escrow.fund", {"escrow_id": held["id"]}, ops)
claim = governed("a2a.dispute.file", {"escrow_id": held["id"], "claimant_address": "0xB0B0",
                                      "reason": "half the beans arrived", "category": "partial_delivery",
                                      "evidence_deadline": days_ahead(3), "review_deadline": days_ahead(7)}, buying_agent)
verdict = governed("a2a.dispute.resolve", {"dispute_id": claim["result"]["id"], "resolution_type": "split",
                                           "buyer_amount": "60.00", "seller_amount": "60"}, arbiter)
print("\nescrow", held["amount_decimal"], held["asset"], "dispute", claim["result"]["id"], "->",
      verdict["result"]["dispute"]["status"], "buyer", verdict["result"]["dispute"]["buyer_amount"],
      "seller", verdict["result"]["dispute"]["seller_amount"], "- escrow", verdict["result"]["escrow"]["status"])

# --- Analytics and integrations: today's sales, a carrier name translated ----
# The reports read what the shop recorded; a fraud review names its reviewer
# as the host program says.
sales = shop.analytics.sales_summary("today")
print("\nsales today:", sales.order_count, "orders,", sales.items_sold, "items, revenue", sales.total_revenue,
      "average", sales.average_order_value)
carriers = shop.integration_mappings
carriers.create("marketplace", "carrier", "name", "UPS Ground", "ups_ground")
print("marketplace carrier 'UPS Ground' is", carriers.resolve("marketplace", "carrier", "name", "UPS Ground"))

# --- Serials and quality: a unit serialised, inspected and held -------------
# A status word the engine does not know is refused, never read as "available".
unit = shop.serials.create("GRINDER-1")
unit = shop.serials.change_status(unit.id, "quarantine")
print("\nunit", unit.serial, "of", unit.sku, "is", unit.status)
inspection = shop.quality.create_inspection("serial", unit.id, "final", inspector_id="qc lead")
inspection = shop.quality.complete_inspection(inspection.id)
print(inspection, "- no items judged yet, so still under way")
hold = shop.quality.create_hold(unit.sku, "burr alignment check", 1.0)
hold = shop.quality.release_hold(hold.id, "qc lead", release_notes="aligned")
print("hold on", hold.sku, "for", repr(hold.reason), "released; a second release is refused")

# --- Manufacturing: a bill of materials for the mug and a production batch ---
mug_bom = shop.bom.create("Café Mug", mug.product_id, revision="B")
shop.bom.add_component(mug_bom.id, "Stoneware body", 1)
shop.bom.add_component(mug_bom.id, "Glaze (kg)", 0.05, unit_of_measure="kg")
mug_bom = shop.bom.activate(mug_bom.id)
print("\n" + repr(mug_bom), "components:", shop.bom.get_components(mug_bom.id))
build = shop.work_orders.create(mug.product_id, 24, bom_id=mug_bom.id, priority="high")
build = shop.work_orders.complete(shop.work_orders.start(build.id).id, 10)
print(build, "priority", build.priority)
run = shop.production_batches.create("Mug run 1", work_order_ids=[build.id],
                                     scheduled_start="2026-03-02T08:00:00+01:00")
print("batch", run.name, run.status, "starts", run.scheduled_start, "work orders", len(run.work_order_ids))

# --- Costing and revenue: the stock valued, a three-month contract earned ----
# Forty mugs are on hand at 5.00; twenty more arrive at 6.50, so the moving
# average becomes (40 x 5.00 + 20 x 6.50) / 60 = 5.50. Receiving does not
# change the balance here: update_average_cost weighs the stock on hand as
# held before the receipt.
shop.inventory.create_item("MUG-01", "Café Mug", initial_quantity=40)
costs = shop.cost_accounting
costs.set_item_cost("MUG-01", standard_cost=5.0)
mug_cost = costs.update_average_cost("MUG-01", 20, 6.5)
print("\nmug cost: standard", mug_cost.standard_cost, "average", mug_cost.average_cost, "last", mug_cost.last_cost)
for method in ("average", "standard"):
    valuation = costs.get_inventory_valuation(method)
    print(f"  stock valued by {method}: {valuation.total_quantity} units worth {valuation.total_value}")
# Support sold to Ann for 300.00 over three months, recognised month by month.
rr = shop.revenue_recognition
support = ke.PerformanceObligationInput("Support, three months", "300.00", "ratable_over_time",
                                        recognition_start=first_day.isoformat(),
                                        recognition_end=(first_day + datetime.timedelta(days=62)).isoformat())
contract = rr.create_contract(ann.id, "300.00", first_day.isoformat(), [support])
contract = rr.update_contract(contract.id, status="active")
obligation = contract.obligations[0]
plan = rr.generate_schedule(obligation.id)
print("contract", contract.contract_number, "schedule:", [(e.period_start, e.amount) for e in plan.entries])
for entry in plan.entries:
    earned = rr.recognize(obligation.id, entry.period_start)
    print("  through", entry.period_start, "recognised", earned.recognized_total, "deferred", earned.deferred_total)
earned_contract = rr.get_contract(contract.id)
assert earned_contract is not None
print("contract is", earned_contract.status)
