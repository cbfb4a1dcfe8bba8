"""Pages whose answer is larger than the runtime reads (8 MiB): the page is
asked again with fewer events, down to one, every event is taken once and
in order, and only an event that alone cannot fit fails, naming its
sequence number."""

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config

BOUND = 8 * 1024 * 1024


def serve(sequencer, events):
    """The stand-in sequencer serves `events` (sequence n is events[n - 1])
    by `from` and `limit`, as a sequencer must."""

    def page(request):
        if request["path"] != "/api/v1/events":
            return 200, {}, 0.0
        start, limit = int(request["query"]["from"]), int(request["query"]["limit"])
        chosen = events[start - 1:start - 1 + limit]
        more = start - 1 + limit < len(events)
        answer = {"events": chosen, "headSequence": len(events), "hasMore": more}
        if more:
            answer["nextSequence"] = start - 1 + len(chosen)
        return 200, answer, 0.0

    sequencer.respond_with(page)


def asked(sequencer):
    return [(int(r["query"]["from"]), int(r["query"]["limit"])) for r in sequencer.requests
            if r["path"] == "/api/v1/events"]


def runtime(sequencer, tmp_path, batch_size):
    return k.SyncRuntime(runtime_config(sequencer.url, tmp_path,
                                        engine=engine_config(tmp_path, batch_size=batch_size)))


def test_a_page_too_large_is_asked_again_smaller_and_every_event_is_taken_once(sequencer, tmp_path):
    # Ten events of 900 KB (ten of them make a 9 MB page), then twenty small ones.
    events = [envelope(n, entity_id=f"E{n}", payload={"pad": "x" * 900_000} if n <= 10 else {"n": n})
              for n in range(1, 31)]
    serve(sequencer, events)
    rt = runtime(sequencer, tmp_path, batch_size=10)
    result = rt.full_sync()
    # Halved once; five big events (4.5 MB) fill more than half the bound, so
    # the limit stays; after a page of small ones it doubles back to 10.
    assert asked(sequencer) == [(1, 10), (1, 5), (6, 5), (11, 5), (16, 10), (26, 10)]
    assert [e.canonical_sequence for e in result.pull.events] == list(range(1, 31))
    served = [e["envelope"]["event_id"] for e in events]
    assert [str(e.id) for e in rt.buffered_events()] == served
    assert (rt.remote_cursor, rt.remote_head, rt.next_pull_cursor, result.pull.has_more) == (30, 30, None, False)


def test_an_event_that_alone_cannot_fit_a_page_fails_naming_where_its_page_starts(sequencer, tmp_path):
    # 1,500,000 "\u00e9" are served as 9 MB: json.dumps writes each as \u00e9.
    events = [envelope(n, entity_id=f"E{n}", payload={"text": "\u00e9" * 1_500_000} if n == 4 else {"n": n})
              for n in range(1, 7)]
    serve(sequencer, events)
    rt = runtime(sequencer, tmp_path, batch_size=10)
    text = ("transport error: failed to decode sequencer pull response: response body larger than 8388608 bytes "
            "for one event (from=4, limit=1): the first event from sequence 4 on cannot fit a pull page alone "
            "(or the sequencer sends more events than the limit asks), and the sequencer must cut it")
    with pytest.raises(RuntimeError) as fault:
        rt.full_sync()
    assert str(fault.value) == "Failed to perform full sync: " + text
    assert asked(sequencer) == [(1, 10), (1, 5), (1, 2), (3, 4), (3, 2), (3, 1), (4, 2), (4, 1)]
    # The events before it are taken, once each, and the cursor stops before it.
    assert [e.canonical_sequence for e in rt.buffered_events()] == [1, 2, 3]
    assert rt.remote_cursor == 3
    with pytest.raises(RuntimeError) as fault:
        rt.pull()
    assert str(fault.value) == "Failed to pull sync events: " + text
    assert rt.remote_cursor == 3 and rt.buffered_count == 3
