"""Sync runtime costs: recording into the durable outbox, and pushing to a
loopback sequencer beside the same HTTP requests made with urllib.

1. record() of RECORDS events into one outbox. Every append rewrites the
   whole outbox file (and flushes it), so the cost of one append grows with
   the queue: the figures per thousand show the growth.
2. push of PUSH_EVENTS events in batches of BATCH against an http.server on
   127.0.0.1, beside urllib POSTing the same bodies to the same server.

    python bench/sync_bench.py
"""
import json
import os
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


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["content-length"])))
        events = body.get("events", [])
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
    print(f"record: {RECORDS} events in {total:.2f} s ({total / RECORDS * 1e6:.0f} us/event on average)")
    previous = start
    for n, mark in enumerate(marks, 1):
        print(f"  events {n * 1000 - 999:>6}-{n * 1000:<6} {(mark - previous) / 1000 * 1e6:8.0f} us/event")
        previous = mark


def bench_push(directory, server):
    url = "http://%s:%d" % server.server_address
    rt = ke.SyncRuntime(config(url, directory, PUSH_EVENTS))
    for i in range(PUSH_EVENTS):
        rt.record("order.updated", "order", str(i), json.dumps({"i": i}), signature="sig")
    bodies = []
    for b in range(PUSH_EVENTS // BATCH):
        events = []
        for i in range(BATCH):
            events.append({"event_id": "00000000-0000-4000-8000-%012d" % (b * BATCH + i), "payload": {"i": i}})
        bodies.append(json.dumps({"agentId": "bench", "events": events}).encode())
    start = time.perf_counter()
    while rt.pending_count:
        rt.push()
    engine = time.perf_counter() - start
    start = time.perf_counter()
    for body in bodies:
        req = urllib.request.Request(url + "/api/v1/zel/events/ingest", data=body,
                                     headers={"content-type": "application/json"})
        with urllib.request.urlopen(req, timeout=30) as resp:
            json.loads(resp.read())
    baseline = time.perf_counter() - start
    print(f"push: {PUSH_EVENTS} events in {PUSH_EVENTS // BATCH} requests: {engine * 1000:.1f} ms "
          f"(urllib, same requests without engine work: {baseline * 1000:.1f} ms, ratio {engine / baseline:.2f})")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.next_seq = 1
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with tempfile.TemporaryDirectory() as d:
            bench_record(d)
        with tempfile.TemporaryDirectory() as d:
            bench_push(d, server)
    finally:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
