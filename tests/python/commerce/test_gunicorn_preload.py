"""gunicorn --preload, as pre-forking hosts run it: workers write through the
shop their master opened, are killed and recycled, and the master is killed
-9 and started again (its preload opening the file beside the orphaned
workers). A short run of bench/fork/gunicorn_preload.py; the long one is the
benchmark."""
import importlib.util
import json
import os
import subprocess
import sys
import warnings

import pytest

from db_template import migrated_copy
from sanitizer_support import skip_fork_beside_threads_under_asan

DRIVER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "bench", "fork", "gunicorn_preload.py")

pytestmark = pytest.mark.skipif(importlib.util.find_spec("gunicorn") is None or not os.path.isdir("/proc"),
                                reason="needs gunicorn and Linux")


@skip_fork_beside_threads_under_asan
def test_gunicorn_preload_workers_killed_recycled_and_a_master_restarted_lose_no_acknowledged_write(tmp_path):
    shop = migrated_copy(tmp_path / "shop.db")
    done = subprocess.run([sys.executable, DRIVER, "--seconds", "4", "--workers", "3", "--clients", "4",
                           "--master-kills", "1", "--worker-kills", "2", "--max-requests", "25",
                           "--shop", shop, "--json"],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr
    report = json.loads(done.stdout.strip().splitlines()[-1])
    assert report["integrity"] == "ok", report
    assert report["acknowledged_writes"] > 0, report
    assert report["missing_writes"] == 0, report
    # Every request a worker answered wrote all it was asked to.
    assert report["answered_other"] == {}, report
    assert report["workers_killed"] == 2 and report["workers_recycled"] >= 1, report
    assert "SIGBUS" not in report["workers_signalled_under_master"], report
    # Orphans end by themselves once they see their master gone, never by a
    # signal. The workers the driver killed and those of the last master that
    # gunicorn killed after its grace come back to the driver with their
    # SIGKILL: they are told apart, and a child that is none of these is a fault.
    assert report["workers_orphaned"] >= 1, report
    assert all(how.startswith("exit") for how in report["orphans_ended"]), (report["orphans_ended"], report)
    assert report["unaccounted_children"] == [], report
    assert report["not_ended"] == [], report
    # A worker's exit never waits on the shop.
    assert not any(seen.get("main_thread_in_the_shop") for seen in report["slow_to_stop"]), report["slow_to_stop"]
    if report["slow_to_stop"]:
        warnings.warn("workers of the last master slow to stop: %s" % json.dumps(report["slow_to_stop"], indent=1))
