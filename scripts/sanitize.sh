#!/usr/bin/env bash
# Builds the engine, the extension module and the engine tests with
# AddressSanitizer and UBSan in build-sanitize/, runs the engine tests (leak
# check on) and pytest against that build, and prints how many sanitizer
# reports were written. Exits 1 when there is at least one.
#
# Not part of the test command: a cold sanitized build and the slowed-down
# suites take far longer than the release ones. Run it before closing work.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build-sanitize"
VENV="$ROOT/.venv-sanitize"
REPORTS="$BUILD/reports"
JOBS=${SANITIZE_JOBS:-$(nproc)}
started=$(date +%s)

bash scripts/setup.sh --packages-only

PY=${PYTHON:-python3}
if [ ! -x "$VENV/bin/python" ]; then
  "$PY" -m venv "$VENV"
fi
"$VENV/bin/python" -m pip install -q --upgrade pip
"$VENV/bin/python" -m pip install -q pytest pytest-xdist hypothesis cryptography mypy pdoc pydantic

SAN_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer"
# UBSan's runtime is linked into the module statically and kept out of its
# exports, so that only ASan's runtime needs preloading into the interpreter.
LINK_FLAGS="$SAN_FLAGS -static-libubsan -Wl,--exclude-libs,libubsan.a"
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS="-O1 -g1 $SAN_FLAGS" \
  -DCMAKE_C_FLAGS="-O1 -g1 $SAN_FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LINK_FLAGS" \
  -DCMAKE_MODULE_LINKER_FLAGS="$LINK_FLAGS" \
  -DCMAKE_LIBRARY_OUTPUT_DIRECTORY="$BUILD/python" \
  -DPython_EXECUTABLE="$VENV/bin/python" \
  -DKESTRUNE_BENCH=OFF -DKESTRUNE_ENGINE_TESTS=ON -DKESTRUNE_PYTHON=ON >/dev/null
ninja -C "$BUILD" -j "$JOBS"

rm -rf "$REPORTS"
mkdir -p "$REPORTS"
common="print_stacktrace=1:log_path=$REPORTS/report"
status=0

echo "== engine tests (AddressSanitizer with leak check, UBSan)"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:$common" \
UBSAN_OPTIONS="$common" \
  ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure >"$BUILD/ctest.log" 2>&1 || status=1
tail -n 5 "$BUILD/ctest.log"

echo "== pytest against the sanitized module"
ASAN_LIB=$(gcc -print-file-name=libasan.so)
# The interpreter is not built with the sanitizer: its own allocations go
# through malloc so ASan sees them, and leaks are not checked (the
# interpreter keeps much alive at exit by design). The memory-flatness test
# measures resident size, which ASan's quarantine inflates.
(
  export LD_PRELOAD="$ASAN_LIB"
  export PYTHONMALLOC=malloc
  export ASAN_OPTIONS="detect_leaks=0:$common"
  export UBSAN_OPTIONS="$common"
  export PYTHONPATH="$BUILD/python"
  "$VENV/bin/python" -X dev -m pytest -q -rs -n "$JOBS" -p no:cacheprovider \
    --deselect tests/python/test_reference_counting.py::test_loop_leaves_memory_flat
) >"$BUILD/pytest.log" 2>&1 || status=1
tail -n 5 "$BUILD/pytest.log"

count=0
for f in "$REPORTS"/report*; do
  [ -e "$f" ] || continue
  n=$(grep -cE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$f" || true)
  if [ "$n" -gt 0 ]; then
    echo "-- $f"
    grep -m 3 -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$f"
  fi
  count=$((count + n))
done
echo "sanitizer run time: $(( ($(date +%s) - started) / 60 )) min"
echo "sanitizer reports: $count"
if [ "$status" -ne 0 ]; then
  echo "some tests failed under the sanitizers (logs: $BUILD/ctest.log, $BUILD/pytest.log)"
fi
[ "$count" -eq 0 ] && [ "$status" -eq 0 ]
