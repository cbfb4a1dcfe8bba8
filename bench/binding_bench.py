"""Cost of crossing the binding layer, against a plain Python call.

Prints, per operation, nanoseconds per call and the ratio to calling an empty
Python function, and the time `import kestrune_embedded` takes in a fresh
interpreter (goal: under 50 ms). Run with the built module on PYTHONPATH:

    python bench/binding_bench.py
"""
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import timeit
import uuid

import kestrune_embedded as ke

CALLS = 200_000
REPEATS = 5
IMPORT_RUNS = 7
IMPORT_GOAL_MS = 50.0


def per_call_ns(stmt, setup_globals):
    timer = timeit.Timer(stmt, globals=setup_globals)
    best = min(timer.repeat(repeat=REPEATS, number=CALLS))
    return best / CALLS * 1e9


def import_ms():
    code = "import time; t = time.perf_counter(); import kestrune_embedded; print(time.perf_counter() - t)"
    runs = [float(subprocess.check_output([sys.executable, "-c", code])) * 1000 for _ in range(IMPORT_RUNS)]
    return statistics.median(runs)


def main():
    workdir = tempfile.mkdtemp()
    path = os.path.join(workdir, "bench.db")
    commerce = ke.Commerce(path)
    orders = commerce.orders
    customers = commerce.customers
    leaf = bytes(32)
    missing = str(uuid.uuid4())
    # The same lookup of a missing id through Python's sqlite3 on the same file.
    db = sqlite3.connect(path)
    lookup = "SELECT * FROM customers WHERE id = ?"

    def plain():
        return None

    def sqlite_get():
        return db.execute(lookup, (missing,)).fetchone()

    env = {"plain": plain, "commerce": commerce, "orders": orders, "ke": ke, "leaf": leaf,
           "customers": customers, "missing": missing, "sqlite_get": sqlite_get}
    baseline = per_call_ns("plain()", env)
    rows = [
        ("plain Python function call (baseline)", baseline),
        ("Commerce attribute read (new API object)", per_call_ns("commerce.orders", env)),
        ("is_supported() (mutex + facade)", per_call_ns("commerce.gift_cards.is_supported()", env)),
        ("merkle_root([leaf])", per_call_ns("ke.merkle_root([leaf])", env)),
        ("jcs_canonicalize('{}')", per_call_ns("ke.jcs_canonicalize('{}')", env)),
        ("customers.get(missing id)", per_call_ns("customers.get(missing)", env)),
        ("sqlite3: same lookup of a missing id", per_call_ns("sqlite_get()", env)),
    ]
    print(f"{'operation':<45} {'ns/call':>10} {'x baseline':>11}")
    for name, ns in rows:
        print(f"{name:<45} {ns:>10.1f} {ns / baseline:>11.2f}")
    ms = import_ms()
    verdict = "within" if ms < IMPORT_GOAL_MS else "OVER"
    print(f"\nimport kestrune_embedded: {ms:.1f} ms (median of {IMPORT_RUNS}; goal {IMPORT_GOAL_MS:.0f} ms: {verdict})")


if __name__ == "__main__":
    main()
