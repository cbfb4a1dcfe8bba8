import hashlib

import pytest

from print_stations_support import new_id


def test_pair_and_read_stations(commerce, raw):
    ps = commerce.print_stations
    assert ps.is_supported() is True
    first = ps.pair("Dock")
    second = ps.pair("Dock", printers=["zebra", "laser"])
    assert first.station.printers == [] and second.station.printers == ["zebra", "laser"]
    assert first.station.id != second.station.id and first.token != second.token
    assert len(first.token) == 64 and set(first.token) <= set("0123456789abcdef")
    stored = raw.execute("SELECT token_hash, printers FROM print_stations WHERE id = ?", (first.station.id,)).fetchone()
    assert stored == (hashlib.sha256(first.token.encode()).hexdigest(), "[]")
    got = ps.get_station(first.station.id)
    assert (got.id, got.name, got.revoked, got.last_seen_at) == (first.station.id, "Dock", False, None)
    assert not hasattr(got, "token") and not hasattr(got, "token_hash")
    assert [s.id for s in ps.list_stations()] == [second.station.id, first.station.id]
    assert ps.get_station(new_id()) is None
    assert ps.pair("").station.name == ""
    with pytest.raises(TypeError):
        ps.pair("x", printers="zebra")


def test_queue_oldest_first_and_completion(commerce):
    ps = commerce.print_stations
    sid = ps.pair("Pack").station.id
    assert ps.next_job(sid) is None
    assert ps.get_station(sid).last_seen_at is not None
    jobs = [ps.enqueue_job(sid, "^XA%d^XZ" % i) for i in range(3)]
    assert (jobs[0].payload_kind, jobs[0].printer_name, jobs[0].status, jobs[0].picked_up_at) == (
        "zpl", None, "queued", None)
    for job in jobs:
        picked = ps.next_job(station_id=sid)
        assert (picked.id, picked.status) == (job.id, "picked_up")
        assert picked.picked_up_at is not None
    assert ps.next_job(sid) is None

    pdf = ps.enqueue_job(sid, "%PDF", printer_name="laser", payload_kind="PDF")
    assert (pdf.payload_kind, pdf.printer_name) == ("pdf", "laser")
    done = ps.complete_job(pdf.id, True)
    assert (done.status, done.picked_up_at) == ("printed", None)
    assert ps.complete_job(pdf.id, success=False).status == "failed"

    assert [j.id for j in ps.list_jobs(sid)] == [pdf.id] + [j.id for j in reversed(jobs)]
    assert len(ps.list_jobs(sid, status="PICKED_UP")) == 3
    assert len(ps.list_jobs(sid, limit=2)) == 2
    assert len(ps.list_jobs(sid, offset=3)) == 1
    assert ps.list_jobs(sid, limit=0) == []
    assert ps.list_jobs(new_id()) == []


def test_revoked_station(commerce):
    ps = commerce.print_stations
    sid = ps.pair("Gate").station.id
    waiting = ps.enqueue_job(sid, "x")
    revoked = ps.revoke_station(sid)
    assert revoked.revoked is True
    with pytest.raises(RuntimeError) as e:
        ps.enqueue_job(sid, "y")
    assert str(e.value) == "Failed to enqueue print job: Conflict: station is revoked"
    with pytest.raises(RuntimeError) as e:
        ps.next_job(sid)
    assert str(e.value) == "Failed to get next print job: Conflict: station is revoked"
    assert [j.status for j in ps.list_jobs(sid)] == ["queued"]
    assert ps.list_jobs(sid)[0].id == waiting.id
    again = ps.revoke_station(sid)
    assert again.revoked is True and again.created_at == revoked.created_at


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda ps: ps.get_station("bad"), ValueError, "Invalid print_station UUID: "),
        (lambda ps: ps.complete_job("bad", True), ValueError, "Invalid print_job UUID: "),
        (lambda ps: ps.revoke_station(new_id()), RuntimeError, "Failed to revoke print station: Record not found"),
        (lambda ps: ps.enqueue_job(new_id(), "x"), RuntimeError, "Failed to enqueue print job: Record not found"),
        (lambda ps: ps.complete_job(new_id(), True), RuntimeError, "Failed to complete print job: Record not found"),
        (lambda ps: ps.enqueue_job(new_id(), "x", payload_kind="png"), ValueError, "Invalid print payload kind: png"),
        (lambda ps: ps.list_jobs(new_id(), status="done"), ValueError, "Invalid print job status: done"),
    ],
)
def test_errors(commerce, call, exc, text):
    with pytest.raises(exc) as e:
        call(commerce.print_stations)
    assert str(e.value).startswith(text)
    with pytest.raises(TypeError):
        commerce.print_stations.complete_job(new_id(), 1)


def test_two_api_objects_share_the_data(commerce):
    a, b = commerce.print_stations, commerce.print_stations
    assert a is not b
    sid = a.pair("Shared").station.id
    assert b.get_station(sid).name == "Shared"
