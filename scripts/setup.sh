#!/usr/bin/env bash
# Prepares a bare Debian machine (run as root) and builds the extension into
# .venv. A second run reuses build/ and recompiles only what changed.
#   (no option)     the extension alone, as `pip install .` builds it
#   --with-tests    also the engine's GoogleTest suite, and what the tests use
#                   (GoogleTest, Chromium for the API reference check, pytest)
#   --with-bench    also the native benchmarks (implies --with-tests, so that
#                   switching between the test and bench scripts keeps one
#                   configuration's objects)
#   --packages-only stop after the Debian packages (all of them, tests' too)
set -euo pipefail
cd "$(dirname "$0")/.."

tests=OFF bench=OFF packages_only=0
for arg in "$@"; do
  case "$arg" in
    --with-tests) tests=ON ;;
    --with-bench) tests=ON bench=ON ;;
    --packages-only) tests=ON packages_only=1 ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

# What building the module needs (the README lists the same).
DEB_PACKAGES=(build-essential cmake ninja-build pkg-config ccache python3-dev python3-venv
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libicu-dev)
# What the engine tests and the documentation check add.
DEB_TEST_PACKAGES=(libgtest-dev nlohmann-json3-dev chromium sqlite3 acl)
[ "$tests" = ON ] && DEB_PACKAGES+=("${DEB_TEST_PACKAGES[@]}")
missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
# The sanitizer script builds elsewhere and needs only the packages.
[ "$packages_only" = 1 ] && exit 0

PY=${PYTHON:-python3}
if [ ! -x .venv/bin/python ]; then
  "$PY" -m venv .venv
fi
.venv/bin/python -m pip install -q --upgrade pip
PY_PACKAGES=("scikit-build-core>=0.9" cmake ninja)
# pyright runs on the Node.js the machine has (its tests skip without one).
[ "$tests" = ON ] && PY_PACKAGES+=(pytest pytest-xdist hypothesis cryptography mypy pdoc pyright gunicorn pydantic)
.venv/bin/python -m pip install -q "${PY_PACKAGES[@]}"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# ccache (where installed) hashes paths relative to the project, whatever
# starts the build: CMakeLists.txt gives it the base folder, so a clone in
# another folder (CI's, a fresh checkout) reuses the objects an earlier build
# cached.
mkdir -p build
echo "building the extension (engine tests $tests, benchmarks $bench; full log: build/pip-install.log)"
# The full verbose log goes to the file; the terminal gets CMake's steps and
# every fiftieth of Ninja's progress, so a cold build (minutes) is never
# silent and a warm one stays short.
if ! .venv/bin/python -m pip install --no-build-isolation -v \
    -C cmake.define.KESTRUNE_ENGINE_TESTS=$tests -C cmake.define.KESTRUNE_BENCH=$bench . 2>&1 |
    tee build/pip-install.log |
    awk '{ sub(/^ +/, "") }
         /^\*\*\* / { print; fflush(); next }
         match($0, /^\[[0-9]+\/[0-9]+\] /) {
           split(substr($0, 2, RLENGTH - 3), n, "/");
           step = int(50 * n[1] / n[2]);
           if (step != last || n[1] == n[2]) { print "  " substr($0, 1, 120); fflush(); last = step }
         }'; then
  grep -v "WARNING: Location" build/pip-install.log | tail -n 60
  echo "build failed (full log: build/pip-install.log)"
  exit 1
fi
.venv/bin/python -c "import kestrune_embedded"
