"""The runtime as a whole: transport failures and their texts, time-outs,
redirects, threads, status, snapshot and the record classes."""

import json
import threading
import time

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config


def runtime(sequencer, tmp_path, **extra):
    return k.SyncRuntime(runtime_config(sequencer.url, tmp_path, **extra))


@pytest.mark.parametrize(
    "status, body, headers, text",
    [
        (503, "down", None, "sequencer request failed: 503 Service Unavailable down"),
        (409, "", None, "sequencer request failed: 409 Conflict "),
        (404, b"bad \xff byte", None, "sequencer request failed: 404 Not Found bad \ufffd byte"),
        (599, "x", None, "sequencer request failed: 599 <unknown status code> x"),
        (302, "", {"location": "/health2"}, "sequencer request failed: 302 Found "),
    ],
)
def test_status_failures(sequencer, tmp_path, status, body, headers, text):
    rt = runtime(sequencer, tmp_path)
    sequencer.answer(body, status=status, headers=headers)
    with pytest.raises(RuntimeError) as e:
        rt.healthcheck()
    assert str(e.value) == "Healthcheck failed: transport error: " + text
    # A redirect is never followed.
    assert len(sequencer.requests) == 1


def test_answers_are_read_only_up_to_their_bounds(sequencer, tmp_path):
    # Pages of one event: a page too large is not asked again smaller.
    rt = runtime(sequencer, tmp_path, engine=engine_config(tmp_path, batch_size=1))
    # A failed answer is quoted by a short prefix that never ends inside a
    # character (the 512th byte is the first half of an "\u00e9").
    sequencer.answer("a" + "\u00e9" * 300_000, status=500)
    with pytest.raises(RuntimeError) as e:
        rt.healthcheck()
    assert str(e.value) == (
        "Healthcheck failed: transport error: sequencer request failed: 500 Internal Server Error "
        + "a" + "\u00e9" * 255 + "... [truncated]")
    # A success answer up to the bound is read whole; one byte more fails the
    # exchange instead of being cut.
    limit = 8 * 1024 * 1024
    head = '{"events": [], "headSequence": 4, "pad": "'
    sequencer.answer(head + "x" * (limit - len(head) - 2) + '"}')
    assert rt.pull().remote_head == 4
    sequencer.answer(head + "x" * (limit - len(head) - 1) + '"}')
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == (
        "Failed to pull sync events: transport error: failed to decode sequencer pull response: "
        "response body larger than 8388608 bytes for one event (from=1, limit=1): the first event from sequence 1 "
        "on cannot fit a pull page alone (or the sequencer sends more events than the limit asks), and the "
        "sequencer must cut it")
    assert rt.remote_head == 4
    # The health probe does not read a success body at all.
    sequencer.answer("y" * (limit + 1))
    assert rt.healthcheck() is True


def test_healthcheck_and_undecodable_success(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, engine=engine_config(tmp_path))
    sequencer.answer("not json", status=200)
    assert rt.healthcheck() is True
    assert sequencer.last()["path"] == "/health"
    sequencer.answer("", status=204)
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == "Failed to pull sync events: transport error: failed to decode sequencer pull response: error decoding response body"


def test_unreachable_sequencer(tmp_path):
    rt = k.SyncRuntime(runtime_config("http://127.0.0.1:9/base/", tmp_path))
    with pytest.raises(RuntimeError) as e:
        rt.healthcheck()
    assert str(e.value) == (
        "Healthcheck failed: transport error: sequencer request failed: error sending request for url "
        "(http://127.0.0.1:9/base/health)")


def test_a_sequencer_that_never_answers_cannot_hang_the_host(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path, request_timeout_ms=300)
    held = sequencer.hold()  # never answered while the call lasts
    started = time.monotonic()
    with pytest.raises(RuntimeError) as e:
        rt.healthcheck()
    # The call's own time-out ended it, the request still held, and long
    # before the default time-out (60 s) would have, however busy the machine.
    assert not held.released and time.monotonic() - started < 30
    assert "sequencer request failed: operation timed out for url" in str(e.value)


def test_other_threads_run_while_a_push_waits(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    rt.record("t", "order", "A", "{}", signature="s")
    held = sequencer.hold()
    done = {}

    def pusher():
        done["result"] = rt.push()

    t_push = threading.Thread(target=pusher)
    t_push.start()
    held.wait_for_request()
    # This thread runs while the push waits on the network: the push is
    # answered only once it has ticked, so a push that kept the interpreter
    # lock would be held until the sequencer gave up on it.
    ticks = 0
    while ticks < 50 and t_push.is_alive():
        time.sleep(0.01)
        ticks += 1
    waiting = t_push.is_alive()
    held.give({"eventsAccepted": 1})
    t_push.join(timeout=60)
    assert ticks == 50 and waiting
    assert done["result"].accepted == 1
    assert rt.pending_count == 0


def test_status_views(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    text = rt.status_json()
    doc = json.loads(text)
    assert doc["initialized"] and doc["caught_up"] and doc["lag"] == 0
    assert doc["last_push"] is None and "remote_state_root" not in doc and "next_pull_cursor" not in doc
    assert list(doc)[:3] == ["initialized", "local_head", "remote_head"]
    rt.record("t", "order", "A", "{}", signature="s")
    sequencer.answer({"eventsAccepted": 1})
    rt.push()
    status = rt.status()
    assert status.last_push.endswith("+00:00") and json.loads(rt.status_json())["last_push"].endswith("Z")
    assert repr(status) == "SyncStatus(local_head=1, remote_head=0, pending=0, lag=0)"
    assert status.dead_letters == 0 and isinstance(rt.snapshot().dead_letters, list)
    assert (rt.initialized, rt.caught_up, rt.local_head, rt.pending_count) == (True, True, 1, 0)


def test_snapshot_and_record_classes(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    compact = rt.snapshot_json()
    assert compact == rt.snapshot_json(False) and "\n" not in compact
    assert list(json.loads(compact)) == ["status", "verified_commitment_manifests", "command_attestations",
                                         "command_convergences", "kernel_receipts", "confirmations",
                                         "dead_letters", "buffered_events"]
    assert json.loads(rt.snapshot_json(pretty=True)) == json.loads(compact)
    assert "\n  \"status\": {" in rt.snapshot_json(True)
    for bad in (1, None):
        with pytest.raises(TypeError):
            rt.snapshot_json(bad)
    rt.record("t", "order", "it's", '{"b":1,"a":2}', command_id="b", signature="s")
    rt.record("t", "order", "x", "{}", command_id="a", signature="s")
    rt.record("t", "order", "y", "{}", signature="s")
    snap = json.loads(rt.snapshot_json())
    assert [c["command_id"] for c in snap["command_convergences"]] == ["a", "b"]
    assert snap["command_convergences"][0]["status"] == "local_pending"
    assert len(snap["kernel_receipts"]) == 3
    sequencer.answer({"events": [envelope(1)]})
    rt.pull()
    snapshot = rt.snapshot()
    first, second = snapshot.buffered_events, snapshot.buffered_events
    assert first is not second and [e.sequence for e in first] == [1]
    first.clear()
    assert len(snapshot.buffered_events) == 1
    event = rt.buffered_events()[0]
    assert repr(event) == "SyncEvent(event_type='order.updated', entity_type='order', entity_id='A', sequence=1)"
    with pytest.raises(AttributeError):
        event.sequence = 3
    with pytest.raises(TypeError):
        k.SyncEvent()
    assert rt.buffered_events_json().startswith('[{"id":')


def test_drains_and_discards(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    for name in "abc":
        rt.record("t", "order", name, "{}", signature="s")
    ids = [r["event_id"] for r in json.loads(rt.snapshot_json())["kernel_receipts"]]
    sequencer.answer({"eventsRejected": 3, "rejections": [{"eventId": i, "code": "no"} for i in ids]})
    rt.push()
    removed = rt.discard_dead_letter(ids[1])
    assert removed.event.id == ids[1]
    assert [d.event.id for d in rt.dead_letters()] == [ids[0], ids[2]]
    state = json.loads((tmp_path / "sync" / "outbox.state.json").read_text())
    assert len(state["dead_letters"]) == 2
    assert [json.loads(t)["event"]["id"] for t in [rt.discard_dead_letter_json(ids[0])]] == [ids[0]]
    assert json.loads(rt.drain_dead_letters_json())[0]["event"]["id"] == ids[2]
    assert rt.drain_dead_letters() == [] and rt.dead_letters_json() == "[]"
    assert rt.drain_confirmations_json() == "[]" and rt.confirmations_json() == "[]"


def test_proxy_variables_are_not_used(sequencer, tmp_path, monkeypatch):
    for name in ("http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"):
        monkeypatch.setenv(name, "http://127.0.0.1:9")
    monkeypatch.delenv("NO_PROXY", raising=False)
    monkeypatch.delenv("no_proxy", raising=False)
    rt = runtime(sequencer, tmp_path)
    sequencer.answer("ok")
    assert rt.healthcheck() is True
    assert len(sequencer.requests) == 1


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost"])
@pytest.mark.parametrize(
    "auth, header, value",
    [({"type": "api_key", "value": "kr_secret"}, "x-api-key", "kr_secret"),
     ({"type": "bearer_token", "value": "tok-secret"}, "authorization", "Bearer tok-secret")],
)
def test_a_loopback_sequencer_is_never_reached_through_the_proxy(sequencer, stand_in_proxy, tmp_path, host,
                                                                 auth, header, value):
    # Plain http carries the credential; through a proxy it would reach
    # another host in clear.
    stand_in_proxy.always("ok")
    url = sequencer.url.replace("127.0.0.1", host)
    rt = k.SyncRuntime(runtime_config(url, tmp_path, auth=auth, proxy_url=stand_in_proxy.url))
    sequencer.answer("ok")
    sequencer.answer("{}")
    assert rt.healthcheck() is True
    rt.pull()
    assert stand_in_proxy.requests == []
    assert [r["path"] for r in sequencer.requests] == ["/health", "/api/v1/events"]
    assert all(r["headers"][header] == value for r in sequencer.requests)


def test_a_configured_proxy_is_used(sequencer, tmp_path):
    # The scripted server answers as the proxy: the request reaches it with
    # the absolute target URL.
    sequencer.answer("ok")
    rt = k.SyncRuntime(runtime_config("http://sequencer.invalid", tmp_path, proxy_url=sequencer.url))
    assert rt.healthcheck() is True
    assert sequencer.last()["path"] == "/health"
