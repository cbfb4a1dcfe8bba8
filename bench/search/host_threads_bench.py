"""Writes beside searching threads of the host's own process against the same
searchers in another process.

A web host serves searches from its own request threads while other threads
of it write. One database file holds PRODUCTS products, each with a stored
1,536-value embedding and its full-text row. WRITERS threads of this process
write on one `Commerce` (customers.create) for the whole window; beside them
4, 8 and 12 threads run `VectorSearch.search_products` with the same queries:

- "same Commerce": threads of this process, on the writers' `Commerce`;
- "other objects": threads of this process, on 3 other `Commerce` objects
  of the file (threads shared out round-robin);
- each of the two again with the same threads and objects in a second
  process ("other process").

The embeddings service (one fixed vector per answer) runs in a third process
in every row, so that no row pays for it in this interpreter. Each row
starts on a fresh copy of the seeded file; writes and searches are counted
over the same window after a warm-up. Printed per row: writes in the window,
write p50 and p99, searches done and searches that failed on the 2 s
full-text budget; then, for each in-process row, its ratio to the same
searchers in another process: the writes' slowdown (other-process writes /
in-process writes; goal at most 1.5x) and the budget failures (in-process /
other-process, each as a share of the searches; goal at most 2x).

With --sqlite3 every process also uses Python's sqlite3, as many hosts do:
imported and connected right after the engine is imported ("after-engine")
or before it ("before-engine"). sqlite3 starts SQLite when it is imported,
and SQLite takes its allocation-statistics setting only before it starts;
the header says whether the statistics are on in this process.

The processes are held to the CPUs given (--cpus, default the last six this
process may use), so that rows and runs compete for the same cores; every
other run starts each pair with the other process, and the summary takes
medians, since other work on the machine moves single rows a lot.

    PYTHONPATH=... python bench/search/host_threads_bench.py [--products N] [--window S]
        [--threads 4,8,12] [--cpus 0-5|any] [--repeat R] [--rows none,same,objects]
        [--sqlite3 none|after-engine|before-engine] [--seeded FILE | --keep]
"""
import argparse
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
DIMS = 1536
WRITERS = 4
OTHER_OBJECTS = 3
WARMUP_S = 3.0
BUDGET_TEXT = "full-text search took longer than"
WORDS = ("lamp chair desk wool oak steel soft red blue light table rug sofa shelf stool bench mirror clock vase "
         "linen cotton brass glass walnut pine cedar maple velvet leather marble green amber grey ivory black "
         "white round square tall low wide narrow classic modern rustic nordic urban coastal vintage woven "
         "carved painted brushed polished folding stacking outdoor indoor").split()
QUERIES = ("oak desk lamp", "soft wool rug", "walnut bench", "brass floor clock", "linen sofa cover",
           "modern glass vase", "rustic pine shelf", "velvet chair green")
STORED_VECTORS = 509  # distinct stored vectors, assigned in turn (a prime: no pattern with the rows)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# --- roles run in other processes -------------------------------------------------------------------------------

def role_service():
    """The embeddings service: prints its URL, serves until stdin closes."""
    sys.path.insert(0, HERE)
    from fake_embeddings import start_service
    rng = random.Random(5)
    vector = [rng.uniform(-1, 1) for _ in range(DIMS)]
    print(start_service(lambda text: vector), flush=True)
    sys.stdin.read()


def role_seed(path, products):
    import kestrune_embedded as ke
    shop = ke.Commerce(path)
    del shop
    import sqlite3
    rng = random.Random(11)
    blobs = [struct.pack("<%df" % DIMS, *(rng.uniform(-1, 1) for _ in range(DIMS))) for _ in range(STORED_VECTORS)]
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA busy_timeout = 30000")
    conn.execute("BEGIN")
    for i in range(products):
        pid = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        conn.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, 'active')",
                     (pid, " ".join(rng.choice(WORDS) for _ in range(3)), "p-%d" % i,
                      " ".join(rng.choice(WORDS) for _ in range(12))))
        conn.execute("INSERT INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                     " VALUES (?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
                     (pid, blobs[i % STORED_VECTORS]))
    conn.execute("COMMIT")
    conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    conn.close()


class Searchers:
    """`threads` threads searching on `shops` (shared out round-robin) from
    `start` until `end` (time.monotonic, the same clock in every process);
    a search counts when it starts within [count_from, end)."""

    def __init__(self, shops, threads):
        self.vectors = [shop.vector("bench-key") for shop in shops]
        self.threads = threads
        self.done = 0
        self.failed = 0
        self.errors = []
        self.lock = threading.Lock()
        self.workers = []

    def run(self, count_from, end):
        def work(index):
            vs = self.vectors[index % len(self.vectors)]
            done = failed = 0
            k = index
            while True:
                started = time.monotonic()
                if started >= end:
                    break
                query = QUERIES[k % len(QUERIES)]
                k += 1
                try:
                    vs.search_products(query, limit=10)
                    ok = True
                except RuntimeError as error:
                    ok = False
                    if BUDGET_TEXT not in str(error):
                        with self.lock:
                            self.errors.append(str(error))
                if started >= count_from:
                    done += 1
                    failed += 0 if ok else 1
            with self.lock:
                self.done += done
                self.failed += failed

        self.workers = [threading.Thread(target=work, args=(i,)) for i in range(self.threads)]
        for worker in self.workers:
            worker.start()

    def join(self):
        for worker in self.workers:
            worker.join()

    def result(self):
        return {"done": self.done, "failed": self.failed, "errors": self.errors[:3]}


def import_engine(sqlite3_use):
    """Imports the engine the way a host that also uses Python's sqlite3
    does (which starts SQLite in the process when it is imported):
    "before-engine" imports and uses sqlite3 first, "after-engine" right
    after importing the engine, before its first Commerce; "none" never.
    Returns the module and the sqlite3 connection to keep open."""
    kept = None
    if sqlite3_use == "before-engine":
        import sqlite3
        kept = sqlite3.connect(":memory:")
    import kestrune_embedded
    if sqlite3_use == "after-engine":
        import sqlite3
        kept = sqlite3.connect(":memory:")
    return kestrune_embedded, kept


def sqlite_statistics_on():
    """Whether SQLite keeps its allocation statistics in this process (it
    counts allocated bytes only then), asked of the library loaded here."""
    import ctypes
    library = next(line.split()[-1] for line in open("/proc/self/maps") if "libsqlite3" in line)
    sqlite = ctypes.CDLL(library)
    sqlite.sqlite3_memory_used.restype = ctypes.c_int64
    return sqlite.sqlite3_memory_used() > 0


def role_searcher(path, threads, objects, sqlite3_use):
    """Searchers in a process of their own: reads "go <count_from> <end>",
    searches, prints its counts as JSON."""
    ke, host_sqlite3 = import_engine(sqlite3_use)
    shops = [ke.Commerce(path) for _ in range(objects)]
    searchers = Searchers(shops, threads)
    for vs in searchers.vectors:  # the first search opens the pool's connections and warms the caches
        vs.search_products(QUERIES[0], limit=10)
    print("ready", flush=True)
    _, count_from, end = sys.stdin.readline().split()
    searchers.run(float(count_from), float(end))
    searchers.join()
    print(json.dumps(searchers.result()), flush=True)
    del host_sqlite3


# --- the host ---------------------------------------------------------------------------------------------------

def child(args, env, **kwargs):
    return subprocess.Popen([sys.executable, os.path.abspath(__file__)] + args, env=env, text=True,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, **kwargs)


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(p * len(sorted_values)))]


def run_row(ke, seeded, workdir, env, window, threads, layout, where, sqlite3_use):
    """One row on a fresh copy of the seeded file. layout: none, same or
    objects; where: host or process."""
    path = os.path.join(workdir, "row.db")
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    shutil.copyfile(seeded, path)
    writer_shop = ke.Commerce(path)
    searchers = proc = None
    if layout != "none":
        objects = 1 if layout == "same" else OTHER_OBJECTS
        if where == "host":
            shops = [writer_shop] if layout == "same" else [ke.Commerce(path) for _ in range(objects)]
            searchers = Searchers(shops, threads)
            for vs in searchers.vectors:
                vs.search_products(QUERIES[0], limit=10)
        else:
            proc = child(["--role", "searcher", "--db", path, "--threads", str(threads), "--objects", str(objects)]
                         + ["--sqlite3", sqlite3_use], env)
            if proc.stdout.readline().strip() != "ready":
                sys.exit("searcher process failed")
    latencies = []
    counted = [0]
    lock = threading.Lock()
    start = time.monotonic() + 0.2
    count_from = start + WARMUP_S
    end = count_from + window

    def write(index):
        mine = []
        n = 0
        while True:
            started = time.monotonic()
            if started >= end:
                break
            writer_shop.customers.create("w%d-%d-%s@example.com" % (index, n, uuid.uuid4().hex[:8]), "Wendy",
                                         "Writer %d" % n)
            n += 1
            if started >= count_from:
                mine.append(time.monotonic() - started)
        with lock:
            latencies.extend(mine)
            counted[0] += len(mine)

    while time.monotonic() < start:
        time.sleep(0.01)
    if searchers:
        searchers.run(count_from, end)
    if proc:
        proc.stdin.write("go %r %r\n" % (count_from, end))
        proc.stdin.flush()
    writers = [threading.Thread(target=write, args=(i,)) for i in range(WRITERS)]
    for w in writers:
        w.start()
    for w in writers:
        w.join()
    search = {"done": 0, "failed": 0, "errors": []}
    if searchers:
        searchers.join()
        search = searchers.result()
    if proc:
        out, _ = proc.communicate()
        search = json.loads(out.strip().splitlines()[-1])
    if search["errors"]:
        log("  other search errors:", search["errors"])
    latencies.sort()
    del writer_shop
    return {"writes": counted[0], "p50": 1000 * percentile(latencies, 0.5), "p99": 1000 * percentile(latencies, 0.99),
            "searches": search["done"], "failed": search["failed"]}


def median(values):
    values = sorted(values)
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def row_label(layout, n, where):
    if layout == "none":
        return "none"
    if where == "host":
        return "%2d %s, this process" % (n, "on the writers' Commerce" if layout == "same"
                                         else "on %d other objects" % OTHER_OBJECTS)
    return "%2d %s, other process" % (n, "on one Commerce" if layout == "same"
                                      else "on %d Commerce objects" % OTHER_OBJECTS)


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
    parser.add_argument("--role", default="host")
    parser.add_argument("--db")
    parser.add_argument("--threads", default="4,8,12")
    parser.add_argument("--objects", type=int, default=1)
    parser.add_argument("--products", type=int, default=40000)
    parser.add_argument("--window", type=float, default=10.0)
    parser.add_argument("--cpus", default=None)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--rows", default="none,same,objects")
    parser.add_argument("--seeded", help="reuse a seeded file (made by an earlier run with --keep)")
    parser.add_argument("--keep", action="store_true", help="keep the seeded file and print its path")
    parser.add_argument("--sqlite3", default="none", choices=("none", "after-engine", "before-engine"),
                        help="every process also uses Python's sqlite3, imported and connected after importing "
                             "the engine (before its first Commerce) or before importing it")
    args = parser.parse_args()
    if args.role == "service":
        return role_service()
    if args.role == "seed":
        return role_seed(args.db, args.products)
    if args.role == "searcher":
        return role_searcher(args.db, int(args.threads), args.objects, args.sqlite3)

    allowed = sorted(os.sched_getaffinity(0))
    cpus = cpu_list(args.cpus) if args.cpus else set(allowed[-6:])
    if cpus:
        os.sched_setaffinity(0, cpus)  # the children inherit it
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    service = child(["--role", "service"], env)
    url = service.stdout.readline().strip()
    if not url:
        sys.exit("the embeddings service did not start")
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = url
    env["KESTRUNE_EMBEDDINGS_URL"] = url
    ke, host_sqlite3 = import_engine(args.sqlite3)

    workdir = tempfile.mkdtemp(prefix="kestrune_host_search_")
    seeded = args.seeded
    if not seeded:
        seeded = os.path.join(workdir, "seeded.db")
        log("seeding %d products with %d-value embeddings ..." % (args.products, DIMS))
        subprocess.run([sys.executable, os.path.abspath(__file__), "--role", "seed", "--db", seeded,
                        "--products", str(args.products)], env=env, check=True)
    probe = ke.Commerce(":memory:")
    statistics = "on" if sqlite_statistics_on() else "off"
    del probe
    thread_counts = [int(t) for t in args.threads.split(",")]
    layouts = args.rows.split(",")
    print("%d products, %d writer threads (customers.create) on one Commerce, window %.0f s after %.0f s warm-up, "
          "CPUs %s%s; SQLite's allocation statistics %s" % (args.products, WRITERS, args.window, WARMUP_S,
                         ",".join(map(str, sorted(cpus))) if cpus else "any",
                         {"none": "", "after-engine": ", every process uses sqlite3, imported after the engine",
                          "before-engine": ", every process uses sqlite3, imported before the engine"}[args.sqlite3],
                         statistics))
    print("%-46s %8s %8s %8s %9s %8s" % ("searchers", "writes", "p50 ms", "p99 ms", "searches", "failed"))
    results = {}
    for repeat in range(args.repeat):
        rows = [("none", 0, "host")] if "none" in layouts else []
        for n in thread_counts:
            for layout in ("same", "objects"):
                if layout in layouts:
                    # Every other run starts with the other process, so that
                    # a machine growing busier or quieter favours neither.
                    pair = [(layout, n, "host"), (layout, n, "process")]
                    rows += pair if repeat % 2 == 0 else pair[::-1]
        for layout, n, where in rows:
            r = run_row(ke, seeded, workdir, env, args.window, n, layout, where, args.sqlite3)
            results.setdefault((layout, n, where), []).append(r)
            print("%-46s %8d %8.1f %8.1f %9d %8d" % (row_label(layout, n, where), r["writes"], r["p50"], r["p99"],
                                                     r["searches"], r["failed"]), flush=True)
    print()
    print("in-process against the same searchers in another process, medians of %d runs:" % args.repeat)
    print("%-34s %15s %15s %12s %26s" % ("searchers", "writes", "write p50 ms", "slowdown", "failed on the budget"))
    verdict = True
    none = results.get(("none", 0, "host"))
    if none:
        print("%-34s %15d %15.1f" % ("none", median([r["writes"] for r in none]), median([r["p50"] for r in none])))
    for n in thread_counts:
        for layout in ("same", "objects"):
            host = results.get((layout, n, "host"))
            other = results.get((layout, n, "process"))
            if not host or not other:
                continue
            writes = [median([r["writes"] for r in rs]) for rs in (host, other)]
            p50 = [median([r["p50"] for r in rs]) for rs in (host, other)]
            failed = [sum(r["failed"] for r in rs) for rs in (host, other)]
            searches = [sum(r["searches"] for r in rs) for rs in (host, other)]
            share = [f / max(1, d) for f, d in zip(failed, searches)]
            slow = writes[1] / max(1, writes[0])
            fail = share[0] / share[1] if share[1] else (float("inf") if share[0] else 1.0)
            ok = slow <= 1.5 and fail <= 2.0
            verdict = verdict and ok
            print("%-34s %7d / %5d %7.1f / %5.1f %11.2fx %6d/%-5d %5d/%-5d %5.2fx  %s" % (
                "%2d %s" % (n, "on the writers' Commerce" if layout == "same" else "on %d other objects" % OTHER_OBJECTS),
                writes[0], writes[1], p50[0], p50[1], slow, failed[0], searches[0], failed[1], searches[1], fail,
                "ok" if ok else "over the goal"))
    print("(this process / other process; slowdown: other-process writes over in-process writes; failures: "
          "in-process share over other-process share)")
    print("goal: writes slowed at most 1.5x, budget failures at most 2x the other-process case: %s"
          % ("met" if verdict else "NOT met"))
    service.stdin.close()
    service.wait()
    del host_sqlite3
    if args.keep and not args.seeded:
        print("seeded file kept:", seeded)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    if args.seeded:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
