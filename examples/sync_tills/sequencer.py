"""A small loopback sequencer for trying SyncRuntime tills, written from
docs/sync_protocol.md with the Python standard library alone.

    python examples/sync_tills/sequencer.py [--port 0] [--token TOKEN]
        [--agent-secret SECRET] [--answer-delay SECONDS]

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
- pull: serves the events after a cursor, a page at a time, the tills' own
  events included.
- head: its head, a state root over the events (SHA-256 chained over each
  event's payload hash and id), and a commitment to them signed with
  Ed25519 (RFC 8032, computed here in pure Python).
- credentials: with --token, every request must carry "Authorization:
  Bearer <token>" (or "x-api-key: <token>" for a key beginning "kr_").
- agent signatures: the engine carries an event's signature unchecked; this
  sequencer, given --agent-secret, checks it as the tills of till.py make it
  ("hmac-sha256:" and the hex HMAC-SHA-256 of the event's payload_plain_hash
  under the shared secret) and refuses an event whose signature does not
  match. A real sequencer checks each agent's signature with that agent's
  key, under the scheme the agents and it agree on.
--answer-delay holds each ingest answer that long after the events are
stored, so that a till can be stopped while its push waits for the answer.
"""

from __future__ import annotations

import argparse
import datetime
import hashlib
import hmac
import json
import math
import os
import threading
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Any
from urllib.parse import parse_qs, urlsplit

INGEST_PATH = "/api/v1/zel/events/ingest"
EVENTS_PATH = "/api/v1/events"
HEAD_PATH = "/api/v1/head"
HEALTH_PATH = "/health"
MAX_BODY_BYTES = 4 * 1024 * 1024
MAX_PAGE = 500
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
        self.commitment: dict[str, Any] | None = None

    @property
    def head(self) -> int:
        return len(self.events)

    def append(self, envelope: dict[str, Any]) -> int:
        sequence = self.head + 1
        envelope["sequence_number"] = sequence
        self.events.append(envelope)
        self.by_id[envelope["event_id"]] = envelope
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
        if not isinstance(event, dict):
            raise Rejected("malformed_event", "an event must be a JSON object")
        for name in REQUIRED_TEXTS:
            if not isinstance(event.get(name), str):
                raise Rejected("malformed_event", f"`{name}` must be a string")
        if "payload" not in event:
            raise Rejected("malformed_event", "`payload` is required")
        if event.get("zel_version") != 1:
            raise Rejected("unsupported_version", "only zel_version 1 is known")
        if payload_plain_hash(event["payload"]) != event["payload_plain_hash"]:
            raise Rejected("payload_hash_mismatch", "payload_plain_hash is not the hash of the payload")
        if not event["agent_signature"]:
            raise Rejected("missing_signature", "agent_signature is empty")
        if self.agent_secret is not None:
            expected = "hmac-sha256:" + hmac.new(self.agent_secret.encode(), event["payload_plain_hash"].encode(),
                                                 hashlib.sha256).hexdigest()
            if not hmac.compare_digest(expected.encode(), event["agent_signature"].encode()):
                raise Rejected("bad_signature", "agent_signature does not verify")
        try:
            event_id = str(uuid.UUID(event["event_id"]))
            created = datetime.datetime.fromisoformat(event["created_at"])
        except ValueError as fault:
            raise Rejected("malformed_event", str(fault)) from None
        if created.tzinfo is None:
            raise Rejected("malformed_event", "created_at needs an offset")
        envelope = {name: event[name] for name in CARRIED if name in event}
        envelope["event_id"] = event_id
        return envelope

    def ingest(self, body: Any) -> tuple[dict[str, Any], int]:
        """The answer to one batch, and how many of its events were held
        before (sent again)."""
        if not isinstance(body, dict) or not isinstance(body.get("agentId"), str) \
                or not isinstance(body.get("events"), list):
            raise ValueError("the body must be {\"agentId\": text, \"events\": [...]}")
        receipts: list[dict[str, Any]] = []
        rejections: list[dict[str, Any]] = []
        head = held_before = 0
        with self.lock:
            self.batches += 1
            batch_id = f"batch-{self.batches}"
            for event in body["events"]:
                event_id = event.get("event_id") if isinstance(event, dict) else None
                try:
                    envelope = self.check_event(event)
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
                    head = max(head, ledger.head)
                    receipt = hashlib.sha256(f"{envelope['event_id']}:{sequence}".encode()).hexdigest()
                    receipts.append({"eventId": envelope["event_id"], "sequenceNumber": sequence,
                                     "receiptHash": receipt})
                except Rejected as refusal:
                    if not isinstance(event_id, str):
                        raise ValueError("every event needs an event_id") from None
                    rejections.append({"eventId": event_id, "code": refusal.code, "reason": refusal.reason,
                                       "retryable": refusal.retryable})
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
            chosen = ledger.events[start - 1:start - 1 + limit]
            more = start - 1 + limit < ledger.head
            events = [{"envelope": {k: v for k, v in e.items() if k != "sequenced_at"},
                       "sequenced_at": e["sequenced_at"]} for e in chosen]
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


class Handler(BaseHTTPRequestHandler):
    server: "Server"
    protocol_version = "HTTP/1.1"  # the runtime keeps its connection open
    disable_nagle_algorithm = True  # the head and body go out at once

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002 - the base class's name
        pass

    def answer(self, status: int, document: Any) -> None:
        data = json.dumps(document).encode("utf-8")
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
                body = json.loads(self.rfile.read(length))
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
        return self.refuse(404, "no such endpoint")

    def handle_one_request(self) -> None:
        # A till killed or stopped mid-exchange (its push waiting for the
        # answer) closes the connection under the handler: one line, not a
        # traceback. The events it sent are stored and come again.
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

    def __init__(self, port: int, sequencer: Sequencer) -> None:
        super().__init__(("127.0.0.1", port), Handler)
        self.sequencer = sequencer


_print_lock = threading.Lock()


def say(line: str) -> None:
    with _print_lock:
        print(line, flush=True)


def main(argv: list[str] | None = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default 0: any free one)")
    parser.add_argument("--token", help="the credential every request must carry")
    parser.add_argument("--agent-secret", help="the tills' shared secret; their event signatures are checked")
    parser.add_argument("--answer-delay", type=float, default=0.0, help="seconds to hold each ingest answer")
    args = parser.parse_args(argv)
    key = Ed25519Key(os.urandom(32))
    server = Server(args.port, Sequencer(key, args.token, args.agent_secret, args.answer_delay))
    say(f"sequencer http://127.0.0.1:{server.server_address[1]} signer {key.public_key.hex()}")
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
