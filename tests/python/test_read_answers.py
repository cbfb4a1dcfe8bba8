"""The seeded workload of scripts/read_answers.py, which proves a change of
structure changed no answer: two runs of one seed by one build must write the
same bytes (else a comparison of two builds shows noise, not differences),
and the run must call every read method the stub declares."""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "scripts" / "read_answers.py"

pytestmark = pytest.mark.skipif(shutil.which("cc") is None, reason="the run's shim is compiled with cc")


# A library preloaded before the run, as a sanitizer's runtime is: it notes
# the preload list of every process it is loaded into.
PRELOAD_MARKER = r"""
#include <stdio.h>
#include <stdlib.h>
__attribute__((constructor)) static void note(void) {
  const char* out = getenv("PRELOAD_NOTE");
  const char* list = getenv("LD_PRELOAD");
  if (!out || !list) return;
  FILE* f = fopen(out, "a");
  if (f) {
    fprintf(f, "%s\n", list);
    fclose(f);
  }
}
"""


def _run(tmp_path, name, seed=3, env=None):
    out = tmp_path / name
    subprocess.run([sys.executable, str(TOOL), "run", "--seed", str(seed), "--out", str(out)], check=True,
                   timeout=600, env=env)
    return out


def test_two_runs_of_one_seed_write_the_same_bytes(tmp_path):
    # The second run starts with a library preloaded already: the shim goes
    # after it (a sanitizer's runtime must stay first) and still sets the
    # clock and the identifiers, so the bytes are the same.
    marker_source = tmp_path / "marker.c"
    marker_source.write_text(PRELOAD_MARKER, encoding="utf-8")
    marker = tmp_path / "marker.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(marker), str(marker_source)], check=True)
    note = tmp_path / "preloads.txt"
    # A sanitizer's runtime, where the run has one, stays first here too.
    preloaded = ":".join(part for part in (os.environ.get("LD_PRELOAD"), str(marker)) if part)
    env = dict(os.environ, LD_PRELOAD=preloaded, PRELOAD_NOTE=str(note))
    first, second = _run(tmp_path, "a.jsonl"), _run(tmp_path, "b.jsonl", env=env)
    assert first.read_bytes() == second.read_bytes()
    lists = note.read_text(encoding="utf-8").splitlines()
    assert any(entry.startswith(f"{preloaded}:") and entry.endswith("read_answers_shim.so") for entry in lists), lists
    rows = [json.loads(line) for line in first.read_text(encoding="utf-8").splitlines()]
    # ties of one instant are in the population, so the comparison sees their order
    reviews = [r for r in rows if r["call"] == "call reviews.list {}"][0]["answer"]
    instants = [r["created_at"] for r in reviews]
    assert len(set(instants)) < len(instants)


def test_every_read_method_of_the_stub_is_called(tmp_path):
    sys.path.insert(0, str(TOOL.parent))
    try:
        import read_answers
    finally:
        sys.path.remove(str(TOOL.parent))
    declared = set(read_answers.Surface(ke).methods)
    assert len(declared) > 250
    rows = [json.loads(line) for line in _run(tmp_path, "a.jsonl", seed=1).read_text(encoding="utf-8").splitlines()]
    called = {r["call"].split(" ")[1] for r in rows if r["call"].startswith(("call ", "walk:"))}
    assert declared <= called
    # and answered: a method whose every call raised reads nothing the comparison can hold
    answered = {r["call"].split(" ")[1] for r in rows if r["call"].startswith("call ") and "answer" in r}
    assert declared <= answered
