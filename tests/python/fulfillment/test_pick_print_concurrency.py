import threading

import kestrune_embedded as ke
from fulfillment_tax_support import make_location, make_pick_task, make_warehouse, new_uuid, open_commerce, rows


def run_together(workers):
    barrier = threading.Barrier(len(workers))
    results, errors = [], []

    def body(fn):
        barrier.wait()
        try:
            results.append(fn())
        except Exception as exc:  # collected and checked by the caller
            errors.append(exc)

    threads = [threading.Thread(target=body, args=(fn,)) for fn in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results, errors


def test_racing_completions_of_one_pick_count_the_wave_once(tmp_path):
    first, path = open_commerce(tmp_path)
    second = ke.Commerce(path)
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    wave = first.fulfillment.create_wave(str(wh), [])
    task = make_pick_task(path, wh, loc, wave_id=wave.id, quantity="4")
    apis = [first.fulfillment, second.fulfillment] * 4
    results, errors = run_together([lambda api=api: api.complete_pick(task, 4) for api in apis])
    assert errors == []
    assert {r.status for r in results} == {"Completed"}
    assert rows(path, "SELECT completed_pick_count FROM waves WHERE id = ?", (wave.id,)) == [(1,)]


def test_racing_polls_never_share_a_job(tmp_path):
    first, path = open_commerce(tmp_path)
    second = ke.Commerce(path)
    station = first.print_stations.pair("Dock").station
    queued = {first.print_stations.enqueue_job(station.id, "job%d" % i).id for i in range(6)}
    apis = [first.print_stations, second.print_stations] * 4
    results, errors = run_together([lambda api=api: api.next_job(station.id) for api in apis])
    assert errors == []
    handed = [j.id for j in results if j is not None]
    assert len(handed) == len(set(handed)) == 6 and set(handed) == queued


def test_racing_fulfilments_never_exceed_the_remaining_quantity(tmp_path):
    first, path = open_commerce(tmp_path)
    second = ke.Commerce(path)
    bo = first.backorder.create_backorder(new_uuid(), new_uuid(), "S", 3)
    apis = [first.backorder, second.backorder] * 3
    results, errors = run_together([lambda api=api: api.fulfill_backorder(bo.id, 1) for api in apis])
    assert len(results) == 3 and len(errors) == 3
    assert all(isinstance(e, RuntimeError) for e in errors)
    final = first.backorder.get_backorder(bo.id)
    assert (final.status, final.quantity_fulfilled, final.quantity_remaining) == ("Fulfilled", 3.0, 0.0)
    assert rows(path, "SELECT COUNT(*) FROM backorder_fulfillments") == [(3,)]
