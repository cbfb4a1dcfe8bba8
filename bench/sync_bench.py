"""Sync runtime costs: recording into the durable outbox, and pushing to a
loopback sequencer beside the same HTTP requests made with urllib.

1. record() of RECORDS events into one outbox. An append overwrites the
   file's tail in place and flushes once, so the cost of one append should
   not grow with the queue: the figures per thousand show whether it does
   (the last thousand beside the first), and the average is set beside a
   Python loop appending the same bytes to a file with one fsync each.
2. push of PUSH_EVENTS events, in batches of BATCH, from the queue of RECORDS
   events left by part 1, against an http.server on 127.0.0.1; beside urllib
   POSTing the very request bodies the engine sent to the same server, alone
   and then with the two durable saves a push makes (a file of the outbox's
   size and one of the state file's size, each written to a new file,
   flushed, renamed into place and its folder flushed).

The stand-in server sets TCP_NODELAY on its connections: it writes the
headers and the body of an answer in two sends, and without it the body
waits for the client's delayed acknowledgement (about 40 ms) on a kept-alive
connection such as the engine's, while urllib opens a new connection per
request and never meets that wait.

    python bench/sync_bench.py
"""
import json
import os
import re
import socket
import sys
import tempfile
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import kestrune_embedded as ke

RECORDS = int(os.environ.get("SYNC_BENCH_RECORDS", "10000"))
PUSH_EVENTS = 1000
BATCH = 100
INGEST_PATH = "/api/v1/zel/events/ingest"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def do_POST(self):
        raw = self.rfile.read(int(self.headers["content-length"]))
        if self.server.bodies is not None:
            self.server.bodies.append((self.path, raw))
        events = json.loads(raw).get("events", [])
        start = self.server.next_seq
        self.server.next_seq += len(events)
        receipts = [{"eventId": e["event_id"], "sequenceNumber": start + i} for i, e in enumerate(events)]
        data = json.dumps({"eventsAccepted": len(events), "receipts": receipts,
                           "headSequence": self.server.next_seq - 1}).encode()
        self.send_response(200)
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def config(url, directory, capacity):
    return json.dumps({
        "engine": {"agent_id": "bench", "tenant_id": "t", "store_id": "s", "buffer_capacity": 1000,
                   "batch_size": BATCH, "outbox_capacity": capacity,
                   "outbox_path": os.path.join(directory, "outbox.json")},
        "sequencer_base_url": url, "agent_key_id": 1})


def appended_chunks(text):
    """The bytes each append wrote, rebuilt from the final outbox file: the
    separator, the event's text and the tail that followed it."""
    head = '{\n  "events": ['
    end = text.rindex("\n  ],\n")
    events = re.split(r"(?<=\n    }),\n    (?=\{)", text[len(head):end].lstrip("\n ").rstrip())
    chunks = []
    for i, event in enumerate(events):
        sep = "\n    " if i == 0 else ",\n    "
        chunks.append((sep + event + f'\n  ],\n  "next_sequence": {i + 2}\n}}').encode())
    return chunks


def baseline_appends(directory, chunks):
    path = os.path.join(directory, "baseline.json")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    try:
        start = time.perf_counter()
        for chunk in chunks:
            os.write(fd, chunk)
            os.fsync(fd)
        return time.perf_counter() - start
    finally:
        os.close(fd)
        os.unlink(path)


def bench_record(directory):
    rt = ke.SyncRuntime(config("http://127.0.0.1:9", directory, RECORDS))
    payload = json.dumps({"sku": "SKU-1", "quantity": 3, "note": "x" * 64})
    marks = []
    start = time.perf_counter()
    for i in range(RECORDS):
        rt.record("inventory.adjusted", "item", str(i), payload, signature="sig")
        if (i + 1) % 1000 == 0:
            marks.append(time.perf_counter())
    total = time.perf_counter() - start
    del rt
    print(f"record: {RECORDS} events in {total:.2f} s ({total / RECORDS * 1e6:.0f} us/event on average)")
    previous = start
    per_thousand = []
    for n, mark in enumerate(marks, 1):
        per_thousand.append((mark - previous) / 1000)
        print(f"  events {n * 1000 - 999:>6}-{n * 1000:<6} {per_thousand[-1] * 1e6:8.0f} us/event")
        previous = mark
    if len(per_thousand) >= 2:
        print(f"  last thousand / first thousand: ratio {per_thousand[-1] / per_thousand[0]:.2f}")
    with open(os.path.join(directory, "outbox.json"), encoding="utf-8") as f:
        chunks = appended_chunks(f.read())
    assert len(chunks) == RECORDS
    baseline = baseline_appends(directory, chunks)
    print(f"  python appending the same bytes with one fsync per event: {baseline / RECORDS * 1e6:.0f} us/event "
          f"(record average / baseline: ratio {total / baseline:.2f})")


def durable_save(directory, name, size):
    path = os.path.join(directory, name)
    temp = path + ".tmp"
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        os.write(fd, b"x" * size)
        os.fsync(fd)
    finally:
        os.close(fd)
    os.rename(temp, path)
    dfd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(dfd)
    finally:
        os.close(dfd)


def bench_push(directory, server):
    """Pushes PUSH_EVENTS events from the outbox that bench_record left."""
    url = "http://%s:%d" % server.server_address
    rt = ke.SyncRuntime(config(url, directory, RECORDS))
    queued = rt.pending_count
    outbox = os.path.join(directory, "outbox.json")
    state = os.path.join(directory, "outbox.state.json")
    server.bodies = []
    sizes = []
    engine = 0.0
    for _ in range(PUSH_EVENTS // BATCH):
        start = time.perf_counter()
        rt.push()
        engine += time.perf_counter() - start
        sizes.append((os.path.getsize(outbox), os.path.getsize(state)))
    bodies, server.bodies = server.bodies, None
    assert queued - rt.pending_count == PUSH_EVENTS and len(bodies) == PUSH_EVENTS // BATCH

    def post(path, body):
        req = urllib.request.Request(url + path, data=body, headers={"content-type": "application/json"})
        with urllib.request.urlopen(req, timeout=30) as resp:
            json.loads(resp.read())

    start = time.perf_counter()
    for path, body in bodies:
        post(path, body)
    requests_only = time.perf_counter() - start
    with tempfile.TemporaryDirectory() as files:
        start = time.perf_counter()
        for (path, body), (outbox_size, state_size) in zip(bodies, sizes):
            post(path, body)
            durable_save(files, "state.json", state_size)
            durable_save(files, "outbox.json", outbox_size)
        with_files = time.perf_counter() - start
    print(f"push: {PUSH_EVENTS} events in {len(bodies)} requests: {engine * 1000:.1f} ms "
          f"(urllib, same requests without engine work: {requests_only * 1000:.1f} ms, "
          f"ratio {engine / requests_only:.2f})")
    print(f"  from a queue of {queued}; urllib plus the two durable saves of the same sizes "
          f"({sizes[0][0] // 1024} KiB outbox, {sizes[-1][1] // 1024} KiB state at the end): "
          f"{with_files * 1000:.1f} ms, ratio {engine / with_files:.2f}")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.next_seq = 1
    server.bodies = None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with tempfile.TemporaryDirectory() as d:
            bench_record(d)
            bench_push(d, server)
    finally:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
