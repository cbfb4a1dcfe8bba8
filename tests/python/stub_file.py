"""The type stub beside the module the tests import, read once and checked
against that module: every test that reads the stub reads it here. The
build writes the stub whenever it links the module, but a module copied or
built another way (a single object relinked by hand, a copy into the
environment) can sit beside a stub of another build, and a stub test would
then check the old stub without a word. So the stub is written again, in
memory, from the tables of the module imported here, by the build's own
writer (scripts/write_stub.py), and a stub that differs fails every test
that reads it, saying it is stale and how to write it again."""
from __future__ import annotations

import functools
import importlib.util
from pathlib import Path

import kestrune_embedded as ke

ROOT = Path(__file__).resolve().parents[2]
STUB_NAME = "kestrune_embedded.pyi"


def stub_path() -> Path:
    return Path(ke.__file__).parent / STUB_NAME


def _writer():
    # A copy of its own: the writer's tests replace its functions in theirs.
    spec = importlib.util.spec_from_file_location("write_stub_for_the_stub_check", ROOT / "scripts" / "write_stub.py")
    writer = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(writer)
    return writer


def stale_stub_text(found: str, written: str, path: Path, module: str) -> str | None:
    """The complaint about a stub `found` at `path` that is not the stub
    `written` from the module's tables, or None where they agree."""
    if found == written:
        return None
    found_lines, written_lines = found.splitlines(), written.splitlines()
    first = next((i for i, (a, b) in enumerate(zip(found_lines, written_lines)) if a != b),
                 min(len(found_lines), len(written_lines)))
    shown = lambda lines: repr(lines[first]) if first < len(lines) else "(the end of the stub)"  # noqa: E731
    return (f"the type stub {path} is stale: it is not the stub of the module {module} that the tests import "
            f"(first difference at line {first + 1}: the file has {shown(found_lines)}, the module's tables give "
            f"{shown(written_lines)}); write it again with the module's build (bash scripts/setup.sh "
            f"--with-tests), or `python scripts/write_stub.py {module} {path.parent}`")


@functools.lru_cache(maxsize=None)
def stub_text() -> str:
    """The stub's text, once it is known to be the module's own."""
    path = stub_path()
    found = path.read_text(encoding="utf-8")
    writer = _writer()
    written, _ = writer.render_stub(writer.read_tables(ke.__file__))
    complaint = stale_stub_text(found, written, path, ke.__file__)
    if complaint is not None:
        raise AssertionError(complaint)
    return found
