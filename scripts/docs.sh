#!/usr/bin/env bash
# Writes the API reference of the built module into docs/api/ with pdoc:
# one page for the module, a section per class of `__all__` with its methods,
# their text signatures and documentation strings, and its attributes; and
# beside it the page of the fixed sets of texts that arguments take.
# Builds the module first (scripts/setup.sh) when the interpreter cannot
# import it. PYTHON names another interpreter that can (the tests pass their
# own); DOCS_OUT another output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
PY=${PYTHON:-.venv/bin/python}
OUT=${DOCS_OUT:-docs/api}

if ! { [ -x "$PY" ] || command -v "$PY" >/dev/null; } || ! "$PY" -c "import kestrune_embedded" 2>/dev/null; then
  [ -z "${PYTHON:-}" ] || { echo "docs.sh: $PY cannot import kestrune_embedded" >&2; exit 1; }
  bash scripts/setup.sh
fi
if ! "$PY" -c "import pdoc" 2>/dev/null; then
  "$PY" -m pip install -q pdoc
fi
rm -rf "$OUT"
"$PY" scripts/api_reference.py --docformat google --no-show-source -o "$OUT" kestrune_embedded
"$PY" scripts/permitted_texts_page.py "$("$PY" -c 'import kestrune_embedded as k; print(k.__file__)')" "$OUT/permitted_texts.html"
echo "API reference: $OUT/kestrune_embedded.html (permitted texts: $OUT/permitted_texts.html)"
