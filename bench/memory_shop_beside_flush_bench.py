"""One-row writes on an in-memory shop beside a process that flushes a large
file to the disk.

A `Commerce(":memory:")` is a real file in a private folder under the
temporary folder (TMPDIR, else /tmp). Nothing a caller can observe depends
on that file reaching the disk: it is removed when the shop is released and
swept after a crash. So a write to it should never wait for the disk, however
busy another process keeps the disk.

For each folder (the temporary folder as given, on a disk; /dev/shm, a memory
file system), a writer process makes `products.create` calls of one product
on an in-memory shop for SECONDS seconds while another process writes FLUSH_MB
megabytes to a file on the disk and fsyncs it, over and over. It prints the
calls made and the time a call took (median, 99th percentile, worst), and
the same writer alone beside no flusher. Then, once a folder, a run under
strace counts the fdatasync and fsync calls the writer made (when strace can
trace here); the timed runs are not traced.

Goal: beside the flusher the disk folder's worst call stays near the memory
file system's (no stall of a tenth of a second or more), and the writer
makes no fdatasync or fsync at all. On the development machine (20 s a run,
1 GB flushed; a shared disk), calls made, p99 and worst call:

                                   main 843bc64 (NORMAL)     no sync on the file
    /tmp on disk, alone            28,716  4.56 ms  0.23 s   66,755  1.38 ms  0.017 s
    /tmp on disk, beside flusher   12,865  0.60 ms  1.60 s   71,095  0.60 ms  0.019 s
    /dev/shm, alone                75,650  0.51 ms  0.015 s  73,367  0.56 ms  0.015 s
    /dev/shm, beside flusher       75,328  0.53 ms  0.016 s  78,255  0.47 ms  0.018 s
    syncs under strace, 20 s       80 (/tmp), 98 (/dev/shm)  0 and 0

    python bench/memory_shop_beside_flush_bench.py [--seconds S] [--flush-mb MB]
        [--disk-folder PATH] [--no-strace]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WRITER = r"""
import json, os, sys, time
import kestrune_embedded as ke
seconds = float(sys.argv[1])
shop = ke.Commerce(":memory:")
took = []
end = time.monotonic() + seconds
n = 0
while time.monotonic() < end:
    began = time.perf_counter()
    shop.products.create("Tee %d" % n, "One row", [ke.CreateProductVariantInput("TEE-%d" % n, 9.5)])
    took.append(time.perf_counter() - began)
    n += 1
print(json.dumps(took))
"""

FLUSHER = r"""
import os, sys, time
path, megabytes = sys.argv[1], int(sys.argv[2])
block = os.urandom(1 << 20)
while True:
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    for _ in range(megabytes):
        os.write(fd, block)
    os.fsync(fd)
    os.close(fd)
    os.unlink(path)
"""


def run_writer(folder, seconds, flush_mb, disk_folder, trace):
    env = dict(os.environ, TMPDIR=folder)
    flusher = None
    if flush_mb:
        big = os.path.join(disk_folder, "kestrune_bench_flush_%d.bin" % os.getpid())
        flusher = subprocess.Popen([sys.executable, "-c", FLUSHER, big, str(flush_mb)])
        time.sleep(2)  # the flusher's dirty pages are already waiting for the disk
    command = [sys.executable, "-c", WRITER, str(seconds)]
    log = None
    if trace:
        handle, log = tempfile.mkstemp(prefix="kestrune_bench_strace_")
        os.close(handle)
        command = ["strace", "-f", "-qq", "-e", "trace=fsync,fdatasync", "-o", log] + command
    try:
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=seconds + 300)
    finally:
        if flusher is not None:
            flusher.kill()
            flusher.wait()
            try:
                os.unlink(big)
            except FileNotFoundError:
                pass
    if done.returncode != 0:
        raise SystemExit(done.stderr)
    took = json.loads(done.stdout.strip().splitlines()[-1])
    syncs = None
    if log is not None:
        with open(log) as f:
            syncs = sum(1 for line in f if "fsync(" in line or "fdatasync(" in line)
        os.unlink(log)
    return took, syncs


def can_trace():
    if shutil.which("strace") is None:
        return False
    probe = subprocess.run(["strace", "-qq", "-e", "trace=fsync", "-o", os.devnull, sys.executable, "-c", "0"],
                           capture_output=True)
    return probe.returncode == 0


def line(label, took, syncs):
    ordered = sorted(took)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]
    synced = "" if syncs is None else "  fsync+fdatasync %d" % syncs
    print(f"{label:34} calls {len(took):7d}  p50 {statistics.median(took) * 1e3:7.3f} ms  "
          f"p99 {p99 * 1e3:8.3f} ms  worst {max(took):7.3f} s{synced}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--flush-mb", type=int, default=1024)
    parser.add_argument("--disk-folder", default=tempfile.gettempdir(),
                        help="the folder on a disk (the in-memory shop's TMPDIR and the flusher's file)")
    parser.add_argument("--no-strace", action="store_true")
    args = parser.parse_args()
    trace = not args.no_strace and can_trace()
    folders = [("disk " + args.disk_folder, args.disk_folder)]
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        folders.append(("memory fs /dev/shm", "/dev/shm"))
    print(f"one-row products.create on Commerce(':memory:'), {args.seconds:.0f} s each; "
          f"flusher: {args.flush_mb} MB written and fsynced to {args.disk_folder}, again and again")
    for label, folder in folders:
        took, _ = run_writer(folder, args.seconds, 0, args.disk_folder, False)
        line(label + ", alone", took, None)
        took, _ = run_writer(folder, args.seconds, args.flush_mb, args.disk_folder, False)
        line(label + ", beside flusher", took, None)
        if trace:
            took, syncs = run_writer(folder, args.seconds, 0, args.disk_folder, True)
            line(label + ", alone, under strace", took, syncs)


if __name__ == "__main__":
    main()
