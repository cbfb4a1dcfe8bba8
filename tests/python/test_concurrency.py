"""Calls on one Commerce, and on the API objects it hands out, from many
threads at once: every write lands exactly once and nothing crashes."""
import threading

import kestrune_embedded

THREADS = 8
PER_THREAD = 40


def test_writes_from_eight_threads_all_land(tmp_path):
    shop = kestrune_embedded.Commerce(str(tmp_path / "shop.db"))
    start = threading.Barrier(THREADS)
    failures = []

    def work(t):
        # Odd threads keep one API object; even ones take a new one per call.
        held = shop.customers
        start.wait()
        try:
            for i in range(PER_THREAD):
                customers = held if t % 2 else shop.customers
                c = customers.create(f"t{t}-{i}@example.com", "Ann", f"T{t}")
                assert shop.customers.get(c.id).email == c.email
        except Exception as exc:  # collected and reported below
            failures.append(exc)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(THREADS)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()

    assert failures == []
    assert shop.customers.count() == THREADS * PER_THREAD
    emails = {c.email for c in shop.customers.list()}
    assert emails == {f"t{t}-{i}@example.com" for t in range(THREADS) for i in range(PER_THREAD)}

    # A second Commerce on the same file sees every row.
    again = kestrune_embedded.Commerce(str(tmp_path / "shop.db"))
    assert again.customers.count() == THREADS * PER_THREAD
