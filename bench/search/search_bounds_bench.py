"""Costs that must not grow with a query's length or with the shop.

Prints, in one run, each pair and its ratio:

1. `VectorSearch.search_products` with a 2,000-word query against a
   10-word query over the same catalogue of 300 products (goal: within a
   small constant; the full-text side reads at most 4 KiB and 64 distinct
   terms of a query).
2. `Orders.update_status` and the first page of `products.list()`,
   `customers.list()` and `orders.list()` at 1,000 and at 100,000 rows of
   each (goal: within 1.5x). Every order write runs the full-text trigger;
   each list page has an index in its order.
3. The peak memory of `search_products(query, 5)` over 5,000 and 50,000
   products with 1,536-value vectors (goal: within 1.5x). Counted is the
   process's anonymous memory (RssAnon, sampled every half millisecond
   while the search runs), which holds what the search keeps; the database
   pages SQLite maps from the file are file-backed and not counted.

A loopback embeddings service in this process answers every request with
one fixed vector. Rows are written through Python's sqlite3 (the schema's
triggers fill the full-text tables as they would for the engine's writes).

    python bench/search/search_bounds_bench.py
"""
import ctypes
import os
import random
import sqlite3
import struct
import sys
import tempfile
import threading
import time
import uuid

from fake_embeddings import start_service

DIMS = 1536
WORDS = ["lamp", "chair", "desk", "wool", "oak", "steel", "soft", "red", "blue", "light", "table", "rug"]



def new_shop(ke, name):
    path = os.path.join(tempfile.mkdtemp(prefix="kestrune_bounds_"), name)
    return ke.Commerce(path), path


def uid(rng):
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))


def seed_products(conn, count, rng, blobs=None):
    conn.execute("BEGIN")
    for i in range(count):
        pid = uid(rng)
        conn.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, 'active')",
                     (pid, " ".join(rng.choice(WORDS) for _ in range(3)), "p-%d" % i,
                      " ".join(rng.choice(WORDS) for _ in range(8))))
        if blobs:
            conn.execute("INSERT INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                         " VALUES (?, ?, 'x', 'x')", (pid, blobs[i % len(blobs)]))
    conn.execute("COMMIT")


def stamp_of(i, hour):
    """A time stamp that grows with the row, as a shop's rows are written:
    one row a second from the start of 2025."""
    day, second = divmod(i, 86400)
    return "2025-%02d-%02dT%02d:%02d:%02d.000Z" % (1 + day // 28, 1 + day % 28, (hour + second // 3600) % 24,
                                                  (second // 60) % 60, second % 60)


def seed_customers_and_orders(conn, count, rng):
    conn.execute("BEGIN")
    customer_ids = []
    for i in range(count):
        cid = uid(rng)
        customer_ids.append(cid)
        stamp = stamp_of(i, 10)
        conn.execute("INSERT INTO customers (id, email, first_name, last_name, created_at, updated_at)"
                     " VALUES (?, ?, ?, ?, ?, ?)", (cid, "c%d@example.com" % i, "First%d" % i, "Last", stamp, stamp))
    for i in range(count):
        stamp = stamp_of(i, 11)
        conn.execute("INSERT INTO orders (id, order_number, customer_id, status, order_date, total_amount, currency,"
                     " notes, created_at, updated_at) VALUES (?, ?, ?, 'pending', ?, '10.00', 'USD', ?, ?, ?)",
                     (uid(rng), "ORD-%08d" % i, customer_ids[i], stamp, "note %d" % i, stamp, stamp))
    conn.execute("COMMIT")


def per_call_ms(fn, calls):
    """The cheapest of the calls: the cost of the work itself, least
    disturbed by whatever else the machine runs."""
    times = []
    for args in calls:
        t = time.perf_counter()
        fn(*args)
        times.append(time.perf_counter() - t)
    return 1000 * min(times)


def query_cost(ke):
    shop, path = new_shop(ke, "query.db")
    conn = sqlite3.connect(path, isolation_level=None)
    seed_products(conn, 300, random.Random(5))
    vs = shop.vector("k")
    rng = random.Random(6)
    short = " ".join(rng.choice(WORDS) for _ in range(10))
    vocabulary = WORDS + ["word%d" % i for i in range(200)]
    long = " ".join(rng.choice(vocabulary) for _ in range(2000))
    vs.search_products(short, 10)
    short_ms = per_call_ms(vs.search_products, [(short, 10)] * 9)
    long_ms = per_call_ms(vs.search_products, [(long, 10)] * 5)
    print("search_products, 300 products: 10 words %.2f ms, 2,000 words (%d bytes) %.2f ms, ratio %.2fx "
          "(goal: a small constant)" % (short_ms, len(long), long_ms, long_ms / short_ms))


def shop_costs(ke, rows):
    shop, path = new_shop(ke, "shop_%d.db" % rows)
    conn = sqlite3.connect(path, isolation_level=None)
    rng = random.Random(rows)
    seed_products(conn, rows, rng)
    seed_customers_and_orders(conn, rows, rng)
    ids = [r[0] for r in conn.execute("SELECT id FROM orders ORDER BY rowid LIMIT 200")]
    orders = shop.orders
    figures = {"orders.update_status": per_call_ms(orders.update_status, [(i, "confirmed") for i in ids])}
    for name, fn in (("products.list", shop.products.list), ("customers.list", shop.customers.list),
                     ("orders.list", orders.list)):
        fn()
        figures[name + " first page"] = per_call_ms(fn, [()] * 25)
    conn.close()
    return figures


class AnonPeak:
    """The largest RssAnon of this process while it runs, sampled by a thread."""

    def __init__(self):
        self.peak = 0
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)

    @staticmethod
    def now():
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("RssAnon:"):
                    return int(line.split()[1]) * 1024
        return 0

    def sample(self):
        while self.running:
            self.peak = max(self.peak, self.now())
            time.sleep(0.0005)

    def __enter__(self):
        self.base = self.now()
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.running = False
        self.thread.join()
        self.peak = max(self.peak, self.now())


def vector_peak(ke, count, blobs):
    shop, path = new_shop(ke, "vectors_%d.db" % count)
    conn = sqlite3.connect(path, isolation_level=None)
    seed_products(conn, count, random.Random(count), blobs)
    conn.close()
    vs = shop.vector("k")
    for _ in range(2):  # warms the pool's connections, their page caches and statement caches
        vs.search_products("oak desk", 5)
    # What the warm-up freed goes back to the system, so that the peak below
    # counts what this search takes, not what it finds already at hand.
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with AnonPeak() as peak:
        results = vs.search_products("oak desk", 5)
    assert len(results) == 5
    return peak.peak - peak.base


def main():
    rng = random.Random(11)
    query_vector = [rng.uniform(-1, 1) for _ in range(DIMS)]
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = start_service(lambda text: query_vector)
    import kestrune_embedded as ke

    query_cost(ke)

    small, large = shop_costs(ke, 1000), shop_costs(ke, 100000)
    for name in small:
        print("%s: 1,000 rows %.3f ms, 100,000 rows %.3f ms, ratio %.2fx (goal: within 1.5x)" % (
            name, small[name], large[name], large[name] / small[name]))

    # 64 distinct stored vectors, handed out in turn: every search still
    # reads and scores each of the products' vectors.
    blobs = [struct.pack("<%df" % DIMS, *[rng.uniform(-1, 1) for _ in range(DIMS)]) for _ in range(64)]
    few, many = vector_peak(ke, 5000, blobs), vector_peak(ke, 50000, blobs)
    print("search_products(.., 5) peak anonymous memory: 5,000 products %.1f MiB, 50,000 products %.1f MiB, "
          "ratio %.2fx (goal: within 1.5x)" % (few / 2 ** 20, many / 2 ** 20, many / max(few, 1)))


if __name__ == "__main__":
    sys.exit(main())
