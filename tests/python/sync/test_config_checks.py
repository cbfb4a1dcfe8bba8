import json

import pytest

import kestrune_embedded as k
from sync_checks_support import engine_config, runtime_json

SR = k.SyncRuntime
PARSE = "Failed to parse sync runtime config: "
INIT = "Failed to initialize sync runtime: "
LOAD = "Failed to load sync runtime config: "


def _doc(tmp_path, **engine):
    return {"engine": engine_config(tmp_path, **engine), "sequencer_base_url": "http://127.0.0.1:9", "agent_key_id": 1}


@pytest.mark.parametrize("engine, message", [
    ({"agent_id": "  "}, "agent_id must not be empty"),
    ({"tenant_id": ""}, "tenant_id must not be empty"),
    ({"store_id": "\u3000"}, "store_id must not be empty"),
    ({"buffer_capacity": 0}, "buffer_capacity must be greater than 0"),
    ({"batch_size": 0}, "batch_size must be greater than 0"),
    ({"outbox_capacity": 0}, "outbox_capacity must be greater than 0"),
    ({"confirmation_capacity": 0}, "confirmation_capacity must be greater than 0"),
    ({"outbox_path": "   "}, "outbox_path must not be empty when provided"),
    ({"state_path": " "}, "state_path must not be empty when provided"),
    ({"commitment_trust": {"trusted_signer_ids": ["a", " "]}}, "trusted commitment signer ids must not be empty"),
    ({"commitment_trust": {"trusted_signer_public_keys": [""]}}, "trusted commitment signer public keys must not be empty"),
    ({"agent_id": " ", "buffer_capacity": 0}, "agent_id must not be empty"),
])
def test_validation_rules(tmp_path, engine, message):
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps(_doc(tmp_path, **engine)))
    assert str(e.value) == PARSE + "invalid config: " + message


@pytest.mark.parametrize("url, auth, message", [
    ("  ", None, "sequencer_base_url must not be empty"),
    ("http://127.0.0.1:9", {"type": "api_key", "value": " "}, "sync runtime api key must not be empty"),
    ("http://127.0.0.1:9", {"type": "bearer_token", "value": ""}, "sync runtime bearer token must not be empty"),
])
def test_runtime_validation_rules(tmp_path, url, auth, message):
    doc = _doc(tmp_path)
    doc["sequencer_base_url"] = url
    doc["auth"] = auth
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps(doc))
    assert str(e.value) == PARSE + "invalid config: " + message


def test_missing_agent_key_id(tmp_path):
    doc = _doc(tmp_path)
    del doc["agent_key_id"]
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps(doc))
    msg = str(e.value)
    assert msg.startswith(PARSE + "serialization error: missing field `agent_key_id` at line 1 column ")


def test_first_missing_engine_field_in_declaration_order(tmp_path):
    doc = _doc(tmp_path)
    del doc["engine"]["outbox_capacity"]
    del doc["engine"]["tenant_id"]
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps(doc))
    assert "missing field `tenant_id` at line" in str(e.value)


def test_duplicate_field_and_trailing(tmp_path):
    text = json.dumps(_doc(tmp_path))
    with pytest.raises(RuntimeError) as e:
        SR(text[:-1] + ', "agent_key_id": 2}')
    assert "serialization error: duplicate field `agent_key_id` at line" in str(e.value)
    with pytest.raises(RuntimeError) as e:
        SR(text + " x")
    assert "serialization error: trailing characters at line" in str(e.value)


def test_unknown_variants(tmp_path):
    doc = _doc(tmp_path)
    doc["auth"] = {"type": "API_KEY", "value": "x"}
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps(doc))
    # The auth object holds the credential, so what it names is not quoted.
    assert "unknown variant for `auth.type`, expected `api_key` or `bearer_token`" in str(e.value)
    assert "API_KEY" not in str(e.value)
    doc = _doc(tmp_path, commitment_trust={"signer_trust": "Pinned_Keys"})
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps(doc))
    assert ("unknown variant `Pinned_Keys`, expected one of `pinned_keys`, `trust_on_first_use`, `allow_any_signer`"
            in str(e.value))


def test_array_forms(tmp_path):
    eng = engine_config(tmp_path)
    arr = [eng["agent_id"], eng["tenant_id"], eng["store_id"], 10, 10, 10, eng["outbox_path"], eng["state_path"]]
    rt = SR(json.dumps([arr, "http://127.0.0.1:9", None, 7]))
    assert rt.pending_count == 0
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps([arr, "http://127.0.0.1:9", None]))
    assert "invalid length 3, expected struct SyncRuntimeConfig with 4 elements" in str(e.value)
    with pytest.raises(RuntimeError) as e:
        SR(json.dumps([arr[:5], "http://127.0.0.1:9", None, 7]))
    assert "invalid length 5, expected struct SyncConfig with 10 elements" in str(e.value)


def test_auth_value_before_type_and_extra_keys(tmp_path):
    doc = _doc(tmp_path)
    doc["auth"] = {"value": "kr_x", "extra": [1], "type": "api_key"}
    doc["unknown"] = {"x": 1}
    SR(json.dumps(doc))


def test_agent_key_id_range(tmp_path):
    for v in (4294967296, -1):
        doc = _doc(tmp_path)
        doc["agent_key_id"] = v
        with pytest.raises(RuntimeError) as e:
            SR(json.dumps(doc))
        assert str(e.value).startswith(PARSE + "serialization error: ")


@pytest.mark.parametrize("url, message", [
    ("ftp://host", "unsupported sequencer URL scheme `ftp`"),
])
def test_bad_base_url_touches_no_file(tmp_path, url, message):
    with pytest.raises(RuntimeError) as e:
        SR(runtime_json(tmp_path, base_url=url))
    assert str(e.value) == INIT + "invalid config: " + message
    assert not (tmp_path / "outbox.json").exists()
    assert not (tmp_path / "state.json").exists()


@pytest.mark.parametrize("url", ["not a url", "grpc://bad host"])
def test_invalid_url_quotes_text_before_rewrite(tmp_path, url):
    with pytest.raises(RuntimeError) as e:
        SR(runtime_json(tmp_path, base_url=url))
    assert str(e.value).startswith(INIT + "invalid config: invalid sequencer URL `%s`: " % url)


def test_from_file_missing(tmp_path):
    path = tmp_path / "nope.json"
    with pytest.raises(RuntimeError) as e:
        SR.from_file(str(path))
    assert str(e.value).startswith(LOAD + "storage error: failed to read sync runtime config `%s`: " % path)


def test_from_file_reads(tmp_path):
    path = tmp_path / "c.json"
    path.write_text(runtime_json(tmp_path))
    assert SR.from_file(path=str(path)).pending_count == 0


ENV = {"SEQUENCER_BASE_URL": "http://127.0.0.1:9", "AGENT_ID": "a", "TENANT_ID": "t", "STORE_ID": "s"}


def _env(monkeypatch, tmp_path, prefix, extra=None):
    vals = dict(ENV, OUTBOX_PATH=str(tmp_path / "o.json"), STATE_PATH=str(tmp_path / "s.json"))
    vals.update(extra or {})
    for key, v in vals.items():
        if v is None:
            monkeypatch.delenv(prefix + key, raising=False)
        else:
            monkeypatch.setenv(prefix + key, v)


@pytest.mark.parametrize("extra, message", [
    ({"SEQUENCER_BASE_URL": None, "AGENT_ID": None},
     "missing required environment variable `RVW_SEQUENCER_BASE_URL`"),
    ({"OUTBOX_PATH": "  "}, "environment variable `RVW_OUTBOX_PATH` must not be empty"),
    ({"BUFFER_CAPACITY": "-1"}, "environment variable `RVW_BUFFER_CAPACITY` is invalid: invalid digit found in string"),
    ({"BATCH_SIZE": "1e3"}, "environment variable `RVW_BATCH_SIZE` is invalid: invalid digit found in string"),
    ({"BUFFER_CAPACITY": "0"}, "buffer_capacity must be greater than 0"),
    ({"AGENT_KEY_ID": "4294967296"},
     "environment variable `RVW_AGENT_KEY_ID` is invalid: number too large to fit in target type"),
    ({"REQUIRE_COMMITMENT_MANIFEST": "TRUE"},
     "environment variable `RVW_REQUIRE_COMMITMENT_MANIFEST` is invalid: provided string was not `true` or `false`"),
    ({"COMMITMENT_SIGNER_TRUST_MODE": "Trust On First"},
     "environment variable `RVW_COMMITMENT_SIGNER_TRUST_MODE` has unsupported value `trust on first`; expected "
     "`pinned_keys`, `trust_on_first_use`, or `allow_any_signer`"),
    ({"API_KEY": "k", "BEARER_TOKEN": "b"},
     "environment variables `RVW_API_KEY` and `RVW_BEARER_TOKEN` are mutually exclusive"),
    ({"API_KEY": " ", "BEARER_TOKEN": "b"}, "environment variable `RVW_API_KEY` must not be empty"),
])
def test_from_env_rules(monkeypatch, tmp_path, extra, message):
    _env(monkeypatch, tmp_path, "RVW_", extra)
    with pytest.raises(RuntimeError) as e:
        SR.from_env("RVW_")
    assert str(e.value) == LOAD + "invalid config: " + message


def test_from_env_accepts_forms(monkeypatch, tmp_path):
    _env(monkeypatch, tmp_path, "RVX_", {"BUFFER_CAPACITY": " +5 ", "AGENT_KEY_ID": "4294967295",
                                         "REQUIRE_COMMITMENT_MANIFEST": " false ",
                                         "TRUSTED_COMMITMENT_SIGNERS": "a, b,,c,",
                                         "COMMITMENT_SIGNER_TRUST_MODE": "TRUST-ON-FIRST-USE"})
    assert SR.from_env(prefix="RVX_").pending_count == 0


def test_from_env_default_prefix(monkeypatch, tmp_path):
    for name in list(__import__("os").environ):
        if name.startswith("KESTRUNE_SYNC_"):
            monkeypatch.delenv(name)
    with pytest.raises(RuntimeError) as e:
        SR.from_env()
    assert str(e.value) == LOAD + "invalid config: missing required environment variable `KESTRUNE_SYNC_SEQUENCER_BASE_URL`"
    with pytest.raises(RuntimeError) as e:
        SR.from_env(None)
    assert "`KESTRUNE_SYNC_SEQUENCER_BASE_URL`" in str(e.value)


@pytest.mark.parametrize("url, auth", [
    ("http://example.com", {"type": "api_key", "value": "kr_topsecret"}),
    ("http://10.0.0.1:80", {"type": "bearer_token", "value": "topsecret"}),
    ("grpc://example.com", {"type": "bearer_token", "value": "topsecret"}),
    ("https://user:pw@example.com", None),
    ("https://example.com/?q=1", None),
    ("https://example.com/#f", None),
])
def test_unsafe_base_urls_refused(tmp_path, url, auth):
    with pytest.raises(RuntimeError) as e:
        SR(runtime_json(tmp_path, base_url=url, auth=auth))
    msg = str(e.value)
    assert msg.startswith(INIT + "invalid config: ")
    assert "topsecret" not in msg
    assert not (tmp_path / "outbox.json").exists()


@pytest.mark.parametrize("url", ["http://localhost:9", "http://127.0.0.5:9", "http://[::1]:9", "https://example.com"])
def test_credentials_allowed_on_loopback_or_https(tmp_path, url):
    SR(runtime_json(tmp_path, base_url=url, auth={"type": "api_key", "value": "kr_x"}))
