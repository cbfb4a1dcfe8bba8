"""One payment or refund request with one idempotency key, sent at once by
eight threads (each with its own Commerce on the file) and four processes:
every caller gets the one stored record, and exactly one row and one outbox
event exist."""
import os
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import kestrune_embedded

THREADS = 8
PROCESSES = 4

# Each process opens its own Commerce, then waits for the go file so that
# its call lands together with the threads' calls.
PROCESS_CODE = textwrap.dedent(
    """
    import os, sys, time, kestrune_embedded
    path, go, kind, target, key = sys.argv[1:6]
    shop = kestrune_embedded.Commerce(path)
    print("ready", flush=True)
    while not os.path.exists(go):
        time.sleep(0.001)
    try:
        if kind == "payment":
            print(shop.payments.create_exact(target, idempotency_key=key).id)
        else:
            print(shop.payments.create_refund_exact(target, "40", idempotency_key=key).id)
    except Exception as exc:
        print("error: %s: %s" % (type(exc).__name__, exc))
    """
)


def race(db_path, tmp_path, kind, target, key, call):
    """Runs `call(shop)` in THREADS threads and the same request in PROCESSES
    processes, all released at once; gives every caller's answer."""
    go = str(tmp_path / ("go-" + key))
    procs = [
        subprocess.Popen(
            [sys.executable, "-c", PROCESS_CODE, db_path, go, kind, target, key],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        for _ in range(PROCESSES)
    ]
    for p in procs:
        assert p.stdout.readline().strip() == "ready"
    shops = [kestrune_embedded.Commerce(db_path) for _ in range(THREADS)]
    answers = []
    lock = threading.Lock()
    barrier = threading.Barrier(THREADS + 1)

    def work(shop):
        barrier.wait()
        try:
            answer = call(shop)
        except Exception as exc:  # every caller's answer is compared below
            answer = "error: %s: %s" % (type(exc).__name__, exc)
        with lock:
            answers.append(answer)

    threads = [threading.Thread(target=work, args=(s,)) for s in shops]
    for t in threads:
        t.start()
    barrier.wait()
    with open(go, "w"):
        pass
    for t in threads:
        t.join()
    for p in procs:
        out, err = p.communicate(timeout=120)
        assert p.returncode == 0, err
        answers.append(out.strip())
    return answers


@pytest.mark.parametrize("round_", range(2))
def test_racing_payment_creates_all_get_the_stored_payment(db_path, tmp_path, commerce, raw, round_):
    key = "pay-race-%d" % round_
    answers = race(db_path, tmp_path, "payment", "25.00", key,
                   lambda shop: shop.payments.create_exact("25.00", idempotency_key=key).id)
    stored = raw.execute("SELECT id FROM payments WHERE idempotency_key = ?", (key,)).fetchall()
    assert len(stored) == 1
    assert answers == [stored[0][0]] * (THREADS + PROCESSES)
    assert raw.execute(
        "SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.created.v1' AND aggregate_id = ?",
        (stored[0][0],)).fetchone()[0] == 1


@pytest.mark.parametrize("round_", range(2))
def test_racing_refund_creates_all_get_the_stored_refund(db_path, tmp_path, commerce, raw, round_):
    # The payment can take two refunds of 40 but not three: a racer that
    # counted its own twin against the balance would be refused.
    payment = commerce.payments.complete(commerce.payments.create_exact("100.00").id)
    key = "refund-race-%d" % round_
    answers = race(db_path, tmp_path, "refund", payment.id, key,
                   lambda shop: shop.payments.create_refund_exact(payment.id, "40", idempotency_key=key).id)
    stored = raw.execute("SELECT id FROM refunds WHERE idempotency_key = ?", (key,)).fetchall()
    assert len(stored) == 1
    assert answers == [stored[0][0]] * (THREADS + PROCESSES)
    assert raw.execute("SELECT COUNT(*) FROM refunds WHERE payment_id = ?", (payment.id,)).fetchone()[0] == 1
    assert raw.execute(
        "SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.refund_created.v1'").fetchone()[0] == 1


def test_racing_requests_that_differ_get_the_conflict(db_path, tmp_path, commerce, raw):
    # Half the racers ask for another amount under the same key: whichever
    # request lands first is stored, and every caller asking for the other
    # one gets the conflict instead of a second payment.
    key = "pay-mixed"
    answers = race(db_path, tmp_path, "payment", "30.00", key,
                   lambda shop: shop.payments.create_exact("25.00", idempotency_key=key).id)
    rows = raw.execute("SELECT id, amount FROM payments WHERE idempotency_key = ?", (key,)).fetchall()
    assert len(rows) == 1
    stored_id, stored_amount = rows[0]
    conflict = ("error: RuntimeError: Failed to create payment: Conflict: idempotency key was already "
                "used for a different request")
    thread_answers, process_answers = answers[:THREADS], answers[THREADS:]
    if stored_amount in ("25", "25.00"):
        assert thread_answers == [stored_id] * THREADS
        assert process_answers == [conflict] * PROCESSES
    else:
        assert thread_answers == [conflict] * THREADS
        assert process_answers == [stored_id] * PROCESSES
