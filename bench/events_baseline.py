"""Baseline for bench/events_bench.cpp: Python's json.dumps and json.loads of
the same event documents, in events per second, and the native rates beside
them (goal: the native writer and reader are faster).

Usage: python3 bench/events_baseline.py [NATIVE_BENCH [DOC_PATH]]

NATIVE_BENCH is the built bench_events_bench executable (default: the first
one found under build/); it writes the documents to DOC_PATH and prints its
own rates.
"""

import glob
import json
import os
import re
import subprocess
import sys
import time

SECONDS_PER_MEASUREMENT = 2.0
DEFAULT_DOCS = "/tmp/kestrune_events_bench.jsonl"


def find_native():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = sorted(glob.glob(os.path.join(root, "build", "*", "bench_events_bench")))
    return found[0] if found else None


def rate(run, count):
    rounds = 0
    start = time.perf_counter()
    while True:
        run()
        rounds += 1
        elapsed = time.perf_counter() - start
        if elapsed >= SECONDS_PER_MEASUREMENT:
            return rounds * count / elapsed


def main():
    native = sys.argv[1] if len(sys.argv) > 1 else find_native()
    docs_path = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_DOCS
    if native is None:
        sys.exit("bench_events_bench not found; build it first")
    output = subprocess.run([native, docs_path], check=True, capture_output=True, text=True).stdout
    print(output, end="")
    native_write = float(re.search(r"serialize: (\d+)", output).group(1))
    native_read = float(re.search(r"parse: (\d+)", output).group(1))

    with open(docs_path, encoding="utf-8") as f:
        texts = [line.rstrip("\n") for line in f if line.strip()]
    values = [json.loads(t) for t in texts]
    dumps = json.dumps
    loads = json.loads
    py_write = rate(lambda: [dumps(v, separators=(",", ":"), ensure_ascii=False) for v in values], len(values))
    py_read = rate(lambda: [loads(t) for t in texts], len(texts))
    print(f"python json.dumps: {py_write:.0f} events/s -> native serialize x{native_write / py_write:.2f}")
    print(f"python json.loads: {py_read:.0f} events/s -> native parse x{native_read / py_read:.2f}")


if __name__ == "__main__":
    main()
