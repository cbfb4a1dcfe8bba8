"""What a till waits on a Commerce that a dashboard loops a long call on.

One Commerce on one file is shared by two threads: a dashboard that calls
analytics.top_customers() in a loop (it ranks every customer: 40 to 100 ms
a call at the default size), and a till that serves customers one after
the other, each with a customers.get and an orders.create, a few
milliseconds apart. Calls of one Commerce run one at a time; the question
is how many of the dashboard's calls the till's call waits for. A lock
that lets the thread that just released it take it back first makes the
till wait for several; one that serves callers in arrival order makes it
wait for at most the one call already running.

    python bench/fair_turns_bench.py [--dir DIR] [--customers 15000]
                                     [--orders 3000] [--calls 300]

The file is made once (by whichever build runs the script) and kept in
--dir; every run measures a copy, so the build before and the build after
measure the same file: run it with each build's interpreter
(`/path/to/checkout/.venv/bin/python bench/fair_turns_bench.py`). Printed:
p50 / p99 / max in ms of the dashboard's call alone, of the till's calls
alone (one thread) and beside the dashboard, and the till's p99 beside the
dashboard over the dashboard's p50 alone. Goal: that ratio at most 1.5,
and the calls alone no slower than before (within noise).

Measured on the development machine (15 cores shared with six other
builds and test runs, so a top_customers call alone took 45 to 97 ms
between runs), default sizes, five runs of each build alternated, the
range over the runs of p50 / p99 / max in ms:

    call                            before (plain mutex)           after (fair hand-off)
    customers.get beside            62-87 / 256-1066 / 324-1837    45-79 / 94-108 / 97-118
    orders.create beside            1-74 / 229-1501 / 350-3017     52-85 / 102-121 / 112-398
    top_customers beside the till   51-89 / 106-123 / 281-389      52-87 / 102-120 / 115-437
    customers.get alone             0.02-0.03 p50                  0.02-0.04 p50
    orders.create alone             0.34-0.41 p50                  0.34-0.53 p50

Beside the dashboard the till now waits for the one call running when it
arrives (its p99 is the dashboard's own p99: 1.1-1.5x that call's p50 in
the same run, against 3-22x before), and no longer for several. Alone the
calls cost what they did: 3,000 customers.get and 800 orders.create per
run, three runs alternated, medians 12.0-12.3 us and 405-444 us after,
12.3-14.9 us and 396-465 us before.
"""
import argparse
import os
import random
import shutil
import statistics
import sys
import tempfile
import threading
import time

import kestrune_embedded as k


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def summary(values):
    ms = [v * 1000.0 for v in values]
    return "%8.2f %8.2f %8.2f" % (statistics.median(ms), percentile(ms, 0.99), max(ms))


def build_store(path, customers, orders):
    shop = k.Commerce(path)
    ids = []
    for i in range(customers):
        ids.append(shop.customers.create("c%d@example.com" % i, "C", str(i)).id)
    rng = random.Random(7)
    for i in range(orders):
        item = k.CreateOrderItemInput("SKU-%d" % (i % 50), "Item", 1 + i % 3, 9.5)
        shop.orders.create(ids[rng.randrange(len(ids))], [item])
    del shop


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "fair_turns_bench"))
    parser.add_argument("--customers", type=int, default=15000)
    parser.add_argument("--orders", type=int, default=3000)
    parser.add_argument("--calls", type=int, default=300, help="till customers served per measure")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    original = os.path.join(args.dir, "store-%d-%d.db" % (args.customers, args.orders))
    if not os.path.exists(original):
        print("making %s ..." % original, file=sys.stderr)
        build_store(original + ".part", args.customers, args.orders)
        os.rename(original + ".part", original)
    work = tempfile.mkdtemp(prefix="fair_turns_")
    path = os.path.join(work, "store.db")
    shutil.copyfile(original, path)
    try:
        shop = k.Commerce(path)
        customer_ids = [c.id for c in shop.customers.list()[:200]]
        item = k.CreateOrderItemInput("SKU-TILL", "Till item", 1, 4.25)

        def dashboard_call():
            shop.analytics.top_customers(limit=10)

        for _ in range(3):
            dashboard_call()  # warm the cache
        alone = []
        for _ in range(40):
            t0 = time.perf_counter()
            dashboard_call()
            alone.append(time.perf_counter() - t0)

        def till(n, gets, creates, pause):
            rng = random.Random(11)
            for i in range(n):
                cid = customer_ids[i % len(customer_ids)]
                t0 = time.perf_counter()
                shop.customers.get(cid)
                t1 = time.perf_counter()
                shop.orders.create(cid, [item])
                t2 = time.perf_counter()
                gets.append(t1 - t0)
                creates.append(t2 - t1)
                if pause:
                    time.sleep(rng.uniform(0.002, 0.010))

        solo_gets, solo_creates = [], []
        till(args.calls, solo_gets, solo_creates, pause=False)

        busy_gets, busy_creates, dashboard_calls = [], [], []
        stop = threading.Event()

        def dashboard():
            while not stop.is_set():
                t0 = time.perf_counter()
                dashboard_call()
                dashboard_calls.append(time.perf_counter() - t0)

        board = threading.Thread(target=dashboard)
        board.start()
        time.sleep(0.2)
        till(args.calls, busy_gets, busy_creates, pause=True)
        stop.set()
        board.join()

        base = statistics.median(alone)
        print("build: %s" % os.path.dirname(k.__file__))
        print("%-40s %8s %8s %8s" % ("ms", "p50", "p99", "max"))
        print("%-40s %s" % ("top_customers alone", summary(alone)))
        print("%-40s %s" % ("top_customers beside the till", summary(dashboard_calls)))
        print("%-40s %s" % ("customers.get alone", summary(solo_gets)))
        print("%-40s %s" % ("orders.create alone", summary(solo_creates)))
        print("%-40s %s" % ("customers.get beside the dashboard", summary(busy_gets)))
        print("%-40s %s" % ("orders.create beside the dashboard", summary(busy_creates)))
        # The machine's load moves a call's cost between runs, so the till is
        # also compared with the dashboard's calls made beside it.
        beside = statistics.median(dashboard_calls)
        for name, values in (("customers.get", busy_gets), ("orders.create", busy_creates)):
            p99 = percentile(values, 0.99)
            print("%s p99 beside: %.2fx top_customers p50 alone, %.2fx its p50 beside the till (goal <= 1.5x)"
                  % (name, p99 / base, p99 / beside))
        del shop
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
