import json

import pytest
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

import kestrune_embedded as k
from sync_checks_support import ScriptedSequencer, runtime_json, signed_head

SR = k.SyncRuntime
PREFIX = "Failed to refresh remote head: trust error: "


@pytest.fixture
def seq():
    s = ScriptedSequencer()
    yield s
    s.close()


def test_pinned_key_accepts_signed_head(tmp_path, seq):
    key = Ed25519PrivateKey.generate()
    answer, pub = signed_head(key, previous="c0")
    rt = SR(runtime_json(tmp_path, base_url=seq.url,
                         commitment_trust={"trusted_signer_public_keys": ["0X" + pub.upper()]}))
    seq.queue(200, answer)
    out = json.loads(rt.refresh_remote_head_json())
    assert list(out) == ["remote_head", "state_root", "last_commitment_id", "commitment_manifest"]
    assert out["remote_head"] == 5 and out["last_commitment_id"] == "c1"
    m = out["commitment_manifest"]
    assert list(m) == ["commitment_id", "previous_commitment_id", "state_root", "remote_head", "signer_id",
                       "signature_scheme", "signer_public_key", "signature", "issued_at"]
    assert m["issued_at"] == "2025-01-02T03:04:05.120Z" and m["signature_scheme"] == "ed25519"
    assert rt.remote_head == 5 and rt.last_commitment_id == "c1" and rt.remote_state_root == "ab" * 32
    snap = json.loads(rt.snapshot_json())
    assert [v["commitment_id"] for v in snap["verified_commitment_manifests"]] == ["c1"]


def test_default_policy_refuses_any_signed_head(tmp_path, seq):
    key = Ed25519PrivateKey.generate()
    answer, _ = signed_head(key)
    rt = SR(runtime_json(tmp_path, base_url=seq.url))
    seq.queue(200, answer)
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == PREFIX + (
        "commitment manifest `c1` rejected: no commitment signer keys are pinned, and the default trust policy "
        "fails closed because the manifest supplies its own public key; pin the sequencer key with "
        "`SyncConfig::with_trusted_commitment_signer_public_key(..)`, or explicitly opt into "
        "`with_commitment_trust_on_first_use()` or `with_allow_any_commitment_signer()`")
    assert rt.remote_head == 0


@pytest.mark.parametrize("over, text", [
    ({"signatureScheme": "Ed25519"}, "unsupported commitment signature scheme `Ed25519`"),
    ({"stateRoot": "0X" + "ab" * 32}, "invalid hex in `state_root` for commitment `c1`"),
    ({"signature": "00" * 64}, "signature verification failed for commitment `c1`"),
])
def test_verification_failures(tmp_path, seq, over, text):
    key = Ed25519PrivateKey.generate()
    answer, pub = signed_head(key)
    answer["latestCommitment"].update(over)
    rt = SR(runtime_json(tmp_path, base_url=seq.url, commitment_trust={"signer_trust": "allow_any_signer"}))
    seq.queue(200, answer)
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == PREFIX + "remote commitment manifest `c1` failed verification: " + text


def test_trust_on_first_use_pins_then_refuses_rotation(tmp_path, seq):
    k1, k2 = Ed25519PrivateKey.generate(), Ed25519PrivateKey.generate()
    rt = SR(runtime_json(tmp_path, base_url=seq.url, commitment_trust={"signer_trust": "trust_on_first_use"}))
    seq.queue(200, signed_head(k1)[0])
    assert rt.refresh_remote_head().remote_head == 5
    seq.queue(200, signed_head(k2, commitment_id="c2", head=6)[0])
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == PREFIX + (
        "commitment manifest `c2` signer `seq-1` presented a key that differs from the key pinned on first use; "
        "refusing signer key rotation — pin the new key explicitly with "
        "`SyncConfig::with_trusted_commitment_signer_public_key(..)` if the rotation is legitimate")
    seq.queue(200, signed_head(k2, commitment_id="c3", head=6, signer="seq-2")[0])
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == PREFIX + (
        "commitment manifest `c3` signer `seq-2` is unknown and a first-use signer key is already pinned; pin "
        "additional keys explicitly with `SyncConfig::with_trusted_commitment_signer_public_key(..)`")
    # the pin survives a reopen
    del rt
    rt = SR(runtime_json(tmp_path, base_url=seq.url, commitment_trust={"signer_trust": "trust_on_first_use"}))
    seq.queue(200, signed_head(k2, commitment_id="c4", head=7)[0])
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert "presented a key that differs from the key pinned on first use" in str(e.value)


def test_signer_id_allowlist_applies_to_allow_any(tmp_path, seq):
    key = Ed25519PrivateKey.generate()
    rt = SR(runtime_json(tmp_path, base_url=seq.url, commitment_trust={
        "signer_trust": "allow_any_signer", "trusted_signer_ids": ["other"]}))
    seq.queue(200, signed_head(key)[0])
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value) == PREFIX + "commitment manifest `c1` signer `seq-1` is not in the trusted signer allowlist"
