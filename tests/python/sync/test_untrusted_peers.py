"""A sequencer, proxy or configuration that is not to be trusted: answer
sizes, proxies and loopback, secrets in texts, replayed pulls, time-outs."""
import json
import socket
import uuid

import pytest

import kestrune_embedded as k
from sync_peer_support import config, engine, event_doc, proxy, pulled, runtime, seq, stand_server  # noqa: F401

MIB = 1024 * 1024


def chunks(total, fill=b"x", size=64 * 1024):
    def gen():
        left = total
        while left > 0:
            n = min(size, left)
            yield fill * n
            left -= n
    return gen


# ---------------------------------------------------------------- sizes

CALLS = [
    ("healthcheck", "Healthcheck failed"),
    ("pull", "Failed to pull sync events"),
    ("refresh_remote_head", "Failed to refresh remote head"),
    ("push", "Failed to push sync events"),
]


def _call(rt, name):
    if name == "push":
        rt.record("t", "order", "A", "{}", signature="s")
    return getattr(rt, name)()


@pytest.mark.parametrize("name, prefix", CALLS)
def test_a_huge_failure_body_is_quoted_by_a_short_prefix(seq, tmp_path, name, prefix):
    rt = runtime(seq.url, tmp_path)
    seq.answer(chunks(64 * MIB), status=503, length=64 * MIB)
    with pytest.raises(RuntimeError) as e:
        _call(rt, name)
    text = str(e.value)
    head = f"{prefix}: transport error: sequencer request failed: 503 Service Unavailable "
    assert text.startswith(head + "xxxx")
    assert len(text) < len(head) + 16 * 1024
    assert seq.sent_bytes < 48 * MIB


@pytest.mark.parametrize("name, prefix", CALLS)
def test_a_short_failure_body_is_quoted_whole(seq, tmp_path, name, prefix):
    rt = runtime(seq.url, tmp_path)
    seq.answer("down", status=500)
    with pytest.raises(RuntimeError) as e:
        _call(rt, name)
    assert str(e.value) == f"{prefix}: transport error: sequencer request failed: 500 Internal Server Error down"


@pytest.mark.parametrize("name, prefix", CALLS[1:])
@pytest.mark.parametrize("announced", [True, False])
def test_a_huge_success_body_is_not_read_whole(seq, tmp_path, name, prefix, announced):
    rt = runtime(seq.url, tmp_path)
    total = 96 * MIB
    seq.answer(chunks(total, b" "), length=total if announced else None)
    with pytest.raises(RuntimeError) as e:
        _call(rt, name)
    assert str(e.value).startswith(f"{prefix}: transport error: ")
    assert len(str(e.value)) < 4096
    assert seq.sent_bytes < 64 * MIB


def test_a_page_of_one_and_a_half_mib_is_still_taken(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    blob = "y" * (15 * 1024)
    seq.answer({"events": [pulled(i, entity_id=f"P{i}", payload={"b": blob}) for i in range(1, 101)],
                "headSequence": 100})
    res = rt.pull()
    assert len(res.events) == 100
    assert rt.remote_cursor == 100


# ---------------------------------------------------------------- proxy and loopback

def _v6_loopback():
    try:
        s = socket.socket(socket.AF_INET6)
        s.bind(("::1", 0))
        s.close()
        return True
    except OSError:
        return False


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost", "LocalHost", "127.1", "2130706433",
                                  "0x7f.0.0.1", "[::ffff:127.0.0.1]"])
@pytest.mark.parametrize("auth", [{"type": "api_key", "value": "kr_secret-key"},
                                  {"type": "bearer_token", "value": "tok-secret"}])
def test_the_proxy_never_sees_a_loopback_credential(seq, proxy, tmp_path, host, auth):
    port = seq.server.server_address[1]
    url = f"http://{host}:{port}"
    try:
        rt = runtime(url, tmp_path, auth=auth, proxy_url=proxy.url)
    except RuntimeError as e:
        # Refusing the credential over plain http is the other allowed mend.
        assert auth["value"] not in str(e)
        return
    try:
        rt.healthcheck()
    except RuntimeError as e:
        assert auth["value"] not in str(e)
    assert proxy.requests == []


def test_the_proxy_never_sees_a_v6_loopback_credential(tmp_path, proxy):
    if not _v6_loopback():
        pytest.skip("no ::1 here")
    with stand_server("::1") as s6:
        s6.always(b"ok")
        rt = runtime(s6.url, tmp_path, auth={"type": "api_key", "value": "kr_v6"}, proxy_url=proxy.url)
        assert rt.healthcheck() is True
        assert s6.requests and s6.requests[0]["headers"]["x-api-key"] == "kr_v6"
    assert proxy.requests == []


def test_a_credential_to_a_remote_plain_http_host_is_refused(proxy, tmp_path):
    with pytest.raises(RuntimeError) as e:
        runtime("http://sequencer.invalid", tmp_path, auth={"type": "api_key", "value": "kr_leak"},
                proxy_url=proxy.url)
    assert str(e.value).startswith("Failed to initialize sync runtime: invalid config: ")
    assert "kr_leak" not in str(e.value)
    assert proxy.requests == []


# ---------------------------------------------------------------- secrets in texts

SECRET = "kr_Sup3rSecret"


@pytest.mark.parametrize("auth", [
    SECRET,
    [SECRET],
    {"type": "api_key", "value": 4242424242},
    {"type": "api_key", "value": [SECRET]},
    {"type": "api_key", "value": {"k": SECRET}},
    ["api_key", 4242424242],
    ["api_key"],
    {"type": "api_key", "value": SECRET, "value2": 1, "type2": SECRET} ,
], ids=["string", "list", "number", "value-list", "value-object", "array-number", "array-short",
        "extra-keys"])
def test_a_mistyped_auth_is_not_quoted(tmp_path, auth):
    text = config("http://127.0.0.1:9", tmp_path, auth=auth)
    try:
        k.SyncRuntime(text)
    except RuntimeError as e:
        msg = str(e)
        assert SECRET not in msg and "4242424242" not in msg, msg
        assert msg.startswith("Failed to parse sync runtime config: ")
        return
    # Extra keys are skipped: the document reads.
    assert "value2" in text


@pytest.mark.parametrize("auth", [{"type": SECRET, "value": "api_key"}, [SECRET, "api_key"]],
                         ids=["swapped", "array-swapped"])
def test_a_credential_in_the_kind_field_is_not_quoted(tmp_path, auth):
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(config("http://127.0.0.1:9", tmp_path, auth=auth))
    assert str(e.value).startswith("Failed to parse sync runtime config: serialization error: ")
    assert SECRET not in str(e.value)
    assert "unknown variant for `auth.type`, expected `api_key` or `bearer_token`" in str(e.value)


@pytest.mark.parametrize("url", [
    "http://user:Pa55word@[bad",
    "http://user:Pa55word@bad host/",
    "grpc://user:Pa55word@bad host",
    "https://user:Pa55word@host:99999/",
    "http://user:Pa55word@127.0.0.1:1/",
    "http://:Pa55word@127.0.0.1:1/",
    "http://Pa55word@127.0.0.1:1/",
    "http://user:Pa%35%35word@127.0.0.1:1/",
    "http://Pa55word#x@bad host/",
    "http://Pa55word[?x@host/",
])
def test_user_information_is_never_quoted(tmp_path, url):
    with pytest.raises(RuntimeError) as e:
        runtime(url, tmp_path)
    msg = str(e.value)
    assert "Pa55word" not in msg and "Pa%35%35word" not in msg, msg
    assert msg.startswith("Failed to initialize sync runtime: invalid config: ")
    assert not (tmp_path / "sync").exists()


def test_a_header_breaking_key_is_not_quoted(seq, tmp_path):
    with pytest.raises(RuntimeError) as e:
        rt = runtime(seq.url, tmp_path, auth={"type": "api_key", "value": "kr_line\nfeed"})
        rt.healthcheck()
    assert "kr_line" not in str(e.value)
    assert seq.requests == []


# ---------------------------------------------------------------- replayed pulls

def ids_of(events):
    return [e.id for e in events]


def test_events_at_or_below_the_cursor_and_buffered_ids_are_dropped(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    first = [pulled(i, entity_id=f"P{i}") for i in (1, 2, 3)]
    seq.answer({"events": first, "headSequence": 3})
    rt.pull()
    assert rt.remote_cursor == 3
    replay = [first[1], first[2], pulled(1, entity_id="Q"), pulled(4, entity_id="P4")]
    seq.answer({"events": replay, "headSequence": 4})
    assert seq.requests[-1]["query"]["from"] == "1"
    try:
        rt.pull()
    except RuntimeError as e:  # the other allowed answer: a protocol error
        assert str(e).startswith("Failed to pull sync events: transport error: ")
        assert rt.buffered_count == 3
        return
    assert seq.requests[-1]["query"]["from"] == "4"
    buffered = ids_of(rt.buffered_events())
    assert len(buffered) == len(set(buffered)) == 4
    assert buffered[-1] == replay[-1]["envelope"]["event_id"]
    assert rt.remote_cursor == 4


def test_a_repeated_id_inside_one_page(seq, tmp_path):
    rt = runtime(seq.url, tmp_path)
    eid = str(uuid.uuid4())
    seq.answer({"events": [pulled(1, event_id=eid), pulled(2, event_id=eid, entity_id="Z")], "headSequence": 2})
    try:
        rt.pull()
    except RuntimeError as e:
        assert str(e).startswith("Failed to pull sync events: transport error: ")
        assert rt.buffered_count == 0
        return
    assert ids_of(rt.buffered_events()) == [eid]


@pytest.mark.parametrize("replayed_seq, superseded", [(2, False), (3, False), (4, True)])
def test_only_events_above_the_cursor_supersede_local_ones(seq, tmp_path, replayed_seq, superseded):
    rt = runtime(seq.url, tmp_path)
    seq.answer({"events": [pulled(i, entity_id=f"P{i}") for i in (1, 2, 3)], "headSequence": 3})
    rt.pull()
    rt.record("order.updated", "order", "LOCAL", "{}", signature="s")
    seq.answer({"events": [pulled(replayed_seq, entity_id="LOCAL")], "headSequence": max(3, replayed_seq)})
    try:
        rt.pull()
    except RuntimeError:
        pass
    assert rt.pending_count == (0 if superseded else 1)


# ---------------------------------------------------------------- time-outs

@pytest.mark.parametrize("key, value, text", [
    ("request_timeout_ms", 0, "request_timeout_ms must be greater than 0"),
    ("connect_timeout_ms", 0, "connect_timeout_ms must be greater than 0"),
    ("request_timeout_ms", 2 ** 63, "request_timeout_ms must be at most 4294967295"),
    ("connect_timeout_ms", 2 ** 63, "connect_timeout_ms must be at most 4294967295"),
])
def test_time_outs_out_of_range_are_refused(tmp_path, key, value, text):
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(config("http://127.0.0.1:9", tmp_path, **{key: value}))
    assert str(e.value) in ("Failed to parse sync runtime config: invalid config: " + text,
                            "Failed to initialize sync runtime: invalid config: " + text)
    assert not (tmp_path / "sync").exists()


@pytest.mark.parametrize("name, value, text", [
    ("REQUEST_TIMEOUT_MS", "0", "request_timeout_ms must be greater than 0"),
    ("CONNECT_TIMEOUT_MS", "9223372036854775808", "connect_timeout_ms must be at most 4294967295"),
])
def test_time_outs_from_the_environment(monkeypatch, tmp_path, name, value, text):
    base = {"SEQUENCER_BASE_URL": "http://127.0.0.1:9", "AGENT_ID": "a", "TENANT_ID": "t",
            "STORE_ID": "s", "OUTBOX_PATH": str(tmp_path / "sync" / "o.json")}
    for k_, v in base.items():
        monkeypatch.setenv("R25X_" + k_, v)
    monkeypatch.setenv("R25X_" + name, value)
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime.from_env("R25X_")
    assert str(e.value) == "Failed to load sync runtime config: invalid config: " + text


@pytest.mark.parametrize("odd", range(4))
def test_a_cut_failure_body_stays_text(seq, tmp_path, odd):
    # The quoted prefix may end inside a multi-byte character.
    seq.answer(("a" * odd + "é" * 5000).encode(), status=500)
    with pytest.raises(RuntimeError) as e:
        runtime(seq.url, tmp_path).healthcheck()
    msg = str(e.value)
    assert msg.startswith("Healthcheck failed: transport error: sequencer request failed: 500 Internal Server Error "
                          + "a" * odd + "é")
    assert len(msg) < 4096
    msg.encode("utf-8")


def test_a_proxy_from_the_environment_skips_a_loopback_sequencer(seq, proxy, tmp_path, monkeypatch):
    seq.always(b"ok")
    env = {"SEQUENCER_BASE_URL": seq.url, "AGENT_ID": "a", "TENANT_ID": "t", "STORE_ID": "s",
           "API_KEY": "kr_env-secret", "PROXY_URL": proxy.url, "OUTBOX_PATH": str(tmp_path / "sync" / "o.json")}
    for name, value in env.items():
        monkeypatch.setenv("R25P_" + name, value)
    rt = k.SyncRuntime.from_env("R25P_")
    assert rt.healthcheck() is True
    assert proxy.requests == []
    assert seq.requests[-1]["headers"]["x-api-key"] == "kr_env-secret"
