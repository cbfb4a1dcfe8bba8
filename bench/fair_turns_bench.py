"""What sharing one Commerce costs: a till beside a looping report, and many
threads making short calls.

A Commerce's calls run one at a time under its mutex. The mutex is
eventually fair: a free mutex is taken at once (the thread that just
released it and calls again keeps going, as with a plain mutex), but once
a waiter has waited past a bound it is handed the mutex ahead of such a
thread. Two parts measure the two sides of that:

- till: one Commerce on one file is shared by two threads: a dashboard that
  calls analytics.top_customers() in a loop (it ranks every customer: 40 to
  120 ms a call at the default size), and a till that serves customers one
  after the other, each with a customers.get and an orders.create, a few
  milliseconds apart. A lock that lets the thread that just released it
  take it back first makes the till wait for several of the dashboard's
  calls; the fair lock makes it wait for at most the one already running.
  Goal: the till's p99 beside the dashboard at most 1.5x the dashboard's
  call (its p50 in the same run), and the calls alone no slower.
- threads: 1, 2, 4, 8, 16 and 40 threads each looping customers.get (keyed)
  or a one-line orders.create on one file Commerce, calls a second. Goal:
  at every thread count at least 0.9 of the throughput of the same source
  built with a plain std::mutex in place of the fair lock, and one thread
  no slower.

    python bench/fair_turns_bench.py [--dir DIR] [--rounds 5] [--parts till,threads]
                                     [--plain MODULE_DIR] [--fair MODULE_DIR]
                                     [--seconds 1.0] [--threads 1,2,4,8,16,40]
                                     [--customers 15000] [--orders 3000] [--calls 300]

Each part runs in a fresh interpreter per build and round, the builds
alternated round by round, so the machine's load moves both alike. --fair
is the module the running interpreter imports unless given; --plain is a
build configured with -DKESTRUNE_PLAIN_MUTEX=ON: without it the bench
configures and builds one in build/plain-mutex (cmake and ninja, 4 jobs;
ccache makes a rebuild cheap). The file is made once and kept in --dir;
every measure runs on a copy of it.

Measured on the development machine (15 cores shared with other builds and
test runs), default sizes, five rounds alternated; ranges over the rounds,
calls a second (ratio: fair over plain within each round):

    threads   customers.get                       orders.create (one line)
              fair        plain       ratio        fair       plain      ratio
    1         74-87k      65-85k      1.00         1092-1508  1151-1362  1.00
    2         56-57k      52-74k      1.01         1032-1310  1120-1315  0.95
    4         44-53k      51-58k      0.92         999-1291   1087-1517  0.94
    8         39-51k      47-58k      0.85         690-1183   1098-1247  0.88
    16        38-55k      37-57k      1.01         192-1109   1037-1164  0.95
    40        16-55k      11-53k      1.04         822-1148   941-1147   0.93

(ratio: the median over the rounds of fair over plain; single rounds
ranged 0.7-1.3, a few outliers beyond, the machine's load moving between
rounds.) Before, with each unlock handing to the next ticket and waking
every waiter, 8 threads kept 21k customers.get a second and 40 threads 10k.
The bound (5 ms, at most one hand-off per bound) was chosen here: serving
every starved waiter in turn before barging resumed kept 40 threads at
0.24-0.43 of the plain mutex with 1 ms and 0.45-0.88 with 5 to 20 ms
(among 40 threads every waiter soon waits that long, and each hand-off
waits for a thread to wake); one hand-off per 1 ms kept customers.get but
orders.create fell to 0.65-0.93 (medians 0.70-0.83), each hand-off
costing a fifth of a write's time or more.

Till beside the looping report (five rounds alternated, three of them
beside a build of this project, ms):

    call                                 fair lock             plain mutex
    top_customers p50 beside the till    90-104                96-104
    customers.get p99 beside             107-207               346-538
    orders.create p99 beside             108-140               214-444
    customers.get p99 / report p50       1.19-2.01             3.33-5.37
    orders.create p99 / report p50       1.17-1.34             2.16-4.63
    customers.get alone p50              0.03-0.04             0.03-0.04
    orders.create alone p50              0.43-0.51             0.43-0.52

The till's p99 is about the report's own p99 (112-226 ms in the same
rounds; the busy machine stretched the report's tail): it waits for the
one call running, not several. The 2.01 and 1.76-1.85 were rounds where
the report's own p99 was 1.9-2.2x its p50.
"""
import argparse
import importlib.util
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODULE_FILE_PREFIX = "kestrune_embedded."


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def summary(values):
    ms = [v * 1000.0 for v in values]
    return {"p50": statistics.median(ms), "p99": percentile(ms, 0.99), "max": max(ms)}


# ----- in the worker interpreter (one build) -----

def build_store(k, path, customers, orders):
    shop = k.Commerce(path)
    ids = []
    for i in range(customers):
        ids.append(shop.customers.create("c%d@example.com" % i, "C", str(i)).id)
    rng = random.Random(7)
    for i in range(orders):
        item = k.CreateOrderItemInput("SKU-%d" % (i % 50), "Item", 1 + i % 3, 9.5)
        shop.orders.create(ids[rng.randrange(len(ids))], [item])
    del shop


def till_part(k, shop, args):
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
    return {
        "top_customers alone": summary(alone),
        "top_customers beside the till": summary(dashboard_calls),
        "customers.get alone": summary(solo_gets),
        "orders.create alone": summary(solo_creates),
        "customers.get beside the dashboard": summary(busy_gets),
        "orders.create beside the dashboard": summary(busy_creates),
    }


def throughput(threads, seconds, call):
    """Calls a second of `threads` threads looping `call(thread, i)`."""
    counts = [0] * threads
    go = threading.Barrier(threads + 1)
    stop = threading.Event()

    def loop(t):
        go.wait()
        n = 0
        while not stop.is_set():
            call(t, n)
            n += 1
        counts[t] = n

    workers = [threading.Thread(target=loop, args=(t,)) for t in range(threads)]
    for w in workers:
        w.start()
    go.wait()
    t0 = time.perf_counter()
    time.sleep(seconds)
    stop.set()
    for w in workers:
        w.join()
    return sum(counts) / (time.perf_counter() - t0)


def threads_part(k, shop, args):
    customer_ids = [c.id for c in shop.customers.list()[:200]]
    item = k.CreateOrderItemInput("SKU-T", "Thread item", 1, 4.25)

    def get(t, i):
        shop.customers.get(customer_ids[(t * 7 + i) % len(customer_ids)])

    def create(t, i):
        shop.orders.create(customer_ids[(t * 13 + i) % len(customer_ids)], [item])

    throughput(4, 0.3, get)  # warm the cache and the pool's connections
    throughput(4, 0.3, create)
    out = {}
    for name, call in (("customers.get", get), ("orders.create", create)):
        out[name] = {str(n): throughput(n, args.seconds, call) for n in args.threads}
    return out


def worker(args):
    sys.path.insert(0, args.module)
    import kestrune_embedded as k

    loaded = os.path.dirname(os.path.abspath(k.__file__))
    if loaded != os.path.abspath(args.module):
        sys.exit("imported %s, not the module in %s" % (loaded, args.module))
    if args.worker == "store":
        build_store(k, args.path + ".part", args.customers, args.orders)
        os.rename(args.path + ".part", args.path)
        return
    work = tempfile.mkdtemp(prefix="fair_turns_")
    path = os.path.join(work, "store.db")
    shutil.copyfile(args.path, path)
    try:
        shop = k.Commerce(path)
        part = till_part if args.worker == "till" else threads_part
        result = part(k, shop, args)
        del shop
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(result))


# ----- in the interpreter that runs the bench -----

def module_dir_of_this_interpreter():
    spec = importlib.util.find_spec("kestrune_embedded")
    if spec is None or not spec.origin:
        sys.exit("no kestrune_embedded module for this interpreter: give --fair")
    return os.path.dirname(spec.origin)


def plain_module_dir():
    """Configures and builds the plain-mutex module in build/plain-mutex."""
    build = os.path.join(ROOT, "build", "plain-mutex")
    tools = os.path.dirname(sys.executable)
    cmake = shutil.which("cmake", path=tools + os.pathsep + os.environ.get("PATH", ""))
    ninja = shutil.which("ninja", path=tools + os.pathsep + os.environ.get("PATH", ""))
    env = dict(os.environ, CCACHE_BASEDIR=os.environ.get("CCACHE_BASEDIR", ROOT))
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run([cmake, "-G", "Ninja", "-S", ROOT, "-B", build, "-DCMAKE_MAKE_PROGRAM=" + ninja,
                        "-DCMAKE_BUILD_TYPE=Release", "-DKESTRUNE_PLAIN_MUTEX=ON",
                        "-DKESTRUNE_ENGINE_TESTS=OFF", "-DKESTRUNE_BENCH=OFF",
                        "-DPython_EXECUTABLE=" + sys.executable], check=True, env=env)
    print("building the plain-mutex module in %s ..." % build, file=sys.stderr)
    subprocess.run([cmake, "--build", build, "--target", "kestrune_embedded", "-j", "4"], check=True, env=env)
    return build


def run_worker(part, module, path, args):
    command = [sys.executable, os.path.abspath(__file__), "--worker", part, "--module", module,
               "--path", path, "--customers", str(args.customers), "--orders", str(args.orders),
               "--calls", str(args.calls), "--seconds", str(args.seconds),
               "--threads", ",".join(str(n) for n in args.threads)]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return json.loads(out) if part != "store" else None


def span(values, fmt="%.0f"):
    lo, hi = min(values), max(values)
    return (fmt % lo) if fmt % lo == fmt % hi else "%s-%s" % (fmt % lo, fmt % hi)


def report_till(results):
    print("\ntill beside a looping report, ms, ranges over the rounds of p50 / p99 / max:")
    names = list(results["fair"][0].keys())
    print("%-36s %-34s %-34s" % ("", "fair lock", "plain mutex"))
    for name in names:
        cells = []
        for build in ("fair", "plain"):
            rounds = [r[name] for r in results[build]]
            fmt = "%.2f" if "alone" in name and not name.startswith("top") else "%.0f"
            cells.append(" / ".join(span([r[q] for r in rounds], fmt) for q in ("p50", "p99", "max")))
        print("%-36s %-34s %-34s" % (name, cells[0], cells[1]))
    for build in ("fair", "plain"):
        for call in ("customers.get", "orders.create"):
            ratios = [r[call + " beside the dashboard"]["p99"] / r["top_customers beside the till"]["p50"]
                      for r in results[build]]
            print("%s: %s p99 beside over top_customers p50 beside: %s (goal <= 1.5 for the fair lock)"
                  % (build, call, span(ratios, "%.2f")))


def report_threads(results, thread_counts):
    print("\nthreads on one Commerce, calls a second, ranges over the rounds:")
    for call in ("customers.get", "orders.create"):
        print("%s\n  %-8s %-16s %-16s %-12s %s" % (call, "threads", "fair lock", "plain mutex",
                                                  "fair/plain", "median ratio"))
        for n in thread_counts:
            fair = [r[call][str(n)] for r in results["fair"]]
            plain = [r[call][str(n)] for r in results["plain"]]
            ratios = [f / p for f, p in zip(fair, plain)]
            print("  %-8d %-16s %-16s %-12s %.2f" % (n, span(fair), span(plain), span(ratios, "%.2f"),
                                                     statistics.median(ratios)))
    print("goal: fair/plain at least 0.9 at every thread count")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "fair_turns_bench"))
    parser.add_argument("--customers", type=int, default=15000)
    parser.add_argument("--orders", type=int, default=3000)
    parser.add_argument("--calls", type=int, default=300, help="till customers served per measure")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--parts", default="till,threads")
    parser.add_argument("--seconds", type=float, default=1.0, help="per thread count and call")
    parser.add_argument("--threads", default="1,2,4,8,16,40")
    parser.add_argument("--fair", help="folder of the fair-lock module (default: this interpreter's)")
    parser.add_argument("--plain", help="folder of a module built with -DKESTRUNE_PLAIN_MUTEX=ON")
    parser.add_argument("--worker", help=argparse.SUPPRESS)
    parser.add_argument("--module", help=argparse.SUPPRESS)
    parser.add_argument("--path", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.threads = [int(n) for n in args.threads.split(",")]
    if args.worker:
        worker(args)
        return

    builds = {"fair": args.fair or module_dir_of_this_interpreter(), "plain": args.plain or plain_module_dir()}
    os.makedirs(args.dir, mode=0o700, exist_ok=True)  # the folder rule: a folder of its own
    original = os.path.join(args.dir, "store-%d-%d.db" % (args.customers, args.orders))
    if not os.path.exists(original):
        print("making %s ..." % original, file=sys.stderr)
        run_worker("store", builds["fair"], original, args)
    for build, module in builds.items():
        print("%s: %s" % (build, module))
    parts = args.parts.split(",")
    results = {part: {"fair": [], "plain": []} for part in parts}
    for round_ in range(args.rounds):
        # Alternated, and the first build of a round alternated too.
        order = ("fair", "plain") if round_ % 2 == 0 else ("plain", "fair")
        for part in parts:
            for build in order:
                results[part][build].append(run_worker(part, builds[build], original, args))
        print("round %d of %d done" % (round_ + 1, args.rounds), file=sys.stderr)
    if "till" in results:
        report_till(results["till"])
    if "threads" in results:
        report_threads(results["threads"], args.threads)


if __name__ == "__main__":
    main()
