#!/usr/bin/env bash
# Sets up and runs the quick-start demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
.venv/bin/python examples/quickstart.py
