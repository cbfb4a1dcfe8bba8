"""A stand-in sequencer for the review of the hardened sync runtime.

One http.server per test on a loopback address (port 0), in a thread. It
records every request and serves the queued answers in order; a body may be
bytes or a generator of chunks (for answers larger than the runtime should
read). At most MAX_REQUESTS are served, each connection has a socket
time-out, and the server is shut down when the test ends.
"""
import json
import threading
import uuid
from collections import deque
from contextlib import contextmanager
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import pytest

MAX_REQUESTS = 200


class Stand:
    def __init__(self):
        self.requests = []
        self.answers = deque()
        self.fallback = (500, b"nothing scripted", {}, None)
        self.lock = threading.Lock()
        self.server = None
        self.sent_bytes = 0

    def answer(self, body=b"{}", status=200, headers=None, length=None):
        """Queue one answer. body: dict/list (JSON), str, bytes or a callable
        returning an iterator of byte chunks; length: the content-length
        announced for a callable body."""
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        with self.lock:
            self.answers.append((status, body, headers or {}, length))

    def always(self, body=b"{}", status=200):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.fallback = (status, body, {}, None)

    @property
    def url(self):
        host, port = self.server.server_address[:2]
        if ":" in host:
            host = f"[{host}]"
        return f"http://{host}:{port}"

    def paths(self):
        return [r["path"] for r in self.requests]


class _Handler(BaseHTTPRequestHandler):
    timeout = 15

    def log_message(self, *args):
        pass

    def _serve(self):
        stand = self.server.stand
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = urlsplit(self.path)
        with stand.lock:
            stand.requests.append({
                "method": self.command,
                "raw_path": self.path,
                "path": parts.path,
                "query": {k: v[0] for k, v in parse_qs(parts.query).items()},
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body,
            })
            over = len(stand.requests) > MAX_REQUESTS
            answer = stand.answers.popleft() if stand.answers else stand.fallback
        if over:
            answer = (500, b"too many requests", {}, None)
        status, data, headers, announced = answer
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        try:
            if callable(data):
                if announced is not None:
                    self.send_header("content-length", str(announced))
                self.end_headers()
                for chunk in data():
                    self.wfile.write(chunk)
                    stand.sent_bytes += len(chunk)
            else:
                self.send_header("content-length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass

    do_GET = _serve
    do_POST = _serve


class _V6Server(ThreadingHTTPServer):
    import socket as _socket
    address_family = _socket.AF_INET6


@contextmanager
def stand_server(host="127.0.0.1"):
    stand = Stand()
    cls = _V6Server if ":" in host else ThreadingHTTPServer
    server = cls((host, 0), _Handler)
    server.daemon_threads = True
    server.stand = stand
    stand.server = server
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    try:
        yield stand
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=5)


@pytest.fixture
def seq():
    with stand_server() as s:
        yield s


@pytest.fixture
def proxy():
    """Another loopback address, standing in for a proxy that records what
    reaches it."""
    with stand_server("127.0.0.2") as s:
        s.always(b"proxied")
        yield s


def engine(tmp_path, **over):
    doc = {
        "agent_id": "agent-1",
        "tenant_id": "tenant-1",
        "store_id": "store-1",
        "buffer_capacity": 100,
        "batch_size": 10,
        "outbox_capacity": 1000,
        "outbox_path": str(tmp_path / "sync" / "outbox.json"),
    }
    doc.update(over)
    return doc


def config(url, tmp_path, auth=None, eng=None, **extra):
    doc = {
        "engine": eng if eng is not None else engine(tmp_path),
        "sequencer_base_url": url,
        "agent_key_id": 7,
    }
    if auth is not None:
        doc["auth"] = auth
    doc.update(extra)
    return json.dumps(doc)


def runtime(url, tmp_path, **kw):
    import kestrune_embedded as k

    return k.SyncRuntime(config(url, tmp_path, **kw))


def event_doc(n, event_id=None, payload=None, entity_id=None, **extra):
    """A full SyncEvent document with a fixed id and instant."""
    doc = {
        "id": event_id or str(uuid.UUID(int=n)),
        "sequence": 0,
        "sequence_authority": "local_outbox",
        "event_type": "order.updated",
        "entity_type": "order",
        "entity_id": entity_id or f"E{n}",
        "payload": {"n": n} if payload is None else payload,
        "hash": "00" * 32,
        "signature": "sig",
        "timestamp": f"2024-05-01T12:00:{n % 60:02d}Z",
    }
    doc.update(extra)
    return doc


def pulled(seqno, entity_id="P", payload=None, event_id=None, **extra):
    env = {
        "event_id": event_id or str(uuid.uuid4()),
        "event_type": "order.updated",
        "entity_type": "order",
        "entity_id": entity_id,
        "payload": {"s": seqno} if payload is None else payload,
        "sequence_number": seqno,
        "created_at": "2024-01-02T03:04:05Z",
    }
    env.update(extra)
    return {"envelope": env}


def nested(depth, leaf=1):
    """A JSON text of `depth` nested arrays around a leaf."""
    return "[" * depth + json.dumps(leaf) + "]" * depth
