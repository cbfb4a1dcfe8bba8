"""Construction from JSON, a file and the environment, with every
"invalid config: ..." rule, and the sequencer URL rules."""

import json
import os
import re

import pytest

import kestrune_embedded as k

from sync_support import engine_config, runtime_config

BASE = "http://127.0.0.1:9"


def doc(tmp_path, engine=None, **top):
    d = {"engine": engine_config(tmp_path, **(engine or {})), "sequencer_base_url": BASE, "agent_key_id": 0}
    d.update(top)
    return d


@pytest.mark.parametrize(
    "engine, top, message",
    [
        ({"agent_id": "  "}, {}, "invalid config: agent_id must not be empty"),
        ({"tenant_id": ""}, {}, "invalid config: tenant_id must not be empty"),
        ({"store_id": "\u3000"}, {}, "invalid config: store_id must not be empty"),
        ({"buffer_capacity": 0}, {}, "invalid config: buffer_capacity must be greater than 0"),
        ({"batch_size": 0}, {}, "invalid config: batch_size must be greater than 0"),
        ({"outbox_capacity": 0}, {}, "invalid config: outbox_capacity must be greater than 0"),
        ({"confirmation_capacity": 0}, {}, "invalid config: confirmation_capacity must be greater than 0"),
        ({"outbox_path": "   "}, {}, "invalid config: outbox_path must not be empty when provided"),
        ({"state_path": " "}, {}, "invalid config: state_path must not be empty when provided"),
        ({"commitment_trust": {"trusted_signer_ids": ["a", " "]}}, {},
         "invalid config: trusted commitment signer ids must not be empty"),
        ({"commitment_trust": {"trusted_signer_public_keys": [""]}}, {},
         "invalid config: trusted commitment signer public keys must not be empty"),
        ({}, {"sequencer_base_url": " "}, "invalid config: sequencer_base_url must not be empty"),
        ({}, {"auth": {"type": "api_key", "value": " "}}, "invalid config: sync runtime api key must not be empty"),
        ({}, {"auth": {"value": "", "type": "bearer_token"}},
         "invalid config: sync runtime bearer token must not be empty"),
        # time-outs libcurl would take as none, or would cut
        ({}, {"connect_timeout_ms": 0}, "invalid config: connect_timeout_ms must be greater than 0"),
        ({}, {"request_timeout_ms": 0}, "invalid config: request_timeout_ms must be greater than 0"),
        ({}, {"request_timeout_ms": 2**63}, "invalid config: request_timeout_ms must be at most 4294967295"),
        ({}, {"connect_timeout_ms": 2**32}, "invalid config: connect_timeout_ms must be at most 4294967295"),
        ({}, {"request_timeout_ms": 2**64 - 1}, "invalid config: request_timeout_ms must be at most 4294967295"),
        # the first failing rule wins
        ({"agent_id": "", "buffer_capacity": 0}, {}, "invalid config: agent_id must not be empty"),
    ],
)
def test_invalid_config_rules(tmp_path, engine, top, message):
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(json.dumps(doc(tmp_path, engine, **top)))
    assert str(e.value) == "Failed to parse sync runtime config: " + message
    assert not (tmp_path / "sync").exists()


@pytest.mark.parametrize(
    "text, start",
    [
        ("{", "Failed to parse sync runtime config: serialization error: "),
        ('{"engine": 1}', "Failed to parse sync runtime config: serialization error: invalid type: integer `1`, expected struct SyncConfig"),
    ],
)
def test_unreadable_documents(text, start):
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(text)
    assert str(e.value).startswith(start)


def test_reading_rules(tmp_path):
    d = doc(tmp_path)
    del d["agent_key_id"]
    with pytest.raises(RuntimeError, match=r"missing field `agent_key_id` at line 1 column \d+"):
        k.SyncRuntime(json.dumps(d))
    for bad in (4294967296, -1):
        d = doc(tmp_path, agent_key_id=bad)
        with pytest.raises(RuntimeError, match="serialization error"):
            k.SyncRuntime(json.dumps(d))
    d = doc(tmp_path, auth={"type": "API_KEY", "value": "x"})
    with pytest.raises(RuntimeError, match="unknown variant for `auth.type`, expected `api_key` or `bearer_token`"):
        k.SyncRuntime(json.dumps(d))
    d = doc(tmp_path, engine={"commitment_trust": {"signer_trust": "Pinned_Keys"}})
    with pytest.raises(RuntimeError, match="unknown variant `Pinned_Keys`, expected one of `pinned_keys`"):
        k.SyncRuntime(json.dumps(d))
    text = json.dumps(doc(tmp_path))[:-1] + ', "agent_key_id": 1}'
    with pytest.raises(RuntimeError, match="duplicate field `agent_key_id`"):
        k.SyncRuntime(text)


@pytest.mark.parametrize(
    "auth, text",
    [
        ({"type": "api_key", "value": 8675309}, "invalid type for `auth.value`, expected a string"),
        ({"type": "bearer_token", "value": 86.75309}, "invalid type for `auth.value`, expected a string"),
        (["api_key", 8675309], "invalid type for `auth.value`, expected a string"),
        ("kr_8675309", "invalid type for `auth`, expected adjacently tagged enum SyncRuntimeAuth"),
        (8675309, "invalid type for `auth`, expected adjacently tagged enum SyncRuntimeAuth"),
        ({"type": 8675309, "value": "x"}, "invalid type for `auth.type`, expected string or map"),
        ({"type": {"api_key": "kr_8675309"}, "value": "x"}, "invalid type for `auth.type`, expected unit"),
    ],
)
def test_a_mistyped_credential_is_not_quoted(tmp_path, auth, text):
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(json.dumps(doc(tmp_path, auth=auth)))
    message = str(e.value)
    assert re.fullmatch(
        re.escape("Failed to parse sync runtime config: serialization error: " + text) + r" at line 1 column \d+",
        message), message
    assert "8675309" not in message


def test_the_longest_time_outs_are_taken(tmp_path):
    rt = k.SyncRuntime(json.dumps(doc(tmp_path, connect_timeout_ms=2**32 - 1, request_timeout_ms=2**32 - 1)))
    assert rt.initialized


def test_array_form_and_defaults(tmp_path):
    engine = engine_config(tmp_path)
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(json.dumps([engine, BASE, None]))
    assert str(e.value).startswith(
        "Failed to parse sync runtime config: serialization error: "
        "invalid length 3, expected struct SyncRuntimeConfig with 4 elements")
    arr = [engine, BASE, None, 7]
    rt = k.SyncRuntime(json.dumps(arr))
    assert rt.initialized and rt.pending_count == 0
    # A document without auth, paths or trust reads with the defaults.
    rt = k.SyncRuntime(json.dumps(doc(tmp_path, engine={"outbox_path": None}, auth=None)))
    assert rt.local_head == 0


def test_from_file(tmp_path):
    path = tmp_path / "config.json"
    path.write_text(json.dumps(doc(tmp_path)))
    rt = k.SyncRuntime.from_file(str(path))
    assert rt.initialized
    missing = tmp_path / "nope.json"
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime.from_file(path=str(missing))
    assert str(e.value).startswith(
        f"Failed to load sync runtime config: storage error: failed to read sync runtime config `{missing}`: "
    )
    path.write_text("{}")
    with pytest.raises(RuntimeError, match="^Failed to load sync runtime config: serialization error: missing field `engine`"):
        k.SyncRuntime.from_file(str(path))


REQUIRED = {
    "SEQUENCER_BASE_URL": BASE,
    "AGENT_ID": " agent-1 ",
    "TENANT_ID": "t",
    "STORE_ID": "s",
}


def set_env(monkeypatch, prefix, values):
    for name, value in values.items():
        monkeypatch.setenv(prefix + name, value)


def test_env_defaults_and_prefixes(monkeypatch, tmp_path):
    set_env(monkeypatch, "KESTRUNE_SYNC_", REQUIRED)
    rt = k.SyncRuntime.from_env()
    assert rt.initialized and rt.pending_count == 0
    rt = k.SyncRuntime.from_env(None)
    set_env(monkeypatch, "", REQUIRED)
    k.SyncRuntime.from_env("")
    set_env(monkeypatch, "APP", REQUIRED)
    k.SyncRuntime.from_env(prefix="APP")


@pytest.mark.parametrize(
    "extra, message",
    [
        ({"BUFFER_CAPACITY": "-1"}, "environment variable `P_BUFFER_CAPACITY` is invalid: invalid digit found in string"),
        ({"BATCH_SIZE": "1e3"}, "environment variable `P_BATCH_SIZE` is invalid: invalid digit found in string"),
        ({"AGENT_KEY_ID": "4294967296"}, "environment variable `P_AGENT_KEY_ID` is invalid: number too large to fit in target type"),
        ({"BUFFER_CAPACITY": " +0 "}, "invalid config: buffer_capacity must be greater than 0"),
        ({"OUTBOX_PATH": "   "}, "environment variable `P_OUTBOX_PATH` must not be empty"),
        ({"REQUIRE_COMMITMENT_MANIFEST": "TRUE"},
         "environment variable `P_REQUIRE_COMMITMENT_MANIFEST` is invalid: provided string was not `true` or `false`"),
        ({"COMMITMENT_SIGNER_TRUST_MODE": "Trust On First Use"},
         "environment variable `P_COMMITMENT_SIGNER_TRUST_MODE` has unsupported value `trust on first use`; "
         "expected `pinned_keys`, `trust_on_first_use`, or `allow_any_signer`"),
        ({"API_KEY": "a", "BEARER_TOKEN": "b"},
         "environment variables `P_API_KEY` and `P_BEARER_TOKEN` are mutually exclusive"),
        ({"API_KEY": " ", "BEARER_TOKEN": "b"}, "environment variable `P_API_KEY` must not be empty"),
        ({"REQUEST_TIMEOUT_MS": "9223372036854775808"}, "request_timeout_ms must be at most 4294967295"),
        ({"CONNECT_TIMEOUT_MS": "0"}, "connect_timeout_ms must be greater than 0"),
    ],
)
def test_env_rules(monkeypatch, extra, message):
    values = dict(REQUIRED)
    values.update(extra)
    set_env(monkeypatch, "P_", values)
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime.from_env("P_")
    text = str(e.value)
    if not message.startswith("invalid config: "):
        message = "invalid config: " + message
    assert text == "Failed to load sync runtime config: " + message


@pytest.mark.parametrize("name", ["AGENT_ID", "API_KEY", "OUTBOX_PATH"])
def test_env_values_that_are_not_utf8_fail_without_showing_them(monkeypatch, tmp_path, name):
    monkeypatch.chdir(tmp_path)  # a relative outbox path accepted by mistake lands here
    set_env(monkeypatch, "U_", REQUIRED)
    monkeypatch.setitem(os.environb, b"U_" + name.encode(), b"secret-\xff")
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime.from_env("U_")
    assert str(e.value) == (
        f"Failed to load sync runtime config: invalid config: environment variable `U_{name}` is not valid UTF-8"
    )


def test_paths_with_a_nul_byte_are_refused_before_any_file_is_touched(tmp_path):
    # The system calls would stop at the NUL and touch another file, so each
    # path is refused as Python's own file functions refuse it.
    path = tmp_path / "config.json"
    path.write_text(json.dumps(doc(tmp_path)))
    for bad in [str(path) + "\x00.bak", "\x00"]:
        with pytest.raises(ValueError) as e:
            k.SyncRuntime.from_file(bad)
        assert str(e.value) == "embedded null byte"
    for field in ["outbox_path", "state_path"]:
        folder = tmp_path / field
        folder.mkdir()
        bad = str(folder / "x.json") + "\x00.bak"
        # Refused whatever else the document gets wrong.
        for engine in [{field: bad}, {field: bad, "agent_id": " "}]:
            text = json.dumps(doc(folder, engine=engine))
            config_file = tmp_path / f"{field}.json"
            config_file.write_text(text)
            for construct in [lambda: k.SyncRuntime(text), lambda: k.SyncRuntime.from_file(str(config_file))]:
                with pytest.raises(ValueError) as e:
                    construct()
                assert str(e.value) == "embedded null byte"
        assert list(folder.iterdir()) == []


def test_env_missing_reports_first(monkeypatch):
    monkeypatch.setenv("Q_TENANT_ID", "t")
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime.from_env("Q_")
    assert str(e.value) == (
        "Failed to load sync runtime config: invalid config: missing required environment variable `Q_SEQUENCER_BASE_URL`"
    )


def test_env_lists_and_modes(monkeypatch, tmp_path, sequencer, signer):
    values = dict(REQUIRED)
    values.update(
        {
            "SEQUENCER_BASE_URL": sequencer.url,
            "TRUSTED_COMMITMENT_SIGNERS": " x, ,seq-signer ,",
            "TRUSTED_COMMITMENT_PUBLIC_KEYS": ",,",
            "COMMITMENT_SIGNER_TRUST_MODE": "ALLOW-ANY-SIGNER",
            "REQUIRE_COMMITMENT_MANIFEST": " false ",
        }
    )
    set_env(monkeypatch, "E_", values)
    rt = k.SyncRuntime.from_env("E_")
    # allow_any_signer with the id allowlist: the listed signer passes.
    sequencer.answer({"headSequence": 4, "latestCommitment": signer.commitment("c1", 4, "ab" * 32)})
    head = rt.refresh_remote_head()
    assert head.last_commitment_id == "c1"


@pytest.mark.parametrize(
    "url, auth, message",
    [
        ("ftp://host", None, "invalid config: unsupported sequencer URL scheme `ftp`"),
        ("not a url", None, "invalid config: invalid sequencer URL `not a url`: "),
        ("grpc://bad host", None, "invalid config: invalid sequencer URL `grpc://bad host`: "),
        ("http://user:pw@host", None, "invalid config: sequencer URL must not include user information, a query or a fragment"),
        ("http://user:secret@bad host/", None, "invalid config: invalid sequencer URL `http://***@bad host/`: "),
        ("grpcs://user:secret@bad host", None, "invalid config: invalid sequencer URL `grpcs://***@bad host`: "),
        ("user:secret@bad host", None, "invalid config: invalid sequencer URL `***@bad host`: "),
        # A text in the port's place, perhaps a key pasted one field too far, is masked as user information is.
        ("https://seq.example:secret-0123456789/v1", None, "invalid config: invalid sequencer URL `https://seq.example:***/v1`: "),
        ("grpcs://user:secret@[::1]:secret", None, "invalid config: invalid sequencer URL `grpcs://***@[::1]:***`: "),
        # One slash or three after the scheme, backslashes among them, name the host as two do.
        ("https:/sequencer.example.com:secret", None,
         "invalid config: invalid sequencer URL `https:/sequencer.example.com:***`: "),
        ("https:/\\sequencer.example.com:secret", None,
         "invalid config: invalid sequencer URL `https:/\\sequencer.example.com:***`: "),
        ("https:///sequencer.example.com:secret", None,
         "invalid config: invalid sequencer URL `https:///sequencer.example.com:***`: "),
        ("http:///user:secret@bad host", None, "invalid config: invalid sequencer URL `http:///***@bad host`: "),
        # The query and the fragment are only shown to be there.
        ("http://bad host/v1?token=secret-0123456789#secret", None,
         "invalid config: invalid sequencer URL `http://bad host/v1?\u2026#\u2026`: "),
        ("https://host/api/?x=1", None, "invalid config: sequencer URL must not include user information, a query or a fragment"),
        ("https://host/#f", None, "invalid config: sequencer URL must not include user information, a query or a fragment"),
        ("http://sequencer.example", {"type": "api_key", "value": "kr_secret"},
         "invalid config: sequencer URL must use https when credentials are configured"),
        ("grpc://sequencer.example", {"type": "bearer_token", "value": "tok-secret"},
         "invalid config: sequencer URL must use https when credentials are configured"),
    ],
)
def test_base_url_rules(tmp_path, url, auth, message):
    with pytest.raises(RuntimeError) as e:
        k.SyncRuntime(runtime_config(url, tmp_path, auth=auth))
    text = str(e.value)
    assert text.startswith("Failed to initialize sync runtime: " + message)
    assert "secret" not in text
    # Nothing is created on disk before the URL is accepted.
    assert not (tmp_path / "sync").exists()


@pytest.mark.parametrize("url", ["http://127.0.0.1:9", "http://localhost:9", "http://[::1]:9", "https://host:8443/root/"])
def test_credentials_allowed_on_https_and_loopback(tmp_path, url):
    rt = k.SyncRuntime(runtime_config(url, tmp_path, auth={"type": "api_key", "value": "kr_x"}))
    assert rt.initialized


def test_trust_downgrade_warns_once(tmp_path, capfd):
    engine = engine_config(tmp_path, commitment_trust={"signer_trust": "trust_on_first_use"})
    k.SyncRuntime(runtime_config(BASE, tmp_path, engine=engine))
    err = capfd.readouterr().err
    assert err.count("WARN kestrune_sync: commitment trust weakened by configuration (trust_on_first_use)") == 1
    k.SyncRuntime(runtime_config(BASE, tmp_path / "b"))
    assert "WARN" not in capfd.readouterr().err
