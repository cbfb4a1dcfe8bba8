#!/usr/bin/env bash
# Runs every benchmark in one go, each printing its figures beside its
# baseline. Builds first (the test build plus the benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --with-bench
BUILD_DIR=$(ls -d build/cp*/ | head -n 1)
PY=.venv/bin/python
echo "== canonical JSON (engine vs json.loads + json.dumps(sort_keys))"
$PY bench/canonical_json_baseline.py "$BUILD_DIR/bench_canonical_json_bench"
echo "== signatures (ML-DSA-65 vs Ed25519)"
"$BUILD_DIR/bench_signature_bench"
echo "== decimals"
"$BUILD_DIR/bench_decimal_bench"
echo "== storage (engine vs Python sqlite3)"
"$BUILD_DIR/bench_storage_bench"
if [ -x "$BUILD_DIR/bench_gil_pair_bench" ]; then
  echo "== interpreter lock released per call"
  "$BUILD_DIR/bench_gil_pair_bench"
fi
echo "== tax calculation (engine vs Python sqlite3 + decimal)"
"$BUILD_DIR/bench_tax_bench"
echo "== events (engine vs json.dumps / json.loads)"
$PY bench/events_baseline.py "$BUILD_DIR/bench_events_bench"
echo "== binding call cost"
$PY bench/binding_bench.py
for extra in bench/*_bench.py; do
  case "$extra" in bench/binding_bench.py) continue ;; esac
  echo "== $(basename "$extra" .py)"
  $PY "$extra"
done
for extra in bench/*/*_bench.py; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$(dirname "$extra")")/$(basename "$extra" .py)"
  $PY "$extra"
done
