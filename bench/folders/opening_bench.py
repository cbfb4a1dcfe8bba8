"""The cost of opening a file shop that exists: `Commerce(path)` (the folder
rule's walk of the way, the checks of the file and its companions, the
pool's connections, the schema checksums), one read, the release, for a shop
four folders down. The opening walks the shop's folder part by part and
holds it open, and SQLite's looks and opens of the shop's files go through
that folder's descriptor; the goal is that this costs the opening at most 5%
over the build before it.

Prints the median seconds of one opening over ROUNDS openings, in one
thread (the default), in THREADS threads of one process at once (each its
own shop: the held folders are looked up in one registry of the process,
which every thread's SQLite calls pass), or in PROCESSES processes at once.
Paired against another build (the baseline's module first on PYTHONPATH),
the two run in turn, A B A B ..., and compared pair by pair as whole
processes (user, system and wall seconds of each run), for example:

    hyperfine -w 1 -r 7 'env PYTHONPATH=<baseline> python bench/folders/opening_bench.py' \\
        'python bench/folders/opening_bench.py'

    python bench/folders/opening_bench.py [--rounds N] [--threads N | --processes N] [--held] [--churn N]

--held keeps one Commerce of the shop open in a process of its own while
the openings run (one thread only), as a second worker's openings find
it: each then finds the live "-wal" and "-shm" beside the file and asks
the kernel about their locks. --churn N starts N processes that open the
shop, write one customer and release it, over and over, while the
openings run (one thread only): the openings meet connections opening and
closing, and the last one's close removing the log.

Measured on the development machine (15 cores shared with other builds and
test runs), against the build before the held folder, whole-process medians of
7 pairs (wall, cpu): one thread 1.006 and 1.010 (two series of 200
openings), 0.983 and 0.987 (60 openings); 8 threads of 60 openings each
1.003 and 1.003; 8 processes of 60 openings each 0.998 and 1.017.
Against the build before the openings refused a path past SQLite's length
and a link whose text ends in "/", 11 pairs of 200 openings in one thread:
the printed median of an opening 0.988 (0.87 to 1.10), paired cpu
1.005, wall 0.988.
Against the build before a release stopped renaming logs and the folder
rule read access lists and the walk's passed folders (all of those
together), 11 pairs of 200 openings in one thread: paired cpu 1.012,
wall 1.004.
Against the build before no folder of the way could be another user's than
this user's, root's or the file owner's, two series of 11 pairs of 200
openings in one thread: paired cpu 1.000 and 0.975, wall 0.978 and
0.982; the printed median of an opening 0.971.
Against the build before an opening asked whether the "-shm" beside the
file is held while nobody holds the file's own shared lock, 11 pairs of 200
openings in one thread: paired cpu 0.988, wall 0.984; with --held
(each opening asks the kernel about the file's lock), cpu 0.999 and 1.029,
wall 1.004 and 1.018 (two series, the first with the shop held in this
process), the printed medians of an opening 0.021 to 0.023 s either way.
Against the build before an opening also asked whether the file is held
while nobody holds the "-shm" beside it (both asked in one child, the
file's header read there too; a shop not open anywhere now costs one child
each opening), 7 pairs of 200 openings in one thread: paired cpu 1.021,
wall 0.987; with --held, cpu 0.978, wall 0.995.
Against the build before an opening read whether a "-wal", "-shm" or
"-journal" beside the file is a database of its own (three looks at the
names; where one is there, their first bytes read in one more child: a
shop not open anywhere starts none, one beside a live Commerce one), built
the same way from the commit before, 7 pairs of 200 openings in one
thread: paired cpu 1.008, wall 1.007; with --held, two series: wall
1.016 and 1.021, cpu 1.020; the printed medians of an opening with --held
0.0208 to 0.0221 s either way. Against the module of another checkout's
build (a later commit, built without the tests: 9 MiB less at its peak),
cpu 1.021 and 1.034, wall 1.028 and 1.033; with --held, wall 1.016.
All of the above together, against the build before the opening asked
whether the file is open by another name (the same machine, another
checkout's build of that commit, with test runs beside): 11 pairs of 200
openings in one thread, paired cpu 1.019, wall 1.045; the printed
medians of an opening, four pairs in turn, 1.014, 1.021, 1.020 and 1.047
times the baseline's (0.022 to 0.024 s); with --held, 7 pairs, cpu 1.029,
wall 1.026.
From several at once, against the same baseline: 8 threads of 60
openings each, 11 pairs, cpu 1.044, wall 1.051: over the goal, as each
opening of a shop open nowhere started two child looks where the baseline
started none (the opening's question whether the file is held, and the
same question at the pool's first connection).
Since an opening with no "-shm" beside the file asks that question once,
on SQLite's own descriptor of the file before its connection reads, in
this process and with no child, 11 alternated pairs each against a build
of that same baseline (whole-process medians of the pair-by-pair ratios,
cpu and wall): one thread, 200 openings, 1.000 and 1.002; 8 threads of 60
openings, 1.002 and 0.971; 8 processes of 60 openings, 0.999 and 0.982;
--held, 200 openings, 1.003 and 1.003; --churn 3, 100 openings, 0.991 and
1.010. The machine was shared (pairs from 0.83 to 1.23).
With the rest of that work together (the whole database header judged, a
last close waited out, the holders named), on a quiet machine, 11
alternated pairs each against that same baseline, cpu and wall: one
thread 1.010 and 1.002; 8 threads 1.000 and 0.980; 8 processes 0.997 and
1.006; --held 1.016 and 1.002, and a second series 1.010 and 1.010;
--churn 3 0.984 and 0.996 (pairs from 0.90 to 1.15).
"""
import argparse
import multiprocessing
import os
import shutil
import statistics
import tempfile
import threading
import time

import kestrune_embedded


def make_shop(base, n):
    folder = os.path.join(base, "srv%d" % n, "team", "bikes")
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("first@example.com", "F", "Buyer")
    del shop
    return path


def open_rounds(path, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        shop = kestrune_embedded.Commerce(path)
        shop.customers.list()
        del shop
        times.append(time.perf_counter() - start)
    return times


def _process_rounds(path, rounds, queue):
    queue.put(open_rounds(path, rounds))


def _hold(path, opened, done):
    shop = kestrune_embedded.Commerce(path)
    shop.customers.list()
    opened.set()
    done.wait()
    del shop


def _churn(path, started, done):
    # Opens, writes and closes the shop over and over: the openings meet its
    # connections opening and closing, and its last close removing the log.
    started.set()
    n = 0
    while not done.is_set():
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("churn%d-%d@example.com" % (os.getpid(), n), "C", "Churn")
        del shop
        n += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=200)
    together = parser.add_mutually_exclusive_group()
    together.add_argument("--threads", type=int, default=0)
    together.add_argument("--processes", type=int, default=0)
    parser.add_argument("--held", action="store_true",
                        help="keep one Commerce of the shop open in another process meanwhile (a second worker's "
                             "openings, beside a live log)")
    parser.add_argument("--churn", type=int, default=0,
                        help="this many processes open, write and close the shop meanwhile (one thread only)")
    args = parser.parse_args()
    if (args.held or args.churn) and (args.threads or args.processes):
        parser.error("--held and --churn are for openings in one thread")
    base = tempfile.mkdtemp(prefix="kestrune-opening-")
    held = []
    try:
        if args.threads:
            paths = [make_shop(base, n) for n in range(args.threads)]
            results = [None] * args.threads

            def run(n):
                results[n] = open_rounds(paths[n], args.rounds)

            threads = [threading.Thread(target=run, args=(n,)) for n in range(args.threads)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            times = [t for r in results for t in r]
            how = "%d threads at once" % args.threads
        elif args.processes:
            paths = [make_shop(base, n) for n in range(args.processes)]
            ctx = multiprocessing.get_context("spawn")
            queue = ctx.Queue()
            procs = [ctx.Process(target=_process_rounds, args=(p, args.rounds, queue)) for p in paths]
            for p in procs:
                p.start()
            times = [t for _ in procs for t in queue.get()]
            for p in procs:
                p.join()
            how = "%d processes at once" % args.processes
        else:
            path = make_shop(base, 0)
            if args.held:
                ctx = multiprocessing.get_context("spawn")
                opened, done = ctx.Event(), ctx.Event()
                holder = ctx.Process(target=_hold, args=(path, opened, done))
                holder.start()
                held.append((holder, done))
                if not opened.wait(120):
                    raise SystemExit("the holding process did not open the shop")
            for _ in range(args.churn):
                ctx = multiprocessing.get_context("spawn")
                started, done = ctx.Event(), ctx.Event()
                churner = ctx.Process(target=_churn, args=(path, started, done))
                churner.start()
                held.append((churner, done))
                if not started.wait(120):
                    raise SystemExit("a churning process did not start")
            times = open_rounds(path, args.rounds)
            how = "one thread"
            if args.held:
                how += ", beside a live Commerce of the shop"
            if args.churn:
                how += ", beside %d processes opening, writing and closing it" % args.churn
        print("opening of an existing shop (%s): median %.6f s over %d openings" % (how, statistics.median(times),
                                                                                  len(times)))
    finally:
        for holder, done in held:
            done.set()
            holder.join()
            if holder.exitcode != 0:
                raise SystemExit("a process beside the openings failed (exit %s)" % holder.exitcode)
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
