"""A scripted sequencer for the sync runtime's tests.

An http.server on 127.0.0.1 (port 0) in a thread: it records every request
(method, path, query, headers, body) and serves the answers queued by the
test, in order. It is bounded: at most MAX_REQUESTS requests and a request
socket time-out, and it is shut down when the test ends. Commitments are
signed with Ed25519 by python's `cryptography`, over a digest built here
independently of the engine.
"""

import hashlib
import json
import os
import subprocess
import struct
import threading
import time
from collections import deque
from contextlib import contextmanager
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import pytest
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

MAX_REQUESTS = 300
# How long a held request waits for the test at most: far longer than any
# test needs, so that only a fault (a call that never let the test go on)
# meets it, and short enough that such a fault ends the test.
HOLD_LIMIT_S = 60


class Hold:
    """The answer to one request, kept back until the test gives it or drops
    the connection unanswered: a call stays on the network for as long as the
    test needs, however slow the machine, and not a moment longer. Dropped
    unanswered after HOLD_LIMIT_S."""

    def __init__(self):
        self.arrived = threading.Event()
        self.ended = threading.Event()
        self._given = threading.Event()
        self._answer = None

    def wait_for_request(self):
        assert self.arrived.wait(HOLD_LIMIT_S), "the sequencer was never asked"

    def give(self, body="{}", status=200):
        """Answers the held request."""
        self._answer = (status, body if isinstance(body, (str, bytes)) else json.dumps(body), 0.0, {})
        self._given.set()

    def drop(self):
        """Closes the held request's connection without an answer."""
        self._given.set()

    @property
    def released(self):
        """Whether the test (or the limit) let the request go."""
        return self._given.is_set()

    def _serve(self):
        self.arrived.set()
        self._given.wait(HOLD_LIMIT_S)
        self._given.set()
        return self._answer


class Sequencer:
    def __init__(self):
        self.requests = []
        self.answers = deque()
        self.fallback = None
        self.lock = threading.Lock()
        self.server = None
        self.holds = []

    # ---- scripting
    def answer(self, body="{}", status=200, delay=0.0, headers=None):
        if not isinstance(body, (str, bytes)):
            body = json.dumps(body)
        with self.lock:
            self.answers.append((status, body, delay, headers or {}))

    def hold(self):
        """Queues a Hold for the next request and returns it."""
        held = Hold()
        with self.lock:
            self.answers.append(held)
            self.holds.append(held)
        return held

    def always(self, body="{}", status=200):
        """The answer given whenever nothing is queued."""
        if not isinstance(body, (str, bytes)):
            body = json.dumps(body)
        self.fallback = (status, body, 0.0, {})

    def respond_with(self, handler):
        """Answer every request nothing is queued for with handler(request),
        which returns (status, body, delay); the body may be a dict."""
        self.fallback = handler

    @property
    def url(self):
        host, port = self.server.server_address
        return f"http://{host}:{port}"

    def last(self):
        return self.requests[-1]

    def bodies(self):
        return [json.loads(r["body"]) for r in self.requests if r["body"]]


class _Handler(BaseHTTPRequestHandler):
    timeout = 20  # per-connection socket time-out

    def log_message(self, *args):
        pass

    def _serve(self):
        seq = self.server.sequencer
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length).decode() if length else ""
        parts = urlsplit(self.path)
        request = {
            "method": self.command,
            "path": parts.path,
            "query": {k: v[0] for k, v in parse_qs(parts.query).items()},
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body,
        }
        with seq.lock:
            seq.requests.append(request)
            over = len(seq.requests) > MAX_REQUESTS
            answer = seq.answers.popleft() if seq.answers else seq.fallback
        if over or answer is None:
            answer = (500, "no scripted answer", 0.0, {})
        held = None
        if isinstance(answer, Hold):
            held = answer
            answer = held._serve()
            if answer is None:
                self.close_connection = True
                held.ended.set()
                return
        if callable(answer):
            status, text, delay = answer(request)
            answer = (status, text if isinstance(text, (str, bytes)) else json.dumps(text), delay, {})
        status, text, delay, headers = answer
        if delay:
            time.sleep(delay)
        data = text.encode() if isinstance(text, str) else text
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading (an answer beyond its bound)
        if held is not None:
            held.ended.set()

    do_GET = _serve
    do_POST = _serve


@contextmanager
def scripted_server(host="127.0.0.1"):
    seq = Sequencer()
    server = ThreadingHTTPServer((host, 0), _Handler)
    server.daemon_threads = True
    server.sequencer = seq
    seq.server = server
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    try:
        yield seq
    finally:
        for held in seq.holds:
            held.drop()
        server.shutdown()
        server.server_close()
        thread.join(timeout=5)


@pytest.fixture
def sequencer():
    with scripted_server() as seq:
        yield seq


@pytest.fixture
def stand_in_proxy():
    """A second scripted server, on another loopback address, standing in for
    a proxy: it records whatever reaches it."""
    with scripted_server("127.0.0.2") as seq:
        yield seq


def engine_config(tmp_path, **overrides):
    engine = {
        "agent_id": "agent-1",
        "tenant_id": "tenant-1",
        "store_id": "store-1",
        "buffer_capacity": 100,
        "batch_size": 10,
        "outbox_capacity": 100,
        "outbox_path": str(tmp_path / "sync" / "outbox.json"),
    }
    engine.update(overrides)
    return engine


def runtime_config(url, tmp_path, auth=None, engine=None, **extra):
    doc = {
        "engine": engine if engine is not None else engine_config(tmp_path),
        "sequencer_base_url": url,
        "agent_key_id": 7,
    }
    if auth is not None:
        doc["auth"] = auth
    doc.update(extra)
    return json.dumps(doc)


# ---- commitments

class Signer:
    def __init__(self, signer_id="seq-signer"):
        self.key = Ed25519PrivateKey.generate()
        self.signer_id = signer_id
        self.public_hex = self.key.public_key().public_bytes(
            serialization.Encoding.Raw, serialization.PublicFormat.Raw
        ).hex()

    def commitment(self, batch_id, remote_head, state_root, issued_at="2025-01-02T03:04:05.120Z",
                   previous=None, tamper=False):
        digest = commitment_digest(batch_id, previous, state_root, remote_head, self.signer_id, issued_at)
        signature = self.key.sign(digest)
        if tamper:
            signature = bytes([signature[0] ^ 1]) + signature[1:]
        out = {
            "batchId": batch_id,
            "stateRoot": state_root,
            "remoteHead": remote_head,
            "signerId": self.signer_id,
            "signerPublicKey": self.public_hex,
            "signature": signature.hex(),
            "issuedAt": issued_at,
        }
        if previous is not None:
            out["previousBatchId"] = previous
        return out


def _rfc3339_offset(text):
    """The issued_at text of the digest: UTC, "+00:00", 0/3/6/9 fraction digits."""
    assert text.endswith("Z")
    base, _, frac = text[:-1].partition(".")
    if frac:
        frac = frac.ljust(9, "0")
        nanos = int(frac)
        if nanos == 0:
            frac = ""
        elif nanos % 1_000_000 == 0:
            frac = "." + frac[:3]
        elif nanos % 1000 == 0:
            frac = "." + frac[:6]
        else:
            frac = "." + frac
    return base + frac + "+00:00"


def commitment_digest(batch_id, previous, state_root_hex, remote_head, signer_id, issued_at):
    def text(s):
        b = s.encode()
        return struct.pack(">Q", len(b)) + b

    out = b"KESTRUNE_COMMITMENT_MANIFEST_V1" + text(batch_id)
    out += b"\x01" + text(previous) if previous is not None else b"\x00"
    root = state_root_hex[2:] if state_root_hex.startswith("0x") else state_root_hex
    out += bytes.fromhex(root)
    out += struct.pack(">Q", remote_head)
    out += text(signer_id) + text("ed25519") + text(_rfc3339_offset(issued_at))
    return hashlib.sha256(out).digest()


@pytest.fixture
def signer():
    return Signer()


def payload_hash(payload):
    import kestrune_embedded as k

    return k.payload_plain_hash(json.dumps(payload)).hex()


def envelope(seq, entity_id="A", payload=None, event_id=None, entity_type="order", **extra):
    import uuid

    payload = {"n": seq} if payload is None else payload
    env = {
        "event_id": event_id or str(uuid.uuid4()),
        "event_type": "order.updated",
        "entity_type": entity_type,
        "entity_id": entity_id,
        "payload": payload,
        "sequence_number": seq,
        "created_at": "2024-01-02T03:04:05Z",
    }
    env.update(extra)
    return {"envelope": env}


# ---- faults of the disk

@contextmanager
def no_new_files_in(folder):
    """The folder's files can be written in place, but no file can be made
    there: a whole write (a new file renamed into place) fails, an append
    in place goes through. Root is held back by the immutable flag, others
    by the folder's mode."""
    if os.geteuid() == 0:
        if subprocess.run(["chattr", "+i", str(folder)], capture_output=True).returncode != 0:
            pytest.skip("the file system takes no immutable flag")
        try:
            yield
        finally:
            subprocess.run(["chattr", "-i", str(folder)], check=True)
    else:
        folder.chmod(0o500)
        try:
            yield
        finally:
            folder.chmod(0o700)
