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
  Every answer gives its head, a batch refused whole included. A push is
  read one event at a time, and only the checked form of each is kept (its
  page entry): a push holds its body and one event's objects, not the tens
  of bytes of objects json.loads makes of each byte of "[],[],". The first
  1,000 events of a push are answered; the runtime sends the others again
  with its next push.
- what a page can serve: an event whose members a page would carry outside
  the forms the runtime reads (FORMS and VALUE_RULES below, in the words of
  docs/sync_protocol.md) is refused at ingest ("malformed_event", for good,
  naming the member): acknowledged, it would stop every till's pull at it,
  for good.
- pull: serves the events after a cursor, a page at a time, the tills' own
  events included: at most `limit` events (and 500), and no more than fit
  4 MiB as served, so every page is well under the 8 MiB the runtime reads.
  An event whose served form (json.dumps escapes every character beyond
  ASCII: 2,000,000 "\u00e9" are 12 MB) is above 1 MiB is refused at ingest
  ("event_too_large", for good): no page could hold it; so is one above 1 MiB
  as sent, unread. Nothing is kept for a tenant and store until an event of
  theirs is stored: a page or head for one without events is answered from
  an empty ledger that is not kept.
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
  once, one more is answered 503 and closed; of those, at most 16 that have
  not yet shown the credential: one more closes the oldest of them, so that
  idle connections of a client without the token do not keep the tills out
  (a till shows its token with its first request, at once). A push needs
  a Content-Length of plain digits up to 8 MiB; a body nested too deeply
  to read is answered 400.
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
import re
import socket
import stat
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Any, Callable, Iterator, NamedTuple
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
# Of those, connections that have not yet shown the credential: one more
# closes the oldest of them.
MAX_ANONYMOUS_CONNECTIONS = 16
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


# ---------------------------------------------------------------- what a page can serve readably

# The runtime reads a page strictly, and the first event of a page it cannot
# read fails the whole page, at every till, at every pull, for good: the
# sequencer cannot take an event back. So an event is refused at ingest, for
# good, when a member a page would carry is outside the form the runtime
# reads. FORMS gives each form in the words of docs/sync_protocol.md ("What a
# sequencer must do"), and VALUE_RULES what holds for every value inside
# those members, texts and numbers alike.
PAGE_DEPTH = 123  # a member's value in a page sits 4 levels down of the 127 the runtime reads
U32_MAX, U64_MAX, I32_MIN, I32_MAX = 2**32 - 1, 2**64 - 1, -2**31, 2**31 - 1
POLICY_DECISIONS = ("allowed", "denied", "requires_approval")
# The strict RFC 3339 form the runtime reads: a 4-digit year, "T", "t" or a
# space, seconds always given (60 for a leap second), any number of fraction
# digits, and "Z", "z" or an offset (its sign "+", "-" or U+2212 MINUS SIGN).
_RFC3339 = re.compile(r"(\d{4})-(\d\d)-(\d\d)[Tt ](\d\d):(\d\d):(\d\d)(?:\.\d+)?(?:[Zz]|[+\-\u2212](\d\d):(\d\d))",
                      re.ASCII)
_LONE_SURROGATE = re.compile("[\ud800-\udfff]")


def _text(v: Any) -> bool:
    return isinstance(v, str)


def _text_or_null(v: Any) -> bool:
    return v is None or isinstance(v, str)


def _integer(low: int, high: int, null: bool = True) -> Callable[[Any], bool]:
    # A JSON integer as json.loads reads it: 1.0 and 1e2 are floats, and true is no integer.
    return lambda v: (null and v is None) or (type(v) is int and low <= v <= high)


def _uuid_text(v: Any) -> bool:
    try:
        uuid.UUID(v)
    except (TypeError, ValueError, AttributeError):
        return False
    return True


def _hex64(v: Any) -> bool:
    return isinstance(v, str) and len(v) == 64 and all(c in "0123456789abcdefABCDEF" for c in v)


def _any(v: Any) -> bool:
    return True


def _days_in_month(year: int, month: int) -> int:
    if month == 2:
        return 29 if year % 4 == 0 and (year % 100 != 0 or year % 400 == 0) else 28
    return 30 if month in (4, 6, 9, 11) else 31


def _timestamp(v: Any) -> bool:
    match = _RFC3339.fullmatch(v) if isinstance(v, str) else None
    if match is None:
        return False
    year, month, day, hour, minute, second = (int(g) for g in match.groups()[:6])
    offset_hours, offset_minutes = (int(g) if g else 0 for g in match.groups()[6:])
    return (1 <= month <= 12 and 1 <= day <= _days_in_month(year, month) and hour <= 23 and minute <= 59
            and second <= 60 and offset_minutes <= 59 and offset_hours * 60 + offset_minutes <= 23 * 60 + 59)


def _kernel(v: Any) -> bool:
    if v is None:
        return True
    if not isinstance(v, dict):
        return False
    policy, budget = v.get("policy"), v.get("budget")
    if policy is not None and not (
            isinstance(policy, dict) and _text(policy.get("domain")) and _text_or_null(policy.get("reason"))
            and isinstance(policy.get("decision"), str) and policy["decision"] in POLICY_DECISIONS):
        return False
    return budget is None or (
        isinstance(budget, dict) and _text(budget.get("budget_id")) and _text(budget.get("currency"))
        and _integer(0, U64_MAX, null=False)(budget.get("reserved_amount_minor"))
        and _integer(0, U64_MAX)(budget.get("remaining_amount_minor")))


KERNEL_FORM = ("null, or an object whose `policy` is null or an object of `domain` (a text), `decision` "
               "(`allowed`, `denied` or `requires_approval`) and `reason` (a text, or null), and whose `budget` "
               "is null or an object of `budget_id` (a text), `reserved_amount_minor` (an integer from 0 to "
               "18446744073709551615), `currency` (a text) and `remaining_amount_minor` (such an integer, or null)")
TIMESTAMP_FORM = ("an RFC 3339 date and time: `YYYY-MM-DD` (a day the calendar has), `T` (or `t` or a space), "
                  "`hh:mm:ss` (seconds up to 60), an optional fraction of a second, then `Z` (or `z`) or an "
                  "offset `+hh:mm` or `-hh:mm` of at most 23:59")
# member: the form the runtime reads it in, and its check. A member that is
# absent is not checked here (those this sequencer requires are in
# REQUIRED_TEXTS); a page carries only these members and the sequencer's own.
FORMS: tuple[tuple[str, str, Callable[[Any], bool]], ...] = (
    ("event_id", "a UUID text", _uuid_text),
    ("event_type", "a text", _text),
    ("entity_type", "a text", _text),
    ("entity_id", "a text", _text),
    ("command_id", "a text, or null", _text_or_null),
    ("payload", "any JSON value", _any),
    ("payload_plain_hash", "64 hex digits (the payload's hash), or null", lambda v: v is None or _hex64(v)),
    ("agent_signature", "a text, or null", _text_or_null),
    ("agent_signature_scheme", "an integer from -2147483648 to 2147483647, or null", _integer(I32_MIN, I32_MAX)),
    ("agent_signature_bundle", "any JSON value", _any),
    ("base_version", "an integer from 0 to 18446744073709551615, or null", _integer(0, U64_MAX)),
    ("source_agent_id", "a text, or null", _text_or_null),
    ("agent_key_id", "an integer from 0 to 4294967295, or null", _integer(0, U32_MAX)),
    ("kernel", KERNEL_FORM, _kernel),
    ("created_at", TIMESTAMP_FORM + ", or null", lambda v: v is None or _timestamp(v)),
)
# Members of an ingest event that the pulled envelope carries on as they came.
CARRIED = tuple(name for name, _, _ in FORMS)
VALUE_RULES = (
    "a text (an object's keys too) holds no lone surrogate (`\\ud800` to `\\udfff` without its pair)",
    "a number is finite: no `NaN` or `Infinity` (nor `1e999`, which reads as Infinity), and no integer beyond "
    "what a double holds (about 1.8e308)",
    f"arrays and objects nest at most {PAGE_DEPTH} levels within a member (the page around it takes 4 of the "
    "127 levels the runtime reads)",
)


def value_fault(value: Any) -> str | None:
    """Which of VALUE_RULES the value breaks, in words, or None. Walked with
    a stack of the containers being read (at most PAGE_DEPTH of them), not by
    recursion, and without a list of everything still to visit."""
    stack = [iter((value,))]
    while stack:
        for v in stack[-1]:
            if isinstance(v, str):
                if _LONE_SURROGATE.search(v):
                    return "holds a text with a lone surrogate"
            elif isinstance(v, float):
                if not math.isfinite(v):
                    return "holds a number that is not finite (NaN or Infinity)"
            elif type(v) is int:
                if not -U64_MAX <= v <= U64_MAX:
                    try:
                        float(v)
                    except OverflowError:
                        return "holds an integer beyond what a double holds"
            elif isinstance(v, (list, dict)):
                if len(stack) > PAGE_DEPTH:
                    return f"nests arrays and objects more than {PAGE_DEPTH} levels deep"
                if isinstance(v, dict):
                    if any(_LONE_SURROGATE.search(key) for key in v):
                        return "holds a key with a lone surrogate"
                    v = v.values()
                stack.append(iter(v))
                break
        else:
            stack.pop()
    return None


# ---------------------------------------------------------------- reading a push, one event at a time

# An event is read from its own bytes, and only its checked form is kept, so
# that what a push costs grows with its largest event, not with the whole
# body: json.loads makes tens of bytes of objects of each byte of "[],[],"
# (an 8 MiB body of them was 2.9 GB of objects, refusals and their
# tracebacks). An event above MAX_EVENT_SERVED_BYTES as sent is refused
# unread: what the runtime sends of an event is not larger than its page
# entry (it writes no blanks, nor \u escapes of what is not ASCII). At most
# MAX_BATCH_EVENTS events of a push are answered; the runtime sends those it
# hears nothing of again with its next push.
MAX_BATCH_EVENTS = 1000
_BLANK = re.compile(rb"[ \t\n\r]*")
_STRING = re.compile(rb'"[^"\\]*(?:\\.[^"\\]*)*"', re.DOTALL)
_STRUCTURE = re.compile(rb'"[^"\\]*(?:\\.[^"\\]*)*"|[\[\]{}]', re.DOTALL)
_SCALAR = re.compile(rb'[^\s,:\[\]{}"]+')
_OPENING, _CLOSING = frozenset(b"[{"), frozenset(b"]}")


def _blank_end(data: bytes, i: int) -> int:
    blanks = _BLANK.match(data, i)  # matches always: it may be empty
    return blanks.end() if blanks else i


def _value_end(data: bytes, i: int) -> int:
    """Where the JSON value that starts at `i` ends, found without building
    it (its well-formedness is json.loads's business, when it is read)."""
    if data[i:i + 1] == b'"':
        match = _STRING.match(data, i)
    elif data[i:i + 1] in (b"[", b"{"):
        depth = 0
        for token in _STRUCTURE.finditer(data, i):
            first = data[token.start()]
            if first in _OPENING:
                depth += 1
            elif first in _CLOSING:
                depth -= 1
                if depth == 0:
                    return token.end()
        match = None
    else:
        match = _SCALAR.match(data, i)
    if match is None:
        raise ValueError("the body is not JSON")
    return match.end()


def _members(data: bytes, i: int) -> Iterator[tuple[str | None, int, int]]:
    """(key, value start, value end) of each member of the object at `i`,
    and finally (None, end of the object, end of the object)."""
    if data[i:i + 1] != b"{":
        raise ValueError("not an object")
    i = _blank_end(data, i + 1)
    if data[i:i + 1] == b"}":
        yield None, i + 1, i + 1
        return
    while True:
        key_end = _value_end(data, i)
        key = json.loads(data[i:key_end])
        i = _blank_end(data, key_end)
        if data[i:i + 1] != b":" or not isinstance(key, str):
            raise ValueError("the body is not JSON")
        start = _blank_end(data, i + 1)
        end = _value_end(data, start)
        yield key, start, end
        i = _blank_end(data, end)
        if data[i:i + 1] == b"}":
            yield None, i + 1, i + 1
            return
        if data[i:i + 1] != b",":
            raise ValueError("the body is not JSON")
        i = _blank_end(data, i + 1)


def _elements(data: bytes, i: int) -> Iterator[tuple[int, int | None]]:
    """(start, end) of each element of the array at `i`, and finally (end of the array, None)."""
    if data[i:i + 1] != b"[":
        raise ValueError("not an array")
    i = _blank_end(data, i + 1)
    if data[i:i + 1] == b"]":
        yield i + 1, None
        return
    while True:
        end = _value_end(data, i)
        yield i, end
        i = _blank_end(data, end)
        if data[i:i + 1] == b"]":
            yield i + 1, None
            return
        if data[i:i + 1] != b",":
            raise ValueError("the body is not JSON")
        i = _blank_end(data, i + 1)


class UnreadEvent:
    """An event of a push too large as sent to be read: its id, and its size."""

    def __init__(self, event_id: Any, size: int) -> None:
        self.event_id, self.size = event_id, size


def _unread_event(data: bytes, start: int, end: int) -> UnreadEvent:
    event_id = None
    try:
        for key, value_start, value_end in _members(data, start):
            if key == "event_id":
                event_id = json.loads(data[value_start:value_end])
                break
    except ValueError:
        pass
    return UnreadEvent(event_id, end - start)


def read_push(data: bytes) -> dict[str, Any]:
    """The body of a push as {"agentId": ..., "events": [event, ...]}: each
    of its first MAX_BATCH_EVENTS events read on its own (an UnreadEvent for
    one too large to read), lazily, as the ingest takes it."""
    body: dict[str, Any] = {}
    spans: list[tuple[int, int]] | None = None
    start = _blank_end(data, 0)
    end = start
    for key, value_start, value_end in _members(data, start):
        end = value_end
        if key == "events":
            spans = []
            for element_start, element_end in _elements(data, value_start):
                if element_end is not None and len(spans) < MAX_BATCH_EVENTS:
                    spans.append((element_start, element_end))
        elif key == "agentId":
            body["agentId"] = json.loads(data[value_start:value_end])
    if _blank_end(data, end) != len(data):
        raise ValueError("the body is not JSON")

    def events(spans: list[tuple[int, int]]) -> Iterator[Any]:
        for element_start, element_end in spans:
            if element_end - element_start > MAX_EVENT_SERVED_BYTES:
                yield _unread_event(data, element_start, element_end)
            else:
                yield json.loads(data[element_start:element_end])

    if spans is not None:
        body["events"] = events(spans)
    return body


# ---------------------------------------------------------------- the ledger of one tenant and store


class Rejected(Exception):
    def __init__(self, code: str, reason: str, retryable: bool = False) -> None:
        super().__init__(reason)
        self.code, self.reason, self.retryable = code, reason, retryable


class Checked(NamedTuple):
    """An event as ingest keeps it once checked, before it has a number: its
    carried members already written as a page serves them."""
    event_id: str
    ledger: tuple[str, str]  # its tenant and store
    same_content: tuple[str, str, str, str]  # what an event sent again under its id must match
    envelope: bytes  # json.dumps of the carried members


class Stored(NamedTuple):
    event_id: str
    same_content: tuple[str, str, str, str]
    entry: bytes  # the event as a page serves it


def page_entry(envelope: bytes, sequence: int, sequenced_at: str) -> bytes:
    """A page's entry for an event: {"envelope": {..., "sequence_number": n}, "sequenced_at": t}."""
    return (b'{"envelope": ' + envelope[:-1] + b', "sequence_number": %d}, "sequenced_at": ' % sequence
            + json.dumps(sequenced_at).encode() + b"}")


def now_text() -> str:
    return datetime.datetime.now(datetime.timezone.utc).isoformat()


class Ledger:
    """The events of one tenant and store in sequence order, each kept as its
    page entry, with the commitment to the latest head."""

    def __init__(self) -> None:
        self.events: list[Stored] = []  # sequence_number n is events[n - 1]
        self.by_id: dict[str, int] = {}  # event id: its sequence number
        self.roots: list[bytes] = [bytes(32)]  # roots[n]: the state root at head n
        self.commitment: dict[str, Any] | None = None

    @property
    def head(self) -> int:
        return len(self.events)

    def append(self, event: Checked) -> int:
        sequence = self.head + 1
        self.events.append(Stored(event.event_id, event.same_content,
                                  page_entry(event.envelope, sequence, now_text())))
        self.by_id[event.event_id] = sequence
        step = self.roots[-1] + bytes.fromhex(event.same_content[0]) + uuid.UUID(event.event_id).bytes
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


# What a tenant and store without events reads: nothing is kept for them.
NO_EVENTS = Ledger()
REQUIRED_TEXTS = ("event_id", "tenant_id", "store_id", "entity_type", "entity_id", "event_type",
                  "payload_plain_hash", "agent_signature", "source_agent_id", "created_at")


class Sequencer:
    def __init__(self, key: Ed25519Key, token: str | None, agent_secret: str | None, answer_delay: float) -> None:
        self.key = key
        self.token = token
        self.agent_secret = agent_secret
        self.answer_delay = answer_delay
        self.ledgers: dict[tuple[str, str], Ledger] = {}  # only those with events
        self.lock = threading.Lock()
        self.batches = 0

    def ledger(self, tenant_id: str, store_id: str) -> Ledger:
        """The ledger to append to, made with its first event."""
        return self.ledgers.setdefault((tenant_id, store_id), Ledger())

    def authorised(self, headers: Any) -> bool:
        if self.token is None:
            return True
        given = headers.get("x-api-key") if self.token.startswith("kr_") else None
        if given is None:
            bearer = headers.get("authorization") or ""
            given = bearer[len("Bearer "):] if bearer.startswith("Bearer ") else None
        return given is not None and hmac.compare_digest(given.encode(), self.token.encode())

    def check_event(self, event: Any) -> Checked:
        """The event as it will be stored, or Rejected. Run before the lock is
        taken: the members' forms first, then the signature, over what the
        event claims, then the values inside its members and the size it
        would be served at, and only then the payload's hash."""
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
        for name, form, readable in FORMS:
            if name in event and not readable(event[name]):
                raise Rejected("malformed_event", f"`{name}` must be {form}: a page could not serve it readably")
        event_id = str(uuid.UUID(event["event_id"]))
        if self.agent_secret is not None:
            expected = agent_signature(self.agent_secret, {**event, "event_id": event_id})
            if not hmac.compare_digest(expected.encode(), event["agent_signature"].encode()):
                raise Rejected("bad_signature", "agent_signature does not verify")
        envelope = {name: event[name] for name in CARRIED if name in event}
        envelope["event_id"] = event_id
        for name, value in envelope.items():
            fault = value_fault(value)
            if fault is not None:
                raise Rejected("malformed_event", f"`{name}` {fault}: a page could not serve it readably")
        text = json.dumps(envelope).encode()
        # Measured with the widest sequence number and time stamp it could be served with.
        size = len(page_entry(text, U64_MAX, now_text()))
        if size > MAX_EVENT_SERVED_BYTES:
            raise Rejected("event_too_large", f"the event is {size} bytes as a page serves it, above the "
                                              f"{MAX_EVENT_SERVED_BYTES} one event may take")
        if payload_plain_hash(event["payload"]) != event["payload_plain_hash"]:
            raise Rejected("payload_hash_mismatch", "payload_plain_hash is not the hash of the payload")
        return Checked(event_id, (event["tenant_id"], event["store_id"]),
                       (event["payload_plain_hash"], event["entity_type"], event["entity_id"], event["event_type"]),
                       text)

    def outcome(self, event: Any) -> tuple[Any, Checked | tuple[str, str, bool]]:
        """The event's id as sent, and the event checked or its refusal
        (code, reason, retryable): a refusal is kept without the exception,
        whose traceback would hold the event."""
        if isinstance(event, UnreadEvent):
            return event.event_id, ("event_too_large", f"the event is {event.size} bytes as sent, above the "
                                                       f"{MAX_EVENT_SERVED_BYTES} one event may take", False)
        event_id = event.get("event_id") if isinstance(event, dict) else None
        try:
            return event_id, self.check_event(event)
        except Rejected as refusal:
            return event_id, (refusal.code, refusal.reason, refusal.retryable)

    def ingest(self, body: Any) -> tuple[dict[str, Any], int]:
        """The answer to one batch, and how many of its events were held
        before (sent again). `body["events"]` may be read_push's lazy list:
        each event is checked, and only what is kept of it is held, before
        the next one is read."""
        if not isinstance(body, dict) or not isinstance(body.get("agentId"), str) or "events" not in body \
                or not hasattr(body["events"], "__iter__") or isinstance(body["events"], (str, dict)):
            raise ValueError("the body must be {\"agentId\": text, \"events\": [...]}")
        receipts: list[dict[str, Any]] = []
        rejections: list[dict[str, Any]] = []
        held_before = 0
        checked: list[tuple[str, Checked | tuple[str, str, bool]]] = []
        named: set[tuple[str, str]] = set()  # the tenants and stores the batch names (a runtime sends one)
        # Neither enumerate nor zip: each keeps its last item until the next
        # one is read, and so two events at once.
        for event in body["events"]:
            if len(checked) == MAX_BATCH_EVENTS:
                break
            event_id, outcome = self.outcome(event)
            if not isinstance(event_id, str):
                raise ValueError("every event needs an event_id")
            if isinstance(event, dict) and isinstance(event.get("tenant_id"), str) \
                    and isinstance(event.get("store_id"), str):
                named.add((event["tenant_id"], event["store_id"]))
            checked.append((event_id, outcome))
            del event
        with self.lock:
            self.batches += 1
            batch_id = f"batch-{self.batches}"
            for event_id, outcome in checked:
                if not isinstance(outcome, Checked):
                    code, reason, retryable = outcome
                    rejections.append({"eventId": event_id, "code": code, "reason": reason, "retryable": retryable})
                    continue
                ledger = self.ledgers.get(outcome.ledger, NO_EVENTS)
                sequence = ledger.by_id.get(outcome.event_id)
                if sequence is None:
                    sequence = self.ledger(*outcome.ledger).append(outcome)
                elif ledger.events[sequence - 1].same_content == outcome.same_content:
                    held_before += 1  # sent again after a lost answer
                else:
                    rejections.append({"eventId": event_id, "code": "event_id_conflict",
                                       "reason": "this event id is held with other content", "retryable": False})
                    continue
                receipt = hashlib.sha256(f"{outcome.event_id}:{sequence}".encode()).hexdigest()
                receipts.append({"eventId": outcome.event_id, "sequenceNumber": sequence, "receiptHash": receipt})
            # Every answer gives the head of the ledger the batch is for,
            # whatever was taken of it: a batch refused whole too, with the
            # head it has, not with 0.
            head = max((self.ledgers[key].head for key in named if key in self.ledgers), default=0)
        answer = {"batchId": batch_id, "eventsAccepted": len(receipts), "eventsRejected": len(rejections),
                  "headSequence": head, "receipts": receipts, "rejections": rejections}
        return answer, held_before

    def page(self, query: dict[str, str]) -> bytes:
        """A page as it is sent: its entries are kept written."""
        start = int(query["from"])
        limit = min(int(query["limit"]), MAX_PAGE)
        if start < 1 or limit < 1:
            raise ValueError("from and limit must be at least 1")
        with self.lock:
            ledger = self.ledgers.get((query["tenant_id"], query["store_id"]), NO_EVENTS)
            # At most `limit` events, and no more than fit MAX_PAGE_BYTES (one
            # always fits: none is stored above MAX_EVENT_SERVED_BYTES).
            end, size = start - 1, PAGE_FRAME_BYTES
            while end < min(ledger.head, start - 1 + limit):
                size += len(ledger.events[end].entry) + 2  # and the ", " before the next
                if end >= start and size > MAX_PAGE_BYTES:
                    break
                end += 1
            entries = [stored.entry for stored in ledger.events[start - 1:end]]
            head = ledger.head
        page = b'{"events": [' + b", ".join(entries) + b'], "headSequence": %d, "hasMore": ' % head
        if end < head:
            return page + b'true, "nextSequence": %d}' % end  # the last one held, not the next
        return page + b"false}"

    def head(self, query: dict[str, str]) -> dict[str, Any]:
        with self.lock:
            ledger = self.ledgers.get((query["tenant_id"], query["store_id"]), NO_EVENTS)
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
        self.answer_bytes(status, json.dumps(document).encode("utf-8"))

    def answer_bytes(self, status: int, data: bytes) -> None:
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
        self.server.credential_shown(self.connection)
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
                body = read_push(data)
                result, held_before = seq.ingest(body)
                say(f"ingest from {body['agentId']}: {len(result['receipts'])} acknowledged "
                    f"({held_before} held before), {len(result['rejections'])} rejected, "
                    f"head {result['headSequence']}")
                if seq.answer_delay:
                    threading.Event().wait(seq.answer_delay)
                return self.answer(200, result)
            if parts.path == EVENTS_PATH and method == "GET":
                return self.answer_bytes(200, seq.page(query))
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
    """Bounds its connections: at most max_connections at once (one more is
    answered 503), of which at most anonymous_share have not yet shown the
    credential. A connection past that share closes the oldest of those, so
    that idle connections of a client without the token cannot keep the
    tills out: a till's new connection shows its credential with its first
    request, at once, and from then on counts against the whole bound."""

    daemon_threads = True

    def __init__(self, port: int, sequencer: Sequencer, request_deadline: float = REQUEST_DEADLINE_S,
                 idle_timeout: float = IDLE_TIMEOUT_S, max_connections: int = MAX_CONNECTIONS,
                 anonymous_share: int = MAX_ANONYMOUS_CONNECTIONS) -> None:
        super().__init__(("127.0.0.1", port), Handler)
        self.sequencer = sequencer
        self.request_deadline, self.idle_timeout = request_deadline, idle_timeout
        self.max_connections = max_connections
        self.anonymous_share = max(1, anonymous_share)
        self.open_connections = 0
        # Connections that have shown no credential yet, the oldest first.
        self.anonymous: dict[socket.socket, None] = {}
        self.connections_lock = threading.Lock()

    def process_request(self, request: Any, client_address: Any) -> None:
        with self.connections_lock:
            full = self.open_connections >= self.max_connections
            if not full:
                self.open_connections += 1
                self.anonymous[request] = None
                if len(self.anonymous) > self.anonymous_share:
                    oldest = next(iter(self.anonymous))
                    del self.anonymous[oldest]
                    # Under the lock: a connection still listed is not closed yet
                    # (shutdown_request takes it off first), so its descriptor
                    # is still its own. Its handler then reads the end of it.
                    try:
                        oldest.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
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

    def credential_shown(self, connection: socket.socket) -> None:
        with self.connections_lock:
            self.anonymous.pop(connection, None)

    def shutdown_request(self, request: Any) -> None:
        with self.connections_lock:
            self.anonymous.pop(request, None)
        super().shutdown_request(request)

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
