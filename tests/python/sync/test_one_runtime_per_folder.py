"""One SyncRuntime at a time on a sync folder's files: two runtimes that
rewrite one outbox whole, each from its own memory, lose what the other
recorded. A second runtime on the same files, in this process or another, is
refused, naming the folder, while the first lives; every event the first
recorded stays pending; a runtime released, or its process killed, lets go at
once (the lock is the kernel's, never a pid)."""
import json
import signal
import subprocess
import sys
import textwrap

import pytest

import kestrune_embedded as k

from sync_support import engine_config, runtime_config

BASE = "http://127.0.0.1:9"


def in_use(folder, lock="outbox.json.lock"):
    return (f"Failed to initialize sync runtime: storage error: sync folder {folder} is in use by another "
            f"SyncRuntime, in this process or another (it holds {folder / lock}): one runtime at a "
            "time may use a sync folder's files. Release that runtime (drop every reference to it) or stop its "
            "process, then open this one again; a process that needs a runtime of its own needs a sync folder of "
            "its own")


def record(rt, first, count):
    for n in range(first, first + count):
        rt.record("sale.recorded", "sale", f"s-{n}", json.dumps({"n": n}), signature="s")


HOLDER = textwrap.dedent(
    """
    import json, sys
    import kestrune_embedded as k
    rt = k.SyncRuntime(sys.argv[1])
    for n in range(50):
        rt.record("sale.recorded", "sale", "s-%d" % n, json.dumps({"n": n}), signature="s")
    print("recorded", flush=True)
    sys.stdin.readline()  # holds the runtime until told, or killed
    """
)


@pytest.mark.parametrize("holder_ends", ["killed", "released"])
def test_a_second_process_is_refused_while_the_first_holds_the_folder(tmp_path, holder_ends):
    config = runtime_config(BASE, tmp_path)
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, config], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    try:
        assert holder.stdout.readline() == "recorded\n"
        with pytest.raises(RuntimeError) as e:
            k.SyncRuntime(config)
        assert str(e.value) == in_use(tmp_path / "sync")
        if holder_ends == "killed":
            holder.send_signal(signal.SIGKILL)
        else:
            holder.stdin.write("\n")
            holder.stdin.flush()
        holder.wait(timeout=60)
    finally:
        holder.kill()
        holder.wait()
    # Opened at once, with every event the holder recorded.
    rt = k.SyncRuntime(config)
    assert rt.pending_count == 50 and rt.local_head == 50


# Other configurations that meet the first runtime's files (outbox.json,
# outbox.state.json, outbox.state.buffer.jsonl), and the lock file that
# refuses them.
SHARING = [
    ("the same configuration", {}, "outbox.json.lock"),
    ("the outbox, with a state file of its own", {"state_path": "other.state.json"}, "outbox.json.lock"),
    ("the state file, with an outbox of its own", {"outbox_path": "b.json", "state_path": "outbox.state.json"},
     "outbox.state.json.lock"),
    # The buffer file's name is the state file's with its extension replaced.
    ("the buffer file, by a state file of the same stem", {"outbox_path": "b.json", "state_path": "outbox.state.jsonl"},
     "outbox.state.buffer.jsonl.lock"),
    ("the buffer file, as its state file", {"outbox_path": "b.json", "state_path": "outbox.state.buffer.jsonl"},
     "outbox.state.buffer.jsonl.lock"),
    ("the buffer file, as its outbox", {"outbox_path": "outbox.state.buffer.jsonl", "state_path": "b.state.json"},
     "outbox.state.buffer.jsonl.lock"),
]


def test_a_second_runtime_of_one_process_is_refused_and_the_first_loses_nothing(tmp_path):
    config = runtime_config(BASE, tmp_path)
    first = k.SyncRuntime(config)
    record(first, 0, 50)
    folder = tmp_path / "sync"
    for case, paths, lock in SHARING:
        other = runtime_config(BASE, tmp_path, engine=engine_config(
            tmp_path, **{key: str(folder / name) for key, name in paths.items()}))
        with pytest.raises(RuntimeError) as e:
            k.SyncRuntime(other)
        assert str(e.value) == in_use(folder, lock), case
    # Nothing was made by the refused runtimes but their lock files.
    assert sorted(p.name for p in folder.iterdir() if not p.name.endswith(".lock")) == [
        "outbox.json", "outbox.state.json"]
    record(first, 50, 50)
    assert first.pending_count == 100
    del first
    again = k.SyncRuntime(config)
    assert again.pending_count == 100
    outbox = json.loads((tmp_path / "sync" / "outbox.json").read_text())
    assert [e["entity_id"] for e in outbox["events"]] == [f"s-{n}" for n in range(100)]
