"""A page holding an event the runtime cannot read applies nothing, and its
refusal names the event (its sequence, and its place in the page, which is
all there is when the sequence itself cannot be read) and what in it failed:
what the operator asks the sequencer's owner to cut. The page is served as
text, so that it can hold what JSON writers refuse to write."""
import json

import pytest

import kestrune_embedded as k
from sync_support import engine_config, envelope, runtime_config

PREFIX = ("Failed to pull sync events: transport error: failed to decode sequencer pull response: "
          "error decoding response body: ")
CUT = ", and the sequencer must cut it"
AT_8 = "the event at sequence 8 (event 2 of the page) cannot be read: "


def page(second):
    """A page of a readable event at sequence 7, then `second`, the JSON text
    of an envelope's member list in which BAD stands for the faulty member."""
    good = json.dumps(envelope(7))
    bad = json.dumps(envelope(8, payload={}))[:-2]  # '{"envelope": {...' open at its end
    return '{"events": [' + good + ", " + bad + ", " + second + '}}], "headSequence": 8}'


DEEP = "[" * 124 + "1" + "]" * 124


@pytest.mark.parametrize("second, refusal", [
    ('"agent_key_id": 4294967296', AT_8 + "`agent_key_id` is not an integer from 0 to 4294967295, or null"),
    ('"agentKeyId": -1', AT_8 + "`agent_key_id` is not an integer from 0 to 4294967295, or null"),
    ('"agent_signature_scheme": 2147483648',
     AT_8 + "`agent_signature_scheme` is not an integer from -2147483648 to 2147483647, or null"),
    ('"base_version": 1.0', AT_8 + "`base_version` is not an integer from 0 to 18446744073709551615, or null"),
    ('"base_version": Infinity', AT_8 + "`base_version` cannot be read as JSON (expected value)"),
    ('"base_version": 1e999', AT_8 + "`base_version` cannot be read as JSON (number out of range)"),
    ('"command_id": 7', AT_8 + "`command_id` is not a text or null"),
    ('"kernel": {"policy": 5}', AT_8 + "`kernel` is not kernel metadata (invalid type: integer `5`, expected "
                                       "struct PolicyCheckpoint)"),
    ('"entity_id": "A\\ud800"', AT_8 + "`entity_id` cannot be read as JSON (unexpected end of hex escape)"),
    ('"payload": ' + DEEP, AT_8 + "`payload` nests arrays and objects deeper than a page may hold (127 levels in "
                                  "all, 123 within a member of an envelope)"),
    ('"agent_key_id": 1, "agent_key_id": 2', AT_8 + "`agent_key_id` is given twice"),
    # Where the sequence cannot be read, the event's place in the page is all there is.
    ('"sequence_number": "8", "payload": NaN',
     "event 2 of the page cannot be read: `payload` cannot be read as JSON (expected value)"),
    ('"sequence_number": "8"',
     "event 2 of the page cannot be read: `sequence_number` is not an integer from 0 to 18446744073709551615, "
     "or null"),
], ids=["key-id-2^32", "key-id-negative", "scheme-2^31", "version-float", "version-infinity", "version-1e999",
        "command-id-number", "kernel-policy-number", "lone-surrogate", "payload-124-levels", "member-twice",
        "no-sequence-unparsable", "no-sequence"])
def test_an_unreadable_page_names_the_event_and_its_member(sequencer, tmp_path, second, refusal):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path)))
    # The faulty member comes last, after the envelope's sequence_number.
    text = page(second).replace('"sequence_number": 8, ', "", 1) if '"sequence_number"' in second else page(second)
    sequencer.answer(text)
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == PREFIX + refusal + CUT
    assert (rt.buffered_count, rt.remote_cursor) == (0, 0)  # not even the readable event before it


@pytest.mark.parametrize("item, refusal", [
    ("5", "event 2 of the page cannot be read: it is not an object with an `envelope` object"),
    ('{"envelope": {}, "sequencedAt": "x", "sequenced_at": "y"}', "event 2 of the page cannot be read: "
                                                                   "`sequenced_at` is given twice"),
])
def test_an_event_without_a_readable_envelope_is_named_by_its_place(sequencer, tmp_path, item, refusal):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path)))
    sequencer.answer('{"events": [' + json.dumps(envelope(7)) + ", " + item + "]}")
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert str(e.value) == PREFIX + refusal + CUT
    assert rt.buffered_count == 0


def test_a_timestamp_refusal_names_the_event_and_quotes_a_bounded_text(sequencer, tmp_path):
    rt = k.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path)))
    week = "2026-W01-1T00:00:00+00:00"
    long = "2026-01-01T00:00:00+00:00 Bearer " + "t0ken" * 100
    sequencer.answer({"events": [envelope(7), envelope(8, created_at=week)]})
    with pytest.raises(RuntimeError) as e:
        rt.full_sync()
    assert str(e.value) == (
        f"Failed to perform full sync: transport error: sequencer event had an invalid timestamp `{week}`: "
        "input contains invalid characters: `created_at` of the event at sequence 8 (event 2 of the page)" + CUT)
    sequencer.answer({"events": [envelope(7, created_at=long)]})
    with pytest.raises(RuntimeError) as e:
        rt.pull()
    assert "t0ken" not in str(e.value) and len(str(e.value)) < 400, str(e.value)
    assert rt.buffered_count == 0
