"""The stub the tests read is the stub of the module they import: beside a
stub another build wrote (the module relinked alone, or copied over), the
stub's readers fail saying it is stale, instead of checking the old stub.
(The build itself writes the stub as it links the module, so a module
built by any target comes with its own stub: CMakeLists.txt.)"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke
import stub_file

TESTS = Path(__file__).resolve().parents[1]
READ = "import stub_file; stub_file.stub_text(); print('read')"


def read_beside(tmp_path, stub):
    """Reads the stub through the tests' reader in a process that imports a
    copy of the module from a folder holding `stub` beside it."""
    shutil.copy2(ke.__file__, tmp_path / Path(ke.__file__).name)
    (tmp_path / stub_file.STUB_NAME).write_text(stub, encoding="utf-8")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(tmp_path), str(TESTS)])}
    return subprocess.run([sys.executable, "-c", READ], capture_output=True, text=True, env=env, timeout=120)


@pytest.mark.parametrize("change, line", [
    # A class the module no longer has, left in the stub by an older build.
    (lambda text: text.replace("\n@final\nclass ", "\n@final\nclass Withdrawn:\n    pass\n\n@final\nclass ", 1), None),
    # A parameter's default as an older declaration spelled it.
    (lambda text: re.sub(r"limit: int \| None = None", "limit: int = 50", text, count=1), "limit: int = 50"),
    # A stub cut short.
    (lambda text: text[: len(text) // 2], None),
], ids=["a class the module lacks", "another default", "cut short"])
def test_a_stub_of_another_build_is_said_to_be_stale(tmp_path, change, line):
    own = stub_file.stub_text()
    other = change(own)
    assert other != own
    done = read_beside(tmp_path, other)
    assert done.returncode != 0, done.stdout
    assert "is stale: it is not the stub of the module" in done.stderr, done.stderr[-2000:]
    assert str(tmp_path / stub_file.STUB_NAME) in done.stderr, done.stderr[-2000:]
    if line is not None:
        assert line in done.stderr, done.stderr[-2000:]


def test_the_modules_own_stub_is_read(tmp_path):
    done = read_beside(tmp_path, (Path(ke.__file__).parent / stub_file.STUB_NAME).read_text(encoding="utf-8"))
    assert done.returncode == 0 and done.stdout.strip() == "read", done.stderr[-2000:]

