"""A restore that moves folders while the service runs (mv data data.old;
mv bk data): the live Commerce acknowledges no write once the path leads to
the restored file, so nothing acknowledged lands in data.old alone; the
first write after the moves is refused with the text that says the path is
no longer the file it opened. The host's own sqlite3 connection of the path,
in the same process, opens the restored file, not the one the live object
holds; so in a child forked after the moves."""
import gc
import json
import os
import sqlite3
import threading

import pytest

import kestrune_embedded
from forked_child_support import run_scenario

# Writes acknowledged after the moves that a failure shows before the
# writer stops (none should be).
ACKNOWLEDGED_AFTER_MOVE_SHOWN = 20


def gone(path):
    return ("Database error: the database file %s is no longer the file this Commerce opened (moved, replaced or "
            "removed): put that file back under its name to go on, or release this Commerce and open a new one"
            % path)


def emails_at(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return {r[0] for r in con.execute("select email from customers")}
    finally:
        con.close()


def restored_folders(tmp_path):
    """data/ with the live shop's file to be, bk/ with a restore of five rows."""
    data, backup = tmp_path / "data", tmp_path / "bk"
    backup.mkdir()
    made = kestrune_embedded.Commerce(str(backup / "shop.db"))
    for i in range(5):
        made.customers.create("restored%d@example.com" % i, "R", "Buyer")
    del made
    gc.collect()
    data.mkdir()
    return str(data), str(backup), str(tmp_path / "data.old")


def test_the_first_write_after_the_folders_are_moved_is_refused_and_the_hosts_connection_reads_the_restore(tmp_path):
    data, backup, old = restored_folders(tmp_path)
    path = os.path.join(data, "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("before@example.com", "B", "Buyer")

    os.rename(data, old)
    os.rename(backup, data)
    try:
        shop.customers.create("after@example.com", "A", "Buyer")
    except RuntimeError as e:
        assert str(e) == "Failed to create customer: " + gone(path)
    else:
        raise AssertionError("a write after the move was acknowledged")
    # The host's own connection of the path, beside the live object.
    host = sqlite3.connect(path)
    try:
        assert len(host.execute("select email from customers").fetchall()) == 5
        host.execute("create table host_notes (note text)")
        host.execute("insert into host_notes values ('restored')")
        host.commit()
    finally:
        host.close()
    del shop
    gc.collect()
    assert emails_at(os.path.join(old, "shop.db")) == {"before@example.com"}
    assert emails_at(path) == {"restored%d@example.com" % i for i in range(5)}
    assert tables_with_notes(path) == [("restored",)]
    assert tables_with_notes(os.path.join(old, "shop.db")) is None


def tables_with_notes(path):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return con.execute("select note from host_notes").fetchall()
    except sqlite3.OperationalError:
        return None
    finally:
        con.close()


def test_while_a_commerce_writes_nothing_acknowledged_after_the_moves_lands_in_the_moved_folder(tmp_path):
    data, backup, old = restored_folders(tmp_path)
    path = os.path.join(data, "shop.db")
    shop = kestrune_embedded.Commerce(path)
    acknowledged, refused, moved = [], [], threading.Event()
    stop = threading.Event()
    seen_after_move = []

    def writer():
        i = 0
        while not stop.is_set():
            email = "w%d@example.com" % i
            i += 1
            after = moved.is_set()  # read before the write starts
            try:
                shop.customers.create(email, "W", "Buyer")
                acknowledged.append(email)
                if after:
                    seen_after_move.append(email)
                    if len(seen_after_move) >= ACKNOWLEDGED_AFTER_MOVE_SHOWN:
                        return
            except RuntimeError as e:
                refused.append(str(e))
                if after:
                    return

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        while len(acknowledged) < 20 and thread.is_alive():
            threading.Event().wait(0.01)
        os.rename(data, old)
        os.rename(backup, data)
        moved.set()
        thread.join(timeout=120)
    finally:
        stop.set()
        thread.join()
    # Every write started after the moves is refused, the first one among
    # them, and with the text that says so.
    assert seen_after_move == [], (seen_after_move, refused[-3:])
    assert refused and refused[-1] == "Failed to create customer: " + gone(path), refused[-3:]
    assert set(refused) == {"Failed to create customer: " + gone(path)}, set(refused)
    assert len(emails_at(path)) == 5  # the host's connection of the path: the restored file
    del shop
    gc.collect()
    # Every acknowledged write is in the file the object opened, and that
    # file is the one moved away.
    assert set(acknowledged) == emails_at(os.path.join(old, "shop.db"))
    assert emails_at(path) == {"restored%d@example.com" % i for i in range(5)}


# A child forked after the moves: its own connections, opened in the held
# folder, refuse its writes as the parent's do, and a sqlite3 connection of
# the path in the child opens the restored file.
FORKED_AFTER_THE_MOVES = """
import json, sqlite3
data, backup, old = sys.argv[1], sys.argv[2], sys.argv[3]
path = os.path.join(data, "shop.db")
shop = k.Commerce(path)
shop.customers.create("before@example.com", "B", "Buyer")
os.rename(data, old)
os.rename(backup, data)
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    try:
        shop.customers.create("child@example.com", "C", "D")
        wrote = "acknowledged"
    except RuntimeError as e:
        wrote = str(e)
    host = sqlite3.connect(path)
    restored = host.execute("select count(*) from customers").fetchone()[0]
    host.close()
    os.write(w, json.dumps([wrote, shop.customers.count(), restored]).encode())
    os.close(w)
    os._exit(0)
os.close(w)
status = wait_child(pid)
print(json.dumps([status, json.loads(child_report(r) or "null")]))
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs os.fork")
def test_a_child_forked_after_the_moves_refuses_its_writes_and_its_hosts_connection_reads_the_restore(tmp_path):
    data, backup, old = restored_folders(tmp_path)
    status, report = json.loads(run_scenario(FORKED_AFTER_THE_MOVES, data, backup, old))
    assert status == 0, report
    wrote, count, restored = report
    assert wrote == "Failed to create customer: " + gone(os.path.join(data, "shop.db"))
    assert (count, restored) == (1, 5)
    assert emails_at(os.path.join(old, "shop.db")) == {"before@example.com"}
    assert len(emails_at(os.path.join(data, "shop.db"))) == 5
