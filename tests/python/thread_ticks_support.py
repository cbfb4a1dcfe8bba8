"""Whether a Python thread gets to run while another does some work: a loop
that sleeps a millisecond per tick counts its ticks beside that work, so
that a test can tell whether the work let the interpreter lock go. The
ticks are counted, never timed: a busy machine slows them, and the work
beside them, without changing the answer."""

import threading
import time


class Beside:
    """work() on a thread of its own, and this thread's ticks beside it."""

    def __init__(self, work):
        self.outcome = {}
        self.ticks = 0
        self.running_after_ticks = False

        def run():
            try:
                self.outcome["value"] = work()
            except Exception as exc:  # reported by the caller's assertions
                self.outcome["error"] = exc

        self.thread = threading.Thread(target=run)

    def join(self, limit_seconds=120):
        """Waits for work() and returns what it returned ("value") or raised
        ("error")."""
        self.thread.join(limit_seconds)
        assert not self.thread.is_alive()
        return self.outcome


def ticks_beside(work, ticks_wanted, limit_seconds=120):
    """Runs work() on a thread and ticks this one until it has ticked
    ticks_wanted times, or work() ended, or limit_seconds passed. Whether
    work() was still running after the last tick (then every tick ran while
    it did) is `running_after_ticks`: no clock decides it, so a busy machine
    only slows the ticks down. A work() that kept the interpreter lock while
    it waited lets this thread tick only once it ended."""
    beside = Beside(work)
    began = time.monotonic()
    beside.thread.start()
    while beside.ticks < ticks_wanted and beside.thread.is_alive() and time.monotonic() - began < limit_seconds:
        time.sleep(0.001)
        beside.ticks += 1
    beside.running_after_ticks = beside.thread.is_alive()
    return beside
