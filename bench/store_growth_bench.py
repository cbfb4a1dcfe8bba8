"""What the calls whose cost grew with rows they do not return cost in a store
of 1,000, 30,000 and 300,000 orders, what the everyday writes and a checkout
cost with the indexes that made those calls flat, and what a till waits
beside a dashboard.

The stores. One day of trade is made through the engine's own calls on a
new file: 1,000 orders (700 by Orders.create, 300 checked out from carts),
each with a line of the one best-seller HOT and one of 20 other SKUs; one
customer places one order in five, 160 others the rest; a payment per order,
100 orders shipped and 20 of them returned; 100 gift cards, 3 lots of HOT,
30 serials, 100 subscriptions (one of the regular customer's, one in ten
cancelled), 50 abandoned carts, 100 stock adjustments, 3 purchase orders of
the one supplier with a receipt and a bill each (due a month later), 30
invoices, nine in ten paid. That day is then copied back in time with host
SQL (Python's sqlite3) until the file holds the size asked for: every id
outside the shared ones (the regular customer, the supplier, the plan) gets
the day's prefix, every stored date moves back a day per copy, every unique
text is numbered; the invoices of days more than a month old and the bills
past their due date are then paid. Then a shipped order of 100,000 units for
returns.create and a bill of a purchase order with its receipt for the
three-way match are added.

The files are made once by whichever build runs the script (its schema) and
kept in --dir; every run measures a copy, so the builds before the growth
indexes and after them measure the same files (a later build adds its
indexes when it opens the copy: that time and the file's growth are
printed). Make them with the oldest build to be compared.

    python bench/store_growth_bench.py [--dir DIR] [--sizes 1000,30000,300000]
                                       [--save out.json] [--baseline before.json]
                                       [--indexes] [--till] [--writes 1000,300000]
                                       [--write-rounds N] [--upgrade-base PYTHON]
                                       [--one-filter 1000,20000] [--revocation 1000,300000]

Medians of calls alternated between the stores in one process (ms). Goal:
each call within 1.5x between 1,000 and 300,000 orders, a day's reports
within 2x; the whole-file reports (30 days of the 30,000-order file, all
time of the 300,000) no more than 1.2x slower than before. --writes times
the everyday writes and a checkout (a cart made, filled with two lines,
given both addresses and completed, then paid: 8 calls), and the everyday
writes of the tables 084 gives an index (each grown first, in a copy, to as
many rows as the store has orders: PAGE_TABLES), on copies of each store
given: as migrated, with the schema before 084 (without 084's indexes, the
ones it dropped made again), before 083 (without 083's and 084's, the two
083 dropped made again too), without 082's indexes (and the later ones),
without 080's and 082's (and the later ones), and with the schema of the
build before 080 (the same, with the indexes 082 dropped made again), all
on this build's code, alternated a call at a time, every index of the
grown tables made again in each copy so that they are laid out alike; goal:
within 1.05x of the schema before 084. --one-filter times the pages of two filters beside 1,000 and 20,000
rows of the one filter that the other excludes (the feedback's of a tag
among them), on files the running build makes. (Timings of two builds in two
processes moved by up to 1.6x with the machine's load; the copies of one
process are compared instead.) bench_checkout_index_steps_bench counts what
each index costs a checkout in SQLite's steps. --indexes compares, on
copies, the covering period index with a plain orders(created_at) and with
none; --till times a till's orders.get and orders.create alone, beside a
dashboard refreshing sales_summary("today") on the same Commerce, and beside
one on a Commerce of its own.

Measured on the development machine (shared with other builds, so figures
move by up to 2x between runs), medians in ms at 1,000 / 30,000 / 300,000
orders, the build before 082 against this one:

    call                                   before                 after
    subscriptions.list(limit=50)           0.49 / 1.37 / 12.6     0.25 / 0.25 / 0.26
    subscriptions.list(status=active, 50)  0.40 / 7.63 / 79.8     0.21 / 0.21 / 0.21
    gift_cards.list(status=active, 50)     0.27 / 0.93 / 8.64     0.15 / 0.16 / 0.16
    carts.list(status=abandoned, 50)       1.37 / 1.81 / 7.91     1.21 / 1.30 / 1.32
    accounts_receivable.get_aging_summary  0.05 / 0.35 / 3.74     0.02 / 0.14 / 0.13
    accounts_receivable.get_dso(30)        0.04 / 0.45 / 4.93     0.03 / 0.33 / 0.35
    accounts_payable.get_overdue_bills     0.02 / 0.02 / 0.46     0.02 / 0.02 / 0.02
    accounts_payable.get_aging_summary     0.02 / 0.06 / 0.16     0.02 / 0.06 / 0.06
    analytics.inventory_movement("today")  0.24 / 1.48 / 17.9     0.26 / 0.24 / 0.24

The agings and DSO sum the open invoices and bills and the invoices of the
last 30 days: a 1,000-order store holds one day of them, the larger stores
30 days, so these grow from 1,000 to 30,000 orders with the rows they sum
and stay flat to 300,000. The calls of the earlier table (the first pages,
the day's reports) stayed flat; the whole-file reports moved within 0.98 to
1.01x at 30,000 orders in a quiet run. Writes, as migrated over the schema
before 080 (1,000 / 300,000 orders): checkout 1.06 / 1.03x, orders.create
0.98 / 1.04x, payments.create 1.00 / 1.02x, customers.create 0.99 / 1.00x,
inventory.adjust 1.07 / 1.08x, accounts_payable.create_bill 1.05 / 1.02x,
gift_cards.create 0.98 / 1.00x, subscriptions.subscribe 1.10 / 1.15x and
invoices.create 1.14 / 1.21x (the new indexes of their own tables). In
steps, a checkout costs 0.93 times what it cost on the build before 080
(2,951 against 3,179), 1.02 times this code on the schema before 080.
Opening a 300,000-order file of the build before 080 (080, 081 and 082
added) took 4.9 to 5.5 s and grew it 8.3%; making the stores took 7 s, 19 s
and 250 s.

The pages of two equality filters and return_metrics (083_two_filter_pages),
the build before 083 (its own run, saved and given as --baseline) against
this one, medians in ms at 1,000 / 30,000 / 300,000 orders; each copy is
given a paid billing cycle per subscription first (the kept stores hold
none):

    call                                          before                after
    carts.list(customer_id=, abandoned, 50)       0.10 / 1.46 / 34.7    0.08 / 0.08 / 0.08
    subscriptions.list(plan_id=, cancelled, 50)   0.05 / 1.16 / 18.4    0.02 / 0.02 / 0.02
    subscriptions.list(customer_id=, active, 50)  0.03 / 0.17 / 0.38    0.04 / 0.18 / 0.27
    list_billing_cycles(subscription_id=, paid)   0.05 / 0.98 / 16.4    0.02 / 0.03 / 0.03
    analytics.return_metrics(today)               0.36 / 6.56 / 103     0.27 / 2.44 / 21.7

return_metrics sums every order line of each SKU returned in its period,
over all time (the returned SKU here is the best-seller on every order), so
it grows with those lines: through the index of the lines by SKU with their
quantities it reads them alone, not every line of the file once per SKU.
The regular customer's active subscriptions fill the page from 30,000 orders
on. --one-filter (1,000 and 20,000 rows of the one filter, on files each
build makes): before 0.45 / 4.10, 0.34 / 5.83, 0.28 / 5.71 and 0.22 / 3.91
(9 to 20x), after 0.16 / 0.15, 0.06 / 0.05, 0.03 / 0.03 and 0.03 / 0.03, in
the order of the calls above. Writes as migrated over the schema before 083
(1,000 / 300,000 orders): checkout 1.02 / 1.01x, orders.create 1.02 /
1.04x, subscriptions.subscribe 1.09 / 1.04x (1.04 to 1.06x in a run of
1,500 alternated calls at 1,000), the others 0.94 to 1.04x on tables 083
leaves alone; in steps a checkout costs 1.012 times what it cost before 083
(the customer's-status index of the carts 23 steps, the order lines' SKU
index 12). Opening a 300,000-order file of the build before 083 took 1.6 s
and grew it 4.0%.

The first pages of one filter that no index led with (084_filter_first_pages)
are measured by the engine's cost tests in SQLite's steps
(tests/engine/database/filter_page_cost_test.cpp): beside 20,000 rows of
other values each page does the work it does beside none, where the build
before read every row of its table (80,000 steps beside 20,000 rows). The
writes of the tables 084 gives an index, grown to as many rows as the store
has orders, as migrated over the schema before 084 (--write-schemas "schema
before 084", 1,500 alternated rounds; 1,000 / 300,000 orders):
store_credits.create 0.98 / 0.98x, activity_logs.record 1.03 / 1.03x,
reviews.create 1.00 / 0.99x, quality.create_inspection 0.97 / 0.97x,
revenue_recognition.create_contract 1.01 / 1.01x, wishlists.create 1.02 /
1.02x, a work order made, started and completed 0.95 / 0.94x, loyalty.enroll
0.98 / 0.97x, fixed_assets.create 0.95 / 0.96x, erc8004.give_feedback 0.97 /
0.97x; in steps 0.975, 1.012, 0.974, 0.930, 1.022, 1.013, 0.967, 0.965,
0.962 and 0.960 (the same at both sizes). 084 leaves the other tables alone:
their writes and the checkout 0.99 to 1.01x, 1.000x in steps. With all six
schemas the copies of the 300,000-order store crowded the file cache, and
whichever writes came first in a round measured up to 1.3x on one copy and
not the other: the writes of the grown tables come last.

The feedback pages of a tag, a client or a registry not revoked, and the
activity log's filter indexes made again with the time ascending
(085_feedback_and_log_pages): the pages are measured in SQLite's steps by
filter_page_cost_test.cpp (81 steps beside 10,000 rows of other tags,
clients and registries, as beside none; the build before 085 took 50,086).
The writes, as migrated over the schema before 085 (--write-schemas
"schema before 085"; 300 alternated rounds at 1,000 orders, 600 at
300,000; 1,000 / 300,000): erc8004.give_feedback 0.83 / 0.85x (7 / 13
pages written against 18), with both tags 0.82 / 0.89x, a feedback given
and then revoked 1.08 / 1.07x (a revocation moves the row's entries from
the active half of the indexes to the revoked half: four to six entries,
where it moved two); in steps 1.083, 1.166 and 1.458x at both sizes: each
of the twelve partial indexes costs a write a few steps to test its WHERE
(and an index a row skips costs them too), where a b-tree insert, the
work, counts as one step, so the steps count more than the time does.
activity_logs.record 0.96 / 0.95x (1.000x in steps); the tables 085 leaves
alone 0.97 to 1.06x, 1.000x in steps.

The pages of an agent's or a client's feedback of one tag (--one-filter:
behind 1,000 and 20,000 feedback of that tag given to other agents by
other clients), the build before against this one, which walks the
agent's or the client's rows whatever order the indexes were made in:
read_all_feedback(agent_id=, tag1=) 0.44 / 7.66 ms before (walking the
tag's feedback, whose index 085 made last), 0.032 / 0.033 after;
(client_addresses=, tag1=) 0.28 / 8.98 before, 0.028 / 0.029 after.

--revocation times a feedback given, revoked, and both, beside 1,000 and
300,000 feedback, as migrated against the feedback's indexes of the schema
before 085 (1,500 alternated rounds; five runs): the revocation alone
1.43 to 1.59x (it moves four to six entries from the active half of the
indexes to the revoked half, where it moved two), a feedback given and
revoked 1.01 to 1.14x at 300,000 (1.00 to 1.06x at 1,000), a give 0.66 to
0.75x. The write variants above measured the two at 1.07 to 1.10x, while
writes that 085 leaves alone moved by up to 1.36x in the same run.
"""
import argparse
import json
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import kestrune_embedded as ke

ORDERS_PER_DAY = 1000
DAY_CUSTOMERS = 160
OTHER_SKUS = 20
ADDRESS = ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "62701", "US")
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
DATE = re.compile(r"^\d{4}-\d{2}-\d{2}")
# The tables a day of trade writes that the measured calls read, copied back
# in time; the catalog, the stock and the shared parties are not.
COPIED = ["customers", "orders", "order_items", "inventory_reservations", "payments", "carts", "cart_items",
          "returns", "return_items", "gift_cards", "receipts", "lots", "serial_numbers", "subscriptions",
          "purchase_orders", "ap_bills", "invoices", "inventory_transactions"]
# The kept stores' names carry the day's make-up: a day made otherwise is a
# new file, never one of an earlier make-up taken for it.
STORE_NAME = "store3-%d.db"
DAY_SUBSCRIPTIONS, DAY_GIFT_CARDS, DAY_ABANDONED, DAY_ADJUSTMENTS, DAY_INVOICES, DAY_BILLS = 100, 100, 50, 100, 30, 3
GROWTH_GOAL, DAY_REPORT_GOAL, WHOLE_FILE_GOAL, WRITE_GOAL = 1.5, 2.0, 1.2, 1.05
DAY_REPORTS = ["analytics.sales_summary(today)", "analytics.top_products(today)",
               "analytics.product_performance(today)", "analytics.order_status_breakdown(today)"]
WHOLE_FILE = ["sales_summary", "top_products", "product_performance", "order_status_breakdown",
              "revenue_by_period"]


def item(sku, quantity=1, price=9.99):
    return ke.CreateOrderItemInput(sku, "Item " + sku, quantity, price)


def one_day(shop, raw):
    """A day of trade through the engine; gives the ids shared by every day."""
    shop.inventory.create_item("HOT", "Best seller", initial_quantity=1_000_000_000)
    for k in range(OTHER_SKUS):
        shop.inventory.create_item("SKU-%02d" % k, "Item %d" % k, initial_quantity=1_000_000_000)
    regular = shop.customers.create("regular@example.com", "Rita", "Regular").id
    others = [shop.customers.create("c%d@example.com" % i, "C", "Buyer").id for i in range(DAY_CUSTOMERS)]
    supplier = shop.purchase_orders.create_supplier("Hill Roasters").id
    plan = shop.subscriptions.create_plan("BEANS", "Beans monthly", 12.0).id
    shop.subscriptions.activate_plan(plan)
    raw.execute("INSERT OR IGNORE INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')")

    def who(i):
        return regular if i % 5 == 0 else others[i % DAY_CUSTOMERS]

    orders = []
    for i in range(ORDERS_PER_DAY):
        lines = [item("HOT"), item("SKU-%02d" % (i % OTHER_SKUS), 2, 4.50)]
        if i < 700:
            orders.append(shop.orders.create(who(i), lines))
        else:
            cart = shop.carts.create(customer_id=who(i), currency="USD")
            for line in lines:
                shop.carts.add_item(cart.id, ke.AddCartItemInput(line.sku, line.name, line.quantity, line.unit_price))
            shop.carts.set_shipping_address(cart.id, ADDRESS)
            orders.append(shop.orders.get(shop.carts.complete(cart.id).order_id))
    for i, o in enumerate(orders):
        p = shop.payments.create(o.total_amount, currency="USD", order_id=o.id, customer_id=o.customer_id)
        if i % 20:
            shop.payments.complete(p.id)
    for i in range(100):
        shop.orders.ship(orders[i * 7].id)
        if i % 5 == 0:
            o = orders[i * 7]
            shop.returns.create(o.id, "defective", [ke.CreateReturnItemInput(o.items[0].id, 1)])
    for _ in range(DAY_GIFT_CARDS):
        shop.gift_cards.create("25.00", "USD")
    for j in range(3):
        shop.lots.create_lot("HOT", "HOT-LOT-%d" % j, 500.0)
    for _ in range(30):
        shop.serials.create("PUMP")
    # Subscriptions: one of the regular customer's, the rest others', one in
    # ten cancelled.
    shop.subscriptions.subscribe(regular, plan)
    for i in range(1, DAY_SUBSCRIPTIONS):
        s = shop.subscriptions.subscribe(others[i % DAY_CUSTOMERS], plan, skip_trial=True)
        if i % 10 == 0:
            shop.subscriptions.cancel(s.id, immediate=True)
    # Carts left with an item in them.
    for i in range(DAY_ABANDONED):
        cart = shop.carts.create(customer_id=others[i % DAY_CUSTOMERS], currency="USD")
        shop.carts.add_item(cart.id, ke.AddCartItemInput("HOT", "Best seller", 1, 9.99))
        shop.carts.abandon(cart.id)
    # Stock moved by hand: a count's corrections over the SKUs.
    for i in range(DAY_ADJUSTMENTS):
        shop.inventory.adjust("SKU-%02d" % (i % OTHER_SKUS), 1 if i % 2 else -1, "count")
    # Bills due a month after the day; the copies of the days whose bills
    # fell due are paid (below).
    due = time.strftime("%Y-%m-%dT00:00:00Z", time.gmtime(time.time() + 30 * 86400))
    for _ in range(DAY_BILLS):
        po = shop.purchase_orders.create(supplier).id
        receipt = shop.receiving.create_receipt("1", supplier).id
        raw.execute("UPDATE receipts SET reference_type = 'purchase_order', reference_id = ? WHERE id = ?",
                    (po, receipt))
        bill = shop.accounts_payable.create_bill(supplier, due).id
        raw.execute("UPDATE ap_bills SET total_amount = '45.00', amount_due = '45.00' WHERE id = ?", (bill,))
        raw.execute("UPDATE ap_bills SET purchase_order_id = ? WHERE id = ?", (po, bill))
    # Invoices, nine in ten paid; the copies older than a month are all paid
    # (below).
    for i in range(DAY_INVOICES):
        shop.invoices.create(orders[i].customer_id, order_id=orders[i].id)
    raw.execute("UPDATE invoices SET status = 'paid', amount_paid = total, balance_due = '0' "
                "WHERE rowid % 10 <> 0")
    return {"regular": regular, "supplier": supplier, "plan": plan}


def settle_old(raw):
    """Pays what a month-old day left open: its invoices and its due bills."""
    raw.execute("UPDATE invoices SET status = 'paid', amount_paid = total, balance_due = '0' "
                "WHERE status <> 'paid' AND created_at < strftime('%Y-%m-%dT%H:%M:%S', 'now', '-30 days')")
    raw.execute("UPDATE ap_bills SET status = 'paid', amount_paid = total_amount, amount_due = '0' "
                "WHERE status <> 'paid' AND due_date < strftime('%Y-%m-%dT%H:%M:%S', 'now')")


def column_forms(raw, table, shared):
    """How each column of `table` is copied: (name, SQL expression with {k})."""
    names = [(r[1], r[2], r[5]) for r in raw.execute("PRAGMA table_info(%s)" % table)]
    unique = set()
    for index in raw.execute("PRAGMA index_list(%s)" % table).fetchall():
        if index[2] and index[3] != "pk":
            unique.update(r[2] for r in raw.execute("PRAGMA index_info(%s)" % index[1]) if r[2])
    keep = "(%s)" % ", ".join("'%s'" % s for s in shared.values())
    forms = []
    for name, kind, key in names:
        if key and kind.upper() == "INTEGER":
            continue  # the next rowid
        values = [v for (v,) in raw.execute("SELECT %s FROM %s WHERE %s IS NOT NULL LIMIT 200" %
                                            (name, table, name)) if isinstance(v, str)]
        if values and all(UUID.match(v) for v in values):
            forms.append((name, "CASE WHEN %s IN %s THEN %s ELSE printf('%%08x', {k}) || substr(%s, 9) END" %
                          (name, keep, name, name)))
        elif values and all(DATE.match(v) for v in values):
            forms.append((name, "date(substr(%s, 1, 10), '-{k} days') || substr(%s, 11)" % (name, name)))
        elif name in unique and name == "email":
            forms.append((name, "replace(%s, '@', '+d{k}@')" % name))
        elif name in unique:
            forms.append((name, "%s || '-d{k}'" % name))
        else:
            forms.append((name, name))
    return forms


def copy_back(raw, days, shared):
    """Copies the day's rows `days` - 1 times, each a day further back."""
    plans = []
    for table in COPIED:
        last = raw.execute("SELECT MAX(rowid) FROM %s" % table).fetchone()[0]
        if last is None:
            continue
        forms = column_forms(raw, table, shared)
        where = "rowid <= %d" % last
        if table == "customers":
            where += " AND id NOT IN (%s)" % ", ".join("'%s'" % s for s in shared.values())
        plans.append("INSERT INTO %s (%s) SELECT %s FROM %s WHERE %s" %
                     (table, ", ".join(n for n, _ in forms), ", ".join(e for _, e in forms), table, where))
    for k in range(1, days):
        raw.execute("BEGIN")
        for plan in plans:
            raw.execute(plan.replace("{k}", str(k)))
        raw.execute("COMMIT")


def measured_rows(shop, raw, shared):
    """The rows the write calls work on, made after the copies."""
    o = shop.orders.create(shared["regular"], [item("HOT", 100_000)])
    shop.orders.ship(o.id)
    po = shop.purchase_orders.create(shared["supplier"]).id
    receipt = shop.receiving.create_receipt("1", shared["supplier"]).id
    raw.execute("UPDATE receipts SET reference_type = 'purchase_order', reference_id = ? WHERE id = ?", (po, receipt))
    bill = shop.accounts_payable.create_bill(shared["supplier"], "2099-01-01T00:00:00Z").id
    raw.execute("UPDATE ap_bills SET purchase_order_id = ? WHERE id = ?", (po, bill))
    return {"return_order": o.id, "return_line": o.items[0].id, "bill": bill, "till_order": o.id}


def make_store(path, orders):
    started = time.perf_counter()
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None)
    raw.execute("PRAGMA busy_timeout = 30000")
    shared = one_day(shop, raw)
    made_day = time.perf_counter() - started
    copy_back(raw, max(1, orders // ORDERS_PER_DAY), shared)
    settle_old(raw)
    shared.update(measured_rows(shop, raw, shared))
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    raw.close()
    del shop
    with open(path + ".json", "w") as f:
        json.dump(shared, f)
    return made_day, time.perf_counter() - started


def open_copy(master, work):
    """A copy of a kept store, opened by this build; gives (shop, ids, open seconds)."""
    path = os.path.join(work, os.path.basename(master))
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    shutil.copyfile(master, path)
    started = time.perf_counter()
    shop = ke.Commerce(path)
    opened = time.perf_counter() - started
    with open(master + ".json") as f:
        return shop, json.load(f), path, opened


def calls_of(shop, ids):
    a = shop.analytics
    return_line = [ke.CreateReturnItemInput(ids["return_line"], 1)]
    return {
        "returns.create": lambda: shop.returns.create(ids["return_order"], "defective", return_line),
        "accounts_payable.three_way_match": lambda: shop.accounts_payable.three_way_match(ids["bill"]),
        "payments.list()": lambda: shop.payments.list(),
        "carts.list(limit=50)": lambda: shop.carts.list(limit=50),
        "carts.list(customer_id=)": lambda: shop.carts.list(customer_id=ids["regular"]),
        "carts.get_active_for_customer": lambda: shop.carts.get_active_for_customer(ids["regular"]),
        "gift_cards.list(limit=50)": lambda: shop.gift_cards.list(limit=50),
        "returns.list()": lambda: shop.returns.list(),
        "receiving.list_receipts()": lambda: shop.receiving.list_receipts(),
        "lots.list_lots()": lambda: shop.lots.list_lots(),
        "lots.get_lots_by_sku(HOT)": lambda: shop.lots.get_lots_by_sku("HOT"),
        "serials.list()": lambda: shop.serials.list(),
        "subscriptions.list(customer_id=)": lambda: shop.subscriptions.list(customer_id=ids["regular"]),
        "purchase_orders.list(supplier_id=)": lambda: shop.purchase_orders.list(supplier_id=ids["supplier"]),
        "analytics.sales_summary(today)": lambda: a.sales_summary("today"),
        "analytics.top_products(today)": lambda: a.top_products("today"),
        "analytics.product_performance(today)": lambda: a.product_performance("today"),
        "analytics.order_status_breakdown(today)": lambda: a.order_status_breakdown("today"),
        "invoices.get_overdue()": lambda: shop.invoices.get_overdue(),
        "subscriptions.list(limit=50)": lambda: shop.subscriptions.list(limit=50),
        "subscriptions.list(active, 50)": lambda: shop.subscriptions.list(status="active", limit=50),
        "gift_cards.list(active, 50)": lambda: shop.gift_cards.list(status="active", limit=50),
        "carts.list(abandoned, 50)": lambda: shop.carts.list(status="abandoned", limit=50),
        "accounts_receivable.get_aging_summary": lambda: shop.accounts_receivable.get_aging_summary(),
        "accounts_receivable.get_dso(30)": lambda: shop.accounts_receivable.get_dso(30),
        "accounts_payable.get_overdue_bills": lambda: shop.accounts_payable.get_overdue_bills(),
        "accounts_payable.get_aging_summary": lambda: shop.accounts_payable.get_aging_summary(),
        "analytics.inventory_movement(today)": lambda: a.inventory_movement("today"),
        "carts.list(customer_id=, abandoned, 50)": lambda: shop.carts.list(
            customer_id=ids["regular"], status="abandoned", limit=50),
        "subscriptions.list(plan_id=, cancelled, 50)": lambda: shop.subscriptions.list(
            plan_id=ids["plan"], status="cancelled", limit=50),
        "subscriptions.list(customer_id=, active, 50)": lambda: shop.subscriptions.list(
            customer_id=ids["regular"], status="active", limit=50),
        "list_billing_cycles(subscription_id=, paid)": lambda: shop.subscriptions.list_billing_cycles(
            subscription_id=ids["cycle_subscription"], status="paid", limit=50),
        "analytics.return_metrics(today)": lambda: a.return_metrics("today"),
    }


def add_billing_cycles(path, ids):
    """A paid billing cycle for every subscription of a copy (the kept
    stores hold none), by host SQL; the regular customer's newest
    subscription is the one whose cycles are listed."""
    raw = sqlite3.connect(path, isolation_level=None)
    raw.execute("PRAGMA busy_timeout = 30000")
    raw.execute("INSERT INTO billing_cycles (id, subscription_id, cycle_number, status, period_start, period_end, "
                "created_at, updated_at) SELECT lower(hex(randomblob(16))), id, 1, 'paid', created_at, created_at, "
                "created_at, created_at FROM subscriptions")
    ids["cycle_subscription"] = raw.execute(
        "SELECT id FROM subscriptions WHERE customer_id = ? ORDER BY created_at DESC LIMIT 1",
        (ids["regular"],)).fetchone()[0]
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    raw.close()


# --- many rows of one filter -------------------------------------------------

def clone(raw, table, where, count, values):
    """`count` copies of the one row of `table` that `where` selects, each a
    day older (n.i counts them from 1): every column as stored unless
    `values` gives it an expression, a new id, unique texts numbered."""
    unique = set()
    for index in raw.execute("PRAGMA index_list(%s)" % table).fetchall():
        if index[2] and index[3] != "pk":
            unique.update(r[2] for r in raw.execute("PRAGMA index_info(%s)" % index[1]) if r[2])
    columns, selected = [], []
    for _, name, _, _, _, key in raw.execute("PRAGMA table_info(%s)" % table).fetchall():
        columns.append(name)
        if name in values:
            selected.append(values[name])
        elif key:
            selected.append("lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
                            "substr(lower(hex(randomblob(2))), 2) || '-a' || substr(lower(hex(randomblob(2))), 2) "
                            "|| '-' || lower(hex(randomblob(6)))")
        elif name in ("created_at", "updated_at", "period_start", "period_end"):
            selected.append("strftime('%%Y-%%m-%%dT%%H:%%M:%%S', %s, '-' || n.i || ' days') || substr(%s, 20)"
                            % (name, name))
        elif name in unique:
            selected.append("%s || '-' || n.i || '-' || lower(hex(randomblob(3)))" % name)
        else:
            selected.append(name)
    raw.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
                "INSERT INTO %s (%s) SELECT %s FROM %s, n WHERE %s"
                % (count, table, ", ".join(columns), ", ".join(selected), table, where))


def one_filter_store(path, rows):
    """A file whose customer, plan and subscription each have a few rows a
    page of two filters answers, behind `rows` rows of the one filter that
    the other excludes: the customer's completed carts behind their
    abandoned ones, the plan's and the customer's cancelled subscriptions
    behind the active ones, the subscription's paid cycles and other
    subscriptions' scheduled ones behind its scheduled ones."""
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None)
    raw.execute("PRAGMA busy_timeout = 30000")
    customer = shop.customers.create("many@example.com", "Mo", "Many").id
    other = shop.customers.create("other@example.com", "Ot", "Her").id
    plan = shop.subscriptions.create_plan("BEANS", "Beans monthly", 12.0).id
    shop.subscriptions.activate_plan(plan)
    other_plan = shop.subscriptions.create_plan("TEA", "Tea monthly", 9.0).id
    shop.subscriptions.activate_plan(other_plan)
    others = shop.subscriptions.subscribe(other, plan, skip_trial=True).id
    subs, carts = [], []
    for _ in range(3):
        subs.append(shop.subscriptions.subscribe(customer, plan, skip_trial=True).id)
        cart = shop.carts.create(customer_id=customer, currency="USD")
        shop.carts.abandon(cart.id)
        carts.append(cart.id)
    subscription = subs[-1]
    # An agent's and a client's feedback of one tag, behind the tag's
    # feedback of other agents from other clients.
    registry, client = "eip155:1:0x" + "ab" * 20, "0x" + "cd" * 20
    shop.erc8004.register_identity(registry, "7", "https://agent.example/card.json")
    feedback = [shop.erc8004.give_feedback(registry, "7", client, "90", 0, tag1="speed").id for _ in range(3)]
    raw.execute("BEGIN")
    for k in range(3):
        raw.execute("INSERT INTO billing_cycles (id, subscription_id, cycle_number, status, period_start, period_end) "
                    "VALUES (lower(hex(randomblob(16))), ?, ?, 'scheduled', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?),"
                    " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+30 days'))", (subscription, k + 1, "-%d hours" % k))
    clone(raw, "carts", "id = '%s'" % carts[0], rows, {"status": "'completed'"})
    clone(raw, "subscriptions", "id = '%s'" % subs[0], rows,
          {"status": "'cancelled'", "customer_id": "'%s'" % other})
    clone(raw, "subscriptions", "id = '%s'" % subs[0], rows,
          {"status": "'cancelled'", "plan_id": "'%s'" % other_plan})
    first_cycle = raw.execute("SELECT id FROM billing_cycles WHERE subscription_id = ? LIMIT 1",
                              (subscription,)).fetchone()[0]
    clone(raw, "billing_cycles", "id = '%s'" % first_cycle, rows, {"status": "'paid'", "cycle_number": "100 + n.i"})
    clone(raw, "billing_cycles", "id = '%s'" % first_cycle, rows,
          {"subscription_id": "'%s'" % others, "cycle_number": "100 + n.i"})
    clone(raw, "agent_feedback", "id = '%s'" % feedback[0], rows,
          {"agent_registry": "agent_registry", "agent_id": "'8'", "client_address": "'0x' || printf('%040x', n.i)",
           "feedback_index": "n.i"})
    raw.execute("COMMIT")
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    raw.close()
    return shop, {"customer": customer, "plan": plan, "subscription": subscription, "client": client}


def one_filter_calls(shop, ids):
    s = shop.subscriptions
    return {
        "carts.list(customer_id=, abandoned, 50)": lambda: shop.carts.list(
            customer_id=ids["customer"], status="abandoned", limit=50),
        "subscriptions.list(plan_id=, active, 50)": lambda: s.list(plan_id=ids["plan"], status="active", limit=50),
        "subscriptions.list(customer_id=, active, 50)": lambda: s.list(
            customer_id=ids["customer"], status="active", limit=50),
        "list_billing_cycles(subscription_id=, scheduled)": lambda: s.list_billing_cycles(
            subscription_id=ids["subscription"], status="scheduled", limit=50),
        "read_all_feedback(agent_id=, tag1=, 50)": lambda: shop.erc8004.read_all_feedback(
            agent_id="7", tag1="speed", limit=50),
        "read_all_feedback(client_addresses=, tag1=, 50)": lambda: shop.erc8004.read_all_feedback(
            client_addresses=[ids["client"]], tag1="speed", limit=50),
    }


def one_filter(work, counts, rounds):
    """The pages of two filters beside few and many rows of the one filter,
    on files this build makes, alternated; with --baseline, the other
    build's figures beside them."""
    stores = {}
    for n in counts:
        shop, ids = one_filter_store(os.path.join(work, "one-filter-%d.db" % n), n)
        stores[n] = (shop, ids)
    rows = {}
    medians = alternated(counts, lambda n: one_filter_calls(*stores[n]), rounds, rows)
    stores.clear()
    return medians, rows


def revocation(work, rows, rounds):
    """A feedback given, revoked, and both, on a file of `rows` feedback of
    one registry (PAGE_TABLES' spread), as this build makes it and with the
    feedback's indexes of the schema before 085, alternated; medians in ms
    {label: {call: ms}}. The revocation alone is timed after an untimed give."""
    registry = "eip155:1:" + WALLET
    base = os.path.join(work, "feedback-%d.db" % rows)
    shop = ke.Commerce(base)
    shop.erc8004.register_identity(registry, "7", "https://agent.example/card.json")
    shop.erc8004.give_feedback(registry, "7", WALLET, "90", 0)
    del shop
    raw = sqlite3.connect(base, isolation_level=None)
    source = raw.execute("SELECT id FROM agent_feedback").fetchone()[0]
    raw.execute("BEGIN")
    clone(raw, "agent_feedback", "id = '%s'" % source, rows - 1, PAGE_TABLES["agent_feedback"])
    raw.execute("COMMIT")
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    raw.close()
    made_by_085 = [n for n in script_index_names().get("085_feedback_and_log_pages", []) if "feedback" in n]
    shops = {}
    for label in ("as migrated", BEFORE_085):
        path = os.path.join(work, "feedback-%d-%s.db" % (rows, label.replace(" ", "-")))
        shutil.copyfile(base, path)
        raw = sqlite3.connect(path, isolation_level=None)
        if label == BEFORE_085:
            for name in made_by_085:
                raw.execute("DROP INDEX %s" % name)
            for sql in DROPPED_BY_085:
                if " ON agent_feedback(" in sql:
                    raw.execute("CREATE INDEX " + sql)
        raw.execute("REINDEX agent_feedback")  # both laid out alike
        raw.close()
        shops[label] = ke.Commerce(path)

    def given(shop):
        return shop.erc8004.give_feedback(registry, "7", WALLET, "90", 0, tag1="speed")

    def given_revoked(shop):
        shop.erc8004.revoke_feedback(registry, "7", WALLET, str(given(shop).feedback_index))

    def revoked(shop):
        index = str(given(shop).feedback_index)
        start = time.perf_counter()
        shop.erc8004.revoke_feedback(registry, "7", WALLET, index)
        return time.perf_counter() - start

    calls = {"erc8004.give_feedback(tag1)": given, "feedback given, revoked": given_revoked,
             "revoke_feedback (alone)": revoked}
    times = {label: {name: [] for name in calls} for label in shops}
    labels = list(shops)
    for label in labels:
        for call in calls.values():
            call(shops[label])
    for r in range(rounds):
        for name, call in calls.items():
            for label in labels[r % 2:] + labels[:r % 2]:
                start = time.perf_counter()
                alone = call(shops[label])
                times[label][name].append((alone if isinstance(alone, float) else time.perf_counter() - start) * 1000)
    shops.clear()
    return {label: {name: statistics.median(t) for name, t in times[label].items()} for label in times}


def whole_file_calls(shop, period):
    a = shop.analytics
    return {
        "sales_summary": lambda: a.sales_summary(period),
        "top_products": lambda: a.top_products(period),
        "product_performance": lambda: a.product_performance(period),
        "order_status_breakdown": lambda: a.order_status_breakdown(period),
        "revenue_by_period": lambda: a.revenue_by_period(period),
    }


def rows_of(answer):
    return len(answer) if isinstance(answer, list) else 1


def alternated(stores, calls_for, rounds, rows=None):
    """Medians (ms) of each call on each store, the stores taken in turn;
    `rows`, when given, gets the number of rows each call answered with."""
    calls = {size: calls_for(size) for size in stores}
    times = {size: {name: [] for name in calls[size]} for size in stores}
    for size in stores:  # every statement prepared once
        for name, call in calls[size].items():
            answer = call()
            if rows is not None:
                rows.setdefault(size, {})[name] = rows_of(answer)
    for _ in range(rounds):
        for size in stores:
            for name, call in calls[size].items():
                start = time.perf_counter()
                call()
                times[size][name].append((time.perf_counter() - start) * 1000)
    return {size: {name: statistics.median(t) for name, t in times[size].items()} for size in stores}


def print_table(title, medians, sizes, baseline=None, goal_of=None, rows=None):
    """The ratio is the largest store's time over the smallest's whose answer
    holds as many rows: a first page that a small store cannot fill yet
    costs what its rows cost, and the goal is about the rows it does not
    return."""
    print("\n" + title)
    print("%-46s" % "call" + "".join("%11s" % ("{:,}".format(s)) for s in sizes) + "   ratio  rows answered")
    names = list(medians[sizes[0]])
    for name in names:
        row = [medians[s][name] for s in sizes]
        base = 0
        counts = ""
        if rows:
            answered = [rows[s][name] for s in sizes]
            base = min(i for i, n in enumerate(answered) if n == answered[-1])
            counts = "  " + " / ".join(str(n) for n in answered)
        ratio = row[-1] / row[base] if row[base] else float("nan")
        verdict = ""
        if goal_of:
            goal = goal_of(name)
            since = "" if base == 0 else " from {:,}".format(sizes[base])
            verdict = " (goal %.1f%s: %s)" % (goal, since, "met" if ratio <= goal else "MISSED")
        print("%-46s" % name + "".join("%11.2f" % v for v in row) + "  %6.2f%s%s" % (ratio, verdict, counts))
        if baseline and name in baseline.get(str(sizes[0]), {}):
            base = [baseline[str(s)].get(name) for s in sizes]
            print("%-46s" % "  before" + "".join("%11.2f" % v if v is not None else "%11s" % "-" for v in base))


def till(shop, ids, seconds=6.0):
    """Medians and the worst of a till's orders.get and orders.create (ms)."""
    gets, creates = [], []
    deadline = time.perf_counter() + seconds
    while time.perf_counter() < deadline:
        start = time.perf_counter()
        shop.orders.get(ids["till_order"])
        gets.append((time.perf_counter() - start) * 1000)
        start = time.perf_counter()
        shop.orders.create(ids["regular"], [item("HOT")])
        creates.append((time.perf_counter() - start) * 1000)
    return {"orders.get": (statistics.median(gets), max(gets)),
            "orders.create": (statistics.median(creates), max(creates))}


def till_beside_dashboard(master, work):
    shop, ids, path, _ = open_copy(master, work)
    results = {"till alone": till(shop, ids)}
    for label, dashboard_shop in (("dashboard on the same Commerce", shop),
                                  ("dashboard on its own Commerce", None)):
        board = dashboard_shop or ke.Commerce(path)
        stop = threading.Event()
        refreshes = []

        def refresh():
            while not stop.is_set():
                start = time.perf_counter()
                board.analytics.sales_summary("today")
                refreshes.append((time.perf_counter() - start) * 1000)

        thread = threading.Thread(target=refresh)
        thread.start()
        time.sleep(0.2)
        results[label] = till(shop, ids)
        stop.set()
        thread.join()
        results[label]["dashboard refresh"] = (statistics.median(refreshes), max(refreshes))
    print("\ntill beside a dashboard refreshing sales_summary('today'), %s (ms, median / worst)" %
          os.path.basename(master))
    for label, figures in results.items():
        print("  %-32s" % label + "  ".join("%s %.2f / %.2f" % (name, m, w) for name, (m, w) in figures.items()))
    return results


def index_variants(master_30k, master_300k, work):
    """The period reports with the covering index, a plain one and none, in
    one process: the whole-file figures beside the build before's plans."""
    variants = {
        "covering": None,
        "plain orders(created_at)": "DROP INDEX IF EXISTS idx_orders_created_period; "
                                    "CREATE INDEX idx_orders_created_plain ON orders(created_at);",
        "none": "DROP INDEX IF EXISTS idx_orders_created_period;",
    }
    reports = ["sales_summary", "top_products", "order_status_breakdown"]
    out = {}
    for label, change in variants.items():
        row = {}
        for master, period, names, rounds in ((master_300k, "today", reports, 15),
                                              (master_30k, "last_30_days", reports, 15),
                                              (master_300k, "all_time", reports, 5)):
            shop, _, path, _ = open_copy(master, work)
            if change:
                raw = sqlite3.connect(path, isolation_level=None)
                raw.executescript(change)
                raw.close()
                del shop
                shop = ke.Commerce(path)
            calls = whole_file_calls(shop, period)
            medians = alternated([0], lambda _: {n: calls[n] for n in names}, rounds)[0]
            for n in names:
                row["%s %s (%s)" % (n, period, os.path.basename(master))] = medians[n]
            del shop
        out[label] = row
    print("\nperiod index: covering against plain against none (ms)")
    keys = list(out["covering"])
    print("%-58s" % "report" + "".join("%14s" % label[:13] for label in out))
    for k in keys:
        print("%-58s" % k + "".join("%14.2f" % out[label][k] for label in out))
    return out


# The indexes of the two growth scripts, by script: what the write variants
# drop from a copy of this build's file.
GROWTH_SCRIPTS = ("080_growth_indexes", "082_growth_first_pages", "083_two_filter_pages", "084_filter_first_pages",
                  "085_feedback_and_log_pages")
# The indexes of earlier scripts that 082 dropped (a wider or the same unique
# index serves their reads), made again for the schema of the build before 080.
DROPPED_BY_082 = [
    "idx_carts_customer ON carts(customer_id)", "idx_carts_status ON carts(status)",
    "idx_orders_number ON orders(order_number)", "idx_payments_number ON payments(payment_number)",
    "idx_invoices_number ON invoices(invoice_number)", "idx_ap_bills_number ON ap_bills(bill_number)",
    "idx_subscriptions_number ON subscriptions(subscription_number)", "idx_gift_cards_code ON gift_cards(code)",
    "idx_subscriptions_status ON subscriptions(status)", "idx_subscriptions_customer ON subscriptions(customer_id)",
    "idx_subscriptions_plan ON subscriptions(plan_id)", "idx_gift_cards_status ON gift_cards(status)"]
# The indexes 083 dropped (no statement reads them), made again for every
# schema before it.
DROPPED_BY_083 = ["idx_subscriptions_next_billing ON subscriptions(next_billing_date)",
                  "idx_subscriptions_trial_ends ON subscriptions(trial_ends_at)"]
# The indexes 084 dropped (a wider index of the same leading columns serves
# their reads), made again for every schema before it.
DROPPED_BY_084 = [
    "idx_store_credits_customer ON store_credits(customer_id)", "idx_store_credits_status ON store_credits(status)",
    "idx_activity_logs_subject ON activity_logs(subject_type, subject_id)",
    "idx_activity_logs_action ON activity_logs(action)", "idx_reviews_product ON reviews(product_id)",
    "idx_reviews_customer ON reviews(customer_id)", "idx_reviews_status ON reviews(status)",
    "idx_inspections_type ON inspections(inspection_type)", "idx_inspections_status ON inspections(status)",
    "idx_inspections_inspector ON inspections(inspector_id)",
    "idx_revenue_contracts_customer ON revenue_contracts(customer_id)",
    "idx_revenue_contracts_status ON revenue_contracts(status)", "idx_wishlists_customer ON wishlists(customer_id)",
    "idx_work_orders_product_id ON manufacturing_work_orders(product_id)",
    "idx_work_orders_bom_id ON manufacturing_work_orders(bom_id)",
    "idx_work_orders_status ON manufacturing_work_orders(status)",
    "idx_work_orders_priority ON manufacturing_work_orders(priority)",
    "idx_work_orders_assigned_to ON manufacturing_work_orders(assigned_to)",
    "idx_loyalty_accounts_customer ON loyalty_accounts(customer_id)",
    "idx_loyalty_accounts_program ON loyalty_accounts(program_id)", "idx_fixed_assets_status ON fixed_assets(status)",
    "idx_fixed_assets_category ON fixed_assets(category)", "idx_agent_feedback_client ON agent_feedback(client_address)",
    "idx_agent_feedback_tag1 ON agent_feedback(tag1)", "idx_agent_feedback_tag2 ON agent_feedback(tag2)",
    "idx_agent_feedback_revoked ON agent_feedback(is_revoked)"]
# The indexes 085 dropped (made again in two halves, with the time
# ascending, with the expiry; or served by the unique key), made again for
# every schema before it that still has the script that made each.
DROPPED_BY_085 = [
    "idx_lots_status ON lots(status)", "idx_agent_feedback_agent ON agent_feedback(agent_registry, agent_id)",
    "idx_agent_feedback_page ON agent_feedback(created_at DESC)",
    "idx_agent_feedback_agent_registry_page ON agent_feedback(agent_registry, created_at DESC)",
    "idx_agent_feedback_tag1_page ON agent_feedback(tag1, created_at DESC)",
    "idx_agent_feedback_tag2_page ON agent_feedback(tag2, created_at DESC)",
    "idx_agent_feedback_is_revoked_page ON agent_feedback(is_revoked, created_at DESC)",
    "idx_agent_feedback_client_address_page ON agent_feedback(client_address, created_at DESC)",
    "idx_agent_feedback_agent_id_page ON agent_feedback(agent_id, created_at DESC)",
    "idx_agent_feedback_agent_active_page ON agent_feedback(agent_id, is_revoked, created_at DESC)",
    "idx_activity_logs_subject_type_page ON activity_logs(subject_type, created_at DESC)",
    "idx_activity_logs_action_page ON activity_logs(action, created_at DESC)",
    "idx_activity_logs_subject_page ON activity_logs(subject_type, subject_id, created_at DESC)",
    "idx_activity_logs_subject_id_page ON activity_logs(subject_id, created_at DESC)",
    "idx_activity_logs_actor_kind_page ON activity_logs(actor_kind, created_at DESC)"]
BEFORE_085 = "schema before 085"
BEFORE_080 = "schema before 080"
BEFORE_083 = "schema before 083"
BEFORE_084 = "schema before 084"


def script_index_names():
    """{script: [index names it makes]} of the growth scripts this build
    carries, from its migration files beside the bench."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine", "storage", "migrations")
    out = {}
    for script in GROWTH_SCRIPTS:
        text_path = os.path.join(here, script + ".sql")
        if os.path.exists(text_path):
            with open(text_path) as f:
                out[script] = re.findall(r"CREATE INDEX IF NOT EXISTS (\w+)", f.read())
    return out


def growth_index_names(path):
    """{script: [index names]} of the growth scripts this build carries that
    the file holds (the file records only names; a later script may have
    dropped an earlier one's)."""
    out = script_index_names()
    raw = sqlite3.connect(path)
    present = {name for (name,) in raw.execute("SELECT name FROM sqlite_master WHERE type = 'index'")}
    raw.close()
    return {script: [n for n in names if n in present] for script, names in out.items()}


def file_bytes(path):
    return sum(os.path.getsize(path + s) for s in ("", "-wal") if os.path.exists(path + s))


def checkout(shop, ids):
    """A cart made, filled and completed, then paid: 8 calls."""
    cart = shop.carts.create(customer_id=ids["regular"], currency="USD")
    shop.carts.add_item(cart.id, ke.AddCartItemInput("HOT", "Best seller", 1, 9.99))
    shop.carts.add_item(cart.id, ke.AddCartItemInput("SKU-01", "Item 1", 2, 4.50))
    shop.carts.set_shipping_address(cart.id, ADDRESS)
    shop.carts.set_billing_address(cart.id, ADDRESS)
    order_id = shop.carts.complete(cart.id).order_id
    p = shop.payments.create(18.99, currency="USD", order_id=order_id, customer_id=ids["regular"])
    shop.payments.complete(p.id)


# The tables 084 gives an index, the rows each is grown to in a copy that
# measures the writes (as many as the store has orders, rows of one made
# through the engine copied by host SQL, a day older each) and the values
# the copies spread over its indexed columns.
PAGE_TABLES = {
    "store_credits": {"reason": "CASE n.i % 3 WHEN 0 THEN 'return' WHEN 1 THEN 'loyalty' ELSE 'compensation' END"},
    "activity_logs": {"subject_id": "printf('%08x', n.i) || substr(subject_id, 9)",
                      "actor_kind": "CASE n.i % 4 WHEN 0 THEN 'system' ELSE 'user' END"},
    "reviews": {"rating": "1 + n.i % 5", "verified_purchase": "n.i % 2"},
    "inspections": {"reference_id": "printf('%08x', n.i) || substr(reference_id, 9)"},
    "revenue_contracts": {"order_id": "printf('%08x', n.i) || substr(order_id, 9)",
                          "invoice_id": "CASE n.i % 2 WHEN 0 THEN NULL ELSE printf('%08x', n.i) || '-0000-4000-a000-000000000000' END"},
    "wishlists": {"is_public": "n.i % 2"},
    "manufacturing_work_orders": {"status": "CASE n.i % 10 WHEN 0 THEN 'in_progress' ELSE 'completed' END",
                                  "scheduled_end": "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || n.i || ' days')",
                                  "work_center_id": "'WC-' || (n.i % 20)"},
    "loyalty_accounts": {"customer_id": "printf('%08x', n.i) || substr(customer_id, 9)",
                         "tier": "CASE n.i % 3 WHEN 0 THEN 'gold' ELSE 'bronze' END"},
    "fixed_assets": {"location_id": "printf('%08x', n.i % 50) || '-0000-4000-a000-000000000000'"},
    "agent_feedback": {"agent_id": "CAST(n.i % 1000 AS TEXT)", "agent_registry": "agent_registry",
                       "client_address": "client_address", "feedback_index": "n.i"},
}
WALLET = "0x" + "ab" * 20


def grow_page_tables(path, ids, rows, enrolled_count):
    """One row of each of PAGE_TABLES made through the engine in the file at
    `path`, copied `rows` - 1 times; and `enrolled_count` customers for the
    writes to enroll.
    Adds to `ids` what the writes of those tables name."""
    shop = ke.Commerce(path)
    product = shop.products.create("Beans").id
    customer = ids["regular"]
    shop.store_credits.create(customer, "10.00", "USD")
    shop.activity_logs.record("order", ids["till_order"], "created", "Order placed")
    shop.reviews.create(product, customer, 5)
    shop.quality.create_inspection("order", ids["till_order"], "incoming")
    shop.revenue_recognition.create_contract(customer, "100.00", "2026-01-01",
                                             [ke.PerformanceObligationInput("Beans", "100.00", "point_in_time")],
                                             order_id=ids["till_order"])
    shop.wishlists.create(customer, "Later")
    shop.work_orders.create(product, 10.0)
    program = shop.loyalty.create_program("Beans club", 1).id
    shop.loyalty.enroll(customer, program)
    shop.fixed_assets.create("Roaster", "machinery", "2025-01-01", "1000.00", "100.00", 60, "straight_line")
    shop.erc8004.give_feedback("eip155:1:" + WALLET, "7", WALLET, "90", 0)
    enrolled = [shop.customers.create("enroll-%d@example.com" % i, "E", "Enrolled").id
                for i in range(enrolled_count)]
    del shop
    raw = sqlite3.connect(path, isolation_level=None)
    raw.execute("PRAGMA busy_timeout = 30000")
    raw.execute("BEGIN")
    for table, values in PAGE_TABLES.items():
        source = raw.execute("SELECT id FROM %s LIMIT 1" % table).fetchone()[0]
        clone(raw, table, "id = '%s'" % source, rows - 1, values)
    raw.execute("COMMIT")
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    raw.close()
    ids.update({"page_product": product, "program": program, "enrolled": enrolled})


def page_table_writes(shop, ids):
    """The everyday writes of the tables 084 gives an index, one call each
    (a work order made, started and completed: 3)."""
    enrolled = iter(ids["enrolled"])
    obligation = [ke.PerformanceObligationInput("Beans", "100.00", "point_in_time")]

    def feedback_revoked():
        given = shop.erc8004.give_feedback("eip155:1:" + WALLET, "7", WALLET, "90", 0, tag1="speed")
        shop.erc8004.revoke_feedback("eip155:1:" + WALLET, "7", WALLET, str(given.feedback_index))

    def work_order():
        w = shop.work_orders.create(ids["page_product"], 10.0)
        shop.work_orders.start(w.id)
        shop.work_orders.complete(w.id, 10.0)

    return {
        "store_credits.create": lambda: shop.store_credits.create(ids["regular"], "10.00", "USD"),
        "activity_logs.record": lambda: shop.activity_logs.record("order", ids["till_order"], "updated",
                                                                  "Order updated"),
        "reviews.create": lambda: shop.reviews.create(ids["page_product"], ids["regular"], 4),
        "quality.create_inspection": lambda: shop.quality.create_inspection("order", ids["till_order"],
                                                                            "incoming"),
        "revenue_recognition.create_contract": lambda: shop.revenue_recognition.create_contract(
            ids["regular"], "100.00", "2026-01-01", obligation, order_id=ids["till_order"]),
        "wishlists.create": lambda: shop.wishlists.create(ids["regular"], "Later"),
        "work order made, started, completed": work_order,
        "loyalty.enroll": lambda: shop.loyalty.enroll(next(enrolled), ids["program"]),
        "fixed_assets.create": lambda: shop.fixed_assets.create("Roaster", "machinery", "2025-01-01", "1000.00",
                                                                "100.00", 60, "straight_line"),
        "erc8004.give_feedback": lambda: shop.erc8004.give_feedback("eip155:1:" + WALLET, "7", WALLET, "90", 0),
        "erc8004.give_feedback(tag1, tag2)": lambda: shop.erc8004.give_feedback(
            "eip155:1:" + WALLET, "7", WALLET, "90", 0, tag1="speed", tag2="price"),
        "erc8004 feedback given, revoked": feedback_revoked,
    }


def write_calls(shop, ids):
    """The everyday writes, one call each, and the checkout; with the grown
    tables of 084, their writes too."""
    n = [0]

    def customer():
        n[0] += 1
        shop.customers.create("w%d-%d@example.com" % (os.getpid(), n[0]), "W", "Writer")

    page_writes = page_table_writes(shop, ids) if "page_product" in ids else {}
    return {**{
        "orders.create": lambda: shop.orders.create(ids["regular"], [item("HOT"), item("SKU-01", 2, 4.50)]),
        "customers.create": customer,
        "inventory.adjust": lambda: shop.inventory.adjust("SKU-02", 1, "count"),
        "payments.create": lambda: shop.payments.create(9.99, currency="USD", customer_id=ids["regular"]),
        "gift_cards.create": lambda: shop.gift_cards.create("25.00", "USD"),
        "subscriptions.subscribe": lambda: shop.subscriptions.subscribe(ids["regular"], ids["plan"],
                                                                         skip_trial=True),
        "invoices.create": lambda: shop.invoices.create(ids["regular"]),
        "accounts_payable.create_bill": lambda: shop.accounts_payable.create_bill(
            ids["supplier"], "2099-01-01T00:00:00Z"),
        "checkout (8 calls)": lambda: checkout(shop, ids),
    }, **page_writes}


def wal_pages(raw, path, call, times=5):
    """The pages one run of `call` writes, median of `times` runs: the
    frames it adds to a write-ahead log emptied before it (every page of a
    table or index a commit changed is one frame)."""
    page = raw.execute("PRAGMA page_size").fetchone()[0]
    counts = []
    for _ in range(times):
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        call()
        size = os.path.getsize(path + "-wal") if os.path.exists(path + "-wal") else 0
        counts.append(max(0, size - 32) // (page + 24))
    return statistics.median(counts)


def write_steps(path, ids_path):
    """Run in a process of its own (--steps-of PATH IDS): the steps of
    SQLite's virtual machine that each write of write_calls takes on the file
    at `path`, summed over the call's statements, median of 5 runs; printed
    as JSON. Steps count the work of every index a write keeps, whatever
    else the machine runs. The trace that counts them is installed before
    the file is opened, so that every connection of the process has it."""
    import ctypes
    lib = ctypes.CDLL("libsqlite3.so.0")
    trace_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
    entry_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
    lib.sqlite3_trace_v2.argtypes = [ctypes.c_void_p, ctypes.c_uint, trace_type, ctypes.c_void_p]
    lib.sqlite3_stmt_status.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    counted = {"on": False, "steps": 0}

    def on_profile(_kind, _context, statement, _ns):
        steps = lib.sqlite3_stmt_status(statement, 4, 1)  # SQLITE_STMTSTATUS_VM_STEP, reset
        if counted["on"]:
            counted["steps"] += steps
        return 0

    profile = trace_type(on_profile)

    def attach(db, _error, _api):
        lib.sqlite3_trace_v2(db, 0x02, profile, None)  # SQLITE_TRACE_PROFILE
        return 0

    entry = entry_type(attach)
    lib.sqlite3_auto_extension(entry)
    with open(ids_path) as f:
        ids = json.load(f)
    raw = sqlite3.connect(path)
    ids["enrolled"] = [r[0] for r in raw.execute(
        "SELECT id FROM customers c WHERE email LIKE 'enroll-%' AND NOT EXISTS "
        "(SELECT 1 FROM loyalty_accounts a WHERE a.customer_id = c.id) ORDER BY email")]
    raw.close()
    shop = ke.Commerce(path)
    out = {}
    for name, call in write_calls(shop, ids).items():
        call()  # every statement prepared once
        runs = []
        for _ in range(5):
            counted["steps"], counted["on"] = 0, True
            call()
            counted["on"] = False
            runs.append(counted["steps"])
        out[name] = statistics.median(runs)
    print(json.dumps(out))


def steps_of_copy(path, ids, work):
    ids_path = os.path.join(work, "steps-ids.json")
    with open(ids_path, "w") as f:
        json.dump({k: v for k, v in ids.items() if k != "enrolled"}, f)
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--steps-of", path, ids_path],
                          check=True, capture_output=True, text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def write_variants(master, work, rounds, each_index, schemas=None):
    """The everyday writes and the checkout on copies of one store opened by
    this build, the tables 084 gives an index grown to as many rows as the
    store has orders: as migrated, with the schema before 084 and before 083,
    without 082's indexes, without 080's and 082's, and the schema of the
    build before 080 (that, with the indexes 082 dropped made again), all on
    this build's code (each schema without the indexes of every later
    script); their medians (ms), the copies taken in turn a call at a time
    (each round starting with the next copy), and the pages each writes.
    With `each_index`, the growth indexes are then dropped one after the
    other from the first copy, and the pages a checkout writes before and
    after each drop are what that index costs it."""
    probe, ids, probe_path, _ = open_copy(master, work)
    scripts = growth_index_names(probe_path)
    del probe
    raw = sqlite3.connect(probe_path, isolation_level=None)
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    raw.close()
    grown = os.path.join(work, "grown-" + os.path.basename(master))
    shutil.copyfile(probe_path, grown)
    started = time.perf_counter()
    # Each copy enrolls one customer per timed round, per warm-up and per
    # run counting pages or steps.
    grow_page_tables(grown, ids, int(re.search(r"-(\d+)\.db$", master).group(1)), rounds + 40)
    print("grew the tables of 084 in a copy of %s in %.1f s" % (os.path.basename(master), time.perf_counter() - started),
          file=sys.stderr)
    master = grown
    drops = {"as migrated": []}
    after_084 = scripts.get("085_feedback_and_log_pages", [])
    if after_084:
        drops[BEFORE_085] = after_084
    latest = scripts.get("084_filter_first_pages", []) + after_084
    if scripts.get("084_filter_first_pages"):
        drops[BEFORE_084] = latest
    newest = scripts.get("083_two_filter_pages", []) + latest
    if scripts.get("083_two_filter_pages"):
        drops[BEFORE_083] = newest
    if scripts.get("082_growth_first_pages"):
        drops["without 082"] = scripts["082_growth_first_pages"] + newest
    drops["without 080, 082"] = list(dict.fromkeys(n for names in scripts.values() for n in names))
    restore = []
    if scripts.get("082_growth_first_pages"):
        restore = ["CREATE INDEX IF NOT EXISTS " + d for d in DROPPED_BY_082]
    drops[BEFORE_080] = drops["without 080, 082"]
    every_growth_index = drops["without 080, 082"]
    if schemas:
        # Fewer copies of a large store: six of them crowd the machine's
        # file cache, and the first made was read back from the disk.
        drops = {label: names for label, names in drops.items() if label == "as migrated" or label in schemas}
    # The growth scripts each schema is without, and the script that made
    # each index of 085's dropped ones (none: an earlier table's own).
    without = {BEFORE_085: {"085"}, BEFORE_084: {"084", "085"}, BEFORE_083: {"083", "084", "085"},
               "without 082": {"082", "083", "084", "085"}}
    made_by = {name: script[:3] for script, names in script_index_names().items() for name in names}
    opened = {}
    for k, (label, names) in enumerate(drops.items()):
        path = os.path.join(work, "w%d-%s" % (k, os.path.basename(master)))
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)
        shutil.copyfile(master, path)
        shop = ke.Commerce(path)
        raw = sqlite3.connect(path, isolation_level=None)
        for name in names:
            raw.execute("DROP INDEX IF EXISTS %s" % name)
        if label != "as migrated" and after_084:
            gone = without.get(label, {"080", "082", "083", "084", "085"})
            for sql in DROPPED_BY_085:
                if made_by.get(sql.split()[0], "") not in gone:
                    raw.execute("CREATE INDEX IF NOT EXISTS " + sql)
        if label not in ("as migrated", BEFORE_085) and scripts.get("084_filter_first_pages"):
            for sql in DROPPED_BY_084:
                raw.execute("CREATE INDEX IF NOT EXISTS " + sql)
        if label not in ("as migrated", BEFORE_085, BEFORE_084) and scripts.get("083_two_filter_pages"):
            for sql in DROPPED_BY_083:
                raw.execute("CREATE INDEX IF NOT EXISTS " + sql)
        if label == BEFORE_080:
            for sql in restore:
                raw.execute(sql)
        # The grown tables' indexes were filled one row at a time in the
        # grown copy, and an index made again above is made whole and
        # packed: every index of those tables is made again in every copy,
        # so that each schema's writes meet indexes laid out alike.
        for table in PAGE_TABLES:
            raw.execute("REINDEX %s" % table)
        # The migration and the drops leave their pages in the log: each copy
        # starts from its file alone.
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        opened[label] = (shop, path, raw)
    calls = {label: write_calls(shop, ids) for label, (shop, _, _) in opened.items()}
    times = {label: {name: [] for name in calls[label]} for label in calls}
    for label in calls:  # every statement prepared once
        for call in calls[label].values():
            call()
    labels = list(calls)
    for r in range(rounds):
        # Each round starts with the next copy: whichever copy runs first
        # after another call measured slower, by up to a fifth.
        order = labels[r % len(labels):] + labels[:r % len(labels)]
        for name in calls["as migrated"]:
            for label in order:
                start = time.perf_counter()
                calls[label][name]()
                times[label][name].append((time.perf_counter() - start) * 1000)
    out = {"ms": {label: {name: statistics.median(t) for name, t in times[label].items()} for label in times},
           "pages": {label: {name: wal_pages(opened[label][2], opened[label][1], call)
                             for name, call in calls[label].items()} for label in calls},
           "steps": {label: steps_of_copy(opened[label][1], ids, work) for label in calls}}
    if each_index:
        _, path, raw = opened["as migrated"]
        run = calls["as migrated"]["checkout (8 calls)"]
        left = wal_pages(raw, path, run, 9)
        out["checkout pages by index"] = {}
        for name in every_growth_index:
            raw.execute("DROP INDEX IF EXISTS %s" % name)
            now = wal_pages(raw, path, run, 9)
            out["checkout pages by index"][name] = left - now
            left = now
        out["checkout pages by index"]["(none of them)"] = left
    for _, _, raw in opened.values():
        raw.close()
    opened.clear()
    calls.clear()
    return out


def print_writes(results, baseline):
    """Each variant's medians and pages, with the ratio of its time to the
    schema before 080; a baseline's own figures (another build, on the file
    as that build migrated it) beside them."""
    for size, figures in results.items():
        variants = figures["ms"]
        base_label = next(label for label in (BEFORE_085, BEFORE_084, BEFORE_083, BEFORE_080, "without 080, 082")
                          if label in variants)
        base = variants[base_label]
        steps = figures.get("steps", {})
        print("\nwrites on copies of the %s-order store: median ms (ratio to the %s, goal %.2f), "
              "pages written and SQLite's steps (ratio)" % ("{:,}".format(int(size)), base_label, WRITE_GOAL))
        print("%-30s" % "call" + "".join("%38s" % label for label in variants) +
              ("%24s" % "before build" if baseline else ""))
        for name in base:
            line = "%-30s" % name
            for label, medians in variants.items():
                line += "%10.2f %5.2fx %5dp" % (medians[name], medians[name] / base[name],
                                               figures["pages"][label][name])
                if steps:
                    line += " %6d %5.3fx" % (steps[label][name], steps[label][name] / steps[base_label][name])
            before = baseline and baseline.get(size, {}).get("ms", {}).get("as migrated", {}).get(name)
            if before:
                line += "%10.2f %5.2fx %5dp" % (before, variants["as migrated"][name] / before,
                                               baseline[size]["pages"]["as migrated"][name])
            print(line)
        by_index = figures.get("checkout pages by index")
        if by_index:
            print("pages a checkout writes for each growth index (dropped one after the other):")
            for name, pages in by_index.items():
                print("  %-44s %5d" % (name, pages))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "store_growth_bench"))
    parser.add_argument("--sizes", default="1000,30000,300000")
    parser.add_argument("--rounds", type=int, default=25)
    parser.add_argument("--save")
    parser.add_argument("--baseline")
    parser.add_argument("--indexes", action="store_true")
    parser.add_argument("--till", action="store_true")
    parser.add_argument("--writes", help="sizes whose copies measure the writes and the checkout, e.g. 1000,300000")
    parser.add_argument("--each-index", action="store_true",
                        help="with --writes: the pages a checkout writes for each growth index")
    parser.add_argument("--write-rounds", type=int, default=60)
    parser.add_argument("--write-schemas", help="with --writes: the schemas to compare with this build's, by their "
                                                "labels, comma-separated (default: every one)")
    parser.add_argument("--one-filter", default="1000,20000",
                        help="rows of the one filter behind the pages of two filters, e.g. 1000,20000 ('' for none)")
    parser.add_argument("--upgrade-base", metavar="PYTHON",
                        help="also time this build upgrading copies that PYTHON's build opened (and migrated) first")
    parser.add_argument("--revocation", help="feedback rows of the files that time a feedback given and revoked "
                                             "against the schema before 085, e.g. 1000,300000")
    parser.add_argument("--steps-of", nargs=2, metavar=("PATH", "IDS"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.steps_of:
        write_steps(*args.steps_of)
        return
    sizes = [int(s) for s in args.sizes.split(",")]
    os.makedirs(args.dir, mode=0o700, exist_ok=True)  # the folder rule: a folder of its own
    masters = {}
    for size in sizes:
        master = os.path.join(args.dir, STORE_NAME % size)
        if not os.path.exists(master + ".json"):
            for suffix in ("", "-wal", "-shm", ".json"):
                if os.path.exists(master + suffix):
                    os.remove(master + suffix)
            day, total = make_store(master, size)
            print("made %s: %d orders in %.1f s (the day through the engine %.1f s, the copies by host SQL %.1f s)"
                  % (os.path.basename(master), size, total, day, total - day), file=sys.stderr)
        masters[size] = master
    baseline = None
    if args.baseline:
        with open(args.baseline) as f:
            baseline = json.load(f)
    work = tempfile.mkdtemp(prefix="store_growth_run_", dir=args.dir)
    results = {"opened": {}, "grown": {}}
    shops = {}
    for size in sizes:
        before = file_bytes(masters[size])
        shop, ids, path, opened = open_copy(masters[size], work)
        raw = sqlite3.connect(path, isolation_level=None)
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        raw.close()
        add_billing_cycles(path, ids)
        shops[size] = (shop, ids)
        results["opened"][str(size)] = opened
        results["grown"][str(size)] = file_bytes(path) / before - 1
    print("opening a copy (this build's scripts added): " +
          ", ".join("%s orders %.2f s, file %+.1f%%" % ("{:,}".format(s), results["opened"][str(s)],
                                                        100 * results["grown"][str(s)]) for s in sizes))
    if args.upgrade_base:
        results["upgraded"] = {}
        for size in sizes:
            path = os.path.join(work, "u-" + os.path.basename(masters[size]))
            shutil.copyfile(masters[size], path)
            subprocess.run([args.upgrade_base, "-c", "import sys, kestrune_embedded as ke; ke.Commerce(sys.argv[1])",
                            path], check=True)
            raw = sqlite3.connect(path, isolation_level=None)
            raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            raw.close()
            before = file_bytes(path)
            started = time.perf_counter()
            upgraded = ke.Commerce(path)
            seconds = time.perf_counter() - started
            del upgraded
            raw = sqlite3.connect(path, isolation_level=None)
            raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            raw.close()
            results["upgraded"][str(size)] = (seconds, file_bytes(path) / before - 1)
            for suffix in ("", "-wal", "-shm"):
                if os.path.exists(path + suffix):
                    os.remove(path + suffix)
        print("upgrading a copy the base build migrated: " +
              ", ".join("%s orders %.2f s, file %+.1f%%" % ("{:,}".format(s), results["upgraded"][str(s)][0],
                                                            100 * results["upgraded"][str(s)][1]) for s in sizes))
    rows = {}
    medians = alternated(sizes, lambda s: calls_of(*shops[s]), args.rounds, rows)
    results["calls"] = {str(s): medians[s] for s in sizes}
    results["rows"] = {str(s): rows[s] for s in sizes}
    print_table("median ms per call", medians, sizes, baseline and baseline.get("calls"),
                lambda name: DAY_REPORT_GOAL if name in DAY_REPORTS else GROWTH_GOAL, rows)
    whole = {}
    for size, period in ((30000, "last_30_days"), (300000, "all_time")):
        if size in shops:
            calls = whole_file_calls(shops[size][0], period)
            whole[size] = alternated([size], lambda _: calls, max(5, args.rounds // 3))[size]
    if whole:
        results["whole"] = {str(s): whole[s] for s in whole}
        print("\nwhole-file reports (30 days of 30,000 orders, all time of 300,000), median ms")
        for size in whole:
            for name, ms in whole[size].items():
                before = baseline and baseline.get("whole", {}).get(str(size), {}).get(name)
                verdict = ""
                if before:
                    ratio = ms / before
                    verdict = "  before %8.2f  ratio %.2f (goal <= %.1f: %s)" % (
                        before, ratio, WHOLE_FILE_GOAL, "met" if ratio <= WHOLE_FILE_GOAL else "MISSED")
                print("  %-8s %-24s %9.2f%s" % ("{:,}".format(size), name, ms, verdict))
    shops.clear()
    if args.one_filter:
        counts = [int(n) for n in args.one_filter.split(",")]
        one, one_rows = one_filter(work, counts, args.rounds)
        results["one filter"] = {str(n): one[n] for n in counts}
        print_table("pages of two filters beside rows of the one filter (rows of it: %s), median ms"
                    % " / ".join("{:,}".format(n) for n in counts), one, counts,
                    baseline and baseline.get("one filter"), lambda name: GROWTH_GOAL, one_rows)
    if args.till and sizes:
        results["till"] = till_beside_dashboard(masters[max(sizes)], work)
    if args.writes:
        results["writes"] = {}
        for size in (int(x) for x in args.writes.split(",")):
            if size in masters:
                results["writes"][str(size)] = write_variants(
                    masters[size], work, args.write_rounds, args.each_index,
                    args.write_schemas and args.write_schemas.split(","))
        print_writes(results["writes"], baseline and baseline.get("writes"))
    if args.revocation:
        results["revocation"] = {}
        for rows_of_feedback in (int(x) for x in args.revocation.split(",")):
            out = revocation(work, rows_of_feedback, max(args.write_rounds, 1500))
            results["revocation"][str(rows_of_feedback)] = out
            print("\nfeedback beside %s rows: median ms, as migrated against the schema before 085"
                  % "{:,}".format(rows_of_feedback))
            for name in out["as migrated"]:
                a, b = out["as migrated"][name], out[BEFORE_085][name]
                print("  %-30s %8.3f %8.3f  %.2fx" % (name, a, b, a / b))
    if args.indexes and 30000 in masters and 300000 in masters:
        results["indexes"] = index_variants(masters[30000], masters[300000], work)
    shutil.rmtree(work, ignore_errors=True)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
