"""A program that ends while daemon threads are inside engine calls: the
interpreter ends those threads (pthread_exit) as they try to take its lock
back, and that unwinding must pass through the binding, never be caught."""
import subprocess
import sys

import pytest

PROGRAM = """
import sys, threading, time
import kestrune_embedded as ke
shop = ke.Commerce(sys.argv[1])
customer = shop.customers.create("a@example.com", "A", "B").id
def loop():
    while True:
        shop.customers.get(customer)
for _ in range(4):
    threading.Thread(target=loop, daemon=True).start()
time.sleep(0.2)
sys.exit(0)
"""


@pytest.mark.parametrize("db", ["memory", "file"])
def test_exit_while_daemon_threads_call_the_engine_ends_cleanly(tmp_path, db):
    for round_ in range(3):
        path = ":memory:" if db == "memory" else str(tmp_path / ("shop%d.db" % round_))
        done = subprocess.run([sys.executable, "-c", PROGRAM, path], capture_output=True, text=True, timeout=120)
        assert (done.returncode, done.stderr) == (0, "")
