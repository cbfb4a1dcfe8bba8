"""A process that serves the shop copies its live file (`shutil.copy`, as a
backup script run inside the app would): the copy's close drops every POSIX
lock that process holds on the file, SQLite's shared lock among them, while
its connections keep the `-wal` and `-shm`. Every other process's opening is
then refused at once, with a text that names the serving process by its pid
and command name, until that process releases the shop or ends; then the
opening goes on, and every write acknowledged before and after the copy is
in the shop, whose `integrity_check` is ok. SQLite's own backups taken in
that process (the online backup, `VACUUM INTO`) refuse nobody."""
import json
import os
import signal
import sqlite3
import subprocess
import sys
import time

import pytest

ANSWER_SECONDS = 120
# A refusal "at once": well inside the 30 s an opening waits for a lock.
AT_ONCE_SECONDS = 10
# The serving process's command name, as the kernel gives it (/proc/<pid>/comm
# holds at most 15 bytes).
SERVER_NAME = "shop-server"

# The serving process: takes a command name of its own, then does what it is
# told a line at a time ("write <tag> <count>", "copy <target>", "backup
# <target>" (SQLite's online backup), "vacuum <target>", "release"),
# answering each with a line of JSON: the emails acknowledged.
SERVER = r"""
import gc, json, shutil, sqlite3, sys, kestrune_embedded
with open("/proc/self/comm", "w") as f:
    f.write(sys.argv[2])
shop = kestrune_embedded.Commerce(sys.argv[1])
for line in sys.stdin:
    words = line.split()
    acknowledged = []
    if words[0] == "write":
        for i in range(int(words[2])):
            email = "%s%d@example.com" % (words[1], i)
            shop.customers.create(email, "W", "Buyer")
            acknowledged.append(email)
    elif words[0] == "copy":
        shutil.copy(sys.argv[1], words[1])
    elif words[0] == "backup":
        source, target = sqlite3.connect(sys.argv[1]), sqlite3.connect(words[1])
        source.backup(target)
        target.close()
        source.close()
    elif words[0] == "vacuum":
        source = sqlite3.connect(sys.argv[1])
        source.execute("vacuum into ?", (words[1],))
        source.close()
    elif words[0] == "release":
        shop = None
        gc.collect()
    print(json.dumps(acknowledged), flush=True)
"""

# Another process's opening: "opened", or the text of its refusal.
OPEN = r"""
import sys, kestrune_embedded
try:
    kestrune_embedded.Commerce(sys.argv[1]).customers.create("other@example.com", "O", "Buyer")
    print("opened")
except RuntimeError as e:
    print(e)
"""


class Server:
    def __init__(self, path):
        self.proc = subprocess.Popen([sys.executable, "-c", SERVER, path, SERVER_NAME], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        assert answer, (line, self.proc.communicate(timeout=ANSWER_SECONDS)[1])
        return json.loads(answer)


def opening_elsewhere(path):
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-c", OPEN, path], capture_output=True, text=True,
                          timeout=ANSWER_SECONDS)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip(), time.monotonic() - started


def refusal_naming(path, pid):
    return ("Failed to initialize commerce: Database error: the database file {p} is not opened: {p}-wal and "
            "{p}-shm beside it are in use by a process that does not have {p} open (a process holds a lock on "
            "{p}-shm: the kernel names process {pid} ({name}); and no process holds the shared lock on {p} that "
            "SQLite holds on a file for as long as it has it open), so they are the log and index of another file, "
            "the one that was at {p} until its name was changed under those processes (renamed or exchanged), and "
            "opening {p} now would lay that file's log over this one; or else a process that has {p} open lost "
            "its lock on it (closing any descriptor of a file, as a copy of the live file made in that process "
            "does, drops every lock the process holds on it), and a connection that joins them now is not safe "
            "from that process's: put the file they hold back at {p} (rename or exchange the names back), or end "
            "every connection that uses them (release the shop in each process that has it open: its release "
            "writes the log into the file it holds), then open {p} again").format(p=path, pid=pid, name=SERVER_NAME)


def emails_and_check(path):
    con = sqlite3.connect(path)
    try:
        return ({r[0] for r in con.execute("select email from customers")},
                con.execute("pragma integrity_check").fetchone()[0])
    finally:
        con.close()


def released(server):
    server.ask("release")


def killed(server):
    server.proc.send_signal(signal.SIGKILL)
    server.proc.wait(timeout=ANSWER_SECONDS)


@pytest.mark.parametrize("let_go", [released, killed], ids=lambda f: "the server " + f.__name__)
def test_a_copy_in_the_serving_process_refuses_other_openings_naming_it_until_it_lets_go(tmp_path, let_go):
    path = str(tmp_path / "shop.db")
    server = Server(path)
    try:
        acknowledged = server.ask("write before 20")
        server.ask("copy %s" % (tmp_path / "copy.db"))
        acknowledged += server.ask("write after 20")

        # Asked twice: the refusal stays while the server lives.
        for _ in range(2):
            text, took = opening_elsewhere(path)
            assert text == refusal_naming(path, server.proc.pid), text
            assert took < AT_ONCE_SECONDS, (took, text)
        # The server's own writes go on meanwhile.
        acknowledged += server.ask("write during 20")

        let_go(server)
        assert opening_elsewhere(path)[0] == "opened"
        stored, integrity = emails_and_check(path)
        assert integrity == "ok"
        assert len(acknowledged) == 60
        assert set(acknowledged) <= stored, sorted(set(acknowledged) - stored)[:5]
        assert "other@example.com" in stored
    finally:
        if server.proc.poll() is None:
            server.proc.stdin.close()
            server.proc.wait(timeout=ANSWER_SECONDS)


@pytest.mark.parametrize("how", ["backup", "vacuum"])
def test_sqlites_own_backup_in_the_serving_process_refuses_no_other_opening(tmp_path, how):
    path, target = str(tmp_path / "shop.db"), str(tmp_path / "backup.db")
    server = Server(path)
    try:
        acknowledged = server.ask("write before 20")
        server.ask("%s %s" % (how, target))
        assert opening_elsewhere(path)[0] == "opened"
        assert emails_and_check(target) == (set(acknowledged), "ok")
    finally:
        server.proc.stdin.close()
        server.proc.wait(timeout=ANSWER_SECONDS)
