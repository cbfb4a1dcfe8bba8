import hashlib
import re
import time

import pytest

import kestrune_embedded as ke
from fulfillment_tax_support import RFC3339, execute, new_uuid, open_commerce, rows, table_snapshot
from text_signatures import METHODS

PS_TABLES = ("print_stations", "print_jobs")


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def test_print_station_classes_surface(env):
    commerce, _ = env
    assert ke.PrintStations.__doc__ == ("Print station operations (paired agents + print job queue).\n"
                                        "IDs are UUID strings, timestamps RFC3339, enums snake_case strings.")
    assert ke.PrintStation.__doc__ == "A paired print station. Timestamps are RFC3339 strings."
    assert ke.PairStationResult.__doc__ == "Result of pairing a station: the station plus its one-time bearer token."
    assert ke.PrintJob.__doc__ == "A print job queued to a station."
    assert ke.PairStationResult.token.__doc__ == "One-time pairing token; shown only at pairing time."
    assert ke.PrintJob.payload_kind.__doc__ == "zpl or pdf"
    assert ke.PrintJob.status.__doc__ == "queued, picked_up, printed, failed"
    methods = {
        "is_supported": (METHODS["PrintStations"]["is_supported"], "Whether the print-stations backend is available on this engine build."),
        "pair": (METHODS["PrintStations"]["pair"], "Pair a new station, returning the station and its one-time token."),
        "list_stations": (METHODS["PrintStations"]["list_stations"], "List paired stations."),
        "get_station": (METHODS["PrintStations"]["get_station"], "Get a station by ID."),
        "revoke_station": (METHODS["PrintStations"]["revoke_station"], "Revoke a station's pairing token."),
        "enqueue_job": (METHODS["PrintStations"]["enqueue_job"], "Enqueue a print job to a station. `payload_kind` is zpl (default) or pdf."),
        "next_job": (METHODS["PrintStations"]["next_job"], "Pick up the next queued job for a station."),
        "complete_job": (METHODS["PrintStations"]["complete_job"], "Mark a job printed (success) or failed."),
        "list_jobs": (METHODS["PrintStations"]["list_jobs"], "List jobs for a station. `status` is queued, picked_up, printed or failed."),
    }
    assert sorted(n for n in dir(ke.PrintStations) if not n.startswith("_")) == sorted(methods)
    for name, (sig, doc) in methods.items():
        assert getattr(ke.PrintStations, name).__text_signature__ == sig
        assert getattr(ke.PrintStations, name).__doc__ == doc
    assert sorted(n for n in dir(ke.PrintStation) if not n.startswith("_")) == sorted(["id", "name", "printers", "revoked", "last_seen_at", "created_at", "updated_at"])
    assert sorted(n for n in dir(ke.PrintJob) if not n.startswith("_")) == sorted(["id", "station_id", "printer_name", "payload_kind", "payload", "status", "created_at", "picked_up_at"])
    a, b = commerce.print_stations, commerce.print_stations
    assert a is not b and a.is_supported() is True
    st = a.pair("X").station
    assert b.get_station(st.id).name == "X"
    for cls in (ke.PrintStations, ke.PrintStation, ke.PrintJob, ke.PairStationResult):
        with pytest.raises(TypeError):
            cls()


def test_pairing_stores_only_the_token_hash(env):
    commerce, path = env
    ps = commerce.print_stations
    res = ps.pair("Dock 1", ["zebra", "laser"])
    st = res.station
    assert re.fullmatch(r"[0-9a-f]{64}", res.token)
    assert (st.name, st.printers, st.revoked, st.last_seen_at) == ("Dock 1", ["zebra", "laser"], False, None)
    assert st.created_at == st.updated_at and RFC3339.match(st.created_at)
    stored = rows(path, "SELECT token_hash, printers, revoked FROM print_stations WHERE id = ?", (st.id,))
    assert stored == [(hashlib.sha256(res.token.encode()).hexdigest(), '["zebra","laser"]', 0)]
    assert res.token not in repr(rows(path, "SELECT * FROM print_stations"))
    assert res.station is not res.station and res.station.id == st.id
    empty = ps.pair("")
    assert empty.station.printers == [] and empty.station.name == ""
    assert rows(path, "SELECT printers FROM print_stations WHERE id = ?", (empty.station.id,)) == [("[]",)]
    twin = ps.pair("Dock 1")
    assert twin.station.id != st.id and twin.token != res.token
    got = ps.get_station(st.id)
    assert not hasattr(got, "token") and not hasattr(got, "token_hash")
    with pytest.raises(TypeError):
        ps.pair("Dock", "zebra")
    with pytest.raises(TypeError):
        ps.pair("Dock", ["zebra", 3])


def test_tokens_do_not_repeat_or_share_structure(env):
    commerce, _ = env
    tokens = [commerce.print_stations.pair("S%d" % i).token for i in range(20)]
    assert len(set(tokens)) == 20
    assert len({t[:32] for t in tokens}) == 20 and len({t[32:] for t in tokens}) == 20


def test_station_lookups_list_and_revoke(env):
    commerce, path = env
    ps = commerce.print_stations
    assert ps.list_stations() == []
    a = ps.pair("A").station
    time.sleep(0.002)
    b = ps.pair("B").station
    assert ps.get_station(new_uuid()) is None
    r = ps.revoke_station(a.id)
    assert r.revoked is True and r.created_at == a.created_at and r.last_seen_at is None
    time.sleep(0.002)
    r2 = ps.revoke_station(a.id)
    assert r2.revoked is True and r2.updated_at > r.updated_at and r2.created_at == a.created_at
    assert [s.id for s in ps.list_stations()] == [b.id, a.id]
    snap = table_snapshot(path, *PS_TABLES)
    with pytest.raises(RuntimeError) as err:
        ps.revoke_station(new_uuid())
    assert str(err.value) == "Failed to revoke print station: Record not found"
    assert table_snapshot(path, *PS_TABLES) == snap


@pytest.mark.parametrize("method, args, prefix", [
    ("get_station", ("nope",), "Invalid print_station UUID: "),
    ("revoke_station", ("nope",), "Invalid print_station UUID: "),
    ("enqueue_job", ("nope", "^XA^XZ"), "Invalid print_station UUID: "),
    ("next_job", ("nope",), "Invalid print_station UUID: "),
    ("list_jobs", ("nope",), "Invalid print_station UUID: "),
    ("complete_job", ("nope", True), "Invalid print_job UUID: "),
])
def test_malformed_ids_raise_value_error_and_write_nothing(env, method, args, prefix):
    commerce, path = env
    commerce.print_stations.pair("A")
    snap = table_snapshot(path, *PS_TABLES)
    with pytest.raises(ValueError) as err:
        getattr(commerce.print_stations, method)(*args)
    assert str(err.value).startswith(prefix) and len(str(err.value)) > len(prefix)
    assert table_snapshot(path, *PS_TABLES) == snap


def test_enqueue_defaults_kinds_and_refusals(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    job = ps.enqueue_job(st.id, "^XA^XZ")
    assert (job.station_id, job.printer_name, job.payload_kind, job.payload, job.status, job.picked_up_at) == (st.id, None, "zpl", "^XA^XZ", "queued", None)
    assert RFC3339.match(job.created_at)
    assert rows(path, "SELECT printer_name, payload_kind, status FROM print_jobs WHERE id = ?", (job.id,)) == [(None, "zpl", "queued")]
    pdf = ps.enqueue_job(st.id, "%PDF", printer_name="laser", payload_kind="PDF")
    assert (pdf.payload_kind, pdf.printer_name) == ("pdf", "laser")
    snap = table_snapshot(path, *PS_TABLES)
    with pytest.raises(ValueError) as err:
        ps.enqueue_job(st.id, "x", payload_kind="png")
    assert str(err.value) == "Invalid print payload kind: png"
    with pytest.raises(RuntimeError) as err:
        ps.enqueue_job(new_uuid(), "x")
    assert str(err.value) == "Failed to enqueue print job: Record not found"
    ps.revoke_station(st.id)
    snap = table_snapshot(path, *PS_TABLES)
    with pytest.raises(RuntimeError) as err:
        ps.enqueue_job(st.id, "x")
    assert str(err.value) == "Failed to enqueue print job: Conflict: station is revoked"
    assert table_snapshot(path, *PS_TABLES) == snap


def test_next_job_hands_out_oldest_first_and_touches_the_station(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    other = ps.pair("B").station
    assert ps.next_job(st.id) is None
    seen = ps.get_station(st.id)
    assert seen.last_seen_at is not None and seen.updated_at == seen.last_seen_at
    ids = []
    for i in range(3):
        ids.append(ps.enqueue_job(st.id, "job%d" % i).id)
        time.sleep(0.002)
    ps.enqueue_job(other.id, "elsewhere")
    got = [ps.next_job(st.id) for _ in range(3)]
    assert [j.id for j in got] == ids
    assert all(j.status == "picked_up" and RFC3339.match(j.picked_up_at) for j in got)
    assert ps.next_job(st.id) is None
    assert ps.next_job(new_uuid()) is None
    assert [j.status for j in ps.list_jobs(other.id)] == ["queued"]


def test_revoked_station_keeps_its_jobs_queued_and_refuses_polls(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    ps.enqueue_job(st.id, "one")
    ps.revoke_station(st.id)
    snap = table_snapshot(path, *PS_TABLES)
    with pytest.raises(RuntimeError) as err:
        ps.next_job(st.id)
    assert str(err.value) == "Failed to get next print job: Conflict: station is revoked"
    assert table_snapshot(path, *PS_TABLES) == snap
    assert [j.status for j in ps.list_jobs(st.id)] == ["queued"]


def test_complete_job_in_any_status(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    job = ps.enqueue_job(st.id, "x")
    done = ps.complete_job(job.id, True)
    assert (done.status, done.picked_up_at) == ("printed", None)
    assert ps.complete_job(job_id=job.id, success=False).status == "failed"
    with pytest.raises(TypeError):
        ps.complete_job(job.id, 1)
    snap = table_snapshot(path, *PS_TABLES)
    with pytest.raises(RuntimeError) as err:
        ps.complete_job(new_uuid(), True)
    assert str(err.value) == "Failed to complete print job: Record not found"
    assert table_snapshot(path, *PS_TABLES) == snap


def test_list_jobs_filters_pages_and_orders_newest_first(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    ids = []
    for i in range(6):
        ids.append(ps.enqueue_job(st.id, "p%d" % i).id)
        time.sleep(0.002)
    ps.complete_job(ids[1], True)
    ps.complete_job(ids[4], True)
    assert [j.id for j in ps.list_jobs(st.id)] == ids[::-1]
    assert [j.id for j in ps.list_jobs(st.id, status="PRINTED")] == [ids[4], ids[1]]
    assert [j.id for j in ps.list_jobs(st.id, limit=2)] == [ids[5], ids[4]]
    assert [j.id for j in ps.list_jobs(st.id, limit=2, offset=1)] == [ids[4], ids[3]]
    assert [j.id for j in ps.list_jobs(st.id, offset=4)] == [ids[1], ids[0]]
    assert ps.list_jobs(st.id, limit=0) == []
    assert ps.list_jobs(new_uuid()) == []
    with pytest.raises(ValueError) as err:
        ps.list_jobs(st.id, status="done")
    assert str(err.value) == "Invalid print job status: done"
    with pytest.raises(OverflowError):
        ps.list_jobs(st.id, limit=-1)
    with pytest.raises(OverflowError):
        ps.list_jobs(st.id, offset=2**32)


def test_list_jobs_caps_its_page(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    values = [(new_uuid(), st.id, "zpl", "p", "queued", "2026-01-01T00:%02d:%02d+00:00" % (i // 60, i % 60)) for i in range(1100)]
    import sqlite3
    db = sqlite3.connect(path)
    db.executemany("INSERT INTO print_jobs (id, station_id, payload_kind, payload, status, created_at) VALUES (?, ?, ?, ?, ?, ?)", values)
    db.commit()
    db.close()
    assert len(ps.list_jobs(st.id)) == 500
    assert len(ps.list_jobs(st.id, limit=5000)) == 1000
    assert len(ps.list_jobs(st.id, offset=1000)) == 100


def test_unreadable_job_kind_fails_the_list(env):
    commerce, path = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    job = ps.enqueue_job(st.id, "x")
    execute(path, "UPDATE print_jobs SET payload_kind = 'PDF' WHERE id = ?", (job.id,))
    assert ps.list_jobs(st.id)[0].payload_kind == "pdf"
    execute(path, "UPDATE print_jobs SET payload_kind = 'png' WHERE id = ?", (job.id,))
    with pytest.raises(RuntimeError) as err:
        ps.list_jobs(st.id)
    assert str(err.value) == ("Failed to list print jobs: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::print_station::PrintPayloadKind for print_job.payload_kind: 'png' - Matching variant not found")


def test_revoking_a_polled_station_keeps_its_last_seen_time(env):
    commerce, _ = env
    ps = commerce.print_stations
    st = ps.pair("A").station
    assert ps.next_job(st.id) is None
    seen = ps.get_station(st.id).last_seen_at
    time.sleep(0.002)
    revoked = ps.revoke_station(st.id)
    assert revoked.last_seen_at == seen and revoked.updated_at > seen and revoked.revoked is True
