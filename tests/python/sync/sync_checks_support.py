"""Scripted sequencer and configuration helpers for the sync runtime checks."""
import http.server
import json
import threading


class ScriptedSequencer:
    """Serves queued answers on 127.0.0.1 and records every request."""

    def __init__(self, max_requests=50, timeout=10.0):
        self.requests = []
        self.answers = []
        self.delay = 0
        # When set to an Event, every answer waits for it (at most a minute):
        # a request stays on the network until the test lets it go.
        self.gate = None
        self.max_requests = max_requests
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("content-length") or 0)
                body = self.rfile.read(length) if length else b""
                outer.requests.append({
                    "method": self.command,
                    "path": self.path,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body,
                })
                if outer.gate is not None:
                    outer.gate.wait(60)
                if outer.delay:
                    import time
                    time.sleep(outer.delay)
                if outer.answers:
                    status, payload = outer.answers.pop(0)
                else:
                    status, payload = 200, b"{}"
                if isinstance(payload, (dict, list)):
                    payload = json.dumps(payload).encode()
                elif isinstance(payload, str):
                    payload = payload.encode()
                self.send_response(status)
                self.send_header("content-length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            do_GET = _handle
            do_POST = _handle

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.timeout = 0.5
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        import time
        deadline = time.monotonic() + 60
        while len(self.requests) < self.max_requests and time.monotonic() < deadline:
            self.server.handle_request()
            if getattr(self, "_stop", False):
                break

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def queue(self, status, payload):
        self.answers.append((status, payload))

    def close(self):
        self._stop = True
        self.server.server_close()


def engine_config(tmp_path, **overrides):
    engine = {
        "agent_id": "agent-1",
        "tenant_id": "tenant-1",
        "store_id": "store-1",
        "buffer_capacity": 100,
        "batch_size": 10,
        "outbox_capacity": 100,
        "outbox_path": str(tmp_path / "outbox.json"),
        "state_path": str(tmp_path / "state.json"),
    }
    engine.update(overrides)
    return engine


def runtime_json(tmp_path, base_url="http://127.0.0.1:9", auth=None, agent_key_id=7, **engine_overrides):
    doc = {
        "engine": engine_config(tmp_path, **engine_overrides),
        "sequencer_base_url": base_url,
        "agent_key_id": agent_key_id,
    }
    if auth is not None:
        doc["auth"] = auth
    return json.dumps(doc)


def manifest_digest(commitment_id, previous, state_root_hex, remote_head, signer_id, issued_at_text):
    import hashlib
    import struct

    def text(t):
        b = t.encode()
        return struct.pack(">Q", len(b)) + b

    raw = hashlib.sha256
    root = bytes.fromhex(state_root_hex[2:] if state_root_hex.startswith("0x") else state_root_hex)
    data = b"KESTRUNE_COMMITMENT_MANIFEST_V1" + text(commitment_id)
    data += b"\x00" if previous is None else b"\x01" + text(previous)
    data += root + struct.pack(">Q", remote_head) + text(signer_id) + text("ed25519") + text(issued_at_text)
    return raw(data).digest()


def signed_head(key, commitment_id="c1", head=5, root="ab" * 32, signer="seq-1", previous=None,
                issued="2025-01-02T03:04:05.120Z", issued_digest_text="2025-01-02T03:04:05.120+00:00", **over):
    from cryptography.hazmat.primitives import serialization
    digest = manifest_digest(commitment_id, previous, root, head, signer, issued_digest_text)
    pub = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()
    commit = {"batchId": commitment_id, "stateRoot": root, "remoteHead": head, "signerId": signer,
              "signerPublicKey": pub, "signature": key.sign(digest).hex(), "issuedAt": issued}
    if previous is not None:
        commit["previousBatchId"] = previous
    commit.update(over)
    return {"headSequence": head, "latestCommitment": commit}, pub
