"""Keyed reads from many threads of one process against one thread.

`Products.get` of ids taken in a shuffled order, for a fixed time, from one
thread and then from 8 threads of this process (all on one `Commerce`, then
each on a `Commerce` of its own over the same file). The engine's work per
call is a few microseconds, so what 8 threads add or lose is mostly the
hand-over of the interpreter lock around each call. Prints the calls per
second of each and their ratio to one thread, best of the rounds (data, no
goal).

The process is held to the CPUs given (--cpus, default the last four this
process may use).

    PYTHONPATH=... python bench/read_path/threaded_reads_bench.py [--seconds S] [--rounds R] [--cpus 0-3|any]
"""
import argparse
import os
import random
import tempfile
import threading
import time

PRODUCTS = 2000
THREADS = 8


def calls_per_second(shops, ids, threads, seconds):
    counts = [0] * threads
    start_at = time.perf_counter() + 0.05
    end_at = start_at + seconds

    def work(index):
        get = shops[index % len(shops)].products.get
        mine = ids[index::threads] or ids
        n = 0
        while time.perf_counter() < start_at:
            pass
        while True:
            for pid in mine:
                get(pid)
            n += len(mine)
            if time.perf_counter() >= end_at:
                break
        counts[index] = n

    workers = [threading.Thread(target=work, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return sum(counts) / (time.perf_counter() - start_at)


def cpu_list(text):
    if text == "any":
        return None
    cpus = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cpus.update(range(int(lo), int(hi or lo) + 1))
    return cpus


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpus", default=None)
    args = parser.parse_args()
    cpus = cpu_list(args.cpus) if args.cpus else set(sorted(os.sched_getaffinity(0))[-4:])
    if cpus:
        os.sched_setaffinity(0, cpus)
    import kestrune_embedded as ke

    path = os.path.join(tempfile.mkdtemp(prefix="kestrune_threaded_reads_"), "shop.db")
    shop = ke.Commerce(path)
    variant = ke.CreateProductVariantInput
    ids = [shop.products.create("Read product %05d" % i, "A product to read back, number %d." % i,
                                [variant("T%d-A" % i, 19.99)]).id for i in range(PRODUCTS)]
    random.Random(3).shuffle(ids)
    own = [ke.Commerce(path) for _ in range(THREADS)]
    for s in own:
        s.products.get(ids[0])
    sides = {"1 thread": ([shop], 1), "%d threads, one Commerce" % THREADS: ([shop], THREADS),
             "%d threads, a Commerce each" % THREADS: (own, THREADS)}
    best = {name: 0.0 for name in sides}
    for _ in range(args.rounds):
        for name, (shops, threads) in sides.items():
            best[name] = max(best[name], calls_per_second(shops, ids, threads, args.seconds))
    one = best["1 thread"]
    print("Products.get, %d products, best of %d rounds of %.1f s, CPUs %s" % (
        PRODUCTS, args.rounds, args.seconds, ",".join(map(str, sorted(cpus))) if cpus else "any"))
    for name, rate in best.items():
        print("  %-30s %9.0f calls/s  %.2fx one thread" % (name, rate, rate / one))


if __name__ == "__main__":
    main()
