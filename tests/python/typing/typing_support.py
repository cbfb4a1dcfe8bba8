"""Runs the two type checkers a program of ours may meet over a set of
modules, with the stub found the way an installed module's is: mypy --strict,
and pyright in strict mode where pyright is installed (scripts/setup.sh
--with-tests installs it; elsewhere its tests skip)."""
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke


def write_modules(work: Path, modules: dict[str, str]) -> list[Path]:
    paths = []
    for name, text in modules.items():
        paths.append(work / name)
        paths[-1].write_text(text, encoding="utf-8")
    return paths


def strict_mypy_files(work: Path, modules: dict[str, str]):
    """mypy --strict over `modules` (file name -> text): the errors by file
    name as (line, message), and mypy's stderr."""
    paths = write_modules(work, modules)
    env = dict(os.environ, PYTHONPATH=str(Path(ke.__file__).parent))
    env.pop("MYPYPATH", None)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                           "--cache-dir", str(work / "mypy-cache"), *map(str, paths)],
                          cwd=work, env=env, capture_output=True, text=True, timeout=300)
    reported: dict[str, list[tuple[int, str]]] = {}
    for line in done.stdout.splitlines():
        match = re.match(r"(.+?):(\d+): error: (.*)", line)
        if match:
            reported.setdefault(Path(match.group(1)).name, []).append((int(match.group(2)), match.group(3)))
    return reported, done.stderr


def pyright_command() -> list[str]:
    """How to run pyright here; skips the test where it is not installed or
    cannot start (the PyPI wrapper needs a Node.js it can find)."""
    beside = Path(sys.executable).parent / "pyright"
    found = str(beside) if beside.exists() else shutil.which("pyright")
    if found is None:
        pytest.skip("pyright is not installed (scripts/setup.sh --with-tests installs it)")
    try:
        started = subprocess.run([found, "--version"], capture_output=True, text=True, timeout=300)
    except (OSError, subprocess.TimeoutExpired) as e:
        pytest.skip(f"pyright cannot start: {e}")
    if started.returncode != 0 or "pyright" not in started.stdout:
        pytest.skip(f"pyright cannot start: {(started.stdout + started.stderr)[-500:]}")
    return [found]


def pyright_errors(work: Path, modules: dict[str, str]) -> dict[str, list[tuple[int, str]]]:
    """pyright in strict mode over `modules`, with this interpreter's
    packages (the module and its stub package): the errors by file name as
    (line, message)."""
    command = pyright_command()
    paths = write_modules(work, modules)
    (work / "pyrightconfig.json").write_text(json.dumps({"typeCheckingMode": "strict"}), encoding="utf-8")
    done = subprocess.run([*command, "--outputjson", "--pythonpath", sys.executable, *map(str, paths)],
                          cwd=work, capture_output=True, text=True, timeout=600)
    try:
        report = json.loads(done.stdout)
    except json.JSONDecodeError:
        raise AssertionError(f"pyright gave no report: {done.stdout[-2000:]} {done.stderr[-2000:]}")
    assert report["summary"]["filesAnalyzed"] == len(paths), report["summary"]
    reported: dict[str, list[tuple[int, str]]] = {}
    for d in report["generalDiagnostics"]:
        if d["severity"] == "error":
            reported.setdefault(Path(d["file"]).name, []).append((d["range"]["start"]["line"] + 1, d["message"]))
    return reported
