"""One full sync of large events: its time and the bytes it writes, against
the events it pulls.

A new runtime (buffer_capacity 1000, batch_size 100, as the example till)
pulls EVENTS events of about 1 MB each from a loopback stand-in sequencer
that serves pages as the example sequencer does: at most `limit` events and
no more than 4 MiB as served, so about four events a page. The bytes written
are the process's write_bytes from /proc/self/io around the call (what it
sent to the disk; the stand-in sequencer in this process writes nothing but
sockets), set beside the bytes pulled (the served events) and beside the
old law: the state file rewritten whole after every page with every event
buffered so far, and once more after the last page, which writes the sum of
the buffer's size over the pages.

    python bench/sync_pull_bench.py [events ...]        # default 25 50 100 200

SYNC_PULL_BENCH_DIR names the folder the sync files go to (a temporary
folder by default); on tmpfs nothing reaches a disk and write_bytes stay 0.
"""
import json
import os
import socket
import sys
import tempfile
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import kestrune_embedded as ke

EVENT_PAYLOAD_BYTES = 1_000_000
MAX_PAGE_BYTES = 4 * 1024 * 1024
BATCH = 100
PULL_PATH = "/api/v1/events"


def served_event(seq):
    envelope = {"event_id": str(uuid.uuid4()), "event_type": "order.updated", "entity_type": "order",
                "entity_id": f"E{seq}", "payload": {"pad": "x" * EVENT_PAYLOAD_BYTES},
                "sequence_number": seq, "created_at": "2024-01-02T03:04:05Z"}
    return json.dumps({"envelope": envelope}).encode()


def page_from(events, start, limit):
    """The indexes of the page that starts at index `start`: at most `limit`
    events and MAX_PAGE_BYTES (one event always goes)."""
    end, size = start, 0
    while end < min(len(events), start + limit):
        size += len(events[end]) + 2
        if end > start and size > MAX_PAGE_BYTES:
            break
        end += 1
    return range(start, end)


def pages_of(events, limit):
    """The pages a full sync from a fresh cursor meets."""
    pages = []
    while not pages or pages[-1].stop < len(events):
        pages.append(page_from(events, pages[-1].stop if pages else 0, limit))
    return pages


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path != PULL_PATH:
            body = b"{}"
        else:
            query = {k: v[0] for k, v in parse_qs(parts.query).items()}
            events = self.server.events
            start, limit = int(query["from"]) - 1, int(query["limit"])
            chosen = page_from(events, start, limit)
            more = chosen.stop < len(events)
            tail = {"headSequence": len(events), "hasMore": more}
            if more:
                tail["nextSequence"] = chosen.stop
            body = (b'{"events": [' + b", ".join(events[i] for i in chosen) + b"], " +
                    json.dumps(tail).encode()[1:])
        self.send_response(200)
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def io_counters():
    with open("/proc/self/io") as f:
        return {k: int(v) for k, v in (line.split(": ") for line in f)}


def config(url, folder):
    return json.dumps({
        "engine": {"agent_id": "bench", "tenant_id": "t", "store_id": "s", "buffer_capacity": 1000,
                   "batch_size": BATCH, "outbox_capacity": 10000,
                   "outbox_path": os.path.join(folder, "outbox.json")},
        "sequencer_base_url": url, "agent_key_id": 1})


def one_full_sync(server, count, parent):
    server.events = [served_event(n) for n in range(1, count + 1)]
    pulled = sum(len(e) for e in server.events)
    pages = pages_of(server.events, BATCH)
    buffered, old_law = 0, 0
    for page in pages:
        buffered += sum(len(server.events[i]) for i in page)
        old_law += buffered
    old_law += buffered  # the save after the last page
    url = "http://%s:%d" % server.server_address
    with tempfile.TemporaryDirectory(dir=parent) as folder:
        rt = ke.SyncRuntime(config(url, folder))
        before = io_counters()
        start = time.perf_counter()
        result = rt.full_sync()
        elapsed = time.perf_counter() - start
        written = io_counters()["write_bytes"] - before["write_bytes"]
        assert len(result.pull.events) == count and rt.buffered_count == count
        del result, rt
    return pulled, len(pages), elapsed, written, old_law


def main(argv):
    counts = [int(a) for a in argv] or [25, 50, 100, 200]
    parent = os.environ.get("SYNC_PULL_BENCH_DIR")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        print(f"full_sync of events of about {EVENT_PAYLOAD_BYTES / 1e6:.0f} MB, pages of at most "
              f"{MAX_PAGE_BYTES // (1024 * 1024)} MiB (write_bytes from /proc/self/io)")
        print(f"{'events':>7} {'pages':>6} {'pulled MB':>10} {'time s':>8} {'written MB':>11} "
              f"{'written/pulled':>15} {'old law MB':>11} {'old law/pulled':>15}")
        for count in counts:
            pulled, pages, elapsed, written, old_law = one_full_sync(server, count, parent)
            print(f"{count:>7} {pages:>6} {pulled / 1e6:>10.1f} {elapsed:>8.2f} {written / 1e6:>11.1f} "
                  f"{written / pulled:>15.2f} {old_law / 1e6:>11.1f} {old_law / pulled:>15.2f}")
            if written == 0:
                print("  nothing reached a disk: the folder is on tmpfs (set SYNC_PULL_BENCH_DIR)")
    finally:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
