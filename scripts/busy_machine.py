"""A busy machine to run the process-starting and racing tests beside: one
busy loop per core (or as many as asked) and loops that start short
processes all the time, as a shared build machine or CI host has them. Tests
whose bounds are guesses rather than the engine's promises fail beside it.

    python scripts/busy_machine.py [--seconds 600] [--spinners N]
        [--starters 2] [--pause 0.005]

It stops by itself after --seconds, or at SIGTERM or Ctrl-C, and ends every
process it started. Printed at the end: how many short processes it started.
Typical use, a test run twenty times beside it:

    python scripts/busy_machine.py --seconds 900 & load=$!
    for i in $(seq 20); do .venv/bin/python -m pytest -q -n 6 TESTS; done
    kill $load
"""
import argparse
import multiprocessing
import os
import signal
import subprocess
import sys
import threading
import time

# What a short process runs: an interpreter start is what tests start most.
SHORT_PROCESS = [sys.executable, "-S", "-c", "pass"]
# Also a process that ends at once, so the starts outnumber the interpreters.
SHORTEST_PROCESS = ["/bin/true"]
# Default run length: bounded, so a forgotten load ends by itself.
DEFAULT_SECONDS = 600


def spin(stop_at):
    # A busy loop that only ends when its time is up or its parent ends it
    # (SIGTERM, as Process.terminate sends it: the parent's handler of it,
    # inherited at the fork, would only set the parent's flag in this copy).
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    x = 0
    while time.monotonic() < stop_at:
        for _ in range(100000):
            x += 1


def start_short_processes(stop, stop_at, pause, started, lock):
    n = 0
    while not stop.is_set() and time.monotonic() < stop_at:
        command = SHORT_PROCESS if n % 4 == 0 else SHORTEST_PROCESS
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        n += 1
        with lock:
            started[0] += 1
        if pause:
            stop.wait(pause)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=DEFAULT_SECONDS)
    parser.add_argument("--spinners", type=int, default=os.cpu_count() or 1,
                        help="busy loops (default: one per core)")
    parser.add_argument("--starters", type=int, default=2, help="loops starting short processes")
    parser.add_argument("--pause", type=float, default=0.005, help="seconds between a starter's processes")
    args = parser.parse_args()
    if args.seconds <= 0 or args.spinners < 0 or args.starters < 0 or args.pause < 0:
        parser.error("--seconds must be positive; counts and --pause may not be negative")

    stop_at = time.monotonic() + args.seconds
    stop = threading.Event()

    def end(signum, frame):
        stop.set()

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    spinners = [multiprocessing.Process(target=spin, args=(stop_at,), daemon=True) for _ in range(args.spinners)]
    for p in spinners:
        p.start()
    started = [0]
    lock = threading.Lock()
    starters = [threading.Thread(target=start_short_processes, args=(stop, stop_at, args.pause, started, lock))
                for _ in range(args.starters)]
    for t in starters:
        t.start()
    while not stop.is_set() and time.monotonic() < stop_at:
        stop.wait(0.5)
    stop.set()
    for t in starters:
        t.join()
    for p in spinners:
        p.terminate()
    for p in spinners:
        p.join()
    print("busy_machine: %d spinners, %d short processes started" % (args.spinners, started[0]))


if __name__ == "__main__":
    main()
