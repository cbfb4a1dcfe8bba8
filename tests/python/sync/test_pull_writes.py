"""What a full sync or a pull writes grows with what it pulls, not with what
the receive buffer already holds: events of about 1 MB, served four to a
page as the example sequencer serves them, are written about once each, and
survive a restart in order."""
import json
import subprocess
import sys

import pytest

import kestrune_embedded as k

from sync_support import engine_config, envelope, runtime_config

EVENT_BYTES = 1_000_000
PAGE_BYTES = 4 * 1024 * 1024

# Runs one call of a runtime in a process of its own, so that what the
# stand-in sequencer of the test process sends is not counted, and prints
# what the call wrote: write_bytes (what reached the disk) and wchar (every
# byte handed to a write, which counts on tmpfs too).
CHILD = """
import json, sys
import kestrune_embedded as k

def io():
    with open("/proc/self/io") as f:
        return {key: int(value) for key, value in (line.split(": ") for line in f)}

rt = k.SyncRuntime(sys.argv[1])
before = io()
result = getattr(rt, sys.argv[2])()
after = io()
events = result.pull.events if sys.argv[2] == "full_sync" else result.events
print(json.dumps({"events": len(events), "write_bytes": after["write_bytes"] - before["write_bytes"],
                  "wchar": after["wchar"] - before["wchar"]}))
"""


class LargeEvents:
    """Serves its events by `from` and `limit`, no more than PAGE_BYTES a
    page (one event always goes)."""

    def __init__(self, sequencer):
        self.events = []
        sequencer.respond_with(self.page)

    def add(self, count):
        start = len(self.events) + 1
        self.events += [envelope(n, entity_id=f"E{n}", payload={"pad": "x" * EVENT_BYTES})
                        for n in range(start, start + count)]

    def size(self, events):
        return sum(len(json.dumps(e)) for e in events)

    def page(self, request):
        if request["path"] != "/api/v1/events":
            return 200, {}, 0.0
        start, limit = int(request["query"]["from"]), int(request["query"]["limit"])
        chosen, size = [], 0
        for e in self.events[start - 1:start - 1 + limit]:
            size += len(json.dumps(e)) + 2
            if chosen and size > PAGE_BYTES:
                break
            chosen.append(e)
        more = start - 1 + len(chosen) < len(self.events)
        answer = {"events": chosen, "headSequence": len(self.events), "hasMore": more}
        if more:
            answer["nextSequence"] = start - 1 + len(chosen)
        return 200, answer, 0.0


def written_by(config, call):
    done = subprocess.run([sys.executable, "-c", CHILD, config, call], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.mark.parametrize("undrained, pulled, call", [(0, 40, "full_sync"), (36, 4, "pull")],
                         ids=["a full sync into an empty buffer", "a pull onto 36 undrained events"])
def test_a_call_writes_about_what_it_pulls_and_its_events_survive_a_restart(sequencer, tmp_path, undrained,
                                                                           pulled, call):
    config = runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path, buffer_capacity=1000,
                                                                          batch_size=100))
    served = LargeEvents(sequencer)
    served.add(undrained)
    if undrained:
        rt = k.SyncRuntime(config)
        rt.full_sync()
        assert rt.buffered_count == undrained
        del rt
    served.add(pulled)
    wrote = written_by(config, call)
    assert wrote["events"] == pulled
    size = served.size(served.events[undrained:])
    # Once each, and the small state file once a page: at most a few times
    # what was pulled, whatever the buffer held before.
    assert wrote["write_bytes"] <= 3 * size, (wrote, size)
    assert wrote["wchar"] <= 3 * size, (wrote, size)
    rt = k.SyncRuntime(config)
    assert [str(e.id) for e in rt.buffered_events()] == [e["envelope"]["event_id"] for e in served.events]
    assert rt.remote_cursor == len(served.events) and rt.next_pull_cursor is None
