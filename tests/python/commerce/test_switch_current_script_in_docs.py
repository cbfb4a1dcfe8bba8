"""The docs' switch-current script, which members run as root through sudo:
it points <team>/current at a release folder directly under
<team>/releases, named by its name alone, and refuses anything else (a
path, "..", a link, a name of no folder), leaving current as it was."""
import os
import re
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DOC = os.path.join(ROOT, "docs", "threads_and_processes.md")


def docs_script():
    with open(DOC, encoding="utf-8") as f:
        blocks = re.findall(r"```sh\n(.*?)```", f.read(), re.S)
    found = [b for b in blocks if "switch-current" in b]
    assert len(found) == 1, "one switch-current script in %s, found %d" % (DOC, len(found))
    return found[0]


def test_the_docs_switch_current_takes_a_release_name_only():
    script = docs_script()
    assert "team=/srv/team\n" in script, script
    base = tempfile.mkdtemp(prefix="kestrune-switch-")
    try:
        team = os.path.join(base, "team")
        os.makedirs(os.path.join(team, "releases", "r1"))
        os.makedirs(os.path.join(team, "releases", "r2"))
        private = os.path.join(base, "private")
        os.mkdir(private)
        os.symlink(private, os.path.join(team, "releases", "linked"))
        open(os.path.join(team, "releases", "afile"), "w").close()
        path = os.path.join(base, "switch-current")
        with open(path, "w") as f:
            f.write(script.replace("team=/srv/team\n", "team=%s\n" % team))
        current = os.path.join(team, "current")

        def switch(name):
            return subprocess.run(["sh", path, name], capture_output=True, text=True, timeout=60)

        assert switch("r1").returncode == 0
        assert os.readlink(current) == "releases/r1"
        refused = [private, "../../private", "..", ".", "r1/..", "linked", "afile", "missing", "-n", ""]
        for name in refused:
            done = switch(name)
            assert done.returncode != 0, (name, done.stdout, done.stderr)
            assert os.readlink(current) == "releases/r1", name
        assert switch("r2").returncode == 0
        assert os.path.realpath(os.path.join(current)) == os.path.realpath(os.path.join(team, "releases", "r2"))
    finally:
        shutil.rmtree(base, ignore_errors=True)
