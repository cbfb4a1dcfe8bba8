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
# A folder of the run's own, removed after a passing run (kept, and named,
# after a failing one for the failed tests' files), so that nothing a test
# left behind stays in memory; only where the folder has room for the
# files (some containers give it 64 MB).
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 4194304 ]; then
  TMPDIR=$(mktemp -d /dev/shm/kestrune-tests.XXXXXX)
  # mktemp makes it 0700; the folder rule's tests lay out shops there that
  # other users (a group's members) must be able to reach, and the rule
  # rightly trusts nobody a folder above closes out.
  chmod 755 "$TMPDIR"
  export TMPDIR
  trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$TMPDIR"; else echo "test files kept in $TMPDIR"; fi' EXIT
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
# CTest gives each engine test a process of its own, so a test that leaves
# something of the process changed for the tests after it never shows there.
# The tests run once more as one process, in an order drawn for this run
# (GoogleTest takes seeds 1 to 99999), printed so that a failing order can be
# run again.
seed=$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))
echo "engine tests as one process, shuffled: ${BUILD_DIR}engine_tests --gtest_shuffle --gtest_random_seed=$seed"
KESTRUNE_VECTORS_DIR="$PWD/tests/vectors" "${BUILD_DIR}engine_tests" --gtest_shuffle \
  --gtest_random_seed="$seed" --gtest_brief=1
# A third of a worker's time goes to waiting (for locks, other processes, the
# engine's own timers), so two workers more than the cores keep them busy:
# on two cores, four workers take a quarter off pytest's time.
workers=$(( $(nproc) + 2 ))
.venv/bin/python -X dev -m pytest -q -n "$workers" --dist loadgroup -p no:cacheprovider
