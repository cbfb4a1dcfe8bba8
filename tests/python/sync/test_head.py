"""Remote head refresh: signed commitments verified under the signer trust,
unsigned metadata refused by default."""

import json

import pytest

import kestrune_embedded as k

from sync_support import Signer, engine_config, runtime_config

ROOT = "ab" * 32


def runtime(sequencer, tmp_path, trust=None):
    engine = engine_config(tmp_path, commitment_trust=trust or {})
    return k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine))


def test_plain_head(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    sequencer.answer({"headSequence": 5})
    assert rt.refresh_remote_head_json() == '{"remote_head":5}'
    req = sequencer.last()
    assert req["path"] == "/api/v1/head" and req["query"] == {"tenant_id": "tenant-1", "store_id": "store-1"}
    assert rt.remote_head == 5 and rt.lag == 5


def test_unsigned_metadata_is_refused_by_default(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    sequencer.answer({"headSequence": 5, "stateRoot": "ab"})
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value).startswith(
        "Failed to refresh remote head: trust error: remote head 5 included commitment metadata "
        "(state_root / commitment id) but no signed manifest; the default trust policy fails closed")
    assert rt.remote_head == 0


def test_unsigned_metadata_allowed_with_a_warning(sequencer, tmp_path, capfd):
    rt = runtime(sequencer, tmp_path, trust={"require_manifest": False})
    capfd.readouterr()
    sequencer.answer({"headSequence": 5, "stateRoot": "ab"})
    head = rt.refresh_remote_head()
    assert (head.remote_head, head.state_root) == (5, "ab")
    assert "WARN kestrune_sync: recording UNAUTHENTICATED remote head 5 " in capfd.readouterr().err


def test_pinned_key_verifies(sequencer, tmp_path, signer):
    rt = runtime(sequencer, tmp_path, trust={"trusted_signer_public_keys": ["0X" + signer.public_hex.upper()]})
    sequencer.answer({"headSequence": 9, "latestCommitment": signer.commitment("c1", 9, ROOT, previous="c0")})
    head = rt.refresh_remote_head()
    assert (head.remote_head, head.state_root, head.last_commitment_id) == (9, ROOT, "c1")
    sequencer.answer({"headSequence": 9, "latestCommitment": signer.commitment("c1", 9, ROOT, previous="c0")})
    doc = json.loads(rt.refresh_remote_head_json())
    manifest = doc["commitment_manifest"]
    assert manifest["commitment_id"] == "c1" and manifest["issued_at"] == "2025-01-02T03:04:05.120Z"
    assert "verified_at" not in manifest and manifest["previous_commitment_id"] == "c0"
    snap = json.loads(rt.snapshot_json())
    assert [m["commitment_id"] for m in snap["verified_commitment_manifests"]] == ["c1"]


@pytest.mark.parametrize(
    "trust, make, message",
    [
        ({}, lambda s, o: s.commitment("c1", 9, ROOT),
         "commitment manifest `c1` rejected: no commitment signer keys are pinned, and the default trust policy fails closed"),
        ({"trusted_signer_public_keys": ["cd" * 32]}, lambda s, o: s.commitment("c1", 9, ROOT),
         "commitment manifest `c1` public key is not in the trusted key allowlist"),
        ({"signer_trust": "allow_any_signer", "trusted_signer_ids": ["other"]}, lambda s, o: s.commitment("c1", 9, ROOT),
         "commitment manifest `c1` signer `seq-signer` is not in the trusted signer allowlist"),
        ({"signer_trust": "allow_any_signer"}, lambda s, o: s.commitment("c1", 9, ROOT, tamper=True),
         "remote commitment manifest `c1` failed verification: signature verification failed for commitment `c1`"),
        ({"signer_trust": "allow_any_signer"}, lambda s, o: s.commitment("c1", 8, ROOT),
         "remote commitment manifest `c1` failed verification: remote head mismatch for commitment `c1`: expected 9, got 8"),
        ({"signer_trust": "allow_any_signer"}, lambda s, o: {**s.commitment("c1", 9, ROOT), "signatureScheme": "Ed25519"},
         "remote commitment manifest `c1` failed verification: unsupported commitment signature scheme `Ed25519`"),
        ({"signer_trust": "allow_any_signer"}, lambda s, o: {**s.commitment("c1", 9, ROOT), "stateRoot": "0X" + ROOT},
         "remote commitment manifest `c1` failed verification: invalid hex in `state_root` for commitment `c1`"),
    ],
)
def test_trust_refusals(sequencer, tmp_path, signer, trust, make, message):
    rt = runtime(sequencer, tmp_path, trust=trust)
    sequencer.answer({"headSequence": 9, "latestCommitment": make(signer, None)})
    with pytest.raises(RuntimeError) as e:
        rt.refresh_remote_head()
    assert str(e.value).startswith("Failed to refresh remote head: trust error: " + message)
    assert rt.remote_head == 0 and rt.last_commitment_id is None


def test_trust_on_first_use(sequencer, tmp_path, signer):
    rt = runtime(sequencer, tmp_path, trust={"signer_trust": "trust_on_first_use"})
    sequencer.answer({"headSequence": 1, "latestCommitment": signer.commitment("c1", 1, ROOT)})
    rt.refresh_remote_head()
    rotated = Signer(signer.signer_id)
    sequencer.answer({"headSequence": 2, "latestCommitment": rotated.commitment("c2", 2, ROOT)})
    with pytest.raises(RuntimeError, match="presented a key that differs from the key pinned on first use"):
        rt.refresh_remote_head()
    stranger = Signer("stranger")
    sequencer.answer({"headSequence": 2, "latestCommitment": stranger.commitment("c2", 2, ROOT)})
    with pytest.raises(RuntimeError, match="signer `stranger` is unknown and a first-use signer key is already pinned"):
        rt.refresh_remote_head()
    assert rt.remote_head == 1
    state = json.loads((tmp_path / "sync" / "outbox.state.json").read_text())
    assert state["tofu_signer_pins"] == {"seq-signer": signer.public_hex}


def test_head_decoding_failures(sequencer, tmp_path):
    rt = runtime(sequencer, tmp_path)
    for body, message in [
        ('{"headSequence": -1}', "failed to decode sequencer head response: error decoding response body"),
        ({"latestCommitment": {"batchId": "c1", "signerId": "s"}},
         "latest commitment `c1` is missing state_root required for signed manifest"),
    ]:
        sequencer.answer(body)
        with pytest.raises(RuntimeError) as e:
            rt.refresh_remote_head()
        assert str(e.value) == "Failed to refresh remote head: transport error: " + message
