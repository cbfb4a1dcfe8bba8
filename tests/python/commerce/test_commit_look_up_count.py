"""docs/costs.md prices a commit's check of its path on a mount that
revalidates names as the requests of one look-up of the whole path from
"/": a write makes exactly one such look-up, however deep the shop, and
none of the folders one by one. Counted with strace where it is installed."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

COSTS = Path(__file__).resolve().parents[3] / "docs" / "costs.md"
WRITES = 12

WRITER = r"""
import sys, kestrune_embedded as ke
shop = ke.Commerce(sys.argv[1])
shop.customers.create("warm@example.com", "W", "Buyer")
open(sys.argv[2], "w").close()
for i in range(int(sys.argv[3])):
    shop.customers.create("w%d@example.com" % i, "W", "Buyer")
open(sys.argv[2] + ".end", "w").close()
"""


@pytest.mark.skipif(shutil.which("strace") is None, reason="needs strace to count the look-ups")
def test_each_write_looks_its_path_up_once_from_the_root(tmp_path):
    text = " ".join(COSTS.read_text(encoding="utf-8").split())
    assert "from `/` (one `statx`, while the write lock is held)" in text
    assert "The engine's part is the one look-up a commit, of the whole path" in text
    deep = tmp_path.joinpath(*("f%d" % i for i in range(6)))
    deep.mkdir(parents=True, mode=0o700)
    path = str(deep / "shop.db")
    mark = str(tmp_path / "mark")
    trace = str(tmp_path / "trace")
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=statx,newfstatat,stat,lstat,openat", "-o", trace,
                    sys.executable, "-c", WRITER, path, mark, str(WRITES)], check=True, timeout=120)
    lines = Path(trace).read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if '"%s"' % mark in line)
    end = next(i for i, line in enumerate(lines) if '"%s.end"' % mark in line)
    by_path = [line for line in lines[start + 1:end] if re.search(r'\(AT_FDCWD, "/', line)]
    whole = [line for line in by_path if '"%s"' % path in line and "statx(" in line]
    assert len(whole) == WRITES, by_path[:5]
    # Nothing else between them is looked up by a path from "/".
    assert len(by_path) == WRITES, [line for line in by_path if line not in whole][:5]
