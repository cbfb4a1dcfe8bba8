"""How often a Python thread gets to run: a loop that sleeps a millisecond
per tick counts its ticks, alone or while another thread does some work, so
that a test can tell whether that work let the interpreter lock go."""

import threading
import time


def tick_rate(seconds=0.5):
    """Ticks per second of the loop when nothing else runs."""
    ticks = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.001)
        ticks += 1
    return ticks / seconds


def ticks_while(work, limit_seconds=120):
    """Runs work() on a thread and ticks this one until it ends: the ticks
    per second meanwhile, the seconds it took, and what work() returned
    ("value") or raised ("error")."""
    outcome = {}

    def run():
        try:
            outcome["value"] = work()
        except Exception as exc:  # reported by the caller's assertions
            outcome["error"] = exc

    ticks = 0
    thread = threading.Thread(target=run)
    began = time.monotonic()
    thread.start()
    while thread.is_alive() and time.monotonic() - began < limit_seconds:
        time.sleep(0.001)
        ticks += 1
    elapsed = time.monotonic() - began
    thread.join(limit_seconds)
    assert not thread.is_alive()
    return ticks / elapsed, elapsed, outcome
