"""Baseline for bench/canonical_json_bench.cpp: Python's json.loads followed by
json.dumps(sort_keys=True, separators=(",", ":")) on the same ~1 MB document.

Usage: python3 bench/canonical_json_baseline.py [NATIVE_BENCH [DOC_PATH]]

NATIVE_BENCH is the built bench_canonical_json_bench executable (default: the
first one found under build/); it writes the document to DOC_PATH and prints
its own rate, which this script compares with Python's.
"""

import glob
import json
import os
import re
import subprocess
import sys
import time

SECONDS_PER_MEASUREMENT = 2.0
DEFAULT_DOC = "/tmp/kestrune_canonical_bench.json"


def find_native():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = sorted(glob.glob(os.path.join(root, "build", "*", "bench_canonical_json_bench")))
    return found[0] if found else None


def main():
    native = sys.argv[1] if len(sys.argv) > 1 else find_native()
    doc_path = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_DOC
    if native is None:
        sys.exit("bench_canonical_json_bench not found; build with -DKESTRUNE_BENCH=ON and pass its path")

    out = subprocess.run([native, doc_path], check=True, capture_output=True, text=True).stdout
    print(out, end="")
    match = re.search(r"parse\+write: ([0-9.]+) docs/sec", out)
    if match is None:
        sys.exit("unexpected output of the native bench")
    native_rate = float(match.group(1))

    with open(doc_path, "rb") as f:
        text = f.read().decode("utf-8")
    json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"))  # warm up
    runs = 0
    start = time.perf_counter()
    elapsed = 0.0
    while elapsed < SECONDS_PER_MEASUREMENT:
        json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"))
        runs += 1
        elapsed = time.perf_counter() - start
    python_rate = runs / elapsed
    print(f"python json.loads+dumps(sort_keys): {python_rate:.1f} docs/sec "
          f"({python_rate * len(text.encode('utf-8')) / 1e6:.1f} MB/s)")
    print(f"ratio native/python: {native_rate / python_rate:.2f}x")


if __name__ == "__main__":
    main()
