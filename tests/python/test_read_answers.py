"""The seeded workload of scripts/read_answers.py, which proves a change of
structure changed no answer: two runs of one seed by one build must write the
same bytes (else a comparison of two builds shows noise, not differences),
and the run must call every read method the stub declares."""
import json
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "scripts" / "read_answers.py"

pytestmark = pytest.mark.skipif(shutil.which("cc") is None, reason="the run's shim is compiled with cc")


def _run(tmp_path, name, seed=3):
    out = tmp_path / name
    subprocess.run([sys.executable, str(TOOL), "run", "--seed", str(seed), "--out", str(out)], check=True,
                   timeout=600)
    return out


def test_two_runs_of_one_seed_write_the_same_bytes(tmp_path):
    first, second = _run(tmp_path, "a.jsonl"), _run(tmp_path, "b.jsonl")
    assert first.read_bytes() == second.read_bytes()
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
