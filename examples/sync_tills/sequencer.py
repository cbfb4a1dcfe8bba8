"""A small loopback sequencer for trying SyncRuntime tills, written from
docs/sync_protocol.md with the Python standard library alone.

    SYNC_TILLS_TOKEN=... SYNC_TILLS_SECRET=... python examples/sync_tills/sequencer.py [--port 0]
        [--token-file FILE] [--agent-secret-file FILE] [--answer-delay SECONDS]

The token and the tills' secret come from the environment (SYNC_TILLS_TOKEN,
SYNC_TILLS_SECRET) or from files of mode 0600 (--token-file,
--agent-secret-file). --token and --agent-secret take them on the command
line instead, where every local user reads them in the process list: for
a throwaway run only.

It listens on 127.0.0.1 and prints one line, then one line per exchange:

    sequencer http://127.0.0.1:<port> signer <hex public key>

Pin that key in each till's configuration ("commitment_trust":
{"signer_trust": "pinned_keys", "trusted_signer_public_keys": [key]}). The
key is made afresh at every start and nothing is kept on disk: this is a
sequencer to try tills with, not one to run a shop on.

A restart of it is therefore a sequencer that has lost every event it had
acknowledged (and it signs with another key). A sequencer must never lose
an acknowledged event: the tills that synced with this one raise "sequencer
lost events it had acknowledged: it reports head <head>, below sequence <n>
that this runtime already had from it" at their next push, pull or head
refresh, and their status keeps remote_rollback_from and remote_rollback_to
(caught_up stays False). Start them again on new folders (new sync files),
pinning the new key, and let them record their sales again; see "A
sequencer that lost events" in docs/sync_protocol.md.

What it does, per tenant and store:
- ingest: checks every event, gives each new one the next sequence number,
  and acknowledges it with a receipt. An event sent again under an id it
  already holds (a till whose answer was lost sends its batch again) is
  acknowledged with the number it was given the first time, never stored
  twice. An id that comes back with other content is refused for good.
  Every answer gives its head, a batch refused whole included.
- pull: serves the events after a cursor, a page at a time, the tills' own
  events included: at most `limit` events (and 500), and no more than fit
  4 MiB as served, so every page is well under the 8 MiB the runtime reads.
  An event whose served form (json.dumps escapes every character beyond
  ASCII: 2,000,000 "\u00e9" are 12 MB) is above 1 MiB is refused at ingest
  ("event_too_large", for good): no page could hold it.
- head: its head, a state root over the events (SHA-256 chained over each
  event's payload hash and id), and a commitment to them signed with
  Ed25519 (RFC 8032, computed here in pure Python).
- credentials: given a token, every request must carry "Authorization:
  Bearer <token>" (or "x-api-key: <token>" for a key beginning "kr_").
- agent signatures: the engine carries an event's signature unchecked; this
  sequencer, given the tills' secret, checks it as the tills of till.py make
  it ("hmac-sha256:" and the hex HMAC-SHA-256, under the shared secret, of
  the compact JSON array of the event's event_id, entity_type, entity_id,
  event_type, tenant_id, store_id, source_agent_id and payload_plain_hash)
  and refuses an event whose signature does not match, before it takes its
  lock or hashes the payload. A signature over the payload hash alone would
  let anyone holding only the token send a signed payload again under
  another till's next event ids (each then refused to that till as "held
  with other content"). A real sequencer checks each agent's signature with
  that agent's key, under the scheme the agents and it agree on.
- requests: each must arrive whole (request line, headers and body) within
  30 seconds of its first byte, else it is answered 408 (a body) or the
  connection is closed (a request line or headers); a connection that sends
  nothing for 15 seconds is closed; at most 64 connections are open at
  once, one more is answered 503 and closed. A push needs a Content-Length
  of plain digits up to 4 MiB; a body nested too deeply to read is
  answered 400.
--answer-delay holds each ingest answer that long after the events are
stored, so that a till can be stopped while its push waits for the answer.
"""

from __future__ import annotations

import argparse
import datetime
import hashlib
import hmac
import io
import json
import math
import os
import socket
import stat
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Any
from urllib.parse import parse_qs, urlsplit

INGEST_PATH = "/api/v1/zel/events/ingest"
EVENTS_PATH = "/api/v1/events"
HEAD_PATH = "/api/v1/head"
HEALTH_PATH = "/health"
# A push carries a till's whole batch: at its default of 5 events each at
# most MAX_EVENT_SERVED_BYTES, with room to spare (a batch refused whole is
# sent again whole, so a cap below it would stop the till for good).
MAX_BODY_BYTES = 8 * 1024 * 1024
# The runtime reads no answer above 8 MiB. An event is served as json.dumps
# writes it (every character beyond ASCII escaped: "\u00e9" is six bytes), so
# its served form, not its size at ingest, is bounded, well under a page;
# and a page is cut by bytes as well as by count.
MAX_EVENT_SERVED_BYTES = 1024 * 1024
MAX_PAGE_BYTES = 4 * 1024 * 1024
MAX_PAGE = 500
# What a page holds beside its events: '{"events": [', '], "headSequence": ...'.
PAGE_FRAME_BYTES = 200
# A request must arrive whole (request line, headers and body) within
# REQUEST_DEADLINE_S of its first byte, and a connection that sends nothing
# is closed after IDLE_TIMEOUT_S: a client that trickles bytes or sends
# nothing holds its handler thread no longer. At most MAX_CONNECTIONS are
# open at once; one more is answered 503 and closed.
REQUEST_DEADLINE_S = 30.0
IDLE_TIMEOUT_S = 15.0
MAX_CONNECTIONS = 64
# Where the token and the tills' secret are read from when no option gives them.
TOKEN_ENV = "SYNC_TILLS_TOKEN"
SECRET_ENV = "SYNC_TILLS_SECRET"
PAYLOAD_TAG = b"ZEL_PAYLOAD_PLAIN_V1"
COMMITMENT_TAG = b"KESTRUNE_COMMITMENT_MANIFEST_V1"
SIGNER_ID = "loopback-sequencer"

# ---------------------------------------------------------------- Ed25519 signing (RFC 8032, section 6)

_P = 2**255 - 19
_D = -121665 * pow(121666, _P - 2, _P) % _P
_Q = 2**252 + 27742317777372353535851937790883648493
_SQRT_M1 = pow(2, (_P - 1) // 4, _P)


def _recover_x(y: int, sign: int) -> int:
    x2 = (y * y - 1) * pow(_D * y * y + 1, _P - 2, _P)
    x = pow(x2, (_P + 3) // 8, _P)
    if (x * x - x2) % _P != 0:
        x = x * _SQRT_M1 % _P
    if x & 1 != sign:
        x = _P - x
    return x


_GY = 4 * pow(5, _P - 2, _P) % _P
_GX = _recover_x(_GY, 0)
_G = (_GX, _GY, 1, _GX * _GY % _P)


def _add(a: tuple[int, int, int, int], b: tuple[int, int, int, int]) -> tuple[int, int, int, int]:
    A = (a[1] - a[0]) * (b[1] - b[0]) % _P
    B = (a[1] + a[0]) * (b[1] + b[0]) % _P
    C = 2 * a[3] * b[3] * _D % _P
    D = 2 * a[2] * b[2] % _P
    E, F, G, H = B - A, D - C, D + C, B + A
    return (E * F % _P, G * H % _P, F * G % _P, E * H % _P)


def _mul(s: int, point: tuple[int, int, int, int]) -> tuple[int, int, int, int]:
    result = (0, 1, 1, 0)
    while s > 0:
        if s & 1:
            result = _add(result, point)
        point = _add(point, point)
        s >>= 1
    return result


def _compress(point: tuple[int, int, int, int]) -> bytes:
    zinv = pow(point[2], _P - 2, _P)
    x, y = point[0] * zinv % _P, point[1] * zinv % _P
    return (y | ((x & 1) << 255)).to_bytes(32, "little")


class Ed25519Key:
    """An Ed25519 signing key from a 32-byte seed (not constant-time: for
    trying tills, not for guarding a shop's money)."""

    def __init__(self, seed: bytes) -> None:
        digest = hashlib.sha512(seed).digest()
        scalar = int.from_bytes(digest[:32], "little")
        scalar &= (1 << 254) - 8
        scalar |= 1 << 254
        self._scalar = scalar
        self._prefix = digest[32:]
        self.public_key = _compress(_mul(scalar, _G))

    def sign(self, message: bytes) -> bytes:
        r = int.from_bytes(hashlib.sha512(self._prefix + message).digest(), "little") % _Q
        big_r = _compress(_mul(r, _G))
        h = int.from_bytes(hashlib.sha512(big_r + self.public_key + message).digest(), "little") % _Q
        return big_r + ((r + h * self._scalar) % _Q).to_bytes(32, "little")


# ---------------------------------------------------------------- payload hash (RFC 8785 canonical JSON)


def _number(value: float) -> str:
    # ECMAScript's Number-to-String: the shortest digits that read back as
    # the same double, then placed by the exponent.
    if not math.isfinite(value):
        raise ValueError("a payload number must be finite")
    if value == 0:
        return "0"
    sign = "-" if value < 0 else ""
    mantissa, _, exponent = repr(abs(value)).partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = whole + fraction
    point = len(whole) + int(exponent or 0)  # where the decimal point falls in `digits`
    significant = digits.lstrip("0")
    point -= len(digits) - len(significant)
    digits = significant.rstrip("0")
    k = len(digits)
    if k <= point <= 21:
        text = digits + "0" * (point - k)
    elif 0 < point <= 21:
        text = digits[:point] + "." + digits[point:]
    elif -6 < point <= 0:
        text = "0." + "0" * -point + digits
    else:
        e = point - 1
        text = digits[0] + ("." + digits[1:] if k > 1 else "") + "e" + ("+" if e >= 0 else "-") + str(abs(e))
    return sign + text


def canonical_json(value: Any) -> str:
    """The RFC 8785 text of a JSON value read by json.loads."""
    if value is None or isinstance(value, bool):
        return json.dumps(value)
    if isinstance(value, (int, float)):
        return _number(float(value))
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    if isinstance(value, list):
        return "[" + ",".join(canonical_json(v) for v in value) + "]"
    if isinstance(value, dict):
        keys = sorted(value, key=lambda k: k.encode("utf-16-be"))
        return "{" + ",".join(json.dumps(k, ensure_ascii=False) + ":" + canonical_json(value[k]) for k in keys) + "}"
    raise ValueError(f"not a JSON value: {type(value).__name__}")


def payload_plain_hash(payload: Any) -> str:
    return hashlib.sha256(PAYLOAD_TAG + canonical_json(payload).encode("utf-8")).hexdigest()


# ---------------------------------------------------------------- agent signatures

SIGNED_MEMBERS = ("event_id", "entity_type", "entity_id", "event_type", "tenant_id", "store_id", "source_agent_id",
                  "payload_plain_hash")


def signed_message(event: dict[str, Any]) -> bytes:
    """What a till signs: the event's id, entity, type, tenant, store and
    source agent together with its payload hash, as one compact JSON array.
    A signature over the payload hash alone would let its payload be sent
    again under any event id, entity or source."""
    return json.dumps([event[name] for name in SIGNED_MEMBERS], separators=(",", ":")).encode("utf-8")


def agent_signature(secret: str, event: dict[str, Any]) -> str:
    return "hmac-sha256:" + hmac.new(secret.encode(), signed_message(event), hashlib.sha256).hexdigest()


# ---------------------------------------------------------------- commitments


def rfc3339_offset(moment: datetime.datetime) -> str:
    """The instant as the engine signs it: UTC, "+00:00", whole seconds here."""
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S+00:00")


def commitment_digest(commitment_id: str, previous_id: str | None, state_root: bytes, remote_head: int,
                      signer_id: str, issued_at: str) -> bytes:
    def text(s: str) -> bytes:
        raw = s.encode("utf-8")
        return len(raw).to_bytes(8, "big") + raw

    data = COMMITMENT_TAG + text(commitment_id)
    data += b"\x01" + text(previous_id) if previous_id is not None else b"\x00"
    data += state_root + remote_head.to_bytes(8, "big") + text(signer_id) + text("ed25519") + text(issued_at)
    return hashlib.sha256(data).digest()


# ---------------------------------------------------------------- the ledger of one tenant and store


class Rejected(Exception):
    def __init__(self, code: str, reason: str, retryable: bool = False) -> None:
        super().__init__(reason)
        self.code, self.reason, self.retryable = code, reason, retryable


class Ledger:
    """The events of one tenant and store in sequence order, with the
    commitment to the latest head."""

    def __init__(self) -> None:
        self.events: list[dict[str, Any]] = []  # envelopes; sequence_number n is events[n - 1]
        self.by_id: dict[str, dict[str, Any]] = {}
        self.roots: list[bytes] = [bytes(32)]  # roots[n]: the state root at head n
        self.served_bytes: dict[str, int] = {}  # event id: how large the event is in a page
        self.commitment: dict[str, Any] | None = None

    @property
    def head(self) -> int:
        return len(self.events)

    def append(self, envelope: dict[str, Any]) -> int:
        sequence = self.head + 1
        envelope["sequence_number"] = sequence
        self.events.append(envelope)
        self.by_id[envelope["event_id"]] = envelope
        self.served_bytes[envelope["event_id"]] = len(served(envelope))
        step = self.roots[-1] + bytes.fromhex(envelope["payload_plain_hash"]) + uuid.UUID(envelope["event_id"]).bytes
        self.roots.append(hashlib.sha256(step).digest())
        return sequence

    def latest_commitment(self, key: Ed25519Key) -> dict[str, Any] | None:
        if self.head == 0:
            return None
        if self.commitment is None or self.commitment["remoteHead"] != self.head:
            previous = self.commitment["batchId"] if self.commitment else None
            commitment_id = f"commit-{self.head}"
            issued_at = rfc3339_offset(datetime.datetime.now(datetime.timezone.utc))
            root = self.roots[self.head]
            digest = commitment_digest(commitment_id, previous, root, self.head, SIGNER_ID, issued_at)
            self.commitment = {
                "batchId": commitment_id, "previousBatchId": previous, "stateRoot": root.hex(),
                "remoteHead": self.head, "signerId": SIGNER_ID, "signatureScheme": "ed25519",
                "signerPublicKey": key.public_key.hex(), "signature": key.sign(digest).hex(), "issuedAt": issued_at,
            }
        return self.commitment


REQUIRED_TEXTS = ("event_id", "tenant_id", "store_id", "entity_type", "entity_id", "event_type",
                  "payload_plain_hash", "agent_signature", "source_agent_id", "created_at")
# Members of an ingest event that the pulled envelope carries on as they came.
CARRIED = ("event_id", "event_type", "entity_type", "entity_id", "command_id", "payload", "payload_plain_hash",
           "agent_signature", "agent_signature_scheme", "agent_signature_bundle", "base_version", "source_agent_id",
           "agent_key_id", "kernel", "created_at")


def page_item(envelope: dict[str, Any]) -> dict[str, Any]:
    """An event as a page serves it."""
    return {"envelope": {k: v for k, v in envelope.items() if k != "sequenced_at"},
            "sequenced_at": envelope["sequenced_at"]}


def served(envelope: dict[str, Any]) -> bytes:
    return json.dumps(page_item(envelope)).encode("utf-8")


def batch_ledgers(events: list[Any]) -> set[tuple[str, str]]:
    """The tenants and stores the events of a batch name (a runtime sends
    one of each)."""
    return {(e["tenant_id"], e["store_id"]) for e in events
            if isinstance(e, dict) and isinstance(e.get("tenant_id"), str) and isinstance(e.get("store_id"), str)}


class Sequencer:
    def __init__(self, key: Ed25519Key, token: str | None, agent_secret: str | None, answer_delay: float) -> None:
        self.key = key
        self.token = token
        self.agent_secret = agent_secret
        self.answer_delay = answer_delay
        self.ledgers: dict[tuple[str, str], Ledger] = {}
        self.lock = threading.Lock()
        self.batches = 0

    def ledger(self, tenant_id: str, store_id: str) -> Ledger:
        return self.ledgers.setdefault((tenant_id, store_id), Ledger())

    def authorised(self, headers: Any) -> bool:
        if self.token is None:
            return True
        given = headers.get("x-api-key") if self.token.startswith("kr_") else None
        if given is None:
            bearer = headers.get("authorization") or ""
            given = bearer[len("Bearer "):] if bearer.startswith("Bearer ") else None
        return given is not None and hmac.compare_digest(given.encode(), self.token.encode())

    def check_event(self, event: Any) -> dict[str, Any]:
        """The event as it will be stored, or Rejected. Run before the lock is
        taken: the signature is checked first, over what the event claims,
        then the size it would be served at, and only then the payload's hash."""
        if not isinstance(event, dict):
            raise Rejected("malformed_event", "an event must be a JSON object")
        for name in REQUIRED_TEXTS:
            if not isinstance(event.get(name), str):
                raise Rejected("malformed_event", f"`{name}` must be a string")
        if "payload" not in event:
            raise Rejected("malformed_event", "`payload` is required")
        if event.get("zel_version") != 1:
            raise Rejected("unsupported_version", "only zel_version 1 is known")
        if not event["agent_signature"]:
            raise Rejected("missing_signature", "agent_signature is empty")
        try:
            event_id = str(uuid.UUID(event["event_id"]))
            created = datetime.datetime.fromisoformat(event["created_at"])
        except ValueError as fault:
            raise Rejected("malformed_event", str(fault)) from None
        if created.tzinfo is None:
            raise Rejected("malformed_event", "created_at needs an offset")
        if self.agent_secret is not None:
            expected = agent_signature(self.agent_secret, {**event, "event_id": event_id})
            if not hmac.compare_digest(expected.encode(), event["agent_signature"].encode()):
                raise Rejected("bad_signature", "agent_signature does not verify")
        envelope = {name: event[name] for name in CARRIED if name in event}
        envelope["event_id"] = event_id
        # Measured with the widest sequence number and time stamp it could be served with.
        size = len(served({**envelope, "sequence_number": 2**64 - 1,
                           "sequenced_at": datetime.datetime.now(datetime.timezone.utc).isoformat()}))
        if size > MAX_EVENT_SERVED_BYTES:
            raise Rejected("event_too_large", f"the event is {size} bytes as a page serves it, above the "
                                              f"{MAX_EVENT_SERVED_BYTES} one event may take")
        if payload_plain_hash(event["payload"]) != event["payload_plain_hash"]:
            raise Rejected("payload_hash_mismatch", "payload_plain_hash is not the hash of the payload")
        return envelope

    def ingest(self, body: Any) -> tuple[dict[str, Any], int]:
        """The answer to one batch, and how many of its events were held
        before (sent again)."""
        if not isinstance(body, dict) or not isinstance(body.get("agentId"), str) \
                or not isinstance(body.get("events"), list):
            raise ValueError("the body must be {\"agentId\": text, \"events\": [...]}")
        receipts: list[dict[str, Any]] = []
        rejections: list[dict[str, Any]] = []
        held_before = 0
        checked: list[tuple[Any, dict[str, Any] | Rejected]] = []
        for event in body["events"]:
            try:
                checked.append((event, self.check_event(event)))
            except Rejected as refusal:
                checked.append((event, refusal))
        with self.lock:
            self.batches += 1
            batch_id = f"batch-{self.batches}"
            for event, outcome in checked:
                event_id = event.get("event_id") if isinstance(event, dict) else None
                try:
                    if isinstance(outcome, Rejected):
                        raise outcome
                    envelope = outcome
                    ledger = self.ledger(event["tenant_id"], event["store_id"])
                    held = ledger.by_id.get(envelope["event_id"])
                    if held is None:
                        envelope["sequenced_at"] = datetime.datetime.now(datetime.timezone.utc).isoformat()
                        sequence = ledger.append(envelope)
                    elif all(held.get(k) == envelope.get(k) for k in ("payload_plain_hash", "entity_type",
                                                                      "entity_id", "event_type")):
                        sequence = held["sequence_number"]  # sent again after a lost answer
                        held_before += 1
                    else:
                        raise Rejected("event_id_conflict", "this event id is held with other content")
                    receipt = hashlib.sha256(f"{envelope['event_id']}:{sequence}".encode()).hexdigest()
                    receipts.append({"eventId": envelope["event_id"], "sequenceNumber": sequence,
                                     "receiptHash": receipt})
                except Rejected as refusal:
                    if not isinstance(event_id, str):
                        raise ValueError("every event needs an event_id") from None
                    rejections.append({"eventId": event_id, "code": refusal.code, "reason": refusal.reason,
                                       "retryable": refusal.retryable})
            # Every answer gives the head of the ledger the batch is for,
            # whatever was taken of it: a batch refused whole too, with the
            # head it has, not with 0.
            head = max((self.ledgers[key].head for key in batch_ledgers(body["events"]) if key in self.ledgers),
                       default=0)
        answer = {"batchId": batch_id, "eventsAccepted": len(receipts), "eventsRejected": len(rejections),
                  "headSequence": head, "receipts": receipts, "rejections": rejections}
        return answer, held_before

    def page(self, query: dict[str, str]) -> dict[str, Any]:
        start = int(query["from"])
        limit = min(int(query["limit"]), MAX_PAGE)
        if start < 1 or limit < 1:
            raise ValueError("from and limit must be at least 1")
        with self.lock:
            ledger = self.ledger(query["tenant_id"], query["store_id"])
            # At most `limit` events, and no more than fit MAX_PAGE_BYTES (one
            # always fits: none is stored above MAX_EVENT_SERVED_BYTES).
            end, size = start - 1, PAGE_FRAME_BYTES
            while end < min(ledger.head, start - 1 + limit):
                size += ledger.served_bytes[ledger.events[end]["event_id"]] + 2  # and the ", " before the next
                if end >= start and size > MAX_PAGE_BYTES:
                    break
                end += 1
            chosen = ledger.events[start - 1:end]
            more = end < ledger.head
            events = [page_item(e) for e in chosen]
            answer: dict[str, Any] = {"events": events, "headSequence": ledger.head, "hasMore": more}
            if more:
                answer["nextSequence"] = chosen[-1]["sequence_number"]  # the last one held, not the next
        return answer

    def head(self, query: dict[str, str]) -> dict[str, Any]:
        with self.lock:
            ledger = self.ledger(query["tenant_id"], query["store_id"])
            answer: dict[str, Any] = {"headSequence": ledger.head}
            commitment = ledger.latest_commitment(self.key)
            if commitment is not None:
                answer["stateRoot"] = commitment["stateRoot"]
                answer["latestCommitment"] = dict(commitment)
        return answer


class DeadlineReader(io.RawIOBase):
    """The bytes of a connection, read under one deadline per request: the
    wait for a request's first byte is bounded by the idle time-out, and
    every byte after it must come within the request deadline of that first
    byte, however slowly it trickles."""

    def __init__(self, connection: socket.socket, idle_timeout: float, request_deadline: float) -> None:
        super().__init__()
        self.connection = connection
        self.idle_timeout, self.request_deadline = idle_timeout, request_deadline
        self.deadline: float | None = None

    def readable(self) -> bool:
        return True

    def next_request(self) -> None:
        self.deadline = None

    def readinto(self, buffer: Any) -> int:
        wait = self.idle_timeout if self.deadline is None else self.deadline - time.monotonic()
        if wait <= 0:
            raise TimeoutError("the request did not arrive in time")
        self.connection.settimeout(wait)
        count = self.connection.recv_into(buffer)
        if count and self.deadline is None:
            self.deadline = time.monotonic() + self.request_deadline
        return count


class Handler(BaseHTTPRequestHandler):
    server: "Server"
    protocol_version = "HTTP/1.1"  # the runtime keeps its connection open
    disable_nagle_algorithm = True  # the head and body go out at once

    def setup(self) -> None:
        super().setup()
        self.rfile.close()  # the socket's own reader: every byte is read under the deadline instead
        self.reader = DeadlineReader(self.connection, self.server.idle_timeout, self.server.request_deadline)
        self.rfile = io.BufferedReader(self.reader)

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002 - the base class's name
        pass

    def answer(self, status: int, document: Any) -> None:
        data = json.dumps(document).encode("utf-8")
        self.connection.settimeout(self.server.request_deadline)  # the answer's writing has its bound too
        self.send_response(status)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        if self.close_connection:
            self.send_header("connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def refuse(self, status: int, error: str) -> None:
        # Answered before the body was read: the body must not be taken for
        # the next request on this connection, so the connection ends here.
        self.close_connection = True
        self.answer(status, {"error": error})

    def route(self, method: str) -> None:
        seq = self.server.sequencer
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query).items()}
        if parts.path == HEALTH_PATH and method == "GET":
            return self.answer(200, {"status": "ok"})
        if not seq.authorised(self.headers):
            return self.refuse(401, "missing or wrong credential")
        try:
            if parts.path == INGEST_PATH and method == "POST":
                # The length must be given, as plain digits, and within the cap: a
                # negative one would read to the end of the stream, however long.
                length_text = (self.headers.get("content-length") or "").strip()
                if not length_text:
                    return self.refuse(411, "Content-Length is required")
                if not (length_text.isascii() and length_text.isdigit()):
                    return self.refuse(400, "Content-Length must be a whole number of bytes")
                length = int(length_text)
                if length > MAX_BODY_BYTES:
                    return self.refuse(413, "batch too large")
                try:
                    data = self.rfile.read(length)
                except TimeoutError:
                    return self.refuse(408, "the request did not arrive in time")
                if len(data) < length:
                    return self.refuse(400, "the body is shorter than its Content-Length")
                body = json.loads(data)
                result, held_before = seq.ingest(body)
                say(f"ingest from {body['agentId']}: {len(result['receipts'])} acknowledged "
                    f"({held_before} held before), {len(result['rejections'])} rejected, "
                    f"head {result['headSequence']}")
                if seq.answer_delay:
                    threading.Event().wait(seq.answer_delay)
                return self.answer(200, result)
            if parts.path == EVENTS_PATH and method == "GET":
                return self.answer(200, seq.page(query))
            if parts.path == HEAD_PATH and method == "GET":
                return self.answer(200, seq.head(query))
        except (KeyError, ValueError) as fault:
            return self.answer(400, {"error": f"bad request: {fault}"})
        except RecursionError:
            # json.loads and the payload hash recurse per level of nesting.
            return self.answer(400, {"error": "bad request: nested too deeply"})
        return self.refuse(404, "no such endpoint")

    def handle_one_request(self) -> None:
        # A till killed or stopped mid-exchange (its push waiting for the
        # answer) closes the connection under the handler: one line, not a
        # traceback. The events it sent are stored and come again.
        # The base class closes a connection whose request line or headers
        # did not arrive in time (TimeoutError), without an answer.
        self.reader.next_request()
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError) as fault:
            say(f"connection lost: {type(fault).__name__}")
            self.close_connection = True

    def do_GET(self) -> None:
        self.route("GET")

    def do_POST(self) -> None:
        self.route("POST")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port: int, sequencer: Sequencer, request_deadline: float = REQUEST_DEADLINE_S,
                 idle_timeout: float = IDLE_TIMEOUT_S, max_connections: int = MAX_CONNECTIONS) -> None:
        super().__init__(("127.0.0.1", port), Handler)
        self.sequencer = sequencer
        self.request_deadline, self.idle_timeout = request_deadline, idle_timeout
        self.max_connections = max_connections
        self.open_connections = 0
        self.connections_lock = threading.Lock()

    def process_request(self, request: Any, client_address: Any) -> None:
        with self.connections_lock:
            full = self.open_connections >= self.max_connections
            if not full:
                self.open_connections += 1
        if full:
            try:
                request.settimeout(1.0)
                request.sendall(b"HTTP/1.1 503 Service Unavailable\r\ncontent-length: 0\r\n"
                                b"connection: close\r\n\r\n")
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.connection_ended()
            raise

    def process_request_thread(self, request: Any, client_address: Any) -> None:
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.connection_ended()

    def connection_ended(self) -> None:
        with self.connections_lock:
            self.open_connections -= 1


_print_lock = threading.Lock()


def say(line: str) -> None:
    with _print_lock:
        print(line, flush=True)


def read_private_file(path: str) -> str:
    """A secret kept in a file of the user's own that no one else may read
    (mode 0600), its trailing line break dropped."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError as error:
        raise SystemExit(f"{path}: cannot be read ({error.strerror}; a link is not followed)")
    with os.fdopen(descriptor, encoding="utf-8") as file:
        facts = os.fstat(file.fileno())
        if not stat.S_ISREG(facts.st_mode):
            raise SystemExit(f"{path}: not a regular file")
        if facts.st_uid != os.getuid():
            raise SystemExit(f"{path}: belongs to another user")
        if facts.st_mode & 0o077:
            raise SystemExit(f"{path}: mode {stat.S_IMODE(facts.st_mode):04o} lets others read it; "
                             f"make it 0600 (chmod 600 {path})")
        text = file.read().rstrip("\r\n")
    if not text:
        raise SystemExit(f"{path}: empty")
    return text


def secret_from(given: str | None, path: str | None, variable: str) -> str | None:
    """The option's value (a throwaway run), else the file's, else the environment's."""
    if given is not None:
        return given
    if path is not None:
        return read_private_file(path)
    return os.environ.get(variable) or None


def main(argv: list[str] | None = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default 0: any free one)")
    token = parser.add_mutually_exclusive_group()
    token.add_argument("--token-file", help="a file of mode 0600 holding the credential every request must "
                                            f"carry (else the variable {TOKEN_ENV}; with neither, none is checked)")
    token.add_argument("--token", help="the credential, on the command line, where every local user reads it "
                                       "in the process list: for a throwaway run only")
    secret = parser.add_mutually_exclusive_group()
    secret.add_argument("--agent-secret-file", help="a file of mode 0600 holding the tills' shared secret; their "
                                                    f"event signatures are checked (else the variable {SECRET_ENV}; with neither, "
                                                    "none is checked)")
    secret.add_argument("--agent-secret", help="the tills' shared secret on the command line, where every local "
                                               "user reads it: for a throwaway run only")
    parser.add_argument("--answer-delay", type=float, default=0.0, help="seconds to hold each ingest answer")
    args = parser.parse_args(argv)
    key = Ed25519Key(os.urandom(32))
    sequencer_token = secret_from(args.token, args.token_file, TOKEN_ENV)
    agent_secret = secret_from(args.agent_secret, args.agent_secret_file, SECRET_ENV)
    sequencer = Sequencer(key, sequencer_token, agent_secret, args.answer_delay)
    # An open sequencer is a choice for a throwaway run, never a silent one.
    if sequencer_token is None:
        print(f"warning: no {TOKEN_ENV}: this sequencer checks no credential; anyone who reaches it may push "
              "and pull", file=sys.stderr, flush=True)
    if agent_secret is None:
        print(f"warning: no {SECRET_ENV}: this sequencer checks no event signature", file=sys.stderr, flush=True)
    server = Server(args.port, sequencer)
    say(f"sequencer http://127.0.0.1:{server.server_address[1]} signer {key.public_key.hex()}")
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
