"""Searches that must cost about what an ordinary one costs.

Prints, in one run:

1. `VectorSearch.search_products(query, 10)` over 20,000 products for a
   query of 64 ordinary words and for three queries that are few words
   between spaces but many tokens to the full-text index: "a." * 2040
   (one word, 2,040 tokens), 4 KiB of "the.a.the.a..." and 64 spellings of
   one token ("the.", "the..", ...). Each figure is the cheapest of its
   calls, with its ratio to the 64-word query (goal: within a few times),
   or the error a call ended with; then the same tokens typed plainly
   ("a", "the a", "the"), which every product nearly holds: a hostile
   query should cost what its plain form costs.
2. An ordinary search while six hostile queries run at once on other
   threads (they share the connection pool), against the same search
   alone.
3. The vector ranking of 5,000 products when the 1,000 nearest to the
   query have records the reader refuses, against the same catalogue with
   all of them readable (goal: about the same).

A loopback embeddings service in this process answers every request with
one fixed vector. Rows are written through Python's sqlite3 (the schema's
triggers fill the full-text tables as they would for the engine's writes).

    python bench/search/hostile_query_bench.py
"""
import os
import random
import sqlite3
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from search_bounds_bench import DIMS, WORDS, new_shop, start_service, uid  # noqa: E402

TEXT_WORDS = WORDS + ["the", "a", "the", "a"]


def seed(conn, count, rng, blob_of=None):
    conn.execute("BEGIN")
    ids = []
    for i in range(count):
        pid = uid(rng)
        ids.append(pid)
        conn.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, 'active')",
                     (pid, " ".join(rng.choice(TEXT_WORDS) for _ in range(3)), "p-%d" % i,
                      " ".join(rng.choice(TEXT_WORDS) for _ in range(12))))
        if blob_of:
            conn.execute("INSERT INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                         " VALUES (?, ?, 'x', 'x')", (pid, blob_of(i)))
    conn.execute("COMMIT")
    return ids


def cheapest_ms(fn, args, calls):
    best, error = None, None
    for _ in range(calls):
        t = time.perf_counter()
        try:
            fn(*args)
        except RuntimeError as e:
            error = str(e)
        ms = 1000 * (time.perf_counter() - t)
        best = ms if best is None else min(best, ms)
    return best, error


def hostile_queries(ke):
    shop, path = new_shop(ke, "hostile.db")
    conn = sqlite3.connect(path, isolation_level=None)
    seed(conn, 20000, random.Random(3))
    conn.close()
    vs = shop.vector("k")
    rng = random.Random(4)
    ordinary = " ".join(rng.choice(TEXT_WORDS) for _ in range(64))
    queries = [
        ('"a." * 2040', "a." * 2040),
        ('4 KiB of "the.a."', ("the.a." * 700)[:4096]),
        ("64 spellings of the", " ".join("the" + "." * n for n in range(1, 65))),
    ]
    vs.search_products(ordinary, 10)
    base_ms, _ = cheapest_ms(vs.search_products, (ordinary, 10), 7)
    print("search_products, 20,000 products: 64 ordinary words %.1f ms" % base_ms)
    for name, query in queries:
        ms, error = cheapest_ms(vs.search_products, (query, 10), 3)
        print("  %-22s %8.1f ms  ratio %6.1fx%s" % (name, ms, ms / base_ms, "  error: " + error if error else ""))
    # What the hostile queries hold, typed plainly: tokens in most products,
    # whose ranking costs what it costs however the query is written.
    for name, query in (('plain "a"', "a"), ('plain "the a"', "the a"), ('plain "the"', "the")):
        ms, error = cheapest_ms(vs.search_products, (query, 10), 3)
        print("  %-22s %8.1f ms  ratio %6.1fx%s" % (name, ms, ms / base_ms, "  error: " + error if error else ""))

    alone, _ = cheapest_ms(vs.search_products, ("oak lamp", 10), 5)
    stop = threading.Event()

    def hammer():
        while not stop.is_set():
            try:
                vs.search_products(queries[1][1], 10)
            except RuntimeError:
                pass

    threads = [threading.Thread(target=hammer) for _ in range(6)]
    for t in threads:
        t.start()
    time.sleep(0.2)
    loaded = []
    for _ in range(5):
        t0 = time.perf_counter()
        vs.search_products("oak lamp", 10)
        loaded.append(1000 * (time.perf_counter() - t0))
    stop.set()
    for t in threads:
        t.join()
    print("ordinary search alone %.1f ms; beside six hostile queries: median %.1f ms, worst %.1f ms" % (
        alone, sorted(loaded)[2], max(loaded)))


def unreadable_nearest(ke, query_vector):
    rng = random.Random(8)
    far = [struct.pack("<%df" % DIMS, *[rng.uniform(-1, 1) for _ in range(DIMS)]) for _ in range(64)]
    near = struct.pack("<%df" % DIMS, *query_vector)
    figures = {}
    for spoiled in (False, True):
        shop, path = new_shop(ke, "unreadable_%d.db" % spoiled)
        conn = sqlite3.connect(path, isolation_level=None)
        ids = seed(conn, 5000, random.Random(9), lambda i: near if i % 5 == 0 else far[i % 64])
        if spoiled:  # a host's own writes the reader refuses, on every nearest row
            conn.executemany("UPDATE products SET attributes = '{bad' WHERE id = ?", [(i,) for i in ids[::5]])
        conn.close()
        vs = shop.vector("k")
        vs.search_products("zzz", 10)
        figures[spoiled], _ = cheapest_ms(vs.search_products, ("zzz", 10), 5)
    print("search_products(.., 10), 5,000 products, the 1,000 nearest readable %.1f ms, unreadable %.1f ms, "
          "ratio %.2fx (goal: about 1x)" % (figures[False], figures[True], figures[True] / figures[False]))


def main():
    rng = random.Random(11)
    query_vector = [rng.uniform(-1, 1) for _ in range(DIMS)]
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = start_service(query_vector)
    import kestrune_embedded as ke

    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    hostile_queries(ke)
    unreadable_nearest(ke, query_vector)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
