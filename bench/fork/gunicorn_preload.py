"""gunicorn with --preload over one shop file: the master opens the shop and
forks sync workers that write through the Commerce they inherited, while
this script kills workers (-9), lets gunicorn recycle them (--max-requests),
and kills the master (-9) and starts a new one at once, whose preload opens
the file while the orphaned workers still finish their requests. Every
write a client was told succeeded (a 200 answer) is looked for in the file.

    python bench/fork/gunicorn_preload.py [--seconds 60] [--workers 6]
        [--clients 6] [--master-kills 10] [--worker-kills 40]
        [--max-requests 60] [--shop FILE] [--json]

Each request writes three customers, 5 ms apart, so that a request is in
flight in most workers whenever the master is killed. This script adopts
orphaned workers (PR_SET_CHILD_SUBREAPER) and tells how each ended; the
workers of a live master are told by the master's log ("was sent SIGBUS").
Printed: requests answered 200 and otherwise, acknowledged writes and how
many of them the file lacks (goal: 0), workers killed, recycled, orphaned
and how they ended (goal: no signal), master restarts, integrity_check.
Needs gunicorn (pip install gunicorn) and Linux.

Measured on the development machine (15 cores shared with other builds and
test runs), --seconds 60 --workers 6 --clients 6 --master-kills 10
--worker-kills 30 --max-requests 60: 13,905 requests answered 200 (none
otherwise), 41,715 acknowledged writes, none missing, 30 workers killed,
170 recycled, 10 master restarts, 56 workers orphaned, all of which exited
0; integrity "ok". The build before (children sharing SQLite's record of
the parent's locks), 20 s with 5 master kills: 4 of 30 orphaned workers
died of SIGBUS. tests/python/commerce/test_gunicorn_preload.py runs this
script for a few seconds.
"""
import argparse
import collections
import ctypes
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import sys
import tempfile
import threading
import time

PR_SET_CHILD_SUBREAPER = 36
WRITES_PER_REQUEST = 3

APP = '''
import os, time
import kestrune_embedded as k

shop = k.Commerce(os.environ["KESTRUNE_GUNICORN_SHOP"])

def app(environ, start_response):
    base = environ["PATH_INFO"].strip("/")
    try:
        for i in range(%d):
            shop.customers.create("%%s-%%d@example.com" %% (base, i), "G", "U")
            time.sleep(0.005)
    except Exception as e:
        start_response("500 Internal Server Error", [("Content-Type", "text/plain")])
        return [str(e).encode()]
    start_response("200 OK", [("Content-Type", "text/plain")])
    return [b"ok"]
''' % WRITES_PER_REQUEST


class UnixConnection(http.client.HTTPConnection):
    def __init__(self, path, timeout):
        super().__init__("localhost", timeout=timeout)
        self.unix_path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(self.unix_path)


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Run:
    def __init__(self, args, folder, shop):
        self.args = args
        self.folder = folder
        self.shop = shop
        self.socket_path = os.path.join(folder, "shop.sock")
        self.log_path = os.path.join(folder, "gunicorn.log")
        self.masters = set()
        self.master = None
        self.orphans = collections.Counter()  # how adopted workers ended
        self.lock = threading.Lock()
        self.acknowledged = []
        self.answers = collections.Counter()
        self.failure_texts = collections.Counter()
        self.refused = 0
        self.stop = threading.Event()
        self.next_id = 0

    def start_master(self):
        env = dict(os.environ, KESTRUNE_GUNICORN_SHOP=self.shop)
        argv = [sys.executable, "-m", "gunicorn", "--preload", "-w", str(self.args.workers),
                "--max-requests", str(self.args.max_requests),
                "--max-requests-jitter", str(max(1, self.args.max_requests // 4)),
                "-b", "unix:" + self.socket_path, "--chdir", self.folder,
                "--error-logfile", self.log_path, "--graceful-timeout", "5", "--timeout", "60",
                "app:app"]
        pid = os.posix_spawn(sys.executable, argv, env)
        self.masters.add(pid)
        self.master = pid
        return pid

    def wait_serving(self, pid, seconds=30):
        # Serving once the master has forked its workers and one answers.
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if len(children_of(pid)) >= 1:
                try:
                    c = UnixConnection(self.socket_path, 5)
                    c.request("GET", "/probe-%d-%d" % (pid, time.monotonic_ns()))
                    served = c.getresponse().status == 200
                    c.close()
                    if served:
                        return True
                except (OSError, http.client.HTTPException):
                    pass
            self.reap()
            time.sleep(0.05)
        raise RuntimeError("gunicorn master %d is not serving; see %s" % (pid, self.log_path))

    def reap(self):
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            if pid in self.masters:
                continue
            if os.WIFSIGNALED(status):
                self.orphans[signal.Signals(os.WTERMSIG(status)).name] += 1
            else:
                self.orphans["exit %d" % os.WEXITSTATUS(status)] += 1

    def client(self):
        while not self.stop.is_set():
            with self.lock:
                n = self.next_id
                self.next_id += 1
            base = "c%d" % n
            try:
                c = UnixConnection(self.socket_path, 30)
                c.request("GET", "/" + base)
                answer = c.getresponse()
                body = answer.read()
                c.close()
            except (OSError, http.client.HTTPException):
                with self.lock:
                    self.refused += 1
                time.sleep(0.002)
                continue
            with self.lock:
                self.answers[answer.status] += 1
                if answer.status == 200:
                    self.acknowledged.extend("%s-%d@example.com" % (base, i) for i in range(WRITES_PER_REQUEST))
                else:
                    self.failure_texts[body.decode(errors="replace")[:300]] += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--workers", type=int, default=6)
    parser.add_argument("--clients", type=int, default=6)
    parser.add_argument("--master-kills", type=int, default=10)
    parser.add_argument("--worker-kills", type=int, default=40)
    parser.add_argument("--max-requests", type=int, default=60)
    parser.add_argument("--shop", help="an existing shop file to use (default: a new one)")
    parser.add_argument("--json", action="store_true", help="print one JSON line")
    args = parser.parse_args()
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit("cannot adopt orphaned workers (prctl)")

    folder = tempfile.mkdtemp(prefix="kestrune-gunicorn-")
    try:
        with open(os.path.join(folder, "app.py"), "w") as f:
            f.write(APP)
        shop = args.shop or os.path.join(folder, "shop.db")
        run = Run(args, folder, shop)
        run.wait_serving(run.start_master(), seconds=120)
        threads = [threading.Thread(target=run.client) for _ in range(args.clients)]
        for t in threads:
            t.start()
        # The kills, spread over the run: master kills at even intervals,
        # worker kills between them.
        began = time.monotonic()
        events = [(args.seconds * (i + 1) / (args.master_kills + 1), "master") for i in range(args.master_kills)]
        events += [(args.seconds * (i + 0.5) / max(1, args.worker_kills), "worker") for i in range(args.worker_kills)]
        events.sort()
        workers_killed = 0
        orphaned = 0
        for at, what in events:
            while time.monotonic() - began < at:
                run.reap()
                time.sleep(0.01)
            workers = children_of(run.master)
            if what == "worker":
                if workers:
                    os.kill(random.choice(workers), signal.SIGKILL)
                    workers_killed += 1
                continue
            # The master dies with its workers mid-request; a new master
            # opens the shop at once beside them.
            os.kill(run.master, signal.SIGKILL)
            try:
                os.waitpid(run.master, 0)
            except ChildProcessError:
                pass  # reaped already
            orphaned += len(workers)
            run.wait_serving(run.start_master())
        while time.monotonic() - began < args.seconds:
            run.reap()
            time.sleep(0.01)
        run.stop.set()
        for t in threads:
            t.join()
        os.kill(run.master, signal.SIGTERM)
        end = time.monotonic() + 60
        while time.monotonic() < end and (children_of(os.getpid()) or children_of(run.master)):
            run.reap()
            time.sleep(0.05)
        run.reap()

        con = sqlite3.connect(shop)
        integrity = con.execute("PRAGMA integrity_check").fetchone()[0]
        stored = {row[0] for row in con.execute("SELECT email FROM customers")}
        con.close()
        with open(run.log_path, errors="replace") as f:
            log = f.read()
        told = set(run.acknowledged)
        report = {
            "seconds": args.seconds,
            "answered_200": run.answers[200],
            "answered_other": {str(k): v for k, v in run.answers.items() if k != 200},
            "failure_texts": dict(run.failure_texts.most_common(5)),
            "not_answered": run.refused,
            "acknowledged_writes": len(told),
            "missing_writes": len(told - stored),
            "workers_killed": workers_killed,
            "workers_recycled": len(re.findall(r"Autorestarting worker after current request", log)),
            "workers_signalled_under_master": dict(collections.Counter(
                re.findall(r"Worker \(pid:\d+\) was sent (SIG\w+)", log))),
            "master_restarts": args.master_kills,
            "workers_orphaned": orphaned,
            "orphans_ended": dict(run.orphans),
            "integrity": integrity,
        }
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if args.json:
        print(json.dumps(report, sort_keys=True))
    else:
        for key, value in report.items():
            print("%-32s %s" % (key, value))


if __name__ == "__main__":
    main()
