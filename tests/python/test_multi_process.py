"""Several Commerce objects in one process and other processes on the same
file: every acknowledged write is seen by every other process and kept,
whatever order the objects and processes open and close in."""
import gc
import os
import subprocess
import sys
import textwrap

import kestrune_embedded


def run_python(code, *args):
    """Runs `code` in a fresh interpreter and gives its standard output."""
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def emails_seen_elsewhere(path):
    """The customer e-mails another process reads with plain sqlite3."""
    out = run_python(
        """
        import sqlite3, sys
        c = sqlite3.connect(sys.argv[1])
        print(",".join(sorted(r[0] for r in c.execute("SELECT email FROM customers"))))
        c.close()
        """,
        path,
    )
    return set(out.split(",")) - {""}


def create_customer_elsewhere(path, email):
    """Another process creates a customer through its own Commerce."""
    run_python(
        """
        import sys, kestrune_embedded
        kestrune_embedded.Commerce(sys.argv[1]).customers.create(sys.argv[2], "Ann", "Other")
        """,
        path,
        email,
    )


def test_second_commerce_in_a_process_loses_no_write(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("first@example.com", "Ann", "First")
    second = kestrune_embedded.Commerce(path)
    assert second.customers.count() == 1

    # Another process opens and closes the file: it must not take itself for
    # the last user and remove the write-ahead log under the live objects.
    assert emails_seen_elsewhere(path) == {"first@example.com"}
    assert os.path.exists(path + "-wal")

    shop.customers.create("second@example.com", "Ann", "Second")
    assert emails_seen_elsewhere(path) == {"first@example.com", "second@example.com"}

    create_customer_elsewhere(path, "third@example.com")
    assert shop.customers.count() == 3
    assert second.customers.count() == 3

    del shop, second
    gc.collect()
    assert emails_seen_elsewhere(path) == {
        "first@example.com",
        "second@example.com",
        "third@example.com",
    }
    assert kestrune_embedded.Commerce(path).customers.count() == 3


def test_objects_opened_and_closed_in_turn_keep_every_write(tmp_path):
    # Objects come and go in an order that leaves one of them alive at every
    # step, while other processes write and read between the steps.
    path = str(tmp_path / "shop.db")
    live = [kestrune_embedded.Commerce(path)]
    expected = set()
    for step in range(4):
        live.append(kestrune_embedded.Commerce(path))
        mine = f"own{step}@example.com"
        live[-1].customers.create(mine, "Ann", "Own")
        expected.add(mine)
        live.pop(0)
        gc.collect()
        theirs = f"other{step}@example.com"
        create_customer_elsewhere(path, theirs)
        expected.add(theirs)
        assert emails_seen_elsewhere(path) == expected
        assert live[0].customers.count() == len(expected)
    live.clear()
    gc.collect()
    assert emails_seen_elsewhere(path) == expected
