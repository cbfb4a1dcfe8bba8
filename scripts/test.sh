#!/usr/bin/env bash
# Sets up with the engine tests, then runs every test: the engine's
# GoogleTest suite and pytest (the API reference check among them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --with-tests
BUILD_DIR=$(ls -d build/cp*/ | head -n 1)
# Every test works on database files of its own (in-memory shops too are
# backed by a file in TMPDIR): on a memory-backed folder their checkpoints
# wait for no disk, which on a shared disk halves the suites' time.
# Only where it has room for them (some containers give it 64 MB).
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 4194304 ]; then
  export TMPDIR=/dev/shm
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
.venv/bin/python -X dev -m pytest -q -n auto --dist loadgroup -p no:cacheprovider
