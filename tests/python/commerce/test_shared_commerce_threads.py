"""docs/threads_and_processes.md: one Commerce shared by threads with
its calls serialised and none lost, the interpreter lock given up while a
call waits, and several processes writing one file."""
import sqlite3
import subprocess
import sys
import threading
import time

import pytest

import kestrune_embedded as ke
from stub_and_values_support import stub_tree, commerce, db_path, raw  # noqa: F401 (fixtures)


@pytest.mark.parametrize("threads, each", [(4, 10), (8, 5)])
def test_threads_sharing_one_commerce_lose_no_write(db_path, threads, each):
    shop = ke.Commerce(db_path)
    customers, products = shop.customers, shop.products  # API objects shared too
    errors = []

    def work(n):
        try:
            for i in range(each):
                customers.create(f"t{n}-{i}@example.com", "T", str(n))
                products.create(f"P {n} {i}")
        except Exception as exc:  # collected for the assertion
            errors.append(exc)

    pool = [threading.Thread(target=work, args=(n,)) for n in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert errors == []
    assert shop.customers.count() == threads * each
    with sqlite3.connect(db_path) as conn:
        assert conn.execute("SELECT count(*) FROM products").fetchone()[0] == threads * each


def test_a_call_waiting_on_the_database_lets_other_threads_run(db_path):
    """This thread holds the write lock of the file; a shared Commerce's write
    in another thread waits for it. The lock is given up only by this thread
    running Python again: if the waiting call kept the interpreter lock, the
    commit could not run before the call gives up, and the write would fail."""
    shop = ke.Commerce(db_path)
    holder = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    outcome = {}

    def writer():
        create, args = shop.customers.create, ("wait@example.com", "W", "L")
        try:
            outcome["customer"] = create(*args)  # CALL_LINE
        except Exception as exc:
            outcome["error"] = exc

    call_line = next(i for i, line in enumerate(open(__file__, encoding="utf-8"), 1) if "# CALL_" + "LINE" in line)
    thread = threading.Thread(target=writer)
    thread.start()
    # Python work in this thread once the writer has reached the call: each
    # sleep(0) hands the interpreter lock over, so the writer enters the
    # engine and waits there; this thread runs on only if that wait gave the
    # interpreter lock up.
    while thread.is_alive():
        frame = sys._current_frames().get(thread.ident)
        if frame is not None and frame.f_code is writer.__code__ and frame.f_lineno == call_line:
            break
    for _ in range(2000):
        time.sleep(0)
    assert thread.is_alive()  # still waiting on the file this thread holds
    holder.execute("COMMIT")
    thread.join()
    holder.close()
    assert "error" not in outcome, outcome.get("error")
    assert outcome["customer"].email == "wait@example.com"


WRITER = r"""
import sys
import kestrune_embedded as ke
shop = ke.Commerce(sys.argv[1])
for i in range(int(sys.argv[3])):
    shop.customers.create(f"p{sys.argv[2]}-{i}@example.com", "P", sys.argv[2])
print("done", flush=True)
"""


@pytest.mark.parametrize("processes, each", [(3, 8)])
def test_processes_write_one_file(db_path, processes, each):
    import os
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(ke.__file__) + os.pathsep + env.get("PYTHONPATH", "")
    runs = [subprocess.Popen([sys.executable, "-c", WRITER, db_path, str(n), str(each)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
            for n in range(processes)]
    results = [r.communicate(timeout=300) for r in runs]
    assert [(r.returncode, out.strip()) for r, (out, _) in zip(runs, results)] == [(0, "done")] * processes, \
        [err for _, err in results]
    here = ke.Commerce(db_path)
    assert here.customers.count() == processes * each
