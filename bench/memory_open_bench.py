"""An in-memory opening beside a crowded temporary folder.

Measures `Commerce(":memory:")` (the opening with every schema script, one
read, the release) with TMPDIR an empty folder, and with TMPDIR a folder of
ENTRIES files named as the engine's in-memory files of other processes
("kestrune_memdb_<pid>_<n>.db"): another user's when run as root (owner
65534), else of pid 1, a process that runs; either way names a sweep must
leave alone. Each figure is the median of ROUNDS openings in one process.

Goal: the crowded folder costs an opening nothing. The in-memory files live
in a private folder under TMPDIR, and the sweep of files left behind reads
only that one. Baseline, the build before that change (main c914914), on the
development machine: empty folder 0.22 s, 200,000 entries 0.55 s (+0.34 s);
with the change 0.21 s and 0.22 s (+0.01 s).

    python bench/memory_open_bench.py [entries] [--rounds N]
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

ENTRIES = 200_000
ROUNDS = 7
BASELINE = "main c914914: empty folder 0.22 s, 200000 entries 0.55 s (+0.34 s)"


def plant(folder, entries):
    foreign = os.geteuid() == 0
    pid = 30001 if foreign else 1
    for n in range(entries):
        path = os.path.join(folder, "kestrune_memdb_%d_%d.db" % (pid + n // 1000, n % 1000))
        with open(path, "w"):
            pass
        if foreign:
            os.chown(path, 65534, 65534)


def median_open_seconds(folder, rounds):
    import kestrune_embedded

    os.environ["TMPDIR"] = folder
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        shop = kestrune_embedded.Commerce(":memory:")
        shop.customers.count()
        del shop
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    args = sys.argv[1:]
    rounds = ROUNDS
    if "--rounds" in args:
        i = args.index("--rounds")
        rounds = int(args[i + 1])
        del args[i:i + 2]
    entries = int(args[0]) if args else ENTRIES
    base = tempfile.mkdtemp(prefix="kestrune_memory_open_bench_")
    try:
        empty = os.path.join(base, "empty")
        crowded = os.path.join(base, "crowded")
        os.mkdir(empty)
        os.mkdir(crowded)
        started = time.perf_counter()
        plant(crowded, entries)
        print("planted %d entries in %.1f s" % (entries, time.perf_counter() - started))
        median_open_seconds(empty, 1)  # warm the module and the disk cache
        quiet = median_open_seconds(empty, rounds)
        busy = median_open_seconds(crowded, rounds)
        print("in-memory opening, median of %d: empty folder %.2f s, %d entries %.2f s (%+.2f s)"
              % (rounds, quiet, entries, busy, busy - quiet))
        print("baseline: " + BASELINE)
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
