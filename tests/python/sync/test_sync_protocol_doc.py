"""docs/sync_protocol.md says what the runtime speaks: its python blocks run
and print what the text block after each says, its table of ingest
event members is, member for member and in order, what a push sends for an
event that carries every optional member, and its table of what
record_event_json takes is the event form, required members as marked."""
import json
import re
import subprocess
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke
from stub_and_values_support import stub_doc
from sync_support import engine_config, runtime_config

ROOT = Path(__file__).resolve().parents[3]
DOC = (ROOT / "docs" / "sync_protocol.md").read_text(encoding="utf-8")
FENCE = re.compile(r"^```([A-Za-z]*)\n(.*?)^```\n", re.S | re.M)


def python_blocks():
    """(code, the text block right after it or None)."""
    found = [(m.group(1), m.group(2)) for m in FENCE.finditer(DOC)]
    return [(code, found[i + 1][1] if i + 1 < len(found) and found[i + 1][0] == "text" else None)
            for i, (lang, code) in enumerate(found) if lang == "python"]


@pytest.mark.parametrize("code, expected", python_blocks())
def test_python_block_prints_what_the_page_says(code, expected):
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert expected is not None and done.stdout == expected


def table_after(heading_text):
    """The first column of the first table after `heading_text`, without
    its backticks."""
    rest = DOC[DOC.index(heading_text):]
    rows = re.findall(r"^\| (`[^`]+`)[^|]* \|", rest[rest.index("\n|"):].split("\n\n")[0], re.M)
    return [r.strip("`") for r in rows]


def test_ingest_member_table_is_what_a_push_sends(sequencer, tmp_path):
    rt = ke.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path)))
    rt.record_event_json(json.dumps({
        "id": "6f1c2d3e-4a5b-4c6d-8e7f-a1b2c3d4e5f6", "sequence": 0, "event_type": "sale.recorded",
        "entity_type": "sale", "entity_id": "till-1/1", "payload": {"total": "1.00"}, "hash": "00" * 32,
        "signature": "sig", "agent_signature_scheme": -1, "agent_signature_bundle": {"k": 1},
        "command_id": "cmd-1", "base_version": 3, "source_agent_id": "till-1", "agent_key_id": 9,
        "kernel": {"policy": {"domain": "sales", "decision": "allowed"}}, "timestamp": "2024-05-01T12:00:00.25Z"}))
    sequencer.answer({"eventsAccepted": 1, "headSequence": 1,
                      "receipts": [{"eventId": "6f1c2d3e-4a5b-4c6d-8e7f-a1b2c3d4e5f6", "sequenceNumber": 1}]})
    rt.push()
    sent = sequencer.bodies()[0]["events"][0]
    assert list(sent) == table_after("Members of an ingest event")
    assert sent["created_at"] == "2024-05-01T12:00:00.250+00:00"


def test_lost_events_text_is_what_the_runtime_raises(sequencer, tmp_path):
    section = DOC[DOC.index("## A sequencer that lost events"):]
    said = FENCE.search(section).group(2).strip()
    rt = ke.SyncRuntime(runtime_config(sequencer.url, tmp_path))
    envelope = {"event_id": "6f1c2d3e-4a5b-4c6d-8e7f-a1b2c3d4e5f6", "event_type": "t", "entity_type": "sale",
                "entity_id": "1", "sequence_number": 3, "created_at": "2024-05-01T12:00:00Z"}
    sequencer.answer({"events": [{"envelope": envelope}], "headSequence": 3})
    rt.pull()
    sequencer.answer({"events": [], "headSequence": 1})
    with pytest.raises(RuntimeError) as lost:
        rt.pull()
    assert str(lost.value) == "Failed to pull sync events: " + said.replace("<head>", "1").replace("<sequence>", "3")
    assert (rt.status().remote_rollback_from, rt.status().remote_rollback_to) == (3, 1)


def record_members():
    """(member, required) of the table of what record_event_json takes."""
    rest = DOC[DOC.index("## Recording an event as JSON"):]
    table = rest[rest.index("\n|"):].split("\n\n")[0].strip().splitlines()[2:]
    members = []
    for row in table:
        first, _, required = [cell.strip() for cell in row.strip("|").split(" | ")][:3]
        members += [(name, required.startswith("yes")) for name in re.findall(r"`(\w+)`", first)]
    return members


EVERY_MEMBER = {
    "id": "6f1c2d3e-4a5b-4c6d-8e7f-a1b2c3d4e5f6", "sequence": 0, "sequence_authority": "local_outbox",
    "event_type": "sale.recorded", "entity_type": "sale", "entity_id": "till-1/1", "payload": {"total": "1.00"},
    "hash": "not the payload's hash", "signature": None, "agent_signature_scheme": -1,
    "agent_signature_bundle": {"k": 1}, "command_id": "cmd-1", "base_version": 3, "source_agent_id": "till-1",
    "agent_key_id": 9, "kernel": {"policy": {"domain": "sales", "decision": "allowed"}},
    "timestamp": "2024-05-01T12:00:00Z"}


def test_record_event_json_table_is_the_event_form(tmp_path):
    members = record_members()
    assert [name for name, _ in members] == list(EVERY_MEMBER)
    rt = ke.SyncRuntime(runtime_config("http://127.0.0.1:9", tmp_path, engine=engine_config(tmp_path)))
    assert rt.record_event_json(json.dumps(EVERY_MEMBER)) == 1
    # Unsigned: the push sends nothing and keeps the event whole as a dead letter, which shows its form.
    with pytest.raises(RuntimeError, match="missing an agent signature"):
        rt.push()
    [letter] = json.loads(rt.dead_letters_json())
    kept = letter["event"]
    assert list(kept) == list(EVERY_MEMBER)
    assert kept["hash"] == "not the payload's hash" and kept["sequence"] == 1


@pytest.mark.parametrize("name, required", record_members())
def test_record_event_json_requires_what_the_table_says(tmp_path, name, required):
    rt = ke.SyncRuntime(runtime_config("http://127.0.0.1:9", tmp_path, engine=engine_config(tmp_path)))
    event = {k: v for k, v in EVERY_MEMBER.items() if k != name}
    if required:
        with pytest.raises(ValueError, match=f"^Invalid sync event JSON: missing field `{name}`"):
            rt.record_event_json(json.dumps(event))
        assert rt.pending_count == 0
    else:
        assert rt.record_event_json(json.dumps(event)) == 1


def test_the_reference_names_the_members_record_event_json_requires():
    doc = stub_doc("SyncRuntime.record_event_json")
    required = doc[doc.index("Required: "):doc.index("May be left out or null: ")]
    optional = doc[doc.index("May be left out or null: "):doc.index("Unknown members are skipped")]
    for name, needed in record_members():
        assert re.search(rf"\b{name}\b", required if needed else optional), name
        assert not re.search(rf"\b{name}\b", optional if needed else required), name
    assert "hash is not compared with the payload" in doc and "docs/sync_protocol.md" in doc
