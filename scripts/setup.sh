#!/usr/bin/env bash
# Prepares a bare Debian machine (run as root) and builds the extension into
# .venv. A second run reuses build/ and recompiles only what changed.
# --packages-only stops after the Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(build-essential cmake ninja-build pkg-config ccache python3-dev python3-venv
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libicu-dev libgtest-dev nlohmann-json3-dev)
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
[ "${1:-}" = "--packages-only" ] && exit 0

PY=${PYTHON:-python3}
if [ ! -x .venv/bin/python ]; then
  "$PY" -m venv .venv
fi
.venv/bin/python -m pip install -q --upgrade pip
.venv/bin/python -m pip install -q "scikit-build-core>=0.9" cmake ninja pytest pytest-xdist hypothesis cryptography mypy
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
mkdir -p build
if ! .venv/bin/python -m pip install --no-build-isolation -v . >build/pip-install.log 2>&1; then
  grep -v "WARNING: Location" build/pip-install.log | tail -n 60
  echo "build failed (full log: build/pip-install.log)"
  exit 1
fi
.venv/bin/python -c "import kestrune_embedded"
