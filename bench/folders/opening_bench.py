"""The cost of opening a file shop that exists: `Commerce(path)` (the folder
rule's walk of the way, the checks of the file and its companions, the
pool's connections, the schema checksums), one read, the release, for a shop
four folders down. The opening walks the shop's folder part by part and
holds it open, and SQLite's looks and opens of the shop's files go through
that folder's descriptor; the goal is that this costs the opening at most 5%
over the build before it.

Prints the median seconds of one opening over ROUNDS openings in one
process. Paired against another build with farm-bench (the baseline's
module first on PYTHONPATH):

    farm-bench -n 7 --vs 'env PYTHONPATH=<baseline> python bench/folders/opening_bench.py' \\
        -- python bench/folders/opening_bench.py

    python bench/folders/opening_bench.py [--rounds N]
"""
import argparse
import os
import shutil
import statistics
import tempfile
import time

import kestrune_embedded


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=200)
    rounds = parser.parse_args().rounds
    base = tempfile.mkdtemp(prefix="kestrune-opening-")
    try:
        folder = os.path.join(base, "srv", "team", "bikes")
        os.makedirs(folder, mode=0o700)
        path = os.path.join(folder, "shop.db")
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("first@example.com", "F", "Buyer")
        del shop
        times = []
        for _ in range(rounds):
            start = time.perf_counter()
            shop = kestrune_embedded.Commerce(path)
            shop.customers.list()
            del shop
            times.append(time.perf_counter() - start)
        print("opening of an existing shop: median %.6f s over %d rounds" % (statistics.median(times), rounds))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
