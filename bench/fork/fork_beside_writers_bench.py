"""What a fork costs beside threads that write: one Commerce on a file, N
threads creating customers in a loop (1 ms apart), and the main thread
forking M children one after the other; each child writes one customer
through the object it inherited and ends.

    python bench/fork/fork_beside_writers_bench.py [--writers 4] [--forks 50]
                                                   [--idle]

A fork waits until no thread is in the middle of using a connection (a
thread asleep in a wait for a lock does not count), at most 2 s: beside
writers it waits for the call in flight. Printed: os.fork() time and the
child's first write, p50 / p99 / max in ms, and the children that did not
write within 5 s (goal: none; before the change a child forked in the middle
of a parent's write waited the 30 s busy time). --idle forks with no writer
running (a pre-forking server's master).

Measured on the development machine (15 cores shared with other builds and
a full test run), 4 writers, 40 forks:

                           os.fork() p50 / p99   first write p50 / p99   stuck
    before (no quiesce)    3.9 / 12.6 ms         21 / 69 ms              16 of 40
    after                  3.6 / 16.0 ms         24 / 47 ms               0 of 40
    after, --idle          2.8 / 5.3 ms          32 / 49 ms               0 of 20
"""
import argparse
import os
import select
import signal
import tempfile
import threading
import time

import kestrune_embedded as k


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writers", type=int, default=4)
    parser.add_argument("--forks", type=int, default=50)
    parser.add_argument("--idle", action="store_true")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="kestrune-fork-bench-")
    shop = k.Commerce(os.path.join(folder, "shop.db"))
    stop = threading.Event()

    def write(t):
        i = 0
        while not stop.is_set():
            shop.customers.create("t%d-%d@example.com" % (t, i), "T", str(i))
            i += 1
            time.sleep(0.001)

    threads = [] if args.idle else [threading.Thread(target=write, args=(t,)) for t in range(args.writers)]
    for t in threads:
        t.start()
    time.sleep(0.3)
    fork_ms, write_ms, stuck = [], [], 0
    for n in range(args.forks):
        r, w = os.pipe()
        began = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            t0 = time.perf_counter()
            shop.customers.create("child%d@example.com" % n, "C", str(n))
            os.write(w, b"%.3f" % ((time.perf_counter() - t0) * 1000))
            os._exit(0)
        fork_ms.append((time.perf_counter() - began) * 1000)
        os.close(w)
        if select.select([r], [], [], 5)[0]:
            write_ms.append(float(os.read(r, 64) or b"nan"))
        else:
            stuck += 1
            os.kill(pid, signal.SIGKILL)
        os.close(r)
        os.waitpid(pid, 0)
    stop.set()
    for t in threads:
        t.join()
    for name, values in (("os.fork()", fork_ms), ("child's first write", write_ms)):
        if values:
            print("%-22s p50 %7.2f  p99 %7.2f  max %7.2f ms  (%d)" % (
                name, percentile(values, 50), percentile(values, 99), max(values), len(values)))
    print("children stuck past 5 s: %d of %d" % (stuck, args.forks))


if __name__ == "__main__":
    main()
