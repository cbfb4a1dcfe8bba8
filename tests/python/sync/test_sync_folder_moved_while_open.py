"""A live SyncRuntime keeps the folder its checks walked: with a folder on
the way to its files moved away and a link to another folder (or another
folder) put in its place, its later writes go on in the folder it opened,
and nothing is made or changed in the one the path now leads to."""
import json
import os

import pytest

from sync_peer_support import event_doc, runtime

DEAD = "http://127.0.0.1:9"  # nothing listens; these tests make no request


@pytest.mark.parametrize("in_place", ["a link to another folder", "another folder"])
def test_the_sync_files_stay_in_the_folder_the_runtime_opened(tmp_path, in_place):
    base = tmp_path / "base"
    base.mkdir(mode=0o700)
    rt = runtime(DEAD, base)
    rt.record_event_json(json.dumps(event_doc(1)))
    moved = tmp_path / "moved"
    os.rename(base, moved)
    other = tmp_path / "other"
    (other / "sync").mkdir(parents=True, mode=0o700)
    (other / "sync" / "kept").write_text("theirs")
    if in_place == "a link to another folder":
        os.symlink(other, base)
    else:
        os.rename(other, base)
        other = base
    for n in (2, 3):
        rt.record_event_json(json.dumps(event_doc(n)))
    del rt
    assert sorted(os.listdir(other / "sync")) == ["kept"]
    assert (other / "sync" / "kept").read_text() == "theirs"
    doc = json.loads((moved / "sync" / "outbox.json").read_text(encoding="utf-8"))
    assert [e["sequence"] for e in doc["events"]] == [1, 2, 3]
