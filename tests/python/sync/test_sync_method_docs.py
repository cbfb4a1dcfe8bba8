"""The stub documents every callable of the sync runtime: what it sends,
what it changes and what it raises, each method with a "Raises:" section.
A few of its statements are checked against what the runtime does."""
import ast
import json

import pytest

import kestrune_embedded as ke
from stub_file import stub_text
from stub_and_values_support import stub_doc
from sync_support import engine_config, runtime_config

STUB = ast.parse(stub_text())
RUNTIME = next(node for node in STUB.body if isinstance(node, ast.ClassDef) and node.name == "SyncRuntime")
CALLABLES = [fn.name for fn in RUNTIME.body if isinstance(fn, ast.FunctionDef) and not fn.name.startswith("_")
             and not any(ast.unparse(d).endswith("property") for d in fn.decorator_list)]


def sections(doc):
    return [line[:-1] for line in doc.split("\n") if line and not line[0].isspace() and line.endswith(":")
            and line[:-1].isalpha()]


def test_every_runtime_method_is_in_the_stub():
    public = {name for name in dir(ke.SyncRuntime) if not name.startswith("_")
              and callable(getattr(ke.SyncRuntime, name))}
    assert public == set(CALLABLES) and len(CALLABLES) == 36


@pytest.mark.parametrize("name", CALLABLES)
def test_method_documentation_says_what_it_does_and_raises(name):
    fn = next(f for f in RUNTIME.body if isinstance(f, ast.FunctionDef) and f.name == name)
    doc = ast.get_docstring(fn) or ""
    found = sections(doc)
    assert "Raises" in found, f"{name} does not say what it raises"
    prose = doc.split("\n\n")[0]
    assert prose and not prose.endswith(":"), f"{name} has no sentence of what it does"
    if isinstance(fn.returns, ast.Constant) and fn.returns.value is None:
        return
    if name not in ("from_file", "from_env"):
        assert "Returns" in found, f"{name} does not say what it returns"


def runtime(sequencer, tmp_path, **engine):
    return ke.SyncRuntime(runtime_config(sequencer.url, tmp_path, engine=engine_config(tmp_path, **engine)))


def test_push_sends_at_most_batch_size_events(sequencer, tmp_path):
    assert "at most batch_size of them" in stub_doc("SyncRuntime.push")
    rt = runtime(sequencer, tmp_path, batch_size=2)
    for i in range(3):
        rt.record("t", "order", f"o{i}", "{}", signature="s")
    sequencer.answer({"eventsAccepted": 2})
    rt.push()
    assert len(sequencer.bodies()[0]["events"]) == 2 and rt.pending_count == 1


def test_record_signature_travels_unchecked(sequencer, tmp_path):
    assert "sends it to the sequencer as agent_signature without checking it" in stub_doc("SyncRuntime.record")
    rt = runtime(sequencer, tmp_path)
    rt.record("t", "order", "o1", "{}", signature="not a signature of anything")
    sequencer.answer({"eventsAccepted": 1})
    rt.push()
    assert sequencer.bodies()[0]["events"][0]["agent_signature"] == "not a signature of anything"


def test_drained_dead_letters_leave_the_state_file(sequencer, tmp_path):
    assert "Takes every dead letter out (their events are not sent again) and rewrites the state file" in stub_doc(
        "SyncRuntime.drain_dead_letters")
    rt = runtime(sequencer, tmp_path)
    rt.record("t", "order", "o1", "{}")  # unsigned: the push sets it aside
    with pytest.raises(RuntimeError):
        rt.push()
    state = tmp_path / "sync" / "outbox.state.json"
    assert len(json.loads(state.read_text())["dead_letters"]) == 1
    assert len(rt.drain_dead_letters()) == 1
    assert "dead_letters" not in json.loads(state.read_text()) and sequencer.requests == []
