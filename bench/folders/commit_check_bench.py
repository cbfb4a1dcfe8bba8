"""The cost of the check every committed write transaction makes: the
shop's path, looked up by name from "/", must still lead to the file the
object opened (one statx, whose walk grows with the path's depth). Times
autocommit writes (one customer each) to a shop DEPTH folders down and to
one a single folder down, in one thread, and prints the median seconds of
one write over ROUNDS writes for each, and their ratio. Paired against
another build (the baseline's module first on PYTHONPATH), the two run in
turn, A B A B ..., and compared pair by pair as whole processes (user,
system and wall seconds of each run), for example:

    hyperfine -w 1 -r 7 'env PYTHONPATH=<baseline> python bench/folders/commit_check_bench.py' \\
        'python bench/folders/commit_check_bench.py'

    python bench/folders/commit_check_bench.py [--rounds N] [--depth N]

Measured on the development machine (shared with other builds), against
the build whose check looked the name up through the held folder,
whole-process medians of 7 pairs of 2 x 4,000 writes (a shop 13 folders down
and one 2 down): cpu 0.955, wall 1.030 (min 0.88, max 1.16: the machine
was busy); within the noise, as a write's commit costs about 200 us.
Against the build before a failed look-up was told from a move (which adds
looks only where the path from "/" does not lead to the file), 11 pairs of
2 x 4,000 writes: the printed median of a write 1.022 (0.89 to 1.08),
paired cpu 0.990, wall 1.024.
Against the build before a release stopped renaming logs and the folder
rule read access lists and the walk's passed folders (all of those
together), 9 pairs: paired cpu 0.974, wall 0.974.
Against the build before a look-up denied by another user's folder refused
the write (which looks further only where the look-up is denied), 9 pairs:
paired cpu 0.990, wall 1.016.
"""
import argparse
import gc
import os
import shutil
import statistics
import tempfile
import time

import kestrune_embedded


def write_times(path, rounds):
    shop = kestrune_embedded.Commerce(path)
    try:
        times = []
        for i in range(rounds):
            started = time.perf_counter()
            shop.customers.create("c%d@example.com" % i, "C", "Buyer")
            times.append(time.perf_counter() - started)
        return statistics.median(times)
    finally:
        del shop
        gc.collect()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--depth", type=int, default=12)
    args = parser.parse_args()
    base = tempfile.mkdtemp(prefix="kestrune-commit-check-")
    try:
        deep = os.path.join(base, *("level%d" % n for n in range(args.depth)))
        os.makedirs(deep, mode=0o700)
        shallow = os.path.join(base, "one")
        os.mkdir(shallow, 0o700)
        deep_s = write_times(os.path.join(deep, "shop.db"), args.rounds)
        shallow_s = write_times(os.path.join(shallow, "shop.db"), args.rounds)
        print("%.9f" % deep_s)
        print("depth %d: %.1f us a write, depth 1: %.1f us, ratio %.3f" % (
            args.depth + 1, deep_s * 1e6, shallow_s * 1e6, deep_s / shallow_s))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
