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

Not every child this script reaps is an orphan of a killed master, and only
those are held to "end by themselves". A worker this script killed -9 whose
master died before reaping it comes back here with its SIGKILL; so does a
worker of the last master that had not ended within gunicorn's graceful
timeout after the final SIGTERM (the master kills it and exits without
reaping it). Each child is known by its pid and start time (a pid is reused)
and counted apart: orphans, workers it killed, workers of the last master,
and any other (goal: none). A worker of the last master still alive near the
end of the grace is looked at before gunicorn kills it (its threads' states,
wait channels, kernel stacks and system calls, and a native backtrace where
gdb or py-spy is there), so a slow stop says what it waited on.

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
script for a few seconds. Beside scripts/busy_machine.py (load 40 on the 15
cores), 30 runs of the test's arguments, three at a time: no write missing,
every orphan exit 0, and in one run a worker of the last master killed at
the end of the grace. It was looked at 2.5 s after the SIGTERM: one thread
(no thread of the shop's: it had served no request), in select() on its
listeners, gunicorn's wait for a connection. A worker forked as the master
stops misses a SIGTERM that comes before it sets its own handlers (the
master's, which it inherits, only queue the signal in the master's queue)
and waits there until gunicorn kills it: gunicorn's, not the shop's.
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
import subprocess
import sys
import tempfile
import threading
import time

PR_SET_CHILD_SUBREAPER = 36
WRITES_PER_REQUEST = 3
# gunicorn's --graceful-timeout: how long its master gives a worker to end
# after SIGTERM before it kills it.
GRACEFUL_TIMEOUT_SECONDS = 5
# A worker of the last master still alive this long after the SIGTERM is
# looked at, while gunicorn has not killed it yet: an idle worker ends well
# within it, and a backtrace on a busy machine can take more than a second
# before the kill at the end of the grace ends the process it reads.
SLOW_STOP_LOOK_SECONDS = GRACEFUL_TIMEOUT_SECONDS / 2
# gunicorn's --timeout. A sync worker looks for its master between waits for
# a connection of up to half of it, so an orphan idle on a socket no new
# master listens on ends within that.
WORKER_TIMEOUT_SECONDS = 60
# How long the last master and every child are waited for at the end: an
# orphan's longest wait twice over, for a busy machine.
FINAL_WAIT_SECONDS = WORKER_TIMEOUT_SECONDS
# A native backtrace of a slow worker may itself be slow on a busy machine.
BACKTRACE_TIMEOUT_SECONDS = 30
BACKTRACE_KEPT_CHARACTERS = 12000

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


def identity_of(pid):
    """(pid, start time in clock ticks), or None once the process is reaped.
    A zombie still has its /proc/<pid>/stat, so a child waited for with
    WNOWAIT is still known by it."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    # The command name is in parentheses and may hold spaces; fields after it
    # are counted from the last ")". Start time is field 22.
    return (pid, int(stat[stat.rindex(")") + 2:].split()[19]))


def state_of(pid):
    """The one-letter state of /proc/<pid>/stat ("Z" for a zombie), or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2]


def read_proc(path):
    try:
        with open(path, errors="replace") as f:
            return f.read().strip()
    except OSError as e:
        return "(%s)" % e.strerror


def what_it_waits_on(pid):
    """What a process that is slow to end is doing, read from /proc without
    stopping it: each thread's state, wait channel, system call and kernel
    stack."""
    seen = {"pid": pid, "cmdline": read_proc("/proc/%d/cmdline" % pid).replace("\0", " "), "threads": {}}
    try:
        tids = sorted(int(t) for t in os.listdir("/proc/%d/task" % pid))
    except OSError as e:
        seen["threads"] = "(%s)" % e.strerror
        return seen
    for tid in tids:
        base = "/proc/%d/task/%d/" % (pid, tid)
        state = [line for line in read_proc(base + "status").splitlines() if line.startswith(("Name:", "State:"))]
        seen["threads"][tid] = {
            "status": " ".join(state),
            "wchan": read_proc(base + "wchan"),
            "syscall": read_proc(base + "syscall"),
            "stack": read_proc(base + "stack"),
        }
    return seen


def backtrace_of(pid):
    """A native backtrace of every thread (py-spy or gdb, where either is
    installed). It stops the process while it reads, so it is taken after
    the /proc looks at every slow process."""
    if shutil.which("py-spy"):
        command = ["py-spy", "dump", "--native", "--pid", str(pid)]
    elif shutil.which("gdb"):
        command = ["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt 30"]
    else:
        return "(neither py-spy nor gdb is installed)"
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=BACKTRACE_TIMEOUT_SECONDS)
    except (OSError, subprocess.TimeoutExpired) as e:
        return "(%s: %s)" % (command[0], e)
    # gdb's own chatter (symbol loading) is dropped and the frames kept; of a
    # long list the end is kept, where gdb puts the main thread.
    frames = [line for line in done.stdout.splitlines() if line.startswith(("#", "Thread", "Process", "  "))]
    return "\n".join(frames)[-BACKTRACE_KEPT_CHARACTERS:] or "(%s saw no frames)" % command[0]


def main_thread_in_the_shop(backtrace):
    """Whether the main thread of a gdb backtrace has a frame of the shop's
    module (a worker's exit waiting on the shop), or None where gdb gave no
    main thread. The shop's own threads (its webhook runtime, idle) are not
    the main thread's wait and are left out."""
    start = backtrace.find("Thread 1 (")
    if start < 0:
        return None
    return "kestrune" in backtrace[start:]


def how_it_ended(status):
    if os.WIFSIGNALED(status):
        return signal.Signals(os.WTERMSIG(status)).name
    return "exit %d" % os.WEXITSTATUS(status)


class Run:
    def __init__(self, args, folder, shop):
        self.args = args
        self.folder = folder
        self.shop = shop
        self.socket_path = os.path.join(folder, "shop.sock")
        self.log_path = os.path.join(folder, "gunicorn.log")
        self.masters = set()
        self.master = None
        # Why each adopted child is this script's to reap, by its identity:
        # "orphan" (its master was killed), "killed" (this script killed it)
        # or "last master" (the master stopped at the end did not reap it).
        self.killed = set()
        self.adopted = {}
        self.stopping = False
        # How the adopted children ended, by why they were adopted.
        self.ended = {why: collections.Counter() for why in ("orphan", "killed", "last master", "unaccounted")}
        self.unaccounted = []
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
                "--error-logfile", self.log_path, "--graceful-timeout", str(GRACEFUL_TIMEOUT_SECONDS),
                "--timeout", str(WORKER_TIMEOUT_SECONDS),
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

    def kill_worker(self, pid):
        # Noted before the kill: once dead and reaped, the pid says nothing.
        who = identity_of(pid)
        if who is None:
            return False
        self.killed.add(who)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            self.killed.discard(who)  # reaped by its master meanwhile
            return False
        return True

    def adopt(self, why):
        """Notes every child of this script not yet known, now that its
        master has ended (the kernel hands a dead master's children over
        before the master itself can be waited for)."""
        for pid in children_of(os.getpid()):
            who = identity_of(pid)
            if pid in self.masters or who is None or who in self.adopted:
                continue
            self.adopted[who] = "killed" if who in self.killed else why

    def reap(self):
        while True:
            try:
                # Looked at before it is reaped, so its identity can be read.
                info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            except ChildProcessError:
                return
            if info is None or info.si_pid == 0:
                return
            pid = info.si_pid
            who = identity_of(pid)
            if pid not in self.masters and who not in self.adopted and self.stopping:
                # Every earlier master's children were noted at its kill: a
                # child not known while the last master stops is one of its.
                self.adopt("last master")
            _, status = os.waitpid(pid, 0)
            if pid in self.masters:
                continue
            why = self.adopted.get(who, "unaccounted")
            self.ended[why][how_it_ended(status)] += 1
            if why == "unaccounted":
                self.unaccounted.append({"pid": pid, "ended": how_it_ended(status)})

    def stop_last_master(self):
        """SIGTERM to the last master, as a host stops gunicorn, and waits for
        it and every child. A worker of it still alive near the end of the
        grace is looked at before gunicorn kills it."""
        self.stopping = True
        os.kill(self.master, signal.SIGTERM)
        sent = time.monotonic()
        slow = []
        looked = False
        while time.monotonic() - sent < FINAL_WAIT_SECONDS:
            if not looked and time.monotonic() - sent >= SLOW_STOP_LOOK_SECONDS:
                looked = True
                for pid in children_of(self.master):
                    if state_of(pid) in (None, "Z"):
                        continue  # ended, only not yet reaped by its master
                    seen = what_it_waits_on(pid)
                    seen["seconds_since_sigterm"] = round(time.monotonic() - sent, 2)
                    slow.append(seen)
                for seen in slow:
                    seen["backtrace"] = backtrace_of(seen["pid"])
                    seen["main_thread_in_the_shop"] = main_thread_in_the_shop(seen["backtrace"])
            self.reap()
            if not children_of(os.getpid()):
                break
            time.sleep(0.05)
        self.reap()
        # A child still here is looked at, then ended, so none outlives the run.
        not_ended = [what_it_waits_on(pid) for pid in children_of(os.getpid())]
        for seen in not_ended:
            seen["backtrace"] = backtrace_of(seen["pid"])
            try:
                os.kill(seen["pid"], signal.SIGKILL)
                os.waitpid(seen["pid"], 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        return slow, not_ended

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
                # A worker listed may be gone by the kill (recycled and
                # reaped): another is picked, so every planned kill is made.
                while workers:
                    if run.kill_worker(random.choice(workers)):
                        workers_killed += 1
                        break
                    workers = children_of(run.master)
                continue
            # The master dies with its workers mid-request; a new master
            # opens the shop at once beside them.
            os.kill(run.master, signal.SIGKILL)
            try:
                os.waitpid(run.master, 0)
            except ChildProcessError:
                pass  # it had died by itself, and its children are unaccounted
            before = len(run.adopted)
            run.adopt("orphan")
            orphaned += sum(1 for why in list(run.adopted.values())[before:] if why == "orphan")
            run.wait_serving(run.start_master())
        while time.monotonic() - began < args.seconds:
            run.reap()
            time.sleep(0.01)
        run.stop.set()
        for t in threads:
            t.join()
        slow_to_stop, not_ended = run.stop_last_master()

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
            "orphans_ended": dict(run.ended["orphan"]),
            "killed_workers_reaped_here": dict(run.ended["killed"]),
            "last_master_workers_reaped_here": dict(run.ended["last master"]),
            "unaccounted_children": run.unaccounted,
            "slow_to_stop": slow_to_stop,
            "not_ended": not_ended,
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
