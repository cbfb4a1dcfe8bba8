"""The read path against its floor: keyed reads and a 500-row list.

On one database file laid down by the engine, in one process and one run:

- the engine: Products.get, Customers.get, Orders.get (the order and its 3
  lines) of ids taken in a shuffled order, and Products.list() (500 rows);
- Python's sqlite3 doing the same statements, each row turned into a dict
  (sqlite3.Row, then dict) and, on a second connection, left as a tuple;
- the C floor (bench_read_floor, built with the benchmarks): the same
  statements through the SQLite C API, prepared once, every column read as
  text, driven over a pipe so that its rounds alternate with the others.

Every side walks the same ids. Rounds alternate between the sides; each
side keeps its best round. The process and the C floor it starts are held to
one CPU (the last this process may use, or --cpu N; --cpu any lets them
move): the sides take turns, so on a machine whose cores run at different
speeds or are shared unevenly neither side gets the faster one. Prints the time per call, engine / C floor and
how many times faster the engine is than sqlite3 with dict rows, against the
goals: gets within 1.2x of the floor (Orders.get and the list within 1.5x),
all at least 1.8x faster than sqlite3 with dict rows.

    PYTHONPATH=build/dev python bench/read_path/read_path_bench.py [--floor PATH] [--cpu N|any] [rounds]
"""
import os
import random
import sqlite3
import subprocess
import sys
import tempfile
import time

import kestrune_embedded as ke

PRODUCTS = 2000
CUSTOMERS = 2000
ORDERS = 400
SKUS = ("READ-A", "READ-B", "READ-C")
# Calls per round: a round of each side takes some milliseconds.
CALLS = {"product": 2000, "customer": 2000, "order": 1000, "list": 20}
FLOOR_GOAL = {"product": 1.2, "customer": 1.2, "order": 1.5, "list": 1.5}
DICT_GOAL = 1.8

PRODUCT_BY_ID = ("SELECT id, name, slug, description, status, product_type, attributes, seo, created_at, "
                 "updated_at FROM products WHERE id = ?")
CUSTOMER_BY_ID = ("SELECT id, email, first_name, last_name, phone, status, accepts_marketing, email_verified, "
                  "tags, metadata, default_shipping_address_id, default_billing_address_id, created_at, "
                  "updated_at FROM customers WHERE id = ?")
ORDER_BY_ID = "SELECT * FROM orders WHERE id = ?"
ORDER_ITEMS = ("SELECT id, order_id, product_id, variant_id, sku, name, quantity, shipped_quantity, unit_price, "
               "discount, tax_amount, total FROM order_items WHERE order_id = ?")
PRODUCT_LIST = "SELECT * FROM products WHERE 1=1 AND status != 'archived' ORDER BY name ASC, id ASC LIMIT 500"
PRAGMAS = ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
           "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456", "wal_autocheckpoint = 10000")
LABELS = {"product": "Products.get", "customer": "Customers.get", "order": "Orders.get (3 lines)",
          "list": "Products.list (500)"}


def default_floor():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    for build in ("build/dev", "build/release", "build"):
        path = os.path.join(root, build, "bench_read_floor")
        if os.path.exists(path):
            return path
    sys.exit("bench_read_floor not found: build with -DKESTRUNE_BENCH=ON or pass --floor PATH")


def populate(path):
    shop = ke.Commerce(path)
    variant = ke.CreateProductVariantInput
    for i in range(PRODUCTS):
        shop.products.create(f"Read product {i:05d}", f"A product to read back, number {i}.",
                             [variant(f"R{i}-A", 19.99), variant(f"R{i}-B", 24.5)])
    customers = [shop.customers.create(f"reader{i}@example.com", "Ann", f"Lee {i}").id for i in range(CUSTOMERS)]
    with sqlite3.connect(path, isolation_level=None) as conn:
        conn.execute("PRAGMA busy_timeout = 30000")
        for sku in SKUS:
            conn.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, sku))
            conn.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, "
                         "quantity_available) SELECT id, 1, '100000000', '100000000' FROM inventory_items "
                         "WHERE sku = ?", (sku,))
    conn.close()
    lines = [ke.CreateOrderItemInput(sku, sku, 2, 9.99) for sku in SKUS]
    orders = [shop.orders.create(customers[i % CUSTOMERS], lines).id for i in range(ORDERS)]
    products = [p.id for p in shop.products.list()]
    # The list holds the first 500 by name: read ids from the whole table.
    with sqlite3.connect(path) as conn:
        products = [r[0] for r in conn.execute("SELECT id FROM products")]
    conn.close()
    return shop, products, customers, orders


def baseline(path, dict_rows):
    conn = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
    for pragma in PRAGMAS:
        conn.execute("PRAGMA " + pragma)
    if dict_rows:
        conn.row_factory = sqlite3.Row
    return conn


def walker(ids):
    position = [0]

    def next_id():
        i = position[0]
        position[0] = (i + 1) % len(ids)
        return ids[i]
    return next_id


def engine_side(shop, ids):
    products, customers, orders = shop.products, shop.customers, shop.orders
    nxt = {kind: walker(ids[kind]) for kind in ("product", "customer", "order")}

    def run(kind, calls):
        if kind == "list":
            get_list = products.list
            start = time.perf_counter()
            for _ in range(calls):
                get_list()
            return time.perf_counter() - start
        get = {"product": products.get, "customer": customers.get, "order": orders.get}[kind]
        step = nxt[kind]
        keys = [step() for _ in range(calls)]
        start = time.perf_counter()
        for key in keys:
            get(key)
        return time.perf_counter() - start
    return run


def sqlite_side(conn, ids, dict_rows):
    nxt = {kind: walker(ids[kind]) for kind in ("product", "customer", "order")}
    if dict_rows:
        def one(sql, key):
            return dict(conn.execute(sql, (key,)).fetchone())

        def many(sql, params=()):
            return [dict(r) for r in conn.execute(sql, params)]
    else:
        def one(sql, key):
            return conn.execute(sql, (key,)).fetchone()

        def many(sql, params=()):
            return conn.execute(sql, params).fetchall()

    def order(key):
        o = one(ORDER_BY_ID, key)
        items = many(ORDER_ITEMS, (key,))
        return o, items

    def run(kind, calls):
        if kind == "list":
            start = time.perf_counter()
            for _ in range(calls):
                many(PRODUCT_LIST)
            return time.perf_counter() - start
        step = nxt[kind]
        keys = [step() for _ in range(calls)]
        if kind == "order":
            start = time.perf_counter()
            for key in keys:
                order(key)
            return time.perf_counter() - start
        sql = PRODUCT_BY_ID if kind == "product" else CUSTOMER_BY_ID
        start = time.perf_counter()
        for key in keys:
            one(sql, key)
        return time.perf_counter() - start
    return run


def floor_side(floor, path, ids, work):
    files = []
    for kind in ("product", "customer", "order"):
        name = os.path.join(work, kind + "_ids.txt")
        with open(name, "w") as f:
            f.write("\n".join(ids[kind]) + "\n")
        files.append(name)
    proc = subprocess.Popen([floor, path, *files], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def run(kind, calls):
        proc.stdin.write(f"{kind} {calls}\n")
        proc.stdin.flush()
        answer = proc.stdout.readline().split()
        if not answer:
            sys.exit("bench_read_floor stopped")
        return int(answer[0]) / 1e9

    def close():
        proc.stdin.write("quit\n")
        proc.stdin.flush()
        proc.wait()
    return run, close


def main():
    args = sys.argv[1:]
    floor = None
    cpu = None
    while args[:1] in (["--floor"], ["--cpu"]):
        if args[0] == "--floor":
            floor = args[1]
        else:
            cpu = args[1]
        args = args[2:]
    floor = floor or default_floor()
    if cpu != "any":
        # Set before the floor starts: the child keeps this process's CPU.
        os.sched_setaffinity(0, {int(cpu) if cpu is not None else max(os.sched_getaffinity(0))})
    rounds = int(args[0]) if args else 12

    work = tempfile.mkdtemp(prefix="read_path_bench_")
    path = os.path.join(work, "shop.db")
    shop, products, customers, orders = populate(path)
    rng = random.Random(40)
    ids = {"product": products, "customer": customers, "order": orders}
    for kind in ids:
        ids[kind] = list(ids[kind])
        rng.shuffle(ids[kind])

    floor_run, floor_close = floor_side(floor, path, ids, work)
    sides = {
        "engine": engine_side(shop, ids),
        "sqlite3 dict": sqlite_side(baseline(path, True), ids, True),
        "sqlite3 tuple": sqlite_side(baseline(path, False), ids, False),
        "C floor": floor_run,
    }
    best = {(side, kind): float("inf") for side in sides for kind in CALLS}
    # One warm-up round, not kept; then the rounds, the sides taking turns.
    for r in range(rounds + 1):
        order = list(sides.items())
        if r % 2:
            order.reverse()
        for kind, calls in CALLS.items():
            for side, run in order:
                per_call = run(kind, calls) / calls
                if r:
                    best[(side, kind)] = min(best[(side, kind)], per_call)
    floor_close()

    held = "any CPU" if cpu == "any" else f"CPU {min(os.sched_getaffinity(0))}"
    print(f"products: {PRODUCTS}, customers: {CUSTOMERS}, orders: {ORDERS}, rounds: {rounds} (best kept), {held}")
    print(f"{'read':<22}{'engine':>10}{'C floor':>10}{'dict':>10}{'tuple':>10}"
          f"{'eng/C':>8}{'goal':>6}{'dict/eng':>10}{'goal':>6}")
    met = True
    for kind in CALLS:
        us = {side: best[(side, kind)] * 1e6 for side in sides}
        to_floor = us["engine"] / us["C floor"]
        over_dict = us["sqlite3 dict"] / us["engine"]
        ok = to_floor <= FLOOR_GOAL[kind] and over_dict >= DICT_GOAL
        met = met and ok
        print(f"{LABELS[kind]:<22}{us['engine']:>8.2f}us{us['C floor']:>8.2f}us{us['sqlite3 dict']:>8.2f}us"
              f"{us['sqlite3 tuple']:>8.2f}us{to_floor:>8.2f}{FLOOR_GOAL[kind]:>6.1f}{over_dict:>10.2f}"
              f"{DICT_GOAL:>6.1f}  {'ok' if ok else 'MISSED'}")
    print("all goals met" if met else "some goals missed")


if __name__ == "__main__":
    main()
