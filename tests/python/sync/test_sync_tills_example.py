"""The example tills and sequencer of examples/sync_tills/, as
docs/sync_protocol.md describes them: two tills sell and sync; one is killed
with SIGKILL while its push waits for the sequencer's answer, and left with
a sale booked in its shop file but not recorded in its outbox (what a crash
between its two stores leaves); after a restart and a full sync of both,
each till's file holds every sale of both once, and so does the sequencer.
Beside it: a till books only the sales whose name, payload and sender agree,
counts its own sales in its sync folder however many others' sales its shop
file holds, books nothing pulled before a signed head covers it and stops on
a sync error it cannot wait out, and syncs again once a mistyped secret is
fixed, its refused sales recorded again; it books no pulled sale whose
signature does not verify (a payload rewritten on the way) and sends nothing
to a server whose head does not verify; the sequencer refuses a body without
a sound length and answers one it cannot read; the sequencer's refusals as
the runtime reports them, and its payload hash against the engine's."""
import argparse
import json
import os
import queue
import re
import select
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import threading
import time
import urllib.request
import uuid
from pathlib import Path

import pytest

import kestrune_embedded as ke
from sanitizer_support import skip_memory_measure_under_asan

EXAMPLE = Path(__file__).resolve().parents[3] / "examples" / "sync_tills"
sys.path.insert(0, str(EXAMPLE))
import sequencer as example_sequencer  # noqa: E402
import till as example_till  # noqa: E402

TOKEN = "till-token"
SECRET = "shared-till-secret"
# The documented way to give both programs the token and the secret.
SECRETS_IN_ENVIRONMENT = {**os.environ, example_till.TOKEN_ENV: TOKEN, example_till.SECRET_ENV: SECRET}
SALES = 12
WAIT_S = 120


class Sequencer:
    """The example sequencer in a process of its own, its lines read as
    they come."""

    def __init__(self, *extra):
        self.process = subprocess.Popen(
            [sys.executable, str(EXAMPLE / "sequencer.py"), *extra], env=SECRETS_IN_ENVIRONMENT,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        _, self.url, _, self.key = self.process.stdout.readline().split()
        self.lines = queue.Queue()
        self.log = []
        self.errors = []  # what it wrote to stderr
        threading.Thread(target=self._read, daemon=True).start()
        self.error_reader = threading.Thread(target=self.errors.extend, args=(self.process.stderr,), daemon=True)
        self.error_reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def next_line(self):
        line = self.lines.get(timeout=WAIT_S)
        self.log.append(line)
        return line

    def events(self):
        """Every event it holds, a page of at most 500 at a time."""
        events, start = [], 1
        while True:
            request = urllib.request.Request(
                f"{self.url}/api/v1/events?tenant_id=demo&store_id=main&from={start}&limit=500",
                headers={"Authorization": "Bearer " + TOKEN})
            with urllib.request.urlopen(request, timeout=WAIT_S) as answer:
                page = json.load(answer)
            events += page["events"]
            if not page["hasMore"]:
                return events
            start = page["nextSequence"] + 1

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.error_reader.join(timeout=WAIT_S)
        self.process.stdout.close()
        self.process.stderr.close()


@pytest.fixture
def loopback_sequencer():
    s = Sequencer("--answer-delay", "0.2")
    yield s
    s.stop()


def till(seq, folder, name, sales=SALES, *extra):
    """The example till in a process of its own; `extra` arguments override the usual ones."""
    return subprocess.Popen(
        [sys.executable, str(EXAMPLE / "till.py"), "--name", name, "--folder", str(folder / name), "--sequencer",
         seq.url, "--signer", seq.key, "--sales", str(sales), *extra], env=SECRETS_IN_ENVIRONMENT,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finished(process):
    out, err = process.communicate(timeout=WAIT_S)
    assert process.returncode == 0, err
    return json.loads(out.strip().splitlines()[-1])


def test_two_tills_converge_after_one_is_killed_during_a_push(loopback_sequencer, tmp_path):
    sequencer = loopback_sequencer
    a, b = till(sequencer, tmp_path, "till-a"), till(sequencer, tmp_path, "till-b")
    pushes_of_a = 0
    while pushes_of_a < 3:
        if sequencer.next_line().startswith("ingest from till-a:"):
            pushes_of_a += 1
    # The sequencer has stored the batch and holds its answer: the till dies waiting for it.
    os.kill(a.pid, signal.SIGKILL)
    a.communicate(timeout=WAIT_S)
    assert a.returncode == -signal.SIGKILL
    finished(b)

    # A sale begun and booked in the shop file whose event the outbox never got.
    folder = str(tmp_path / "till-a")
    last, _ = example_till.last_own_sale(folder)
    assert 3 <= last < SALES
    unrecorded = example_till.sale_name("till-a", last + 1)
    example_till.begin_sale(folder, last + 1, "9.99")
    shop = ke.Commerce(str(tmp_path / "till-a" / "shop.db"))
    example_till.book_sale(shop, unrecorded, "9.99")
    del shop
    assert unrecorded not in {e["envelope"]["entity_id"] for e in sequencer.events()}

    mark = len(sequencer.log)
    summaries = [finished(till(sequencer, tmp_path, "till-a")), finished(till(sequencer, tmp_path, "till-b"))]
    while not sequencer.lines.empty():
        sequencer.next_line()
    # The batch whose answer was lost came again under its ids and was acknowledged, not stored again.
    assert any(line.startswith("ingest from till-a:") and "(0 held before)" not in line
               for line in sequencer.log[mark:])

    every_sale = {example_till.sale_name(t, n) for t in ("till-a", "till-b") for n in range(1, SALES + 1)}
    stored = sequencer.events()
    assert sorted(e["envelope"]["entity_id"] for e in stored) == sorted(every_sale)
    assert [e["envelope"]["payload"]["total"] for e in stored if e["envelope"]["entity_id"] == unrecorded] == ["9.99"]
    assert [e["envelope"]["sequence_number"] for e in stored] == list(range(1, 2 * SALES + 1))
    for summary in summaries:
        assert (summary["sales_booked"], summary["pending"], summary["dead_letters"], summary["remote_head"]) == (
            2 * SALES, 0, 0, 2 * SALES)
    assert summaries[0]["state_root"] == summaries[1]["state_root"]
    for name in ("till-a", "till-b"):
        shop = ke.Commerce(str(tmp_path / name / "shop.db"))
        sales = [p for p in shop.payments.list() if (p.idempotency_key or "").startswith("sale/")]
        assert sorted(p.idempotency_key.removeprefix("sale/") for p in sales) == sorted(every_sale)


def test_a_till_started_again_does_not_send_its_newest_sale_again(tmp_path):
    seq = Sequencer()
    try:
        finished(till(seq, tmp_path, "till-c", sales=3))
        finished(till(seq, tmp_path, "till-c", sales=4))
        new = held = 0
        while new < 4:  # each run logs its ingests before it ends
            line = seq.next_line()
            if line.startswith("ingest from till-c: "):
                words = line.split()  # ingest from till-c: N acknowledged (M held before), ...
                acknowledged, before = int(words[3]), int(words[5].strip("("))
                new, held = new + acknowledged - before, held + before
        assert held == 0, seq.log
        assert sorted(e["envelope"]["entity_id"] for e in seq.events()) == [f"till-c/{n}" for n in range(1, 5)]
    finally:
        seq.stop()


@pytest.mark.parametrize("agent, shown", [
    ("till-\u00e9 2", "till-\u00e9 2"),
    ("till\ningest from till-a: 5 acknowledged", json.dumps("till\ningest from till-a: 5 acknowledged")),
    ("till-\ud800", json.dumps("till-\ud800")),
], ids=["printable", "a-line-break", "a-lone-surrogate"])
def test_example_sequencer_logs_the_sender_of_a_push_on_one_line_and_answers_it(agent, shown):
    seq = Sequencer()
    try:
        event = ingest_event("x")
        event["agent_signature"] = example_sequencer.agent_signature(SECRET, event)
        answer = post_push_as(seq, agent, json.dumps(event))
        assert [r["eventId"] for r in answer["receipts"]] == [event["event_id"]]
        assert seq.next_line().startswith(f"ingest from {shown}: 1 acknowledged")
    finally:
        seq.stop()
    assert seq.errors == []


def test_example_sequencer_logs_a_lost_connection_in_one_line():
    seq = Sequencer("--answer-delay", "0.3")
    try:
        body = json.dumps({"agentId": "gone", "events": []}).encode()
        port = int(seq.url.rsplit(":", 1)[1])
        with socket.create_connection(("127.0.0.1", port)) as client:
            client.sendall(b"POST /api/v1/zel/events/ingest HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                           + TOKEN.encode() + b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            assert seq.next_line().startswith("ingest from gone: ")
            # Closed with a reset while the sequencer holds its answer.
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        assert seq.lines.get(timeout=10) == "connection lost: ConnectionResetError"
    finally:
        seq.stop()
    assert seq.errors == []


def test_refusals_of_the_example_sequencer_reach_the_runtime(tmp_path):
    seq = Sequencer()
    try:
        args = argparse.Namespace(name="till-c", folder=str(tmp_path), sequencer=seq.url,
                                               signer=seq.key, token=TOKEN, batch_size=5)
        sync = ke.SyncRuntime(example_till.runtime_config(args))
        example_till.record_sale(sync, "till-c", "till-c/1", "1.00", "not-the-shared-secret")
        sync.record("sale.recorded", "sale", "till-c/2", "{}")  # unsigned: the runtime refuses to send it
        with pytest.raises(RuntimeError, match="^Failed to push sync events: invalid event: event .* is missing an "
                                               "agent signature required for sequencer push$"):
            sync.push()
        assert sync.pending_count == 1 and sync.dead_letter_count == 1
        example_till.record_sale(sync, "till-c", "till-c/3", "3.00", SECRET)
        result = sync.push()
        assert [(r.code, r.retryable) for r in result.rejections] == [("bad_signature", False)]
        assert [a.remote_sequence for a in result.acknowledgements] == [1]
        letters = {letter.event.entity_id: letter.rejection for letter in sync.dead_letters()}
        assert letters["till-c/1"].code == "bad_signature" and letters["till-c/2"].code is None
        unauthorised = ke.SyncRuntime(example_till.runtime_config(
            argparse.Namespace(**{**vars(args), "folder": str(tmp_path / "other"), "token": "wrong"})))
        with pytest.raises(RuntimeError, match="^Failed to pull sync events: transport error: sequencer request "
                                               "failed: 401 Unauthorized "):
            unauthorised.pull()
    finally:
        seq.stop()


@pytest.mark.parametrize("payload", [
    None, {}, [], {"b": 1, "a": 2}, -0.0, 2**60, 2**53 + 1, 1e21, 1e-7, 1.2e-05, 123456789.125, 5e-324,
    {"\u20ac": "caf\u00e9", "a": [1, "x\u0001\n\"\\", True, False, None]}, {"\U0001f600": 1, "\uffff": 2},
])
def test_example_sequencer_hashes_payloads_as_the_engine_does(payload):
    text = json.dumps(payload)
    assert example_sequencer.payload_plain_hash(json.loads(text)) == ke.payload_plain_hash(text).hex()


def test_example_signatures_verify_as_ed25519():
    ed25519 = pytest.importorskip("cryptography.hazmat.primitives.asymmetric.ed25519")
    seed, message = os.urandom(32), uuid.uuid4().bytes * 2
    key = example_sequencer.Ed25519Key(seed)
    reference = ed25519.Ed25519PrivateKey.from_private_bytes(seed)
    assert key.sign(message) == reference.sign(message)
    ed25519.Ed25519PublicKey.from_public_bytes(key.public_key).verify(key.sign(message), message)


def shop_sales(folder):
    """The sales a till's shop file holds, name -> amount, read with SQL (not the newest 500 of a list)."""
    with sqlite3.connect(str(folder / "shop.db")) as db:
        rows = db.execute("SELECT idempotency_key, amount FROM payments").fetchall()
    return {key.removeprefix("sale/"): amount for key, amount in rows}


def peer_runtime(seq, folder, name, batch_size=5):
    return ke.SyncRuntime(example_till.runtime_config(argparse.Namespace(
        name=name, folder=str(folder / name), sequencer=seq.url, signer=seq.key, token=TOKEN,
        batch_size=batch_size)))


def push_everything(sync):
    while sync.pending_count:
        sync.push()


def test_a_till_books_only_sales_whose_name_payload_and_sender_agree(tmp_path):
    seq = Sequencer("--agent-secret", SECRET)
    try:
        finished(till(seq, tmp_path, "till-a", 5))
        # A peer holding the tills' shared token and secret sends sales in till-a's name.
        intruder = peer_runtime(seq, tmp_path, "intruder")
        forged = [  # (entity id, payload's sale, payload's till, source_agent_id)
            ("till-a/9", "till-a/9", "intruder", "intruder"),  # the payload's till is not the name's
            ("till-a/10", "till-a/10", "till-a", "intruder"),  # sent by another agent
            ("till-a/11", "till-b/11", "till-b", "till-b"),  # the payload's sale is not the event's name
            ("till-b/x", "till-b/x", "till-b", "till-b"),  # not a sale number
        ]

        def send(entity, sale, owner, source):
            payload = {"sale": sale, "till": owner, "total": "9999.99", "currency": "USD"}
            digest = ke.payload_plain_hash(json.dumps(payload)).hex()
            event_id = str(uuid.uuid4())
            intruder.record_event_json(json.dumps({
                "id": event_id, "sequence": 0, "event_type": example_till.SALE_EVENT,
                "entity_type": example_till.SALE_ENTITY, "entity_id": entity, "payload": payload, "hash": digest,
                "signature": example_till.sign(SECRET, event_id, example_till.SALE_ENTITY, entity,
                                               example_till.SALE_EVENT, source, digest),
                "source_agent_id": source,
                "timestamp": "2026-03-02T08:00:00Z"}))
            push_everything(intruder)

        for fields in forged:
            send(*fields)
        assert len(seq.events()) == 5 + len(forged)

        a = till(seq, tmp_path, "till-a", 8)
        b = till(seq, tmp_path, "till-b", 2)
        summaries = [finished(a), finished(b)]
        # A sale that agrees in all but its total with one booked already: refused, not booked over it.
        send("till-b/1", "till-b/1", "till-b", "till-b")
        a = finished(till(seq, tmp_path, "till-a", 8))  # takes till-b's sales in
        real = {example_till.sale_name("till-a", n) for n in range(1, 9)} | {"till-b/1", "till-b/2"}
        for name in ("till-a", "till-b"):
            sales = shop_sales(tmp_path / name)
            assert set(sales) == real, name
            assert "9999.99" not in {str(amount) for amount in sales.values()}
        assert summaries[0]["own_sales"] == a["own_sales"] == 8 and a["sales_booked"] == len(real)
    finally:
        seq.stop()


# Pulled sales no till could have made, each signed with the shared secret
# (so that only its values are odd): the payload's members, and the report
# line it gets. The sale's number and till are those of the event's name.
ODD_SALES = [
    ("a number of 5,000 digits", {"sale": "till-b/" + "7" * 5000}, "not a sale of the till it names"),
    ("a number with a leading zero", {"sale": "till-b/07"}, "not a sale of the till it names"),
    ("a total that is a number", {"total": 12.5}, "not a sale of the till it names"),
    ("no total", {"total": None}, "not a sale of the till it names"),
    ("a till that is a number", {"till": 7}, "not a sale of the till it names"),
    ("a negative total", {"total": "-5.00"}, 'its total "-5.00" is not an amount'),
    ("a zero total", {"total": "0.00"}, "its total is zero"),
    ("a total of NaN", {"total": "NaN"}, 'its total "NaN" is not an amount'),
    ("a total of 1e400", {"total": "1e400"}, 'its total "1e400" is not an amount'),
    ("a total beyond any till's", {"total": "79228162514264337593543950335.00"}, "is not an amount"),
    ("a total of three decimals", {"total": "1.123"}, 'its total "1.123" is not an amount'),
    ("a total of 100,000 characters", {"total": "1" * 100_000}, "is not an amount"),
    ("a payload that is a list", [1, 2], "not a sale of the till it names"),
    # Till names no till may have, sent in their own name (sale, till and
    # source agree): one posing as till-a by a look-alike letter, one with
    # a line break, one with an invisible right-to-left override.
    ("a till that looks like till-a", {"till": "t\u0456ll-a", "sale": "t\u0456ll-a/5"},
     "not a sale of the till it names"),
    ("a till with a line break", {"till": "till\nb", "sale": "till\nb/5"}, "not a sale of the till it names"),
    ("a till with a right-to-left override", {"till": "till-\u202eb", "sale": "till-\u202eb/5"},
     "not a sale of the till it names"),
    ("a sale number of fullwidth digits", {"sale": "till-b/\uff11\uff12"}, "not a sale of the till it names"),
    ("a total of fullwidth digits", {"total": "\uff11.00"}, "is not an amount"),
]


def test_a_till_reports_and_drains_every_odd_pulled_sale_and_goes_on(tmp_path):
    seq = Sequencer("--agent-secret", SECRET)
    try:
        # A peer holding the tills' secret sends, in till-b's name, sales
        # whose values no till writes.
        intruder = peer_runtime(seq, tmp_path, "intruder", batch_size=100)
        for n, (_, members, _) in enumerate(ODD_SALES, start=1):
            name = f"till-b/{100 + n}"
            payload = members if isinstance(members, list) else {
                "sale": name, "till": "till-b", "total": "9.99", "currency": "USD", **members}
            if isinstance(payload, dict):
                payload = {k: v for k, v in payload.items() if v is not None}
                name = payload["sale"] if isinstance(payload.get("sale"), str) else name
            text = json.dumps(payload)
            digest = ke.payload_plain_hash(text).hex()
            event_id = str(uuid.uuid4())
            source = payload["till"] if isinstance(payload, dict) and isinstance(payload.get("till"), str) \
                else "till-b"
            intruder.record_event_json(json.dumps({
                "id": event_id, "sequence": 0, "event_type": example_till.SALE_EVENT,
                "entity_type": example_till.SALE_ENTITY, "entity_id": name, "payload": payload, "hash": digest,
                "signature": example_till.sign(SECRET, event_id, example_till.SALE_ENTITY, name,
                                               example_till.SALE_EVENT, source, digest),
                "source_agent_id": source, "timestamp": "2026-03-02T08:00:00Z"}))
        push_everything(intruder)
        assert intruder.dead_letter_count == 0 and len(seq.events()) == len(ODD_SALES)
        finished(till(seq, tmp_path, "till-b", 1))  # one real sale after them
        process = till(seq, tmp_path, "till-a", 1)
        out, err = process.communicate(timeout=WAIT_S)
        assert process.returncode == 0, err
        reports = [line for line in err.splitlines() if line.startswith("pulled: ")]
        assert len(reports) == len(ODD_SALES), err
        for (case, _, says), line in zip(ODD_SALES, reports):
            assert says in line and len(line) < 300, (case, line)
        assert set(shop_sales(tmp_path / "till-a")) == {"till-a/1", "till-b/1"}
        # Drained: the next run reports none of them again, and syncs.
        process = till(seq, tmp_path, "till-a", 2)
        out, err = process.communicate(timeout=WAIT_S)
        assert process.returncode == 0 and "pulled: " not in err, err
        assert set(shop_sales(tmp_path / "till-a")) == {"till-a/1", "till-a/2", "till-b/1"}
    finally:
        seq.stop()

@pytest.mark.parametrize("name", ["t\u0456ll-a", "till a", ".till", "t" * 101, "till-\u202eb"])
def test_a_till_is_given_only_a_name_it_would_book_from_another_till(tmp_path, name):
    process = subprocess.run(
        [sys.executable, str(EXAMPLE / "till.py"), "--name", name, "--folder", str(tmp_path / "till"),
         "--sequencer", "http://127.0.0.1:9", "--signer", "00" * 32], env=SECRETS_IN_ENVIRONMENT,
        capture_output=True, text=True, timeout=WAIT_S)
    assert process.returncode == 2
    assert f"--name {json.dumps(name)} is not a till's name: at most 100 ASCII letters" in process.stderr
    assert not (tmp_path / "till").exists()


def test_a_till_counts_its_own_sales_past_500_of_the_others(tmp_path):
    seq = Sequencer()
    try:
        finished(till(seq, tmp_path, "till-a", 8))
        other = peer_runtime(seq, tmp_path, "till-b", batch_size=100)
        others = 505
        for n in range(1, others + 1):
            name = example_till.sale_name("till-b", n)
            example_till.record_sale(other, "till-b", name, example_till.sale_total("till-b", n), SECRET)
        push_everything(other)
        # till-a takes them in: its shop file's newest 500 payments are now all till-b's.
        assert finished(till(seq, tmp_path, "till-a", 8))["sales_booked"] == 8 + others
        summary = finished(till(seq, tmp_path, "till-a", 10))  # a clean restart that sells two more
        assert summary["sales_booked"] == 10 + others
        new = held = 0
        while new < 10:  # each run logs its ingests before it ends
            line = seq.next_line()
            if line.startswith("ingest from till-a: "):
                words = line.split()  # ingest from till-a: N acknowledged (M held before), ...
                acknowledged, before = int(words[3]), int(words[5].strip("("))
                new, held = new + acknowledged - before, held + before
        assert held == 0, seq.log  # nothing of till-a's history was sent again
        assert summary["own_sales"] == 10
        stored = [e["envelope"]["entity_id"] for e in seq.events()]
        assert sorted(stored) == sorted({*stored}) and len(stored) == 10 + others
        assert len(shop_sales(tmp_path / "till-a")) == 10 + others
    finally:
        seq.stop()


@pytest.mark.parametrize("extra, says", [
    (("--signer", "ab" * 32), "Failed to refresh remote head: trust error: "),
    # The head is refreshed before the first push: the refresh meets the refusal first.
    (("--token", "not-the-token"), "Failed to refresh remote head: transport error: sequencer request failed: "
                                   "401 Unauthorized"),
], ids=["another-signer-key", "wrong-token"])
def test_a_till_books_nothing_pulled_and_stops_on_a_sync_error_it_cannot_wait_out(tmp_path, extra, says):
    seq = Sequencer()
    try:
        finished(till(seq, tmp_path, "till-b", 2))
        process = till(seq, tmp_path, "till-a", 1, *extra)
        out, err = process.communicate(timeout=WAIT_S)
        assert process.returncode == 2 and out == "", err
        assert f"till-a stopped: {says}" in err
        assert set(shop_sales(tmp_path / "till-a")) == {"till-a/1"}  # none of till-b's pulled sales
    finally:
        seq.stop()


def test_a_till_stops_when_the_sequencer_comes_back_without_its_events(tmp_path):
    seq = Sequencer()
    try:
        finished(till(seq, tmp_path, "till-a", 3))
        finished(till(seq, tmp_path, "till-b", 2))
    finally:
        seq.stop()
    restarted = Sequencer()  # keeps nothing: every acknowledged event is gone
    try:
        finished(till(restarted, tmp_path, "till-c", 1))
        for _ in range(2):  # and again: the runtime keeps what it saw
            process = till(restarted, tmp_path, "till-a", 4)
            out, err = process.communicate(timeout=WAIT_S)
            assert process.returncode == 2 and out == "", err
            assert "till-a stopped: " in err and "sequencer lost events it had acknowledged" in err, err
        assert "till-c/1" not in shop_sales(tmp_path / "till-a")
    finally:
        restarted.stop()


def test_a_till_whose_secret_was_mistyped_syncs_again_once_it_is_fixed(tmp_path):
    """The sequencer refuses the sales signed with a wrong secret, which
    become dead letters; that is no sign of a sequencer that lost events."""
    seq = Sequencer()
    try:
        finished(till(seq, tmp_path, "till-a", 2))
        mistyped = till(seq, tmp_path, "till-a", 3, "--secret", "mistyped")
        out, err = mistyped.communicate(timeout=WAIT_S)
        assert mistyped.returncode == 0, err
        assert "bad_signature" in err and "lost events" not in err, err
        assert json.loads(out.strip().splitlines()[-1])["dead_letters"] == 1
        fixed = finished(till(seq, tmp_path, "till-a", 4))
        assert (fixed["pending"], fixed["dead_letters"], fixed["remote_head"]) == (0, 0, 4)
        assert [e["envelope"]["entity_id"] for e in seq.events()] == [f"till-a/{n}" for n in range(1, 5)]
    finally:
        seq.stop()


@pytest.mark.parametrize("length_header, status", [
    (b"Content-Length: -1\r\n", 400),  # would read to the end of the stream, however long
    (b"", 411),
    (b"Content-Length: 1e3\r\n", 400),
    (b"Content-Length: %d\r\n" % (example_sequencer.MAX_BODY_BYTES + 1), 413),
], ids=["negative", "missing", "not-digits", "above-the-cap"])
def test_example_sequencer_refuses_a_body_without_a_sound_length(length_header, status):
    seq = Sequencer()
    try:
        body = json.dumps({"agentId": "x", "events": []}).encode()
        port = int(seq.url.rsplit(":", 1)[1])
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT_S) as client:
            client.sendall(b"POST /api/v1/zel/events/ingest HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                           + TOKEN.encode() + b"\r\n" + length_header + b"\r\n" + body)
            client.shutdown(socket.SHUT_WR)
            answers = b""
            while chunk := client.recv(65536):
                answers += chunk
        # One answer, the refusal, and the connection closed: the body is not read as another request.
        assert answers.count(b"HTTP/1.1 ") == 1 and answers.startswith(b"HTTP/1.1 %d " % status), answers
    finally:
        seq.stop()
    assert seq.errors == []


class RewritingServer:
    """A server at the tills' URL that passes every request on to the real
    sequencer, with its signed head, and changes the payload of one pulled
    sale (its payload hash changed to match, its signature left)."""

    def __init__(self, real_url, sale, total):
        from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

        class Relay(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def relay(self, body=None):
                headers = {k: v for k, v in self.headers.items() if k.lower() in ("authorization", "content-type")}
                request = urllib.request.Request(real_url + self.path, data=body, method=self.command,
                                                 headers=headers)
                with urllib.request.urlopen(request, timeout=WAIT_S) as answer:
                    data = answer.read()
                if self.path.startswith("/api/v1/events"):
                    page = json.loads(data)
                    for item in page["events"]:
                        envelope = item["envelope"]
                        if envelope["entity_id"] == sale:
                            envelope["payload"] = dict(envelope["payload"], total=total)
                            envelope["payload_plain_hash"] = ke.payload_plain_hash(
                                json.dumps(envelope["payload"])).hex()
                    data = json.dumps(page).encode()
                self.send_response(200)
                self.send_header("content-type", "application/json")
                self.send_header("content-length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                self.relay()

            def do_POST(self):
                self.relay(self.rfile.read(int(self.headers["content-length"])))

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Relay)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def test_a_till_books_no_pulled_sale_whose_payload_was_rewritten_on_the_way(tmp_path):
    seq = Sequencer()
    relay = RewritingServer(seq.url, "till-b/1", "4444.44")
    try:
        finished(till(seq, tmp_path, "till-b", 2))
        relayed = argparse.Namespace(url=relay.url, key=seq.key)
        summary = finished(till(relayed, tmp_path, "till-a", 1))
        sales = shop_sales(tmp_path / "till-a")
        assert set(sales) == {"till-a/1", "till-b/2"} and summary["sales_booked"] == 2
        assert "4444.44" not in {str(amount) for amount in sales.values()}
    finally:
        relay.close()
        seq.stop()


def test_a_till_sends_nothing_to_a_server_whose_head_does_not_verify(tmp_path):
    """A server at the URL that is not the sequencer (here another one, with
    a key of its own and events beyond the real head) takes no sale and moves
    no cursor: the till stops before it pushes or pulls, and syncs with the
    real sequencer afterwards."""
    seq, impostor = Sequencer(), Sequencer()
    try:
        finished(till(seq, tmp_path, "till-b", 2))
        finished(till(impostor, tmp_path / "elsewhere", "till-z", 6))
        process = till(argparse.Namespace(url=impostor.url, key=seq.key), tmp_path, "till-a", 1)
        out, err = process.communicate(timeout=WAIT_S)
        assert process.returncode == 2 and out == "", err
        assert "till-a stopped: Failed to refresh remote head: trust error: " in err, err
        assert [e["envelope"]["entity_id"] for e in impostor.events()] == [f"till-z/{n}" for n in range(1, 7)]
        summary = finished(till(seq, tmp_path, "till-a", 2))
        assert (summary["remote_head"], summary["sales_booked"], summary["pending"]) == (4, 4, 0)
        assert set(shop_sales(tmp_path / "till-a")) == {"till-a/1", "till-a/2", "till-b/1", "till-b/2"}
    finally:
        impostor.stop()
        seq.stop()


def test_a_till_records_its_sales_refused_for_good_again_once_its_secret_is_fixed(tmp_path):
    seq = Sequencer()
    try:
        mistyped = till(seq, tmp_path, "till-a", 3, "--secret", "mistyped")
        out, err = mistyped.communicate(timeout=WAIT_S)
        assert mistyped.returncode == 0, err
        assert json.loads(out.strip().splitlines()[-1])["dead_letters"] == 3 and seq.events() == []
        fixed = finished(till(seq, tmp_path, "till-a", 3))
        assert (fixed["pending"], fixed["dead_letters"], fixed["remote_head"]) == (0, 0, 3)
        finished(till(seq, tmp_path, "till-b", 1))
        assert set(shop_sales(tmp_path / "till-b")) == {"till-a/1", "till-a/2", "till-a/3", "till-b/1"}
        assert sorted(e["envelope"]["entity_id"] for e in seq.events()) == ["till-a/1", "till-a/2", "till-a/3",
                                                                           "till-b/1"]
    finally:
        seq.stop()


def test_a_discarded_dead_letter_lets_the_runtime_take_its_id_again(tmp_path):
    """What the till's recovery rests on: a sale the sequencer refused
    (signed with a wrong secret) is not stored there; once its dead letter is
    discarded, the runtime records the same id again, and a requeue would
    have sent the same refused signature."""
    seq = Sequencer()
    try:
        sync = peer_runtime(seq, tmp_path, "till-c")
        example_till.record_sale(sync, "till-c", "till-c/1", "1.00", "mistyped")
        assert [r.code for r in sync.push().rejections] == ["bad_signature"]
        [letter] = sync.dead_letters()
        sync.requeue_dead_letter(letter.event.id)
        assert [r.code for r in sync.push().rejections] == ["bad_signature"]  # the signature is in the event
        assert seq.events() == []
        assert not example_till.record_sale(sync, "till-c", "till-c/1", "1.00", SECRET)  # held as a dead letter
        sync.discard_dead_letter(letter.event.id)
        assert example_till.record_sale(sync, "till-c", "till-c/1", "1.00", SECRET)
        result = sync.push()
        assert [str(a.event_id) for a in result.acknowledgements] == [str(letter.event.id)]
        assert [e["envelope"]["event_id"] for e in seq.events()] == [str(letter.event.id)]
    finally:
        seq.stop()


@pytest.fixture
def start_sequencer():
    """Starts the example sequencer in this process, with the given bounds; returns its port."""
    servers = []

    def start(**bounds):
        sequencer = example_sequencer.Sequencer(example_sequencer.Ed25519Key(os.urandom(32)), TOKEN, None, 0.0)
        server = example_sequencer.Server(0, sequencer, **bounds)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        servers.append(server)
        return server.server_address[1]

    yield start
    for server in servers:
        server.shutdown()
        server.server_close()


@pytest.fixture
def sequencer_in_process(start_sequencer):
    return start_sequencer(request_deadline=0.5)


@pytest.mark.parametrize("length, body, status", [
    (100, b"{}", 408),  # shorter than its length: it would hold the handler thread for good
    (200_000, b"[" * 200_000, 400),  # nested too deeply for json.loads
], ids=["short-body", "deeply-nested"])
def test_example_sequencer_answers_a_body_it_cannot_read(sequencer_in_process, length, body, status):
    with socket.create_connection(("127.0.0.1", sequencer_in_process), timeout=30) as client:
        client.sendall(b"POST /api/v1/zel/events/ingest HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                       + TOKEN.encode() + b"\r\nContent-Length: %d\r\n\r\n" % length + body)
        answer = client.recv(65536)
    assert answer.startswith(b"HTTP/1.1 %d " % status), answer


def test_a_signed_payload_sent_again_under_another_tills_ids_is_refused(tmp_path):
    """A peer holding only the sequencer's token takes a signed sale of
    till-a's and pushes it again under till-a's next event ids: the
    signature covers the event id (and entity, type, tenant, store and
    source), so none is taken, and till-a's next sales reach the others."""
    seq = Sequencer()
    try:
        finished(till(seq, tmp_path, "till-a", 2))
        [pulled] = [e["envelope"] for e in seq.events() if e["envelope"]["entity_id"] == "till-a/1"]
        peer = peer_runtime(seq, tmp_path, "peer", batch_size=100)
        for n in range(3, 1003):
            peer.record_event_json(json.dumps({
                "id": str(uuid.uuid5(example_till.SALE_NAMESPACE, example_till.sale_name("till-a", n))),
                "sequence": 0, "event_type": pulled["event_type"], "entity_type": pulled["entity_type"],
                "entity_id": pulled["entity_id"], "payload": pulled["payload"],
                "hash": pulled["payload_plain_hash"], "signature": pulled["agent_signature"],
                "source_agent_id": pulled["source_agent_id"], "timestamp": pulled["created_at"]}))
        push_everything(peer)
        assert {letter.rejection.code for letter in peer.dead_letters()} == {"bad_signature"}
        assert peer.dead_letter_count == 1000 and len(seq.events()) == 2
        a = finished(till(seq, tmp_path, "till-a", 5))
        assert (a["pending"], a["dead_letters"], a["remote_head"]) == (0, 0, 5)
        finished(till(seq, tmp_path, "till-b", 1))
        assert set(shop_sales(tmp_path / "till-b")) == {f"till-a/{n}" for n in range(1, 6)} | {"till-b/1"}
    finally:
        seq.stop()


def trickle(port, whole, sent_at_once, interval=0.05, give_up_s=10.0):
    """Sends `whole`: its first `sent_at_once` bytes at once, then a byte
    every `interval`. Returns what the sequencer answered (b"" when it
    closed without an answer), the seconds from the first byte until then,
    and how many bytes had been sent."""
    with socket.create_connection(("127.0.0.1", port), timeout=give_up_s) as client:
        started = time.monotonic()
        client.sendall(whole[:sent_at_once])
        sent = sent_at_once
        while time.monotonic() - started < give_up_s:
            readable, _, _ = select.select([client], [], [], interval)
            if readable:
                answer = b""
                try:
                    while chunk := client.recv(65536):
                        answer += chunk
                except ConnectionResetError:
                    pass
                return answer, time.monotonic() - started, sent
            if sent < len(whole):
                try:
                    client.sendall(whole[sent:sent + 1])
                except (BrokenPipeError, ConnectionResetError):
                    return b"", time.monotonic() - started, sent
                sent += 1
    raise AssertionError("the sequencer neither answered nor closed the connection")


INGEST_HEAD = (b"POST /api/v1/zel/events/ingest HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + TOKEN.encode()
               + b"\r\nContent-Length: 27\r\n\r\n")
INGEST_BODY = b'{"agentId":"x","events":[]}'


@pytest.mark.parametrize("sent_at_once, answered", [
    (0, b""),  # the request line and headers trickle: the connection is closed unanswered
    (len(INGEST_HEAD), b"HTTP/1.1 408 "),  # the headers come at once, the body trickles
], ids=["headers", "body"])
def test_example_sequencer_cuts_a_request_off_at_its_deadline_from_the_first_byte(start_sequencer, sent_at_once,
                                                                                  answered):
    port = start_sequencer(request_deadline=1.0, idle_timeout=5.0)
    whole = INGEST_HEAD + INGEST_BODY
    answer, seconds, sent = trickle(port, whole, sent_at_once)
    # Every byte a little before the next read would have come in time for
    # a time-out per read; the whole request needs 6 seconds.
    assert sent < len(whole) and 1.0 <= seconds < 4.0
    assert answer.startswith(answered) and (answered or answer == b""), answer


def test_example_sequencer_bounds_its_open_connections_and_closes_idle_ones(start_sequencer):
    port = start_sequencer(max_connections=3, idle_timeout=1.0)
    held = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(3)]
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as one_more:
            assert one_more.recv(65536).startswith(b"HTTP/1.1 503 ")
        started = time.monotonic()
        for idle in held:  # nothing was sent on them: closed after the idle time-out
            assert idle.recv(65536) == b""
        assert time.monotonic() - started < 5.0
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/health", timeout=10) as answer:
            assert answer.status == 200
    finally:
        for idle in held:
            idle.close()


def ingest_event(sequence_of_letters, n=1, **members):
    payload = {"text": sequence_of_letters}
    event = {"event_id": str(uuid.uuid4()), "tenant_id": "demo", "store_id": "main", "entity_type": "note",
             "entity_id": f"note/{n}", "event_type": "note.written", "zel_version": 1, "payload": payload,
             "payload_plain_hash": example_sequencer.payload_plain_hash(payload), "agent_signature": "s",
             "source_agent_id": "till-a", "created_at": "2026-03-02T08:00:00+00:00"}
    event.update(members)
    return event


def test_example_sequencer_refuses_an_event_too_large_to_serve_and_cuts_pages_by_bytes():
    seq = example_sequencer.Sequencer(example_sequencer.Ed25519Key(os.urandom(32)), None, None, 0.0)
    # 2,000,000 "\u00e9" are 4 MB at ingest and 12 MB served (json.dumps writes \u00e9).
    answer, _ = seq.ingest({"agentId": "till-a", "events": [ingest_event("\u00e9" * 2_000_000)]})
    assert [(r["code"], r["retryable"]) for r in answer["rejections"]] == [("event_too_large", False)]
    assert answer["eventsAccepted"] == 0
    events = [ingest_event("x" * 600_000, n) for n in range(1, 11)]
    answer, _ = seq.ingest({"agentId": "till-a", "events": events})
    assert answer["eventsAccepted"] == 10
    start, pages = 1, []
    while True:
        sent = seq.page({"tenant_id": "demo", "store_id": "main", "from": str(start), "limit": "500"})
        assert len(sent) <= example_sequencer.MAX_PAGE_BYTES
        page = json.loads(sent)
        pages.append([e["envelope"]["sequence_number"] for e in page["events"]])
        if not page["hasMore"]:
            break
        start = page["nextSequence"] + 1
    assert pages == [[1, 2, 3, 4, 5, 6], [7, 8, 9, 10]]


@pytest.mark.parametrize("module", [example_sequencer, example_till], ids=["sequencer", "till"])
def test_example_secrets_are_taken_from_a_file_only_its_owner_can_read(module, tmp_path):
    path = tmp_path / "secret"
    path.write_text("s3cret\n")
    path.chmod(0o640)
    with pytest.raises(SystemExit, match="mode 0640 lets others read it"):
        module.read_private_file(str(path))
    path.chmod(0o600)
    assert module.read_private_file(str(path)) == "s3cret"
    shown = " ".join(subprocess.run([sys.executable, module.__file__, "--help"], capture_output=True, text=True,
                                    timeout=WAIT_S).stdout.split())
    assert "throwaway run only" in shown and "mode 0600" in shown


DEEP_124, DEEP_123 = "[" * 124 + "1" + "]" * 124, "[" * 123 + "1" + "]" * 123
# (member, its value as JSON text): what no page could serve readably, every
# till's pull would stop at it for good. Each is refused at ingest.
UNSERVABLE = [
    ("agent_key_id", "4294967296"), ("agent_key_id", "true"), ("agent_signature_scheme", "2147483648"),
    ("base_version", "-1"), ("base_version", "1e999"), ("base_version", "1.0"), ("command_id", "7"),
    ("kernel", '{"policy": 5}'), ("kernel", '{"budget": {"budget_id": "b", "currency": "USD"}}'),
    ("entity_id", '"note/\\ud800"'), ("payload", '{"\\udc00": 1}'), ("payload", DEEP_124), ("payload", "[NaN]"),
    ("payload", "1" + "0" * 400), ("agent_signature_bundle", DEEP_124),
    ("created_at", '"2026-W01-1T00:00:00+00:00"'), ("created_at", '"2026-02-29T00:00:00+00:00"'),
    ("created_at", '"2026-03-02T08:00+00:00"'), ("created_at", '"2026-03-02T08:00:00+24:00"'),
]
# What a page can still serve, at the edges of those forms: taken, and pulled by every till.
SERVABLE = [
    ("agent_key_id", "4294967295"), ("agent_signature_scheme", "-2147483648"),
    ("base_version", "18446744073709551615"), ("payload", DEEP_123), ("agent_signature_bundle", DEEP_123),
    ("kernel", '{"policy": {"domain": "sales", "decision": "requires_approval", "reason": null}, "budget": '
               '{"budget_id": "b", "reserved_amount_minor": 18446744073709551615, "currency": "USD"}}'),
    ("created_at", '"2024-12-31t23:59:60.1234567891z"'), ("created_at", '"2024-02-29 08:00:00\\u221223:59"'),
]


def crafted_event(n, member, value_text, secret):
    """The JSON text of a signed ingest event whose `member` is `value_text`, written as given."""
    event = ingest_event("", n, source_agent_id="intruder", agent_signature="SIGNATURE")
    event["entity_id"] = f"note/{n}"
    if member == "payload":
        try:
            event["payload_plain_hash"] = example_sequencer.payload_plain_hash(json.loads(value_text))
        except (ValueError, OverflowError):
            pass  # NaN, or beyond a double: no hash to give
    event[member] = "VALUE"
    text = json.dumps(event).replace('"VALUE"', value_text)
    signature = example_sequencer.agent_signature(secret, json.loads(text))
    return text.replace('"SIGNATURE"', json.dumps(signature))


def post_push(seq, events_text):
    return post_push_as(seq, "intruder", *events_text)


def post_push_as(seq, agent, *events_text):
    body = ('{"agentId": ' + json.dumps(agent) + ', "events": [' + ", ".join(events_text) + "]}").encode()
    request = urllib.request.Request(seq.url + example_sequencer.INGEST_PATH, data=body, method="POST",
                                     headers={"Authorization": "Bearer " + TOKEN,
                                              "content-type": "application/json"})
    with urllib.request.urlopen(request, timeout=WAIT_S) as answer:
        return json.load(answer)


def test_example_sequencer_refuses_what_no_page_could_serve_and_every_till_still_syncs(tmp_path):
    seq = Sequencer("--agent-secret", SECRET)
    try:
        finished(till(seq, tmp_path, "till-a", 2))
        cases = UNSERVABLE + SERVABLE
        texts = [crafted_event(n, member, value, SECRET) for n, (member, value) in enumerate(cases)]
        ids = [json.loads(text)["event_id"] for text in texts]
        answer = post_push(seq, texts)
        refused = {r["eventId"]: r for r in answer["rejections"]}
        for event_id, (member, value) in zip(ids[:len(UNSERVABLE)], UNSERVABLE):
            refusal = refused.get(event_id)
            assert refusal is not None, (member, value[:40])
            assert (refusal["code"], refusal["retryable"]) == ("malformed_event", False), refusal
            assert f"`{member}`" in refusal["reason"], refusal
        assert sorted(r["eventId"] for r in answer["receipts"]) == sorted(ids[len(UNSERVABLE):])
        # The till that synced before and a new one both pull every event
        # taken, the edge cases too, and book every sale.
        finished(till(seq, tmp_path, "till-a", 3))
        b = finished(till(seq, tmp_path, "till-b", 1))
        a = finished(till(seq, tmp_path, "till-a", 3))
        assert a["remote_head"] == b["remote_head"] == 3 + 1 + len(SERVABLE)
        for name in ("till-a", "till-b"):
            assert set(shop_sales(tmp_path / name)) == {"till-a/1", "till-a/2", "till-a/3", "till-b/1"}
    finally:
        seq.stop()


def test_example_sequencer_keeps_nothing_for_a_tenant_without_events():
    seq = example_sequencer.Sequencer(example_sequencer.Ed25519Key(os.urandom(32)), None, None, 0.0)
    for n in range(100):
        query = {"tenant_id": f"tenant-{n}" * 1000, "store_id": "main", "from": "1", "limit": "5"}
        assert seq.head(query) == {"headSequence": 0}
        assert json.loads(seq.page(query)) == {"events": [], "headSequence": 0, "hasMore": False}
    refused = ingest_event("x", 1, tenant_id="refused-tenant", payload_plain_hash="0" * 64)
    answer, _ = seq.ingest({"agentId": "x", "events": [refused]})
    assert [r["code"] for r in answer["rejections"]] == ["payload_hash_mismatch"] and answer["headSequence"] == 0
    assert seq.ledgers == {}
    seq.ingest({"agentId": "x", "events": [ingest_event("x", 1)]})
    assert list(seq.ledgers) == [("demo", "main")]


def test_a_push_of_more_events_than_the_sequencer_answers_goes_on_with_the_next(tmp_path):
    seq = Sequencer()
    try:
        sync = peer_runtime(seq, tmp_path, "till-b", batch_size=example_sequencer.MAX_BATCH_EVENTS + 200)
        for n in range(1, example_sequencer.MAX_BATCH_EVENTS + 201):
            example_till.record_sale(sync, "till-b", example_till.sale_name("till-b", n), "1.00", SECRET)
        first = sync.push()
        assert (len(first.acknowledgements), sync.pending_count) == (example_sequencer.MAX_BATCH_EVENTS, 200)
        assert len(sync.push().acknowledgements) == 200 and sync.pending_count == 0 and sync.dead_letter_count == 0
    finally:
        seq.stop()


def peak_memory_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))


def push_body(*events):
    return ('{"agentId": "x", "events": [' + ", ".join(events) + "]}").encode()


def event_of_empty_arrays(size):
    """An ingest event whose payload is `size` bytes of "[],[],...": tens of bytes of objects to each byte read."""
    return json.dumps(ingest_event("", 1)).replace('{"text": ""}', "[" + ",".join(["[]"] * (size // 3)) + "]")


def empty_arrays(size):
    return "[" + ",".join(["[]"] * (size // 3)) + "]"


@skip_memory_measure_under_asan
@pytest.mark.parametrize("body, status", [
    # 140,000 small events, each refused.
    (lambda cap: push_body(*[json.dumps({"event_id": str(uuid.UUID(int=n))}) for n in range(cap // 60)]), 200),
    (lambda cap: push_body(event_of_empty_arrays(cap - 1000)), 200),  # one event as large as the body, read unread
    (lambda cap: push_body(*[event_of_empty_arrays(cap // 8 - 1000)] * 8), 200),  # eight, each just under the bound
    # Where a text is read (the sender's name, a member's name, the id of an
    # event too large to read), any other value is refused unbuilt.
    (lambda cap: ('{"agentId": ' + empty_arrays(cap - 1000) + ', "events": []}').encode(), 400),
    (lambda cap: ('{' + empty_arrays(cap - 1000) + ': 1, "agentId": "x", "events": []}').encode(), 400),
    (lambda cap: push_body('{"event_id": ' + empty_arrays(cap - 1000) + '}'), 400),
    (lambda cap: push_body('{' + empty_arrays(cap - 1000) + ': 1}'), 400),
], ids=["many-refused-events", "one-event-of-the-whole-body", "eight-events-at-the-bound", "a-sender-name-of-arrays",
        "a-member-name-of-arrays", "an-unread-events-id-of-arrays", "an-unread-events-member-name-of-arrays"])
def test_example_sequencer_reads_a_push_in_a_small_multiple_of_its_body(body, status):
    cap = example_sequencer.MAX_BODY_BYTES
    data = body(cap)
    assert cap // 2 < len(data) <= cap
    seq = Sequencer()
    try:
        before = peak_memory_bytes(seq.process.pid)
        port = int(seq.url.rsplit(":", 1)[1])
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT_S) as client:
            client.sendall(INGEST_HEAD.replace(b"Content-Length: 27", b"Content-Length: %d" % len(data)) + data)
            answer = b""
            while b"\r\n\r\n" not in answer:
                answer += client.recv(65536)
        assert answer.startswith(b"HTTP/1.1 %d " % status), answer[:200]
        # The push held its body and at most one event's objects at a time
        # (8 MiB of "[]," made 2.9 GB, and a body of small refused events 800 MB).
        assert peak_memory_bytes(seq.process.pid) - before < 8 * cap
    finally:
        seq.stop()


def test_idle_connections_without_the_credential_do_not_keep_a_till_out(start_sequencer, tmp_path):
    port = start_sequencer()
    share, bound = example_sequencer.MAX_ANONYMOUS_CONNECTIONS, example_sequencer.MAX_CONNECTIONS
    idle = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(bound)]
    try:
        # The oldest made way for the newer; the newest hold the share.
        assert all(s.recv(1) == b"" for s in idle[:bound - share])
        for s in idle[bound - share:]:
            s.setblocking(False)
            with pytest.raises(BlockingIOError):
                s.recv(1)
        url = argparse.Namespace(url=f"http://127.0.0.1:{port}", key="00" * 32)
        sync = peer_runtime(url, tmp_path, "till-c")
        example_till.record_sale(sync, "till-c", "till-c/1", "1.00", SECRET)
        assert [a.remote_sequence for a in sync.push().acknowledgements] == [1]
        sync.full_sync()
        assert sync.remote_cursor == 1
    finally:
        for s in idle:
            s.close()


def test_the_sequencer_checks_the_forms_the_protocol_page_gives_in_the_same_words():
    doc = (EXAMPLE.parents[1] / "docs" / "sync_protocol.md").read_text(encoding="utf-8")
    section = doc[doc.index("- Refuse at ingest (not retryable) what its pages could not serve"):]
    section = section[:section.index("\n- ", 1)]
    rows = re.findall(r"^  \| `([a-z_]+)` \| (.*) \|$", section, re.M)
    assert rows == [(name, form) for name, form, _ in example_sequencer.FORMS]
    words = " ".join(section.split())
    for rule in example_sequencer.VALUE_RULES:
        assert " ".join(rule.split()) in words, rule
