"""The build cache serves a build only what that build would have compiled:
an object of the engine library, compiled through the project's own CMake
launcher into a cache of the test's own, compiles after a comment in a
header under the precompiled header changed and its source changed, in the
checkout that built it before and in a second one sharing the cache, also
where a build without depend mode (of an older checkout) left its entries
in the cache; and the second checkout, at the first one's sources, compiles
nothing. One object
and its precompiled header, each configured without Python, engine tests or
benchmarks, so that a case costs a few seconds of compiling."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
TOOLS = Path(sys.executable).parent


def tool(name):
    beside = TOOLS / name
    return str(beside) if beside.exists() else shutil.which(name)


CCACHE = shutil.which("ccache")
CMAKE = tool("cmake")
NINJA = tool("ninja")
pytestmark = pytest.mark.skipif(
    CCACHE is None or CMAKE is None or NINJA is None,
    reason="needs ccache, cmake and ninja (the build's own tools)")

# What a build of the engine library reads: the rest of the tree only adds
# targets this configuration leaves out.
TREE = ("CMakeLists.txt", "scripts", "engine")
HEADER = "engine/core/error.hpp"
# A small source of the library that includes the header itself (through
# the precompiled header alone it would never read it a second time).
SOURCE = "engine/domains/payments/order_total_cap.cpp"
OBJECT = f"CMakeFiles/kestrune_engine.dir/{SOURCE}.o"
# The header's own first comment line, and the same line reworded: the
# preprocessed text is the same, its bytes are not.
COMMENT = "// CommerceError: the one failure value"
EDITED_COMMENT = "// CommerceError: the single failure value"
SOURCE_CHANGE = "\nnamespace kestrune {\n[[maybe_unused]] constexpr int kSourceChanged = 1;\n}\n"


def copy_tree(to):
    for part in TREE:
        source = ROOT / part
        if source.is_dir():
            shutil.copytree(source, to / part)
        else:
            to.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, to / part)
    return to


def edit_header_comment_and_source(checkout):
    header = checkout / HEADER
    text = header.read_text()
    assert text.count(COMMENT) == 1, f"{HEADER} no longer starts its comment with {COMMENT!r}"
    assert f'#include "{HEADER}"' in (checkout / SOURCE).read_text(), f"{SOURCE} no longer includes {HEADER}"
    header.write_text(text.replace(COMMENT, EDITED_COMMENT))
    with open(checkout / SOURCE, "a") as f:
        f.write(SOURCE_CHANGE)


class Build:
    """Configures and builds checkouts against one cache folder, with the
    environment's own ccache settings left out: what the cache does is then
    what the project's launcher asks of it."""

    def __init__(self, base):
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("CCACHE_")}
        self.env["CCACHE_DIR"] = str(base / "cache")
        self.env["CCACHE_CONFIGPATH"] = str(base / "ccache.conf")
        (base / "ccache.conf").write_text("")
        self.env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)

    def run(self, *command, cwd=None):
        return subprocess.run(command, cwd=cwd, env=self.env, capture_output=True, text=True)

    def configure(self, checkout):
        done = self.run(CMAKE, "-S", str(checkout), "-B", str(checkout / "build"), "-G", "Ninja",
                        f"-DCMAKE_MAKE_PROGRAM={NINJA}", "-DKESTRUNE_PYTHON=OFF",
                        "-DKESTRUNE_ENGINE_TESTS=OFF", "-DKESTRUNE_BENCH=OFF")
        assert done.returncode == 0, done.stdout + done.stderr
        # CMake found the cache and compiles through the launcher.
        assert "compile_launcher.sh" in (checkout / "build" / "build.ninja").read_text()

    def object(self, checkout):
        """Builds the object (and the precompiled header before it) and
        returns what the cache did: {hits, misses} over the build."""
        self.run(CCACHE, "--zero-stats")
        done = self.run(NINJA, "-C", str(checkout / "build"), OBJECT)
        assert done.returncode == 0, done.stdout + done.stderr
        stats = dict(line.split("\t") for line in self.run(CCACHE, "--print-stats").stdout.splitlines())
        hits = int(stats["direct_cache_hit"]) + int(stats["preprocessed_cache_hit"])
        return {"hits": hits, "misses": int(stats["cache_miss"])}


@pytest.mark.parametrize("where", ["the same checkout", "a second checkout sharing the cache"])
def test_an_object_compiles_after_a_header_comment_and_its_source_changed(tmp_path, where):
    build = Build(tmp_path)
    first = copy_tree(tmp_path / "first")
    build.configure(first)
    assert build.object(first) == {"hits": 0, "misses": 2}
    checkout = first
    if where != "the same checkout":
        checkout = copy_tree(tmp_path / "second")
        build.configure(checkout)
        # A fresh checkout of the same sources reuses the header and the
        # object the first one cached.
        assert build.object(checkout) == {"hits": 2, "misses": 0}
    edit_header_comment_and_source(checkout)
    # Both compiled for real: the header from its new bytes, the object over it.
    assert build.object(checkout) == {"hits": 0, "misses": 2}


# The launcher's settings that an earlier build of the project lacked.
DEPEND_MODE = re.compile(r' *"CCACHE_DEPEND=1" "CCACHE_NAMESPACE=[^"]*"\n')


def test_what_a_build_without_depend_mode_left_in_the_cache_is_not_served(tmp_path):
    # A checkout of before (another worktree, an older branch) shares the
    # cache: its build, after the same header comment edit, records the
    # precompiled header of the old bytes under the new ones.
    build = Build(tmp_path)
    before = copy_tree(tmp_path / "before")
    lists = (before / "CMakeLists.txt").read_text()
    assert len(DEPEND_MODE.findall(lists)) == 1, "the launcher's depend-mode settings moved"
    (before / "CMakeLists.txt").write_text(DEPEND_MODE.sub("", lists))
    build.configure(before)
    build.object(before)
    edit_header_comment_and_source(before)
    with open(before / SOURCE, "w") as f:
        f.write((ROOT / SOURCE).read_text())
    build.object(before)
    now = copy_tree(tmp_path / "now")
    edit_header_comment_and_source(now)
    build.configure(now)
    assert build.object(now) == {"hits": 0, "misses": 2}
