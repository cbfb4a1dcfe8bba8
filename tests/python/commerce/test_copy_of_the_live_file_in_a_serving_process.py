"""A process that serves the shop copies the live file (`shutil.copy`, as a
backup script run inside it would): closing its descriptor of the copy's
source drops every lock the process holds on the file, while its
connections go on using the shop. With a second process serving the same
shop, the second one's release then finds no other connection's lock on
the file and takes itself for the last, and an opening in a third process
finds no trace of the first. Each step is a process of its own; the server
that copied goes on writing throughout. Sound outcomes: the third
process's opening is refused while the server that copied lives, or every
write acknowledged by any of the three is in the shop and
`PRAGMA integrity_check` is ok."""
import json
import shutil
import sqlite3
import subprocess
import sys

ANSWER_SECONDS = 120

# A serving process told what to do a line at a time: "open", "write <tag>
# <count>", "copy <target>", "release", "end". Each answer is one line of
# JSON: the emails acknowledged and the refusals by text.
SERVER = r"""
import gc, json, shutil, sys
import kestrune_embedded
path = sys.argv[1]
shop = None
for line in sys.stdin:
    words = line.split()
    seen = {"acknowledged": [], "refused": {}}
    def refused(e):
        seen["refused"][str(e)] = seen["refused"].get(str(e), 0) + 1
    if words[0] == "open":
        try:
            shop = kestrune_embedded.Commerce(path)
        except RuntimeError as e:
            refused(e)
    elif words[0] == "write":
        for i in range(int(words[2])):
            email = "%s%d@example.com" % (words[1], i)
            try:
                if shop is None:
                    shop = kestrune_embedded.Commerce(path)
                shop.customers.create(email, "W", "Buyer")
                seen["acknowledged"].append(email)
            except RuntimeError as e:
                refused(e)
    elif words[0] == "copy":
        shutil.copy(path, words[1])
    elif words[0] == "release":
        shop = None
        gc.collect()
    elif words[0] == "end":
        break
    print(json.dumps(seen), flush=True)
"""


class Server:
    def __init__(self, path):
        self.proc = subprocess.Popen([sys.executable, "-c", SERVER, path], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)

    def ask(self, command, seen=None):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if seen is not None:
            seen["acknowledged"] += answer["acknowledged"]
            for text, count in answer["refused"].items():
                seen["refused"][text] = seen["refused"].get(text, 0) + count
        return answer

    def end(self):
        self.proc.stdin.write("end\n")
        self.proc.stdin.close()
        self.proc.wait(timeout=ANSWER_SECONDS)
        self.proc.stdout.close()


def test_a_copy_of_the_live_file_made_in_a_serving_process_loses_no_acknowledged_write(tmp_path):
    path = str(tmp_path / "shop.db")
    seen = {"acknowledged": [], "refused": {}}
    servers = []
    try:
        copier = Server(path)
        servers.append(copier)
        copier.ask("write a 10", seen)
        other = Server(path)
        servers.append(other)
        other.ask("write w 10", seen)
        copier.ask("copy %s" % (tmp_path / "copy.db"))
        other.ask("release")
        other.end()
        copier.ask("write b 20", seen)
        third = Server(path)
        servers.append(third)
        opened = third.ask("write t 20")
        copier.ask("write c 20", seen)
        third.ask("release")
        third.end()
        copier.ask("release")
        copier.end()
    finally:
        for server in servers:
            if server.proc.poll() is None:
                server.proc.kill()
                server.proc.wait()
            for pipe in (server.proc.stdin, server.proc.stdout):
                if not pipe.closed:
                    pipe.close()

    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        stored = {email for (email,) in db.execute("select email from customers")}
        integrity = db.execute("pragma integrity_check").fetchone()[0]
    finally:
        db.close()
    acknowledged = seen["acknowledged"] + opened["acknowledged"]
    missing = sorted(set(acknowledged) - stored)
    what = (len(acknowledged), missing[:5], len(missing), integrity, opened["refused"], seen["refused"])
    assert len(seen["acknowledged"]) == 60, what
    refused_while_it_lived = not opened["acknowledged"]
    assert refused_while_it_lived or (not missing and integrity == "ok"), what
