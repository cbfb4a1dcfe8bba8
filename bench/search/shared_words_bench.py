"""What words every record holds cost a search, and what searches cost the
shop's writes.

Prints, in one run, for a catalogue of 20,000 and of 60,000 products that
all share one 47-word shipping and returns paragraph in their descriptions:

1. `VectorSearch.search_products` with all 47 shared words against one of
   them (goal: within 3x). A token costs a pass over the records that hold
   it; the kept tokens are the rarest, and no more once their summed record
   counts pass four times the records.
2. `customers.create` alone, and beside six threads that search the
   47-word query without pause through the same `Commerce`: median and
   worst (goal: the median within 5x alone plus 20 ms, the worst under
   250 ms), with the searches that ended in the budget error. Searches hold
   at most all but one of the pool's connections.

A loopback embeddings service in this process answers every request with
one fixed vector; no product has a stored vector, so the word side is the
search. Rows are written through Python's sqlite3 (the schema's triggers
fill the full-text tables as they would for the engine's writes).

    python bench/search/shared_words_bench.py [products ...]
"""
import os
import sqlite3
import statistics
import sys
import tempfile
import threading
import time
import uuid

from fake_embeddings import start_service

DIMS = 1536
# 47 distinct words.
PARAGRAPH = ("orders ship within two business days from our warehouse and arrive in three to five more "
             "returns are accepted for thirty after delivery original packaging with all tags refunds issued "
             "the payment method once item is inspected exchanges free of charge please keep your receipt "
             "contact support").split()
SEARCHERS = 6
WRITES = 60



def seeded_shop(ke, count):
    path = os.path.join(tempfile.mkdtemp(prefix="kestrune_shared_"), "shop.db")
    shop = ke.Commerce(path)
    conn = sqlite3.connect(path, isolation_level=None)
    paragraph = " ".join(PARAGRAPH)
    conn.execute("BEGIN")
    conn.executemany("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, 'active')",
                     ((str(uuid.UUID(int=i + 1, version=4)), "Product %d" % i, "p-%d" % i,
                       "Item %d. %s" % (i, paragraph)) for i in range(count)))
    conn.execute("COMMIT")
    conn.close()
    return shop


def attempt(fn):
    """Runs one search; false when it ended in the budget error."""
    try:
        fn()
        return True
    except RuntimeError as err:
        if "took longer than" not in str(err):
            raise
        return False


def median_ms(fn, runs):
    """The median time of `runs` searches (one that ended in the budget error
    counts with the time it took) and how many ended so."""
    times, spent = [], 0
    for _ in range(runs):
        t = time.perf_counter()
        spent += not attempt(fn)
        times.append(time.perf_counter() - t)
    return 1000 * statistics.median(times), spent


def write_latencies(shop, tag):
    """`WRITES` customers created 50 ms apart, as requests come, each timed.
    (Back to back, a writer would take again the connection it just gave
    back before a waiting search woke up.)"""
    times = []
    for i in range(WRITES):
        time.sleep(0.05)
        t = time.perf_counter()
        shop.customers.create("%s%d@example.com" % (tag, i), "Ann", "Lee")
        times.append(1000 * (time.perf_counter() - t))
    return statistics.median(times), max(times)


def measure(ke, count):
    shop = seeded_shop(ke, count)
    vs = shop.vector("k")
    one = PARAGRAPH[0]
    shared = " ".join(PARAGRAPH)
    attempt(lambda: vs.search_products(one, 10))
    attempt(lambda: vs.search_products(shared, 10))
    one_ms, _ = median_ms(lambda: vs.search_products(one, 10), 7)
    shared_ms, spent = median_ms(lambda: vs.search_products(shared, 10), 7)
    print("%d products: one shared word %.1f ms, all %d shared words %.1f ms (%d of 7 ended in the budget "
          "error), ratio %.2fx (goal: within 3x)" % (count, one_ms, len(set(PARAGRAPH)), shared_ms, spent,
                                                     shared_ms / one_ms))

    alone_median, alone_worst = write_latencies(shop, "alone%d-" % count)
    stop = threading.Event()
    outcomes = {"searches": 0, "budget": 0}
    lock = threading.Lock()

    def searcher():
        while not stop.is_set():
            kind = "searches" if attempt(lambda: vs.search_products(shared, 10)) else "budget"
            with lock:
                outcomes[kind] += 1

    threads = [threading.Thread(target=searcher) for _ in range(SEARCHERS)]
    for t in threads:
        t.start()
    time.sleep(0.5)  # every searcher is under way
    busy_median, busy_worst = write_latencies(shop, "busy%d-" % count)
    stop.set()
    for t in threads:
        t.join()
    goal = 5 * alone_median + 20
    print("%d products: customers.create alone median %.2f ms, worst %.2f ms; beside %d searching threads "
          "median %.2f ms (goal: under %.1f ms), worst %.2f ms (goal: under 250 ms); searches %d answered, "
          "%d ended in the budget error" % (count, alone_median, alone_worst, SEARCHERS, busy_median, goal,
                                             busy_worst, outcomes["searches"], outcomes["budget"]))


def main():
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = start_service(lambda text: [0.5] * DIMS)
    import kestrune_embedded as ke

    for count in [int(a) for a in sys.argv[1:]] or [20000, 60000]:
        measure(ke, count)


if __name__ == "__main__":
    sys.exit(main())
