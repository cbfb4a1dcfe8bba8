"""Many writers reserving a best-seller beside its open orders.

The file of `hot_sku_bench.py` (one SKU "HOT", ten million on hand, OPEN open
orders of it, each keeping its reservation), then W writers for a fixed time,
each doing Inventory.reserve of one unit of HOT and
Inventory.release_reservation of it in a loop: W threads of this process on
one `Commerce`, then W processes with a `Commerce` each. Every reservation
runs the lapsed-reservation sweep inside the write lock, so what the sweep
reads is what every other writer of the file waits for.

Prints the reserve + release pairs per second and the median pair time of
each side at every level, and the rate at 5,000 open orders against none
(goal: the rate at 5,000 is at least half the rate at none, as for one
caller in hot_sku_bench.py).

    python bench/hot_sku_writers_bench.py [--writers W] [--seconds S] [--levels 0,5000]

Another build is measured by putting its extension first on PYTHONPATH.
"""
import argparse
import multiprocessing
import os
import statistics
import sys
import tempfile
import threading
import time

import kestrune_embedded as ke

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hot_sku_bench import shop_with_open_orders  # noqa: E402


def pairs(shop, until, times):
    n = 0
    while time.perf_counter() < until:
        start = time.perf_counter()
        r = shop.inventory.reserve("HOT", 1, "cart", "bench")
        shop.inventory.release_reservation(r.id)
        times.append(time.perf_counter() - start)
        n += 1
    return n


def thread_side(shop, writers, seconds):
    start_at = time.perf_counter() + 0.1
    until = start_at + seconds
    counts, times = [0] * writers, []

    def work(i):
        while time.perf_counter() < start_at:
            time.sleep(0.001)
        counts[i] = pairs(shop, until, times)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(writers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return sum(counts) / seconds, statistics.median(times) * 1000


def process_writer(path, start_at, seconds, out):
    shop = ke.Commerce(path)
    shop.inventory.get_stock("HOT")
    while time.time() < start_at:
        time.sleep(0.001)
    times = []
    until = time.perf_counter() + seconds
    n = pairs(shop, until, times)
    out.put((n, times))


def process_side(path, writers, seconds):
    context = multiprocessing.get_context("spawn")
    out = context.Queue()
    start_at = time.time() + 3.0  # each child imports and opens first
    children = [context.Process(target=process_writer, args=(path, start_at, seconds, out))
                for _ in range(writers)]
    for c in children:
        c.start()
    results = [out.get() for _ in children]
    for c in children:
        c.join()
    times = [t for _, ts in results for t in ts]
    return sum(n for n, _ in results) / seconds, statistics.median(times) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writers", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--levels", default="0,5000")
    args = parser.parse_args()
    levels = [int(x) for x in args.levels.split(",")]
    work = tempfile.mkdtemp(prefix="hot_sku_writers_")
    rows = {}
    for level in levels:
        shop, _, fill = shop_with_open_orders(work, level)
        path = os.path.join(work, "hot-%d.db" % level)
        threads = thread_side(shop, args.writers, args.seconds)
        del shop
        processes = process_side(path, args.writers, args.seconds)
        rows[level] = {"threads": threads, "processes": processes}
        print(f"  {level:,} open orders filled in {fill:.1f} s", file=sys.stderr)
    print(f"{args.writers} writers, reserve + release of HOT for {args.seconds:.0f} s: pairs/s (median ms)")
    print(f"{'open orders of HOT':<22}" + "".join(f"{level:>20,}" for level in levels))
    for side in ("threads", "processes"):
        figures = "".join(f"{rows[l][side][0]:>12.0f} ({rows[l][side][1]:5.2f})" for l in levels)
        verdict = ""
        if 0 in rows and 5000 in rows:
            ratio = rows[5000][side][0] / rows[0][side][0]
            verdict = f"   5,000/0 = {ratio:.2f} (>= 0.5: {'met' if ratio >= 0.5 else 'MISSED'})"
        print(f"{side + ' of writers':<22}{figures}{verdict}")


if __name__ == "__main__":
    main()
